/*
 * Builds the command menu, runs it and carries out the chosen command, and keeps the
 * recent-application list the menu shows. Commands travel as numbers in the actions' data;
 * ShowCommandMenu reads the number back after the menu closes and passes it to HandleCommand. The
 * switch there deals with the fixed commands, then the number is offered to HandleDataCommand and
 * last treated as a recent entry, CmdRecent plus the index. A recent file that installs moves to
 * the top through AddRecentApp.
 */
#include "host/command_menu.h"

#include <QMenu>
#include <cstring>
#include <memory>

#include "control/deterministic_clock.h"
#include "control/emulator.h"
#include "control/history.h"
#include "control/input_player.h"
#include "debugger/gdb_server.h"
#include "host/about_dialog.h"
#include "host/database_dialogs.h"
#include "host/debugger_console.h"
#include "host/display_window.h"
#include "host/host_device.h"
#include "host/message_boxes.h"
#include "host/properties_dialog.h"
#include "host/snapshot_commands.h"
#include "host/screenshot.h"

namespace {

constexpr const char* HotSyncRefusedNotice =
    "The HotSync button was not pressed: the device is stopped or is replaying its recorded "
    "history for a GDB client. Press it again once the device runs.";

QAction* AddCommand(QMenu* menu, const QString& text, int command) {
  QAction* action = menu->addAction(text);
  action->setData(command);
  return action;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameIgnoringAsciiCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (AsciiLower(*a) != AsciiLower(*b)) return false;
  // The loop stops at the first end of either text, so equality needs both to end here: ab and abc
  // differ.
  return *a == *b;
}

}  // namespace

QString RecentMenuText(int index, const char* path) {
  QString shown = QString::fromLocal8Bit(path);
  shown.replace('&', "&&");
  shown.replace('\t', ' ');  // a tab would start the shortcut column
  // The path goes in last, so a percent sign in it is not taken for a place marker. Index 0 and
  // /a&b give &1 /a&&b.
  return QString("&%1 %2").arg(index + 1).arg(shown);
}

QMenu* BuildCommandMenu(QWidget* parent, const Settings& settings) {
  auto* menu = new QMenu(parent);
  menu->setObjectName("CommandMenu");
  AddCommand(menu, "&Reset", CmdReset);
  AddCommand(menu, "&HotSync", CmdHotSync);

  QMenu* load = menu->addMenu("&Load app");
  load->setObjectName("LoadAppMenu");
  int added = 0;
  for (int i = 0; i < RecentAppCount && settings.PrcMru[i][0]; ++i, ++added)
    AddCommand(load, RecentMenuText(i, settings.PrcMru[i]), CmdRecent + i);
  if (!added) load->addAction("(Empty)")->setEnabled(false);
  load->addSeparator();
  AddCommand(load, "&Other...", CmdLoadOther);

  AddCommand(menu, "&Debugger", CmdDebugger);
  AddCommand(menu, "E&xit", CmdExit);
  AddCommand(menu, "&About Tandemo", CmdAbout);
  menu->addSeparator();
  AddCommand(menu, "&Properties", CmdProperties);
  AddDataCommands(menu);
  menu->addSeparator();
  AddCommand(menu, "Sa&ve state...", CmdSaveState);
  AddCommand(menu, "L&oad state...", CmdLoadState);
  menu->addSeparator();
  AddCommand(menu, "Save &screenshot...", CmdSaveScreenshot);
  AddCommand(menu, "&Copy screen", CmdCopyScreen);
  return menu;
}

void AddRecentApp(Settings& settings, const char* path) {
  if (!path || !path[0] || std::strlen(path) >= size_t(SettingsTextSize)) return;
  // Ends at the matching entry or, without a match, at the last one, which is then overwritten.
  // With A B C D E, adding C stops at 2 and gives C A B D E; adding F stops at 4 and gives F A B C
  // D.
  int i = 0;
  while (i < RecentAppCount - 1 && !SameIgnoringAsciiCase(settings.PrcMru[i], path)) ++i;
  // The path may be one of the entries that move; copy it first.
  char copy[SettingsTextSize];
  std::strcpy(copy, path);
  // Runs from the back so that each entry is copied on before it is overwritten.
  for (int k = i; k > 0; --k) std::memcpy(settings.PrcMru[k], settings.PrcMru[k - 1], SettingsTextSize);
  std::memcpy(settings.PrcMru[0], copy, SettingsTextSize);
}

void PilotDisplay::ShowCommandMenu(QPoint client) {
  std::unique_ptr<QMenu> menu(BuildCommandMenu(this, settings_));
  QAction* chosen = menu->exec(mapToGlobal(client));
  // The action belongs to the menu, so its number is taken out before the reset. No choice gives
  // 0, and nothing runs.
  const int command = chosen ? chosen->data().toInt() : 0;
  menu.reset();
  if (command) HandleCommand(command);
}

void PilotDisplay::HandleCommand(int command) {
  switch (command) {
    case CmdReset:
      if (HistoryRecording()) ShowNotice(this, HistoryRefusal(nullptr, "resetting the device").c_str());
      else Device.reset();
      return;
    case CmdHotSync:
      // A repeatable run takes the press only while the device runs live (input_player.h).
      if (LiveInputRefused() || (DeterministicRun() && Device.run_state() != RunRunning))
        ShowNotice(this, HotSyncRefusedNotice);
      else
        Device.hotsync(1);
      return;
    case CmdLoadOther: LoadOther(this); return;
    case CmdDebugger:
      if (GdbClientAttached()) ShowNotice(this, GdbAttachedNotice);
      else {
        OpenDebugger();
        RaiseDebuggerConsoleWindow();
      }
      return;
    case CmdExit:
      // close delivers its close event before it returns, so the flag is set just for that event
      // and is clear again if the window stays open.
      exiting_ = true;
      close();
      exiting_ = false;
      return;
    case CmdAbout: ShowAboutDialog(this); return;
    case CmdProperties: OpenProperties(this); return;
    case CmdSaveState: SaveStateCommand(this); return;
    case CmdLoadState: LoadStateCommand(this); return;
    case CmdSaveScreenshot:
      SaveScreenshotFromMenu(this, ScreenshotPicture(settings_, Device.read_frame));
      return;
    case CmdCopyScreen: CopyScreenFromMenu(ScreenshotPicture(settings_, Device.read_frame)); return;
    default: break;
  }
  if (HandleDataCommand(this, command)) return;
  if (command >= CmdRecent && command < CmdRecent + RecentAppCount) {
    char path[SettingsTextSize];
    // Copied because the result box runs an event loop, in which another installation can shift
    // the list before AddRecentApp gets the path.
    std::memcpy(path, settings_.PrcMru[command - CmdRecent], SettingsTextSize);
    path[SettingsTextSize - 1] = 0;
    if (path[0] && LoadApplication(this, path)) AddRecentApp(settings_, path);
  }
}
