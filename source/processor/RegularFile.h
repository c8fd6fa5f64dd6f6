#pragma once

#include <juce_core/juce_core.h>

/** Reading files from a folder that anyone can put anything into (the preset folder): only regular
    files are read, so a FIFO, socket or device in their place never blocks or feeds the reader. */
namespace ravek::files
{
/** True when the path names a regular file (a symbolic link counts as what it points to). */
bool isRegularFile (const juce::File& file);

/** Reads a regular file of at most maxBytes into bytes; false, with bytes unspecified, for anything
    else, for a larger file, and when reading fails. Never blocks on a FIFO. */
bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes);
} // namespace ravek::files
