#include "processor/ParameterMigration.h"

#include "family/NumberText.h"
#include "processor/BandParams.h"
#include "processor/ParameterLayout.h"
#include "processor/StateIds.h"
#include "processor/StateProperties.h"

#include <cmath>

namespace ravek::params
{
namespace
{

    bool hasChildWithId (const juce::ValueTree& tree, const juce::String& id)
    {
        for (const auto& child : tree)
            if (child.getProperty (ravek::state::id).toString() == id)
                return true;

        return false;
    }
} // namespace

juce::ValueTree migrateParameterState (const juce::ValueTree& tree)
{
    if (! tree.isValid() || tree.getType() != ids::parameters)
        return {};

    auto migrated = tree.createCopy();

    // The side-chain source came with the second parameter version; older settings detect internally.
    for (int band = 0; band < numBands; ++band)
    {
        const auto id = makeBandParamID (band, "dynSource");

        if (! hasChildWithId (migrated, id))
        {
            juce::ValueTree param (ravek::state::param);
            param.setProperty (ravek::state::id, id, nullptr);
            param.setProperty (ravek::state::value, 0.0, nullptr);
            migrated.appendChild (param, nullptr);
        }
    }

    return migrated;
}

int replaceNonFiniteValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
{
    int replaced = 0;

    // The parameter tree reads every child with a matching "id", whatever its type, so check them all.
    for (auto child : tree)
    {
        if (! child.hasProperty (ravek::state::value))
            continue;

        auto* parameter = parameters.getParameter (child.getProperty (ravek::state::id).toString());
        if (parameter == nullptr)
            continue;

        // The same conversion the parameter tree applies when it reads the value, without the fault of
        // JUCE's reader on an exponent beyond range.
        const auto stored = child.getProperty (ravek::state::value);
        const auto value = (float) kestrin::family::readNumber (stored);

        if (std::isfinite (value))
        {
            // A tiny scale reads as 0, which the parameter tree must be given as a number.
            if (stored.isString() && kestrin::family::isNumberBeyondRange (stored.toString()))
            {
                child.setProperty (ravek::state::value, (double) value, nullptr);
                ++replaced;
            }

            continue;
        }

        const auto defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
        child.setProperty (ravek::state::value, (double) defaultValue, nullptr);
        ++replaced;
    }

    return replaced;
}
} // namespace ravek::params
