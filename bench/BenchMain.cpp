// The benchmark program's entry point. JUCE's GUI side is set up here, in main's frame, for every
// benchmark: a function-local static initialiser is destroyed at exit after JUCE's list of objects
// to delete at shutdown (made after it, so destroyed before it), and its shutdown then walks freed
// memory. So no benchmark makes its own.

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
