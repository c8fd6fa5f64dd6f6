/*
 * Reads a window's pixels straight from the X server, by window id, and measures how they change
 * once the whole window is repainted. compare drives it: it waits, captures, then exposes and
 * captures repeatedly, and passes the first and last captures to difference. The RepaintDifference
 * that comes back keeps both images and the tolerance, so areas can be counted and pictures saved
 * later without the window. An unopened display or a window id of 0 makes capture return an
 * invalid image, which difference turns into an error text.
 */
#include "support/WholeRepaintComparison.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>

namespace sarex::test
{
namespace
{
/** The largest difference of the colour channels (both images are opaque). */
int channelDifference (juce::Colour p, juce::Colour q)
{
    return std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()) });
}

struct AreaDifference
{
    int pixels = 0, largest = 0;
};

// Counts again from the kept images, with the tolerance of the original comparison. The area is in
// image coordinates and is clipped to the image. A result that is not valid gives zeros, just as
// identical images do, so validity has to be checked separately.
AreaDifference differenceWithin (const RepaintDifference& d, juce::Rectangle<int> area)
{
    AreaDifference result;
    if (! d.isValid() || d.largest == 0)
        return result;

    area = area.getIntersection (d.shown.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const int c = channelDifference (d.shown.getPixelAt (x, y), d.repainted.getPixelAt (x, y));
            result.largest = std::max (result.largest, c);
            result.pixels += c > d.tolerance ? 1 : 0;
        }
    return result;
}
} // namespace

// Owns one X connection for the life of the comparison. display stays null when opening fails, and
// each user of it tests for that.
struct WholeRepaintComparison::Connection
{
    Connection() : display (XOpenDisplay (nullptr)) {}
    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Display* display;
};

juce::String RepaintDifference::describe() const
{
    if (! isValid())
        return error;

    // Reads like "12 px over 3 4 6 2, largest 40/255", the four numbers being x, y, width and
    // height.
    return juce::String (pixels) + " px over " + bounds.toString() + ", largest " + juce::String (largest) + "/255"
           + (settled ? "" : " (the window was still changing)");
}

int RepaintDifference::countWithin (juce::Rectangle<int> area) const { return differenceWithin (*this, area).pixels; }

int RepaintDifference::largestWithin (juce::Rectangle<int> area) const { return differenceWithin (*this, area).largest; }

WholeRepaintComparison::WholeRepaintComparison (unsigned long windowId)
    : connection (std::make_unique<Connection>()), window (windowId)
{
}

// The text is read as a decimal number; text that does not start with one becomes 0, which is
// treated as no window.
WholeRepaintComparison::WholeRepaintComparison (const juce::String& windowId)
    : WholeRepaintComparison ((unsigned long) windowId.trim().getLargeIntValue())
{
}

WholeRepaintComparison::WholeRepaintComparison (juce::Component& windowOnDesktop)
    : WholeRepaintComparison ((unsigned long) (juce::pointer_sized_uint) windowOnDesktop.getWindowHandle())
{
    // This window is painted by the calling process, so waiting has to run the message loop;
    // merely sleeping would leave the exposure unhandled.
    wait = [] (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); };
}

// Connection is a complete type here, which a unique_ptr needs in order to destroy it.
WholeRepaintComparison::~WholeRepaintComparison() = default;

juce::Image WholeRepaintComparison::capture()
{
    auto* display = connection->display;
    if (display == nullptr || window == 0)
        return {};

    XWindowAttributes attributes {};
    // XGetImage on an unmapped window raises an X error, and Xlib's default handler ends the
    // process, so such a window is turned away first.
    if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return {};

    auto* xImage = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);
    if (xImage == nullptr)
        return {};

    // Each mask's lowest set bit places its channel; 24- and 32-bit visuals carry 8 bits each.
    const auto shiftOf = [] (unsigned long mask)
    {
        // A mask of 0xff0000 gives 16, 0x00ff00 gives 8 and 0x0000ff gives 0. The test for 0 keeps
        // an empty mask from looping forever.
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0)
            mask >>= 1, ++shift;
        return shift;
    };
    const int redShift = shiftOf (xImage->red_mask), greenShift = shiftOf (xImage->green_mask), blueShift = shiftOf (xImage->blue_mask);

    // The pixels start uncleared because the loop below writes each one.
    juce::Image image (juce::Image::ARGB, attributes.width, attributes.height, false);
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
            {
                const auto p = XGetPixel (xImage, x, y);
                // The cast keeps the low 8 bits: for p = 0x112233 and a shift of 8, 0x1122 becomes
                // 0x22.
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) (p >> redShift), (juce::uint8) (p >> greenShift),
                                                           (juce::uint8) (p >> blueShift)));
            }
    }

    XDestroyImage (xImage);
    return image;
}

void WholeRepaintComparison::forceWholeRepaint()
{
    if (auto* display = connection->display; display != nullptr && window != 0)
    {
        XClearArea (display, window, 0, 0, 0, 0, True);
        // Returns once the server has handled the request, not once the window has painted; the
        // caller still has to wait for that.
        XSync (display, False);
    }
}

RepaintDifference WholeRepaintComparison::difference (const juce::Image& shown, const juce::Image& repainted, int tolerance)
{
    RepaintDifference result;
    result.tolerance = tolerance;
    result.shown = shown;
    result.repainted = repainted;

    if (! shown.isValid() || ! repainted.isValid())
    {
        result.error = "the window could not be read";
        return result;
    }
    if (shown.getBounds() != repainted.getBounds())
    {
        result.error = "the window changed size: " + shown.getBounds().toString() + " then " + repainted.getBounds().toString();
        return result;
    }

    const juce::Image::BitmapData a (shown, juce::Image::BitmapData::readOnly), b (repainted, juce::Image::BitmapData::readOnly);
    // The limits start inside out, so the first differing pixel sets all four. A single one at (5,
    // 7) leaves left = right = 5 and top = bottom = 7.
    int left = shown.getWidth(), top = shown.getHeight(), right = -1, bottom = -1;

    for (int y = 0; y < shown.getHeight(); ++y)
        for (int x = 0; x < shown.getWidth(); ++x)
        {
            const int d = channelDifference (a.getPixelColour (x, y), b.getPixelColour (x, y));
            result.largest = std::max (result.largest, d);
            if (d > tolerance)
            {
                ++result.pixels;
                left = std::min (left, x), right = std::max (right, x);
                top = std::min (top, y), bottom = std::max (bottom, y);
            }
        }

    // right and bottom are the last differing pixels, while the rectangle's edges are exclusive,
    // hence the + 1: one pixel gives a 1x1 area.
    if (result.pixels > 0)
        result.bounds = juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
    return result;
}

RepaintDifference WholeRepaintComparison::compare (int settleMs, int repaintMs, int tolerance)
{
    wait (settleMs);
    // Has to come before the first exposure, which would paint over any stale pixels.
    const auto shown = capture();

    // A loaded machine may need longer than repaintMs: repaint again until two reads agree.
    constexpr int maxRepaints = 6;
    juce::Image repainted;
    bool settled = false;
    for (int i = 0; i < maxRepaints && ! settled; ++i)
    {
        forceWholeRepaint();
        wait (repaintMs);
        auto next = capture();
        // The first pass has no earlier capture to compare with, so at least two repaints are
        // made. With a repaintMs of 200, the waits in this loop add up to between 400 and 1200 ms.
        settled = repainted.isValid() && difference (repainted, next, tolerance).pixels == 0;
        repainted = next;
    }

    auto result = difference (shown, repainted, tolerance);
    // Set afterwards because difference builds a new result and knows nothing of the repeated
    // repaints.
    result.settled = settled;
    return result;
}

juce::File WholeRepaintComparison::save (const RepaintDifference& result, const juce::String& stem) const
{
    const auto folder = juce::File (SAREX_TEST_BINARY_DIR).getChildFile ("screenshots");
    folder.createDirectory();

    const auto write = [&] (const juce::Image& image, const juce::String& suffix)
    {
        if (! image.isValid())
            return;
        const auto file = folder.getChildFile (stem + "-" + suffix + ".png");
        // An output stream on an existing file would append, leaving the old picture at the front.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    };

    write (result.shown, "shown");
    write (result.repainted, "repainted");

    // Images of different sizes have no matching pixels, so in that case only the captures
    // themselves are written.
    if (result.shown.isValid() && result.repainted.isValid() && result.shown.getBounds() == result.repainted.getBounds())
    {
        // Starts out black; pixels beyond the tolerance turn white, so the white ones match those
        // counted in the result.
        juce::Image marks (juce::Image::RGB, result.shown.getWidth(), result.shown.getHeight(), true);
        for (int y = 0; y < marks.getHeight(); ++y)
            for (int x = 0; x < marks.getWidth(); ++x)
                if (channelDifference (result.shown.getPixelAt (x, y), result.repainted.getPixelAt (x, y)) > result.tolerance)
                    marks.setPixelAt (x, y, juce::Colours::white);
        write (marks, "difference");
    }

    return folder;
}
} // namespace sarex::test
