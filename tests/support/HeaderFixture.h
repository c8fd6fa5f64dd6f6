#pragma once

// A header configuration shaped like the one the product's toolbar builds: title, a brand width of
// 150 and the seven caps 0 "Out" (host slot), 1 "A", 2 "B", 3 "Pre", 4 "Post", 5 "Bypass" (host slot),
// 6 "Tips" in round widths, at the family's default metrics except the arrow room, which is the
// toolbar's. Tests that need the product's exact header take ravek::ui::Toolbar::makeHeaderConfig.

#include "controls/Toolbar.h"
#include "family/HeaderLayout.h"

namespace sarex::test
{
inline kestrin::family::CapSpec cap (const char* label, float offset, float width, int group, bool hostSlot = false, float minWidth = 0)
{
    kestrin::family::CapSpec c;
    c.label = label;
    c.tooltip = juce::String (label) + " tip";
    c.offset = offset;
    c.width = width;
    c.group = group;
    c.hostSlot = hostSlot;
    c.minWidth = minWidth;
    return c;
}

inline kestrin::family::HeaderConfig productHeaderConfig()
{
    kestrin::family::HeaderConfig config;
    config.title = "Sarex EQ";
    config.brandWidth = 150;
    config.compactStages = true;
    config.metrics.arrowSpace = ravek::ui::Toolbar::makeHeaderMetrics (config.metrics.designWidth).arrowSpace;
    config.caps = { cap ("Out", 0, 120, -1, true, 80), cap ("A", 0, 28, 0),      cap ("B", 34, 28, 0),
                    cap ("Pre", 0, 36, 1),             cap ("Post", 44, 40, 1),  cap ("Bypass", 0, 90, 2, true, 60),
                    cap ("Tips", 0, 36, 3) };
    return config;
}
} // namespace sarex::test
