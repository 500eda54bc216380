// Connects the window host to the debugger, the problem reports and the headless runner.
#pragma once

// The hooks the window program sets before anything runs.
void ConnectHostToCore();
// The services of the headless runner (debugger console, --install).
void ConnectHeadlessServices();
