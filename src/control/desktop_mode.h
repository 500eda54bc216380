// The desktop mode (--desktop, the desktop entry's way of starting Tandemo): the RAM images
// and working files live in the user's data folder instead of the current folder, and the
// user's ROM is looked for there as pilot.rom; without one the installed demo firmware runs
// and the user is told, once, how to use their own ROM.
//
// Operations: PrepareStartUp, EnterDesktopMode, DesktopRunsDemoFirmware, DemoFirmwareNotice,
// TakeDemoNoticeTurn.
#pragma once
#include <string>

#include "control/command_line.h"

// What every start does before the emulator is set up: the desktop mode when asked for, then
// files named on the command line are handed to a Tandemo already running on the same
// folder. Returns the exit status when the program is to end now (handed over: 0; an error,
// with its message on standard error: 1), else -1.
int PrepareStartUp(CommandLine& cl);

// Makes the command line's file paths absolute, creates the data folder (private to the
// user) and makes it the current folder; without --rom and without pilot.rom there, names
// the installed demo firmware as the ROM. False, with a message, when the folder cannot be
// made or entered.
bool EnterDesktopMode(CommandLine& cl, std::string* error);
// True when EnterDesktopMode chose the demo firmware.
bool DesktopRunsDemoFirmware();
// How to run one's own ROM, naming the data folder.
std::string DemoFirmwareNotice();
// True the first time it is asked for this data folder (it then remembers the answer in a
// small file there): the notice is shown once.
bool TakeDemoNoticeTurn();
