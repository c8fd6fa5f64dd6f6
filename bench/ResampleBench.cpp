// Lanczos resampling of the panel deck's x36 master (1670 x 634) to a 1.5x target (2505 x 951), on one
// thread and on as many workers as the resampler would take on this machine.
//
//     sarex_bench --benchmark_filter=Resample

#include "family/Lanczos.h"

#include <benchmark/benchmark.h>

#include <thread>

namespace
{
// The fixed seed gives the same pixels on every run, and alpha is forced to 255 so that the whole
// image is opaque.
juce::Image noiseMaster()
{
    juce::Image image (juce::Image::ARGB, 1670, 634, true, juce::SoftwareImageType());
    juce::Random random (3);
    juce::Image::BitmapData px (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            px.setPixelColour (x, y, juce::Colour ((juce::uint32) random.nextInt()).withAlpha ((juce::uint8) 255));
    return image;
}

void resampleDeck (benchmark::State& state, int workers)
{
    using namespace kestrin::family::art;
    // Built on the first call only and then shared by both benchmarks, outside the timed loop.
    static const auto master = noiseMaster();
    auto target = juce::Image (juce::Image::ARGB, 2505, 951, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Rectangle<int> area (0, 0, target.getWidth(), target.getHeight());
        // The area covers the whole target and the scale matches the sizes: 1670 x 1.5 = 2505 and
        // 634 x 1.5 = 951. Change them together.
        detail::resampleImageWith (workers, master, {}, target, {}, area, 1.5, 1.5);
        benchmark::DoNotOptimize (target.getPixelData());
    }
    state.counters["workers"] = workers;
    // One pass counts as about 2.38 megapixels of target, so 10 ms a pass would show as about 238.
    state.counters["Mpixel/s"] = benchmark::Counter (2505.0 * 951.0 * (double) state.iterations() / 1.0e6, benchmark::Counter::kIsRate);
}

void BM_ResampleDeckSingleThread (benchmark::State& state) { resampleDeck (state, 1); }
void BM_ResampleDeckThreaded (benchmark::State& state)
{
    resampleDeck (state, kestrin::family::art::detail::workersFor ((int) std::thread::hardware_concurrency()));
}
} // namespace

// Wall-clock time, because the default CPU time covers just the calling thread and would leave out
// the workers' share.
BENCHMARK (BM_ResampleDeckSingleThread)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ResampleDeckThreaded)->Unit (benchmark::kMillisecond)->UseRealTime();
