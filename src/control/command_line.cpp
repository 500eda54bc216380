#include "control/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A whole decimal number of at most 32 bits, nothing before or after it.
bool ParseCount(const char* text, uint32_t* out) {
  char* end = nullptr;
  errno = 0;
  unsigned long long n = std::strtoull(text, &end, 10);
  if (*text == '\0' || *end != '\0' || *text == '-' || errno == ERANGE || n > 0xFFFFFFFFull)
    return false;
  *out = uint32_t(n);
  return true;
}

}  // namespace

const char* UsageText() {
  return "usage: tandemo [--headless] [--debug] [--rom FILE] [--ram-size KB] [--seconds S]\n"
         "               [--install FILE.prc]... [--screenshot FILE.png] [--autosave S]\n"
         "               [--serial SPEC]\n"
         "               [--help] [--version]\n"
         "\n"
         "  --headless         run without a window until SIGINT/SIGTERM or --seconds\n"
         "  --debug            open the debugger at start-up instead of running\n"
         "  --rom FILE         the ROM image to run (default: pilot.rom)\n"
         "  --ram-size KB      device RAM in KB, a power of two (default: the stored setting)\n"
         "  --seconds S        with --headless: stop after S seconds of host time\n"
         "  --install FILE     with --headless: install a .prc application after start-up\n"
         "  --screenshot FILE  with --headless: write the screen as a PNG picture at exit\n"
         "  --autosave S       save the RAM image every S seconds while the device runs\n"
         "                     (0: only at exit; default: the stored setting, 60)\n"
         "  --serial SPEC      the serial link for this run (default: the stored setting):\n"
         "                     None, pty (a pseudo-terminal; its path is printed), a device\n"
         "                     such as /dev/ttyUSB0, tcp:HOST:PORT (connect to a server) or\n"
         "                     listen:[HOST:]PORT (accept one client; 127.0.0.1 by default)\n"
         "  --help             show this text\n"
         "  --version          show the version\n";
}

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine cl;
  auto value = [&](int& i, const char* option) -> const char* {
    if (i + 1 >= argc) {
      cl.error = std::string(option) + " needs a value";
      return nullptr;
    }
    return argv[++i];
  };
  for (int i = 1; i < argc && cl.error.empty(); ++i) {
    const char* arg = argv[i];
    if (!std::strcmp(arg, "--headless")) cl.headless = true;
    else if (!std::strcmp(arg, "--debug")) cl.debug = true;
    else if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) cl.help = true;
    else if (!std::strcmp(arg, "--version")) cl.version = true;
    else if (!std::strcmp(arg, "--rom")) {
      if (const char* v = value(i, arg)) cl.rom = v;
    } else if (!std::strcmp(arg, "--install")) {
      if (const char* v = value(i, arg)) cl.install.push_back(v);
    } else if (!std::strcmp(arg, "--screenshot")) {
      if (const char* v = value(i, arg)) cl.screenshot = v;
    } else if (!std::strcmp(arg, "--serial")) {
      if (const char* v = value(i, arg)) cl.serial = v, cl.serial_set = true;
    } else if (!std::strcmp(arg, "--ram-size")) {
      if (const char* v = value(i, arg)) {
        if (ParseCount(v, &cl.ram_size_kb)) cl.ram_size_set = true;
        else cl.error = std::string("--ram-size wants a number of kilobytes, not '") + v + "'";
      }
    } else if (!std::strcmp(arg, "--autosave")) {
      if (const char* v = value(i, arg)) {
        if (ParseCount(v, &cl.autosave_seconds)) cl.autosave_set = true;
        else cl.error = std::string("--autosave wants a number of seconds, not '") + v + "'";
      }
    } else if (!std::strcmp(arg, "--seconds")) {
      if (const char* v = value(i, arg)) {
        char* end = nullptr;
        double s = std::strtod(v, &end);
        if (*v == '\0' || *end != '\0' || !std::isfinite(s) || s <= 0)
          cl.error = std::string("--seconds wants a positive number, not '") + v + "'";
        else cl.seconds = s;
      }
    } else {
      cl.error = std::string("unknown option '") + arg + "'";
    }
  }
  return cl;
}

std::string SerialLinkChoice(const CommandLine& cl, const char* stored) {
  return cl.serial_set ? cl.serial : std::string(stored);
}

int AnswerCommandLine(const CommandLine& cl) {
  if (!cl.error.empty()) {
    std::fprintf(stderr, "tandemo: %s\n%s", cl.error.c_str(), UsageText());
    return 2;
  }
  if (cl.help) {
    std::fputs(UsageText(), stdout);
    return 0;
  }
  if (cl.version) {
    std::printf("tandemo %s\n", TANDEMO_VERSION);
    return 0;
  }
  return -1;
}
