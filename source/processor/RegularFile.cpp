#include "processor/RegularFile.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace ravek::files
{
#if JUCE_WINDOWS
bool isRegularFile (const juce::File& file)
{
    return file.existsAsFile();
}

bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    return file.existsAsFile() && file.getSize() <= maxBytes && file.loadFileAsData (bytes);
}
#else
bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    const auto path = file.getFullPathName();
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    // Opening a FIFO for reading waits for a writer, for good. Only a regular file is opened, without
    // blocking, and checked again once open, in case something else took its place meanwhile.
    if (! isRegularFile (file))
        return false;

    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;

    struct stat info {};
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= maxBytes;

    // To the end, one buffer past the limit at most: a file that grew meanwhile is refused too.
    juce::MemoryOutputStream out (bytes, false);
    char buffer[16384];

    while (ok)
    {
        const auto got = ::read (fd, buffer, sizeof (buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            ok = got == 0;
            break;
        }

        out.write (buffer, (size_t) got);
        ok = (juce::int64) out.getDataSize() <= maxBytes;
    }

    ::close (fd);
    out.flush();
    return ok;
}
#endif
} // namespace ravek::files
