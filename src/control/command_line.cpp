#include "control/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// A whole decimal number that fits `out`, nothing before or after it.
template <typename Count>
bool ParseCount(const char* text, Count* out) {
  char* end = nullptr;
  errno = 0;
  unsigned long long n = std::strtoull(text, &end, 10);
  if (*text == '\0' || *end != '\0' || *text == '-' || errno == ERANGE ||
      n > std::numeric_limits<Count>::max())
    return false;
  *out = Count(n);
  return true;
}

}  // namespace

const char* UsageText() {
  return "usage: tandemo [--headless] [--debug] [--rom FILE] [--ram-size KB] [--seconds S]\n"
         "               [--install FILE.prc|FILE.pdb]... [--type TEXT] [--list-databases]\n"
         "               [--export NAME DIR]... [--backup DIR] [--screenshot FILE.png]\n"
         "               [--autosave S] [--gdb [HOST:]PORT] [--load-state FILE]\n"
         "               [--save-state FILE] [--instructions N] [--serial LINK] [--desktop]\n"
         "               [--deterministic] [--record FILE] [--replay FILE]\n"
         "               [--monkey SEED [--events N] [--monkey-app NAME]]\n"
         "               [--help] [--version] [FILE.prc|FILE.pdb]...\n"
         "\n"
         "  FILE.prc, FILE.pdb install the file after start-up; when Tandemo already runs\n"
         "                     on the same folder, the running one installs it instead\n"
         "  --headless         run without a window until SIGINT/SIGTERM or --seconds\n"
         "  --debug            open the debugger at start-up instead of running\n"
         "  --rom FILE         the ROM image to run (default: pilot.rom)\n"
         "  --ram-size KB      device RAM in KB, a power of two (default: the stored setting)\n"
         "  --seconds S        with --headless: stop after S seconds of host time\n"
         "  --install FILE     with --headless: install a .prc application or .pdb database\n"
         "                     after start-up\n"
         "  --type TEXT        with --headless: type the text into the device after the\n"
         "                     installs (UTF-8; characters outside Latin-1 become '?')\n"
         "  --list-databases   with --headless: print the device's databases\n"
         "  --export NAME DIR  with --headless: save the database NAME as a file in DIR\n"
         "  --backup DIR       with --headless: save every RAM database as a file in DIR\n"
         "                     (the last three end the run when done, unless --seconds is\n"
         "                     given; a missing DIR is made; an existing file is kept and a\n"
         "                     numbered name used)\n"
         "  --screenshot FILE  with --headless: write the screen as a PNG picture at exit\n"
         "  --autosave S       save the RAM image every S seconds while the device runs\n"
         "                     (0: only at exit; default: the stored setting, 60)\n"
         "  --gdb [HOST:]PORT  serve one GDB client (remote protocol) on the port, on 127.0.0.1\n"
         "                     unless a host is named; port 0 picks a free one. With --debug\n"
         "                     the device waits at the reset vector for the client\n"
         "  --load-state FILE  start from a snapshot of the whole machine instead of a reset\n"
         "  --save-state FILE  with --headless: write a snapshot of the machine at exit\n"
         "  --instructions N   with --headless: run exactly N instructions, then end as\n"
         "                     --seconds does\n"
         "  --desktop          as started from the desktop menu: RAM images and working\n"
         "                     files in $XDG_DATA_HOME/tandemo (~/.local/share/tandemo),\n"
         "                     the ROM pilot.rom there, else the installed demo firmware\n"
         "  --serial LINK      the serial link for this run (default: the stored setting):\n"
         "                     None, pty (a pseudo-terminal; its path is printed), a device\n"
         "                     such as /dev/ttyUSB0, tcp:HOST:PORT (connect to a server) or\n"
         "                     listen:[HOST:]PORT (accept one client; 127.0.0.1 by default)\n"
         "  --deterministic    a repeatable run: the device's clock, timers and idle time\n"
         "                     come from the count of executed instructions (16.58 MHz),\n"
         "                     never from the host's clock, and input reaches the device at\n"
         "                     exact instruction counts\n"
         "  --record FILE      a repeatable run whose input is written at exit to the input\n"
         "                     script FILE, with a snapshot of the start in FILE.start\n"
         "  --replay FILE      a repeatable run that plays the input script FILE (from the\n"
         "                     snapshot it names); with --headless it ends at the script's end\n"
         "  --monkey SEED      a repeatable run with random taps, strokes, buttons and keys\n"
         "                     from SEED; a fault of the device stops it and writes\n"
         "                     monkey-SEED-fault.script (and .start) to replay it\n"
         "  --events N         with --monkey: the number of user actions (default 1000)\n"
         "  --monkey-app NAME  with --monkey: launch the installed application NAME (its\n"
         "                     name as the device lists it, or its 4-character creator)\n"
         "                     and launch it again whenever it returns\n"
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
    else if (!std::strcmp(arg, "--desktop")) cl.desktop = true;
    else if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) cl.help = true;
    else if (!std::strcmp(arg, "--version")) cl.version = true;
    else if (!std::strcmp(arg, "--rom")) {
      if (const char* v = value(i, arg)) cl.rom = v;
    } else if (!std::strcmp(arg, "--install")) {
      if (const char* v = value(i, arg)) cl.install.push_back(v);
    } else if (!std::strcmp(arg, "--gdb")) {
      if (const char* v = value(i, arg)) cl.gdb = v;
    } else if (!std::strcmp(arg, "--type")) {
      if (const char* v = value(i, arg)) cl.type_text = v, cl.type_set = true;
    } else if (!std::strcmp(arg, "--list-databases")) {
      cl.list_databases = true;
    } else if (!std::strcmp(arg, "--export")) {
      const char* name = value(i, arg);
      const char* folder = name ? value(i, arg) : nullptr;
      if (folder) cl.exports.push_back({name, folder});
      else if (name) cl.error = "--export needs a database name and a folder";
    } else if (!std::strcmp(arg, "--backup")) {
      if (const char* v = value(i, arg)) cl.backup = v;
    } else if (!std::strcmp(arg, "--screenshot")) {
      if (const char* v = value(i, arg)) cl.screenshot = v;
    } else if (!std::strcmp(arg, "--load-state")) {
      if (const char* v = value(i, arg)) cl.load_state = v;
    } else if (!std::strcmp(arg, "--save-state")) {
      if (const char* v = value(i, arg)) cl.save_state = v;
    } else if (!std::strcmp(arg, "--instructions")) {
      if (const char* v = value(i, arg)) {
        if (!ParseCount(v, &cl.instructions) || cl.instructions == 0)
          cl.error = std::string("--instructions wants a positive whole number, not '") + v + "'";
      }
    } else if (!std::strcmp(arg, "--deterministic")) {
      cl.deterministic = true;
    } else if (!std::strcmp(arg, "--record")) {
      if (const char* v = value(i, arg)) cl.record = v;
    } else if (!std::strcmp(arg, "--replay")) {
      if (const char* v = value(i, arg)) cl.replay = v;
    } else if (!std::strcmp(arg, "--monkey")) {
      if (const char* v = value(i, arg)) {
        if (ParseCount(v, &cl.monkey_seed)) cl.monkey_set = true;
        else cl.error = std::string("--monkey wants a seed (a whole number), not '") + v + "'";
      }
    } else if (!std::strcmp(arg, "--events")) {
      if (const char* v = value(i, arg)) {
        if (!ParseCount(v, &cl.monkey_events) || cl.monkey_events == 0)
          cl.error = std::string("--events wants a positive whole number, not '") + v + "'";
      }
    } else if (!std::strcmp(arg, "--monkey-app")) {
      if (const char* v = value(i, arg)) {
        cl.monkey_app = v;
        if (cl.monkey_app.empty()) cl.error = "--monkey-app wants the name of an installed application";
      }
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
    } else if (arg[0] != '-' && arg[0] != '\0') {
      cl.files.push_back(arg);
    } else {
      cl.error = std::string("unknown option '") + arg + "'";
    }
  }
  if (cl.error.empty() && cl.monkey_events && !cl.monkey_set) cl.error = "--events works only with --monkey";
  if (cl.error.empty() && !cl.monkey_app.empty() && !cl.monkey_set)
    cl.error = "--monkey-app works only with --monkey";
  if (cl.error.empty() && !cl.replay.empty() && cl.monkey_set)
    cl.error = "--replay and --monkey cannot be used together";
  if (cl.error.empty() && !cl.record.empty() && !cl.replay.empty() && cl.record == cl.replay)
    cl.error = "--record and --replay name the same file";
  return cl;
}

bool RepeatableRunAsked(const CommandLine& cl) {
  return cl.deterministic || !cl.record.empty() || !cl.replay.empty() || cl.monkey_set;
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

bool EndsAfterWork(const CommandLine& cl) {
  return cl.seconds == 0 && (cl.list_databases || !cl.exports.empty() || !cl.backup.empty());
}
