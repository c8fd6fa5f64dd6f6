#pragma once

#include <juce_core/juce_core.h>

namespace varlo4::ui
{
/** Implemented by a component that can run MIDI learn for the controls inside it (the editor).
    A control's "Learn controller" menu item looks for the nearest one among its ancestors. */
class ControllerContext
{
public:
    virtual ~ControllerContext() = default;

    /** Shows the controller sheet and starts learning a controller for this parameter. */
    virtual void openControllerSheet (const juce::String& parameterId) = 0;
};
} // namespace varlo4::ui
