/*
 * Checks the decibel curve that a BandResponseCache works out for one equaliser band: its values
 * against independent figures, its handling of edge inputs, and its rule for when to recompute.
 * Apart from the last test, the tests go through responseDb, which sizes a new cache, runs a
 * single update and returns the magnitudes, so nothing carries over between curves. The last test
 * instead drives one cache through a fixed sequence, because there the remembered inputs are what
 * is being tested. The output vector must have as many elements as the frequency list before
 * update will compute anything.
 */
#include "dsp/BandResponseCache.h"
#include "dsp/BandSection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace ravek::dsp;

namespace
{
// Filled by position in the tables below. The gain and the Q are both float and adjacent, so
// swapping those two fields would still compile and silently change the meaning of the rows.
struct Band
{
    int type;
    double freq;
    float gainDb;
    float q;
    // An index, not decibels per octave: 0, 1, 2, 3 and 4 select 12, 24, 48, 72 and 96 dB/oct.
    // Only the pass types depend on it.
    int slope;
};

// The resize has to come first, since update refuses a size mismatch. A refusal would leave the
// zeros written by resize, which look like a flat 0 dB curve, so the return value is checked here
// and not left to the callers.
std::vector<float> responseDb (const Band& b, const std::vector<double>& freqs, double sampleRate)
{
    BandResponseCache cache;
    cache.magnitudesDb.resize (freqs.size());
    EXPECT_TRUE (cache.update (freqs, b.type, b.freq, b.gainDb, b.q, b.slope, sampleRate));
    return cache.magnitudesDb;
}

// Neighbouring points have a constant ratio: 64 points from 1 to 24000 Hz step by a factor of
// about 1.174. The first is exactly low and the last is high up to rounding. n must be at least 2,
// because n = 1 divides 0 by 0 and yields NaN.
std::vector<double> logSpacedFrequencies (int n, double low, double high)
{
    std::vector<double> f;

    for (int i = 0; i < n; ++i)
        f.push_back (low * std::pow (high / low, double (i) / double (n - 1)));

    return f;
}
} // namespace

TEST (BandResponseCache, MatchesAnalyticResponsesOfEveryShape)
{
    // Expected values are the analogue prototypes (RBJ peak and shelves, notch, Butterworth) through
    // the bilinear transform pre-warped at the band frequency, evaluated independently.
    struct Case
    {
        const char* name;
        double sampleRate;
        Band band;
        double freq;
        double expectedDb;
        // Used by rows that leave out the last value. The expected figures have three decimals, so
        // up to 0.0005 dB of this is their own rounding.
        double tolerance = 0.002;
    };

    // Single-precision pass designs at low frequencies: rounding of the float coefficients moves
    // the stop band by up to about 0.01 dB (at 96 dB/oct, one octave below 100 Hz).
    constexpr double floatStopBand = 0.015;

    // A few rows can be checked by hand. At the band frequency a bell has its full gain, a shelf
    // half of it (3.000 of 6, -4.500 of -9), and a Butterworth pass -3.010 dB at any slope. One
    // octave below a 24 dB/oct high pass, an order 4 filter, the loss is 10 log10(1 + 2^8), about
    // 24.10 dB. The -9 dB shelf with Q 1 overshoots on both sides, hence +0.628 dB at 2500 Hz and
    // -9.610 dB at 10000 Hz.
    const Case cases[] = {
        { "Bell +6 dB Q 1", 48000.0, { BandType::bell, 1000.0, 6.0f, 1.0f, 0 }, 1000.0, 6.000 },
        { "Bell +6 dB Q 1", 48000.0, { BandType::bell, 1000.0, 6.0f, 1.0f, 0 }, 500.0, 1.879 },
        { "Bell +6 dB Q 1", 48000.0, { BandType::bell, 1000.0, 6.0f, 1.0f, 0 }, 2000.0, 1.866 },
        { "Bell +6 dB Q 1", 48000.0, { BandType::bell, 1000.0, 6.0f, 1.0f, 0 }, 100.0, 0.065 },
        { "Bell -12 dB Q 4", 48000.0, { BandType::bell, 1000.0, -12.0f, 4.0f, 0 }, 1000.0, -12.000 },
        { "Bell -12 dB Q 4", 48000.0, { BandType::bell, 1000.0, -12.0f, 4.0f, 0 }, 500.0, -0.424 },
        { "Low Shelf +6 dB", 48000.0, { BandType::lowShelf, 200.0, 6.0f, 0.707f, 0 }, 20.0, 5.999 },
        { "Low Shelf +6 dB", 48000.0, { BandType::lowShelf, 200.0, 6.0f, 0.707f, 0 }, 100.0, 5.623 },
        { "Low Shelf +6 dB", 48000.0, { BandType::lowShelf, 200.0, 6.0f, 0.707f, 0 }, 200.0, 3.000 },
        { "Low Shelf +6 dB", 48000.0, { BandType::lowShelf, 200.0, 6.0f, 0.707f, 0 }, 400.0, 0.377 },
        { "High Shelf -9 dB", 48000.0, { BandType::highShelf, 5000.0, -9.0f, 1.0f, 0 }, 2500.0, 0.628 },
        { "High Shelf -9 dB", 48000.0, { BandType::highShelf, 5000.0, -9.0f, 1.0f, 0 }, 5000.0, -4.500 },
        { "High Shelf -9 dB", 48000.0, { BandType::highShelf, 5000.0, -9.0f, 1.0f, 0 }, 10000.0, -9.610 },
        { "High Shelf -9 dB", 48000.0, { BandType::highShelf, 5000.0, -9.0f, 1.0f, 0 }, 20000.0, -9.039 },
        { "Notch Q 2", 48000.0, { BandType::notch, 1000.0, 0.0f, 2.0f, 0 }, 500.0, -0.456 },
        { "Notch Q 2", 48000.0, { BandType::notch, 1000.0, 0.0f, 2.0f, 0 }, 900.0, -8.183 },
        { "Notch Q 2", 48000.0, { BandType::notch, 1000.0, 0.0f, 2.0f, 0 }, 1100.0, -8.930 },
        { "High Pass 12 dB/oct", 48000.0, { BandType::highPass, 100.0, 0.0f, 1.0f, 0 }, 100.0, -3.010 },
        { "High Pass 12 dB/oct", 48000.0, { BandType::highPass, 100.0, 0.0f, 1.0f, 0 }, 50.0, -12.305 },
        { "High Pass 12 dB/oct", 48000.0, { BandType::highPass, 100.0, 0.0f, 1.0f, 0 }, 200.0, -0.263 },
        { "High Pass 24 dB/oct", 48000.0, { BandType::highPass, 100.0, 0.0f, 1.0f, 1 }, 100.0, -3.010 },
        { "High Pass 24 dB/oct", 48000.0, { BandType::highPass, 100.0, 0.0f, 1.0f, 1 }, 50.0, -24.100, floatStopBand },
        { "High Pass 24 dB/oct", 48000.0, { BandType::highPass, 100.0, 0.0f, 1.0f, 1 }, 25.0, -48.165, floatStopBand },
        { "High Pass 48 dB/oct", 48000.0, { BandType::highPass, 100.0, 0.0f, 1.0f, 2 }, 100.0, -3.010 },
        { "High Pass 48 dB/oct", 48000.0, { BandType::highPass, 100.0, 0.0f, 1.0f, 2 }, 50.0, -48.166, floatStopBand },
        { "High Pass 72 dB/oct", 48000.0, { BandType::highPass, 100.0, 0.0f, 1.0f, 3 }, 100.0, -3.010 },
        { "High Pass 72 dB/oct", 48000.0, { BandType::highPass, 100.0, 0.0f, 1.0f, 3 }, 50.0, -72.248, floatStopBand },
        { "High Pass 96 dB/oct", 48000.0, { BandType::highPass, 100.0, 0.0f, 1.0f, 4 }, 100.0, -3.010 },
        { "High Pass 96 dB/oct", 48000.0, { BandType::highPass, 100.0, 0.0f, 1.0f, 4 }, 50.0, -96.331, floatStopBand },
        { "Low Pass 12 dB/oct", 48000.0, { BandType::lowPass, 5000.0, 0.0f, 1.0f, 0 }, 2500.0, -0.236 },
        { "Low Pass 12 dB/oct", 48000.0, { BandType::lowPass, 5000.0, 0.0f, 1.0f, 0 }, 10000.0, -14.331 },
        { "Low Pass 24 dB/oct", 48000.0, { BandType::lowPass, 5000.0, 0.0f, 1.0f, 1 }, 5000.0, -3.010 },
        { "Low Pass 24 dB/oct", 48000.0, { BandType::lowPass, 5000.0, 0.0f, 1.0f, 1 }, 10000.0, -28.342 },
        { "Low Pass 48 dB/oct", 48000.0, { BandType::lowPass, 5000.0, 0.0f, 1.0f, 2 }, 10000.0, -56.672 },
        { "Low Pass 72 dB/oct", 48000.0, { BandType::lowPass, 5000.0, 0.0f, 1.0f, 3 }, 10000.0, -85.008 },
        { "Low Pass 96 dB/oct", 48000.0, { BandType::lowPass, 5000.0, 0.0f, 1.0f, 4 }, 10000.0, -113.344 },
        // Double-precision designs above 50000 Hz.
        { "Bell +6 dB Q 1 (96 kHz)", 96000.0, { BandType::bell, 1000.0, 6.0f, 1.0f, 0 }, 500.0, 1.883 },
        { "Low Shelf +6 dB (96 kHz)", 96000.0, { BandType::lowShelf, 200.0, 6.0f, 0.707f, 0 }, 200.0, 3.000 },
        { "High Shelf -9 dB (96 kHz)", 96000.0, { BandType::highShelf, 5000.0, -9.0f, 1.0f, 0 }, 40000.0, -9.009 },
        { "Notch Q 2 (96 kHz)", 96000.0, { BandType::notch, 1000.0, 0.0f, 2.0f, 0 }, 900.0, -8.197 },
        { "High Pass 24 dB/oct (96 kHz)", 96000.0, { BandType::highPass, 100.0, 0.0f, 1.0f, 1 }, 50.0, -24.099 },
        { "High Pass 48 dB/oct (96 kHz)", 96000.0, { BandType::highPass, 100.0, 0.0f, 1.0f, 2 }, 50.0, -48.165 },
        { "Low Pass 24 dB/oct (96 kHz)", 96000.0, { BandType::lowPass, 5000.0, 0.0f, 1.0f, 1 }, 20000.0, -53.379 },
    };

    for (const auto& c : cases)
    {
        // The braces make a list holding this one frequency, so db[0] is the whole curve and a
        // failure names its own row.
        const auto db = responseDb (c.band, { c.freq }, c.sampleRate);
        EXPECT_NEAR (db[0], c.expectedDb, c.tolerance) << c.name << " at " << c.freq << " Hz, " << c.sampleRate << " Hz";
    }
}

TEST (BandResponseCache, BellAtZeroDbIsFlat)
{
    // The grid ends at Nyquist for 48 kHz and at half of Nyquist for 96 kHz.
    const auto freqs = logSpacedFrequencies (64, 1.0, 24000.0);

    // The two rates lie on either side of 50000 Hz, so both the single- and the double-precision
    // design are covered. Exact equality is fair because at 0 dB the numerator and denominator
    // coefficients are identical, which makes the magnitude ratio exactly 1.
    for (double rate : { 48000.0, 96000.0 })
        for (float q : { 0.1f, 1.0f, 40.0f })
            for (float db : responseDb ({ BandType::bell, 3000.0, 0.0f, q, 0 }, freqs, rate))
                EXPECT_EQ (db, 0.0f) << rate << " Hz, Q " << q;
}

TEST (BandResponseCache, NotchDepthAtItsOwnFrequencyIsWhatTheDesignGives)
{
    // The notch's zero sits on the unit circle only up to the design's rounding: in single
    // precision at 48 kHz the coefficients leave about -109 dB at 1 kHz and only about -66 dB at
    // 100 Hz, not the -120 dB floor. The display shows what the audio path plays. The
    // double-precision design (above 50000 Hz) reaches the floor.
    struct Case
    {
        double sampleRate;
        double freq;
        // Both bounds are inclusive. Where they are equal, as in the row for 1000 Hz at 96 kHz,
        // the result must be the floor itself.
        float lowestDb, highestDb;
    };

    const Case cases[] = { { 48000.0, 1000.0, -112.0f, -106.0f },
                           { 48000.0, 100.0, -70.0f, -62.0f },
                           { 48000.0, 10000.0, -120.0f, -100.0f },
                           { 96000.0, 1000.0, -120.0f, -120.0f },
                           { 96000.0, 100.0, -120.0f, -110.0f } };

    for (const auto& c : cases)
    {
        // The probe frequency is the band's own, where an ideal notch has zero magnitude, so what
        // is measured is the rounding residue alone.
        const auto db = responseDb ({ BandType::notch, c.freq, 0.0f, 2.0f, 0 }, { c.freq }, c.sampleRate);
        EXPECT_GE (db[0], c.lowestDb) << c.freq << " Hz at " << c.sampleRate;
        EXPECT_LE (db[0], c.highestDb) << c.freq << " Hz at " << c.sampleRate;
    }
}

TEST (BandResponseCache, FloorsAtMinus120AndClampsFrequenciesToDcAndNyquist)
{
    // The later indices depend on this order: 0 to 2 are negative, zero and NaN, all expected to
    // read as DC, while 3 is Nyquist at 48 kHz and 4 lies above it.
    const std::vector<double> freqs = { -50.0, 0.0, std::numeric_limits<double>::quiet_NaN(), 24000.0, 30000.0 };

    // A high pass is exactly zero at DC; a low pass exactly zero at Nyquist.
    const auto hp = responseDb ({ BandType::highPass, 100.0, 0.0f, 1.0f, 1 }, freqs, 48000.0);
    EXPECT_EQ (hp[0], -120.0f);
    EXPECT_EQ (hp[1], -120.0f);
    EXPECT_EQ (hp[2], -120.0f);

    const auto lp = responseDb ({ BandType::lowPass, 1000.0, 0.0f, 1.0f, 0 }, freqs, 48000.0);
    EXPECT_EQ (lp[3], -120.0f);
    EXPECT_EQ (lp[4], -120.0f);

    // A high shelf is well above the floor at both ends, so equal neighbours here can come from
    // the frequency clamp but not from the -120 dB limit.
    const auto shelf = responseDb ({ BandType::highShelf, 2000.0, 4.0f, 0.7f, 0 }, freqs, 48000.0);
    EXPECT_EQ (shelf[0], shelf[1]);
    EXPECT_EQ (shelf[2], shelf[1]);
    EXPECT_EQ (shelf[4], shelf[3]);
    // The bilinear transform maps infinite analogue frequency to Nyquist, so the shelf has reached
    // its full 4 dB there.
    EXPECT_NEAR (shelf[3], 4.0f, 0.01f);
}

TEST (BandResponseCache, SectionsWithoutAUsableDenominatorCountAsUnity)
{
    // A Bell at gain factor 0 has a0 = +inf (the audio path silences it); a NaN Q or gain gives a
    // NaN design. Each counts as a factor of 1 here, never as NaN.
    const auto freqs = logSpacedFrequencies (16, 20.0, 20000.0);
    // The first two rows lie on and below the gain floor. Taken literally, -300 dB would be a
    // factor of 1e-15, so it is the floor rule and not underflow that makes it zero.
    const Band bands[] = { { BandType::bell, 1000.0, -100.0f, 1.0f, 0 },
                           { BandType::bell, 1000.0, -300.0f, 1.0f, 0 },
                           { BandType::bell, 1000.0, std::numeric_limits<float>::quiet_NaN(), 1.0f, 0 },
                           { BandType::notch, 1000.0, 0.0f, std::numeric_limits<float>::quiet_NaN(), 0 } };

    // NaN compares unequal to everything, so the exact comparison also fails if a NaN gets
    // through.
    for (const auto& b : bands)
        for (float db : responseDb (b, freqs, 48000.0))
            EXPECT_EQ (db, 0.0f) << "gain " << b.gainDb << " Q " << b.q;

    // A shelf at gain factor 0 has a finite design with a zero numerator: silence, the floor.
    for (float db : responseDb ({ BandType::lowShelf, 1000.0, -100.0f, 1.0f, 0 }, freqs, 48000.0))
        EXPECT_EQ (db, -120.0f);
}

TEST (BandResponseCache, RecomputesOnlyWhenAnInputChanges)
{
    const std::vector<double> freqs = { 100.0, 1000.0, 10000.0 };
    // Shared by all the steps below, so their order matters.
    BandResponseCache cache;

    // Sizes differ: nothing computed, nothing remembered.
    EXPECT_FALSE (cache.update (freqs, BandType::bell, 1000.0, 6.0f, 1.0f, 0, 48000.0));
    EXPECT_FALSE (cache.valid);

    cache.magnitudesDb.resize (freqs.size());
    EXPECT_TRUE (cache.update (freqs, BandType::bell, 1000.0, 6.0f, 1.0f, 0, 48000.0));
    EXPECT_TRUE (cache.valid);
    EXPECT_NEAR (cache.magnitudesDb[1], 6.0f, 1.0e-3f);
    // Identical inputs: false means that nothing was recomputed, not that the call failed.
    EXPECT_FALSE (cache.update (freqs, BandType::bell, 1000.0, 6.0f, 1.0f, 0, 48000.0));

    struct Change
    {
        const char* what;
        int type;
        double freq;
        float gainDb, q;
        int slope;
        double sampleRate;
    };

    // Each row differs in exactly one input from the row before it, and the first row differs from
    // the update above only in its rate. Keep this chain when adding or moving rows, or a row no
    // longer isolates the input it names. The slope row counts as a change even though a high
    // shelf has one section at any slope.
    const Change changes[] = {
        { "sample rate", BandType::bell, 1000.0, 6.0f, 1.0f, 0, 96000.0 },
        { "type", BandType::highShelf, 1000.0, 6.0f, 1.0f, 0, 96000.0 },
        { "frequency", BandType::highShelf, 1000.5, 6.0f, 1.0f, 0, 96000.0 },
        { "gain", BandType::highShelf, 1000.5, 5.5f, 1.0f, 0, 96000.0 },
        { "Q", BandType::highShelf, 1000.5, 5.5f, 1.25f, 0, 96000.0 },
        { "slope", BandType::highShelf, 1000.5, 5.5f, 1.25f, 3, 96000.0 },
    };

    for (const auto& c : changes)
    {
        // The first call must notice the change. The second must not, which shows that the new
        // inputs were stored.
        EXPECT_TRUE (cache.update (freqs, c.type, c.freq, c.gainDb, c.q, c.slope, c.sampleRate)) << c.what;
        EXPECT_FALSE (cache.update (freqs, c.type, c.freq, c.gainDb, c.q, c.slope, c.sampleRate)) << c.what;
    }

    // A size change on the owner's side stops updates until the sizes agree again; values stay.
    const auto held = cache.magnitudesDb;
    // One frequency against three stored magnitudes. The band inputs are new as well, so it is the
    // size check that refuses. The comparison uses a copy taken beforehand.
    EXPECT_FALSE (cache.update ({ 100.0 }, BandType::bell, 50.0, 0.0f, 1.0f, 0, 48000.0));
    EXPECT_EQ (cache.magnitudesDb, held);
}
