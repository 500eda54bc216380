// The monkey tester limited to one installed application: the application is found in
// the device's own database list, and a small launch loop is put on the device's stack at
// its first system call. The loop launches the application through the device's own
// SysAppLaunch call and, whenever the application returns (the user's events left it), at
// once launches it again, so that every further event reaches the application. The loop is
// device code in device memory: snapshots hold it, and a replayed script relaunches the
// application at the same instructions without anything from the host. The loop also
// counts the relaunches in a word of its own, which the summary reports.
//
// Operations: LimitMonkeyToApplication, MonkeyApplicationRelaunches,
// MonkeyApplicationSummary, FindApplication.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "control/database_transfer.h"

// The Palm OS system call that runs an application.
constexpr uint16_t TrapSysAppLaunch = 0xA08E;

// The application among `databases` that `name` names: an application whose name is
// `name`, else one whose four-character creator is `name`. Null when none.
const DeviceDatabase* FindApplication(const std::vector<DeviceDatabase>& databases,
                                      const std::string& name);

// Starts the waiting device, stops it at its first system call, finds `name` and puts the
// launch loop in place there; the device is left stopped, to run on from the loop. False
// with the reason (no such application, the device reached no system call): the device
// then did not run anything of the loop. Before the monkey starts, in a repeatable run.
bool LimitMonkeyToApplication(const std::string& name, std::string* error);

// How often the application has been launched again since the loop started (the device
// must be stopped); 0 without a loop.
uint32_t MonkeyApplicationRelaunches();

// ", 3 relaunches of NAME" for the monkey's summary line, or ", the launches of NAME ended
// when one failed" once a failed launch has left the loop; empty without a loop.
std::string MonkeyApplicationSummary();
