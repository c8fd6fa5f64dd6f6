#pragma once

// A small processor with real JUCE parameters and a listener that records every gesture and value
// change, for the kit's gesture tests.

#include "kit/MessagePump.h"
#include "support/BareTestProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

namespace kittest
{
class KitTestProcessor : public sarex::test::BareTestProcessor
{
public:
    KitTestProcessor()
    {
        addParameter (gain = new juce::AudioParameterFloat (juce::ParameterID { "gain", 1 }, "Gain",
                                                            juce::NormalisableRange<float> (-24.0f, 24.0f, 0.01f), 0.0f));
        addParameter (frequency = new juce::AudioParameterFloat (juce::ParameterID { "frequency", 1 }, "Frequency",
                                                                 juce::NormalisableRange<float> (20.0f, 20000.0f, 0.0f, 0.25f), 440.0f));
    }

    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterFloat* frequency = nullptr;
};

/** Records begin, value and end events of one parameter, with the time and the nesting depth. */
class GestureRecorder : public juce::AudioProcessorParameter::Listener
{
public:
    enum class Kind { begin, value, end };

    struct Event
    {
        Kind kind;
        float value;       // normalised, for value events
        juce::uint32 ms;   // JUCE's millisecond counter
        int depth;         // listener calls already running when this one arrived
    };

    explicit GestureRecorder (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureRecorder() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float newValue) override { record (Kind::value, newValue, onValue); }
    void parameterGestureChanged (int, bool starting) override
    {
        record (starting ? Kind::begin : Kind::end, 0.0f, starting ? onBegin : onEnd);
    }

    int count (Kind kind) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.kind == kind ? 1 : 0;
        return n;
    }

    bool anyNested() const
    {
        for (const auto& e : events)
            if (e.depth != 0)
                return true;
        return false;
    }

    const Event* last (Kind kind) const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->kind == kind)
                return &*it;
        return nullptr;
    }

    std::vector<Kind> kinds() const
    {
        std::vector<Kind> k;
        for (const auto& e : events)
            k.push_back (e.kind);
        return k;
    }

    std::vector<Event> events;
    std::function<void()> onBegin, onValue, onEnd; // run inside the listener call

private:
    void record (Kind kind, float value, const std::function<void()>& action)
    {
        events.push_back ({ kind, value, juce::Time::getMillisecondCounter(), depth });
        ++depth;
        if (action != nullptr)
        {
            auto copy = action;
            copy();
        }
        --depth;
    }

    juce::AudioProcessorParameter& parameter;
    int depth = 0;
};
} // namespace kittest
