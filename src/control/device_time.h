// The device's timing model and speed for a run, from the command line and the settings.
#pragma once
#include "control/command_line.h"
#include "control/settings.h"

// Chooses the timing model (--timing, else the stored setting) and the speed (--speed, else
// the stored setting in the window and max headless). Called before the machine is built.
void ChooseDeviceTime(const CommandLine& cl, const Settings& settings, bool window);
