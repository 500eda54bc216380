#include "host/application_main.h"

#include <QApplication>
#include <QClipboard>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "control/autosave.h"
#include "control/desktop_mode.h"
#include "control/emulator.h"
#include "control/serial_link.h"
#include "control/headless.h"
#include "control/instance_handoff.h"
#include "control/deterministic_clock.h"
#include "control/repeatable_run.h"
#include "control/settings.h"
#include "control/snapshot.h"
#include "debugger/console.h"
#include "debugger/gdb_server.h"
#include "hardware/memory.h"
#include "host/application_loading.h"
#include "host/debugger_console.h"
#include "host/display_window.h"
#include "host/host_device.h"
#include "host/host_tone.h"
#include "host/message_boxes.h"

namespace {
void CloseOnSignal(int) { RequestWindowClose(); }

// Time the device gets after start-up to boot before the first installation.
constexpr int BootTimeMs = 1000;
// How often the window looks for files handed over by a second `tandemo FILE.prc`.
constexpr int HandOffPollMs = 200;
// How often a repeatable run's window looks whether the device has faulted.
constexpr int FaultWatchMs = 100;

// Installs the files named on the command line once the device has booted, then those a
// second `tandemo FILE.prc` hands over while the window is open, one at a time.
void InstallFilesLater(PilotDisplay* window, const std::vector<std::string>& files) {
  auto* queue = new std::vector<std::string>(files);
  auto* poll = new QTimer(window);
  QObject::connect(poll, &QTimer::destroyed, [queue] { delete queue; });
  QObject::connect(poll, &QTimer::timeout, window, [window, queue] {
    static bool busy = false;  // a result box is open: its own event loop comes back here
    for (std::string& path : TakeHandedFiles()) queue->push_back(std::move(path));
    if (busy || queue->empty()) return;
    busy = true;
    window->raise();
    window->activateWindow();
    while (!queue->empty()) {
      const std::string path = queue->front();
      queue->erase(queue->begin());
      LoadAndRemember(window, path);
    }
    busy = false;
  });
  ListenForHandedFiles();
  QTimer::singleShot(files.empty() ? 0 : BootTimeMs, poll, [poll] { poll->start(HandOffPollMs); });
}
}  // namespace

bool SaveRamImageAskingUser() {
  if (SaveRamImage()) return true;
  for (;;) {
    const std::string message = RamImageSaveError();
    if (DebuggerStarted()) DebuggerOutput(("tandemo: " + message + "\n").c_str());
    switch (AskAfterFailedSave(message.c_str())) {
      case FailedSaveChoice::Retry:
        if (SaveRamImage()) return true;
        break;
      case FailedSaveChoice::SaveElsewhere: {
        const std::string path = AskSaveElsewherePath(RamFileName());
        if (!path.empty() && SaveRamImageFrom(RamImage, path)) return true;
        break;
      }
      case FailedSaveChoice::Discard:
        return false;
    }
  }
}

int ApplicationMain(const CommandLine& cl) {
  ReadSettings(&LiveSettings);
  if (!cl.rom.empty()) SetRomFileName(cl.rom.c_str());
  const uint32_t ram_kb = cl.ram_size_set ? cl.ram_size_kb : LiveSettings.RamSize;
  if (int error = EmulatorInit(ram_kb)) {
    ShowStartupError(StartupErrorMessage(error).c_str());
    return 1;
  }
  if (std::string reason; !cl.load_state.empty() && !LoadSnapshot(cl.load_state, &reason)) {
    ShowStartupError(("Cannot load the snapshot " + cl.load_state + ": " + reason).c_str());
    return 1;
  }
  if (std::string reason; !StartRepeatableRun(cl, false, &reason)) {
    ShowStartupError(reason.c_str());
    return 1;
  }
  if (DeterministicRun()) UseRepeatableRunInput();
  StartAutosave(AutosavePeriod(cl));
  InstallHostTone();
  std::string serial_message;
  if (SerialLinkStart(SerialLinkChoice(cl, LiveSettings.CommPort), &serial_message)) {
    if (!serial_message.empty()) std::fprintf(stderr, "tandemo: %s\n", serial_message.c_str());
  } else {
    std::fprintf(stderr, "tandemo: %s\n", serial_message.c_str());
    ShowStartupError(serial_message.c_str());
  }

  // SIGINT and SIGTERM end the program as "Exit" does: settings and RAM image are saved.
  std::signal(SIGINT, CloseOnSignal);
  std::signal(SIGTERM, CloseOnSignal);

  {
    PilotDisplay window(LiveSettings);
    AcceptApplicationDrops(&window);
    // With --debug a GDB server takes the device stopped at the reset vector; without it,
    // the server starts once the device runs, so that a client attaching stops it.
    if (cl.debug) GdbServerStart(true);
    window.Start(cl.debug || LiveSettings.DebugAtStartup);
    if (!cl.debug) GdbServerStart(false);
    if (DesktopRunsDemoFirmware() && TakeDemoNoticeTurn())
      QTimer::singleShot(0, &window, [&window] {
        ShowNotice(&window, DemoFirmwareNotice().c_str());
      });
    InstallFilesLater(&window, cl.files);
    QTimer fault_watch;
    if (DeterministicRun()) {
      QObject::connect(&fault_watch, &QTimer::timeout, [] { RepeatableRunOver(stderr); });
      fault_watch.start(FaultWatchMs);
    }
    QApplication::exec();
    StopListeningForHandedFiles();
  }
  CloseDebuggerConsoleWindow();
  EndDebuggerRun();

  StopAutosave();
  EndRepeatableRun();
  EmulatorStop();
  GdbServerRelease();
  if (std::string reason; !FinishRepeatableRun(stderr, &reason)) {
    std::fprintf(stderr, "tandemo: %s\n", reason.c_str());
    ShowStartupError(reason.c_str());
  }
  const bool saved = SaveRamImageAskingUser();
  SerialLinkClose();
  return saved ? 0 : 1;
}

void EndWindowProgram(int status) {
  if (QGuiApplication::clipboard()->ownsClipboard()) return;
  std::fflush(nullptr);
  std::_Exit(status);
}
