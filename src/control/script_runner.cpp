// The thread, the lock and the device around the scripts' interpreter.
//
// One lock guards the interpreter. The scripts' thread holds it while a main part runs and
// lets go of it whenever it waits for the device (a run, an installation), so that hooks on
// the emulation thread can take it; it never waits for the emulation thread while holding
// it, and the hooks never wait for anything, so the two cannot block each other.
#include "control/script_runner.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "control/application_loader.h"
#include "control/deterministic_clock.h"
#include "control/emulator.h"
#include "control/headless.h"
#include "control/monkey_tester.h"
#include "control/script_api.h"
#include "control/snapshot.h"
#include "control/text_typing.h"
#include "cpu/cpu.h"
#include "hardware/byte_queue.h"
#include "hardware/hardware.h"
#include "hardware/script_hooks.h"
#include "hardware/host_access.h"
#include "hardware/input.h"
#include "hardware/memory_watch.h"
#include "hardware/planted_words.h"
#include "hardware/serial.h"

void (*ScriptExitHook)() = nullptr;
bool (*ScriptPngWriter)(const std::string&, const uint8_t*, std::string*) = nullptr;
bool (*ScriptPngReader)(const std::string&, uint8_t*, std::string*) = nullptr;

namespace {

constexpr uint64_t FrameCycles = NominalClockHz / 60;
constexpr uint16_t TrapSysAppLaunch = 0xA08E;
// How long the scripts' thread waits for the device between two looks at an interruption.
constexpr uint32_t WaitSliceMs = 10;
// Device time a typed text may take to reach the device, and the time after it.
constexpr uint64_t TypingLimitCycles = NominalClockHz * 30;
constexpr uint64_t TypingSliceCycles = CyclesPerMillisecond * 20;

std::mutex interpreter_lock;
lua_State* state = nullptr;
std::thread script_thread;
std::atomic<bool> driving{false};
std::atomic<bool> hook_stopped{false};
std::atomic<bool> script_done{false};
bool headless_run = false;
std::vector<std::string> script_files;
std::vector<std::string> script_args;
ScriptOutcome final_outcome;

// The scripts' alarm (emulation thread, or any thread while it waits).
struct RunTarget {
  bool active = false;
  bool by_cycles = false;
  uint64_t target = 0;
  bool reached = false;
};
RunTarget run_target;
bool frames_on = false;
uint64_t next_frame = 0;
uint64_t frame_number = 0;

void AlarmDue();

void ArmAlarm() {
  const uint64_t ticks = HardwareInstructionTicks();
  uint64_t at_instruction = 0, at_clock = 0;
  if (run_target.active && !run_target.reached) {
    if (run_target.by_cycles) at_clock = std::max<uint64_t>(run_target.target, 1);
    else at_instruction = std::max(run_target.target, ticks + 1);
  }
  if (frames_on) at_clock = at_clock ? std::min(at_clock, next_frame) : std::max<uint64_t>(next_frame, 1);
  if (!at_instruction && !at_clock) SetScriptAlarm(0, 0, nullptr);
  else SetScriptAlarm(at_instruction, at_clock, AlarmDue);
}

void StopDevice() {
  hook_stopped.store(true);
  RunState.store(RunStopped);
}

// A hook's exit or error in a run the scripts do not drive (after the window's main parts
// returned): the run ends here.
void AfterHook(bool stopped) {
  if (!stopped) return;
  ScriptOutcome outcome = HookOutcome(state);
  if (outcome.end == ScriptEnd::Finished) return;
  if (!driving.load() && outcome.end == ScriptEnd::Error)
    std::fprintf(stderr, "tandemo: script error: %s\n", outcome.message.c_str());
  if (driving.load()) return;
  if (headless_run) RequestHeadlessExit();
  else if (outcome.end == ScriptEnd::Exit && ScriptExitHook) ScriptExitHook();
}

void AlarmDue() {
  const uint64_t now = DeviceClock();
  if (frames_on && now >= next_frame) {
    // Frames keep their cadence; an idle step of the STOP wait may cross at most one.
    next_frame += FrameCycles;
    if (next_frame <= now) next_frame = now + FrameCycles;
    std::lock_guard<std::mutex> lock(interpreter_lock);
    if (state) AfterHook(CallFrameHooks(state, ++frame_number));
  }
  if (run_target.active && !run_target.reached) {
    const uint64_t reached_at = run_target.by_cycles ? now : HardwareInstructionTicks();
    if (reached_at >= run_target.target) {
      run_target.reached = true;
      RunState.store(RunStopped);
    }
  }
  ArmAlarm();
}

// The name of the database a SysAppLaunch call launches: its header begins with the name,
// at the card's base plus the local ID (a handle's master pointer when the ID is odd).
std::string LaunchedName(uint32_t stack_pointer) {
  uint32_t id = DeviceGetLong(stack_pointer + 2);
  uint32_t header = RamBase + (id & ~1u);
  if (id & 1) header = DeviceGetLong(header);
  std::string name;
  for (uint32_t i = 0; i < 32; ++i) {
    if (!DeviceCheckRange(header + i, 1)) break;
    char c = char(DeviceGetByte(header + i));
    if (!c) break;
    name += c;
  }
  return name;
}

void WatchTrap(uint16_t word) {
  std::lock_guard<std::mutex> lock(interpreter_lock);
  if (!state) return;
  const uint32_t sp = Regs.a[7], pc = GetPc();
  bool stopped = false;
  if (word == TrapSysAppLaunch && HasLaunchHooks(state)) stopped = CallLaunchHooks(state, LaunchedName(sp));
  if (!stopped && TrapHooked(state, word)) stopped = CallTrapHooks(state, word, sp, pc);
  AfterHook(stopped);
}

void WatchSerial(uint8_t byte) {
  std::lock_guard<std::mutex> lock(interpreter_lock);
  if (state) AfterHook(CallSerialHooks(state, byte));
}

// The memory hooks' ranges are watches of the scripts' own; the list only grows, so each
// change adds the ranges after the last one set.
size_t ranges_watched = 0;

void WatchMemory(const WatchHit& hit) {
  std::lock_guard<std::mutex> lock(interpreter_lock);
  if (state) AfterHook(CallMemoryHooks(state, hit.address, hit.write, GetPc()));
}

// The real device, reached through the host access operations.
class DeviceMachine : public ScriptMachine {
 public:
  bool Mapped(uint32_t address, uint32_t bytes) override {
    // Bank by bank: a range may cross from one 64 KB bank into another.
    uint64_t at = address, end = uint64_t(address) + bytes;
    while (at < end) {
      uint64_t bank_end = std::min(end, (at | 0xFFFF) + 1);
      if (!DeviceCheckRange(uint32_t(at), uint32_t(bank_end - at))) return false;
      at = bank_end;
    }
    return true;
  }
  uint32_t Read(uint32_t a, int bytes) override {
    return bytes == 1 ? DeviceGetByte(a) & 0xFF : bytes == 2 ? DeviceGetWord(a) & 0xFFFF : DeviceGetLong(a);
  }
  void Write(uint32_t a, int bytes, uint32_t v) override {
    if (bytes == 1) DevicePutByte(a, v & 0xFF);
    else if (bytes == 2) DevicePutWord(a, v & 0xFFFF);
    else DevicePutLong(a, v);
  }
  void GetRegisters(RegisterSnapshot* out) override { GetCpuRegisters(out); }
  void SetRegisters(const RegisterSnapshot& in) override { SetCpuRegisters(&in); }
  bool ReadFrame(uint8_t frame[LcdFrameBytes]) override { return ReadLcdFrame(frame) == LcdPicture::Frame; }
  uint64_t Clock() override { return DeviceClock(); }
  uint64_t Instructions() override { return HardwareInstructionTicks(); }

  const char* Run(uint64_t count, bool cycles) override {
    if (count == 0) return "done";
    run_target = {true, cycles, (cycles ? DeviceClock() : HardwareInstructionTicks()) + count, false};
    hook_stopped.store(false);
    ArmAlarm();
    bool interrupted = false;
    for (;;) {
      // Address hooks are breakpoint words, planted only while the device runs for a script.
      const std::vector<Planted> planted = PlantAddressHooks();
      {
        UnlockedInterpreter unlocked;
        EmulatorGo();
        while (!EmulatorWaitStoppedFor(WaitSliceMs)) {
          if (TypingUnderway()) ContinueTyping();
          if (ScriptInterrupted(state) || (headless_run && HeadlessExitRequested())) {
            interrupted = true;
            EmulatorStop();
            break;
          }
        }
      }
      for (const Planted& p : planted) RestorePlantedWord(p.address, p.word);
      const uint32_t pc = GetPc();
      if (interrupted || run_target.reached || hook_stopped.load() ||
          EmulatorGetRunState() != RunBreakpoint ||
          std::none_of(planted.begin(), planted.end(), [&](const Planted& p) { return p.address == pc; }))
        break;
      if (CallAddressHooks(state, pc)) break;
      // The instruction under the hook, then on with the run.
      {
        UnlockedInterpreter unlocked;
        EmulatorStep();
        EmulatorWaitStopped();
      }
      if (run_target.reached || hook_stopped.load() || EmulatorGetRunState() > RunStopped) break;
    }
    const bool reached = run_target.reached;
    run_target.active = false;
    ArmAlarm();
    if (interrupted) return "interrupted";
    if (reached) return "done";
    const int32_t run_state = EmulatorGetRunState();
    if (hook_stopped.load()) return "stopped";
    if (run_state >= RunException) return "fault";
    if (run_state == RunBreakpoint) return "breakpoint";
    return "stopped";
  }
  std::string FaultText() override { return DeviceFaultText(); }
  void Reset() override { EmulatorReset(); }
  void Pen(bool down, int x, int y) override { PenEvent(down, x, y); }
  void Button(int index, bool down) override { ButtonEvent(down, index); }
  void HotSync(bool down) override { HotSyncButton(down); }

  bool Type(const std::string& text, std::string* error) override {
    if (!StartTyping(ToDeviceText(text))) {
      *error = TypingBusyMessage;
      return false;
    }
    uint64_t spent = 0;
    for (;;) {
      ContinueTyping();
      if (!TypingUnderway() && KeyQueue.Count() == 0) break;
      if (spent >= TypingLimitCycles) {
        StopTyping();
        *error = "the device did not take the typed text in 30 seconds";
        return false;
      }
      if (std::strcmp(Run(TypingSliceCycles, true), "done")) return true;
      spent += TypingSliceCycles;
    }
    return true;
  }

  bool Install(const std::string& path, std::string* error) override {
    LoadResult result;
    {
      UnlockedInterpreter unlocked;
      EmulatorGo();
      result = InstallApplicationFile(path);
      EmulatorStop();
    }
    if (!result.installed) *error = result.message;
    return result.installed;
  }
  bool SaveState(const std::string& path, std::string* error) override { return SaveSnapshot(path, error); }
  bool LoadState(const std::string& path, std::string* error) override {
    bool loaded = LoadSnapshot(path, error);
    ArmAlarm();  // the snapshot brought its own instruction count
    return loaded;
  }
  bool SavePng(const std::string& path, const uint8_t frame[LcdFrameBytes], std::string* error) override {
    if (!ScriptPngWriter) {
      *error = "this build of Tandemo cannot write PNG pictures";
      return false;
    }
    return ScriptPngWriter(path, frame, error);
  }
  bool LoadPng(const std::string& path, uint8_t frame[LcdFrameBytes], std::string* error) override {
    if (!ScriptPngReader) {
      *error = "this build of Tandemo cannot read PNG pictures";
      return false;
    }
    return ScriptPngReader(path, frame, error);
  }
  void StopRun() override { StopDevice(); }
  void HooksChanged() override {
    // Called with the interpreter locked; the device stands still or the caller is a hook
    // on the emulation thread.
    SystemTrapWatcher = HasTrapHooks(state) || HasLaunchHooks(state) ? WatchTrap : nullptr;
    SerialSentWatcher = HasSerialHooks(state) ? WatchSerial : nullptr;
    const std::vector<MemoryWatch> ranges = HookedRanges(state);
    if (ranges.size() > ranges_watched) {
      SetWatchHitHandler(WatchByScript, WatchMemory);
      for (; ranges_watched < ranges.size(); ++ranges_watched) AddMemoryWatch(ranges[ranges_watched]);
    }
    if (HasFrameHooks(state) && !frames_on) {
      frames_on = true;
      next_frame = DeviceClock() + FrameCycles;
      if (EmulatorIsStopped()) ArmAlarm();
    }
  }

 private:
  struct Planted {
    uint32_t address;
    uint16_t word;
  };
  std::vector<Planted> PlantAddressHooks() {
    std::vector<Planted> planted;
    for (uint32_t a : HookedAddresses(state)) {
      uint16_t* p = DeviceTranslate(a);
      if (!p) continue;
      planted.push_back({a, *p});
    }
    for (const Planted& p : planted) PlantWord(p.address, BreakpointWord);
    return planted;
  }
  // Lets go of the interpreter while the device runs, and takes it back.
  struct UnlockedInterpreter {
    UnlockedInterpreter() { interpreter_lock.unlock(); }
    ~UnlockedInterpreter() { interpreter_lock.lock(); }
  };
};

DeviceMachine machine;

void PrintOutcome(const ScriptOutcome& outcome) {
  if (outcome.end == ScriptEnd::Error)
    std::fprintf(stderr, "tandemo: script error: %s\n", outcome.message.c_str());
  else if (outcome.end == ScriptEnd::Interrupted)
    std::fprintf(stderr, "tandemo: the script was interrupted\n");
}

// The scripts' thread: each main part in turn, the device held meanwhile.
void RunScripts() {
  std::unique_lock<std::mutex> lock(interpreter_lock);
  ScriptOutcome outcome;
  for (const std::string& file : script_files) {
    outcome = RunScriptFile(state, file);
    if (outcome.end != ScriptEnd::Finished) break;
  }
  PrintOutcome(outcome);
  final_outcome = outcome;
  driving.store(false);
  script_done.store(true);
  lock.unlock();
  if (headless_run) RequestHeadlessExit();
  else if (outcome.end == ScriptEnd::Exit && ScriptExitHook) ScriptExitHook();
  else if (outcome.end != ScriptEnd::Interrupted && !hook_stopped.load()) EmulatorGo();
}

bool OpenInterpreter(const CommandLine& cl) {
  script_files = cl.scripts;
  script_args = cl.script_args;
  state = OpenScriptState(&machine, script_args);
  if (!state) {
    std::fprintf(stderr, "tandemo: cannot start the Lua interpreter\n");
    return false;
  }
  // A fault of the device ends a script's run ("fault") instead of the device's own handler.
  CatchDeviceFaults();
  return true;
}

void StartScriptThread() {
  driving.store(true);
  script_thread = std::thread(RunScripts);
}

// ---- The headless run.
bool (*headless_start_before)(const CommandLine&) = nullptr;
bool (*headless_after_start_before)(const CommandLine&) = nullptr;
void (*headless_before_stop_before)() = nullptr;
void (*headless_poll_before)() = nullptr;

bool HoldAtStart(const CommandLine& cl) {
  // The debugger's or GDB server's start-up still happens; the device waits for the script.
  if (headless_start_before) headless_start_before(cl);
  return false;
}

bool StartAfterInstalls(const CommandLine& cl) {
  bool ok = true;
  // The command line's own work needs a running device; without any, the device waits at
  // its reset for the script, so that a run is the same every time.
  const bool work = !cl.install.empty() || cl.type_set || cl.list_databases ||
                    !cl.exports.empty() || !cl.backup.empty();
  if (work) EmulatorGo();
  if (headless_after_start_before) ok = headless_after_start_before(cl);
  if (work) EmulatorStop();
  if (!OpenInterpreter(cl)) return false;
  StartScriptThread();
  return ok;
}

void PollUnlessDriven() {
  if (headless_poll_before && !ScriptsDriveDevice() && !state) headless_poll_before();
}

void EndBeforeStop() {
  EndScripts();
  if (headless_before_stop_before) headless_before_stop_before();
}

int ScriptStatus(int status) {
  if (final_outcome.end == ScriptEnd::Finished) return status;
  return final_outcome.status != 0 ? final_outcome.status : status;
}

}  // namespace

void AttachScriptsToHeadless(const CommandLine& cl) {
  if (cl.scripts.empty()) return;
  headless_run = true;
  headless_start_before = HeadlessStart;
  headless_after_start_before = HeadlessAfterStart;
  headless_before_stop_before = HeadlessBeforeStop;
  headless_poll_before = HeadlessPoll;
  HeadlessStart = HoldAtStart;
  HeadlessAfterStart = StartAfterInstalls;
  HeadlessBeforeStop = EndBeforeStop;
  HeadlessPoll = PollUnlessDriven;
  HeadlessFinalStatus = ScriptStatus;
}

void StartWindowScripts(const CommandLine& cl) {
  if (cl.scripts.empty()) return;
  EmulatorStop();
  if (!OpenInterpreter(cl)) {
    EmulatorGo();
    return;
  }
  StartScriptThread();
}

void EndScripts() {
  if (!state) return;
  InterruptScript(state);
  if (script_thread.joinable()) {
    // A main part waiting for the device is let go by the interruption; one running Lua
    // sees it at its next instruction.
    script_thread.join();
  }
  // The watchers and the alarm are changed only while the emulation thread waits.
  EmulatorStop();
  std::lock_guard<std::mutex> lock(interpreter_lock);
  SystemTrapWatcher = nullptr;
  SerialSentWatcher = nullptr;
  ClearMemoryWatches(WatchByScript);
  SetWatchHitHandler(WatchByScript, nullptr);
  ranges_watched = 0;
  SetScriptAlarm(0, 0, nullptr);
  frames_on = false;
  CloseScriptState(state);
  state = nullptr;
}

bool ScriptsDriveDevice() { return driving.load(); }
