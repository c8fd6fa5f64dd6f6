// A getaddrinfo that holds the lookup of one name, for tests of code that must not wait for a slow name
// server: linked into the headless test binary (which exports it over libc's) and built as a library
// to preload into the application. Driven by the environment (see support/SlowLookup.h); every other
// lookup goes to the real resolver.

#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern "C" __attribute__ ((visibility ("default"))) int getaddrinfo (const char* node, const char* service,
                                                                      const addrinfo* hints, addrinfo** result)
{
    const auto* held = std::getenv ("SAREX_SLOW_LOOKUP_HOST");
    const auto* flag = std::getenv ("SAREX_SLOW_LOOKUP_FILE");

    if (node != nullptr && held != nullptr && flag != nullptr && std::strcmp (node, held) == 0)
    {
        const auto* limit = std::getenv ("SAREX_SLOW_LOOKUP_MS");
        const long limitMs = limit != nullptr ? std::atol (limit) : 120000;

        // The flag file says the lookup has begun; it lasts until the file is removed or the limit passed.
        ::close (::open (flag, O_CREAT | O_WRONLY, 0600));
        const timespec step { 0, 10 * 1000 * 1000 };

        for (long waited = 0; waited < limitMs && ::access (flag, F_OK) == 0; waited += 10)
            ::nanosleep (&step, nullptr);

        return EAI_NONAME; // never asks a real name server
    }

    using Resolver = int (*) (const char*, const char*, const addrinfo*, addrinfo**);
    static const auto real = reinterpret_cast<Resolver> (::dlsym (RTLD_NEXT, "getaddrinfo"));
    return real (node, service, hints, result);
}
