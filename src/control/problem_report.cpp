/*
 * Formats a failed check as one text and sends it where the user's profile says. The public report
 * functions meet in ReportV, which adds the source position when one is set; Deliver then chooses
 * between the report box, the debugger and the debug output. The profile file is read again for
 * each lookup, so an edit takes effect at the next report. The position, the hooks and the profile
 * path are globals shared by all reports.
 */
#include "control/problem_report.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

// Null until a check macro sets it; ReportV then leaves the position out.
const char* AssertFile = nullptr;
int AssertLine = 0;
ReportBoxAnswer (*ReportBoxHook)(const char*, const char*) = nullptr;

namespace {

constexpr size_t MessageSize = 128;
constexpr size_t TextSize = 256;

bool report_showing = false;  // a report box is on screen; reports raised meanwhile drop
std::string profile_path;

void WriteToStandardError(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

// A variable that is set but empty counts as missing. With none of the three the path is empty,
// and ReadProfileInt gives its default.
std::string DefaultProfilePath() {
  if (const char* p = std::getenv("TANDEMO_PROFILE"); p && *p) return p;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
    return std::string(x) + "/Tandemo/profile.ini";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.config/Tandemo/profile.ini";
  return "";
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Lengths are compared first, so "Rip" does not match "RipOption"; case is ignored.
bool SameText(const std::string& a, const char* b) {
  return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

// Breaks into an attached debugger; false when none is attached.
bool BreakIntoDebugger() {
  // Without a debugger SIGTRAP would by default end the process, hence the check first.
  if (!HostDebuggerAttached()) return false;
  std::raise(SIGTRAP);
  return true;
}

void ShowReportBox(const char* title, const char* text) {
  if (report_showing) return;
  // The box shows the text without its leading title: after the first colon and the
  // character that follows it.
  const char* contents = std::strchr(text, ':');
  // "Rip!: bad value" becomes "bad value". When the colon is the last character the step is 1,
  // which lands on the terminator and not past it.
  contents = contents ? contents + (contents[1] ? 2 : 1) : text;
  if (!ReportBoxHook) {
    DebugOutputHook(text);
    if (text[0] && text[std::strlen(text) - 1] != '\n') DebugOutputHook("\n");
    return;
  }
  report_showing = true;
  ReportBoxAnswer answer = ReportBoxHook(title, contents);
  report_showing = false;
  // Ends at once with status 0, running no exit handlers or static destructors.
  if (answer == ReportAbort) std::_Exit(0);
  if (answer == ReportRetry) {
    BreakIntoDebugger();
    DebugOutputHook(text);
  }
}

void Deliver(const char* title, const char* text) {
  // 0 tries the debugger and falls back to the box, 1 (the default) shows the box, 2 breaks if it
  // can and always writes the text, 3 only writes it. Any other value drops the report.
  switch (ReadProfileInt("Rip", "RipOption", 1)) {
    case 0:
      if (BreakIntoDebugger()) DebugOutputHook(text);
      else ShowReportBox(title, text);
      break;
    case 1: ShowReportBox(title, text); break;
    case 2:
      BreakIntoDebugger();
      DebugOutputHook(text);
      break;
    case 3: DebugOutputHook(text); break;
    default: break;
  }
}

// Longer text is cut, not refused: the message to 127 characters, the whole to 255. A null format
// gives an empty message. The caller keeps ownership of args and ends it.
void ReportV(const char* title, const char* format, va_list args) {
  char message[MessageSize] = "";
  if (format) std::vsnprintf(message, sizeof message, format, args);
  char text[TextSize];
  if (AssertFile)
    std::snprintf(text, sizeof text, "\n%s: File: %s, Line: %d. %s\n", title, AssertFile,
                  AssertLine, message);
  else
    std::snprintf(text, sizeof text, "%s: %s", title, message);
  Deliver(title, text);
}

bool WarningsOn() { return ReadProfileInt("Tandemo", "Warnings", 0) != 0; }

}  // namespace

void (*DebugOutputHook)(const char*) = WriteToStandardError;

void SetProfilePath(const char* path) { profile_path = path ? path : ""; }

// The first matching key decides: if its value is bad the default is returned, and later lines are
// not tried.
int ReadProfileInt(const char* section, const char* key, int default_value) {
  std::string path = profile_path.empty() ? DefaultProfilePath() : profile_path;
  if (path.empty()) return default_value;
  std::ifstream in(path);
  if (!in) return default_value;
  std::string line;
  bool in_section = false;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      // A header without its closing bracket matches no section, so the keys below it are skipped.
      in_section = close != std::string::npos && SameText(Trim(line.substr(1, close - 1)), section);
      continue;
    }
    size_t eq = line.find('=');
    if (!in_section || eq == std::string::npos || !SameText(Trim(line.substr(0, eq)), key))
      continue;
    std::string value = Trim(line.substr(eq + 1));
    char* end = nullptr;
    // Base 0 accepts prefixes: "0x10" is 16 and "010" is 8. The whole value must be a number, so
    // "1 ; on" gives the default.
    long v = std::strtol(value.c_str(), &end, 0);
    if (value.empty() || *end != '\0' || v < -2147483647L - 1 || v > 2147483647L)
      return default_value;
    return int(v);
  }
  return default_value;
}

bool HostDebuggerAttached() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The kernel writes the tracer's process id after this 10-character label, and 0 when there is
  // none.
  while (std::getline(status, line))
    if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
  return false;
}

void ReportProblem(const char* title, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ReportV(title, format, args);
  va_end(args);
}

void ReportAssert(bool condition) {
  if (!condition) ReportProblem("Assertion failed!", "%s", "");
}

void ReportAssertMsg(bool condition, const char* format, ...) {
  if (condition) return;
  va_list args;
  va_start(args, format);
  ReportV("Assertion failed!", format, args);
  va_end(args);
}

void ReportWarn(bool condition) {
  if (!condition && WarningsOn()) ReportProblem("Warning!", "%s", "");
}

// The condition is tested first, so a check that passes does not read the profile.
void ReportWarnMsg(bool condition, const char* format, ...) {
  if (condition || !WarningsOn()) return;
  va_list args;
  va_start(args, format);
  ReportV("Warning!", format, args);
  va_end(args);
}

// Takes no condition: each call makes a report, though RipOption may still drop it.
void Rip(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ReportV("Rip!", format, args);
  va_end(args);
}

void BadParameter(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ReportV("Bad parameter!", format, args);
  va_end(args);
}
