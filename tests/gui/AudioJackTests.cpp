// Real audio through the standalone application: a private JACK server with the dummy backend, the
// application started on it, and a JACK client of the test's own that plays a 1 kHz sine into the
// application's inputs and records its outputs.
#include "processor/ParameterLayout.h"
#include "processor/RavekAudioProcessor.h"
#include "support/ChildApp.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
constexpr int serverRate = 48000;
constexpr int serverPeriod = 512;
constexpr int sinePeriod = 48; // 1 kHz at 48 kHz: the wave repeats exactly every 48 samples
constexpr float sineAmplitude = 0.5f;
constexpr int recordLength = serverRate; // one second

const char* const appClient = "Sarex EQ";

/** jackd with the dummy backend under a private server name; stopped with SIGTERM (it then removes
    its shared-memory files), SIGKILL if it does not go. */
class JackServer
{
public:
    explicit JackServer (juce::String serverName) : name (std::move (serverName))
    {
        logFile = juce::File::createTempFile ("jackd.log");
    }

    ~JackServer()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            if (! reap (5000))
            {
                ::kill (pid, SIGKILL);
                reap (5000);
            }
        }
        logFile.deleteFile();
    }

    bool start()
    {
        std::string program = "jackd";
        std::vector<std::string> args { program, "--no-realtime", "-n", name.toStdString(), "-d", "dummy",
                                        "-r", std::to_string (serverRate), "-p", std::to_string (serverPeriod) };
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        const auto log = logFile.getFullPathName().toStdString();
        posix_spawn_file_actions_addopen (&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        const int rc = posix_spawnp (&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);

        if (rc != 0)
        {
            pid = -1;
            error = "jackd could not be started: " + juce::String (strerror (rc));
            return false;
        }
        return true;
    }

    bool isRunning() { return pid > 0 && ! reap (0); }
    juce::String output() const { return logFile.loadFileAsString(); }

    const juce::String name;
    juce::String error;

private:
    bool reap (int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        for (;;)
        {
            int status = 0;
            if (::waitpid (pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                return true;
            }
            if (juce::Time::getMillisecondCounter() >= deadline)
                return false;
            juce::Thread::sleep (20);
        }
    }

    pid_t pid = -1;
    juce::File logFile;
};

/** The test's own JACK client: two outputs playing the sine, two inputs recording. */
class PlayAndRecordClient
{
public:
    ~PlayAndRecordClient()
    {
        if (client != nullptr)
        {
            jack_deactivate (client);
            jack_client_close (client);
        }
    }

    /** Connects to the named server, retrying while it starts up. libjack's complaints about the
        attempts made before the server was up are kept out of the test log. */
    bool open (const juce::String& serverName, int timeoutMs)
    {
        jack_set_error_function ([] (const char*) {});
        jack_set_info_function ([] (const char*) {});

        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (client == nullptr && juce::Time::getMillisecondCounter() < deadline)
        {
            jack_status_t status {};
            client = jack_client_open ("sarex-test", (jack_options_t) (JackNoStartServer | JackServerName), &status,
                                       serverName.toRawUTF8());
            if (client == nullptr)
                juce::Thread::sleep (100);
        }

        if (client == nullptr)
            return false;

        for (int c = 0; c < 2; ++c)
        {
            play[c] = jack_port_register (client, ("play_" + std::to_string (c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            rec[c] = jack_port_register (client, ("rec_" + std::to_string (c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        }

        for (int c = 0; c < 2; ++c)
            recorded[c].assign ((size_t) recordLength, 0.0f);
        phases.assign ((size_t) recordLength, 0);

        jack_set_process_callback (client, &PlayAndRecordClient::processCallback, this);
        return jack_activate (client) == 0;
    }

    jack_nframes_t sampleRate() const { return jack_get_sample_rate (client); }

    bool portExists (const juce::String& fullName) const { return jack_port_by_name (client, fullName.toRawUTF8()) != nullptr; }

    /** Wires the application between the test's ports, and only them. */
    void routeThroughApp()
    {
        for (int c = 1; c <= 2; ++c)
        {
            const auto appIn = juce::String (appClient) + ":in_" + juce::String (c);
            const auto appOut = juce::String (appClient) + ":out_" + juce::String (c);
            jack_port_disconnect (client, jack_port_by_name (client, appIn.toRawUTF8()));
            jack_port_disconnect (client, jack_port_by_name (client, appOut.toRawUTF8()));
            jack_connect (client, jack_port_name (play[c - 1]), appIn.toRawUTF8());
            jack_connect (client, appOut.toRawUTF8(), jack_port_name (rec[c - 1]));
        }
    }

    /** Number of connections of one of the application's ports. */
    int connectionCount (const juce::String& fullName) const
    {
        const char** connections = jack_port_get_all_connections (client, jack_port_by_name (client, fullName.toRawUTF8()));
        int count = 0;
        if (connections != nullptr)
        {
            while (connections[count] != nullptr)
                ++count;
            jack_free (connections);
        }
        return count;
    }

    /** Records recordLength samples from now on; false when they did not arrive in time. */
    bool record (int timeoutMs)
    {
        recordedCount.store (0);
        recording.store (true);
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (recordedCount.load() < recordLength && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (20);
        recording.store (false);
        return recordedCount.load() >= recordLength;
    }

    static float sineAt (int phase)
    {
        return sineAmplitude * (float) std::sin (juce::MathConstants<double>::twoPi * phase / sinePeriod);
    }

    std::vector<float> recorded[2];
    std::vector<int> phases; // the sine's phase that was playing when each recorded sample arrived

private:
    static int processCallback (jack_nframes_t numFrames, void* arg)
    {
        static_cast<PlayAndRecordClient*> (arg)->process ((int) numFrames);
        return 0;
    }

    void process (int numFrames)
    {
        float* out[2] = { (float*) jack_port_get_buffer (play[0], (jack_nframes_t) numFrames),
                          (float*) jack_port_get_buffer (play[1], (jack_nframes_t) numFrames) };
        const float* in[2] = { (const float*) jack_port_get_buffer (rec[0], (jack_nframes_t) numFrames),
                               (const float*) jack_port_get_buffer (rec[1], (jack_nframes_t) numFrames) };

        const bool on = recording.load();
        int count = recordedCount.load (std::memory_order_relaxed);

        for (int i = 0; i < numFrames; ++i)
        {
            const int phase = (int) ((playedFrames + (uint64_t) i) % sinePeriod);
            out[0][i] = out[1][i] = sineAt (phase);

            if (on && count < recordLength)
            {
                recorded[0][(size_t) count] = in[0][i];
                recorded[1][(size_t) count] = in[1][i];
                phases[(size_t) count] = phase;
                ++count;
            }
        }

        playedFrames += (uint64_t) numFrames;
        recordedCount.store (count);
    }

    jack_client_t* client = nullptr;
    jack_port_t* play[2] {};
    jack_port_t* rec[2] {};
    uint64_t playedFrames = 0;
    std::atomic<bool> recording { false };
    std::atomic<int> recordedCount { 0 };
};

/** Amplitude of the 1 kHz component of x over whole periods. */
double sineAmplitudeOf (const std::vector<float>& x, size_t begin)
{
    const size_t n = ((x.size() - begin) / sinePeriod) * sinePeriod;
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += (double) x[begin + i] * std::polar (1.0, -juce::MathConstants<double>::twoPi * (double) i / sinePeriod);
    return 2.0 * std::abs (sum) / (double) n;
}

/** The shell's settings file: JACK at 48 kHz with 512 samples, input not muted, and optionally a
    saved processor state. */
void writeShellSettings (const juce::File& home, const juce::String& filterState)
{
    juce::XmlElement properties ("PROPERTIES");

    auto* setup = properties.createNewChildElement ("VALUE");
    setup->setAttribute ("name", "audioSetup");
    auto* device = setup->createNewChildElement ("DEVICESETUP");
    device->setAttribute ("deviceType", "JACK");
    device->setAttribute ("audioOutputDeviceName", "system");
    device->setAttribute ("audioInputDeviceName", "system");
    device->setAttribute ("audioDeviceRate", (double) serverRate);
    device->setAttribute ("audioDeviceBufferSize", serverPeriod);

    auto* mute = properties.createNewChildElement ("VALUE");
    mute->setAttribute ("name", "shouldMuteInput");
    mute->setAttribute ("val", "0");

    if (filterState.isNotEmpty())
    {
        auto* state = properties.createNewChildElement ("VALUE");
        state->setAttribute ("name", "filterState");
        state->setAttribute ("val", filterState);
    }

    const auto file = home.getChildFile (".config").getChildFile ("Sarex EQ.settings");
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (properties.writeTo (file));
}

/** What the application sent back for the sine, after it had run for a while. */
struct Recording
{
    std::vector<float> channels[2];
    std::vector<int> phases;
};

/** Starts a server, the application with the given saved state and the test client; records one
    second. Fails the test (never skips it) when any of them cannot run. */
void recordThroughApp (const juce::String& filterState, Recording& result)
{
    static int serial = 0;
    JackServer server ("sarex-audio-" + juce::String ((int) getpid()) + "-" + juce::String (++serial));
    ASSERT_TRUE (server.start()) << "JACK cannot start here: " << server.error;

    PlayAndRecordClient client;
    ASSERT_TRUE (client.open (server.name, 10000))
        << "JACK did not start (jackd --no-realtime -d dummy): " << (server.isRunning() ? "server running but unreachable" : "server exited")
        << "\n" << server.output();
    ASSERT_EQ ((int) client.sampleRate(), serverRate);

    sarex::test::ChildApp app;
    writeShellSettings (app.home, filterState);
    if (::testing::Test::HasFatalFailure())
        return;
    app.environment.add ("JACK_DEFAULT_SERVER=" + server.name);
    app.environment.add ("JACK_NO_START_SERVER=1");
    ASSERT_TRUE (app.start()) << app.error;

    const juce::String ports[] = { ":in_1", ":in_2", ":out_1", ":out_2" };
    const auto allPortsUp = [&]
    {
        for (const auto& p : ports)
            if (! client.portExists (appClient + p))
                return false;
        return true;
    };

    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (! allPortsUp() && app.isRunning() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (100);
    ASSERT_TRUE (allPortsUp()) << "the application opened no JACK ports\n" << app.output();

    // The shell connects its ports to the server's own "system" ports once they exist; take them
    // over only after that, so that nothing else reaches the application's inputs.
    const auto connected = juce::Time::getMillisecondCounter() + 5000;
    while (client.connectionCount (juce::String (appClient) + ":in_1") == 0 && juce::Time::getMillisecondCounter() < connected)
        juce::Thread::sleep (50);
    client.routeThroughApp();
    for (const auto& p : ports)
        ASSERT_EQ (client.connectionCount (appClient + p), 1) << p;

    juce::Thread::sleep (1500); // the output trim's ramp and anything else that settles
    ASSERT_TRUE (client.record (10000)) << "no audio came back from the application\n" << app.output();

    for (int c = 0; c < 2; ++c)
        result.channels[c] = client.recorded[c];
    result.phases = client.phases;

    EXPECT_TRUE (app.quit (10000)) << app.output();
}

/** The factory default with the given parameters set (plain values), saved as the shell saves it. */
juce::String savedStateWith (std::initializer_list<std::pair<juce::String, float>> plainValues)
{
    auto processor = std::make_unique<RavekAudioProcessor>(); // far too big for the stack
    for (const auto& [id, plain] : plainValues)
    {
        auto* parameter = processor->apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    return chunk.toBase64Encoding();
}

/** Band 4 (a Bell of the factory default) made an active Bell at the sine's frequency. */
juce::String bellAtTheSine (float gainDb, bool bypass)
{
    using ravek::params::makeBandParamID;
    return savedStateWith ({ { makeBandParamID (3, "active"), 1.0f },
                             { makeBandParamID (3, "type"), 0.0f },
                             { makeBandParamID (3, "freq"), 1000.0f },
                             { makeBandParamID (3, "gain"), gainDb },
                             { "bypass", bypass ? 1.0f : 0.0f } });
}

double levelDb (const std::vector<float>& channel)
{
    return 20.0 * std::log10 (sineAmplitudeOf (channel, 0) / sineAmplitude);
}
} // namespace

TEST (AudioJack, FactoryDefaultPassesASineWithinHalfADecibel)
{
    Recording recording;
    recordThroughApp ({}, recording);
    if (HasFatalFailure())
        return;

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_NEAR (levelDb (recording.channels[c]), 0.0, 0.5) << "channel " << c + 1;
    }
}

TEST (AudioJack, BypassPassesASineUnchangedDespiteABoostingBand)
{
    Recording recording;
    recordThroughApp (bellAtTheSine (12.0f, true), recording);
    if (HasFatalFailure())
        return;

    // Unchanged: every recorded sample is exactly a played one, a fixed number of samples late.
    for (int c = 0; c < 2; ++c)
    {
        int matchingDelay = -1;
        for (int delay = 0; delay < sinePeriod && matchingDelay < 0; ++delay)
        {
            bool all = true;
            for (size_t i = 0; i < recording.phases.size() && all; ++i)
                all = recording.channels[c][i] == PlayAndRecordClient::sineAt ((recording.phases[i] - delay + sinePeriod) % sinePeriod);
            if (all)
                matchingDelay = delay;
        }

        EXPECT_GE (matchingDelay, 0) << "channel " << c + 1 << " is not the played sine, level "
                                     << levelDb (recording.channels[c]) << " dB";
    }
}

// The two cases above would pass if the application sent its input back untouched: here a band must act.
// At its centre frequency a Bell's gain is exactly its gain setting (measured: within 0.00001 dB), and
// a pass-through would be 6 or 9 dB away from it.
TEST (AudioJack, ABellAtTheSineChangesItsLevelByTheBellsGainOnBothChannels)
{
    for (const float gainDb : { 6.0f, -9.0f })
    {
        SCOPED_TRACE ((juce::String (gainDb, 1) + " dB Bell at 1 kHz").toStdString());
        Recording recording;
        recordThroughApp (bellAtTheSine (gainDb, false), recording);
        if (HasFatalFailure())
            return;

        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (levelDb (recording.channels[c]), gainDb, 0.01) << "channel " << c + 1;
    }
}
