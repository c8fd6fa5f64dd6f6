#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kestrin::midi
{
/** The text roles of the controller sheet. */
enum class Role
{
    title = 0, ///< the sheet's title; upper-cased when the theme says so
    body,      ///< control names, field values
    strong,    ///< mapping summaries
    word,      ///< captions of ControllerWord buttons
    caption,   ///< small section captions; upper-cased when the theme says so
    note       ///< notes and hints
};

/** The colours, metrics and fonts the controller sheet draws with. A plain value: the owner builds one
    and hands it to the sheet, which changes only its scale. */
struct Theme
{
    /** When set, supplies every role's font for a role and a scale. */
    std::function<juce::Font (Role, float)> fontHook;

    juce::Colour backdrop { 0xcc000000 };
    juce::Colour panel { 0xff0b0d11 };
    juce::Colour well { 0xff050608 };
    juce::Colour panelOutline { 0xff272c35 };
    juce::Colour hairline { 0xff1a1e25 };
    juce::Colour text { 0xfff2f5f8 };
    juce::Colour wordText { 0xffc4cad3 };
    juce::Colour mutedText { 0xff79818c };
    juce::Colour dim { 0xff4e555f };
    juce::Colour titleText { 0xffc4cad3 };
    juce::Colour underline { 0xfff2f5f8 };
    juce::Colour accent { 0xff86d4f2 };
    float cornerRadius = 8.0f;       ///< before scaling
    float underlineThickness = 1.0f; ///< before scaling
    bool upperCaseTitle = true;
    bool upperCaseCaption = true;
    float minScale = 0.75f;
    float maxScale = 2.0f;
    /** Multiplied into every font size and metric; set by the owner. */
    float scale = 1.0f;

    Theme() = default;
    Theme (const Theme&) = default;
    Theme& operator= (const Theme&) = default;
    /** Moves the font hook and copies the rest, except the scale, which starts at 1. */
    Theme (Theme&& other) noexcept;

    /** The role's font at the current scale. */
    juce::Font fontFor (Role role) const;
    /** The text as drawn in that role (upper case for titles and captions when asked). */
    juce::String textFor (Role role, const juce::String& text) const;
    /** Width of the text as drawn in that role, on one line. */
    float textWidth (Role role, const juce::String& text) const;
    /** One line of the role's text in the area, ended by an ellipsis when it does not fit. */
    void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, Role role,
                   juce::Colour colour, juce::Justification justification) const;

    /** The process-wide default theme (scale 1). */
    static Theme& getDefault();
};

/** Gives a component its accessibility title and, when not empty, its description. */
void setAccessibleText (juce::Component& component, const juce::String& title, const juce::String& description);
} // namespace kestrin::midi
