// The input of a repeatable run: events from a script, from the monkey tester or from the
// window reach the device only on the emulation thread, each at a device clock value, and
// the ones delivered can be recorded as a script. Scheduled events are delivered at the
// first point where the clock has reached theirs: right after an instruction (through the
// hardware alarm) or at the start of an idle pass of the STOP wait. A recorded event carries
// the clock at which it was delivered, so replaying it delivers it at the same point.
#pragma once
#include <cstdint>
#include <vector>

#include "control/input_script.h"

// Starts the repeatable run's input: makes the run deterministic (deterministic_clock.h)
// with this player serving its idle passes. While the emulation thread waits.
void StartRepeatableInput(bool paced);

// Events to deliver, in clock order, after any still waiting. While the emulation waits.
void PlayInputEvents(const std::vector<InputEvent>& events);
// A source that gives the next event when the previous one has been delivered (the monkey
// tester): false when it has no more. Its events must not go back in time. While the
// emulation waits.
using InputSource = bool (*)(InputEvent* next);
void PlayInputFrom(InputSource source);

// An End event reached: with `ends` the run ends there as an instruction limit ends it
// (headless), else the script is just over.
void SetScriptEndEndsRun(bool ends);

// Bytes from the serial link as input (a recorded history, history.h): while on, a byte
// reaches the UART's receiver at a clock value the emulation thread decides and is recorded
// there as a SerialByte event, which replays deliver at the same point; while live input is
// refused (a replay runs) the bytes wait on the link, in order, none lost. While the
// emulation waits.
void RecordSerialInput(bool on);

// From the window thread: delivers the event at the next instruction boundary while the
// device runs (at the clock value reached there). False when the device does not run.
bool SendLiveInput(const InputEvent& event);

// Ends the running device's run at its next instruction boundary with an End event (the
// end of a recording: a stop requested by other means would land on a point a replay does
// not reach the same way). False when the device does not run.
bool EndInputHere();

// Recording of every event delivered from now on (set while the emulation waits), and the
// events recorded so far (read while it waits).
void StartRecordingInput();
std::vector<InputEvent> RecordedInput();

// Going back in time (history.h): the recording is cut to its first `count` events and the
// events still scheduled are dropped (while the emulation waits).
void TruncateRecordedInput(size_t count);
size_t RecordedInputCount();
void ForgetScheduledInput();
// The events scheduled and not yet delivered (while the emulation waits).
std::vector<InputEvent> ScheduledInput();
// While set, input from the window is refused (SendLiveInput gives false): a replay of
// recorded history is running; and what the device transmits on the serial link is not
// sent again. While the emulation waits (LiveInputRefused: any thread).
void RefuseLiveInput(bool refuse);
bool LiveInputRefused();

// Events delivered so far, and whether every scheduled event and the source are spent
// (any thread).
uint64_t InputEventsDelivered();
bool InputPlayed();

// Runs at the start of every idle pass, before that pass's events are delivered (the monkey
// tester takes its snapshots there: a boundary where the CPU sleeps in STOP). Emulation
// thread; set while it waits.
void SetBeforeIdleDelivery(void (*hook)());
