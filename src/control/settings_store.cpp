// The settings store: a small per-user text file in the form of a registry export,
//
//   [Software\Test\Tandemo]
//   "Scale"=dword:00000002
//   "CommPort"="COM1"
//
// Numbers are 32-bit ("dword:" and up to eight hex digits), strings are quoted with C-style
// escapes. Only the settings' own values under their own key are ever read or written. The
// file is replaced atomically (a temporary file in the same folder, flushed, then renamed),
// so a crash while saving leaves either the old or the new settings. Lines that cannot be
// understood, and values the program cannot use (a RAM size the device cannot have), are
// skipped with a warning; nothing in the file can make the program fail.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "control/settings.h"
#include "hardware/memory.h"
#include "hardware/whole_file.h"

Settings LiveSettings;
Settings SettingsSnapshot;

const char* const SettingsKeyPath = "Software\\Test\\Tandemo";

namespace {

constexpr size_t MaxFileBytes = 64 * 1024;  // far more than the values can fill

struct StoredValue {
  StoreType type = StoreType::Number;
  uint32_t number = 0;
  std::string text;
};

using ValueMap = std::map<std::string, StoredValue>;

bool IsSettingsValueName(const std::string& name) {
  static const char* const names[] = {"WindowX", "WindowY",        "Scale",     "Realistic",
                                      "Backlight", "FPS",          "RamSize",   "CommPort",
                                      "DebugAtStartup", "PrcPath", "PrcMru.0",  "PrcMru.1",
                                      "PrcMru.2",  "PrcMru.3",     "PrcMru.4",  "Autosave",
                                      "Speed",     "Timing",
                                      "AutoloadFolder"};
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

StoreType SettingsValueType(const std::string& name) {
  return name == "CommPort" || name == "PrcPath" || name == "AutoloadFolder" ||
                 name.rfind("PrcMru.", 0) == 0
             ? StoreType::String
             : StoreType::Number;
}

// A value of the wrong type, or one the program cannot start with, counts as a damaged line:
// a stored RAM size that is not the device's would stop every start, even the window where
// the user could mend it. A RamSize of 0 is the "not set" value and is passed on to be
// ignored quietly.
bool IsUsableValue(const std::string& name, const StoredValue& value) {
  if (value.type != SettingsValueType(name)) return false;
  if (name == "RamSize") return value.number == 0 || RamSizeProblem(value.number).empty();
  return true;
}

bool IsOurKey(const char* key_path) {
  return key_path && std::strcmp(key_path, SettingsKeyPath) == 0;
}

void Warn(const std::string& text) { std::fprintf(stderr, "tandemo: %s\n", text.c_str()); }

// ---- text form of one value ----

std::string QuoteString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses a quoted string starting at text[pos] (the opening quote); pos ends after the
// closing quote. No NUL can come out of it: a string value ends at its NUL.
std::optional<std::string> ParseQuoted(const std::string& text, size_t& pos) {
  if (pos >= text.size() || text[pos] != '"') return std::nullopt;
  std::string out;
  for (++pos; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c == '"') {
      ++pos;
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++pos >= text.size()) return std::nullopt;
    switch (text[pos]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        if (pos + 2 >= text.size()) return std::nullopt;
        int hi = HexDigit(text[pos + 1]), lo = HexDigit(text[pos + 2]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
        out += char(hi * 16 + lo);
        pos += 2;
        break;
      }
      default: return std::nullopt;
    }
  }
  return std::nullopt;  // no closing quote
}

// One line `"Name"=dword:XXXXXXXX` or `"Name"="text"`.
bool ParseValueLine(const std::string& line, std::string& name, StoredValue& value) {
  size_t pos = 0;
  auto quoted = ParseQuoted(line, pos);
  if (!quoted || quoted->empty() || pos >= line.size() || line[pos] != '=') return false;
  name = *quoted;
  std::string rest = line.substr(pos + 1);
  if (rest.rfind("dword:", 0) == 0) {
    std::string digits = rest.substr(6);
    if (digits.empty() || digits.size() > 8) return false;
    uint32_t n = 0;
    for (char c : digits) {
      int d = HexDigit(c);
      if (d < 0) return false;
      n = n * 16 + uint32_t(d);
    }
    value.type = StoreType::Number;
    value.number = n;
    return true;
  }
  size_t p = 0;
  auto text = ParseQuoted(rest, p);
  if (!text || p != rest.size()) return false;
  value.type = StoreType::String;
  value.text = *text;
  return true;
}

// ---- the file ----

std::string FolderPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/tandemo";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config/tandemo";
  return "";
}

// Reads our key's values. A missing file is simply empty; an unreadable or damaged one
// gives whatever could be read, with a warning when `warn` is set.
ValueMap LoadValues(bool warn) {
  ValueMap values;
  std::string path = SettingsFilePath();
  if (path.empty()) return values;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (errno != ENOENT && warn) Warn("cannot read the settings file " + path + ": " +
                                      std::strerror(errno) + "; using the defaults");
    return values;
  }
  std::string text;
  char chunk[4096];
  size_t n;
  bool too_large = false;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    text.append(chunk, n);
    if (text.size() > MaxFileBytes) {
      too_large = true;
      break;
    }
  }
  bool read_error = std::ferror(f);
  std::fclose(f);
  if (too_large || read_error) {
    if (warn) Warn("the settings file " + path + " is damaged; using the defaults");
    return values;
  }

  bool in_our_key = false;
  int damaged = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line.find('\0') != std::string::npos) {
      ++damaged;
      continue;
    }
    if (line[0] == '[') {
      if (line.back() != ']') {
        ++damaged;
        in_our_key = false;
        continue;
      }
      in_our_key = line.compare(1, line.size() - 2, SettingsKeyPath) == 0;
      continue;
    }
    std::string name;
    StoredValue value;
    if (!ParseValueLine(line, name, value)) {
      ++damaged;
      continue;
    }
    if (!in_our_key || !IsSettingsValueName(name)) continue;
    if (!IsUsableValue(name, value)) {
      ++damaged;
      continue;
    }
    values[name] = value;
  }
  if (damaged && warn)
    Warn("ignored " + std::to_string(damaged) + " damaged line" + (damaged > 1 ? "s" : "") +
         " in the settings file " + path);
  return values;
}

// Replaces the file with these values. Returns false (the old file untouched) on failure.
bool SaveValues(const ValueMap& values) {
  std::string folder = FolderPath();
  if (folder.empty()) return false;
  // Create the folder and its parent (~/.config may not exist yet), private to the user.
  std::string parent = folder.substr(0, folder.rfind('/'));
  ::mkdir(parent.c_str(), 0700);
  ::mkdir(folder.c_str(), 0700);

  std::string text = "; Tandemo settings\n[";
  text += SettingsKeyPath;
  text += "]\n";
  for (const auto& [name, value] : values) {
    text += QuoteString(name) + "=";
    if (value.type == StoreType::Number) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "dword:%08X", unsigned(value.number));
      text += hex;
    } else {
      text += QuoteString(value.text);
    }
    text += "\n";
  }

  return WriteWholeFile(SettingsFilePath(), text.data(), text.size(), 0600).ok;
}

// Reads one value out of an already loaded set, with the rules of ReadStoreValue.
bool FetchValue(const ValueMap& values, const char* name, StoreType type, void* buffer,
                uint32_t size) {
  auto it = values.find(name);
  if (it == values.end() || it->second.type != type || !buffer) return false;
  if (type == StoreType::Number) {
    if (size < 4) return false;
    std::memcpy(buffer, &it->second.number, 4);
    return true;
  }
  const std::string& s = it->second.text;
  if (s.size() + 1 > size) return false;
  std::memcpy(buffer, s.c_str(), s.size() + 1);
  return true;
}

void PutValue(ValueMap& values, const char* name, StoreType type, const void* data,
              uint32_t size) {
  StoredValue v;
  v.type = type;
  if (type == StoreType::Number) {
    if (size < 4) return;
    std::memcpy(&v.number, data, 4);
  } else {
    // A string ends at its NUL or at the end of the data, whichever comes first.
    const char* s = static_cast<const char*>(data);
    v.text.assign(s, strnlen(s, size));
  }
  values[name] = v;
}

}  // namespace

std::string SettingsFilePath() {
  std::string folder = FolderPath();
  return folder.empty() ? "" : folder + "/settings.reg";
}

bool ReadStoreValue(const char* key_path, const char* name, StoreType type, void* buffer,
                    uint32_t size) {
  if (!IsOurKey(key_path) || !name) return false;
  return FetchValue(LoadValues(false), name, type, buffer, size);
}

void WriteStoreValue(const char* key_path, const char* name, StoreType type, const void* data,
                     uint32_t size) {
  if (!IsOurKey(key_path) || !name || !data || !IsSettingsValueName(name)) return;
  ValueMap values = LoadValues(false);
  PutValue(values, name, type, data, size);
  if (!SaveValues(values)) Warn("cannot write the settings file " + SettingsFilePath());
}

// The trace lines of ReadSettings go to standard error: standard output belongs to the
// debugger console and to scripted headless runs, whose output they would break.
void ReadSettings(Settings* s) {
  std::fputs("readdata\n", stderr);
  const ValueMap values = LoadValues(true);
  auto number = [&](const char* name, uint32_t* out) {
    uint32_t v;
    if (!FetchValue(values, name, StoreType::Number, &v, 4)) return false;
    *out = v;
    return true;
  };
  auto text = [&](const char* name, char* field) {
    char buffer[SettingsTextSize];
    if (FetchValue(values, name, StoreType::String, buffer, sizeof buffer))
      std::memcpy(field, buffer, sizeof buffer);
  };
  // Flags: anything but 0 counts as set, so the window geometry only ever sees 0 or 1.
  auto flag = [&](const char* name, uint32_t* out) {
    uint32_t v;
    if (number(name, &v)) *out = v ? 1 : 0;
  };
  uint32_t v;
  if (number("WindowX", &v)) s->WindowX = int32_t(v);
  if (number("WindowY", &v)) s->WindowY = int32_t(v);
  if (number("Scale", &v)) s->Scale = v == 0 ? 1 : v > 2 ? 2 : v;
  flag("Realistic", &s->Realistic);
  flag("Backlight", &s->Backlight);
  if (number("FPS", &v) && v != 0) {
    std::fprintf(stderr, "GetRegistryDword(FPS = %d\n", int(v));
    s->FPS = v;
  }
  if (number("RamSize", &v) && v != 0) s->RamSize = v;
  text("CommPort", s->CommPort);
  flag("DebugAtStartup", &s->DebugAtStartup);
  text("PrcPath", s->PrcPath);
  for (int i = 0; i < RecentAppCount; ++i)
    text(("PrcMru." + std::to_string(i)).c_str(), s->PrcMru[i]);
  if (number("Autosave", &v)) s->Autosave = v;
  if (number("Speed", &v) && (v == 0 || v == 1 || v == 2 || v == 4)) s->Speed = v;
  if (number("Timing", &v) && v <= 1) s->Timing = v;
  text("AutoloadFolder", s->AutoloadFolder);
  std::fputs("readdata end\n", stderr);
}

void WriteSettings(const Settings& s, int32_t window_x, int32_t window_y) {
  ValueMap values = LoadValues(false);
  auto number = [&](const char* name, uint32_t n) {
    PutValue(values, name, StoreType::Number, &n, 4);
  };
  auto text = [&](const char* name, const char* field) {
    PutValue(values, name, StoreType::String, field, SettingsTextSize);
  };
  number("WindowX", uint32_t(window_x));
  number("WindowY", uint32_t(window_y));
  number("Scale", s.Scale);
  number("Realistic", s.Realistic);
  number("Backlight", s.Backlight);
  number("FPS", s.FPS);
  number("RamSize", s.RamSize);
  text("CommPort", s.CommPort);
  number("DebugAtStartup", s.DebugAtStartup);
  text("PrcPath", s.PrcPath);
  // Empty recent entries are not written; what the store holds for that slot stays.
  for (int i = 0; i < RecentAppCount; ++i)
    if (s.PrcMru[i][0]) text(("PrcMru." + std::to_string(i)).c_str(), s.PrcMru[i]);
  number("Autosave", s.Autosave);
  number("Speed", s.Speed);
  number("Timing", s.Timing);
  text("AutoloadFolder", s.AutoloadFolder);
  if (!SaveValues(values)) Warn("cannot write the settings file " + SettingsFilePath());
}
