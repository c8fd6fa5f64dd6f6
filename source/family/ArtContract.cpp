/*
 * Turns the JSON text of an art set into a Contract. parseContractText first screens and parses
 * the text into a juce::var tree, then walks it section by section, passing knobs and regions to
 * their own readers and the leaf values to small converters. Nothing is reported on bad input:
 * text that can't be read becomes a void root, on which lookups yield void and the loops run zero
 * times. Results go straight into the caller's Contract with no locking here, so no other thread
 * may use it during the call.
 */
#include "family/ArtContract.h"

#include "family/JsonText.h"
#include "family/NumberText.h"

#include <cmath>
#include <limits>

namespace kestrin::family::art
{
namespace
{
    // Booleans and numeric text don't count, so [true, 2] or ["1", "2"] is refused as a point,
    // although toInt and toFloat accept such values as scalars.
    bool isNumber (const juce::var& v) { return v.isInt() || v.isInt64() || v.isDouble(); }

    // juce::var::isObject is also true for arrays.
    bool isJsonObject (const juce::var& v) { return v.getDynamicObject() != nullptr; }

    // An array of at least n numbers; shorter or mixed arrays read as absent.
    bool isNumbers (const juce::var& v, int n)
    {
        if (! v.isArray() || v.size() < n)
            return false;
        // Elements beyond n are neither checked nor used, so a longer array passes.
        for (int i = 0; i < n; ++i)
            if (! isNumber (v[i]))
                return false;
        return true;
    }

    /** A number clamped into int's range before the conversion, which is undefined outside it (JUCE's
        own var-to-int conversion included); NaN reads as 0. */
    int clampedInt (double value)
    {
        // Both limits of a 32-bit int are exact in a double, so the clamped value always fits: 3e9
        // becomes 2147483647.
        constexpr auto lowest = (double) std::numeric_limits<int>::min();
        constexpr auto highest = (double) std::numeric_limits<int>::max();
        // NaN needs its own test because comparisons with it are false, so it could slip through
        // the clamp into the undefined conversion.
        return std::isnan (value) ? 0 : (int) juce::jlimit (lowest, highest, value);
    }

    /** An integer truncated as the JSON value's own conversion does, within int's range (a number in
        text included: JUCE's text-to-int conversion overflows too). */
    int toInt (const juce::var& v) { return v.isInt() || v.isBool() ? (int) v : clampedInt (std::trunc (readNumber (v))); }

    // In the default rounding mode, halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    int rounded (const juce::var& v) { return clampedInt (std::nearbyint (readNumber (v))); }

    /** A value as the JSON value's own conversion reads it, a number in text included. */
    float toFloat (const juce::var& v) { return (float) readNumber (v); }

    juce::Point<int> roundedPoint (const juce::var& v)
    {
        // A malformed pair yields the origin, which callers can't tell from a real [0, 0].
        return isNumbers (v, 2) ? juce::Point<int> { rounded (v[0]), rounded (v[1]) } : juce::Point<int> {};
    }

    juce::Point<float> floatPoint (const juce::var& v)
    {
        // The plain casts suffice because isNumbers has already ruled out text and other types.
        return isNumbers (v, 2) ? juce::Point<float> { (float) v[0], (float) v[1] } : juce::Point<float> {};
    }

    juce::Rectangle<int> intRect (const juce::var& v)
    {
        // The order is x, y, width, height. Fractions are cut, not rounded as in roundedPoint:
        // 10.9 gives 10 here and 11 there.
        return isNumbers (v, 4) ? juce::Rectangle<int> { toInt (v[0]), toInt (v[1]), toInt (v[2]), toInt (v[3]) } : juce::Rectangle<int> {};
    }

    juce::Rectangle<float> floatRect (const juce::var& v)
    {
        return isNumbers (v, 4) ? juce::Rectangle<float> { (float) v[0], (float) v[1], (float) v[2], (float) v[3] }
                                : juce::Rectangle<float> {};
    }

    // On failure the colour is left untouched, so the caller's default survives. Alpha is forced
    // to ff, so a colour that was read is never 0, the value Contract::mean uses for unknown. For
    // example, [24, 26, 30] gives 0xff181a1e.
    bool readColour (const juce::var& v, juce::uint32& colour)
    {
        if (! isNumbers (v, 3))
            return false;
        auto channel = [&v] (int i) { return (juce::uint32) juce::jlimit (0, 255, toInt (v[i])); };
        colour = 0xff000000u | (channel (0) << 16) | (channel (1) << 8) | channel (2);
        return true;
    }

    template <typename Fn>
    void forEachProperty (const juce::var& v, Fn&& fn)
    {
        // The pointer is null for anything but an object, arrays included, so a value of the wrong
        // type is skipped silently.
        if (auto* o = v.getDynamicObject())
            for (auto& p : o->getProperties())
                fn (p.name.toString(), p.value);
    }

    template <typename Fn>
    void forEachElement (const juce::var& v, Fn&& fn)
    {
        if (auto* a = v.getArray())
            for (auto& e : *a)
                fn (e);
    }

    void readKnobMaster (const juce::var& m, KnobMaster& master)
    {
        master.size = toInt (m["size"]);
        // At least one column, so that the count can serve as a divisor.
        master.cols = juce::jmax (1, toInt (m["cols"]));
        const auto cell = m["cell"];
        master.cellWidth = isNumbers (cell, 2) ? rounded (cell[0]) : 0;
        master.cellHeight = isNumbers (cell, 2) ? rounded (cell[1]) : 0;
        // A malformed entry still adds a point, (0, 0), so the later frames keep their index.
        forEachElement (m["at"], [&master] (const juce::var& e) { master.at.push_back (roundedPoint (e)); });
    }

    void readKnobs (const juce::var& knobs, Contract& contract)
    {
        forEachProperty (knobs, [&contract] (const juce::String&, const juce::var& k)
        {
            KnobSpec spec;
            spec.px = toInt (k["px"]);
            spec.frames = toInt (k["frames"]);
            spec.frame = toFloat (k["frame"]);
            spec.body = k["body"].toString();
            spec.cap = k["cap"].toString();
            spec.light = k["light"].toString();
            // Tested first because floatPoint would replace the default centre (0.5, 0.5) with the
            // origin.
            if (isNumbers (k["centre"], 2))
                spec.centre = floatPoint (k["centre"]);
            // Zero, negative and NaN radii all fail this comparison and leave the default of one
            // third.
            if (isNumber (k["radius"]) && (float) k["radius"] > 0.0f)
                spec.radius = (float) k["radius"];
            readColour (k["mean"], spec.mean);
            if (isJsonObject (k["dim"]))
            {
                spec.dimBody = k["dim"]["body"].toString();
                spec.dimCap = k["dim"]["cap"].toString();
            }
            // The order must match KnobSpec::masters: index 0 is "x2", 1 is "x36". A density that
            // is absent keeps its default master, with size 0.
            const char* const densities[] = { "x2", "x36" };
            for (size_t d = 0; d < 2; ++d)
                if (k["masters"].hasProperty (densities[d]))
                    readKnobMaster (k["masters"][densities[d]], spec.masters[d]);

            // Knobs are keyed by px, not by their JSON name, so of two entries with the same px
            // the later one wins. Moving is safe beside spec.px, as std::move is only a cast and
            // the subscript is evaluated before the assignment empties spec.
            if (spec.px > 0 && spec.frames > 0)
                contract.knobs[spec.px] = std::move (spec);
        });
    }

    void readRegion (const juce::var& v, DeckRegion& region)
    {
        region.type = v["type"].toString();
        region.rect = intRect (v["rect"]);
        // The region may already be in the map, so each list is emptied before it is filled;
        // otherwise a second parse would append to the first.
        region.states.clear();
        forEachElement (v["states"], [&region] (const juce::var& e) { region.states.add (e.toString()); });
        region.lights.clear();
        forEachElement (v["lights"], [&region] (const juce::var& e) { region.lights.push_back ({ e["file"].toString(), intRect (e["rect"]) }); });
        region.keys.clear();
        forEachElement (v["keys"], [&region] (const juce::var& e) { region.keys.push_back (floatRect (e)); });
        // A single "key" joins the same list after those of "keys": two keys plus one "key" make
        // three entries.
        if (! v["key"].isVoid())
            region.keys.push_back (floatRect (v["key"]));
        region.seats.clear();
        forEachElement (v["seats"], [&region] (const juce::var& e) { region.seats.push_back (toFloat (e)); });
        region.seatY = toFloat (v["seatY"]);
        region.cap = floatPoint (v["cap"]);
        region.centre = floatPoint (v["centre"]);
        region.r = toFloat (v["r"]);
    }
} // namespace

void parseContractText (const juce::String& json, Contract& contract)
{
    // Our contracts nest seven deep; deeper or malformed text never reaches JUCE's recursive reader.
    constexpr int maxContractNesting = 32;

    juce::var root;
    // The screening must come first: the short circuit keeps refused text away from the parser.
    // Either failure leaves a void root, so the code below needs no error path.
    if (! isReadableJson (json, maxContractNesting) || juce::JSON::parse (json, root).failed())
        root = juce::var();

    readKnobs (root["knobs"], contract);

    // Any value marks a lamp, null included (JUCE reads null as a void value, as it reads a missing key).
    if (auto* object = root.getDynamicObject(); object != nullptr && object->hasProperty ("lamp"))
    {
        const auto lamp = root["lamp"];

        contract.hasLamp = true;
        contract.lamp.size = roundedPoint (lamp["size"]);
        contract.lamp.centre = floatPoint (lamp["centre"]);
        contract.lamp.r = toFloat (lamp["r"]);
        contract.lamp.body = lamp["body"].toString();
        contract.lamp.light = lamp["light"].toString();
    }

    const auto key = root["headkey"];
    // Stricter than the lamp: a null or an array here leaves hasHeadKey unset.
    if (isJsonObject (key))
    {
        contract.hasHeadKey = true;
        contract.headKey.size = roundedPoint (key["size"]);
        contract.headKey.cell = floatRect (key["cell"]);
        contract.headKey.edge = toFloat (key["edge"]);
        // The two ends are replaced only as a pair; a single number keeps both at 16.
        if (isNumbers (key["ends"], 2))
            contract.headKey.ends = { toInt (key["ends"][0]), toInt (key["ends"][1]) };
        contract.headKey.body = key["body"].toString();
        contract.headKey.hover = key["hover"].toString();
    }

    const auto header = root["header"];
    if (isJsonObject (header))
    {
        contract.hasHeader = true;
        contract.header.h = toFloat (header["h"]);
        forEachElement (header["pits"], [&contract] (const juce::var& e) { contract.header.pits.push_back (floatPoint (e)); });
    }

    contract.frame = roundedPoint (root["frame"]);
    contract.deck = root["deck"].toString();
    // Without three numbers the mean stays as it was, 0 in a new Contract.
    readColour (root["mean"], contract.mean);

    forEachProperty (root["crops"], [&contract] (const juce::String& name, const juce::var& v)
    {
        // The whole crop is replaced; a density that is absent or malformed gets an empty
        // rectangle.
        contract.crops[name] = { intRect (v["x2"]), intRect (v["x36"]) };
    });

    forEachProperty (root["regions"], [&contract] (const juce::String& name, const juce::var& v)
    {
        // The subscript creates the region if needed, so a name is listed even when its value
        // holds nothing usable.
        readRegion (v, contract.regions[name]);
    });
}
} // namespace kestrin::family::art
