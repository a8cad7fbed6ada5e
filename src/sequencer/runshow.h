#pragma once

// The show from start-up to shutdown; returns the exit code (0 after a normal run).
int RunShow();

// The stage now running, as the per-frame trace names it.
extern const char* CurrentStage;
