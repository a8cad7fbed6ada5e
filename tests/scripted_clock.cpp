/*
 * Stands in for the music player: each poll asks the test's script for a position and row, passing
 * a poll count that restarts when a script is installed.
 */
#include "scripted_clock.h"

static std::function<ClockReading(uint32_t)> Script;
static uint32_t Polls;
static PlayerInfo Info;

static int ScriptedGetInfo(PlayerInfo** info)
{
    ClockReading r = Script(Polls++);
    Info.Position = r.Position;
    Info.Row = r.Row;
    *info = &Info;
    return 0;
}
static ModulePlayerType ScriptedPlayer = {ScriptedGetInfo};

void UseScriptedClock(std::function<ClockReading(uint32_t)> script)
{
    Script = std::move(script);
    Polls = 0;
    MusicUsePlayerForTests(&ScriptedPlayer);
}

uint32_t ScriptedClockPolls() { return Polls; }
