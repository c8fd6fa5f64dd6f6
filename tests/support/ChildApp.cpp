/*
 * Spawns the application found at SAREX_APP_PATH with a throwaway HOME and watches it by polling.
 * The constructor creates the directory, so settings can be put there before start(), and the
 * child's output goes to a log inside it. From then on pid carries the state: it is positive until
 * reap() has collected the ended child, which sets it back to -1 and fills in exitCode.
 * isRunning(), quit() and the destructor all rely on reap() for this.
 */
#include "support/ChildApp.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace sarex::test
{
ChildApp::ChildApp()
{
    home = juce::File::createTempFile ("sarex-app-home");
    home.createDirectory();
    logFile = home.getChildFile ("app-output.log");
}

ChildApp::~ChildApp()
{
    // The child must be gone before the directory is deleted, since its HOME and its log live
    // there. The reap after SIGKILL collects the exit status, so no zombie stays behind.
    if (pid > 0 && ! quit (5000))
    {
        ::kill (pid, SIGKILL);
        reap (5000);
    }
    home.deleteRecursively();
}

bool ChildApp::start()
{
    const juce::String appPath (SAREX_APP_PATH);
    if (! juce::File (appPath).existsAsFile())
    {
        error = "application not built: " + appPath;
        return false;
    }

    std::vector<std::string> envStrings;
    // The inherited HOME is left out rather than followed by a second one, because a lookup in an
    // environment with duplicates may find the first entry.
    for (char** e = environ; *e != nullptr; ++e)
        if (juce::String (*e).startsWith ("HOME=") == false)
            envStrings.emplace_back (*e);
    envStrings.push_back ("HOME=" + home.getFullPathName().toStdString());
    for (const auto& extra : environment)
        envStrings.push_back (extra.toStdString());

    // These pointers lead into the strings of envStrings, so that vector must not grow or change
    // from here until the spawn.
    std::vector<char*> envp;
    for (auto& s : envStrings)
        envp.push_back (s.data());
    envp.push_back (nullptr);

    std::string path = appPath.toStdString();
    char* argv[] = { path.data(), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    const auto log = logFile.getFullPathName().toStdString();
    posix_spawn_file_actions_addopen (&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Standard error becomes a duplicate of the just opened descriptor 1, so this has to follow
    // the open. Both streams then share one file offset and do not overwrite each other.
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);

    const int rc = posix_spawn (&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy (&actions);

    if (rc != 0)
    {
        pid = -1;
        error = "posix_spawn failed: " + juce::String (strerror (rc));
        return false;
    }
    return true;
}

bool ChildApp::waitForWindow (const juce::String& title, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        // A child that has already exited ends the wait at once instead of using up the timeout.
        if (! isRunning())
            return false;
        if (listWindowTitles().contains (title))
            return true;
        juce::Thread::sleep (100);
    }
    return false;
}

bool ChildApp::quit (int timeoutMs)
{
    if (pid <= 0)
        return true;
    ::kill (pid, SIGINT);
    return reap (timeoutMs);
}

bool ChildApp::isRunning()
{
    // A zero timeout makes reap() check once without sleeping. If the child has ended, this call
    // also collects it and sets exitCode.
    return pid > 0 && ! reap (0);
}

bool ChildApp::reap (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        int status = 0;
        const auto r = ::waitpid (pid, &status, WNOHANG);
        if (r == pid)
        {
            // A normal exit keeps its own code; death by a signal is reported as 128 plus the
            // signal number, so SIGKILL (9) gives 137.
            exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            pid = -1;
            return true;
        }
        if (r < 0 || juce::Time::getMillisecondCounter() >= deadline)
            return false;
        juce::Thread::sleep (20);
    }
}

juce::String ChildApp::output() const
{
    return logFile.loadFileAsString();
}

juce::StringArray listWindowTitles()
{
    juce::ChildProcess xwininfo;
    juce::StringArray titles;
    if (! xwininfo.start ("xwininfo -root -tree", juce::ChildProcess::wantStdOut))
        return titles;

    for (const auto& line : juce::StringArray::fromLines (xwininfo.readAllProcessOutput()))
    {
        // Takes the first quoted text of a line: 0x1 "Main": ("a" "b") yields Main. Lines without
        // quotes give -1 for both positions and are skipped.
        const auto start = line.indexOfChar ('"');
        const auto end = line.indexOfChar (start + 1, '"');
        if (start >= 0 && end > start)
            titles.add (line.substring (start + 1, end));
    }
    return titles;
}
} // namespace sarex::test
