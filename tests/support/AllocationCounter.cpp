// Replacements of the global allocation functions and interposers of the pthread lock functions
// for the test binaries; see AllocationCounter.h.
#include "support/AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <malloc.h>
#include <new>
#include <pthread.h>
#include <semaphore.h>

// glibc's own entry points, which its public headers do not declare. The replacements below must
// call these: calling malloc from within malloc would recurse without end.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void* __libc_valloc (size_t);
void* __libc_pvalloc (size_t);
void __libc_free (void*);
}

namespace
{
// Constant-initialised, so reading them needs no TLS set-up (and so no allocation).
thread_local int64_t threadAllocations = 0;
thread_local int64_t threadDeallocations = 0;
thread_local int64_t threadLocks = 0;

// Passes the pointer through, so it can wrap an allocation call in one expression. A null result
// is a failed allocation and is not counted.
void* counted (void* p) noexcept
{
    if (p != nullptr)
        ++threadAllocations;

    return p;
}

// The real pthread function behind an interposed name, looked up once. A race only repeats the lookup.
template <typename Fn>
Fn* realFunction (std::atomic<void*>& cache, const char* name) noexcept
{
    // Relaxed order is enough: the cached address guards no other data, and threads that look it
    // up at the same time find the same one.
    auto* fn = cache.load (std::memory_order_relaxed);

    if (fn == nullptr)
    {
        // RTLD_NEXT starts the search after the object that holds this code. A default search
        // could find the interposer itself, which would then call itself forever.
        fn = dlsym (RTLD_NEXT, name);
        cache.store (fn, std::memory_order_relaxed);
    }

    return reinterpret_cast<Fn*> (fn);
}
} // namespace

namespace ravek::test
{
AllocationCounter::Counts AllocationCounter::currentThread() noexcept
{
    // Must follow the field order of Counts. The three share one type, so a swap would still
    // compile.
    return { threadAllocations, threadDeallocations, threadLocks };
}
} // namespace ravek::test

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
//==============================================================================
// A sanitizer brings its own allocator, which glibc's functions must not be mixed with; it reports
// every allocation and free of the program (operator new and delete included) to these hooks.
// Declared here: GCC ships the sanitizer runtimes without their interface headers.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, size_t),
                                                           void (*freeHook) (const volatile void*));

namespace
{
// The cast only lets counted() test the pointer for null; the block is not touched.
void countAllocation (const volatile void* p, size_t) { counted (const_cast<void*> (p)); }

void countDeallocation (const volatile void* p)
{
    if (p != nullptr)
        ++threadDeallocations;
}

// Initialising this constant installs the hooks during start-up, before main. Allocations made
// earlier go uncounted, which does not matter to a Scope, as it works with differences.
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (countAllocation, countDeallocation);
} // namespace
#else
//==============================================================================
// C allocation functions, served by glibc's implementation.
extern "C"
{
// A definition in the executable takes precedence over the C library's, so shared libraries that
// call malloc through the dynamic linker are counted too.
void* malloc (size_t size) noexcept { return counted (__libc_malloc (size)); }
void* calloc (size_t count, size_t size) noexcept { return counted (__libc_calloc (count, size)); }
void* memalign (size_t alignment, size_t size) noexcept { return counted (__libc_memalign (alignment, size)); }
void* aligned_alloc (size_t alignment, size_t size) noexcept { return counted (__libc_memalign (alignment, size)); }
void* valloc (size_t size) noexcept { return counted (__libc_valloc (size)); }
void* pvalloc (size_t size) noexcept { return counted (__libc_pvalloc (size)); }

// A resize of an existing block counts as one allocation and no deallocation, whether or not the
// block moves: realloc (p, 64) adds 1 and 0. With a null p it acts as malloc.
void* realloc (void* p, size_t size) noexcept
{
    // glibc frees p when the size is 0 and returns null, so counted() adds nothing and the free is
    // recorded here.
    if (p != nullptr && size == 0)
        ++threadDeallocations;

    return counted (__libc_realloc (p, size));
}

int posix_memalign (void** result, size_t alignment, size_t size) noexcept
{
    // The alignment must be a power of two and a multiple of the pointer size. With 8-byte
    // pointers, 4 fails the remainder test; 24 passes it but fails the last one, as 24 & 23 is 16.
    // Zero is tested first because it would pass both, and as a divisor's multiple it looks valid.
    if (alignment == 0 || alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    auto* p = counted (__libc_memalign (alignment, size));

    // The error is the return value, and *result keeps what it held.
    if (p == nullptr)
        return ENOMEM;

    *result = p;
    return 0;
}

void free (void* p) noexcept
{
    // Freeing null is a legal no-op and must not spoil a measurement.
    if (p == nullptr)
        return;

    ++threadDeallocations;
    __libc_free (p);
}
}

//==============================================================================
// Global operator new and delete, every form, on top of the counted C functions.
namespace
{
void* allocateOrThrow (std::size_t size)
{
    // operator new must return a non-null pointer even for size 0, where malloc may return null.
    if (size == 0)
        size = 1;

    for (;;)
    {
        // This reaches the counted malloc above, so a new expression is counted there, once, and
        // not again here.
        if (auto* p = std::malloc (size))
            return p;

        // The handler may free memory, install another handler or throw. If it returns, the loop
        // tries again and fetches the current handler anew; without one the failure becomes
        // bad_alloc.
        if (auto handler = std::get_new_handler())
            handler();
        else
            throw std::bad_alloc();
    }
}

// Same retry loop as allocateOrThrow. Blocks from memalign can go to plain free, so the aligned
// forms of delete need no path of their own.
void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    if (size == 0)
        size = 1;

    for (;;)
    {
        if (auto* p = memalign (static_cast<std::size_t> (alignment), size))
            return p;

        if (auto handler = std::get_new_handler())
            handler();
        else
            throw std::bad_alloc();
    }
}
} // namespace

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }

// Goes through the throwing helper so that the new-handler still gets its chance. The catch turns
// bad_alloc, or whatever the handler throws, into null; an exception leaving a noexcept function
// would end the program.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocateOrThrow (size); } catch (...) { return nullptr; }
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocateOrThrow (size); } catch (...) { return nullptr; }
}

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return allocateAlignedOrThrow (size, alignment); } catch (...) { return nullptr; }
}

void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return allocateAlignedOrThrow (size, alignment); } catch (...) { return nullptr; }
}

// The forms of delete can ignore size and alignment because glibc's free finds the block's extent
// itself. Counting and the null check happen in free.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
#endif

//==============================================================================
// Blocking pthread primitives: counted, then forwarded to the C library.
#define SAREX_INTERPOSE_LOCK(name, signature, params, args, exceptionSpec) \
    extern "C" int name params exceptionSpec                                 \
    {                                                                       \
        static std::atomic<void*> real { nullptr };                         \
        ++threadLocks;                                                      \
        return realFunction<signature> (real, #name) args;                  \
    }

// Each expansion has its own static cache, so the functions cannot mix up their addresses. The
// count rises before the call, so a failed try or a timed-out wait counts as well. The last
// argument is empty for the condition and semaphore waits: they are cancellation points, which
// glibc declares without a no-throw promise because cancellation unwinds the stack through them.
SAREX_INTERPOSE_LOCK (pthread_mutex_lock, int (pthread_mutex_t*), (pthread_mutex_t* m), (m), noexcept)
SAREX_INTERPOSE_LOCK (pthread_mutex_trylock, int (pthread_mutex_t*), (pthread_mutex_t* m), (m), noexcept)
SAREX_INTERPOSE_LOCK (pthread_mutex_timedlock, int (pthread_mutex_t*, const timespec*),
                      (pthread_mutex_t* m, const timespec* t), (m, t), noexcept)
SAREX_INTERPOSE_LOCK (pthread_rwlock_rdlock, int (pthread_rwlock_t*), (pthread_rwlock_t* l), (l), noexcept)
SAREX_INTERPOSE_LOCK (pthread_rwlock_wrlock, int (pthread_rwlock_t*), (pthread_rwlock_t* l), (l), noexcept)
SAREX_INTERPOSE_LOCK (pthread_rwlock_tryrdlock, int (pthread_rwlock_t*), (pthread_rwlock_t* l), (l), noexcept)
SAREX_INTERPOSE_LOCK (pthread_rwlock_trywrlock, int (pthread_rwlock_t*), (pthread_rwlock_t* l), (l), noexcept)
SAREX_INTERPOSE_LOCK (pthread_cond_wait, int (pthread_cond_t*, pthread_mutex_t*),
                      (pthread_cond_t* c, pthread_mutex_t* m), (c, m), )
SAREX_INTERPOSE_LOCK (pthread_cond_timedwait, int (pthread_cond_t*, pthread_mutex_t*, const timespec*),
                      (pthread_cond_t* c, pthread_mutex_t* m, const timespec* t), (c, m, t), )
SAREX_INTERPOSE_LOCK (sem_wait, int (sem_t*), (sem_t* s), (s), )
SAREX_INTERPOSE_LOCK (sem_timedwait, int (sem_t*, const timespec*), (sem_t* s, const timespec* t), (s, t), )

#undef SAREX_INTERPOSE_LOCK
