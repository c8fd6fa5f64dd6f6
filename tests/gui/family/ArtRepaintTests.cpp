// Finished bakes repaint the components that wait for them: real windows on the test's Xvfb display.
#include "family/ArtStore.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace kestrin::family::art;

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
        g.fillAll (juce::Colours::black);
    }

    int paints = 0;
    juce::Rectangle<int> lastClip;
};

template <typename Condition>
bool pumpUntil (Condition&& condition, int rounds = 1000)
{
    for (int i = 0; i < rounds && ! condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return condition();
}

// Lets the windows settle (first paints), then forgets them.
void settle (std::initializer_list<PaintCounter*> components)
{
    pumpUntil ([&] { return std::all_of (components.begin(), components.end(), [] (auto* c) { return c->paints > 0; }); });
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    for (auto* c : components)
        c->paints = 0;
}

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
    juce::WaitableEvent gate;
    auto bake = [&] (Store&) { ++runs; gate.wait (5000); };
    store->repaintWhenReady (&a, {});
    store->requestAsync ("repaint|shared", bake, false);
    store->repaintWhenReady (&b, {});
    store->requestAsync ("repaint|shared", bake, false);
    gate.signal();

    ASSERT_TRUE (pumpUntil ([&] { return a.paints > 0 && b.paints > 0; }));
    EXPECT_EQ (runs.load(), 1);
    EXPECT_EQ (a.lastClip, a.getLocalBounds());
}

TEST (ArtRepaint, AreasOfOneComponentMergeAndAnEmptyAreaMeansAllOfIt)
{
    auto* store = Store::getInstance();
    PaintCounter a, b;
    settle ({ &a, &b });

    store->repaintWhenReady (&a, { 0, 0, 10, 10 });
    store->repaintWhenReady (&a, { 20, 20, 10, 10 });
    store->repaintWhenReady (&b, { 0, 0, 10, 10 });
    store->repaintWhenReady (&b, {});
    bakeAndWait ("repaint|areas");
    ASSERT_TRUE (pumpUntil ([&] { return a.paints > 0 && b.paints > 0; }));
    EXPECT_EQ (a.lastClip, juce::Rectangle<int> (0, 0, 30, 30));
    EXPECT_EQ (b.lastClip, b.getLocalBounds());

    // Areas outside the component are clipped to it; nothing at all is left to repaint here.
    // Paints still pending from the first round land before the count restarts.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    a.paints = 0;
    store->repaintWhenReady (&a, { 200, 200, 10, 10 });
    bakeAndWait ("repaint|outside");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
    EXPECT_EQ (a.paints, 0);
}

TEST (ArtRepaint, DeletedComponentsAreSkipped)
{
    auto* store = Store::getInstance();
    PaintCounter a;
    settle ({ &a });
    {
        PaintCounter gone;
        store->repaintWhenReady (&gone, {});
    }
    store->repaintWhenReady (&a, {});
    bakeAndWait ("repaint|deleted");
    EXPECT_TRUE (pumpUntil ([&] { return a.paints > 0; }));
}
