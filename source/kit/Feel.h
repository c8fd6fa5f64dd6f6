#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace varlo4::ui
{
/** How a value control steps, drags and snaps. Given to FeelSlider and GestureCoalescer. */
struct Feel
{
    static constexpr int fractionSteps = 0; ///< steps are fractions of the range
    static constexpr int gridSteps = 1;     ///< steps lie on origin + k * step
    static constexpr int ratioSteps = 2;    ///< steps lie on origin * step^k

    int stepMode = fractionSteps;
    double coarseStep = 0.05;          ///< step for wheel, arrow keys and nudges
    double fineStep = 0.01;            ///< step while the fine modifier (Shift) is held
    double origin = 0.0;               ///< grid origin, or ratio reference (not above 0 counts as 1)
    double fineDragFactor = 0.1;       ///< factor on mouse motion during a fine drag
    double snapStep = 0.0;             ///< grid that dragged values snap to; 0 switches snapping off
    double snapTolerance = 0.15;       ///< largest distance to a grid value that still snaps
    double defaultValue = 0.0;         ///< value that dragged values snap to when close
    double defaultSnapDistance = 0.0;  ///< distance within which defaultValue wins; 0 switches it off
    bool hasResetValue = true;         ///< the control offers a reset value
    double resetValue = 0.0;           ///< value of a reset click, a double-click and "Reset to default"
};

/** Turns wheel travel into whole steps: smooth wheels accumulate, notched wheels count clicks. */
struct WheelAccumulator
{
    float remainder = 0.0f;       ///< unconsumed smooth travel; its sign is the current direction
    juce::int64 lastEventMs = 0;  ///< time of the last event

    /** Steps for this wheel event (signed; up or right is positive). A reversal or a pause of more
        than 500 ms drops the remainder. */
    int consume (const juce::MouseWheelDetails& wheel, juce::int64 eventTimeMs);
};

namespace feel
{
/** Snaps value to the nearest multiple of snapStep within tolerance; within defaultDistance of
    defaultValue it snaps there first. snapStep <= 0 switches all snapping off. */
double snapValue (double value, double snapStep, double tolerance, double defaultValue, double defaultDistance);

/** The step index after x in direction: from a step (within 0.001) one further, from between steps
    to the neighbouring step. */
double nextStepIndex (double x, int direction);

/** One fraction step (step > 0) from proportion (0 to 1) in direction, clamped to [0, 1]. */
double stepProportion (double proportion, int direction, double step);

/** One step of value in direction by feel's grid, ratio or fraction rule, clamped to the bounds
    (given in either order). */
double stepValue (double value, int direction, const Feel& feel, bool fine, double boundA, double boundB);

/** Modifier of fine dragging and stepping, and of the reset click. */
struct DragModifiers
{
    juce::ModifierKeys::Flags fine;
    juce::ModifierKeys::Flags reset;
};

/** Shift and Ctrl; inside Avid Pro Tools Ctrl and Alt. Determined once per process. */
DragModifiers getDragModifiers();
} // namespace feel
} // namespace varlo4::ui
