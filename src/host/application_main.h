// The program with its window: start-up, the window's event loop, shutdown.
#pragma once
#include "control/command_line.h"

// Reads the settings, sets up the emulator (a start-up error shows its message box and
// returns 1), shows the display window and runs the event loop on this, the main thread,
// until the window closes; then stops the emulation and writes the RAM image. Needs the
// QApplication to exist.
int ApplicationMain(const CommandLine& cl);

// The exit save in the window program: on failure the user is told why and chooses to try
// again, to save the image to another file, or to end without saving. False when the RAM
// was not saved anywhere.
bool SaveRamImageAskingUser();
