#include "debugger/console.h"

#include <chrono>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>

#include "control/emulator.h"
#include "control/problem_report.h"
#include "debugger/breakpoints.h"
#include "debugger/disassembler.h"
#include "debugger/gdb_server.h"
#include "debugger/display.h"
#include "debugger/symbols.h"

void (*DebuggerEndOfInput)() = nullptr;

namespace {

ConsoleChannels channels = StandardConsoleChannels();
Debugger* the_debugger = nullptr;  // created once, never destroyed
std::atomic<bool> console_started{false};

}  // namespace

ConsoleChannels StandardConsoleChannels() {
  ConsoleChannels c;
  c.read_line = [](std::string& line) { return bool(std::getline(std::cin, line)); };
  c.write = [](const char* text) { std::fputs(text, stdout); };
  c.flush = [] { std::fflush(stdout); };
  return c;
}

void SetConsoleChannels(ConsoleChannels c) { channels = std::move(c); }

void DebuggerOutput(const char* text) {
  if (channels.write) channels.write(text);
}

void RunCommandLoop(Debugger& dbg, const std::function<bool(std::string&)>& read_line,
                    const std::function<void()>& flush) {
  std::string last;     // the last executed line
  std::string pending;  // the rest of an overlong input line
  bool more = false;
  for (;;) {
    DebuggerPrint(dbg, ">");
    if (flush) flush();
    std::string line;
    if (more) {
      line = std::move(pending);
      pending.clear();
      more = false;
    } else if (!read_line(line)) {
      DebuggerPrint(dbg, "\n");
      return;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > CommandLineSize - 1) {
      pending = line.substr(CommandLineSize - 1);
      line.resize(CommandLineSize - 1);
      more = true;
    }
    if (!line.empty()) last = line;
    ExecuteCommandLine(dbg, last.c_str());
  }
}

void RunConsoleSession(Debugger& dbg, const ConsoleChannels& c) {
  DebuggerPrint(dbg, "debugging...\n");
  EmulatorStop();
  PrepareDisassembler();
  uint32_t pc = 0;
  ShowRegisters(dbg, &pc);
  SetNumberVariable(dbg, "_NextDisasm", pc);
  SetNumberVariable(dbg, "_NextDump", 0);
  RunCommandLoop(dbg, c.read_line, c.flush);
  EmulatorStop();
  if (c.flush) c.flush();
  if (DebuggerEndOfInput) DebuggerEndOfInput();
}

bool DebuggerStarted() { return console_started; }

void EndDebuggerRun() {
  if (!console_started) return;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (DebuggerIsRunning() && std::chrono::steady_clock::now() < end) {
    RequestDebuggerBreak();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void DebuggerNotice(const char* text) {
  if (!console_started) return;
  DebuggerOutput(text);
  DebuggerOutput("\n");
}

void DebuggerBreakIn() {
  if (!console_started) EnterDebugger();
  else RequestDebuggerBreak();
}

Debugger& SharedDebugger() {
  static std::mutex creating;
  std::lock_guard<std::mutex> lock(creating);
  if (!the_debugger) {
    LoadRomSymbolMapIfPresent();
    the_debugger = CreateDebugger(DebuggerOutput).release();
    AssertMsg(the_debugger != nullptr, "Couldn't create the debugger");
  }
  return *the_debugger;
}

void EnterDebugger() {
  // While a GDB client holds the device, its stops are GDB's.
  if (GdbOwnsDevice()) return;
  if (console_started) {
    // At the prompt the CPU is already stopped. While "g", "t" or "p" drives the CPU, a
    // call while it runs is the user breaking in (the window's display tick calls only when
    // the CPU is not running); a call while the console holds the CPU stopped between two
    // of its own steps is the display tick, which must not cut the run short.
    if (!DebuggerIsRunning()) EmulatorStop();
    else if (EmulatorGetRunState() == RunRunning) RequestDebuggerBreak();
    return;
  }
  SharedDebugger();
  try {
    std::thread([] { RunConsoleSession(*the_debugger, channels); }).detach();
    console_started = true;
  } catch (const std::system_error&) {
    AssertMsg(false, "Couldn't create the debugger thread");
  }
}
