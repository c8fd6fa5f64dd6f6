#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace varlo4::ui
{
/** The full-window overlay listing an editor's gestures and keys: a dark rounded panel centred over
    the owner, sections of rows pairing keys (drawn as key caps) with what they do. Escape or a press
    outside the panel closes it. Message thread only. */
class ShortcutSheet : public juce::Component,
                      public juce::SettableTooltipClient
{
public:
    /** One line of the sheet. */
    struct Row
    {
        juce::String keys;                   ///< words separated by single spaces, e.g. "SHIFT + drag"
        juce::String action;
        juce::String section;                ///< heading the row belongs to
        juce::Array<juce::KeyPress> keyPresses; ///< empty for gestures
        std::function<void()> callback;      ///< run by the owner on one of keyPresses; empty for information
    };

    /** The rows, painted; scrolled by the sheet's viewport. */
    class ListComponent : public juce::Component
    {
    public:
        static constexpr int rowHeight = 25;
        static constexpr int headingHeight = 24;
        static constexpr int headingGap = 10;
        static constexpr int bottomPadding = 4;
        static constexpr int actionGap = 14;

        void paint (juce::Graphics&) override;

        /** Height the rows need. */
        int totalHeight() const;

        std::vector<Row> rows;
        int keyColumnWidth = 150;
    };

    static constexpr int sideMargin = 60;      ///< sheet width less panel width
    static constexpr int minPanelWidth = 280;
    static constexpr int maxPanelWidth = 620;
    static constexpr float maxPanelHeightFraction = 0.8f;
    static constexpr int panelChrome = 72;     ///< heading and footer around the list
    static constexpr int minPanelHeight = 97;
    static constexpr int panelInset = 22;
    static constexpr int headingBand = 40;
    static constexpr int footerBand = 32;
    static constexpr int scrollBarThickness = 8;
    static constexpr int minKeyColumn = 110;
    static constexpr int maxKeyColumn = 240;

    ShortcutSheet();
    ~ShortcutSheet() override;

    /** Called after the sheet has hidden itself; empty unless the owner sets it. */
    std::function<void()> onClose;

    /** Copies the owner's rows; lays out again when the sheet has a width. */
    void setRows (const std::vector<Row>& rows);

    /** Hides the sheet, then calls onClose. */
    void close();

    juce::Rectangle<int> getPanelBounds() const noexcept { return panelBounds; }
    const ListComponent& getList() const noexcept { return list; }
    juce::Viewport& getViewport() noexcept { return viewport; }

    /** The panel for a sheet of this size showing a list of this height. */
    static juce::Rectangle<int> panelBoundsFor (int sheetWidth, int sheetHeight, int listHeight);

    /** A word of the keys column drawn as a key cap: not "+" and without lower-case letters. */
    static bool isKeyCap (const juce::String& word);

    /** Width of one word of the keys column, cap padding included. */
    static float keyWordWidth (const juce::String& word);

    /** Width of a row's keys column: every word's width plus 4. */
    static float keysWidth (const juce::String& keys);

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void parentSizeChanged() override;

private:
    juce::Rectangle<int> panelBounds;
    juce::Viewport viewport;
    ListComponent list;

    JUCE_DECLARE_NON_COPYABLE (ShortcutSheet)
};

/** The rows an editor fills while it is built: shown on the sheet, and those with callbacks serve as
    its key map. */
struct ShortcutList
{
    juce::String section; ///< heading for rows added next
    std::vector<ShortcutSheet::Row> rows;

    void setSection (const juce::String& heading);
    void addRow (juce::Array<juce::KeyPress> keyPresses, juce::String keys, juce::String action, std::function<void()> callback);
    void addTextRow (juce::String keys, juce::String action);
    void addKeyRow (const juce::KeyPress& key, juce::String action, std::function<void()> callback);

    /** Keys text of a key press: "CTRL", "ALT", "SHIFT" as held, then the key's name. */
    static juce::String keysTextFor (const juce::KeyPress& key);
};
} // namespace varlo4::ui
