// The picture the window would show, written as a PNG file (tandemo --headless --screenshot).
#pragma once
#include "control/command_line.h"

// Renders the device screen in the stored skin and zoom and writes it to cl.screenshot
// (nothing to do when that is empty). False, with a message, when it cannot be written.
bool WriteScreenshot(const CommandLine& cl);
