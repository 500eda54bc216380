#include "control/monkey_batch.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "control/child_process.h"
#include "control/data_files.h"
#include "control/deterministic_clock.h"
#include "control/fault_signature.h"
#include "control/input_script.h"
#include "control/monkey_tester.h"
#include "control/script_shrinker.h"
#include "control/settings.h"
#include "hardware/memory.h"
#include "hardware/whole_file.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Host time a child gets beyond its own --seconds to write its files before it is killed.
constexpr double KillGraceSeconds = 30;
// The longest wait for a run to end before the time limits and the progress are looked at.
constexpr int TickMs = 100;
// How often the progress line is written when standard error is not a terminal.
constexpr double ProgressLogSeconds = 10;
// The shortest pause the shrinking leaves between two events: 10 ms of device time.
constexpr uint64_t ShortestPause = 10 * CyclesPerMillisecond;
// Device time a shrunk script runs on after its last event for the fault to show.
constexpr uint64_t FaultTail = 2000 * CyclesPerMillisecond;

// The files a run leaves in its folder.
constexpr const char* OutputFile = "output.txt";
constexpr const char* OutcomeFile = "outcome.json";
constexpr const char* RunScript = "run.script";
constexpr const char* ScreenFile = "screen.png";
constexpr const char* ShrunkScript = "shrunk.script";

std::atomic<bool> interrupted{false};
extern "C" void OnBatchInterrupt(int) { interrupted.store(true); }

struct Batch {
  std::string program;
  std::string folder;                  // the report folder, absolute
  std::string work;                    // where the runs happen
  std::vector<std::string> common;     // the options every child gets
  std::string ram_image;               // the RAM image each run starts from; empty: none
  uint64_t instructions = 0;
  double seconds = 0;
  uint32_t jobs = 1;
  BatchReport report;
  uint64_t children = 0;               // folders handed out so far
};

// One child process to run: its folder and its options after the common ones.
struct Task {
  std::string folder;
  std::vector<std::string> options;
};

// How a child ended: its outcome, or why it could not run at all.
struct TaskEnd {
  bool ran = false;
  RunOutcome outcome;
  std::string problem;  // when it did not run: its output
};

std::string ReadOutput(const std::string& folder) {
  std::FILE* f = std::fopen((folder + "/" + OutputFile).c_str(), "rb");
  if (!f) return "";
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < 65536) text.append(buffer, n);
  std::fclose(f);
  return text;
}

bool MakeRunFolder(Batch& b, const std::string& name, std::string* folder, std::string* error) {
  *folder = b.work + "/" + name;
  std::error_code ec;
  fs::remove_all(*folder, ec);
  if (!fs::create_directories(*folder, ec) && ec) {
    *error = "cannot make the folder " + *folder + ": " + ec.message();
    return false;
  }
  if (b.ram_image.empty()) return true;
  // The run writes its RAM image beside and renames it over, so a link is never changed.
  const fs::path image = fs::path(*folder) / fs::path(b.ram_image).filename();
  fs::create_hard_link(b.ram_image, image, ec);
  if (ec) fs::copy_file(b.ram_image, image, ec);
  if (ec) {
    *error = "cannot copy the RAM image " + b.ram_image + " to " + *folder + ": " + ec.message();
    return false;
  }
  return true;
}

TaskEnd EndOf(const Task& task, const ChildEnd& end, bool killed) {
  TaskEnd result;
  std::string error;
  if (ReadRunOutcome(task.folder + "/" + OutcomeFile, &result.outcome, &error)) {
    result.ran = true;
    return result;
  }
  if (killed) {
    result.ran = true;
    result.outcome.fault = true;
    result.outcome.kind = HangKind;
    result.outcome.nearest = "host time limit";
    return result;
  }
  if (!end.exited) {
    result.ran = true;
    result.outcome.fault = true;
    result.outcome.kind = HostCrashKind;
    const char* name = sigabbrev_np(end.signal);
    result.outcome.nearest = name ? std::string("SIG") + name : "signal " + std::to_string(end.signal);
    return result;
  }
  result.problem = ReadOutput(task.folder);
  if (result.problem.empty()) result.problem = "the run ended with status " + std::to_string(end.status) + "\n";
  return result;
}

// Runs the tasks, `b.jobs` at a time, each within the host time limit; `done` hears of each
// as it ends (in the order they end), `tick` at least every TickMs. False when a task could
// not be started; an interruption stops starting new ones.
bool RunTasks(Batch& b, const std::vector<Task>& tasks, const std::function<void(size_t, const TaskEnd&)>& done,
              const std::function<void()>& tick, std::string* error) {
  struct Running {
    pid_t pid;
    size_t task;
    Clock::time_point started;
    bool told = false;  // asked to end after an interruption
  };
  std::vector<Running> running;
  size_t next = 0;
  const auto limit = std::chrono::duration<double>(b.seconds + KillGraceSeconds);
  bool ok = true;
  while (next < tasks.size() || !running.empty()) {
    while (ok && !interrupted.load() && next < tasks.size() && running.size() < b.jobs) {
      std::vector<std::string> arguments = b.common;
      arguments.insert(arguments.end(), tasks[next].options.begin(), tasks[next].options.end());
      pid_t pid = StartChild(b.program, arguments, tasks[next].folder, OutputFile, error);
      if (pid < 0) {
        ok = false;
        break;
      }
      running.push_back({pid, next++, Clock::now()});
    }
    if (!ok || interrupted.load()) next = tasks.size();
    bool any = false;
    for (size_t i = 0; i < running.size();) {
      // An interrupted batch ends its runs as a signal ends a headless run.
      if (interrupted.load() && !running[i].told) {
        ::kill(running[i].pid, SIGTERM);
        running[i].told = true;
      }
      ChildEnd end = PollChild(running[i].pid);
      bool killed = false;
      if (!end.ended && Clock::now() - running[i].started > limit) {
        KillChild(running[i].pid);
        end.ended = killed = true;
      }
      if (!end.ended) {
        ++i;
        continue;
      }
      any = true;
      const size_t task = running[i].task;
      running.erase(running.begin() + long(i));
      if (!interrupted.load()) done(task, EndOf(tasks[task], end, killed));
    }
    if (tick) tick();
    if (!any) {
      // Until a run ends (the next one then starts at once), or the tick's time is due.
      std::vector<pid_t> pids;
      for (const Running& r : running) pids.push_back(r.pid);
      WaitForChildren(pids, TickMs);
    }
  }
  return ok;
}

// "1 group", "2 groups".
std::string Counted(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Clock2(double seconds) {
  const uint64_t s = uint64_t(std::max(0.0, seconds) + 0.5);
  char text[32];
  if (s >= 3600) std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64, s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64, s / 60, s % 60);
  return text;
}

class Progress {
 public:
  explicit Progress(size_t total) : total_(total), start_(Clock::now()), terminal_(::isatty(2)) {}
  // "monkey batch: 12 of 50 seeds, 3 faults in 1 group, 2150 events/s, 0:42 left".
  void Show(const BatchReport& r, bool last) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    const size_t done = r.seeds.size();
    if (!last && !terminal_ && elapsed - logged_ < ProgressLogSeconds) return;
    if (!last && terminal_ && elapsed - logged_ < 0.25) return;
    logged_ = elapsed;
    uint64_t faults = 0;
    for (const FaultGroup& g : r.groups) faults += g.count;
    const std::string when = last ? "in " + Clock2(elapsed)
                                  : (done ? Clock2(elapsed / double(done) * double(total_ - done)) : "?") + " left";
    char text[256];
    std::snprintf(text, sizeof text, "monkey batch: %zu of %zu seeds, %s in %s, %.0f events/s, %s", done, total_,
                  Counted(faults, "fault", "faults").c_str(), Counted(r.groups.size(), "group", "groups").c_str(),
                  elapsed > 0 ? double(r.events_sent) / elapsed : 0.0, when.c_str());
    std::fprintf(stderr, terminal_ ? "\r%s\033[K%s" : "%s%s", text, terminal_ && !last ? "" : "\n");
    std::fflush(stderr);
  }
  double Seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

 private:
  size_t total_;
  Clock::time_point start_;
  bool terminal_;
  double logged_ = -1e9;
};

// Keeps the run of a group's first seed (its screen, its recorded run, its output) in the
// report folder, in place of the previous first seed's.
void KeepFirstRun(Batch& b, FaultGroup& group, const std::string& folder, uint64_t previous_first) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("pilot", 0) == 0 || name.rfind("monkey-", 0) == 0) fs::remove(e.path(), ec);
  }
  if (previous_first != group.first_seed) fs::remove_all(b.folder + "/groups/seed-" + std::to_string(previous_first), ec);
  const std::string kept = "groups/seed-" + std::to_string(group.first_seed);
  fs::create_directories(b.folder + "/groups", ec);
  fs::remove_all(b.folder + "/" + kept, ec);
  fs::rename(folder, b.folder + "/" + kept, ec);
  // The run wrote its files as scratch; the report keeps these.
  std::string error;
  if (!ec && !FlushFolder(b.folder + "/" + kept, &error)) std::fprintf(stderr, "tandemo: %s\n", error.c_str());
  group.screen = fs::exists(b.folder + "/" + kept + "/" + ScreenFile) ? kept + "/" + ScreenFile : "";
  group.script = fs::exists(b.folder + "/" + kept + "/" + RunScript) ? kept + "/" + RunScript : "";
}

bool RunSeeds(Batch& b, const std::vector<uint64_t>& seeds, uint64_t actions, const std::string& application,
              std::string* error) {
  std::vector<Task> tasks;
  for (uint64_t seed : seeds) {
    Task t;
    if (!MakeRunFolder(b, "seed-" + std::to_string(seed), &t.folder, error)) return false;
    t.options = {"--monkey", std::to_string(seed), "--events", std::to_string(actions),
                 "--record", RunScript, "--screenshot", ScreenFile, "--run-outcome", OutcomeFile};
    if (!application.empty()) t.options.insert(t.options.end(), {"--monkey-app", application});
    tasks.push_back(t);
  }
  Progress progress(seeds.size());
  std::string problem;
  auto done = [&](size_t i, const TaskEnd& end) {
    std::error_code ec;
    if (!end.ran) {
      if (problem.empty()) problem = "the run of seed " + std::to_string(seeds[i]) + " failed:\n" + end.problem;
      interrupted.store(true);
      return;
    }
    RunOutcome outcome = end.outcome;
    outcome.seed = seeds[i];
    const uint64_t previous_first = [&]() -> uint64_t {
      for (const FaultGroup& g : b.report.groups)
        if (SameSignature(g.signature, SignatureOf(outcome))) return g.first_seed;
      return outcome.seed;
    }();
    const int g = AddToGroups(&b.report, outcome);
    if (g >= 0 && b.report.groups[size_t(g)].first_seed == outcome.seed)
      KeepFirstRun(b, b.report.groups[size_t(g)], tasks[i].folder, previous_first);
    else
      fs::remove_all(tasks[i].folder, ec);
    progress.Show(b.report, false);
  };
  const bool started = RunTasks(b, tasks, done, [&] { progress.Show(b.report, false); }, error);
  progress.Show(b.report, true);
  b.report.seconds = progress.Seconds();
  if (!problem.empty()) {
    *error = problem;
    return false;
  }
  return started;
}

// The group's first run shrunk to the shortest script that ends in the same fault.
void ShrinkGroup(Batch& b, FaultGroup& group, size_t number, size_t groups) {
  const std::string script_path = b.folder + "/" + group.script;
  InputScript recorded;
  std::string error;
  if (!ReadInputScript(script_path, &recorded, &error)) {
    std::fprintf(stderr, "tandemo: cannot shrink %s: %s\n", SignatureText(group.signature).c_str(), error.c_str());
    return;
  }
  const std::string start = fs::absolute(StartSnapshotPath(script_path, recorded)).string();
  std::vector<InputEvent> events;
  for (const InputEvent& e : recorded.events)
    if (e.kind != InputKind::End) events.push_back(e);
  const uint64_t end_at = recorded.events.empty() ? 0 : recorded.events.back().at;
  const uint64_t first_at = events.empty() ? end_at : events.front().at;
  // A hang needs the time the whole run had to reach its limit again; a fault shows soon
  // after the event that brings it.
  const bool hang = group.signature.kind == HangKind;
  const uint64_t tail = hang ? (end_at - first_at) + 10 * 1000 * CyclesPerMillisecond
                             : std::max(FaultTail, end_at - (events.empty() ? end_at : events.back().at));
  auto ended = [&](const std::vector<InputEvent>& list) {
    InputScript s;
    s.start = start;
    s.events = list;
    s.events.push_back({(list.empty() ? first_at : list.back().at) + tail, InputKind::End, 0, 0});
    return s;
  };
  std::fprintf(stderr, "monkey batch: shrinking group %zu of %zu, %s: %zu events\n", number, groups,
               SignatureText(group.signature).c_str(), events.size());
  std::string problem;
  ShrinkTest test = [&](const std::vector<std::vector<InputEvent>>& lists) -> int {
    std::vector<Task> tasks;
    for (const std::vector<InputEvent>& list : lists) {
      Task t;
      if (!MakeRunFolder(b, "replay-" + std::to_string(++b.children), &t.folder, &problem)) return -1;
      if (!WriteInputScript(t.folder + "/candidate.script", ended(list), &problem)) return -1;
      t.options = {"--replay", "candidate.script", "--run-outcome", OutcomeFile};
      tasks.push_back(t);
    }
    std::vector<int> shows(lists.size(), 0);
    RunTasks(b, tasks,
             [&](size_t i, const TaskEnd& end) {
               shows[i] = end.ran && end.outcome.fault && SameSignature(SignatureOf(end.outcome), group.signature);
               std::error_code ec;
               fs::remove_all(tasks[i].folder, ec);
             },
             nullptr, &problem);
    for (size_t i = 0; i < shows.size(); ++i)
      if (shows[i]) return int(i);
    return -1;
  };
  ShrinkCounts counts;
  const std::vector<InputEvent> shortest = ShrinkEvents(events, test, b.jobs, ShortestPause, &counts);
  if (interrupted.load()) return;
  if (!problem.empty()) std::fprintf(stderr, "tandemo: %s\n", problem.c_str());
  InputScript shrunk = ended(shortest);
  shrunk.start = fs::path(start).filename().string();
  const std::string shrunk_path = fs::path(group.script).parent_path().string() + "/" + ShrunkScript;
  if (!WriteInputScript(b.folder + "/" + shrunk_path, shrunk, &error)) {
    std::fprintf(stderr, "tandemo: %s\n", error.c_str());
    return;
  }
  group.shrunk.script = shrunk_path;
  group.shrunk.original_events = events.size();
  group.shrunk.events = shortest.size();
  std::fprintf(stderr, "monkey batch: group %zu shrunk from %zu to %zu events in %" PRIu64 " replays\n", number,
               events.size(), shortest.size(), counts.tests);
}

// The report folder, made and tried; the runs of an earlier batch there are removed.
bool PrepareReportFolder(const std::string& folder, std::string* error) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    *error = "cannot make the report folder " + folder + ": " + ec.message();
    return false;
  }
  const std::string probe = folder + "/.tandemo-write-test";
  WholeFileResult r = WriteWholeFile(probe, "", 0);
  if (!r.ok) {
    *error = "cannot write into the report folder " + folder + ": " + r.message;
    return false;
  }
  fs::remove(probe, ec);
  fs::remove_all(folder + "/groups", ec);
  fs::remove_all(folder + "/work", ec);
  return true;
}

}  // namespace

uint64_t DefaultSeedInstructions(uint64_t actions) { return 200'000'000 + actions * 4'000'000; }
double DefaultSeedSeconds(uint64_t actions) { return 60 + 0.2 * double(actions); }

int RunMonkeyBatch(const CommandLine& cl) {
  // Everything that can be checked is checked before the first seed runs.
  std::string error;
  const std::string rom = cl.rom.empty() ? "pilot.rom" : cl.rom;
  SetRomFileName(rom.c_str());
  if (int failed = LoadRomImage()) {
    std::fprintf(stderr, "%s\n", StartupErrorMessage(failed).c_str());
    return 1;
  }
  Batch b;
  b.program = OwnProgramPath();
  if (b.program.empty()) {
    std::fputs("tandemo: cannot find the program's own file to run the seeds\n", stderr);
    return 1;
  }
  b.folder = fs::absolute(cl.report).lexically_normal().string();
  if (!PrepareReportFolder(b.folder, &error)) {
    std::fprintf(stderr, "tandemo: %s\n", error.c_str());
    return 1;
  }
  b.work = b.folder + "/work";
  ReadSettings(&LiveSettings);
  const uint32_t ram_kb = cl.ram_size_set ? cl.ram_size_kb : LiveSettings.RamSize;
  const std::string image = "pilot" + std::to_string(ram_kb) + ".ram";
  if (fs::exists(image)) b.ram_image = fs::absolute(image).string();
  const uint64_t actions = cl.monkey_events ? cl.monkey_events : DefaultMonkeyActions;
  b.instructions = cl.seed_instructions ? cl.seed_instructions : DefaultSeedInstructions(actions);
  b.seconds = cl.seed_seconds > 0 ? cl.seed_seconds : DefaultSeedSeconds(actions);
  const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
  b.jobs = cl.jobs ? cl.jobs : uint32_t(std::max(1L, cores));
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", b.seconds);
  b.common = {"--headless", "--autosave", "0", "--serial", "None", "--rom", AbsolutePath(rom),
              "--ram-size", std::to_string(ram_kb), "--instructions", std::to_string(b.instructions),
              "--seconds", seconds};
  if (!cl.load_state.empty()) b.common.insert(b.common.end(), {"--load-state", AbsolutePath(cl.load_state)});
  b.report.settings = {AbsolutePath(rom), RomImageHash(), ram_kb, actions, cl.monkey_app};

  // The runs' files are scratch until a group keeps them (then they are flushed).
  ::setenv(ScratchRunVariable, "1", 1);
  std::signal(SIGINT, OnBatchInterrupt);
  std::signal(SIGTERM, OnBatchInterrupt);
  std::fprintf(stderr, "monkey batch: %zu seeds, %" PRIu64 " actions each, %u at a time, report in %s\n",
               cl.batch_seeds.size(), actions, b.jobs, b.folder.c_str());
  bool ok = RunSeeds(b, cl.batch_seeds, actions, cl.monkey_app, &error);
  if (!ok) std::fprintf(stderr, "tandemo: %s%s", error.c_str(), error.empty() || error.back() != '\n' ? "\n" : "");
  SortGroups(&b.report);
  for (size_t i = 0; ok && i < b.report.groups.size() && !interrupted.load(); ++i)
    if (!b.report.groups[i].script.empty()) ShrinkGroup(b, b.report.groups[i], i + 1, b.report.groups.size());
  std::error_code ec;
  fs::remove_all(b.work, ec);
  if (interrupted.load() && ok) std::fputs("tandemo: the batch was interrupted; the report holds the seeds that ended\n", stderr);
  if (!WriteBatchReport(b.folder, b.report, &error)) {
    std::fprintf(stderr, "tandemo: cannot write the report: %s\n", error.c_str());
    return 1;
  }
  uint64_t faults = 0;
  for (const FaultGroup& g : b.report.groups) faults += g.count;
  std::fprintf(stderr, "monkey batch: %s, %s without a fault, %s in %s; report in %s/index.html\n",
               Counted(b.report.seeds.size(), "seed", "seeds").c_str(),
               Counted(b.report.clean_runs, "run", "runs").c_str(), Counted(faults, "fault", "faults").c_str(),
               Counted(b.report.groups.size(), "group", "groups").c_str(), b.folder.c_str());
  return ok && !interrupted.load() && b.report.groups.empty() ? 0 : 1;
}
