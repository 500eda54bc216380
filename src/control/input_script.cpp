/*
 * Turns input scripts from text into InputEvent lists and back, and passes single events to the
 * device. Reading goes from ReadInputScript through ParseInputScript to ParseEvent, line by line;
 * writing goes from WriteInputScript through FormatInputScript to FormatInputEvent. Both
 * directions use the same two name tables, so a word written for an event in them is one the
 * parser accepts. The code keeps no state between calls, and a script that fails to parse leaves
 * the caller's InputScript untouched.
 */
#include "control/input_script.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "hardware/input.h"
#include "hardware/serial.h"
#include "hardware/whole_file.h"

namespace {

constexpr int ScreenWidth = 160;
constexpr int DigitizerHeight = 220;
// A script larger than this is not read into memory.
constexpr uint64_t LargestScript = 256u << 20;

struct KindName {
  InputKind kind;
  const char* name;
  int operands;  // 0, 1 (a button or a key) or 2 (a pen position)
};

// SerialByte has no row here, so a script cannot name it and FindKind gives null for it. A new
// kind needs a row, and its operand count decides how ParseEvent and FormatInputEvent treat its
// line.
constexpr KindName KindNames[] = {
    {InputKind::PenDown, "pen-down", 2},    {InputKind::PenMove, "pen-move", 2},
    {InputKind::PenUp, "pen-up", 2},        {InputKind::ButtonDown, "button-down", 1},
    {InputKind::ButtonUp, "button-up", 1},  {InputKind::Key, "key", 1},
    {InputKind::HotSyncDown, "hotsync-down", 0}, {InputKind::HotSyncUp, "hotsync-up", 0},
    {InputKind::End, "end", 0},
};

// The position in this list is the button index carried in InputEvent::x, so reordering it changes
// which button a parsed script presses.
constexpr const char* ButtonNames[] = {"power", "up", "down", "app1", "app2", "app3", "app4"};
constexpr int ButtonCount = sizeof ButtonNames / sizeof ButtonNames[0];

const KindName* FindKind(InputKind kind) {
  for (const KindName& k : KindNames)
    if (k.kind == kind) return &k;
  return nullptr;
}

// A whole decimal number no larger than `most`.
bool Number(const std::string& word, uint64_t most, uint64_t* out) {
  // Only digits pass, which keeps out the signs and leading spaces strtoull would accept.
  // UINT64_MAX has 20 digits, so longer words are refused outright, even when zeros pad them.
  if (word.empty() || word.size() > 20 || word.find_first_not_of("0123456789") != std::string::npos)
    return false;
  errno = 0;
  unsigned long long n = std::strtoull(word.c_str(), nullptr, 10);
  // A 20-digit word can still overflow: 18446744073709551616 is one past the largest value and
  // sets ERANGE.
  if (errno == ERANGE || n > most) return false;
  *out = n;
  return true;
}

// One line's event; false with the reason.
bool ParseEvent(const std::vector<std::string>& words, InputEvent* event, std::string* why) {
  if (!Number(words[0], UINT64_MAX, &event->at)) {
    *why = "'" + words[0] + "' is not a clock value (a whole number)";
    return false;
  }
  if (words.size() < 2) {
    *why = "an event is missing after the clock value";
    return false;
  }
  const KindName* kind = nullptr;
  for (const KindName& k : KindNames)
    if (words[1] == k.name) kind = &k;
  if (!kind) {
    *why = "unknown event '" + words[1] + "'";
    return false;
  }
  event->kind = kind->kind;
  // The clock value and the event name are the first two words. "500 pen-down 80 100" has 4 words,
  // leaving the 2 operands pen-down needs; a missing or extra word is refused.
  if (int(words.size()) - 2 != kind->operands) {
    *why = std::string("'") + kind->name + "' takes " +
           (kind->operands == 0   ? "nothing after it"
            : kind->operands == 1 ? (kind->kind == InputKind::Key ? "a character code" : "a button name")
                                  : "an X and a Y");
    return false;
  }
  uint64_t n = 0;
  switch (kind->operands) {
    case 2: {
      uint64_t y = 0;
      // The limits are inclusive, so X 159 passes and X 160 is refused. Y goes beyond the screen's
      // width, up to 219.
      if (!Number(words[2], ScreenWidth - 1, &n) || !Number(words[3], DigitizerHeight - 1, &y)) {
        *why = "the pen position must be X 0..159 and Y 0..219";
        return false;
      }
      event->x = int(n), event->y = int(y);
      return true;
    }
    case 1:
      if (kind->kind == InputKind::Key) {
        if (!Number(words[2], 255, &n)) {
          *why = "a character code is a number 0..255, not '" + words[2] + "'";
          return false;
        }
        event->x = int(n);
        return true;
      }
      for (int i = 0; i < ButtonCount; ++i)
        if (words[2] == ButtonNames[i]) {
          event->x = i;
          return true;
        }
      *why = "unknown button '" + words[2] + "' (power, up, down, app1..app4)";
      return false;
    default:
      return true;
  }
}

}  // namespace

// Reads line by line into a local script and moves it to *out only when every line has passed. The
// first bad line ends the parse with its number in *error.
bool ParseInputScript(const std::string& text, InputScript* out, std::string* error) {
  InputScript script;
  std::istringstream lines(text);
  std::string line;
  uint64_t last = 0;
  bool ended = false;
  for (int number = 1; std::getline(lines, line); ++number) {
    auto refuse = [&](const std::string& why) {
      *error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    // getline removes only the newline, so a file with CRLF line ends leaves a carriage return
    // here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> words;
    std::istringstream split(line);
    for (std::string w; split >> w;) words.push_back(w);
    // Skipped lines still count in `number`, so errors give the line's place in the file. They are
    // also allowed after 'end'.
    if (words.empty() || words[0][0] == '#') continue;
    // Splitting on white space does not stop at a zero byte, which would otherwise stay inside a
    // word. Comment lines have already been skipped and may hold one.
    if (line.find('\0') != std::string::npos) return refuse("it holds a zero byte");
    if (ended) return refuse("nothing may follow 'end'");
    if (words[0] == "start") {
      // A file name already stored means a second 'start', and a stored event means it comes too
      // late.
      if (!script.start.empty() || !script.events.empty())
        return refuse("'start' comes once, before the events");
      if (words.size() != 2) return refuse("'start' takes one file name (without spaces)");
      script.start = words[1];
      continue;
    }
    InputEvent event;
    std::string why;
    if (!ParseEvent(words, &event, &why)) return refuse(why);
    // Equal clock values are allowed and keep their order in the file: after 500, another 500
    // passes and 499 is refused.
    if (event.at < last)
      return refuse("the clock value " + words[0] + " is before the previous line's " +
                    std::to_string(last));
    last = event.at;
    ended = event.kind == InputKind::End;
    script.events.push_back(event);
  }
  *out = std::move(script);
  return true;
}

std::string FormatInputEvent(const InputEvent& event) {
  const KindName* kind = FindKind(event.kind);
  std::string line = std::to_string(event.at);
  line += ' ';
  // A kind without a row in KindNames is written as "end", which is why FormatInputScript leaves
  // SerialByte events out before calling this.
  line += kind ? kind->name : "end";
  if (!kind || kind->operands == 0) return line;
  line += ' ';
  if (kind->operands == 2) {
    line += std::to_string(event.x);
    line += ' ';
    line += std::to_string(event.y);
  } else if (event.kind == InputKind::Key) {
    line += std::to_string(event.x);
  } else {
    // An index outside the button list is written as "power", which keeps the array access in
    // range and the line parseable.
    line += event.x >= 0 && event.x < ButtonCount ? ButtonNames[event.x] : "power";
  }
  return line;
}

std::string FormatInputScript(const InputScript& script) {
  std::string text = "# Tandemo input script: device clock (16.58 MHz), event\n";
  if (!script.start.empty()) text += "start " + script.start + "\n";
  for (const InputEvent& e : script.events)
    if (e.kind != InputKind::SerialByte) text += FormatInputEvent(e) + "\n";
  return text;
}

bool ReadInputScript(const std::string& path, InputScript* out, std::string* error) {
  struct stat st;
  // stat follows symbolic links, so the folder and size checks apply to the link's target.
  if (::stat(path.c_str(), &st) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    *error = "it is a folder";
    return false;
  }
  if (uint64_t(st.st_size) > LargestScript) {
    *error = "it is too large for an input script";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // Inserting a stream buffer that yields no characters sets the failure bit, so an empty file
  // arrives here like a read error. Its size of 0 tells the two apart, and it parses as a script
  // with no events.
  if (!in || !(text << in.rdbuf())) {
    if (st.st_size == 0) return ParseInputScript("", out, error);
    *error = "it cannot be read";
    return false;
  }
  return ParseInputScript(text.str(), out, error);
}

bool WriteInputScript(const std::string& path, const InputScript& script, std::string* error) {
  const std::string text = FormatInputScript(script);
  WholeFileResult written = WriteWholeFile(path, text.data(), text.size());
  if (!written.ok) *error = "could not write the input script " + path + ": " + written.message;
  return written.ok;
}

std::string StartSnapshotPath(const std::string& script_path, const InputScript& script) {
  // An absolute name, or none, is returned as it is. Otherwise "runs/a.txt" with start "s.img"
  // gives "runs/s.img", while a script path without a slash leaves "s.img" relative to the working
  // folder.
  if (script.start.empty() || script.start[0] == '/') return script.start;
  size_t slash = script_path.rfind('/');
  return slash == std::string::npos ? script.start : script_path.substr(0, slash + 1) + script.start;
}

void DeliverInputEvent(const InputEvent& e) {
  switch (e.kind) {
    case InputKind::PenDown:
    // A move is delivered as another pen-down at the new position; only PenUp passes 0.
    case InputKind::PenMove: PenEvent(1, e.x, e.y); return;
    case InputKind::PenUp: PenEvent(0, e.x, e.y); return;
    case InputKind::ButtonDown: ButtonEvent(1, e.x); return;
    case InputKind::ButtonUp: ButtonEvent(0, e.x); return;
    case InputKind::Key: InjectKey(e.x); return;
    case InputKind::HotSyncDown: HotSyncButton(1); return;
    case InputKind::HotSyncUp: HotSyncButton(0); return;
    case InputKind::SerialByte: SerialReceiveByte(uint8_t(e.x)); return;
    case InputKind::End: return;
  }
}
