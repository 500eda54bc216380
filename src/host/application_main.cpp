#include "host/application_main.h"

#include <QApplication>
#include <csignal>
#include <cstdio>

#include "control/autosave.h"
#include "control/emulator.h"
#include "control/serial_link.h"
#include "control/headless.h"
#include "control/settings.h"
#include "debugger/console.h"
#include "hardware/memory.h"
#include "host/application_loading.h"
#include "host/display_window.h"
#include "host/host_tone.h"
#include "host/message_boxes.h"

namespace {
void CloseOnSignal(int) { RequestWindowClose(); }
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
    window.Start(cl.debug || LiveSettings.DebugAtStartup);
    QApplication::exec();
  }

  StopAutosave();
  EmulatorStop();
  const bool saved = SaveRamImageAskingUser();
  SerialLinkClose();
  return saved ? 0 : 1;
}
