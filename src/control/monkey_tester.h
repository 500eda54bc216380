// The monkey tester: from a seed, random input weighted like a person's use (mostly taps
// and short strokes on the screen and the writing area, some buttons and typed characters,
// with pauses between them), played into a repeatable run. When the device faults (a
// bus error, an address error, an illegal instruction, a privilege violation, an
// unimplemented A- or F-line instruction, the breakpoint word, a PC with no memory, or a
// fatal alert: the system call that shows a fatal error and ends the application) the run
// stops there, and the script of the events since a snapshot taken shortly before is
// written with that snapshot, so that `tandemo --replay` reaches the same fault at the
// same instruction.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// The user actions of a monkey run when --events does not say.
constexpr uint64_t DefaultMonkeyActions = 1000;

// The exception vectors that stop a run driven by input scripts, as the debugger's stops
// do, instead of being taken by the device.
void CatchDeviceFaults();
// In a repeatable run, also the fatal alert calls (SysFatalAlert, ErrDisplayFileLineMsg):
// the device stops on their TRAP instruction before they are made. A script's trap hooks
// still hear of the call first.
void CatchFatalAlerts();
// A stopped device's fault in words ("illegal instruction at PC 10c01234, instruction 123",
// counted as the hardware counts them since start-up, snapshots included),
// or empty when the device has not stopped by itself.
std::string DeviceFaultText();
// The fault of a device that has stopped by itself, in words ("bus error", "fatal alert"),
// and its PC (a fatal alert's is its TRAP instruction's);
// empty when it has not.
std::string DeviceFaultKind();
uint32_t DeviceFaultPc();

// Plays `actions` user actions from `seed` into the repeatable run (started already), then
// ends the script a second of device time later. Fault files are named after the seed in
// `folder`. While the emulation waits, before it runs.
void StartMonkey(uint64_t seed, uint64_t actions, const std::string& folder);
bool MonkeyActive();
// Called once the device has stopped by itself: writes the fault's script and snapshot and
// tells `out` how to replay it. False when they could not be written.
bool ReportMonkeyFault(FILE* out);
// The user actions and the events (pen, buttons, keys) sent so far.
void MonkeyCounts(uint64_t* actions, uint64_t* events);
// "monkey: seed S, A actions in N events sent, F faults found, final screen hash XXXXXXXX".
std::string MonkeySummary();
// The script name a fault of `seed` is written to.
std::string MonkeyFaultScript(const std::string& folder, uint64_t seed);
