#pragma once

// Small in-memory art sets for the art store's tests: file names with bytes (PNG, JPEG, JSON or junk),
// handed to the store as a ResourceTable. Each Slot is one set; slots live for the whole process because the
// store keeps the first registration of a name.

#include "family/ArtSet.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

namespace sarex::test
{
struct FixtureFile
{
    std::string fileName;
    juce::MemoryBlock bytes;
};

namespace detail
{
    struct FixtureTable
    {
        std::vector<std::string> names, fileNames;
        std::vector<juce::MemoryBlock> bytes;
        std::vector<const char*> namePointers, fileNamePointers;
    };

    template <int Slot>
    FixtureTable& fixtureTable()
    {
        static FixtureTable table;
        return table;
    }

    template <int Slot>
    const char* fixtureLookup (const char* name, int& size)
    {
        auto& t = fixtureTable<Slot>();
        for (size_t i = 0; name != nullptr && i < t.names.size(); ++i)
            if (t.names[i] == name)
            {
                size = (int) t.bytes[i].getSize();
                return static_cast<const char*> (t.bytes[i].getData());
            }
        size = 0;
        return nullptr;
    }
} // namespace detail

/** The table of a fixture set; the files of the first call for a slot are kept, so a later call with
    other files is a test's mistake (it would get the first files) and fails the test. */
template <int Slot>
kestrin::family::art::ResourceTable makeFixtureTable (std::vector<FixtureFile> files)
{
    auto& t = detail::fixtureTable<Slot>();
    if (! t.names.empty())
    {
        bool same = t.names.size() == files.size();
        for (size_t i = 0; same && i < files.size(); ++i)
            same = t.fileNames[i] == files[i].fileName && t.bytes[i] == files[i].bytes;
        if (! same)
            ADD_FAILURE() << "fixture art slot " << Slot << " already holds other files: give this set a slot of its own";
    }
    else
    {
        for (size_t i = 0; i < files.size(); ++i)
        {
            t.names.push_back ("res" + std::to_string (i));
            t.fileNames.push_back (files[i].fileName);
            t.bytes.push_back (files[i].bytes);
        }
        for (size_t i = 0; i < files.size(); ++i)
        {
            t.namePointers.push_back (t.names[i].c_str());
            t.fileNamePointers.push_back (t.fileNames[i].c_str());
        }
    }
    return { t.namePointers.data(), t.fileNamePointers.data(), (int) t.names.size(), &detail::fixtureLookup<Slot> };
}

/** An image of one colour (software image). */
inline juce::Image solidImage (juce::Image::PixelFormat format, int w, int h, juce::Colour colour)
{
    juce::Image image (format, w, h, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), colour);
    return image;
}

inline juce::MemoryBlock encoded (juce::ImageFileFormat&& format, const juce::Image& image)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    format.writeImageToStream (image, out);
    out.flush();
    return block;
}

inline juce::MemoryBlock pngOf (const juce::Image& image) { return encoded (juce::PNGImageFormat(), image); }
inline juce::MemoryBlock jpegOf (const juce::Image& image) { return encoded (juce::JPEGImageFormat(), image); }

inline juce::MemoryBlock textOf (const char* text) { return juce::MemoryBlock (text, std::strlen (text)); }
} // namespace sarex::test
