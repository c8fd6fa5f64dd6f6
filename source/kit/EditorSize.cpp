/*
 * Sizes requested by code pass from attach or the timer through constrain and fitToArea to
 * requestSize, which resizes the editor and may leave a pending request for checkHostResult to
 * settle on later ticks. Resizes that come from elsewhere arrive in componentMovedOrResized and
 * mark a save, which saveIfStable carries out after a quiet spell. One timer serves all of this,
 * and scheduleCheck picks its interval from the current state. Resizing can destroy this object,
 * so a false result travels up from setEditorSize and each caller returns without touching a
 * member.
 */
#include "kit/EditorSize.h"

namespace varlo4::ui
{
namespace
{
// No on-screen limit while a size is checked against the editor's constrainer.
const juce::Rectangle<int> unlimitedArea { -268435456, -268435456, 536870912, 536870912 };
constexpr int searchSteps = 1000000; // the fit's scale search runs in millionths

bool isMessageThread()
{
    // False also when no message manager exists, and asking does not create one.
    return juce::MessageManager::existsAndIsCurrentThread();
}

bool fits (Size size, Size area)
{
    return size.width <= area.width && size.height <= area.height;
}
} // namespace

EditorSize::EditorSize (juce::AudioProcessorEditor& editorToManage, juce::String editorIdToUse, Size defaultSizeToUse)
    : editor (editorToManage),
      editorId (std::move (editorIdToUse)),
      defaultSize (defaultSizeToUse),
      settings (detail::SharedSettingsFile::getShared())
{
    editor.addComponentListener (this);
}

EditorSize::~EditorSize()
{
    // Cleared first, so that a setEditorSize still on the call stack finds its weak reference
    // null.
    masterReference.clear();
    // Keeps the last save below from starting a retry or the timer again.
    destroying = true;
    stopTimer();
    editor.removeComponentListener (this);

    // A size the host has not answered yet is not stored.
    if (savePending && ! pending && isMessageThread())
        saveIfStable();
}

Size EditorSize::currentSize() const
{
    return { editor.getWidth(), editor.getHeight() };
}

std::optional<Size> EditorSize::getHostFrame() const
{
    auto* parent = editor.getParentComponent();

    if (parent == nullptr)
        return std::nullopt;

    // The parent's bounds in the editor's coordinates; they equal the editor's size when the
    // parent wraps it exactly.
    const auto frame = editor.getLocalArea (parent, parent->getLocalBounds());

    // A parent whose top-left corner is not the editor's is no frame to watch, so requestSize will
    // not wait for it.
    if (frame.getX() != 0 || frame.getY() != 0 || frame.getWidth() <= 0 || frame.getHeight() <= 0)
        return std::nullopt;

    return Size { frame.getWidth(), frame.getHeight() };
}

Size EditorSize::constrain (Size size) const
{
    auto width = size.width;
    auto height = size.height;

    if (auto* constrainer = editor.getConstrainer())
    {
        // The maximum is applied last and wins if the two limits conflict.
        const auto clampWidth = [constrainer] (int w) { return juce::jmin (constrainer->getMaximumWidth(), juce::jmax (constrainer->getMinimumWidth(), w)); };
        const auto clampHeight = [constrainer] (int h) { return juce::jmin (constrainer->getMaximumHeight(), juce::jmax (constrainer->getMinimumHeight(), h)); };

        juce::Rectangle<int> bounds (editor.getX(), editor.getY(),
                                     juce::jmax (0, clampWidth (width)),
                                     juce::jmax (0, clampHeight (height)));

        // Checked as if the bottom right corner were dragged. The rules may move a side past its
        // limits, hence the second clamp below.
        constrainer->checkBounds (bounds, editor.getBounds(), unlimitedArea, false, false, true, true);

        width = clampWidth (bounds.getWidth());
        height = clampHeight (bounds.getHeight());
    }

    return { juce::jmax (1, width), juce::jmax (1, height) };
}

std::optional<Size> EditorSize::getDisplayArea() const
{
    if (editor.getPeer() == nullptr || ! editor.isShowing())
        return std::nullopt;

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (editor.getScreenBounds());

    if (display == nullptr)
        return std::nullopt;

    const auto user = display->userArea;
    // The margin comes off both sides: a user area of 1920 by 1040 leaves 1888 by 976.
    const juce::Rectangle<int> usable (user.getX() + displayMarginX,
                                       user.getY() + displayMarginY,
                                       juce::jmax (0, user.getWidth() - 2 * displayMarginX),
                                       juce::jmax (0, user.getHeight() - 2 * displayMarginY));

    // Into the editor's own units, so that window scales and transforms apply.
    const auto local = editor.getLocalArea (nullptr, usable);
    return Size { juce::jmax (1, local.getWidth()), juce::jmax (1, local.getHeight()) };
}

// Tries the constrained size, then that size clipped to the area, then a scaled-down one. The
// result can still exceed the area when even the minimum size does.
Size EditorSize::fitToArea (Size size, Size area) const
{
    const auto constrained = constrain (size);

    if (fits (constrained, area))
        return constrained;

    const auto clipped = constrain ({ juce::jmin (area.width, constrained.width), juce::jmin (area.height, constrained.height) });

    if (fits (clipped, area))
        return clipped;

    // The bounds rules (an aspect ratio, say) push a clipped size out again: search the largest scale
    // of the size that the rules keep inside the area.
    auto best = constrain ({ 1, 1 });
    // A binary search of about 20 steps, which relies on smaller scales fitting whenever larger
    // ones do. Under a fixed 2:1 ratio, 1000 by 500 in an area of 600 by 400 ends at a scale near
    // 0.6, giving 600 by 300.
    juce::int64 low = 0, high = searchSteps;

    while (low <= high)
    {
        const auto mid = low + (high - low) / 2;
        // side * mid is exact in a double; dividing last leaves one rounding before roundToInt.
        const auto scaled = [mid] (int side) { return juce::roundToInt ((double) side * (double) mid / (double) searchSteps); };
        const auto candidate = constrain ({ scaled (constrained.width), scaled (constrained.height) });

        if (fits (candidate, area))
        {
            best = candidate;
            low = mid + 1;
        }
        else
        {
            high = mid - 1;
        }
    }

    return best;
}

juce::String EditorSize::fitStatus (Size target, Size wanted, Size area)
{
    // Tested first, because a minimum size that is too large may also equal the target.
    if (! fits (wanted, area))
        return minimumExceedsDisplayText;

    if (wanted != target)
        return fittedText;

    return {};
}

void EditorSize::attach (std::optional<Size> initialSize)
{
    if (! isMessageThread())
        return;

    settings->reload();

    // The editor's limits may have changed since the size was stored.
    const auto saved = constrain (settings->loadEditorSize (editorId, defaultSize));
    const auto target = initialSize.has_value() ? constrain (*initialSize) : saved;

    // Set from the stored size even when initialSize is used, so a later user resize is compared
    // with what the settings hold.
    lastSaved = saved;
    attached = true;

    const auto area = getDisplayArea();
    // Off screen this stays empty, so the first tick after the editor appears sees a change and
    // fits the size.
    lastDisplayArea = area;

    auto wanted = target;
    status = {};

    if (area.has_value())
    {
        wanted = fitToArea (target, *area);
        status = fitStatus (target, wanted, *area);
    }

    // Not user initiated, so a fitted or given size does not replace the stored one.
    requestSize (wanted, false);
}

bool EditorSize::setEditorSize (Size size)
{
    // setBounds can run host code that deletes the editor and this object with it.
    juce::WeakReference<EditorSize> self (this);

    // While set, the resize callback and timer ignore the change and nested requests are refused.
    inSetSize = true;
    editor.setBounds (editor.getX(), editor.getY(), size.width, size.height);

    if (self == nullptr)
        return false;

    inSetSize = false;
    return true;
}

bool EditorSize::requestSize (Size size, bool userInitiated)
{
    // A request from inside our own resize (a host callback) is refused, not queued.
    if (inSetSize)
        return true;

    auto before = currentSize();
    auto frame = getHostFrame();

    // A chain of requests is judged against the state before its first request.
    if (pending.has_value())
    {
        // If A to B is followed by a request for C before the host answers, a refusal goes back to
        // A, not B.
        before = pending->before;
        frame = pending->frameBefore;
    }

    pending.reset();
    savePending = false;
    // Remembers a size chosen by code, so that it is neither saved nor taken for the user's if the
    // host applies it late.
    expectedSize = userInitiated ? std::nullopt : std::optional<Size> (size);
    pendingStatus = userInitiated ? juce::String() : status;

    // Waiting makes sense only when the parent matched the editor exactly and the size really
    // changes; otherwise there is no frame whose reaction could be watched.
    if (frame.has_value() && *frame == before && size != before)
        pending = PendingRequest { before, *frame, size, juce::Time::getMillisecondCounterHiRes() + hostAnswerMs, userInitiated };

    if (! setEditorSize (size))
        return false;

    if (pending.has_value())
    {
        // Some hosts follow during the resize itself, so the request may already be settled.
        if (! checkHostResult (juce::Time::getMillisecondCounterHiRes()))
            return false;
    }
    else
    {
        // With no frame to watch, the size right after the call is the only answer.
        if (currentSize() != size)
            status = hostKeptText;

        savePending = userInitiated;

        if (savePending)
        {
            failedSaves = 0;
            saveIfStable();
        }
    }

    scheduleCheck();
    return true;
}

bool EditorSize::checkHostResult (double nowMs)
{
    if (! pending.has_value())
        return true;

    // A copy, because pending is reset while the request is still needed.
    const auto request = *pending;
    const auto current = currentSize();
    const auto frame = getHostFrame();

    // Settled when the host changed the editor, or when the window around it followed.
    if (current != request.requested || (frame.has_value() && *frame == current))
    {
        // A size the host adjusted is saved too, unless the editor ended up where it began.
        const auto saveAfter = request.userInitiated && current != request.before;

        if (current != request.requested)
            status = hostAdjustedText;

        // Overrides the text above. For a request from 800 by 600 to 1000 by 700, a result of 900
        // by 650 is adjusted, but 800 by 600 is kept.
        if (current == request.before && request.requested != request.before)
            status = hostKeptText;

        // Must come before saveIfStable, which does nothing while a request is pending.
        pending.reset();
        savePending = saveAfter;

        if (savePending)
        {
            failedSaves = 0;
            saveIfStable();
        }

        return true;
    }

    if (nowMs < request.deadlineMs)
        return true;

    pending.reset();
    savePending = false;

    // The host's window did not move at all: it ignored the request, so the editor goes back.
    if (frame.has_value() && *frame == request.frameBefore)
    {
        status = hostKeptText;
        return setEditorSize (request.before);
    }

    // The frame moved without matching, or is gone: the editor keeps its size, unsaved.
    return true;
}

void EditorSize::saveIfStable()
{
    if (! isMessageThread() || ! attached || ! savePending || pending.has_value())
        return;

    const auto current = currentSize();
    const auto isOwnSize = expectedSize.has_value() && *expectedSize == current;

    // Skips sizes chosen by code, sizes the editor's own rules would change, and the size already
    // stored.
    if (! isOwnSize && current == constrain (current) && current != lastSaved)
    {
        if (settings->saveEditorSize (editorId, current))
        {
            lastSaved = current;
        }
        else if (! destroying && ++failedSaves < maxSaveAttempts)
        {
            startTimer (saveRetryMs);
            return;
        }
        // After maxSaveAttempts the size waits for the user's next resize rather than retrying forever.
    }

    savePending = false;
    failedSaves = 0;
    scheduleCheck();
}

void EditorSize::scheduleCheck()
{
    if (destroying)
        return;

    auto interval = 0;

    // The order is the priority: a host answer is awaited before a save, and a save before idle
    // display checks.
    if (pending.has_value())
        interval = pendingCheckMs;
    else if (savePending)
        interval = failedSaves > 0 ? saveRetryMs : saveDelayMs;
    else if (attached && editor.getPeer() != nullptr)
        interval = idleCheckMs;

    if (interval == 0)
        stopTimer();
    else if (! isTimerRunning() || getTimerInterval() != interval)
        startTimer (interval);
}

void EditorSize::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // Sizes set before attach never count as the user's.
    if (! attached || inSetSize)
        return;

    auto userResized = false;

    if (wasResized && ! pending.has_value())
    {
        if (expectedSize.has_value() && *expectedSize == currentSize())
        {
            // The host applied our own request late.
            status = pendingStatus;
            savePending = false;
        }
        else
        {
            // Once the user has moved away from the expected size, returning to it counts as a
            // choice and can be saved.
            expectedSize.reset();
            status = {};
            savePending = true;
            failedSaves = 0;
            userResized = true;
        }
    }

    scheduleCheck();

    // Each change restarts the wait, so a burst of resizes (a host or the keyboard stepping the size
    // with no mouse button held) is saved once, after its last step.
    if (userResized)
        startTimer (saveDelayMs);
}

void EditorSize::componentVisibilityChanged (juce::Component&)
{
    scheduleCheck();
}

void EditorSize::componentParentHierarchyChanged (juce::Component&)
{
    // Gaining a peer starts the idle checks when attach ran off screen; losing it stops them
    // unless a request or save is waiting.
    scheduleCheck();
}

void EditorSize::timerCallback()
{
    // A tick can arrive inside setBounds if the host runs a message loop there.
    if (inSetSize)
        return;

    if (! checkHostResult (juce::Time::getMillisecondCounterHiRes()))
        return;

    // Nothing is saved or fitted while the user may still be dragging the window edge.
    const auto mouseDown = juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();

    if (! mouseDown && ! pending.has_value())
    {
        // Saves before fitting, so the user's own size is stored rather than the one shrunk to a
        // new display.
        saveIfStable();

        if (! pending.has_value())
        {
            const auto area = getDisplayArea();

            // The area is in the editor's units, so a change of scale triggers a new fit as well
            // as a change of display.
            if (area != lastDisplayArea)
            {
                lastDisplayArea = area;

                if (area.has_value())
                {
                    const auto current = currentSize();
                    const auto fitted = fitToArea (current, *area);
                    status = fitStatus (current, fitted, *area);

                    if (fitted != current && ! requestSize (fitted, false))
                        return;
                }
            }
        }
    }

    scheduleCheck();
}
} // namespace varlo4::ui
