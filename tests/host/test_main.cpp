// The host tests run inside one QApplication on the offscreen platform, with the settings
// file in a temporary folder so that no test touches the user's own settings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <cstdio>

namespace {
// The offscreen platform says so whenever a window asks for something only a real display
// does (a shaped window, raising it); that is expected here.
QtMessageHandler previous_handler = nullptr;
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.startsWith("This plugin does not support")) return;
  if (previous_handler) previous_handler(type, context, text);
  else std::fprintf(stderr, "%s\n", qPrintable(text));
}
}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  char folder[] = "/tmp/tandemo-host-config-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  setenv("XDG_CONFIG_HOME", folder, 1);
  int result;
  {
    previous_handler = qInstallMessageHandler(QuietHandler);
    QApplication app(argc, argv);
    result = RUN_ALL_TESTS();
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return result;
}
