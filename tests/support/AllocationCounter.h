#pragma once

#include <cstdint>

// Counts heap allocations and lock acquisitions made by the calling thread, so that tests can prove
// that real-time code allocates nothing and takes no lock:
//
//     ravek::test::AllocationCounter::Scope scope;
//     engine.process (buffer, nullptr);
//     EXPECT_TRUE (scope.counted().isClean());
//
// The test binaries replace every form of the global operator new and delete (plain, array,
// nothrow, aligned, sized) and interpose the C allocation functions (malloc, calloc, realloc, free,
// aligned_alloc, posix_memalign, memalign, valloc, pvalloc), which glibc's own implementations still
// serve. In a sanitizer build the sanitizer's allocator stays in place and the counts come from its
// allocation hooks instead. They also interpose the blocking pthread primitives (mutex lock, trylock and timedlock,
// rwlock read and write locks, condition waits, semaphore waits) and forward to the real ones.
// Counting is per thread (thread_local), so other threads do not disturb a measurement.
//
// Not seen: locks built on atomics alone (juce::SpinLock, std::atomic_flag loops) and calls that
// the C library makes internally.

namespace ravek::test
{
struct AllocationCounter
{
    /** What one thread did, or did between two points. */
    struct Counts
    {
        int64_t allocations = 0;   ///< successful allocations of any form
        int64_t deallocations = 0; ///< frees of a non-null pointer
        int64_t locks = 0;         ///< lock acquisitions (including tries) and waits

        bool isClean() const noexcept { return allocations == 0 && deallocations == 0 && locks == 0; }
    };

    /** The calling thread's running totals since it started. */
    static Counts currentThread() noexcept;

    /** Takes the calling thread's totals when made; counted() gives what this thread did since. */
    class Scope
    {
    public:
        Scope() noexcept : start (currentThread()) {}

        Counts counted() const noexcept
        {
            const auto now = currentThread();
            return { now.allocations - start.allocations,
                     now.deallocations - start.deallocations,
                     now.locks - start.locks };
        }

    private:
        Counts start;
    };
};
} // namespace ravek::test

// Also reachable beside the other shared fixtures of sarex::test.
namespace sarex::test
{
using ravek::test::AllocationCounter;
} // namespace sarex::test
