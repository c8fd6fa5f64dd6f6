#pragma once

#include <array>
#include <cstdint>

namespace ravek::dsp
{
/** Raw coefficients of one biquad section in the order b0, b1, b2, a0, a1, a2 (not normalised),
    the layout of juce::dsp::IIR::ArrayCoefficients. */
template <typename T>
using RawSection = std::array<T, 6>;

/** Band types, as the "type" parameter indexes them. */
struct BandType
{
    enum : int32_t
    {
        bell = 0,
        lowShelf = 1,
        highShelf = 2,
        notch = 3,
        highPass = 4,
        lowPass = 5
    };
};

/** Number of slope choices: 12, 24, 48, 72 and 96 dB per octave. */
inline constexpr int32_t numSlopes = 5;

/** Lowest frequency a band is designed at, Hz. */
inline constexpr double minBandFrequency = 10.0;

/** Highest band frequency as a share of the sample rate (0.95 of the Nyquist frequency). */
inline constexpr double maxBandFrequencyShare = 0.475;

/** Q range of the peak, shelf and notch designs. */
inline constexpr float minBandQ = 0.1f;
inline constexpr float maxBandQ = 40.0f;

/** At or below this gain a band's gain factor is 0. */
inline constexpr float gainFloorDb = -100.0f;

/** Number of Butterworth sections of a pass filter at a slope index (clamped to 0..4): 1, 2, 4, 6 or 8. */
int32_t slopeSectionCount (int slopeIndex) noexcept;

/** Sections a band of this type uses: the slope's count for High Pass and Low Pass, 1 for every other type. */
int32_t bandSectionCount (int type, int slopeIndex) noexcept;

/** Q of section d (clamped to 0..m-1) of an m-section Butterworth cascade,
    1 / (2 cos ((2d + 1) pi / (4m))), held in single precision as the designs use it. */
float butterworthSectionQ (int sectionCount, int sectionIndex) noexcept;

/** The frequency a band is designed at: 10 Hz below 10 Hz, at most 0.475 x sampleRate. A NaN gives the upper limit. */
double clampBandFrequency (double freq, double sampleRate) noexcept;

/** Q clamped to 0.1..40 (peak, shelves, notch). */
float clampBandQ (float q) noexcept;

/** K = tan (pi freq / sampleRate), evaluated in precision T; the input of the pass-section formulas. */
template <typename T>
T passSectionK (double freq, double sampleRate) noexcept;

/** Second-order high-pass section from K = tan (pi f / fs) and its Q (bilinear transform with the
    cut-off pre-warped). a0 is 1. */
template <typename T>
RawSection<T> makeHighPassSection (T k, T q) noexcept;

/** Second-order low-pass section from K = tan (pi f / fs) and its Q (the high-pass with 1/K and
    b1, a1 turned). a0 is 1. */
template <typename T>
RawSection<T> makeLowPassSection (T k, T q) noexcept;

/** One section of a band in precision T (float or double): the frequency and Q clamps, the gain
    factor (0 at or below -100 dB), the JUCE makers for Bell (and any unknown type), shelves and
    Notch, and the Butterworth sections for High Pass and Low Pass (which ignore q and gainDb).
    A sample rate that is not positive and finite is taken as 44100 Hz. Pure; any thread. */
template <typename T>
RawSection<T> designBandSectionIn (int type, double freq, float gainDb, float q, int slopeIndex,
                                   int sectionIndex, double sampleRate) noexcept;

/** The sine and cosine of a Bell's or shelf's design angle 2 pi f / fs, kept with the frequency
    and rate they belong to: a design whose frequency did not change (a dynamic band's gain moving)
    reuses them and redoes only its gain terms. Any design checks the key, so a stale cache is
    never wrong, only recomputed. */
template <typename T>
struct DesignAngleCache
{
    T frequency = T (0); ///< the clamped frequency in precision T, as the makers take it
    double sampleRate = 0.0;
    T sinOmega = T (0), cosOmega = T (1);
    bool valid = false;
};

/** The raw sections of juce::dsp::IIR::ArrayCoefficients<T>::makePeakFilter, makeLowShelf and
    makeHighShelf from the sine and cosine of their angle: the makers' own arithmetic in their
    own order after those two, so the coefficients are the makers' bit for bit. */
template <typename T>
RawSection<T> makePeakSection (T sinOmega, T cosOmega, T q, T gainFactor) noexcept;

template <typename T>
RawSection<T> makeLowShelfSection (T sinOmega, T cosOmega, T q, T gainFactor) noexcept;

template <typename T>
RawSection<T> makeHighShelfSection (T sinOmega, T cosOmega, T q, T gainFactor) noexcept;

/** designBandSectionIn with the angle of Bells and shelves taken from (and left in) cache: the
    same coefficients, bit for bit. */
template <typename T>
RawSection<T> designBandSectionIn (int type, double freq, float gainDb, float q, int slopeIndex,
                                   int sectionIndex, double sampleRate, DesignAngleCache<T>& cache) noexcept;

/** designBandSectionIn<float>: the single-precision design that the audio path runs below 50000 Hz. */
RawSection<float> designBandSection (int type, double freq, float gainDb, float q, int slopeIndex,
                                     int sectionIndex, double sampleRate) noexcept;

/** designBandSectionIn<double>: the double-precision design (above 50000 Hz and after promotion). */
RawSection<double> designBandSectionDouble (int type, double freq, float gainDb, float q, int slopeIndex,
                                            int sectionIndex, double sampleRate) noexcept;

/** True when a normalised section's poles are on or outside the unit circle: a1 and a2 finite and
    (a2 >= 1 or |a1| >= 1 + a2). A single-precision design that fails this runs in double. */
template <typename T>
bool hasPoleOnOrOutsideUnitCircle (T a1, T a2) noexcept;
} // namespace ravek::dsp
