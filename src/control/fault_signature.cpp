/*
 * Turns the outcomes of single runs into a batch report and moves both through files. An outcome
 * is reduced to a signature, and AddToGroups counts it into the group with an equal signature or
 * opens a new one; SortGroups then orders the result by seed. WriteBatchReport stores the groups
 * as report.json for ReadBatchReport and as index.html for people, in the order it finds them, so
 * sorting has to come first. Failures to open or parse a file come back as false with a text in
 * `error`.
 */
#include "control/fault_signature.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "control/seed_list.h"
#include "hardware/whole_file.h"

using nlohmann::json;

namespace {

// Written into report.json and demanded by ReadBatchReport, so raising it makes reports already on
// disk unreadable.
constexpr int ReportVersion = 1;

// Zero-padded to eight digits, so 0x1A2B becomes "00001a2b"; the readers turn it back with stoul
// in base 16.
std::string Hex8(uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "%08" PRIx32, value);
  return text;
}

bool WriteText(const std::string& path, const std::string& text, std::string* error) {
  WholeFileResult r = WriteWholeFile(path, text.data(), text.size());
  if (!r.ok) *error = r.message;
  return r.ok;
}

bool ReadText(const std::string& path, std::string* text, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  // An empty file gives an empty text and still counts as read; it is the JSON parser that then
  // rejects it.
  std::ostringstream all;
  all << in.rdbuf();
  *text = all.str();
  return true;
}

// Text for HTML: the five characters that mean something there, escaped.
std::string Html(const std::string& text) {
  // One pass over the input, so the ampersands that the escapes bring in are not escaped again.
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string SeedText(const std::vector<uint64_t>& seeds) { return FormatSeedList(seeds); }

// A path for a shell command line: quoted when it holds anything but plain characters.
std::string ShellWord(const std::string& word) {
  // An empty word fails this test on purpose: it has to become '' or the shell would drop the
  // argument.
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                              "0123456789/._-+:,=") == std::string::npos)
    return word;
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

json SignatureJson(const FaultSignature& s) {
  return {{"kind", s.kind}, {"pc", Hex8(s.pc)}, {"nearest", s.nearest}};
}

// Returns false only when `kind` or `pc` is absent; a wrong type or a PC that is not hexadecimal
// throws, which ReadBatchReport catches. `nearest` may be absent and is then empty.
bool SignatureFromJson(const json& j, FaultSignature* s) {
  if (!j.is_object() || !j.contains("kind") || !j.contains("pc")) return false;
  s->kind = j.at("kind").get<std::string>();
  s->pc = uint32_t(std::stoul(j.at("pc").get<std::string>(), nullptr, 16));
  s->nearest = j.value("nearest", "");
  return true;
}

}  // namespace

FaultSignature SignatureOf(const RunOutcome& outcome) { return {outcome.kind, outcome.pc, outcome.nearest}; }

// All three parts must match exactly, so faults at one PC reached through different system calls
// stay in separate groups.
bool SameSignature(const FaultSignature& a, const FaultSignature& b) {
  return a.kind == b.kind && a.pc == b.pc && a.nearest == b.nearest;
}

std::string SignatureText(const FaultSignature& s) {
  std::string text = s.kind + " at PC " + Hex8(s.pc);
  if (!s.nearest.empty()) text += " near " + s.nearest;
  return text;
}

bool WriteRunOutcome(const std::string& path, const RunOutcome& o, std::string* error) {
  json j = {{"seed", o.seed},     {"fault", o.fault},     {"kind", o.kind},
            {"pc", Hex8(o.pc)},   {"nearest", o.nearest}, {"actions", o.actions},
            {"events", o.events}, {"instructions", o.instructions}};
  return WriteText(path, j.dump(1) + "\n", error);
}

bool ReadRunOutcome(const std::string& path, RunOutcome* o, std::string* error) {
  std::string text;
  if (!ReadText(path, &text, error)) return false;
  // The fields are stored one by one as they parse, so after a failure *o can hold a mix of old
  // and new values; use it only when true is returned.
  try {
    const json j = json::parse(text);
    o->seed = j.at("seed").get<uint64_t>();
    o->fault = j.at("fault").get<bool>();
    o->kind = j.at("kind").get<std::string>();
    // stoul throws on text that is not a number, and the handler below reports that like a missing
    // field.
    o->pc = uint32_t(std::stoul(j.at("pc").get<std::string>(), nullptr, 16));
    o->nearest = j.at("nearest").get<std::string>();
    o->actions = j.at("actions").get<uint64_t>();
    o->events = j.at("events").get<uint64_t>();
    o->instructions = j.at("instructions").get<uint64_t>();
  } catch (const std::exception& e) {
    *error = path + " is not a run outcome: " + e.what();
    return false;
  }
  return true;
}

// Returns the index of the outcome's group, or -1 for a run without a fault. Adding seed 5 with a
// fault, seed 3 without and seed 2 with the same fault returns 0, -1, 0 and leaves one group with
// count 2, first_seed 2 and seeds 5, 2.
int AddToGroups(BatchReport* report, const RunOutcome& outcome) {
  // Counted before the fault test, because the report's totals cover runs without a fault too.
  report->seeds.push_back(outcome.seed);
  report->events_sent += outcome.events;
  if (!outcome.fault) {
    ++report->clean_runs;
    return -1;
  }
  const FaultSignature signature = SignatureOf(outcome);
  for (size_t i = 0; i < report->groups.size(); ++i) {
    FaultGroup& g = report->groups[i];
    if (!SameSignature(g.signature, signature)) continue;
    ++g.count;
    g.seeds.push_back(outcome.seed);
    // Outcomes need not arrive in seed order, so the first seed is the lowest one met, not the
    // earliest added.
    g.first_seed = std::min(g.first_seed, outcome.seed);
    return int(i);
  }
  FaultGroup g;
  g.signature = signature;
  g.count = 1;
  g.first_seed = outcome.seed;
  g.seeds = {outcome.seed};
  report->groups.push_back(g);
  return int(report->groups.size() - 1);
}

// Makes the order independent of the order in which runs finished, provided no seed occurs twice.
// It moves whole groups, so indices returned by AddToGroups no longer hold afterwards.
void SortGroups(BatchReport* report) {
  std::sort(report->seeds.begin(), report->seeds.end());
  for (FaultGroup& g : report->groups) std::sort(g.seeds.begin(), g.seeds.end());
  std::sort(report->groups.begin(), report->groups.end(),
            [](const FaultGroup& a, const FaultGroup& b) { return a.first_seed < b.first_seed; });
}

// An empty ROM path or a RAM size of 0 leaves its option out. With ROM "my rom.bin", 8192 KB,
// folder "out" and script "a.txt" the result is: tandemo --headless --rom 'my rom.bin' --ram-size
// 8192 --replay out/a.txt.
std::string ReplayCommand(const BatchSettings& settings, const std::string& folder, const std::string& script) {
  std::string command = "tandemo --headless";
  if (!settings.rom.empty()) command += " --rom " + ShellWord(settings.rom);
  if (settings.ram_kb) command += " --ram-size " + std::to_string(settings.ram_kb);
  return command + " --replay " + ShellWord(folder.empty() ? script : folder + "/" + script);
}

bool WriteBatchReport(const std::string& folder, const BatchReport& report, std::string* error) {
  uint64_t faults = 0;
  json groups = json::array();
  for (const FaultGroup& g : report.groups) {
    // Summed from the groups rather than stored in the report, so it agrees with the counts listed
    // beside it.
    faults += g.count;
    json group = {{"signature", SignatureJson(g.signature)},
                  {"title", SignatureText(g.signature)},
                  {"count", g.count},
                  {"first_seed", g.first_seed},
                  {"seeds", g.seeds},
                  {"screen", g.screen},
                  {"script", g.script},
                  {"replay", g.script.empty() ? "" : ReplayCommand(report.settings, folder, g.script)}};
    // The key exists only for a group with a shortened script; ReadBatchReport takes its absence
    // to mean there is none.
    if (!g.shrunk.script.empty())
      group["shrunk"] = {{"script", g.shrunk.script},
                         {"original_events", g.shrunk.original_events},
                         {"events", g.shrunk.events},
                         {"replay", ReplayCommand(report.settings, folder, g.shrunk.script)}};
    groups.push_back(group);
  }
  // `runs`, `faults` and the groups' `title` and `replay` are derived for other readers of the
  // file; ReadBatchReport ignores them, so editing them by hand changes nothing there.
  const json j = {{"version", ReportVersion},
                  {"rom", report.settings.rom},
                  {"rom_crc", Hex8(report.settings.rom_crc)},
                  {"ram_kb", report.settings.ram_kb},
                  {"events_per_seed", report.settings.events},
                  {"application", report.settings.application},
                  {"seeds", SeedText(report.seeds)},
                  {"runs", report.seeds.size()},
                  {"clean_runs", report.clean_runs},
                  {"faults", faults},
                  {"events_sent", report.events_sent},
                  {"seconds", report.seconds},
                  {"groups", groups}};
  // The JSON goes first: if it cannot be written no page is made, while a failure of the page
  // leaves the finished JSON in place.
  if (!WriteText(folder + "/report.json", j.dump(2) + "\n", error)) return false;

  std::ostringstream html;
  html << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Tandemo monkey report</title>\n"
       << "<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse}"
          "td,th{border:1px solid #999;padding:.4em;vertical-align:top}code{font-size:90%}"
          "img{image-rendering:pixelated;width:320px}</style></head><body>\n"
       << "<h1>Tandemo monkey report</h1>\n<p>" << report.seeds.size() << " seeds ("
       << Html(SeedText(report.seeds)) << "), " << report.settings.events << " actions each"
       << (report.settings.application.empty() ? "" : ", limited to " + Html(report.settings.application))
       << ", ROM " << Html(report.settings.rom) << ": " << report.clean_runs << " runs without a fault, "
       << faults << " faults in " << report.groups.size() << " groups.</p>\n";
  if (!report.groups.empty()) {
    html << "<table><tr><th>Fault</th><th>Count</th><th>First seed</th><th>Screen</th><th>Replay</th></tr>\n";
    for (const FaultGroup& g : report.groups) {
      html << "<tr><td>" << Html(SignatureText(g.signature)) << "</td><td>" << g.count << "</td><td>"
           << g.first_seed << "</td><td>";
      // A relative image path is resolved by the browser against index.html, so it is written
      // without `folder`, unlike the script in the replay command.
      if (!g.screen.empty()) html << "<img src=\"" << Html(g.screen) << "\" alt=\"the screen at the fault\">";
      html << "</td><td>";
      // The command is quoted for the shell first and escaped for HTML second: a&b becomes 'a&b'
      // and then &#39;a&amp;b&#39;, which the browser shows as the text to copy.
      if (!g.shrunk.script.empty())
        html << "shortest (" << g.shrunk.events << " of " << g.shrunk.original_events << " events):<br><code>"
             << Html(ReplayCommand(report.settings, folder, g.shrunk.script)) << "</code><br>";
      if (!g.script.empty())
        html << "whole run:<br><code>" << Html(ReplayCommand(report.settings, folder, g.script)) << "</code>";
      html << "</td></tr>\n";
    }
    html << "</table>\n";
  }
  html << "</body></html>\n";
  return WriteText(folder + "/index.html", html.str(), error);
}

bool ReadBatchReport(const std::string& folder, BatchReport* report, std::string* error) {
  std::string text;
  const std::string path = folder + "/report.json";
  if (!ReadText(path, &text, error)) return false;
  try {
    const json j = json::parse(text);
    // Returns directly instead of throwing, so that the user reads about the version and not that
    // the file is no report. A file without a version does throw.
    if (j.at("version").get<int>() != ReportVersion) {
      *error = path + " is a report of another version";
      return false;
    }
    // Filled aside and copied to *report only at the end, so a failure halfway leaves the caller's
    // report untouched.
    BatchReport r;
    r.settings.rom = j.at("rom").get<std::string>();
    r.settings.rom_crc = uint32_t(std::stoul(j.at("rom_crc").get<std::string>(), nullptr, 16));
    r.settings.ram_kb = j.at("ram_kb").get<uint32_t>();
    r.settings.events = j.at("events_per_seed").get<uint64_t>();
    r.settings.application = j.at("application").get<std::string>();
    r.clean_runs = j.at("clean_runs").get<uint64_t>();
    r.events_sent = j.at("events_sent").get<uint64_t>();
    r.seconds = j.at("seconds").get<double>();
    std::string seed_error;
    const std::string seeds = j.at("seeds").get<std::string>();
    // Empty text stands for a batch without seeds and skips the parser. A refused list is thrown
    // so that its reason gets the same path and prefix as other format errors.
    if (!seeds.empty() && !ParseSeedList(seeds, &r.seeds, &seed_error)) throw std::runtime_error(seed_error);
    for (const json& g : j.at("groups")) {
      FaultGroup group;
      if (!SignatureFromJson(g.at("signature"), &group.signature)) throw std::runtime_error("a group without a signature");
      group.count = g.at("count").get<uint64_t>();
      group.first_seed = g.at("first_seed").get<uint64_t>();
      group.seeds = g.at("seeds").get<std::vector<uint64_t>>();
      group.screen = g.value("screen", "");
      group.script = g.value("script", "");
      // Once the key is present all three of its fields are required; a missing one rejects the
      // whole report.
      if (g.contains("shrunk")) {
        const json& s = g.at("shrunk");
        group.shrunk.script = s.at("script").get<std::string>();
        group.shrunk.original_events = s.at("original_events").get<uint64_t>();
        group.shrunk.events = s.at("events").get<uint64_t>();
      }
      r.groups.push_back(group);
    }
    *report = r;
  } catch (const std::exception& e) {
    *error = path + " is not a monkey batch report: " + e.what();
    return false;
  }
  return true;
}
