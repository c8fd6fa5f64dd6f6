/*
 * Checks that JUCE's device manager offers both ALSA and JACK; a failure prints the type names
 * that were found.
 */
#include <gtest/gtest.h>

#include <juce_audio_devices/juce_audio_devices.h>

TEST (DeviceTypes, ShellOffersAlsaAndJack)
{
    juce::AudioDeviceManager manager;
    juce::StringArray names;
    for (auto* type : manager.getAvailableDeviceTypes())
        names.add (type->getTypeName());

    EXPECT_TRUE (names.contains ("ALSA")) << names.joinIntoString (", ").toStdString();
    EXPECT_TRUE (names.contains ("JACK")) << names.joinIntoString (", ").toStdString();
}
