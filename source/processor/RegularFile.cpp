#include "processor/RegularFile.h"

#include "family/Utf8Text.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <cstring>
 #include <dirent.h>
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

// Windows hands JUCE its names as UTF-16, which JUCE converts itself.
juce::Array<juce::File> findRegularFiles (const juce::File& folder, const juce::String& suffix)
{
    auto found = folder.findChildFiles (juce::File::findFiles, false, "*" + suffix, juce::File::FollowSymlinks::yes);
    found.removeIf ([&suffix] (const juce::File& file) { return ! file.getFileName().endsWith (suffix); });
    return found;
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

juce::Array<juce::File> findRegularFiles (const juce::File& folder, const juce::String& suffix)
{
    juce::Array<juce::File> found;
    const auto folderPath = folder.getFullPathName();

    if (folderPath.isEmpty())
        return found;

    auto* const listing = ::opendir (folderPath.toRawUTF8());
    if (listing == nullptr)
        return found;

    const auto* const wanted = suffix.toRawUTF8();
    const auto wantedBytes = std::strlen (wanted);
    const auto prefix = folderPath.endsWithChar ('/') ? folderPath : folderPath + "/";

    while (const auto* entry = ::readdir (listing))
    {
        const auto* const name = entry->d_name;
        const auto nameBytes = std::strlen (name);

        if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0 || nameBytes < wantedBytes
            || std::memcmp (name + nameBytes - wantedBytes, wanted, wantedBytes) != 0
            || ! kestrin::text::isStrictUtf8 (name, nameBytes))
            continue;

        // Joined by hand: File::getChildFile would take a name beginning with "~" as a home folder.
        const juce::File file (prefix + juce::String::fromUTF8 (name, (int) nameBytes));

        struct stat info {};
        if (::fstatat (::dirfd (listing), name, &info, 0) == 0 && S_ISREG (info.st_mode))
            found.add (file);
    }

    ::closedir (listing);
    return found;
}
#endif
} // namespace ravek::files
