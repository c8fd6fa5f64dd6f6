#pragma once

#include <juce_graphics/juce_graphics.h>

#include <list>
#include <map>

namespace kestrin::family::art
{
/** A least-recently-used image cache with a soft byte budget. It has no lock of its own: the store's lock
    guards every call. */
class ImageCache
{
public:
    explicit ImageCache (juce::uint64 budgetBytes) noexcept : budget (budgetBytes) {}

    /** The image under the key (a hit becomes the most recent entry), or a null image. */
    juce::Image get (const juce::String& key);

    /** Inserts unless the key is present (the first image stays), then evicts the least recently used
        entries while over budget; the entry just inserted is never evicted by its own insertion. */
    void put (const juce::String& key, const juce::Image& image);

    void erase (const juce::String& key);
    void clear() noexcept;

    bool contains (const juce::String& key) const { return index.count (key) != 0; }
    size_t size() const noexcept { return entries.size(); }
    juce::uint64 getTotalBytes() const noexcept { return totalBytes; }
    juce::uint64 getBudget() const noexcept { return budget; }

    /** Bytes an image is counted as: 3 per pixel for RGB, 4 for any other format, 0 for a null image. */
    static juce::uint64 bytesOf (const juce::Image& image) noexcept;

private:
    struct Entry
    {
        juce::String key;
        juce::Image image;
        juce::uint64 bytes = 0;
    };

    std::list<Entry> entries;
    std::map<juce::String, std::list<Entry>::iterator> index;
    juce::uint64 totalBytes = 0;
    const juce::uint64 budget;
};
} // namespace kestrin::family::art
