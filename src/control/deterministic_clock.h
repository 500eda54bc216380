// Repeatable runs (--deterministic): everything the device would learn from the host's
// clock comes instead from the device clock, the cycle clock at 16.58 MHz (in the classic
// timing the count of executed instructions, with each 10 ms idle step of the STOP wait
// counted as 165,800 cycles).
// The real-time clock reads the device clock from midnight, the STOP wait never lets host
// time count, and input reaches the device only on the emulation thread at given clock
// values (input_player.h). Without it nothing here is in the way.
#pragma once
#include <cstdint>

#include "hardware/hardware.h"

constexpr uint64_t NominalClockHz = SystemClockHz;
constexpr uint64_t IdleStepCycles = NominalClockHz / 100;  // one 10 ms idle step
constexpr uint64_t CyclesPerMillisecond = NominalClockHz / 1000;

// Makes the run repeatable from now on. `paced` keeps the STOP wait's 10 ms host sleeps
// (a window the user watches); headless runs go as fast as the emulator can. `before_idle_
// step` and `after_idle_step` run on the emulation thread at the start of every idle pass
// and after its step. Called while the emulation thread waits, before the device first runs.
void StartDeterministicRun(bool paced, void (*before_idle_step)(), void (*after_idle_step)());
bool DeterministicRun();
// Changes the STOP wait's pacing of a repeatable run (a replay of recorded history goes as
// fast as it can even in a window). While the emulation thread waits.
void SetDeterministicPacing(bool paced);

// The device clock (emulation thread, or any thread while it waits).
uint64_t DeviceClock();

// The real-time clock's time of day at a device clock value: midnight plus the clock's
// seconds.
struct TimeOfDay;
TimeOfDay DeviceTimeOfDay(uint64_t clock);
