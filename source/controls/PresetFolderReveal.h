#pragma once

#include <juce_core/juce_core.h>

namespace ravek::ui
{
/** Opens a folder in the desktop's file browser. On Linux the folder's path goes to "xdg-open" as its
    one argument, with no shell in between, so no character of the path is ever read as a command
    (JUCE's revealToUser there builds a shell command line from the path). False when the folder is
    not a directory or the opener could not be started. */
bool revealFolder (const juce::File& folder);
} // namespace ravek::ui
