#pragma once

// Counts the repaints a component asks for, without a window: installed as the component's cached
// image, it hears every repaint request of the (visible) component and passes none on.
//
//     auto& counter = sarex::test::RepaintCounter::install (component);
//     component.setSomething (sameValue);
//     EXPECT_EQ (counter.count, 0);

#include <juce_gui_basics/juce_gui_basics.h>

namespace sarex::test
{
struct RepaintCounter : juce::CachedComponentImage
{
    /** Makes the component visible and gives it a counter (owned by the component), zeroed. */
    static RepaintCounter& install (juce::Component& component)
    {
        auto* counter = new RepaintCounter();
        component.setVisible (true);
        component.setCachedComponentImage (counter);
        counter->count = 0;
        return *counter;
    }

    int count = 0;
    bool everything = false;           ///< a whole repaint was asked for
    juce::RectangleList<int> areas;    ///< the parts asked for, in the component's coordinates

    void clear() { count = 0; everything = false; areas.clear(); }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++count; everything = true; return false; }
    bool invalidate (const juce::Rectangle<int>& area) override { ++count; areas.add (area); return false; }
    void releaseResources() override {}
};
} // namespace sarex::test
