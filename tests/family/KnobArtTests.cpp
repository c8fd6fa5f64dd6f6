/*
 * Renders knobs and lamps from art sets and checks both the pixels and the cache entries they
 * leave. All tests work on the one Store instance, where a finished image is kept under a key made
 * of set, kind, size, frame and light look. Because that cache is shared, tests that need a fresh
 * render use a look or size of their own. Light is measured by comparing a lit render with an
 * unlit one, and juce::Image equality is used to prove that two calls returned the same cached
 * image.
 */
#include "family/KnobArt.h"
#include "support/ArtTestSupport.h"
#include "support/FixtureArtSet.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kestrin::family;
using namespace kestrin::family::art;
using namespace sarex::test;

namespace
{
Store& store() { return *Store::getInstance(); }

// The second number is the intensity. The two looks differ in nothing else, so any difference
// between their renders comes from the light.
const LightLook redLight { 0xffff0000, 2.2f, 0.0f, 1.0f };
const LightLook noLight { 0xffff0000, 0.0f, 0.0f, 1.0f };

// A knob whose "at" list is shorter than its frames and that has no dim art: 40 px body, 10 px cells.
const ArtSet& shortKnobSet()
{
    auto body = solidImage (juce::Image::ARGB, 40, 40, juce::Colour (0xff303030));
    // The sheet holds two cells of 10 x 10 side by side, one for each "at" entry. Each cell gets a
    // 6 x 6 white square with a transparent margin of 2 pixels.
    auto cap = solidImage (juce::Image::ARGB, 20, 10, juce::Colours::transparentBlack);
    cap.clear ({ 2, 2, 6, 6 }, juce::Colours::white);
    cap.clear ({ 12, 2, 6, 6 }, juce::Colours::white);
    store().registerSet ("fixture-knob",
                         makeFixtureTable<3> ({
                             { "contract.json", textOf (R"({"knobs": {"20": {"px": 20, "frames": 10, "frame": 20.0,
                                 "body": "b", "cap": "c", "light": "l",
                                 "masters": {"x2": {"size": 40, "cell": [10, 10], "cols": 2, "at": [[5, 5], [25, 25]]}}}}})") },
                             { "b_x2.png", pngOf (body) },
                             { "c_x2.png", pngOf (cap) },
                             { "l_x2.png", pngOf (solidImage (juce::Image::RGB, 20, 10, juce::Colours::white)) },
                         }));
    return *store().findSet ("fixture-knob");
}


// The centre of where b is redder than a (red gained over blue), in pixels; (-1, -1) when nowhere.
juce::Point<float> redderCentroid (const juce::Image& a, const juce::Image& b)
{
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto pa = a.getPixelAt (x, y), pb = b.getPixelAt (x, y);
            // Grey changes cancel out: going from (10, 10, 10) to (200, 200, 200) gives 0, while
            // going to (200, 50, 40) gives 160. The threshold below ignores small differences, and
            // the rest weigh in by their strength.
            const auto d = ((int) pb.getRed() - (int) pb.getBlue()) - ((int) pa.getRed() - (int) pa.getBlue());
            if (d > 20)
            {
                sx += x * d;
                sy += y * d;
                n += d;
            }
        }
    // With no pixel over the threshold n stays 0, and the fixed point avoids a division by zero.
    return n > 0 ? juce::Point<float> ((float) (sx / n), (float) (sy / n)) : juce::Point<float> (-1.0f, -1.0f);
}

bool cached (const juce::String& key)
{
    // The cache is also filled from other threads, so the lock is held for the lookup. Nothing is
    // rendered here, so asking cannot create the entry being asked for.
    const juce::ScopedLock sl (store().getLock());
    return store().controlArtCache.contains (key);
}
} // namespace

TEST (KnobArt, LookKeysAndTheLampStates)
{
    // The colour is written in hex without leading zeros and the other three values in
    // thousandths, so 1.3 becomes 1300 and 0.25 becomes 250.
    EXPECT_EQ (makeKey ({ 0x0000ff01, 1.3f, 0.25f, 1.0f }), "|ff01:1300:250:1000");
    struct Case { int state; const char* key; };
    // States 0, 1 and 2 share a colour and differ in intensity (0.06, 0.2 and 2.2). State 3 has
    // its own colour, and the unknown state 7 is treated as 2.
    const Case cases[] = {
        { 0, "|ffff4a2b:60:0:120" }, { 1, "|ffff4a2b:200:0:120" }, { 2, "|ffff4a2b:2200:0:120" },
        { 7, "|ffff4a2b:2200:0:120" }, { 3, "|ffe8323c:2200:0:120" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (makeKey (lampLookFor (c.state)), c.key) << c.state;
}

TEST (KnobArt, TooSmallOrUnknownGivesNothingAndUnknownSetsFallBackToFamily)
{
    EXPECT_FALSE (renderKnob (store(), "family", 48, 0, redLight, 1, false).isValid());
    EXPECT_FALSE (renderKnob (store(), "family", 48, 0, redLight, 0, false).isValid());
    // 50 is not a knob of the set, so a good pixel size does not help.
    EXPECT_FALSE (renderKnob (store(), "family", 50, 0, redLight, 75, false).isValid());
    EXPECT_FALSE (renderLamp (store(), "family", redLight, 1).isValid());

    const auto knob = renderKnob (store(), "no such set", 48, 3, redLight, 40, false);
    ASSERT_TRUE (knob.isValid());
    EXPECT_EQ (knob.getWidth(), 40);
    // The key carries the name of the set that was really used, so unknown names share the entries
    // of "family" instead of filling the cache with copies.
    EXPECT_TRUE (cached ("family|knob|48|40|3" + makeKey (redLight)));
    EXPECT_TRUE (cached ("family|body|48|40"));
    EXPECT_EQ (store().knobSpecFor ("no such set", 60)->frames, 61);
    EXPECT_EQ (store().knobSpecFor ("family", 61), nullptr);
}

TEST (KnobArt, FrameIndexIsClampedAndSelectsThePointer)
{
    auto& s = store();
    const auto first = renderKnob (s, "family", 60, 0, redLight, 90, false);
    // Being the same image, not just an equal one, shows that the index is clamped before the
    // cache key is made. The same holds for 500, which ends up under the key of frame 60.
    EXPECT_EQ (renderKnob (s, "family", 60, -4, redLight, 90, false), first) << "negative draws frame 0";
    const auto last = renderKnob (s, "family", 60, 60, redLight, 90, false);
    EXPECT_EQ (renderKnob (s, "family", 60, 500, redLight, 90, false), last);
    EXPECT_TRUE (cached ("family|knob|60|90|60" + makeKey (redLight)));
    EXPECT_FALSE (cached ("family|knob|60|90|500" + makeKey (redLight)));

    // The lit pointer sits lower left at frame 0, at the top at frame 30, lower right at frame 60.
    const auto dark = renderKnob (s, "family", 60, 0, noLight, 90, false);
    const auto darkMid = renderKnob (s, "family", 60, 30, noLight, 90, false);
    const auto darkLast = renderKnob (s, "family", 60, 60, noLight, 90, false);
    const auto mid = renderKnob (s, "family", 60, 30, redLight, 90, false);
    // Each lit frame is compared with the unlit render of the same frame. The cap itself moves
    // with the frame, so another frame as reference would mix its movement into the result.
    const auto c0 = redderCentroid (dark, first), c30 = redderCentroid (darkMid, mid), c60 = redderCentroid (darkLast, last);
    // The knob's centre lies a little above the middle of the image: at 90 pixels it is x = 45 and
    // y = 44.25.
    const auto cx = 45.0f, cy = 90.0f * 0.4917f;
    EXPECT_LT (c0.x, cx - 5.0f);
    EXPECT_GT (c0.y, cy + 5.0f);
    EXPECT_NEAR (c30.x, cx, 1.5f);
    EXPECT_LT (c30.y, cy - 5.0f);
    EXPECT_GT (c60.x, cx + 5.0f);
    EXPECT_GT (c60.y, cy + 5.0f);
    EXPECT_NEAR (c0.y, c60.y, 1.5f) << "symmetric travel";
}

TEST (KnobArt, IntensityZeroDrawsTheCapWithoutLightAndTheBodyStaysUntouched)
{
    auto& s = store();
    const auto plain = renderKnob (s, "family", 72, 36, noLight, 108, false);
    // Rendering a knob leaves its body in the cache as a separate entry, without frame or look in
    // the key, so all frames of that size can use it.
    const auto body = s.getCached (s.controlArtCache, "family|body|72|108");
    ASSERT_TRUE (body.isValid());
    // Copying a juce::Image only shares its pixels. Without a real copy, the comparison at the end
    // would set the body against itself and could not fail.
    const auto bodyBefore = body.createCopy();

    EXPECT_FALSE (samePixels (plain, body)) << "the cap's pointer is drawn";
    EXPECT_EQ (redderCentroid (body, plain), juce::Point<float> (-1.0f, -1.0f)) << "but no light";
    // The knob must own its pixels, or drawing the cap would change the cached body under every
    // later frame.
    EXPECT_NE (plain.getPixelData(), body.getPixelData());

    for (int frame : { 0, 20, 72 })
        renderKnob (s, "family", 72, frame, redLight, 108, false);
    EXPECT_TRUE (samePixels (body, bodyBefore)) << "rendering frames never draws on the cached body";
}

TEST (KnobArt, DimArtFallsBackWithTheNormalKeys)
{
    auto& s = store();
    ASSERT_TRUE (renderKnob (s, "family", 84, 10, redLight, 126, true).isValid());
    // Dim art has its own key words, "knobdim" and "bodydim", so it cannot be mistaken for the
    // normal image of the same size, frame and look.
    EXPECT_TRUE (cached ("family|knobdim|84|126|10" + makeKey (redLight)));
    EXPECT_TRUE (cached ("family|bodydim|84|126"));

    shortKnobSet();
    ASSERT_TRUE (renderKnob (s, "fixture-knob", 20, 1, redLight, 20, true).isValid());
    // Without dim art the request ends under the normal key, so dim and normal requests share one
    // image.
    EXPECT_TRUE (cached ("fixture-knob|knob|20|20|1" + makeKey (redLight)));
    EXPECT_FALSE (cached ("fixture-knob|knobdim|20|20|1" + makeKey (redLight)));
}

TEST (KnobArt, FramesBeyondTheAtListAreTheBareBody)
{
    auto& s = store();
    shortKnobSet();
    // Frame 5 is within the contract's 10 frames, so clamping leaves it alone, but "at" has only
    // two entries and gives no place for a cap.
    const auto beyond = renderKnob (s, "fixture-knob", 20, 5, redLight, 20, false);
    const auto body = s.getCached (s.controlArtCache, "fixture-knob|body|20|20");
    ASSERT_TRUE (beyond.isValid());
    EXPECT_TRUE (samePixels (beyond, body));

    // Frame 1 is at (25, 25) on the 40 px master, (12.5, 12.5) at half size: the cap and light show there.
    const auto lit = renderKnob (s, "fixture-knob", 20, 1, redLight, 20, false);
    // The white square starts 2 pixels into the cell and covers 27 to 33 on the master, 13.5 to
    // 16.5 at half size, so pixel 15 is well inside. The pixel at x = 4 is clear of the cell and
    // must equal the body.
    EXPECT_GT (lit.getPixelAt (15, 15).getRed(), 200);
    EXPECT_EQ (lit.getPixelAt (4, 15), body.getPixelAt (4, 15));
}

TEST (KnobArt, TwoThreadsAskingForOneKnobShareOneImage)
{
    auto& s = store();
    s.preloadKnobImages ("family", 48, 150, false); // decoded here, so the threads find the masters
    // No other test uses this look, so neither thread can find an image left in the cache earlier.
    const LightLook look { 0xff20c0ff, 1.3f, 0.1f, 1.0f };
    juce::Image a, b;
    std::thread ta ([&] { a = renderKnob (s, "family", 48, 17, look, 150, false); });
    std::thread tb ([&] { b = renderKnob (s, "family", 48, 17, look, 150, false); });
    ta.join();
    tb.join();
    ASSERT_TRUE (a.isValid());
    // Two separate renders with equal pixels would fail here; both threads must end up with the
    // same pixel data.
    EXPECT_EQ (a, b);
    EXPECT_EQ (a.getWidth(), 150) << "above 2.001 per unit (150 / 72): the x36 masters";
}

TEST (KnobArt, InsideAScopeMarkUndecodedMastersAreNotRendered)
{
    auto& s = store();
    // While a mark is alive, a render that lacks decoded masters returns an invalid image and
    // leaves the key of what it missed in the mark. The mark therefore has to exist before the
    // call.
    ScopeMark mark;
    EXPECT_FALSE (renderKnob (s, "family", 84, 3, redLight, 300, false).isValid());
    EXPECT_TRUE (mark.getKey().startsWith ("family|knob84_")) << mark.getKey();
}

TEST (KnobArt, LampsAreLitByStateAndPreparedAheadOfUse)
{
    auto& s = store();
    // A lamp is 20 pixels at scale 1, and both factors multiply: 20 * 1.5 * 2 = 60.
    EXPECT_EQ (lampPixelSize (1.0f, 1.0f), 20);
    EXPECT_EQ (lampPixelSize (1.5f, 2.0f), 60);

    prepareLamps (0.05f, 1.0f); // rounds to 1 pixel: nothing
    EXPECT_FALSE (cached ("family|lamp|1" + makeKey (lampLookFor (0))));

    prepareLamps (1.0f, 2.0f);
    for (int state = 0; state < 4; ++state)
        EXPECT_TRUE (cached ("family|lamp|40" + makeKey (lampLookFor (state)))) << state;

    const auto off = renderLamp (s, "family", lampLookFor (0), 40);
    const auto on = renderLamp (s, "family", lampLookFor (2), 40);
    const auto alert = renderLamp (s, "family", lampLookFor (3), 40);
    ASSERT_TRUE (off.isValid() && on.isValid() && alert.isValid());
    EXPECT_EQ (off.getHeight(), 40);
    const auto centreOff = off.getPixelAt (20, 20), centreOn = on.getPixelAt (20, 20), centreAlert = alert.getPixelAt (20, 20);
    EXPECT_GT (centreOn.getRed(), centreOff.getRed() + 100);
    EXPECT_GT (centreOn.getRed(), centreOn.getBlue() + 80) << "the warm accent";
    EXPECT_GT (centreAlert.getRed(), centreAlert.getGreen() + 80);
    EXPECT_GT (centreAlert.getRed(), centreAlert.getBlue() + 60);
    EXPECT_EQ (renderLamp (s, "no such set", lampLookFor (2), 40), on) << "falls back to the family lamp";
}

TEST (KnobArt, DrawLampOffScreenRendersAtOnePixelPerDevicePixel)
{
    juce::Component client;
    // The lamp is drawn over full transparency, so its pixels arrive unblended and can be compared
    // one by one.
    auto image = solidImage (juce::Image::ARGB, 40, 40, juce::Colours::transparentBlack);
    {
        // The inner scope ends the Graphics before the image is read.
        juce::Graphics g (image);
        drawLamp (g, client, 2, 20.0f, 20.0f, 1.0f);
    }
    const auto lamp = renderLamp (store(), "family", lampLookFor (2), 20);
    // The 20 px lamp's centre (10, 10) lands on (20, 20).
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ (image.getPixelAt (10 + x, 10 + y), lamp.getPixelAt (x, y)) << x << "," << y;
}

TEST (KnobArt, PreparedKnobsWaitInTheCacheForTheirFirstPaint)
{
    auto& s = store();
    const LightLook look { 0xff40ff80, 1.0f, 0.0f, 1.0f };
    s.prepareKnobs ("family", 60, 12, look, 1); // 1 pixel: nothing
    // The job is named after the cache key of the image it makes, with "prepare|" in front. The
    // same name is polled below to learn when the job is done.
    EXPECT_FALSE (s.isInFlight ("prepare|family|knob|60|1|12" + makeKey (look)));

    s.prepareKnobs ("family", 60, 12, look, 96);
    {
        const juce::ScopedLock sl (s.getLock());
        EXPECT_TRUE (s.decodedCache.contains ("family|knob60_body_x2")) << "decoded at once on the message thread";
    }
    ASSERT_TRUE (pumpUntil ([&s, &look] { return ! s.isInFlight ("prepare|family|knob|60|96|12" + makeKey (look)); }));
    EXPECT_TRUE (cached ("family|knob|60|96|12" + makeKey (look)));

    ScopeMark mark; // a paint now finds it without working
    EXPECT_TRUE (renderKnob (s, "family", 60, 12, look, 96, false).isValid());
    // An empty mark means that no missing master was noted, so the image came ready from the
    // cache.
    EXPECT_TRUE (mark.getKey().isEmpty());
}
