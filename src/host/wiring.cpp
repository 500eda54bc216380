#include "host/wiring.h"

#include "control/application_loader.h"
#include "control/problem_report.h"
#include "control/serial_link.h"
#include "debugger/console.h"
#include "debugger/headless_debugger.h"
#include "host/host_device.h"
#include "host/message_boxes.h"

void ConnectHostToCore() {
  EnterDebuggerHook = EnterDebugger;
  ReportBoxHook = ShowReportBox;
  SetSerialLinkNotice(DebuggerNotice);
}

void ConnectHeadlessServices() {
  AttachDebuggerToHeadless();
  AttachApplicationLoaderToHeadless();
}
