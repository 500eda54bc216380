// The hardware's sections of a machine snapshot. Each module keeps its own state and lists
// its own fields; the snapshot code only orders, frames and checks the sections. The rules
// of each pair are those of SaveStateFunction and LoadStateFunction (state_stream.h). All
// of them are called only while the emulation thread waits.
#pragma once
#include "hardware/chip_registers.h"
#include "hardware/state_stream.h"

// The load of a section made of ChipRegisters fields: `fields(stream, registers)` lists them;
// they are read into a scratch copy and checked with `valid(copy)`, and only when `apply`
// read again into Chip.
template <class Fields, class Valid>
bool LoadChipFields(StateReader& in, bool apply, Fields fields, Valid valid) {
  StateReader again = in;
  ChipRegisters scratch;
  fields(in, scratch);
  if (!in.Finished() || !valid(scratch)) return false;
  if (apply) fields(again, Chip);
  return true;
}

// The register block: system control, chip selects, PLL, the interrupt controller, ports
// C, F, G, K and M, PWM and the SPI master (register_block.cpp).
void SaveRegisterBlockState(StateWriter& out);
bool LoadRegisterBlockState(StateReader& in, bool apply);

// Timer 1, timer 2 with the hardware tick's countdown and counts, the watchdog and the
// real-time clock (timers.cpp).
void SaveTimerState(StateWriter& out);
bool LoadTimerState(StateReader& in, bool apply);

// The LCD controller's registers (lcd.cpp).
void SaveLcdState(StateWriter& out);
bool LoadLcdState(StateReader& in, bool apply);

// The pen, port D with the buttons, and the typed keys not yet read (input.cpp).
void SaveInputState(StateWriter& out);
bool LoadInputState(StateReader& in, bool apply);

// The UART's registers and the received bytes waiting for it (serial.cpp).
void SaveSerialState(StateWriter& out);
bool LoadSerialState(StateReader& in, bool apply);

// The RAM: its size, then its bytes in device order (memory_banks.cpp). Loading refuses
// another size.
void SaveRamState(StateWriter& out);
bool LoadRamState(StateReader& in, bool apply);
