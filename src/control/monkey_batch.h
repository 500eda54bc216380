// The monkey at scale: --monkey-batch SEEDS runs the monkey once per seed, each seed in a
// process of its own, J at a time, so that a seed that crashes the emulator or hangs ends
// only itself. Every run starts from the same machine (the RAM image of the current folder,
// or --load-state) and reports how it ended; faults are grouped by their signature
// (fault_signature.h), the first seed of each group keeps its screen and its recorded run,
// and each group is shrunk (script_shrinker.h) to the shortest script that still ends in the
// same fault. The report goes to DIR/report.json and DIR/index.html.
//
// The runs' files in the work folder are scratch: the batch starts them with
// ScratchRunVariable set, and a run that reports its outcome then writes its files whole
// without waiting for the disk (the batch flushes the runs a group keeps).
//
// Operations: RunMonkeyBatch, DefaultSeedInstructions, DefaultSeedSeconds.
#pragma once
#include <cstdint>

#include "control/command_line.h"

constexpr const char* ScratchRunVariable = "TANDEMO_SCRATCH_RUN";

// The per-seed limits: a run that reaches either before its last action is a hang.
uint64_t DefaultSeedInstructions(uint64_t actions);
double DefaultSeedSeconds(uint64_t actions);

// Runs the batch of the command line; returns the process status (1 when a fault was found
// or the batch could not run; bad seeds, an unusable report folder and a ROM that cannot be
// loaded are refused before any seed runs).
int RunMonkeyBatch(const CommandLine& cl);
