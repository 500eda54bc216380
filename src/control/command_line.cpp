/*
 * Turns the program's arguments into one CommandLine value and answers simple questions about it.
 * ParseCommandLine first reads the words from left to right, storing values and checking each on
 * its own, then checks combinations once the whole line is known. Failure travels inside the
 * result: a non-empty error means the other fields may be only partly filled, so a caller has to
 * look at it, through AnswerCommandLine, before using them. The remaining functions read the
 * finished value and change nothing. Where zero or an empty string could be a real choice, a
 * separate _set field records that the option was given; elsewhere zero or empty itself means "not
 * given".
 */
#include "control/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "control/seed_list.h"

namespace {

// A whole decimal number that fits `out`, nothing before or after it.
template <typename Count>
bool ParseCount(const char* text, Count* out) {
  // After the conversion, end points at the first character strtoull did not use, so trailing text
  // as in "12x" shows up as a non-zero *end.
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so a value left by an
  // earlier call would make a good number look out of range.
  errno = 0;
  unsigned long long n = std::strtoull(text, &end, 10);
  // Empty text would otherwise pass as 0, since end then equals text and points at the terminator.
  // The minus sign needs its own test because strtoull accepts it and wraps: "-1" becomes the
  // largest 64-bit value, which fits a uint64_t. The last test stops narrowing: for a uint32_t,
  // 4294967296 is refused instead of being stored as 0.
  if (*text == '\0' || *end != '\0' || *text == '-' || errno == ERANGE ||
      n > std::numeric_limits<Count>::max())
    return false;
  *out = Count(n);
  // The output is written only on this path. After a failure the field keeps its earlier value,
  // such as the 256 in history_mb.
  return true;
}

}  // namespace

// Returns false for other text and then leaves *speed alone, so the caller has to check the result
// and make the message.
bool ParseDeviceSpeed(const char* text, uint32_t* speed) {
  // "max" is tested before the number parser, which would refuse it as not numeric.
  if (!std::strcmp(text, "max")) {
    *speed = 0;
    return true;
  }
  // Parsed into a local so that a number outside the set, such as 3, never reaches *speed. A typed
  // "0" is refused here too, which leaves "max" as the one spelling that yields 0.
  uint32_t n = 0;
  if (!ParseCount(text, &n) || (n != 1 && n != 2 && n != 4)) return false;
  *speed = n;
  return true;
}

// The text is a single string literal, joined from the adjacent pieces, so the pointer stays valid
// for the whole run and must not be freed.
const char* UsageText() {
  // The defaults and limits quoted here are plain text, not taken from the code. A change to a
  // default in CommandLine, such as history_mb, or to a check in ParseCommandLine has to be
  // repeated here by hand.
  return "usage: tandemo [--headless] [--debug] [--rom FILE] [--ram-size KB] [--seconds S]\n"
         "               [--install FILE.prc|FILE.pdb]... [--type TEXT] [--list-databases]\n"
         "               [--export NAME DIR]... [--backup DIR] [--screenshot FILE.png]\n"
         "               [--autosave S] [--gdb [HOST:]PORT [--history-mb N] [--no-history]]\n"
         "               [--load-state FILE]\n"
         "               [--save-state FILE] [--instructions N] [--serial LINK] [--desktop]\n"
         "               [--deterministic] [--record FILE] [--replay FILE]\n"
         "               [--monkey SEED [--events N] [--monkey-app NAME]]\n"
         "               [--monkey-batch SEEDS --report DIR [--events N] [--jobs J]\n"
         "                [--monkey-app NAME] [--shard I/N] [--seed-instructions N]\n"
         "                [--seed-seconds S]] [--merge-reports DIR... --report OUT]\n"
         "               [--run-outcome FILE]\n"
         "               [--speed 1|2|4|max] [--timing chip|classic]\n"
         "               [--script FILE.lua]... [--script-arg VALUE]... [--autoload DIR]\n"
         "               [--help] [--version] [FILE.prc|FILE.pdb|FILE.zip]...\n"
         "\n"
         "  FILE.prc, FILE.pdb install the file after start-up; when Tandemo already runs\n"
         "                     on the same folder, the running one installs it instead\n"
         "  --headless         run without a window until SIGINT/SIGTERM or --seconds\n"
         "  --debug            open the debugger at start-up instead of running\n"
         "  --rom FILE         the ROM image to run (default: pilot.rom)\n"
         "  --ram-size KB      device RAM in KB, a power of two (default: the stored setting)\n"
         "  --seconds S        with --headless: stop after S seconds of host time\n"
         "  --install FILE     with --headless: install a .prc application or .pdb database\n"
         "                     after start-up; a .zip archive installs every one inside\n"
         "  --autoload DIR     install each file put into DIR while Tandemo runs, once it\n"
         "                     stops growing; it then moves to DIR/installed, or to\n"
         "                     DIR/failed with the reason in a .txt (default: the stored\n"
         "                     setting; none)\n"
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
         "                     the device waits at the reset vector for the client. A run\n"
         "                     with a client is repeatable and recorded, so that GDB can\n"
         "                     go back in time (reverse-stepi, -nexti, -step, -next,\n"
         "                     -finish and -continue)\n"
         "  --history-mb N     with --gdb: the memory the recorded history may use\n"
         "                     (default 256)\n"
         "  --no-history       with --gdb: record no history (the run is not repeatable)\n"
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
         "                     come from the device's cycle clock (16.58 MHz), never from\n"
         "                     the host's clock, and input reaches the device at exact\n"
         "                     clock values\n"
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
         "  --monkey-batch SEEDS  run the monkey once per seed, each in its own process;\n"
         "                     SEEDS is a range or list such as 1-5000 or 7,19,23. Faults\n"
         "                     are grouped by kind, PC and nearest system call or routine,\n"
         "                     each group shrunk to its shortest replay, and reported in\n"
         "                     DIR/report.json and DIR/index.html\n"
         "  --report DIR       with --monkey-batch or --merge-reports: the report folder\n"
         "  --jobs J           with --monkey-batch: seeds run at once (default: the cores)\n"
         "  --shard I/N        with --monkey-batch: run only part I (0 to N-1) of N equal\n"
         "                     parts of SEEDS, for one machine of N\n"
         "  --seed-instructions N  with --monkey-batch: a seed that executes N instructions\n"
         "                     before its last action counts as a hang (default: 4,000,000\n"
         "                     per action, and 200,000,000 more)\n"
         "  --seed-seconds S   with --monkey-batch: a seed that runs S seconds of host time\n"
         "                     counts as a hang (default: 60, and 0.2 per action)\n"
         "  --merge-reports DIR...  merge batch reports (of the same ROM, actions and\n"
         "                     application) into one grouped report in --report OUT\n"
         "  --run-outcome FILE with --monkey or --replay: write how the run ended (no fault,\n"
         "                     a fault with its kind, PC and nearest call, or a hang) as JSON\n"
         "  --speed S          the device's speed against its real one: 1, 2, 4, or max (as\n"
         "                     fast as the host goes); default: the stored setting (1) in\n"
         "                     the window, max headless\n"
         "  --timing T         chip (the MC68328's timers, UART and 68000 cycle counts; the\n"
         "                     default) or classic (timer 2 counts instructions, as Tandemo\n"
         "                     did before); default: the stored setting\n"
         "  --script FILE.lua  run the Lua script with the device (may be repeated; the\n"
         "                     scripts run in order in one interpreter). With --headless\n"
         "                     the device waits for the script, and the run ends when the\n"
         "                     last one ends: status 0, tandemo.exit's status, or 1 after\n"
         "                     a Lua error\n"
         "  --script-arg VALUE a value for the scripts, in tandemo.args (may be repeated)\n"
         "  --help             show this text\n"
         "  --version          show the version\n";
}

// The result is returned even when parsing fails. A repeated option with a single value overwrites
// the earlier one, while --install, --export, --script, --script-arg, --merge-reports and plain
// file names add to their lists in the order given.
CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine cl;
  // Fetches the word after an option and moves the loop's own index onto it, which is why i comes
  // in by reference. For "--rom a.rom --debug", i goes from 1 to 2 here, and the loop's ++i then
  // continues at --debug. The word is taken whatever it looks like, so a value may begin with a
  // dash.
  auto value = [&](int& i, const char* option) -> const char* {
    // With the option as the last word there is nothing to take. The null result makes the caller
    // skip its assignment, and the error set here ends the loop.
    if (i + 1 >= argc) {
      cl.error = std::string(option) + " needs a value";
      return nullptr;
    }
    return argv[++i];
  };
  // Starts at 1 because argv[0] is the program's name. Stopping at the first error means the
  // message concerns the leftmost bad word and is not replaced by a later one.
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
    } else if (!std::strcmp(arg, "--history-mb")) {
      // The shift binds tighter than the comparison, so the limit is 1 << 20 = 1048576 megabytes,
      // itself still allowed.
      if (const char* v = value(i, arg)) {
        cl.history_set = true;
        if (!ParseCount(v, &cl.history_mb) || cl.history_mb == 0 || cl.history_mb > 1 << 20)
          cl.error = std::string("--history-mb wants a whole number of megabytes from 1 to "
                                 "1048576, not '") + v + "'";
      }
    } else if (!std::strcmp(arg, "--no-history")) {
      // Sets history_set as well, so the single check after the loop that demands --gdb covers
      // both history options.
      cl.no_history = cl.history_set = true;
    } else if (!std::strcmp(arg, "--type")) {
      // The comma keeps both assignments under the if. type_set is needed because an empty TEXT is
      // still a given one.
      if (const char* v = value(i, arg)) cl.type_text = v, cl.type_set = true;
    } else if (!std::strcmp(arg, "--list-databases")) {
      cl.list_databases = true;
    } else if (!std::strcmp(arg, "--export")) {
      // Two values follow this option, so value runs twice and moves the index by two. The second
      // call is made only when the first succeeded.
      const char* name = value(i, arg);
      const char* folder = name ? value(i, arg) : nullptr;
      // When only the folder is missing, value has already stored its general message, and the
      // next branch replaces it with one that names both parts. With the name missing too, the
      // general message stays.
      if (folder) cl.exports.push_back({name, folder});
      else if (name) cl.error = "--export needs a database name and a folder";
    } else if (!std::strcmp(arg, "--backup")) {
      if (const char* v = value(i, arg)) cl.backup = v;
    } else if (!std::strcmp(arg, "--autoload")) {
      // The flag is set for an empty DIR as well, so an empty value given on the line can be told
      // from an option left out.
      if (const char* v = value(i, arg)) {
        cl.autoload = v;
        cl.autoload_set = true;
      }
    } else if (!std::strcmp(arg, "--screenshot")) {
      if (const char* v = value(i, arg)) cl.screenshot = v;
    } else if (!std::strcmp(arg, "--load-state")) {
      if (const char* v = value(i, arg)) cl.load_state = v;
    } else if (!std::strcmp(arg, "--save-state")) {
      if (const char* v = value(i, arg)) cl.save_state = v;
    } else if (!std::strcmp(arg, "--instructions")) {
      if (const char* v = value(i, arg)) {
        // Zero is refused because the field uses it for "no limit"; accepting it would turn a
        // request for no instructions into an endless run.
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
        // Seed 0 is a valid seed, so monkey_set and not the number tells whether the option was
        // given.
        if (ParseCount(v, &cl.monkey_seed)) cl.monkey_set = true;
        else cl.error = std::string("--monkey wants a seed (a whole number), not '") + v + "'";
      }
    } else if (!std::strcmp(arg, "--events")) {
      if (const char* v = value(i, arg)) {
        // Refusing 0 keeps it free to mean the default count, and lets the check after the loop
        // read a non-zero value as "--events was given".
        if (!ParseCount(v, &cl.monkey_events) || cl.monkey_events == 0)
          cl.error = std::string("--events wants a positive whole number, not '") + v + "'";
      }
    } else if (!std::strcmp(arg, "--monkey-app")) {
      if (const char* v = value(i, arg)) {
        cl.monkey_app = v;
        // The later checks take an empty name as "option absent", so an empty value has to be
        // caught here or it would be ignored silently.
        if (cl.monkey_app.empty()) cl.error = "--monkey-app wants the name of an installed application";
      }
    } else if (!std::strcmp(arg, "--monkey-batch")) {
      if (const char* v = value(i, arg)) {
        // The parser's reason is collected separately so that the option's name can be put in
        // front of it. The text as typed is kept beside the list because --shard later cuts the
        // list but not the text.
        std::string why;
        cl.batch_seed_text = v;
        if (ParseSeedList(v, &cl.batch_seeds, &why)) cl.monkey_batch_set = true;
        else cl.error = std::string("--monkey-batch: ") + why;
      }
    } else if (!std::strcmp(arg, "--report")) {
      if (const char* v = value(i, arg)) {
        cl.report = v;
        // As with the application name, emptiness stands for "not given" in the checks below, so
        // an empty folder is reported here.
        if (cl.report.empty()) cl.error = "--report wants a folder";
      }
    } else if (!std::strcmp(arg, "--jobs")) {
      if (const char* v = value(i, arg)) {
        // Zero stays reserved for one job per core. The upper limit of 1024 is inclusive.
        if (!ParseCount(v, &cl.jobs) || cl.jobs == 0 || cl.jobs > 1024)
          cl.error = std::string("--jobs wants a number of processes from 1 to 1024, not '") + v + "'";
      }
    } else if (!std::strcmp(arg, "--shard")) {
      if (const char* v = value(i, arg)) {
        // ParseShard is given cl.error directly for its reason, so no message is built here. The
        // seeds are not cut yet, because --shard may stand before --monkey-batch on the line; that
        // happens after the loop, once the earlier checks have passed.
        if (ParseShard(v, &cl.shard_index, &cl.shard_count, &cl.error)) cl.shard_set = true;
      }
    } else if (!std::strcmp(arg, "--seed-instructions")) {
      if (const char* v = value(i, arg)) {
        if (!ParseCount(v, &cl.seed_instructions) || cl.seed_instructions == 0)
          cl.error = std::string("--seed-instructions wants a positive whole number, not '") + v + "'";
      }
    } else if (!std::strcmp(arg, "--seed-seconds")) {
      if (const char* v = value(i, arg)) {
        char* end = nullptr;
        double s = std::strtod(v, &end);
        // strtod also accepts "inf" and "nan" and returns infinity for a value such as 1e999.
        // isfinite catches these; NaN in particular would slip through both comparisons, which are
        // false for it. Fractions such as 0.5 are allowed.
        if (*v == '\0' || *end != '\0' || !std::isfinite(s) || s <= 0 || s > 1e6)
          cl.error = std::string("--seed-seconds wants a positive number of seconds, not '") + v + "'";
        else cl.seed_seconds = s;
      }
    } else if (!std::strcmp(arg, "--merge-reports")) {
      while (i + 1 < argc && argv[i + 1][0] != '-') cl.merge_reports.push_back(argv[++i]);
      // The loop above takes words until one starts with a dash or the line ends: "a b --report
      // out" yields a and b and leaves --report for the next turn. Plain file names placed
      // directly after the folders are therefore taken as folders too.
      if (cl.merge_reports.empty()) cl.error = "--merge-reports wants the report folders to merge";
    } else if (!std::strcmp(arg, "--run-outcome")) {
      if (const char* v = value(i, arg)) cl.run_outcome = v;
    } else if (!std::strcmp(arg, "--script")) {
      if (const char* v = value(i, arg)) cl.scripts.push_back(v);
    } else if (!std::strcmp(arg, "--script-arg")) {
      if (const char* v = value(i, arg)) cl.script_args.push_back(v);
    } else if (!std::strcmp(arg, "--serial")) {
      // An empty LINK still counts as given and so overrides the stored setting in
      // SerialLinkChoice.
      if (const char* v = value(i, arg)) cl.serial = v, cl.serial_set = true;
    } else if (!std::strcmp(arg, "--ram-size")) {
      if (const char* v = value(i, arg)) {
        if (ParseCount(v, &cl.ram_size_kb)) cl.ram_size_set = true;
        else cl.error = std::string("--ram-size wants a number of kilobytes, not '") + v + "'";
      }
    } else if (!std::strcmp(arg, "--autosave")) {
      if (const char* v = value(i, arg)) {
        // Zero is accepted here, unlike for most counts, because it asks for no periodic saves.
        // autosave_set separates that from an absent option.
        if (ParseCount(v, &cl.autosave_seconds)) cl.autosave_set = true;
        else cl.error = std::string("--autosave wants a number of seconds, not '") + v + "'";
      }
    } else if (!std::strcmp(arg, "--seconds")) {
      if (const char* v = value(i, arg)) {
        char* end = nullptr;
        double s = std::strtod(v, &end);
        // Zero is refused because a seconds value of 0 means that no run time was named, which
        // EndsAfterWork relies on. Unlike --seed-seconds there is no upper limit beyond being
        // finite.
        if (*v == '\0' || *end != '\0' || !std::isfinite(s) || s <= 0)
          cl.error = std::string("--seconds wants a positive number, not '") + v + "'";
        else cl.seconds = s;
      }
    } else if (!std::strcmp(arg, "--speed")) {
      if (const char* v = value(i, arg)) {
        if (!ParseDeviceSpeed(v, &cl.speed))
          cl.error = std::string("--speed wants 1, 2, 4 or max, not '") + v + "'";
        // Needed because max is stored as 0, which is also the field's initial value. Setting it
        // after a bad value does no harm, since the error ends the parse.
        cl.speed_set = true;
      }
    } else if (!std::strcmp(arg, "--timing")) {
      if (const char* v = value(i, arg)) {
        // The second letter tells the two accepted words apart: 'h' in "chip" gives false, 'l' in
        // "classic" gives true. A further timing name would need a real comparison here.
        if (!std::strcmp(v, "chip") || !std::strcmp(v, "classic")) cl.classic_timing = v[1] == 'l';
        else cl.error = std::string("--timing wants chip or classic, not '") + v + "'";
        cl.timing_set = true;
      }
    } else if (arg[0] != '-' && arg[0] != '\0') {
      // Collects words without a leading dash wherever they stand between options. An empty word
      // is not a file name and falls through to the error below.
      cl.files.push_back(arg);
    } else {
      cl.error = std::string("unknown option '") + arg + "'";
    }
  }
  // The combination checks start here, after the loop, so the order of options on the line does
  // not matter. Each one first tests that no error is set, so the first failing rule supplies the
  // message and their order decides which one the user sees.
  const bool monkey = cl.monkey_set || cl.monkey_batch_set;
  if (cl.error.empty() && cl.monkey_events && !monkey)
    cl.error = "--events works only with --monkey or --monkey-batch";
  if (cl.error.empty() && !cl.monkey_app.empty() && !monkey)
    cl.error = "--monkey-app works only with --monkey or --monkey-batch";
  // A batch excludes the other modes that choose what is run or recorded. Later checks build on
  // this: past this point a batch and a merge cannot both be present without an error.
  if (cl.error.empty() && cl.monkey_batch_set &&
      (cl.monkey_set || !cl.replay.empty() || !cl.record.empty() || !cl.merge_reports.empty()))
    cl.error = "--monkey-batch cannot be used with --monkey, --replay, --record or --merge-reports";
  // Since the check above has ruled out both together, the conditional names the one option that
  // lacks its folder.
  if (cl.error.empty() && (cl.monkey_batch_set || !cl.merge_reports.empty()) && cl.report.empty())
    cl.error = std::string(cl.monkey_batch_set ? "--monkey-batch" : "--merge-reports") +
               " wants a report folder: --report DIR";
  if (cl.error.empty() && !cl.report.empty() && !cl.monkey_batch_set && cl.merge_reports.empty())
    cl.error = "--report works only with --monkey-batch or --merge-reports";
  // A non-zero value is enough to show that these options were given, because the parser refuses
  // zero for them. --shard needs its flag, since part 0 is a valid index.
  if (cl.error.empty() && !cl.monkey_batch_set &&
      (cl.jobs || cl.shard_set || cl.seed_instructions || cl.seed_seconds > 0))
    cl.error = "--jobs, --shard, --seed-instructions and --seed-seconds work only with --monkey-batch";
  if (cl.error.empty() && !cl.run_outcome.empty() && !cl.monkey_set && cl.replay.empty())
    cl.error = "--run-outcome works only with --monkey or --replay";
  // A part may be empty (more machines than seeds): its report then counts no runs.
  if (cl.error.empty() && cl.shard_set)
    cl.batch_seeds = ShardOfSeeds(cl.batch_seeds, cl.shard_index, cl.shard_count);
  if (cl.error.empty() && !cl.script_args.empty() && cl.scripts.empty())
    cl.error = "--script-arg works only with --script";
  if (cl.error.empty() && !cl.scripts.empty() && cl.debug)
    cl.error = "--script and --debug cannot be used together (a script drives the device)";
  // Covers the batch as well, although the message names only --monkey.
  if (cl.error.empty() && !cl.scripts.empty() && (cl.monkey_set || cl.monkey_batch_set))
    cl.error = "--script and --monkey cannot be used together";
  if (cl.error.empty() && cl.history_set && cl.gdb.empty())
    cl.error = "--history-mb and --no-history work only with --gdb";
  // Only the single monkey run is tested, because a batch together with --replay was refused
  // further up.
  if (cl.error.empty() && !cl.replay.empty() && cl.monkey_set)
    cl.error = "--replay and --monkey cannot be used together";
  // Replaying one script while recording another is allowed. Only equal names are refused, since
  // the recording would be written over the script being played. The names are compared as text.
  if (cl.error.empty() && !cl.record.empty() && !cl.replay.empty() && cl.record == cl.replay)
    cl.error = "--record and --replay name the same file";
  return cl;
}

// A plain --gdb makes the run repeatable through HistoryAsked, while --gdb with --no-history does
// so only if another of these options is present. monkey_batch_set is not among the conditions, so
// a batch alone returns false.
bool RepeatableRunAsked(const CommandLine& cl) {
  return cl.deterministic || !cl.record.empty() || !cl.replay.empty() || cl.monkey_set ||
         HistoryAsked(cl);
}

bool HistoryAsked(const CommandLine& cl) { return !cl.gdb.empty() && !cl.no_history; }

// stored is read only when --serial was not given, and then it must not be null, because a
// std::string is built from it.
std::string SerialLinkChoice(const CommandLine& cl, const char* stored) {
  return cl.serial_set ? cl.serial : std::string(stored);
}

// The order of the tests is the priority: an error beats --help, and --help beats --version.
// "--help --bogus" therefore prints the error and returns 2.
int AnswerCommandLine(const CommandLine& cl) {
  if (!cl.error.empty()) {
    // Errors go to stderr and requested text to stdout, so output piped from --help holds just the
    // usage. The usage is passed as an argument, not as the format, so a percent sign in it would
    // print as it stands.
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
  // Negative so that it cannot be confused with the statuses 0 and 2 returned above.
  return -1;
}

// The exact comparison with 0 works because the field keeps its initial value unless --seconds
// stored a positive one. "--backup out" gives true, "--backup out --seconds 10" gives false.
// headless is not looked at, so that condition is left to the caller.
bool EndsAfterWork(const CommandLine& cl) {
  return cl.seconds == 0 && (cl.list_databases || !cl.exports.empty() || !cl.backup.empty());
}
