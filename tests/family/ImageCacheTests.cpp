/*
 * Checks the image cache through its byte total: what an image weighs, which entry leaves when the
 * budget is passed, and what a repeated put or an erase does to the count. Each test builds its
 * own cache, so no state passes between them. One-pixel-high images of a chosen weight let the
 * expected totals be added by hand.
 */
#include "family/ImageCache.h"

#include <gtest/gtest.h>

using kestrin::family::art::ImageCache;

namespace
{
// An ARGB image counted as `bytes` bytes (4 per pixel).
juce::Image ofBytes (int bytes)
{
    // The division drops a remainder, so the byte count should be a multiple of 4: 60 gives a 15 x
    // 1 image.
    return juce::Image (juce::Image::ARGB, bytes / 4, 1, true, juce::SoftwareImageType());
}
} // namespace

TEST (ImageCache, CountsThreeBytesPerRgbPixelAndFourOtherwise)
{
    EXPECT_EQ (ImageCache::bytesOf (juce::Image (juce::Image::RGB, 10, 3, true)), 90u);
    EXPECT_EQ (ImageCache::bytesOf (juce::Image (juce::Image::ARGB, 10, 3, true)), 120u);
    EXPECT_EQ (ImageCache::bytesOf (juce::Image (juce::Image::SingleChannel, 10, 3, true)), 120u);
    EXPECT_EQ (ImageCache::bytesOf (juce::Image()), 0u);
}

TEST (ImageCache, EvictsTheLeastRecentlyUsedOverBudgetButKeepsASingleLargeImage)
{
    ImageCache cache (100);
    cache.put ("a", ofBytes (60));
    cache.put ("b", ofBytes (48));
    EXPECT_FALSE (cache.contains ("a"));
    EXPECT_TRUE (cache.contains ("b"));
    EXPECT_EQ (cache.getTotalBytes(), 48u);

    // 200 bytes exceed the budget of 100 even alone, yet the newest entry stays and only "b" goes.
    cache.put ("big", ofBytes (200));
    EXPECT_EQ (cache.size(), 1u);
    EXPECT_TRUE (cache.get ("big").isValid());
    EXPECT_EQ (cache.getTotalBytes(), 200u);

    // A hit becomes the most recent entry, so the other one goes first.
    ImageCache lru (100);
    lru.put ("x", ofBytes (40));
    lru.put ("y", ofBytes (40));
    EXPECT_TRUE (lru.get ("x").isValid());
    lru.put ("z", ofBytes (40));
    EXPECT_TRUE (lru.contains ("x"));
    EXPECT_FALSE (lru.contains ("y"));
    EXPECT_TRUE (lru.contains ("z"));
}

TEST (ImageCache, PuttingAKeyTwiceKeepsTheFirstImage)
{
    ImageCache cache (1000);
    const auto first = ofBytes (16), second = ofBytes (32);
    cache.put ("k", first);
    cache.put ("k", second);
    // juce::Image equality asks whether both share the same pixel data, not whether they look
    // alike.
    EXPECT_EQ (cache.get ("k"), first);
    EXPECT_EQ (cache.getTotalBytes(), 16u);

    cache.erase ("k");
    cache.erase ("missing");
    EXPECT_EQ (cache.size(), 0u);
    EXPECT_EQ (cache.getTotalBytes(), 0u);
    EXPECT_FALSE (cache.get ("k").isValid());

    cache.put ("a", first);
    cache.clear();
    EXPECT_EQ (cache.getTotalBytes(), 0u);
}
