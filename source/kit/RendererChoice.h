#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace varlo4::ui
{
namespace detail
{
/** What the renderer choice needs of a window: its engine names, the engine in use and a way to
    switch. A window peer provides it (PeerRenderingEngines); tests stand in for platforms whose
    engines this one lacks (on Linux JUCE offers only "Software Renderer"). */
class RenderingEngines
{
public:
    virtual ~RenderingEngines() = default;

    virtual juce::StringArray getAvailableEngines() = 0;
    virtual int getCurrentEngine() const = 0;
    virtual void setCurrentEngine (int index) = 0;
};

/** The rendering engines of a JUCE window peer. */
class PeerRenderingEngines final : public RenderingEngines
{
public:
    explicit PeerRenderingEngines (juce::ComponentPeer& peerToUse) : peer (peerToUse) {}

    juce::StringArray getAvailableEngines() override { return peer.getAvailableRenderingEngines(); }
    int getCurrentEngine() const override { return peer.getCurrentRenderingEngine(); }
    void setCurrentEngine (int index) override { peer.setCurrentRenderingEngine (index); }

private:
    juce::ComponentPeer& peer;
};

/** The integer at the start of a text by the C library's atol rule (leading blanks, an optional sign,
    digits); 0 when the text does not start that way. Out-of-range values saturate. */
long long leadingInteger (const juce::String& text);

/** An environment variable read as leadingInteger; 0 when it is not set. */
long long integerFromEnvironment (const char* name);
} // namespace detail

/** Picks the rendering engine of the editor's window once the window exists.

    JUCE's "Software Renderer" unless "VARLO4_ENABLE_NATIVE_RENDERER" holds a non-zero integer and
    "VARLO4_FORCE_SOFTWARE_RENDERER" does not; then "Direct2D", or "CoreGraphics Renderer" where that
    is what the platform has. When the peer offers neither native engine it keeps the one it uses.
    The record is kept for inspection. */
struct RendererChoice
{
    juce::String availableEngines; // the peer's engine names joined with ", "
    juce::String currentEngine;    // the engine in use after the choice, or "unknown"
    int engineIndex = -1;          // the index of the engine in use, as the peer reports it
    bool nativeRequested = false;  // the environment asked for the native engine and did not force software
    bool nativeApplied = false;    // a native engine was found and selected
    bool done = false;             // the choice has been made

    /** Makes the choice for the component's window. True when this call made it; false when it was
        made before or the component has no window peer yet. Message thread. */
    bool apply (juce::Component& component);

    /** Makes the choice for these engines, as apply does for a peer's. */
    bool applyTo (detail::RenderingEngines& engines);

    static constexpr const char* forceSoftwareVariable = "VARLO4_FORCE_SOFTWARE_RENDERER";
    static constexpr const char* enableNativeVariable = "VARLO4_ENABLE_NATIVE_RENDERER";
    static constexpr const char* softwareEngine = "Software Renderer";
    static constexpr const char* direct2DEngine = "Direct2D";
    static constexpr const char* coreGraphicsEngine = "CoreGraphics Renderer";
};
} // namespace varlo4::ui
