/*
 * Selects a window's rendering engine once, from two environment variables and the engine names
 * the window offers. apply wraps the component's peer and hands it to applyTo, which decides,
 * switches and stores the outcome; done then turns later calls away.
 */
#include "kit/RendererChoice.h"

#include <cstdlib>

namespace varlo4::ui
{
namespace detail
{
long long leadingInteger (const juce::String& text)
{
    // strtoll follows atol's rule but saturates instead of overflowing.
    return std::strtoll (text.toRawUTF8(), nullptr, 10);
}

long long integerFromEnvironment (const char* name)
{
    return leadingInteger (juce::SystemStats::getEnvironmentVariable (name, {}));
}
} // namespace detail

bool RendererChoice::apply (juce::Component& component)
{
    if (done)
        return false;

    auto* peer = component.getPeer();

    // The record is reset with done still false, so a later call can choose once a window exists.
    if (peer == nullptr)
    {
        *this = RendererChoice {};
        return false;
    }

    detail::PeerRenderingEngines engines (*peer);
    return applyTo (engines);
}

bool RendererChoice::applyTo (detail::RenderingEngines& engines)
{
    if (done)
        return false;

    RendererChoice choice;
    const auto names = engines.getAvailableEngines();
    choice.availableEngines = names.joinIntoString (", ");

    const auto enable = detail::integerFromEnvironment (enableNativeVariable);
    const auto force = detail::integerFromEnvironment (forceSoftwareVariable);

    // Unset or non-numeric text reads as 0: enable "1" with force "0" asks for native, while
    // enable "yes" does not.
    if (force == 0 && enable != 0)
    {
        choice.nativeRequested = true;

        auto index = names.indexOf (direct2DEngine);

        if (index < 0)
            index = names.indexOf (coreGraphicsEngine);

        if (index >= 0)
        {
            engines.setCurrentEngine (index);
            choice.nativeApplied = true;
        }
    }
    else if (const auto index = names.indexOf (softwareEngine); index >= 0)
    {
        engines.setCurrentEngine (index);
    }

    // Read back from the engines, so the record shows what is in use even when no switch was made.
    // An index outside the list, such as -1, gives "unknown".
    choice.engineIndex = engines.getCurrentEngine();
    choice.currentEngine = juce::isPositiveAndBelow (choice.engineIndex, names.size()) ? names[choice.engineIndex]
                                                                                       : juce::String ("unknown");
    choice.done = true;
    *this = choice;
    return true;
}
} // namespace varlo4::ui
