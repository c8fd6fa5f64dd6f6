#pragma once

#include "processor/StateProperties.h"

#include <juce_data_structures/juce_data_structures.h>

/** The editor's UI state: properties of the processor's live "PARAMETERS" tree, read and written
    under the processor lock and never through the undo manager, so that a view change is never an
    undoable step. The view properties hold menu indices, not dB or Hz values. */
namespace ravek::ui::uistate
{
/** A view property holding an index into a table of count entries; out-of-range reads are clamped. */
struct IndexProperty
{
    juce::Identifier key;
    int defaultIndex;
    int count;

    int clamp (int index) const noexcept { return juce::jlimit (0, count - 1, index); }
};

inline const juce::Identifier uiWidth { "uiWidth" };
inline const juce::Identifier uiHeight { "uiHeight" };
inline const juce::Identifier compactViewRevision { "compactViewRevision" };
inline const juce::Identifier panelPinned { "sarexPanelPinned" };
inline const juce::Identifier panelX { "sarexPanelX" };
inline const juce::Identifier panelY { "sarexPanelY" };

/** The graph's half-span, {3, 6, 12, 18, 30} dB. */
inline const IndexProperty displayRange { "dispRangeDb", 3, 5 };
inline constexpr float displayRangesDb[] = { 3.0f, 6.0f, 12.0f, 18.0f, 30.0f };

/** The analyser's floor, span {60, 90, 120} dB below its top. */
inline const IndexProperty analyzerRange { "anaRangeDb", 1, 3 };
/** The analyser's tilt, {0, 3, 4.5, 6} dB per octave. */
inline const IndexProperty analyzerTilt { "anaTilt", 2, 4 };
/** The analyser's ballistics: slow, medium, fast. */
inline const IndexProperty analyzerSpeed { "anaSpeed", 1, 3 };
/** The analyser's FFT size: 4096, 8192, 16384. */
inline const IndexProperty analyzerResolution { "anaRes", 1, 3 };

inline const juce::Identifier analyzerShowBoth { "anaShowBoth" };
/** Kept across preset loads and A/B switches and left out of preset files by the processor. */
inline const juce::Identifier& analyzerFreeze = ravek::state::analyzerFreeze;
} // namespace ravek::ui::uistate
