/*
 * Implements an advisory lock between the processes of one user, with a count for nested enters.
 * The outer class calls into Pimpl only for the first enter and the last exit. Pimpl is a named
 * mutex on Windows; elsewhere it walks from the home folder to a lock file, one descriptor at a
 * time, and holds an flock on that file for as long as the descriptor stays open.
 */
#include "kit/ProcessFileLock.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/file.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

#include <utility>

namespace varlo4::ui::detail
{
namespace
{
constexpr const char* cacheFolderName = ".cache";
constexpr const char* lockFolderName = "kestrin-locks";
constexpr int retryPauseMs = 2;
} // namespace

#if JUCE_WINDOWS

// A named mutex is a real lock on Windows; JUCE's class is sound there.
struct ProcessFileLock::Pimpl
{
    explicit Pimpl (const juce::String& lockName) : mutex (lockName) {}

    bool enter (int timeoutMs) { return mutex.enter (timeoutMs); }
    void exit() { mutex.exit(); }

    juce::InterProcessLock mutex;
};

juce::File ProcessFileLock::getLockFolder() { return {}; }

#else

namespace
{
/** Closes a descriptor when it goes out of scope. */
struct Descriptor
{
    explicit Descriptor (int fdToOwn = -1) noexcept : fd (fdToOwn) {}
    ~Descriptor() { reset(); }

    // The source is left at -1, so just one of the two objects closes the descriptor.
    Descriptor (Descriptor&& other) noexcept : fd (std::exchange (other.fd, -1)) {}
    Descriptor& operator= (Descriptor&& other) noexcept { reset(); fd = std::exchange (other.fd, -1); return *this; }

    void reset() noexcept
    {
        if (fd >= 0)
            ::close (fd);

        fd = -1;
    }

    bool isValid() const noexcept { return fd >= 0; }

    int fd;
};

Descriptor openOrMakeFolder (int parentFd, const char* folderName, int extraFlags)
{
    // O_CLOEXEC matters for more than tidiness: an flock belongs to the open file, so a copy of
    // the lock file's descriptor inherited by a launched program would keep the lock held after
    // exit().
    const auto flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | extraFlags;
    Descriptor folder (::openat (parentFd, folderName, flags));

    if (! folder.isValid() && errno == ENOENT)
    {
        // EEXIST means another process made the folder after the failed open above; the second
        // open then picks that folder up.
        if (::mkdirat (parentFd, folderName, 0700) != 0 && errno != EEXIST)
            return Descriptor();

        folder = Descriptor (::openat (parentFd, folderName, flags));
    }

    return folder;
}

// The lock folder must be a real folder of this user that nobody else can enter: otherwise another
// user could swap the lock file and break the exclusion.
Descriptor openLockFolder()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();

    if (home.isEmpty())
        return Descriptor();

    Descriptor homeFolder (::open (home.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

    if (! homeFolder.isValid())
        return Descriptor();

    // ~/.cache may be a link the user made on purpose; the folder inside it is checked strictly.
    auto cache = openOrMakeFolder (homeFolder.fd, cacheFolderName, 0);

    if (! cache.isValid())
        return Descriptor();

    auto folder = openOrMakeFolder (cache.fd, lockFolderName, O_NOFOLLOW);

    if (! folder.isValid())
        return Descriptor();

    struct stat info {};

    // Checks the opened descriptor, not the path, so the folder examined is the one used
    // afterwards. Any group or other permission bit fails: 0700 & 077 is 0, but 0750 & 077 is 050.
    if (::fstat (folder.fd, &info) != 0
        || ! S_ISDIR (info.st_mode)
        || info.st_uid != ::geteuid()
        || (info.st_mode & 077) != 0)
        return Descriptor();

    return folder;
}

Descriptor openLockFile (const juce::String& fileName)
{
    auto folder = openLockFolder();

    if (! folder.isValid())
        return Descriptor();

    Descriptor file (::openat (folder.fd, fileName.toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));

    if (! file.isValid())
        return Descriptor();

    struct stat info {};

    if (::fstat (file.fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_uid != ::geteuid())
        return Descriptor();

    return file;
}
} // namespace

struct ProcessFileLock::Pimpl
{
    // Characters that are illegal in file names are dropped, so "a:b" and "ab" share one lock
    // file.
    explicit Pimpl (const juce::String& lockName)
        : fileName (juce::File::createLegalFileName (lockName))
    {
    }

    bool enter (int timeoutMs)
    {
        auto file = openLockFile (fileName);

        if (! file.isValid())
            return false;

        const auto deadline = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, timeoutMs);

        // The attempt comes before the deadline check, so a zero or negative timeout still gets
        // one try. LOCK_NB with short sleeps is used because a blocking flock has no time limit.
        for (;;)
        {
            if (::flock (file.fd, LOCK_EX | LOCK_NB) == 0)
            {
                // Moving the descriptor keeps the file open and so keeps the lock; on the failing
                // returns the local descriptor closes itself.
                held = std::move (file);
                return true;
            }

            // Only a lock held elsewhere or a signal is worth another try; waiting would not cure
            // other errors.
            if (errno != EWOULDBLOCK && errno != EINTR)
                return false;

            if (juce::Time::getMillisecondCounterHiRes() >= deadline)
                return false;

            juce::Thread::sleep (retryPauseMs);
        }
    }

    // Closing the descriptor drops the flock; the file stays for the next user.
    void exit() { held.reset(); }

    juce::String fileName;
    Descriptor held;
};

juce::File ProcessFileLock::getLockFolder()
{
    // Only builds the path; the folder is made by openLockFolder, from the same two names.
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile (cacheFolderName)
        .getChildFile (lockFolderName);
}

#endif

ProcessFileLock::ProcessFileLock (const juce::String& lockName)
    : name (lockName), pimpl (std::make_unique<Pimpl> (lockName))
{
}

ProcessFileLock::~ProcessFileLock()
{
    // One exit is enough whatever the count, since Pimpl was entered once.
    if (enterCount > 0)
        pimpl->exit();
}

bool ProcessFileLock::enter (int timeoutMs)
{
    // A nested enter succeeds at once and ignores timeoutMs.
    if (enterCount > 0)
    {
        ++enterCount;
        return true;
    }

    // On failure the count stays 0, so a failed enter must not be paired with an exit.
    if (! pimpl->enter (timeoutMs))
        return false;

    enterCount = 1;
    return true;
}

void ProcessFileLock::exit()
{
    jassert (enterCount > 0);

    // With a count of 2, the first exit leaves 1 and keeps the lock; the second releases it.
    if (enterCount > 0 && --enterCount == 0)
        pimpl->exit();
}

bool ProcessFileLock::isLocked() const noexcept
{
    return enterCount > 0;
}
} // namespace varlo4::ui::detail
