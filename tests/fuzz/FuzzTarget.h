#pragma once

// One reader of outside data as a fuzz target. The same file builds two ways:
//   - as its own libFuzzer program (clang, SAREX_FUZZ=ON: tools/fuzz.sh), where the body is
//     LLVMFuzzerTestOneInput and a failed check aborts, which libFuzzer keeps as a crash;
//   - into the headless test binary, where FuzzReplayTests runs the body on every committed input
//     of tests/fuzz/corpus/<name>/ and a failed check fails that test.
// SAREX_FUZZ_TARGET (name) { body } defines the body, taking data and size.

#include "family/Utf8Text.h"

#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>

#include <climits>
#include <memory>
#include <optional>

namespace sarex::fuzz
{
using TargetFunction = void (*) (const uint8_t* data, size_t size);

/** Reports a property of a reader that an input broke. */
void reportFailure (const char* condition, const char* file, int line);

/** The input as text, for readers whose input is already a juce::String (typed, from a file through
    JUCE, or checked by the caller); nothing when it is not strict UTF-8, which is all the system lets
    become a String. */
inline std::optional<juce::String> textOf (const uint8_t* data, size_t size)
{
    const auto* text = reinterpret_cast<const char*> (data);
    if (size > INT_MAX || ! kestrin::text::isStrictUtf8 (text, size))
        return {};
    return juce::String::fromUTF8 (text, (int) size);
}

/** Bytes in JUCE's binary XML framing, as a host hands a state chunk back. */
inline juce::MemoryBlock framedChunk (const uint8_t* data, size_t size)
{
    juce::MemoryBlock chunk;
    juce::MemoryOutputStream out (chunk, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) juce::jmin (size, (size_t) INT_MAX - 9));
    out.write (data, size);
    out.writeByte (0);
    return chunk;
}
} // namespace sarex::fuzz

#define SAREX_FUZZ_CHECK(condition) \
    ((condition) ? (void) 0 : sarex::fuzz::reportFailure (#condition, __FILE__, __LINE__))

#if SAREX_FUZZ_PROGRAM
 #include <atomic>
 #include <cstdio>
 #include <cstdlib>
 #include <filesystem>
 #include <string>
 #include <unistd.h>

void sarex::fuzz::reportFailure (const char* condition, const char* file, int line)
{
    std::fprintf (stderr, "%s:%d: fuzz check failed: %s\n", file, line, condition);
    std::abort();
}

namespace sarex::fuzz
{
/** True while an input runs: a failed JUCE assertion then is a finding. At exit JUCE's leak detectors
    and singletons assert on what is still alive (JUCE is never shut down here; LeakSanitizer checks). */
inline std::atomic<bool> runningInput { false };

/** The fuzz build logs assertions through the logger. */
struct AssertionsAbort : juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        std::fprintf (stderr, "%s\n", message.toRawUTF8());
        if (runningInput && message.startsWith ("JUCE Assertion failure"))
            std::abort();
    }
};

/** Targets write their files under HOME (an input, a saved preset, the default), and libFuzzer's
    -jobs and -fork run several processes on one HOME: each process moves to a folder of its own inside
    it, removed at exit (the test binary gives each process its own HOME already). */
inline void moveToOwnHome()
{
    static std::string folder;
    const auto* home = std::getenv ("HOME");
    folder = std::string (home != nullptr && *home != 0 ? home : "/tmp") + "/sarex-fuzz-process-XXXXXX";

    if (mkdtemp (folder.data()) == nullptr || setenv ("HOME", folder.c_str(), 1) != 0)
    {
        std::perror ("sarex fuzz: no HOME of its own");
        std::abort();
    }

    std::atexit ([]
    {
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    });
}
} // namespace sarex::fuzz

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    sarex::fuzz::moveToOwnHome();

    // Neither is ever destroyed: at exit the leak detectors' counters go first, and a JUCE shutdown
    // after them frees twice.
    static auto* const logger = new sarex::fuzz::AssertionsAbort;
    juce::Logger::setCurrentLogger (logger);
    static auto* const juceInit = new juce::ScopedJuceInitialiser_GUI;
    juce::ignoreUnused (juceInit);
    return 0;
}

 #define SAREX_FUZZ_TARGET(name)                                                       \
     static void sarexFuzzTarget (const uint8_t* data, size_t size);                  \
     extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)          \
     {                                                                                 \
         sarex::fuzz::runningInput = true;                                             \
         sarexFuzzTarget (data, size);                                                 \
         sarex::fuzz::runningInput = false;                                            \
         return 0;                                                                     \
     }                                                                                 \
     static void sarexFuzzTarget (const uint8_t* data, size_t size)
#else
namespace sarex::fuzz
{
/** Makes a target known to the replay by name; one static instance per target file. */
struct Registration
{
    Registration (const char* name, TargetFunction function);
};

/** The target registered under the name, or null. */
TargetFunction findTarget (const char* name);

/** Has the replay call release once the inputs of the corpus it replays have run. */
void atEndOfReplay (void (*release)());
} // namespace sarex::fuzz

 #define SAREX_FUZZ_TARGET(name)                                                                    \
     static void sarexFuzzTarget_##name (const uint8_t* data, size_t size);                        \
     static const sarex::fuzz::Registration sarexFuzzRegistration_##name { #name, sarexFuzzTarget_##name }; \
     static void sarexFuzzTarget_##name (const uint8_t* data, size_t size)
#endif

namespace sarex::fuzz
{
/** An object a target keeps from one input to the next, made on first use; the target leaves it as it
    found it after each input. The fuzz program keeps it for its whole life and never destroys it (JUCE
    is never shut down there); the replay destroys it when its corpus is done, while JUCE still runs. */
template <typename Kept>
Kept& keptAcrossInputs()
{
   #if SAREX_FUZZ_PROGRAM
    static auto* const kept = new Kept;
    return *kept;
   #else
    static std::unique_ptr<Kept> kept;
    if (kept == nullptr)
    {
        kept = std::make_unique<Kept>();
        atEndOfReplay ([] { kept.reset(); });
    }
    return *kept;
   #endif
}
} // namespace sarex::fuzz
