// The emulation thread and the control operations around it.
#include "control/emulator.h"

#include <thread>

#include "control/event.h"
#include "cpu/cpu.h"
#include "hardware/hardware.h"
#include "hardware/memory.h"

RunStateWord RunState{RunReset};
std::atomic<int32_t> ResetRequest{0};

namespace {

// Created once and never destroyed: the detached emulation thread may still wait on them
// while the process ends.
Event& StartEvent = *new Event(false);   // auto-reset: releases the emulation thread once
Event& StoppedEvent = *new Event(true);  // manual-reset: signalled exactly while it waits
EmulationHooks hooks = {CpuRun, CpuReset};
bool thread_started = false;

void EmulationThread() {
  for (;;) {
    StartEvent.Wait();
    for (;;) {
      hooks.run();
      if (!ResetRequest.load()) break;
      ResetRequest.store(0);
      hooks.reset();
      RunState.store(RunRunning);
    }
    StoppedEvent.Set();
  }
}

}  // namespace

void SetEmulationHooks(EmulationHooks h) { hooks = h; }

void StartEmulationThread() {
  if (thread_started) return;
  thread_started = true;
  // The thread begins in RunReset; set here, before it exists, so that a control
  // operation issued at once can never be overwritten by the new thread.
  RunState.store(RunReset);
  StoppedEvent.Set();
  std::thread(EmulationThread).detach();
}

int EmulatorInit(uint32_t ram_kb) {
  if (int error = MemoryInit(ram_kb)) return error;
  SerialInit();
  HardwareReset();
  CpuReset();
  StartEmulationThread();
  return 0;
}

bool EmulatorIsStopped() { return StoppedEvent.IsSet(); }

void EmulatorGo() {
  if (!EmulatorIsStopped()) return;
  StoppedEvent.Reset();
  RunState.store(RunRunning);
  StartEvent.Set();
}

void EmulatorStep() {
  if (!EmulatorIsStopped()) return;
  StoppedEvent.Reset();
  SpecialFlags.fetch_or(FlagBreak);
  RunState.store(RunRunning);
  StartEvent.Set();
}

void EmulatorStop() {
  RunState.store(RunStopped);
  StoppedEvent.Wait();
}

void EmulatorWaitStopped() { StoppedEvent.Wait(); }

bool EmulatorWaitStoppedFor(uint32_t milliseconds) {
  return StoppedEvent.WaitFor(std::chrono::milliseconds(milliseconds));
}

void EmulatorReset() {
  if (EmulatorIsStopped()) {
    hooks.reset();
    return;
  }
  RunState.store(RunStopped);
  ResetRequest.store(1);
}

int32_t EmulatorGetRunState() { return RunState.load(); }
