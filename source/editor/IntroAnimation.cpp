/*
 * Turns display-frame times into a staggered fade-in: arm() resets the clock, frame() adds elapsed
 * time while the window shows, and progress() and backgroundOpacity() work out the pose from the
 * state and elapsedMs.
 */
#include "editor/IntroAnimation.h"

#include "kit/GlassPainters.h"

#include <algorithm>

namespace ravek::ui
{
void IntroAnimation::arm (int elements) noexcept
{
    elementCount = std::clamp (elements, 1, maxElements);
    elapsedMs = 0.0f;
    lastFrame = -1.0;
    state = armed;
}

bool IntroAnimation::frame (double t, bool showing) noexcept
{
    if (state == finished)
        return false;

    if (! showing)
    {
        // Forgetting the last frame keeps hidden time out of the clock: the next visible frame
        // counts as firstStepMs.
        lastFrame = -1.0;
        return false;
    }

    const double dt = lastFrame >= 0.0 ? std::clamp ((t - lastFrame) * 1000.0, 0.0, maxStepMs) : firstStepMs;
    lastFrame = t;

    // The first visible frame shows the start pose.
    if (state == armed)
        state = running;
    else
        elapsedMs += (float) dt;

    if (elapsedMs >= totalMs())
        state = finished;

    return true;
}

float IntroAnimation::totalMs() const noexcept
{
    return std::max (minTotalMs, (float) (elementCount - 1) * staggerMs + durationMs);
}

float IntroAnimation::progress (int k) const noexcept
{
    switch (state)
    {
        case finished: return 1.0f;
        case armed:    return 0.0f;
        default:       break;
    }

    // With the defaults, element 2 has a delay of 80 ms, so its input to easeOut goes from 0 at 80
    // ms to 1 at 360 ms.
    const float delay = (float) std::min (k, elementCount - 1) * staggerMs;
    return varlo4::glass::easeOut ((elapsedMs - delay) / std::max (durationMs, 1.0f));
}

float IntroAnimation::backgroundOpacity() const noexcept
{
    switch (state)
    {
        case finished: return 1.0f;
        case armed:    return 0.0f;
        default:       break;
    }

    const float total = totalMs();
    return varlo4::glass::easeOut ((elapsedMs - 0.3f * total) / std::max (0.7f * total, 1.0f));
}
} // namespace ravek::ui
