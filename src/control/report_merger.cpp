/*
 * Folds several batch reports into one and prints a summary of the result. All reports are read
 * into memory first, then their settings and seeds are checked while groups with the same
 * signature are joined. Only after that are each group's files copied, from the report that
 * supplied its first seed. A list parallel to the merged groups remembers that report by index, so
 * the copying has to come before the groups are sorted. The command's entry point writes the
 * merged report only when the merge succeeded.
 */
#include "control/report_merger.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <unordered_map>

#include "control/seed_list.h"

namespace fs = std::filesystem;

namespace {

bool SameSettings(const BatchSettings& a, const BatchSettings& b) {
  return a.rom_crc == b.rom_crc && a.ram_kb == b.ram_kb && a.events == b.events && a.application == b.application;
}

// Copies a group's files (the folder of `relative`) from `from` into `to`.
bool CopyGroupFolder(const std::string& from, const std::string& to, const std::string& relative, std::string* error) {
  if (relative.empty()) return true;
  const fs::path folder = fs::path(relative).parent_path();
  // For "g1/screen.png" the folder is "g1". A bare file name has no folder, and the target would
  // then be `to` itself, which the removal below would empty. Two dots anywhere in the name are
  // refused, even inside a longer name.
  if (folder.empty() || folder.is_absolute() || relative.find("..") != std::string::npos) {
    *error = "the report in " + from + " names a file outside its folder: " + relative;
    return false;
  }
  std::error_code ec;
  const fs::path source = fs::path(from) / folder, target = fs::path(to) / folder;
  // When the output is also one of the inputs, source and target can be the same folder; removing
  // the target would then delete the files to be copied.
  if (fs::equivalent(source, target, ec)) return true;
  fs::remove_all(target, ec);
  fs::create_directories(target.parent_path(), ec);
  fs::copy(source, target, fs::copy_options::recursive, ec);
  if (ec) {
    *error = "cannot copy " + source.string() + " to " + target.string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

bool MergeBatchReports(const std::vector<std::string>& folders, const std::string& out, BatchReport* merged,
                       std::string* error) {
  std::vector<BatchReport> reports(folders.size());
  for (size_t i = 0; i < folders.size(); ++i)
    if (!ReadBatchReport(folders[i], &reports[i], error)) return false;
  BatchReport m;
  if (!reports.empty()) m.settings = reports[0].settings;
  std::unordered_map<uint64_t, size_t> seen;  // seed: the report that ran it
  // Where each merged group's first seed came from.
  std::vector<size_t> origin;
  for (size_t i = 0; i < reports.size(); ++i) {
    const BatchReport& r = reports[i];
    if (!SameSettings(r.settings, m.settings)) {
      *error = "the reports in " + folders[0] + " and " + folders[i] +
               " were made with another ROM, RAM size, number of actions or application";
      return false;
    }
    for (uint64_t seed : r.seeds) {
      auto [at, fresh] = seen.emplace(seed, i);
      if (!fresh) {
        *error = "the seed " + std::to_string(seed) + " was run in both " + folders[at->second] + " and " + folders[i];
        return false;
      }
      m.seeds.push_back(seed);
    }
    m.clean_runs += r.clean_runs;
    m.events_sent += r.events_sent;
    m.seconds = std::max(m.seconds, r.seconds);  // the parts ran side by side
    for (const FaultGroup& g : r.groups) {
      auto same = std::find_if(m.groups.begin(), m.groups.end(),
                               [&](const FaultGroup& k) { return SameSignature(k.signature, g.signature); });
      if (same == m.groups.end()) {
        m.groups.push_back(g);
        origin.push_back(i);
        continue;
      }
      same->count += g.count;
      same->seeds.insert(same->seeds.end(), g.seeds.begin(), g.seeds.end());
      // With seeds 7 and 9 merged so far (count 2) and a group arriving with seed 4 (count 1), the
      // newcomer's files and details replace the old ones, while the joined seeds 7, 9, 4 and the
      // count 3 are saved and put back around the assignment.
      if (g.first_seed < same->first_seed) {
        const std::vector<uint64_t> seeds = same->seeds;
        const uint64_t count = same->count;
        *same = g;
        same->seeds = seeds;
        same->count = count;
        origin[size_t(same - m.groups.begin())] = i;
      }
    }
  }
  for (size_t k = 0; k < m.groups.size(); ++k) {
    const FaultGroup& g = m.groups[k];
    for (const std::string* file : {&g.screen, &g.script, &g.shrunk.script})
      if (!CopyGroupFolder(folders[origin[k]], out, *file, error)) return false;
  }
  SortGroups(&m);
  *merged = m;
  return true;
}

int RunReportMerge(const CommandLine& cl) {
  std::error_code ec;
  fs::create_directories(cl.report, ec);
  if (ec) {
    std::fprintf(stderr, "tandemo: cannot make the report folder %s: %s\n", cl.report.c_str(), ec.message().c_str());
    return 1;
  }
  BatchReport merged;
  std::string error;
  if (!MergeBatchReports(cl.merge_reports, cl.report, &merged, &error) ||
      !WriteBatchReport(cl.report, merged, &error)) {
    std::fprintf(stderr, "tandemo: %s\n", error.c_str());
    return 1;
  }
  // Counts faulting runs, not groups: groups of 5 and 2 give 7.
  uint64_t faults = 0;
  for (const FaultGroup& g : merged.groups) faults += g.count;
  std::fprintf(stderr, "merged %zu reports: %zu seeds, %" PRIu64 " runs without a fault, %" PRIu64
               " faults in %zu groups; report in %s/index.html\n",
               cl.merge_reports.size(), merged.seeds.size(), merged.clean_runs, faults, merged.groups.size(),
               cl.report.c_str());
  return 0;
}
