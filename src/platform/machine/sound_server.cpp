// How much of our stream a sound server holds after SDL has handed it over.
//
// SDL tells only its own buffer. On a PulseAudio or PipeWire desktop the server queues
// more behind it, and the sink its own: together often more than half a frame of the
// picture. The server reports both for every stream; we ask it a few times a second on a
// connection of our own and take our stream by its process id.
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/host.h"
#include "platform/machine/sound_server.h"

static pa_threaded_mainloop* Loop;
static pa_context* Context;
static pa_time_event* Timer;
static std::atomic<uint64_t> ServerHeld, LastWrite;
static std::string OwnProcess;

// The server's queue for the stream and the sink's own latency, beyond SDL's buffer,
// whose playing out the clock follows itself. A median of the recent figures rides out
// the sink's bursts and the odd late reply.
constexpr uint32_t History = 15;
static uint64_t Estimates[History];
static uint32_t EstimateCount;
constexpr pa_usec_t AskEvery = 100000;

static void OnStream(pa_context*, const pa_sink_input_info* info, int eol, void*)
{
    if (eol || !info || !info->proplist) return;
    const char* process = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    if (!process || OwnProcess != process || info->corked) return;
    uint64_t now = HostSteadyNanoseconds(), last = LastWrite.load();
    // Only while the stream flows: a stalled one says nothing about the steady state.
    if (last == 0 || now < last || now - last > 200000000u) return;
    Estimates[EstimateCount++ % History] = (uint64_t(info->buffer_usec) + info->sink_usec) * 1000;
    uint32_t n = std::min(EstimateCount, History);
    uint64_t sorted[History];
    std::copy(Estimates, Estimates + n, sorted);
    std::nth_element(sorted, sorted + n / 2, sorted + n);
    ServerHeld = sorted[n / 2];
}

static void OnTimer(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void*)
{
    if (pa_operation* op = pa_context_get_sink_input_info_list(Context, OnStream, nullptr)) pa_operation_unref(op);
    pa_context_rttime_restart(Context, event, pa_rtclock_now() + AskEvery);
}

static void OnState(pa_context* context, void*)
{
    if (pa_context_get_state(context) == PA_CONTEXT_READY && !Timer)
        Timer = pa_context_rttime_new(context, pa_rtclock_now() + AskEvery, OnTimer, nullptr);
}

void HostWatchSoundServer()
{
    if (Loop) return;
    OwnProcess = std::to_string(getpid());
    Loop = pa_threaded_mainloop_new();
    if (!Loop) return;
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "benice latency");
    Context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(Loop), "benice latency", props);
    pa_proplist_free(props);
    if (Context) {
        pa_context_set_state_callback(Context, OnState, nullptr);
        // No server of our own is started: without one there is nothing to ask.
        if (pa_context_connect(Context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 && pa_threaded_mainloop_start(Loop) >= 0)
            return;
    }
    HostStopWatchingSoundServer();
}

void HostStopWatchingSoundServer()
{
    if (!Loop) return;
    pa_threaded_mainloop_stop(Loop);
    if (Context) {
        if (Timer) pa_threaded_mainloop_get_api(Loop)->time_free(Timer);
        pa_context_disconnect(Context);
        pa_context_unref(Context);
    }
    pa_threaded_mainloop_free(Loop);
    Loop = nullptr;
    Context = nullptr;
    Timer = nullptr;
    ServerHeld = 0;
    LastWrite = 0;
    EstimateCount = 0;
}

void HostAudioHandedOver(uint64_t steadyNs) { LastWrite = steadyNs; }

uint64_t HostOutputHeldNanoseconds() { return ServerHeld.load(); }

// One question on a connection of its own, answered within a second or not at all.
std::vector<SoundServerSink> SoundServerSinks()
{
    std::vector<SoundServerSink> sinks;
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) return sinks;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "benice devices");
    bool done = false;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        struct Query {
            std::vector<SoundServerSink>* Sinks;
            bool* Done;
        } query{&sinks, &done};
        pa_operation* asked = nullptr;
        uint64_t until = HostSteadyNanoseconds() + 1000000000u;
        while (!done && HostSteadyNanoseconds() < until) {
            pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            if (state == PA_CONTEXT_READY && !asked) {
                asked = pa_context_get_sink_info_list(
                    context,
                    [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                        auto* q = static_cast<Query*>(data);
                        if (eol) *q->Done = true;
                        else if (info && info->name) q->Sinks->push_back({info->name, info->description ? info->description : ""});
                    },
                    &query);
                if (!asked) break;
            }
            pa_mainloop_prepare(loop, 50000);
            pa_mainloop_poll(loop);
            pa_mainloop_dispatch(loop);
        }
        if (asked) {
            // A late answer must not reach the query once it is gone.
            pa_operation_cancel(asked);
            pa_operation_unref(asked);
        }
        pa_context_disconnect(context);
    }
    if (context) pa_context_unref(context);
    pa_mainloop_free(loop);
    if (!done) sinks.clear();
    return sinks;
}
