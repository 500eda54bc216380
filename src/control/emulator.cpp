// The emulation thread and the control operations around it.
#include "control/emulator.h"

#include <condition_variable>
#include <mutex>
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

// What a pending reset request leads to. A reset asked for while the device runs is carried
// out by the emulation thread, which then runs on; a stop asked for after it (or a reset
// asked for while a stop is already on its way) makes the thread stop after the reset.
enum : int32_t { NoReset = 0, ResetAndRun = 1, ResetAndStop = 2 };

// Orders the requests of other threads against the emulation thread taking up a reset, so
// that a stop can never be swallowed by a reset that restarts the run. Never held by the
// run loop itself, which reads RunState directly, nor during the reset.
std::mutex& RequestLock = *new std::mutex;

// The paused work: one request at a time, served by the emulation thread.
std::mutex pause_turn;                     // callers of EmulatorRunPaused take turns
std::mutex pause_mutex;                    // guards the three below
std::condition_variable pause_done;
const std::function<void()>* pause_work = nullptr;  // the waiting request, if any
bool pause_served = false;
bool pause_ran = false;
std::atomic<int> host_calls{0};

// In a copy of the process (fork) there is no emulation thread: runs happen on the calling
// thread, and the events and locks the threads share are left alone.
bool runs_on_caller = false;

// One run, to its stop, with the resets asked for on the way.
void RunToStop() {
  for (;;) {
    hooks.run();
    {
      std::lock_guard<std::mutex> lock(RequestLock);
      if (ResetRequest.load() == NoReset) break;
    }
    // The request stays set during the reset: a stop asked for meanwhile turns it into
    // ResetAndStop, and the run state is judged "running" until then.
    hooks.reset();
    std::lock_guard<std::mutex> lock(RequestLock);
    if (ResetRequest.exchange(NoReset) == ResetAndStop) {
      RunState.store(RunStopped);
      break;
    }
    RunState.store(RunRunning);
  }
}

void EmulationThread() {
  for (;;) {
    StartEvent.Wait();
    RunToStop();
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

void EmulatorHoldLocks() { RequestLock.lock(); }
void EmulatorReleaseLocks() { RequestLock.unlock(); }
void EmulatorRunOnThisThread() { runs_on_caller = true; }

bool EmulatorIsStopped() { return runs_on_caller || StoppedEvent.IsSet(); }

void EmulatorGo() {
  if (runs_on_caller) {
    RunState.store(RunRunning);
    RunToStop();
    return;
  }
  if (!EmulatorIsStopped()) return;
  StoppedEvent.Reset();
  RunState.store(RunRunning);
  StartEvent.Set();
}

void EmulatorStep() {
  if (runs_on_caller) {
    SpecialFlags.fetch_or(FlagBreak);
    EmulatorGo();
    return;
  }
  if (!EmulatorIsStopped()) return;
  StoppedEvent.Reset();
  SpecialFlags.fetch_or(FlagBreak);
  RunState.store(RunRunning);
  StartEvent.Set();
}

void EmulatorStop() {
  {
    std::lock_guard<std::mutex> lock(RequestLock);
    RunState.store(RunStopped);
    int32_t run_on = ResetAndRun;
    ResetRequest.compare_exchange_strong(run_on, ResetAndStop);
  }
  EmulatorWaitStopped();
}

void EmulatorWaitStopped() {
  if (!runs_on_caller) StoppedEvent.Wait();
}

bool EmulatorWaitStoppedFor(uint32_t milliseconds) {
  return runs_on_caller || StoppedEvent.WaitFor(std::chrono::milliseconds(milliseconds));
}

void EmulatorReset() {
  if (EmulatorIsStopped()) {
    hooks.reset();
    return;
  }
  std::lock_guard<std::mutex> lock(RequestLock);
  // A stop already on its way (asked for, or a breakpoint) stays a stop after the reset.
  const bool stopping = RunState.load() > RunRunning && ResetRequest.load() != ResetAndRun;
  RunState.store(RunStopped);
  ResetRequest.store(stopping ? ResetAndStop : ResetAndRun);
}

int32_t EmulatorGetRunState() {
  std::lock_guard<std::mutex> lock(RequestLock);
  const int32_t state = RunState.load();
  // While a reset of the running device is on its way, the run loop is only being left to
  // carry it out: the device has not stopped.
  if ((state == RunStopped || state == RunReset) && ResetRequest.load() == ResetAndRun)
    return RunRunning;
  return state;
}
bool EmulatorRunPaused(const std::function<void()>& work, uint32_t limit_ms) {
  std::lock_guard<std::mutex> turn(pause_turn);
  if (EmulatorIsStopped() || host_calls.load() > 0) return false;
  std::unique_lock<std::mutex> lock(pause_mutex);
  pause_work = &work;
  pause_served = pause_ran = false;
  SpecialFlags.fetch_or(FlagHostPause);
  bool served = pause_done.wait_for(lock, std::chrono::milliseconds(limit_ms),
                                    [] { return pause_served; });
  // Not served in time: the request is withdrawn; a later boundary finds nothing to do.
  pause_work = nullptr;
  return served && pause_ran;
}

void EmulatorServePause() {
  SpecialFlags.fetch_and(~uint32_t(FlagHostPause));
  std::lock_guard<std::mutex> lock(pause_mutex);
  if (!pause_work) return;
  // A device call that began after the request was made has the machine mid-change.
  if (host_calls.load() == 0) {
    (*pause_work)();
    pause_ran = true;
  }
  pause_work = nullptr;
  pause_served = true;
  pause_done.notify_all();
}

void EmulatorBeginHostCall() { host_calls.fetch_add(1); }
void EmulatorEndHostCall() { host_calls.fetch_sub(1); }
bool EmulatorInHostCall() { return host_calls.load() > 0; }
