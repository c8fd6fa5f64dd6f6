/*
 * Takes two screen captures of a window around a forced exposure and counts the pixels that
 * changed. compareWithWholeRepaint runs the sequence: capture, exposeWholeWindow, message loop,
 * capture, findStalePixels. A count of -1 means no comparison took place, so it must not be read
 * as a clean result.
 */
#include "support/WholeRepaintCheck.h"

#include "support/XDriver.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>

namespace sarex::test
{
StalePixels findStalePixels (const juce::Image& shown, const juce::Image& repainted, int tolerance, juce::Rectangle<int> area)
{
    StalePixels result;
    const juce::Image::BitmapData a (shown, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (repainted, juce::Image::BitmapData::readOnly);
    // Only the top-left part that both images share is compared: 800x600 against 790x600 checks
    // 790x600.
    const juce::Rectangle<int> both (std::min (a.width, b.width), std::min (a.height, b.height));
    area = area.isEmpty() ? both : area.getIntersection (both);

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelColour (x, y), q = b.getPixelColour (x, y);
            const int d = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                      std::abs (p.getBlue() - q.getBlue()) });
            // Differences within the tolerance count here too, so largest can be 2 while count
            // stays 0.
            result.largest = std::max (result.largest, d);

            if (d > tolerance)
            {
                ++result.count;
                result.bounds = result.bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                                        : result.bounds.getUnion ({ x, y, 1, 1 });
            }
        }

    return result;
}

bool exposeWholeWindow (juce::ComponentPeer& peer)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    // A width and height of 0 reach to the window's right and bottom edges; True asks for the
    // Expose events.
    XClearArea (display, (Window) peer.getNativeHandle(), 0, 0, 0, 0, True);
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}

StalePixels compareWithWholeRepaint (juce::Component& window, int settleMs, juce::Image* shownOut, juce::Image* repaintedOut)
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return { -1, 255, {} };

    const auto area = window.getScreenBounds();
    const auto shown = x::captureScreen().getClippedImage (area);
    exposeWholeWindow (*peer);
    // JUCE receives the exposure through its message loop, so without this run the second capture
    // would show the old pixels again.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (settleMs);
    const auto repainted = x::captureScreen().getClippedImage (area);

    if (shownOut != nullptr)
        *shownOut = shown.createCopy();
    if (repaintedOut != nullptr)
        *repaintedOut = repainted.createCopy();

    if (! shown.isValid() || ! repainted.isValid())
        return { -1, 255, {} };

    return findStalePixels (shown, repainted);
}

juce::File keepScreenshot (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File (SAREX_TEST_BINARY_DIR).getChildFile ("screenshots/" + name + ".png");
    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to an existing file, so an older screenshot has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (image.isValid())
        juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}
} // namespace sarex::test
