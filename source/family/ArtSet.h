#pragma once

#include "family/ArtContract.h"

namespace kestrin::family::art
{
/** How an embedded art set is handed to the store: the shape of a JUCE binary-data namespace. */
struct ResourceTable
{
    const char* const* names = nullptr;
    const char* const* fileNames = nullptr;
    int count = 0;
    const char* (*getNamedResource) (const char* resourceName, int& size) = nullptr;
};

/** One registered set; owned by the store and handed out by pointer, never removed while the store lives. */
struct ArtSet
{
    juce::String name;
    ResourceTable table;
    bool parsed = false;
    Contract contract;
};
} // namespace kestrin::family::art
