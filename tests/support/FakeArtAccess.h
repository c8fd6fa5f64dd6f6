/*
 * Implements the art interface from memory, so painting code can be tested without real art. Calls
 * that ask for a picture are logged first and then answered with a flat coloured image, or with a
 * null image while the matching ready flag is false. Request and prepare calls are only recorded
 * or counted: they draw nothing, start no work and do not touch the component. A test therefore
 * sets the public flags, colours and scale, paints, and then reads the logs.
 */
#pragma once

// An art store stand-in for painting tests: knob specs of sizes 60 and 72, pictures that are ready only
// once a test says so, and a record of every request.

#include "controls/ArtAccess.h"

#include <map>
#include <vector>

namespace sarex::test
{
class FakeArtAccess : public ravek::ui::ArtAccess
{
public:
    FakeArtAccess()
    {
        // In both pairs the frame is 1.5 times the knob size: 60 gives 90 and 72 gives 108.
        for (auto [size, frame] : { std::pair { 60, 90.0f }, std::pair { 72, 108.0f } })
        {
            kestrin::family::art::KnobSpec spec;
            spec.px = size;
            spec.frames = 64;
            spec.frame = frame;
            spec.mean = 0xff181a1e;
            knobs[size] = spec;
        }
    }

    struct KnobCall
    {
        juce::String key;
        bool mayBake;
    };

    const kestrin::family::art::KnobSpec* findKnob (const juce::String&, int knobSize) override
    {
        // The name is ignored and only an exact size matches, so 61 gives nullptr. The returned
        // pointer leads into the map and stays valid while that entry exists, even if a test adds
        // other sizes.
        const auto it = knobs.find (knobSize);
        return it != knobs.end() ? &it->second : nullptr;
    }

    juce::Image knobPicture (const ravek::ui::KnobRequest& r, bool mayBake) override
    {
        const auto key = ravek::ui::makeKnobArtKey (r);
        // Logged before the readiness check, so calls that get no picture are counted too.
        pictureCalls.push_back ({ key, mayBake });
        // With mayBake true the picture is delivered even while knobsReady is false; only a caller
        // that may not bake sees the null image.
        if (! mayBake && ! knobsReady)
            return {};
        // A knob body of a third of the frame, as the family art draws it.
        juce::Image image (juce::Image::ARGB, r.pixelSize, r.pixelSize, true);
        juce::Graphics g (image);
        g.setColour (pictureColour);
        // For a pixelSize of 100 the ellipse is 66 wide, from 17 to 83. The corners stay
        // transparent, because the image was created cleared.
        g.fillEllipse (juce::Rectangle<float> ((float) r.pixelSize, (float) r.pixelSize).withSizeKeepingCentre (r.pixelSize * 0.66f, r.pixelSize * 0.66f));
        return image;
    }

    void requestKnob (const ravek::ui::KnobRequest& r, juce::Component&, juce::Rectangle<int> area) override
    {
        // The key and the area are pushed together, so equal indices in knobRequests and
        // requestAreas belong to the same request. The component is not repainted; a test does
        // that itself after setting knobsReady.
        knobRequests.push_back (ravek::ui::makeKnobArtKey (r));
        requestAreas.push_back (area);
    }

    void prepareKnob (const ravek::ui::KnobRequest& r) override { prepared.push_back (ravek::ui::makeKnobArtKey (r)); }
    void prepareLamps (float, float) override { ++lampPreparations; }

    juce::Image deck (const juce::String&, int w, int h, bool mayBake, bool& deferred) override
    {
        // Only the size is kept, and it is logged whether or not an image follows.
        deckCalls.push_back ({ w, h });
        deferred = ! deckReady || (! mayBake && ! deckReady);
        if (deferred)
            return {};
        juce::Image image (juce::Image::ARGB, w, h, true);
        // The whole deck gets one colour, so a test can recognise deck pixels by comparing them
        // with deckColour.
        image.clear (image.getBounds(), deckColour);
        return image;
    }

    void requestDeck (const juce::String&, int w, int h, juce::Component&) override { deckRequests.push_back ({ w, h }); }
    void prepareDeck (const juce::String&, int w, int h) override { preparedDecks.push_back ({ w, h }); }
    juce::Colour meanColour (const juce::String&) override { return juce::Colour (0xff101112); }
    juce::Image imageForContext (juce::Graphics&, const juce::Image& image) override { return image; }
    float displayScale (const juce::Component&) override { return scale; }

    std::map<int, kestrin::family::art::KnobSpec> knobs;
    bool knobsReady = false;
    bool deckReady = false;
    float scale = 1.0f;
    int lampPreparations = 0;
    juce::Colour pictureColour { 0xff20c040 };
    juce::Colour deckColour { 0xff3050a0 };
    std::vector<KnobCall> pictureCalls;
    std::vector<juce::String> knobRequests, prepared;
    std::vector<juce::Rectangle<int>> requestAreas;
    std::vector<juce::Point<int>> deckCalls, deckRequests, preparedDecks;
};
} // namespace sarex::test
