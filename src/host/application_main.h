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

// Ends the process with `status` once ApplicationMain has returned, without taking Qt and the
// libraries it loaded apart: everything the program keeps is written by then, and in a
// desktop session that teardown (the accessibility bus, the platform theme) held the end
// up by seconds. When the program owns the clipboard (a copied screen) it returns instead,
// so that the QApplication's end hands the picture to the desktop's clipboard manager.
void EndWindowProgram(int status);
