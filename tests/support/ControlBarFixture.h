#pragma once

// A control bar bound to a real processor's parameter tree, with the fake art store and a solo index
// of its own.

#include "controls/ControlBar.h"
#include "editor/ParameterRefs.h"
#include "processor/ParameterLayout.h"
#include "support/FakeArtAccess.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

namespace sarex::test
{
struct ControlBarFixture : ::testing::Test
{
    std::unique_ptr<RavekAudioProcessor> processor = makeProcessor();
    ravek::ui::ParameterRefs refs { processor->apvts };
    FakeArtAccess art;
    std::unique_ptr<ravek::ui::ControlBar> bar;
    int solo = -1;
    int layoutCalls = 0;

    ControlBarFixture()
    {
        bar = std::make_unique<ravek::ui::ControlBar> (processor->apvts, refs.bands, processor->undoGuard);
        bar->setArtAccess (&art);
        bar->setSoloBand = [this] (int b) { solo = b; };
        bar->getSoloBand = [this] { return solo; };
        bar->onLayoutChanged = [this] { ++layoutCalls; };
        bar->setBounds (0, 0, 416, 128);
    }

    juce::RangedAudioParameter& param (int band, const char* key)
    {
        return *processor->apvts.getParameter (ravek::params::makeBandParamID (band, key));
    }

    float plain (int band, const char* key)
    {
        auto& p = param (band, key);
        return p.convertFrom0to1 (p.getValue());
    }

    void set (int band, const char* key, float value) { setPlain (*processor, ravek::params::makeBandParamID (band, key), value); }

    juce::UndoManager& undoManager() { return *processor->undoGuard.manager; }

    /** Records pending parameter changes into the undo history, as the tree's timer would. */
    void flushUndo() { processor->apvts.copyState(); }

    /** Types text into the cell's editor and presses Return in it. */
    static void typeAndReturn (ravek::ui::ControlBar::Cell& cell, const juce::String& text)
    {
        cell.label.showEditor();
        auto* editor = cell.label.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText (text, true);
        cell.label.textEditorReturnKeyPressed (*editor);
    }
};
} // namespace sarex::test
