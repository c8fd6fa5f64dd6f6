/*
 * Checks how an EditorSize restores, fits, requests and saves the size of a plugin editor on a
 * real display. A test builds a Rig, which puts an editor in a HostWindow whose answer to a resize
 * can be chosen, calls attach(), then changes the size and reads back the editor's bounds, the
 * status text or the settings on disk. A resize of the editor reaches the window through
 * childBoundsChanged(), while delayed saves and host deadlines run from the EditorSize's timer,
 * which tests either pump or call directly. The tests share one settings folder, so it is removed
 * around each test and between table cases.
 */
#include "kit/EditorSize.h"
#include "kit/SettingsFileProbe.h"

#include "support/BareTestProcessor.h"
#include "support/BareXServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using varlo4::ui::EditorSize;
using varlo4::ui::Size;
using varlo4::ui::detail::SharedSettingsFile;

namespace
{
constexpr const char* editorId = "Test";
const Size defaultSize { 1200, 720 };
constexpr int pumpLimitMs = 4000;

using SilentProcessor = sarex::test::BareTestProcessor;

class TestEditor final : public juce::AudioProcessorEditor
{
public:
    explicit TestEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) {}
};

/** The window around the editor, as a host or the standalone shell would have it. */
class HostWindow final : public juce::Component
{
public:
    enum class Answer
    {
        follow,     // the window takes the editor's size
        ignore,     // the window keeps its size
        clampWidth, // the window allows at most maxWidth and resizes the editor to match
    };

    Answer answer = Answer::follow;
    int maxWidth = 900;
    std::function<void()> onChildResized;

    // Runs inside the editor's setSize(). When the width is clamped, child->setSize() brings a
    // nested call that already resizes the window, and the last line then repeats the same size:
    // 1000 x 700 becomes 900 x 700 for both.
    void childBoundsChanged (juce::Component* child) override
    {
        if (onChildResized)
            onChildResized();

        if (child == nullptr || answer == Answer::ignore)
            return;

        if (answer == Answer::clampWidth && child->getWidth() > maxWidth)
            child->setSize (maxWidth, child->getHeight());

        setSize (child->getWidth(), child->getHeight());
    }
};

struct Limits
{
    Size minimum { 400, 300 };
    Size maximum { 4000, 4000 };
    // 0 leaves the aspect ratio free.
    double aspect = 0.0;
};

/** An editor on screen in its host window, with its EditorSize. */
class Rig
{
public:
    explicit Rig (Limits limits = {}, HostWindow::Answer answer = HostWindow::Answer::follow)
    {
        editor = std::make_unique<TestEditor> (processor);
        editor->setResizable (true, false);
        editor->setResizeLimits (limits.minimum.width, limits.minimum.height, limits.maximum.width, limits.maximum.height);

        if (limits.aspect > 0.0)
            editor->getConstrainer()->setFixedAspectRatio (limits.aspect);

        editor->setSize (defaultSize.width, defaultSize.height);
        host.setSize (defaultSize.width, defaultSize.height);
        host.addAndMakeVisible (*editor);
        host.setTopLeftPosition (0, 0);
        host.addToDesktop (0);
        host.setVisible (true);
        host.answer = answer;

        // Created last, once the editor is at its default size on screen. attach() is left to the
        // tests, one of which looks at the display area first.
        size = std::make_unique<EditorSize> (*editor, editorId, defaultSize);
    }

    ~Rig()
    {
        // size was built on a reference to the editor, and a JUCE editor must go before its
        // processor, hence this order.
        size.reset();
        editor.reset();
        host.removeFromDesktop();
    }

    Size editorSize() const { return { editor->getWidth(), editor->getHeight() }; }
    // Through the juce::Timer base timerCallback() is public, so a test can take a timer turn at
    // once rather than wait for it.
    juce::Timer& timer() { return *size; }

    SilentProcessor processor;
    HostWindow host;
    std::unique_ptr<TestEditor> editor;
    std::unique_ptr<EditorSize> size;
};

std::optional<Size> storedSize()
{
    const auto onDisk = kittest::readSettingsOnDisk();
    const auto width = onDisk.find (SharedSettingsFile::editorWidthKey (editorId));
    const auto height = onDisk.find (SharedSettingsFile::editorHeightKey (editorId));

    // Both keys are needed; a width without its height counts as nothing stored.
    if (width == onDisk.end() || height == onDisk.end())
        return std::nullopt;

    return Size { width->second.getIntValue(), height->second.getIntValue() };
}

void storeSize (Size size)
{
    ASSERT_TRUE (SharedSettingsFile::getShared()->saveEditorSize (editorId, size));
}

/** The display area less the margins, as the fit sees it on this screen. */
Size expectedDisplayArea()
{
    // userArea leaves out taskbars and the like. The area is worked out here apart from
    // getDisplayArea(), so that a test can check that method too; each margin counts twice, once
    // per side.
    const auto user = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    return { user.getWidth() - 2 * EditorSize::displayMarginX, user.getHeight() - 2 * EditorSize::displayMarginY };
}

class EditorSizeTest : public ::testing::Test
{
protected:
    void SetUp() override { kittest::removeSettingsFolder(); }
    void TearDown() override { kittest::removeSettingsFolder(); }
};
} // namespace

namespace varlo4::ui
{
// GoogleTest finds this by argument-dependent lookup in the namespace of Size; without it a failed
// comparison would print raw bytes.
std::ostream& operator<< (std::ostream& out, Size size) { return out << size.width << " x " << size.height; }
} // namespace varlo4::ui

TEST_F (EditorSizeTest, RestoresTheStoredSizeWithinTheEditorsLimits)
{
    struct Case
    {
        const char* description;
        std::optional<Size> stored;
        Size opened;
    };

    const Case cases[] = {
        { "nothing stored", std::nullopt, defaultSize },
        { "a saved size", Size { 900, 600 }, Size { 900, 600 } },
        { "below the minimum", Size { 200, 100 }, Size { 400, 300 } },
    };

    for (const auto& c : cases)
    {
        kittest::removeSettingsFolder();

        if (c.stored.has_value())
            storeSize (*c.stored);

        Rig rig;
        rig.size->attach();

        EXPECT_EQ (rig.editorSize(), c.opened) << c.description;
        EXPECT_EQ (rig.host.getWidth(), c.opened.width) << c.description << ": the window followed";
        EXPECT_EQ (rig.size->getStatus(), "") << c.description;
        EXPECT_FALSE (rig.size->isRequestPending()) << c.description;
        EXPECT_EQ (rig.size->getTimerInterval(), EditorSize::idleCheckMs) << c.description;

        // The restored size is the editor's own: a timer turn writes nothing back.
        rig.timer().timerCallback();
        // In the last case this means the file still says 200 x 100 although the editor opened at
        // 400 x 300.
        EXPECT_EQ (storedSize(), c.stored) << c.description;
    }
}

TEST_F (EditorSizeTest, FitsASizeLargerThanTheDisplay)
{
    const auto area = expectedDisplayArea();

    struct Case
    {
        const char* description;
        Limits limits;
        Size stored;
        const char* status;
    };

    const Case cases[] = {
        { "free aspect", {}, { 3000, 2000 }, EditorSize::fittedText },
        { "fixed aspect 5:3", { { 400, 240 }, { 4000, 2400 }, 5.0 / 3.0 }, { 3000, 1800 }, EditorSize::fittedText },
        { "minimum above the display", { { 2400, 1400 }, { 4000, 4000 } }, { 2600, 1500 }, EditorSize::minimumExceedsDisplayText },
    };

    for (const auto& c : cases)
    {
        kittest::removeSettingsFolder();
        storeSize (c.stored);

        Rig rig (c.limits);
        ASSERT_EQ (rig.size->getDisplayArea(), std::optional<Size> (area));
        rig.size->attach();

        const auto opened = rig.editorSize();
        EXPECT_EQ (rig.size->getStatus(), juce::String (c.status)) << c.description;

        if (juce::String (c.status) == EditorSize::minimumExceedsDisplayText)
        {
            // Here the minimum of 2400 x 1400 is itself larger than the display. The editor's
            // limits win over the fit, so it opens at that minimum and the status says so.
            EXPECT_EQ (opened, c.limits.minimum) << c.description;
        }
        else
        {
            EXPECT_LE (opened.width, area.width) << c.description;
            EXPECT_LE (opened.height, area.height) << c.description;
            // The largest that fits: one side meets the area.
            EXPECT_TRUE (opened.width >= area.width - 2 || opened.height >= area.height - 2) << c.description << ": " << opened;

            if (c.limits.aspect > 0.0)
                EXPECT_NEAR ((double) opened.width / opened.height, c.limits.aspect, 0.01) << c.description;
        }

        // The fitted size is the editor's own, not the user's: it is not saved.
        rig.timer().timerCallback();
        EXPECT_EQ (storedSize(), std::optional<Size> (c.stored)) << c.description;
    }
}

TEST_F (EditorSizeTest, SavesASizeSetByTheUserAfterTheDelay)
{
    Rig rig;
    rig.size->attach();

    rig.editor->setSize (1000, 650); // as a drag of the window corner ends
    // A size that came neither from attach() nor from requestSize() counts as the user's.
    EXPECT_TRUE (rig.size->isSavePending());
    EXPECT_EQ (rig.size->getTimerInterval(), EditorSize::saveDelayMs);
    EXPECT_EQ (storedSize(), std::nullopt) << "saved on the timer, not at once";

    ASSERT_TRUE (kittest::pumpUntil ([&] { return ! rig.size->isSavePending(); }, pumpLimitMs));
    EXPECT_EQ (storedSize(), std::optional<Size> ({ 1000, 650 }));
    EXPECT_EQ (rig.size->getTimerInterval(), EditorSize::idleCheckMs);

    // Saved once: later turns leave the file alone.
    kittest::removeSettingsFolder();
    // The file was removed first, so that a second write would show up as a stored size.
    rig.timer().timerCallback();
    EXPECT_EQ (storedSize(), std::nullopt);
}

TEST_F (EditorSizeTest, BurstOfResizesWithoutAMouseButtonIsSavedOnceAfterItsLastStep)
{
    Rig rig;
    rig.size->attach();

    // A host or the keyboard stepping the size every 200 ms, below the save delay: each step restarts
    // the wait, so nothing is written during the burst.
    constexpr double stepMs = 200.0;
    // The test means something only while a step is shorter than the save delay, so a delay cut
    // below that must stop the build.
    static_assert (stepMs < EditorSize::saveDelayMs);
    auto longestGapMs = 0.0;

    for (int step = 0; step < 6; ++step)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        rig.editor->setSize (1000 + 10 * step, 650);

        kittest::pumpUntil ([&] { return juce::Time::getMillisecondCounterHiRes() - started >= stepMs; }, (int) stepMs + 50);
        longestGapMs = std::max (longestGapMs, juce::Time::getMillisecondCounterHiRes() - started);

        ASSERT_EQ (storedSize(), std::nullopt) << "saved during the burst, at step " << step;
    }

    if (longestGapMs >= EditorSize::saveDelayMs)
        GTEST_SKIP() << "the machine stalled for " << longestGapMs << " ms between two steps";

    ASSERT_TRUE (kittest::pumpUntil ([&] { return ! rig.size->isSavePending(); }, pumpLimitMs));
    // The size of the last step, 1000 + 10 * 5 = 1050.
    EXPECT_EQ (storedSize(), std::optional<Size> ({ 1050, 650 }));
}

TEST_F (EditorSizeTest, CallerSetsTheStatusOfAWindowScaleAsAttachDoes)
{
    const Limits limits { { 1000, 600 }, { 4000, 4000 } };
    struct Case
    {
        const char* description;
        Size wanted;
        Size area;
        const char* status;
    };

    // The area is given by hand, so the result does not hang on the screen. An area of 800 x 500
    // lies below the minimum of 1000 x 600, so no permitted size fits it.
    const Case cases[] = {
        { "fits", { 1100, 700 }, { 1500, 900 }, "" },
        { "fitted", { 2000, 1200 }, { 1500, 900 }, EditorSize::fittedText },
        { "minimum exceeds", { 2000, 1200 }, { 800, 500 }, EditorSize::minimumExceedsDisplayText },
    };

    for (const auto& c : cases)
    {
        kittest::removeSettingsFolder();
        Rig rig (limits);
        rig.size->attach();

        // The order a caller follows: bring the wish within the editor's limits, fit it to the
        // area, derive the status from the two, then ask for the size. The status must survive
        // requestSize(), as it is read afterwards.
        const auto target = rig.size->constrain (c.wanted);
        const auto fitted = rig.size->fitToArea (target, c.area);
        rig.size->setStatus (EditorSize::fitStatus (target, fitted, c.area));
        ASSERT_TRUE (rig.size->requestSize (fitted, true)) << c.description;

        EXPECT_EQ (rig.size->getStatus(), juce::String (c.status)) << c.description;
        EXPECT_EQ (rig.editorSize(), fitted) << c.description;
    }
}

TEST_F (EditorSizeTest, HostRequestFollowsTheHostsAnswer)
{
    struct Case
    {
        const char* description;
        HostWindow::Answer answer;
        Size requested;
        Size settled;
        std::optional<Size> saved;
        const char* status;
    };

    // Each request starts from 1200 x 720. A host that clamps the width leaves 900 x 700, and this
    // is saved in place of the 1000 x 700 asked for; one that ignores it brings the editor back to
    // the default and nothing is saved.
    const Case cases[] = {
        { "host follows", HostWindow::Answer::follow, { 1000, 700 }, { 1000, 700 }, Size { 1000, 700 }, "" },
        { "host adjusts", HostWindow::Answer::clampWidth, { 1000, 700 }, { 900, 700 }, Size { 900, 700 }, EditorSize::hostAdjustedText },
        { "host ignores", HostWindow::Answer::ignore, { 1000, 700 }, defaultSize, std::nullopt, EditorSize::hostKeptText },
    };

    for (const auto& c : cases)
    {
        kittest::removeSettingsFolder();
        Rig rig ({}, c.answer);
        rig.size->attach();
        ASSERT_EQ (rig.editorSize(), defaultSize);

        // A window scale chosen by the user.
        ASSERT_TRUE (rig.size->requestSize (c.requested, true)) << c.description;

        if (rig.size->isRequestPending())
        {
            EXPECT_EQ (rig.size->getTimerInterval(), EditorSize::pendingCheckMs) << c.description;
            ASSERT_TRUE (kittest::pumpUntil ([&] { return ! rig.size->isRequestPending(); }, pumpLimitMs)) << c.description;
        }

        EXPECT_EQ (rig.editorSize(), c.settled) << c.description;
        EXPECT_EQ (rig.size->getStatus(), juce::String (c.status)) << c.description;
        // Read without waiting for the save delay: a settled request is on disk already, unlike a
        // resize by dragging.
        EXPECT_EQ (storedSize(), c.saved) << c.description;
        EXPECT_EQ (rig.size->getTimerInterval(), EditorSize::idleCheckMs) << c.description;
    }
}

TEST_F (EditorSizeTest, HostThatIgnoresARequestHasItsDeadline)
{
    Rig rig ({}, HostWindow::Answer::ignore);
    rig.size->attach();

    ASSERT_TRUE (rig.size->requestSize ({ 800, 500 }, true));
    ASSERT_TRUE (rig.size->isRequestPending());

    // Turns before the deadline keep waiting.
    rig.timer().timerCallback();
    EXPECT_TRUE (rig.size->isRequestPending());
    // While waiting, the editor keeps the size asked for, in a window still at 1200 x 720.
    EXPECT_EQ (rig.editorSize(), (Size { 800, 500 }));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (kittest::pumpUntil ([&] { return ! rig.size->isRequestPending(); }, pumpLimitMs));
    // The clock starts after the request was made, so the wait measured can be a little under
    // hostAnswerMs; 200 ms are allowed for that.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, EditorSize::hostAnswerMs - 200.0);
    EXPECT_EQ (rig.editorSize(), defaultSize);
}

TEST_F (EditorSizeTest, FailingSaveRetriesABoundedNumberOfTimes)
{
    Rig rig;
    rig.size->attach();

    {
        // The folder is writable again at the end of this block, which the last part of the test
        // relies on.
        const kittest::ScopedUnwritableSettingsFolder unwritable;
        rig.editor->setSize (1000, 650);

        // Each direct timer call is one attempt, with no real waiting. After the last one the
        // timer goes to its idle interval, not the retry one, so the check of the retry interval
        // leaves that attempt out.
        for (int attempt = 1; attempt <= EditorSize::maxSaveAttempts; ++attempt)
        {
            ASSERT_TRUE (rig.size->isSavePending()) << "attempt " << attempt;
            rig.timer().timerCallback();

            if (attempt < EditorSize::maxSaveAttempts)
                EXPECT_EQ (rig.size->getTimerInterval(), EditorSize::saveRetryMs) << "attempt " << attempt;
        }

        EXPECT_FALSE (rig.size->isSavePending()) << "it gives up";
        EXPECT_EQ (rig.size->getTimerInterval(), EditorSize::idleCheckMs);
    }

    // The next resize by the user tries again, and now succeeds.
    rig.editor->setSize (1010, 660);
    ASSERT_TRUE (rig.size->isSavePending());
    rig.timer().timerCallback();
    EXPECT_FALSE (rig.size->isSavePending());
    EXPECT_EQ (storedSize(), std::optional<Size> ({ 1010, 660 }));
}

TEST_F (EditorSizeTest, RequestStopsWhenTheEditorSizeIsDestroyedDuringTheResize)
{
    Rig rig;
    rig.size->attach();

    // requestSize() resizes the editor, which calls the window, which here destroys the EditorSize
    // still running that call. It must notice, touch no member afterwards and return false.
    rig.host.onChildResized = [&] { rig.size.reset(); };
    // A plain pointer, because rig.size is empty by the time the call returns.
    auto* size = rig.size.get();
    EXPECT_FALSE (size->requestSize ({ 1000, 700 }, true));
    EXPECT_EQ (rig.size, nullptr);
    rig.host.onChildResized = nullptr;
}
