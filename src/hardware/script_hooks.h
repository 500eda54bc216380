// Where scripts (src/control/script_runner.h) hook into the device on the emulation thread:
// an alarm at an instruction count that also runs at every idle step, the system calls the
// CPU takes and the bytes the UART sends; and, beside them, the catch of system calls that end
// a repeatable run. Each costs the run loop nothing while unset.
#pragma once
#include <cstdint>

#include "hardware/hardware.h"

// An alarm of its own, at an instruction count (`at_instruction`) or a device clock value
// (`at_clock`), whichever comes first (0: none), that also runs at every idle pass of the
// STOP wait (its function looks at the clock itself). A null `due` clears it. Set on the
// emulation thread or while it waits.
void SetScriptAlarm(uint64_t at_instruction, uint64_t at_clock, HardwareAlarmFunction due);

// Told of every system call the CPU is about to take (its trap word), on the emulation
// thread, inside the TRAP instruction: the stack holds the call's arguments. Only TRAP
// instructions look at it; null when nobody watches. Set while the emulation thread waits.
extern void (*SystemTrapWatcher)(uint16_t trap_word);

// Asked of every system call after SystemTrapWatcher (so a script hears of a call that is
// caught): true when the call is not to happen because the catch has stopped the run on its
// TRAP instruction (CatchCurrentInstruction). The repeatable runs' fault catch sets it;
// null when nothing catches. Set while the emulation thread waits.
extern bool (*SystemTrapCatch)(uint16_t trap_word);

// Told of every byte the device transmits, before the host port takes it (emulation thread,
// set while it waits); null when nobody watches.
extern void (*SerialSentWatcher)(uint8_t byte);
