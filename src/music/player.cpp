// The module player: the library's player one tick at a time, with the steering our rules
// need on top of its own.
#include "music/player.h"

#include <xmp.h>

#include <cstring>

#include "music/loading.h"

static MusicModuleType* Module;
static uint32_t Rate;
static uint64_t LeadIn;    // frames of silence before the first row
// Where the current tick ends in exact time: whole frames and 2^-32 parts of one. Every
// tick ends on the frame below its exact end, so no rounding adds up from tick to tick.
static uint64_t TickEnd;
static uint32_t TickEndFraction;
static uint32_t TickTempo;  // of the latest tick
static double TickFactor;   // the player's tempo factor now
static uint64_t Rendered;  // frames the player has rendered since PlayerStart
static bool HaveRow;
static uint16_t LastPosition, LastRow, LoopCount;

// Moves TickEnd on by one tick of 2.5 / tempo seconds.
static void AdvanceTickEnd(uint32_t tempo)
{
    uint64_t step = (uint64_t(Rate) * 5 << 32) / (2 * uint64_t(tempo));
    uint64_t fraction = uint64_t(TickEndFraction) + (step & 0xFFFFFFFFu);
    TickEnd += (step >> 32) + (fraction >> 32);
    TickEndFraction = uint32_t(fraction);
}

static bool StartContext(xmp_context context, int rate)
{
    if (xmp_start_player(context, rate, 0) != 0) return false;
    // Options of the player do not survive a start: set them again every time.
    xmp_set_player(context, XMP_PLAYER_MODE, XMP_MODE_PROTRACKER);
    return true;
}

bool PlayerStart(MusicModuleType* module, uint32_t rate)
{
    if (!StartContext(module->Context, int(rate))) return false;
    if (module->Scout) {
        // The scout's sound is never heard: it mixes at the lowest rate, the cheapest way.
        if (!StartContext(module->Scout, XMP_MIN_SRATE)) {
            xmp_end_player(module->Context);
            return false;
        }
        xmp_set_player(module->Scout, XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);
    }
    Rate = rate;
    Rendered = 0;
    // The first row starts on the sixth tick: six ticks at the initial tempo of silence.
    TickEnd = TickEndFraction = 0;
    for (int tick = 0; tick < 6; tick++) AdvanceTickEnd(125);
    LeadIn = TickEnd;
    xmp_module_info info;
    xmp_get_module_info(module->Context, &info);
    TickTempo = info.mod->bpm > 0 ? uint32_t(info.mod->bpm) : 125;
    TickFactor = 1;  // as a start leaves it
    HaveRow = false;
    LastPosition = LastRow = LoopCount = 0;
    Module = module;
    return true;
}

void PlayerEnd()
{
    if (!Module) return;
    xmp_end_player(Module->Context);
    if (Module->Scout) xmp_end_player(Module->Scout);
    Module = nullptr;
}

MusicModuleType* PlayerModule() { return Module; }

static RowStart RowStartOf(const xmp_frame_info& frame)
{
    uint16_t position = uint16_t(frame.pos), row = uint16_t(frame.row);
    // A row that is not simply the next one of its position left the position; landing
    // on the same or an earlier one is a loop (the wrap at the song's end included).
    if (HaveRow && !(position == LastPosition && row == LastRow + 1) && position <= LastPosition)
        LoopCount++;
    HaveRow = true;
    LastPosition = position;
    LastRow = row;
    return {0, 0, uint16_t(frame.speed), uint16_t(frame.bpm), position, uint16_t(frame.pattern), row, LoopCount};
}

static Tick Silence(uint64_t frames, Tick tick = {})
{
    tick.Frames = nullptr;
    tick.Count = uint32_t(frames < MaxTickFrames ? frames : MaxTickFrames);
    Rendered += tick.Count;
    return tick;
}

// Pattern delay with a break or a jump on one row: the player lands one row past the
// target. So on the delayed row's last tick the next row is set here, as the row says:
// the break's row (or row 0) of the jump's position (or the next one, 0 after the last).
static void FollowDelayedBreak(xmp_context context, const xmp_frame_info& frame)
{
    if (frame.frame < frame.speed) return;  // the row's first pass: no delay is ending
    xmp_module_info info;
    xmp_get_module_info(context, &info);
    const xmp_module* mod = info.mod;
    if (frame.pos < 0 || frame.pos >= mod->len || frame.row < 0) return;
    int pattern = mod->xxo[frame.pos];
    if (pattern >= mod->pat || frame.row >= mod->xxp[pattern]->rows) return;
    int delay = 0, jump = -1, breakRow = -1;
    for (int c = 0; c < mod->chn; c++) {
        int t = mod->xxp[pattern]->index[c];
        if (t < 0 || t >= mod->trk || frame.row >= mod->xxt[t]->rows) continue;
        const xmp_event& e = mod->xxt[t]->event[frame.row];
        const uint8_t effects[2][2] = {{e.fxt, e.fxp}, {e.f2t, e.f2p}};
        for (const auto& [type, param] : effects) {
            if (type == 0x0E && (param >> 4) == 0x0E) delay = param & 0x0F;
            // A jump after a break on the row cancels the break's row.
            if (type == 0x0B) jump = param, breakRow = -1;
            if (type == 0x0D) breakRow = (param >> 4) * 10 + (param & 0x0F);
        }
    }
    if (delay == 0 || (jump < 0 && breakRow < 0)) return;
    if (frame.frame != frame.speed * (1 + delay) - 1) return;
    int position = jump >= 0 ? jump : frame.pos + 1;
    if (position >= mod->len) position = 0;
    xmp_set_position(context, position);
    xmp_set_row(context, breakRow >= 0 && breakRow < 64 ? breakRow : 0);
}

// One tick of a player, with the steering our rules need on top of the player's own.
static int PlayTick(xmp_context context, xmp_frame_info& frame)
{
    int end = xmp_play_frame(context);
    xmp_get_frame_info(context, &frame);
    if (end == 0) FollowDelayedBreak(context, frame);
    return end;
}

Tick PlayerRenderTick()
{
    if (Rendered < LeadIn) return Silence(LeadIn - Rendered);
    xmp_frame_info ahead, frame;
    bool playing = true;
    if (Module->Scout) {
        playing = PlayTick(Module->Scout, ahead) == 0;
        if (playing && ahead.bpm > 0) TickTempo = uint32_t(ahead.bpm);
    }
    AdvanceTickEnd(TickTempo);
    uint64_t want = TickEnd > Rendered ? TickEnd - Rendered : 1;
    if (want > MaxTickFrames) want = MaxTickFrames;
    if (!playing) return Silence(want);
    // The player cuts a tick to whole frames, rate x 2.5 / tempo x factor rounded down:
    // this factor asks for the frames up to the tick's exact end, with half a frame to spare.
    xmp_context context = Module->Context;
    double factor = (double(want) + 0.5) * TickTempo / (Rate * 2.5);
    if (factor != TickFactor && xmp_set_tempo_factor(context, factor) == 0) TickFactor = factor;
    if (PlayTick(context, frame) != 0) return Silence(want);
    if (frame.bpm > 0) TickTempo = uint32_t(frame.bpm);
    Tick tick = {};
    if (frame.frame == 0) tick.StartsRow = true, tick.Row = RowStartOf(frame);
    uint32_t frames = frame.buffer_size > 0 ? uint32_t(frame.buffer_size) / 4 : 0;
    if (frames == 0 || !frame.buffer) return Silence(want, tick);
    tick.Frames = static_cast<const int16_t*>(frame.buffer);
    tick.Count = frames < MaxTickFrames ? frames : MaxTickFrames;
    Rendered += tick.Count;
    return tick;
}

void CopyTick(const Tick& tick, int16_t* out)
{
    if (tick.Frames) std::memcpy(out, tick.Frames, tick.Count * 4);
    else std::memset(out, 0, tick.Count * 4);
}
