#include <gtest/gtest.h>

#include "processor/StateTestSupport.h"

#include <functional>
#include <vector>

using namespace statetest;

namespace
{
std::vector<juce::AudioParameterBool*> switchesOf (RavekAudioProcessor& p)
{
    std::vector<juce::AudioParameterBool*> switches;
    for (auto* parameter : p.getParameters())
        if (auto* toggle = dynamic_cast<juce::AudioParameterBool*> (parameter))
            switches.push_back (toggle);
    return switches;
}

/** The on/off pattern the loaded state holds: a mix of on and off across bands and globals. Bypass
    stays off, as the default for new instances always loads it. */
bool loadedIsOn (const std::vector<juce::AudioParameterBool*>& switches, size_t index)
{
    return index % 3 == 0 && switches[index]->paramID != "bypass";
}

void setPattern (RavekAudioProcessor& p)
{
    const auto switches = switchesOf (p);
    for (size_t i = 0; i < switches.size(); ++i)
        switches[i]->setValueNotifyingHost (loadedIsOn (switches, i) ? 1.0f : 0.0f);
}

/** Raw values between 0 and 1 that snap to the pattern without being it, as a host may set them. */
void setRawValuesBetween (RavekAudioProcessor& p)
{
    const auto switches = switchesOf (p);
    for (size_t i = 0; i < switches.size(); ++i)
        switches[i]->setValueNotifyingHost (loadedIsOn (switches, i) ? 0.53f : 0.47f);
}
} // namespace

TEST (SwitchLoad, EveryOnOffParameterReadsExactlyZeroOrOneAfterAnyLoad)
{
    using Load = std::function<void (RavekAudioProcessor& target, RavekAudioProcessor& source)>;
    struct Case { const char* what; Load load; };
    const Case cases[] = {
        { "state chunk", [] (auto& target, auto& source) { loadChunk (target, saveChunk (source)); } },
        { "preset", [] (auto& target, auto& source) { ASSERT_TRUE (target.loadPresetState (source.apvts.copyState(), "Mix")); } },
        { "default for new instances", [] (auto& target, auto& source) { ASSERT_TRUE (target.applyUserDefaultState (source.apvts.copyState())); } },
        { "A/B slot", [] (auto& target, auto&)
          {
              // The slot was stored with the pattern; the raw values were set after it.
              target.recallSlot (1);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto source = makeProcessor();
        setPattern (*source);

        auto target = makeProcessor();
        setPattern (*target);
        target->storeSlot (1);
        setRawValuesBetween (*target);

        c.load (*target, *source);

        const auto switches = switchesOf (*target);
        ASSERT_EQ (switches.size(), 24u * 3 + 4); // "active", "on", "dyn" per band; four global switches

        for (size_t i = 0; i < switches.size(); ++i)
        {
            const auto expected = loadedIsOn (switches, i) ? 1.0f : 0.0f;
            EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (switches[i])->getValue(), expected) << switches[i]->paramID;
            EXPECT_EQ (rawValue (*target, switches[i]->paramID), expected) << switches[i]->paramID;
        }
    }
}
