// Scripts named with --script: one Lua interpreter for the device (script_api.h), its main
// parts run one after another on a thread of their own while the emulation thread waits
// (the machine stands still between two instructions), and its hooks run on the emulation
// thread where the run loop already stops: inside a system call's TRAP instruction, at the
// scripts' alarm, at a byte the UART sends, at the boundary after a watched access
// (memory_watch.h). Nothing here runs, and nothing costs the run
// loop anything, unless the user names a script.
//
// Operations: AttachScriptsToHeadless, StartWindowScripts, EndScripts, ScriptsDriveDevice,
// ScriptPngWriter, ScriptPngReader.
#pragma once
#include <cstdint>
#include <string>

#include "control/command_line.h"
#include "hardware/lcd.h"

// Makes `tandemo --headless --script FILE` hold the device at its reset, run the scripts
// once the command line's installs are done, and end the run when the last script ends,
// with the scripts' status (0, the status of tandemo.exit, or 1 after a Lua error).
void AttachScriptsToHeadless(const CommandLine& cl);
// Starts the scripts beside the window (the device runs once they return).
void StartWindowScripts(const CommandLine& cl);
// Interrupts a script still running, waits for it and closes the interpreter (at exit,
// before the emulation is stopped).
void EndScripts();
// True while a script's main part drives the device: its stops are its own, the debugger
// does not open on them.
bool ScriptsDriveDevice();

// Beside the window, tandemo.exit ends the program as the menu's Exit does; the host sets
// this (the window's close). May be null.
extern void (*ScriptExitHook)();

// The PNG pictures of the screen; the host fills these in (Qt's image files). Null: the
// build cannot read or write pictures, and the script is told so.
extern bool (*ScriptPngWriter)(const std::string& path, const uint8_t frame[LcdFrameBytes],
                               std::string* error);
extern bool (*ScriptPngReader)(const std::string& path, uint8_t frame[LcdFrameBytes],
                               std::string* error);
