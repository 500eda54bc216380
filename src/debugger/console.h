// The debugger console: the one debugger of the program, its input and output channels,
// the prompt loop and its thread.
#pragma once
#include <functional>
#include <string>

#include "debugger/debugger.h"

// The channels the console reads its lines from and writes everything to. Standard input
// and output by default; a window host may give it a console window, tests give strings.
struct ConsoleChannels {
  // Reads one line without its line end; false at the end of input.
  std::function<bool(std::string& line)> read_line;
  // Writes a text unchanged.
  std::function<void(const char* text)> write;
  // Makes written text visible (after the prompt); may be empty.
  std::function<void()> flush;
};
ConsoleChannels StandardConsoleChannels();
// Replaces the channels; call before the first EnterDebugger.
void SetConsoleChannels(ConsoleChannels channels);
// The output routine of the debugger: writes the text to the output channel.
void DebuggerOutput(const char* text);

// Called by the console thread when its input has ended, after it stopped the emulation
// (headless: ends the program). May be null.
extern void (*DebuggerEndOfInput)();

// Entering the debugger (the window's EnterDebugger forwards here through its hook: start-up
// with DebugAtStartup, the menu command, the display tick while the CPU is not running).
// The first call creates the debugger and its console thread. While GDB owns the device
// (debugger/gdb_server.h) it does nothing. Later calls stop the
// emulation: at the prompt that changes nothing; while "g", "t" or "p" runs the CPU they
// end the run (the prompt returns); while the console holds the CPU stopped between its own
// steps they are ignored, so that the display tick never cuts a run short.
void EnterDebugger();
// The user's request to break in (the menu command, Ctrl-C): opens the debugger, or ends
// the run of "g", "t" or "p" so that the prompt returns. Safe in a signal handler once the
// debugger exists.
void DebuggerBreakIn();
// The one debugger of the program (variables, breakpoints, symbols), created at the first
// call; the console and GDB's "monitor" both use it.
Debugger& SharedDebugger();
// True once EnterDebugger has created the console.
bool DebuggerStarted();
// At program exit, before the final EmulatorStop: ends a run of "g", "t" or "p" and waits
// (a few seconds at most) until the console has given the CPU back, so that the run cannot
// start the device again behind the stop.
void EndDebuggerRun();
// A line from elsewhere in the program (the serial link's notices) for the console, shown
// only once it is open. Any thread.
void DebuggerNotice(const char* text);

// The prompt loop: prints ">", reads a line and executes it; an empty line repeats the
// previous one. Lines longer than 999 characters arrive as several lines. Returns at the
// end of input.
void RunCommandLoop(Debugger& dbg, const std::function<bool(std::string&)>& read_line,
                    const std::function<void()>& flush = {});

// What the console thread does: greets, stops the emulation, shows the registers, sets
// _NextDisasm and _NextDump, runs the prompt loop, and at the end of input stops the
// emulation and calls DebuggerEndOfInput.
void RunConsoleSession(Debugger& dbg, const ConsoleChannels& channels);
