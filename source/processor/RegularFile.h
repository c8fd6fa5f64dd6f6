#pragma once

#include <juce_core/juce_core.h>

/** Reading files from a folder that anyone can put anything into (the preset folder): only regular
    files are read, so a FIFO, socket or device in their place never blocks or feeds the reader, and
    the folder is listed with the system's own calls, so a file name that is not strict UTF-8 never
    becomes a juce::String (JUCE's listing keeps such bytes raw and then overruns its own buffers). */
namespace ravek::files
{
/** True when the path names a regular file (a symbolic link counts as what it points to). */
bool isRegularFile (const juce::File& file);

/** Reads a regular file of at most maxBytes into bytes; false, with bytes unspecified, for anything
    else, for a larger file, and when reading fails. Never blocks on a FIFO. */
bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes);

/** The regular files directly inside folder (symbolic links count as what they point to) whose names
    end with suffix, compared as bytes; hidden files included, in no particular order. A name that is
    not strict UTF-8 (an overlong form, a surrogate, a code point above U+10FFFF) is skipped. */
juce::Array<juce::File> findRegularFiles (const juce::File& folder, const juce::String& suffix);
} // namespace ravek::files
