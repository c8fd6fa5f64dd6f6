#include "controls/PresetFolderReveal.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace ravek::ui
{
bool revealFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;

   #if JUCE_LINUX || JUCE_BSD
    // Everything the child needs is prepared before fork: only exec and _exit run after it.
    const juce::String opener ("xdg-open");
    const auto path = folder.getFullPathName();
    char* const argv[] = { const_cast<char*> (opener.toRawUTF8()), const_cast<char*> (path.toRawUTF8()), nullptr };

    // Started twice removed, so the opener belongs to init and never lingers as our zombie.
    const auto child = fork();
    if (child < 0)
        return false;

    if (child == 0)
    {
        if (fork() == 0)
        {
            setsid();
            execvp (argv[0], argv);
        }
        _exit (0);
    }

    int status = 0;
    while (waitpid (child, &status, 0) < 0 && errno == EINTR) {}
    return true;
   #else
    folder.revealToUser();
    return true;
   #endif
}
} // namespace ravek::ui
