/*
 * Fills the core's hooks with the window program's functions in one routine and attaches the
 * headless runner's services in the other; connecting the script pictures is the one step they
 * share.
 */
#include "host/wiring.h"

#include "control/application_loader.h"
#include "control/database_transfer.h"
#include "control/text_typing.h"
#include "control/problem_report.h"
#include "control/script_runner.h"
#include "control/serial_link.h"
#include "debugger/console.h"
#include "debugger/gdb_server.h"
#include "debugger/headless_debugger.h"
#include "host/display_window.h"
#include "host/host_device.h"
#include "host/message_boxes.h"
#include "host/script_pictures.h"

void ConnectHostToCore() {
  EnterDebuggerHook = EnterDebugger;
  ReportBoxHook = ShowReportBox;
  // Both hooks get the same function, so either one ends in a request to close the window.
  GdbKillHook = RequestWindowClose;
  ScriptExitHook = RequestWindowClose;
  SetSerialLinkNotice(DebuggerNotice);
  ConnectScriptPictures();
}

void ConnectHeadlessServices() {
  AttachDebuggerToHeadless();
  AttachApplicationLoaderToHeadless();
  AttachTypingToHeadless();
  AttachDatabaseTransferToHeadless();
  ConnectScriptPictures();
}
