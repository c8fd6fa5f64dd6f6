/*
 * Each action on the X display is one child process started by run(), which blocks until that
 * process has ended; the functions parse its text output, or load the image it wrote. Input
 * functions sleep afterwards so that the application can handle the event before the next one
 * arrives. The waiting functions poll these same queries until a condition holds or the time is
 * up.
 */
#include "support/XDriver.h"

namespace sarex::test::x
{
namespace
{
constexpr int restMs = 250;
} // namespace

juce::String run (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    if (! process.start (arguments, juce::ChildProcess::wantStdOut))
        return {};
    // The output is read to its end before the wait, because a child that fills the pipe would
    // block and not finish.
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    return output;
}

juce::String findWindow (const juce::String& title)
{
    return juce::StringArray::fromLines (run ({ "xdotool", "search", "--name", "^" + title + "$" }))[0].trim();
}

juce::Rectangle<int> windowGeometry (const juce::String& windowId)
{
    juce::StringPairArray values;
    // Each output line has the form NAME=value. A key that is absent reads as 0, so a failed query
    // gives an empty rectangle, which waitForEditorSizedWindow treats as not ready yet.
    for (const auto& line : juce::StringArray::fromLines (run ({ "xdotool", "getwindowgeometry", "--shell", windowId })))
        values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));

    return { values["X"].getIntValue(), values["Y"].getIntValue(), values["WIDTH"].getIntValue(), values["HEIGHT"].getIntValue() };
}

juce::Rectangle<int> waitForEditorSizedWindow (const juce::String& windowId, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    auto geometry = windowGeometry (windowId);
    while ((geometry.getWidth() < 1200 || geometry.getHeight() < 720) && juce::Time::getMillisecondCounter() < deadline)
    {
        juce::Thread::sleep (100);
        geometry = windowGeometry (windowId);
    }
    return geometry;
}

juce::Image captureScreen()
{
    const auto file = juce::File::createTempFile (".png");
    run ({ "import", "-window", "root", file.getFullPathName() });
    auto image = juce::ImageFileFormat::loadFrom (file);
    file.deleteFile();
    return image;
}

std::optional<juce::Point<int>> findRowOfMostMatches (const juce::Image& image, juce::Rectangle<int> area,
                                                      const std::function<bool (juce::Colour)>& matches, int minCount)
{
    // A null image has empty bounds, so a failed capture leaves no rows to scan and counts as no
    // match.
    area = area.getIntersection (image.getBounds());
    int bestRow = -1, bestCount = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        int count = 0;
        for (int x = area.getX(); x < area.getRight(); x += 2)
            count += matches (image.getPixelAt (x, y)) ? 1 : 0;
        if (count > bestCount)
            bestCount = count, bestRow = y;
    }

    if (bestCount < minCount)
        return std::nullopt;

    // This scan visits every column, so the result can be one that the count skipped.
    int left = area.getX();
    while (left < area.getRight() && ! matches (image.getPixelAt (left, bestRow)))
        ++left;
    return juce::Point<int> (left, bestRow);
}

std::optional<juce::Point<int>> waitForRowOfMatches (juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& matches,
                                                     int minCount, int timeoutMs)
{
    const auto start = juce::Time::getMillisecondCounter();
    for (;;)
    {
        if (auto row = findRowOfMostMatches (captureScreen(), area, matches, minCount))
            return row;
        // The time is checked after a capture, so even a time-out of 0 looks at the screen once.
        if ((int) (juce::Time::getMillisecondCounter() - start) > timeoutMs)
            return std::nullopt;
        juce::Thread::sleep (250);
    }
}

void moveTo (juce::Point<int> p)
{
    run ({ "xdotool", "mousemove", juce::String (p.x), juce::String (p.y) });
    juce::Thread::sleep (restMs);
}

void press (int button)
{
    run ({ "xdotool", "mousedown", juce::String (button) });
    juce::Thread::sleep (100);
}

void release (int button)
{
    run ({ "xdotool", "mouseup", juce::String (button) });
    juce::Thread::sleep (restMs);
}

void click (int button, int repeat)
{
    run ({ "xdotool", "click", "--repeat", juce::String (repeat), "--delay", "80", juce::String (button) });
    juce::Thread::sleep (restMs * 2);
}

void key (const juce::String& name)
{
    run ({ "xdotool", "key", name });
    juce::Thread::sleep (80);
}
} // namespace sarex::test::x
