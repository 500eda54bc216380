// The recorded history of a run under a debugger, for going back in time: whole-machine
// snapshots (checkpoints) taken at instruction counts as the device runs, within a memory
// budget, and the input the device received, each event at its device clock value
// (input_player.h). The run is repeatable (deterministic_clock.h), so any earlier point is
// reached again by loading the checkpoint before it and running forward to it, with the
// recorded input delivered again on the way.
//
// A point of the history is an instruction count: the machine as it stands after that many
// instructions and the boundary work after the last one. The present is the latest point
// the device reached running live; a point before it is in the past, and running forward
// from there replays the history up to the present. A change the host makes to the machine
// (a debugger writing memory or registers, an installation) is kept as a checkpoint of its
// own at the point where it was made, which replays load on the way; made in the past, it
// discards the history after that point.
// A live run stopped in the STOP wait (interrupted while the device idles) stands past the
// point's own state, with idle time and maybe an interrupt taken: that is kept the same
// way, so that a replay comes to the present exactly as it was.
//
// Bytes arriving on the serial link are input too: while the history is recorded they
// reach the device only at clock values the emulation thread decides, and are replayed there.
//
// Every operation here is called while the emulation thread waits, by one thread (the
// debugger's) at a time; HistoryRecording by any thread.
#pragma once
#include <cstdint>
#include <string>

constexpr uint64_t DefaultHistoryMegabytes = 256;

// From the command line: whether runs under a debugger are recorded, the memory budget,
// and whether the STOP wait is paced (a window). Before the device first runs.
void ConfigureHistory(bool enabled, uint64_t budget_megabytes, bool paced);
bool HistoryConfigured();

// Refuses work the host would do on the machine behind the history's back (an install, a
// state loaded, a reset from the window): "A GDB client is attached and the device's history
// is being recorded[, NOTHING_DONE]. Detach the client before ACTION." (`nothing_done` may be
// null.)
std::string HistoryRefusal(const char* nothing_done, const char* action);

// Starts recording at the current point (a debugger attached), and forgets it all (the
// debugger went). HistoryRecording is true in between.
void HistoryBegin();
void HistoryEnd();
bool HistoryRecording();

// The current point, the first point of the history and the present.
uint64_t HistoryPosition();
uint64_t HistoryStart();
uint64_t HistoryPresent();
bool HistoryInPast();

// Forward runs. The limit of instructions the next run may take before the history must
// look at the machine (its next checkpoint, a host change to load, the present); 0 when it
// need not look.
uint64_t HistoryRunLimit();
// After a forward run has stopped (at its limit or for any other reason): loads a host
// change recorded at this point, takes a checkpoint when one is due, and moves the present
// on. True when a replay has just reached the present.
bool HistoryAfterRun();

// A change the host has just made at the current point. In the past the history after
// this point is discarded first, and *notice says so (else it is left empty).
void HistoryNoteChange(std::string* notice);
// The same for a change that began at point `since` and may have moved the machine on (a
// console command that ran the device): the history after `since` is discarded.
void HistoryNoteChangeSince(uint64_t since, std::string* notice);

// Goes to point `target` (HistoryStart() .. HistoryPresent()). False with the reason when it
// cannot (outside the history, or the device stopped on the way by itself).
bool HistorySeek(uint64_t target, std::string* error);

// Loads the latest checkpoint before `point` (strictly) and gives its point in *start:
// the place a backward search looks at next. False when there is none.
bool HistoryLoadCheckpointBefore(uint64_t point, uint64_t* start);
// The point of that checkpoint, leaving the machine as it is.
bool HistoryCheckpointBefore(uint64_t point, uint64_t* start);

// Runs the machine forward to point `target` with nothing else in the way (the debugger's
// breakpoints and watches are its caller's business); false when it stopped before.
bool HistoryRunTo(uint64_t target);

// "monitor history": the span in instructions and device time, the checkpoints and the
// memory they use.
std::string HistoryDescription();
