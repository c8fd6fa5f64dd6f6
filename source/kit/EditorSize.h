#pragma once

#include "kit/SharedSettingsFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace varlo4::ui
{
/** Keeps an editor's size from one run to the next and fits it to the display.

    attach restores the size stored for the editor id, shrinks it to the display that shows the editor
    and asks the host (or the window around the editor) for it; requestSize then watches what the host
    does with the request. A size the user settles on is saved once the mouse is released. Everything
    runs on the message thread.

    Timer: 500 ms while attached and on screen, 100 ms while a host request is pending (the host has
    1000 ms to follow), 300 ms while a user's size waits to be saved, 1000 ms to retry a failed save
    (at most maxSaveAttempts in a row), stopped otherwise. */
class EditorSize : public juce::ComponentListener,
                   public juce::Timer
{
public:
    /** A size request the host has not answered yet. */
    struct PendingRequest
    {
        Size before;         // the editor's size before the first of a chain of requests
        Size frameBefore;    // the host frame before the request
        Size requested;
        double deadlineMs = 0.0; // juce::Time::getMillisecondCounterHiRes at the request + hostAnswerMs
        bool userInitiated = false;
    };

    /** Registers with the editor; starts nothing until attach. */
    EditorSize (juce::AudioProcessorEditor& editorToManage, juce::String editorIdToUse, Size defaultSizeToUse);
    ~EditorSize() override;

    /** Restores, fits and requests the editor's size (initialSize instead of the stored one, if given).
        Message thread only; does nothing elsewhere. */
    void attach (std::optional<Size> initialSize = std::nullopt);

    /** The editor's own bounds rules applied to a size; each side at least 1. */
    Size constrain (Size size) const;

    /** The usable area of the display showing the editor, less a margin, in the editor's units; none
        while the editor is not on screen. */
    std::optional<Size> getDisplayArea() const;

    /** The largest acceptable size not larger than the area (the minimum size when nothing fits). */
    Size fitToArea (Size size, Size area) const;

    /** Resizes the editor and tracks the host's answer. False only when this object was destroyed
        during the resize: the caller must stop at once. */
    bool requestSize (Size size, bool userInitiated);

    /** Text for the user about the last fit or host answer; empty when there is nothing to say. */
    const juce::String& getStatus() const noexcept { return status; }

    /** Sets the status text, for a caller that fits and requests a size of its own (a window scale). */
    void setStatus (const juce::String& newStatus) { status = newStatus; }

    /** The status text attach gives when target was fitted to wanted for area: the minimum size
        exceeds it, the size was fitted, or empty. */
    static juce::String fitStatus (Size target, Size wanted, Size area);

    /** The size used when nothing is stored; the base of window scales. */
    Size getDefaultSize() const noexcept { return defaultSize; }

    /** The editor whose size is kept. */
    juce::AudioProcessorEditor& getEditor() const noexcept { return editor; }

    /** True while a host request waits for its answer. */
    bool isRequestPending() const noexcept { return pending.has_value(); }

    /** True while a size set by the user waits to be saved. */
    bool isSavePending() const noexcept { return savePending; }

    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component& component) override;
    void componentParentHierarchyChanged (juce::Component& component) override;
    void timerCallback() override;

    static constexpr int idleCheckMs = 500;
    static constexpr int pendingCheckMs = 100;
    static constexpr int saveDelayMs = 300;
    static constexpr int saveRetryMs = 1000;
    static constexpr int hostAnswerMs = 1000;
    static constexpr int maxSaveAttempts = 5;
    static constexpr int displayMarginX = 16; // left and right
    static constexpr int displayMarginY = 32; // top and bottom

    static constexpr const char* minimumExceedsDisplayText = "Minimum window size exceeds this display";
    static constexpr const char* fittedText = "Window fitted to this display";
    static constexpr const char* hostAdjustedText = "Host adjusted the window size";
    static constexpr const char* hostKeptText = "Host kept the current window size";

private:
    bool checkHostResult (double nowMs);
    void saveIfStable();
    void scheduleCheck();

    Size currentSize() const;
    std::optional<Size> getHostFrame() const;

    /** Sets the editor's size at its current position; false when this object died meanwhile. */
    bool setEditorSize (Size size);

    juce::AudioProcessorEditor& editor;
    juce::String editorId;
    Size defaultSize;
    std::shared_ptr<detail::SharedSettingsFile> settings;
    Size lastSaved;
    std::optional<Size> lastDisplayArea;
    std::optional<Size> expectedSize;
    std::optional<PendingRequest> pending;
    juce::String status;
    juce::String pendingStatus;
    bool attached = false;
    bool inSetSize = false;
    bool savePending = false;
    bool destroying = false;
    int failedSaves = 0; // failed saves in a row of the size now pending

    JUCE_DECLARE_WEAK_REFERENCEABLE (EditorSize)
    JUCE_DECLARE_NON_COPYABLE (EditorSize)
};
} // namespace varlo4::ui
