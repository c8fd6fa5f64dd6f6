// Finished bakes repaint the components that wait for them: real windows on the test's Xvfb display.
#include "family/ArtStore.h"

#include "support/ArtTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

using namespace kestrin::family::art;
using sarex::test::pumpUntil;

namespace
{
struct PaintCounter : juce::Component
{
    PaintCounter()
    {
        setOpaque (true);
        setSize (100, 100);
        addToDesktop (0);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        lastClip = g.getClipBounds();
        clips.push_back (lastClip);
        g.fillAll (juce::Colours::black);
    }

    int paints = 0;
    juce::Rectangle<int> lastClip;
    std::vector<juce::Rectangle<int>> clips;

    // Wants one clip equal to the area, not merely covering it, so a full repaint cannot pass for
    // a partial one.
    bool paintedExactly (juce::Rectangle<int> area) const { return std::find (clips.begin(), clips.end(), area) != clips.end(); }
};


// Lets the windows settle (first paints), then forgets them.
void settle (std::initializer_list<PaintCounter*> components)
{
    pumpUntil ([&] { return std::all_of (components.begin(), components.end(), [] (auto* c) { return c->paints > 0; }); });
    // Late paints from opening the windows may still be on their way; this lets them arrive before
    // the counts are cleared.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    for (auto* c : components)
    {
        c->paints = 0;
        c->clips.clear();
    }
}

// The bake does nothing, because the tests look only at the repaint that follows it. The assertion
// returns from this helper only, so a timeout marks the test as failed but lets it run on.
void bakeAndWait (const juce::String& key)
{
    auto* store = Store::getInstance();
    store->requestAsync (key, [] (Store&) {}, false);
    ASSERT_TRUE (pumpUntil ([store, key] { return ! store->isInFlight (key); }));
}
} // namespace

TEST (ArtRepaint, OneBakeForTwoComponentsRepaintsBoth)
{
    auto* store = Store::getInstance();
    PaintCounter a, b;
    settle ({ &a, &b });

    std::atomic<int> runs { 0 };
    juce::WaitableEvent gate { true }; // manual reset: every later run passes too
    // The gate holds the bake until both components have registered and asked for the same key. A
    // second bake for that key would make runs 2.
    auto bake = [&] (Store&) { ++runs; gate.wait (5000); };
    store->repaintWhenReady (&a, {});
    store->requestAsync ("repaint|shared", bake, false);
    store->repaintWhenReady (&b, {});
    store->requestAsync ("repaint|shared", bake, false);
    gate.signal();

    ASSERT_TRUE (pumpUntil ([&] { return a.paints > 0 && b.paints > 0; }));
    EXPECT_EQ (runs.load(), 1);
    EXPECT_TRUE (a.paintedExactly (a.getLocalBounds()));
}

TEST (ArtRepaint, AreasOfOneComponentMergeAndAnEmptyAreaMeansAllOfIt)
{
    auto* store = Store::getInstance();
    PaintCounter a, b;
    settle ({ &a, &b });

    // Two squares at 0..10 and 20..30 merge into one rectangle of 30 x 30, the smallest around
    // both. For b the empty area wins over the small one given before it.
    store->repaintWhenReady (&a, { 0, 0, 10, 10 });
    store->repaintWhenReady (&a, { 20, 20, 10, 10 });
    store->repaintWhenReady (&b, { 0, 0, 10, 10 });
    store->repaintWhenReady (&b, {});
    bakeAndWait ("repaint|areas");
    // Other paints (the display's own) may come between; the store's repaint is one of them.
    EXPECT_TRUE (pumpUntil ([&] { return a.paintedExactly ({ 0, 0, 30, 30 }) && b.paintedExactly (b.getLocalBounds()); }));
}

TEST (ArtRepaint, DeletedComponentsAreSkipped)
{
    auto* store = Store::getInstance();
    PaintCounter a;
    settle ({ &a });
    {
        // gone is destroyed at the end of this block after it has registered with the store, ahead
        // of a. The later bake must pass over it and still repaint a.
        PaintCounter gone;
        store->repaintWhenReady (&gone, {});
    }
    store->repaintWhenReady (&a, {});
    bakeAndWait ("repaint|deleted");
    EXPECT_TRUE (pumpUntil ([&] { return a.paints > 0; }));
}
