#pragma once

#include <array>

namespace ravek::ui
{
/** The editor's entrance: its parts fade in and rise into place one after the other, driven by
    display frames. A pure clock and pose record; the editor applies the pose to its children. */
class IntroAnimation
{
public:
    enum State { finished = 0, armed = 1, running = 2 };

    /** The animated elements: the toolbar; the analyser with the graph; the control plate. */
    static constexpr int maxElements = 3;

    /** Waits for its first visible frame with every element at its start pose. */
    void arm (int elements = maxElements) noexcept;

    /** A display frame at t seconds (monotonic). False when the animation is finished or the window
        cannot be seen (the pose then stays as it is); true when the pose must be applied. */
    bool frame (double t, bool showing) noexcept;

    /** Ends the animation at once: every element at its final pose. */
    void finish() noexcept { state = finished; }

    /** Milliseconds from the first frame to the end: the last element's end, at least 520. */
    float totalMs() const noexcept;

    /** Element k's progress 0..1 and its downward offset in pixels. */
    float progress (int k) const noexcept;
    float offset (int k) const noexcept { return (1.0f - progress (k)) * slidePx; }

    /** The cached background's opacity: it fades in over the last 70 % of the animation. */
    float backgroundOpacity() const noexcept;

    int getState() const noexcept { return state; }
    float getElapsedMs() const noexcept { return elapsedMs; }

    float staggerMs = 40.0f;
    float durationMs = 280.0f;
    float slidePx = 8.0f;

    static constexpr float minTotalMs = 520.0f;
    static constexpr double maxStepMs = 50.0;       // a stalled frame does not skip the animation
    static constexpr double firstStepMs = 1000.0 / 60.0;

private:
    int state = finished;
    int elementCount = 1;
    float elapsedMs = 0.0f;
    double lastFrame = -1.0;
};
} // namespace ravek::ui
