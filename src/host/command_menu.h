// The command menu (right button or F10) and the recent-application list.
#pragma once
#include <QString>

#include "control/settings.h"

class QMenu;
class QWidget;

enum Command {
  CmdReset = 1001,
  CmdHotSync = 1002,
  CmdLoadOther = 1003,
  CmdDebugger = 1004,
  CmdExit = 1005,
  CmdAbout = 1006,
  CmdProperties = 1007,
  CmdSaveState = 1101,
  CmdLoadState = 1102,
  CmdSaveScreenshot = 1301,
  CmdCopyScreen = 1302,
  CmdRecent = 2000,  // + entry 0..4
};

// The menu as it is shown; each action carries its command in data().
QMenu* BuildCommandMenu(QWidget* parent, const Settings& settings);

// "&1 path": the path's own ampersands are shown as themselves.
QString RecentMenuText(int index, const char* path);

// Moves a successfully installed path to the top of the list (an entry equal to it, ignoring
// the case of A to Z, leaves its old place; otherwise the oldest entry drops off). A path
// too long for an entry leaves the list as it is.
void AddRecentApp(Settings& settings, const char* path);
