// Running Tandemo without a window.
#pragma once
#include <string>

#include "control/command_line.h"

// Start-up as the window would do it, then run until a signal or the time limit; stop,
// save the RAM image and print the instruction summary. Files named without an option are
// installed like those of --install; files handed over by a second `tandemo FILE.prc` are
// installed while it runs. Returns the process status.
int RunHeadless(const CommandLine& cl);

// Reads the settings, sets up the emulator for the command line and starts the periodic
// saves. On a start-up error prints its text and reason to standard error and returns false.
bool StartEmulator(const CommandLine& cl);
// The autosave period of this run: --autosave, else the stored setting.
uint32_t AutosavePeriod(const CommandLine& cl);

// Called every pass of the headless wait loop (about every 10 ms); the debugger uses it
// to take over when the emulation stops. May be null.
extern void (*HeadlessPoll)();
// Called once after start-up, before the emulation is started; returns false to leave it
// stopped (for example when the debugger opens at start-up). May be null.
extern bool (*HeadlessStart)(const CommandLine& cl);
// Work done after start-up and before waiting (installs from the command line). Returns
// false when something failed; the exit status is then 1. May be null.
extern bool (*HeadlessAfterStart)(const CommandLine& cl);
// Called at exit before the emulation is stopped (the debugger ends a run it drives). May
// be null.
extern void (*HeadlessBeforeStop)();
// Work done at exit while the emulation is stopped (the screenshot). May be null.
extern bool (*HeadlessAtExit)(const CommandLine& cl);
// Called at exit once the emulation has stopped, before the RAM image is written: a front
// end that plants words in device memory while the device runs takes them out (the GDB
// server). May be null.
extern void (*HeadlessReleaseDevice)();
// Gives the device time to finish booting before the first work on it after start-up;
// waits only once per run, and not at all when the emulation is stopped.
void WaitForHeadlessBoot();
// Installs a file another `tandemo FILE.prc` handed over while this one runs (the loader
// provides it). May be null.
extern void (*HeadlessHandedFile)(const std::string& path);
// Installs a file of the watched folder that is ready, and settles it (the loader
// provides it). May be null.
extern void (*HeadlessWatchedFile)(const std::string& path);
// The watched folder of the run: --autoload, else the stored setting (empty: none).
std::string AutoloadFolderChoice(const CommandLine& cl);
// Told when the RAM image could not be saved at exit, after the message on standard error
// (the debugger console says so too). May be null.
extern void (*HeadlessSaveFailed)(const char* message);
// Asks the headless wait loop to end (the debugger's end of input does this).
void RequestHeadlessExit();
// True once the run was asked to end (a signal, RequestHeadlessExit).
bool HeadlessExitRequested();
// Given the run's exit status at the very end, returns the one the process ends with (the
// scripts' own status). May be null.
extern int (*HeadlessFinalStatus)(int status);
