/*
 * Keeps the images in a list ordered from most to least recently used, with a map from each key to
 * its list node. Lookups go through the map, and eviction takes from the back of the list. List,
 * map and byte total must change together.
 */
#include "family/ImageCache.h"

namespace kestrin::family::art
{
juce::uint64 ImageCache::bytesOf (const juce::Image& image) noexcept
{
    if (! image.isValid())
        return 0;
    const auto pixels = (juce::uint64) image.getWidth() * (juce::uint64) image.getHeight();
    return pixels * (image.getFormat() == juce::Image::RGB ? 3u : 4u);
}

juce::Image ImageCache::get (const juce::String& key)
{
    const auto found = index.find (key);
    if (found == index.end())
        return {};
    // Relinks the node without copying it, so the iterator held in the map stays valid.
    entries.splice (entries.begin(), entries, found->second);
    return found->second->image;
}

void ImageCache::put (const juce::String& key, const juce::Image& image)
{
    if (index.count (key) != 0)
        return;

    entries.push_front ({ key, image, bytesOf (image) });
    index[key] = entries.begin();
    totalBytes += entries.front().bytes;

    while (totalBytes > budget && entries.size() > 1)
    {
        auto& last = entries.back();
        totalBytes -= last.bytes;
        // The map entry goes first, because last.key dies with the list node.
        index.erase (last.key);
        entries.pop_back();
    }
}

void ImageCache::erase (const juce::String& key)
{
    const auto found = index.find (key);
    if (found == index.end())
        return;
    totalBytes -= found->second->bytes;
    entries.erase (found->second);
    index.erase (found);
}

void ImageCache::clear() noexcept
{
    entries.clear();
    index.clear();
    totalBytes = 0;
}
} // namespace kestrin::family::art
