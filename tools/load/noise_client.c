/* sarex_noise: a JACK client "sarex_noise" with two outputs of white noise at a quarter of full
   scale, the same every run (fixed seed). Runs until it is stopped. */
#include <jack/jack.h>
#include <unistd.h>

static jack_port_t* outputs[2];
static unsigned int seed = 12345u;

static int process (jack_nframes_t frames, void* arg)
{
    (void) arg;

    for (int c = 0; c < 2; ++c)
    {
        float* out = (float*) jack_port_get_buffer (outputs[c], frames);

        for (jack_nframes_t i = 0; i < frames; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            out[i] = 0.25f * ((float) (seed >> 8) / 8388608.0f - 1.0f);
        }
    }

    return 0;
}

int main (void)
{
    jack_client_t* client = jack_client_open ("sarex_noise", JackNoStartServer, NULL);

    if (client == NULL)
        return 1;

    outputs[0] = jack_port_register (client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    outputs[1] = jack_port_register (client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);

    if (outputs[0] == NULL || outputs[1] == NULL)
        return 1;

    jack_set_process_callback (client, process, NULL);

    if (jack_activate (client) != 0)
        return 1;

    for (;;)
        sleep (1);
}
