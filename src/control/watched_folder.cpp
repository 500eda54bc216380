/*
 * Polls a folder from a thread of its own and hands out files whose size and modification time
 * have held still long enough. Each look compares the folder with `seen` and moves the quiet names
 * to `ready`; TakeReadyWatchedFiles empties that list, and SettleWatchedFile renames each file out
 * of the folder. The mutex guards these shared lists, but is not held while the folder is read or
 * a file is moved.
 */
#include "control/watched_folder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "control/database_file.h"
#include "hardware/whole_file.h"

namespace {

constexpr const char* InstalledFolder = "installed";
constexpr const char* FailedFolder = "failed";
using Clock = std::chrono::steady_clock;

// What is remembered of a name between looks. An entry handed out stays until it is settled, so a
// file still being installed is not queued again.
struct Seen {
  uint64_t arrival = 0;  // order of first sight
  off_t size = -1;
  int64_t modified_ns = -1;
  Clock::time_point changed_at{};  // when a look last found it changed (or new)
  bool handed_out = false;
};

std::mutex mutex;
std::condition_variable wake;
std::thread watcher;
bool stopping = false;
std::string folder_path;
std::map<std::string, Seen> seen;     // by file name
std::set<std::string> settled;        // names handed out this run, whatever became of them
std::vector<std::string> ready;       // paths, in arrival order
uint64_t next_arrival = 0;
// Atomic, so the timing can be changed without the mutex while the watcher runs.
std::atomic<uint32_t> poll_ms{500};
std::atomic<uint32_t> quiet_ms{2000};

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Makes one level only: when the parent is missing too, mkdir fails and the reason goes into the
// message.
bool MakeFolder(const std::string& path, std::string* message) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    *message = "The folder " + path + " cannot be used: it is not a folder.";
    return false;
  }
  if (errno == ENOENT && ::mkdir(path.c_str(), 0755) == 0) return true;
  *message = "The folder " + path + " cannot be used: " + std::strerror(errno) + ".";
  return false;
}

// One look at the folder: notes new files, counts unchanged looks, and queues, in arrival
// order, the files that are ready. A file still growing holds back the ones after it.
void Look(const std::string& folder) {
  std::vector<std::pair<std::string, Seen>> found;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name.empty() || name[0] == '.' || name == InstalledFolder || name == FailedFolder) continue;
      struct stat info {};
      // stat follows symbolic links, so a link to a regular file counts as a file; one that
      // vanished since readdir is passed over.
      if (::stat(Join(folder, name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
      Seen s;
      s.size = info.st_size;
      s.modified_ns = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
      found.push_back({name, s});
    }
    ::closedir(dir);
  }
  // Files that arrived between two looks: the older first.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.second.modified_ns != b.second.modified_ns ? a.second.modified_ns < b.second.modified_ns
                                                         : a.first < b.first;
  });
  const Clock::time_point now_time = Clock::now();
  std::lock_guard<std::mutex> lock(mutex);
  std::set<std::string> present;
  for (auto& [name, now] : found) {
    present.insert(name);
    if (settled.count(name)) continue;
    auto it = seen.find(name);
    if (it == seen.end()) {
      // Numbers are given in the sorted order, so they settle the order within one look; a file
      // first seen in a later look comes after, however old its time.
      now.arrival = next_arrival++;
      now.changed_at = now_time;
      seen.emplace(name, now);
      continue;
    }
    Seen& s = it->second;
    // Any difference restarts the quiet time, a smaller size or an earlier time included.
    if (s.size != now.size || s.modified_ns != now.modified_ns) {
      s.size = now.size;
      s.modified_ns = now.modified_ns;
      s.changed_at = now_time;
    }
  }
  // A file taken away before it was handed out is forgotten.
  for (auto it = seen.begin(); it != seen.end();)
    it = (!it->second.handed_out && !present.count(it->first)) ? seen.erase(it) : std::next(it);
  // `seen` runs in name order, so the waiting files are sorted again by arrival number.
  std::vector<std::pair<uint64_t, std::string>> waiting;
  for (const auto& [name, s] : seen)
    if (!s.handed_out) waiting.push_back({s.arrival, name});
  std::sort(waiting.begin(), waiting.end());
  for (const auto& [arrival, name] : waiting) {
    Seen& s = seen[name];
    // Stops rather than skips. With 2000 ms of quiet required, a first file changed 500 ms ago
    // also holds back a second one unchanged for 5 s.
    if (now_time - s.changed_at < std::chrono::milliseconds(quiet_ms.load())) break;
    s.handed_out = true;
    ready.push_back(Join(folder, name));
  }
}

void Watch(std::string folder) {
  std::unique_lock<std::mutex> lock(mutex);
  while (!stopping) {
    // Look takes the same mutex, which is not recursive, so holding it across the call would
    // deadlock.
    lock.unlock();
    Look(folder);
    lock.lock();
    // The predicate lets a stop end the wait at once and sends a spurious wake-up back to waiting.
    wake.wait_for(lock, std::chrono::milliseconds(poll_ms.load()), [] { return stopping; });
  }
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void SetWatchTiming(uint32_t poll_milliseconds, uint32_t quiet_milliseconds) {
  // At least 1 ms, so that a zero does not make the watcher spin.
  poll_ms.store(std::max<uint32_t>(poll_milliseconds, 1));
  quiet_ms.store(quiet_milliseconds);
}

bool StartWatchingFolder(const std::string& folder, std::string* message) {
  // The old thread must be joined first: assigning to a std::thread that is still joinable ends
  // the program. A start that fails below therefore leaves no folder watched.
  StopWatchingFolder();
  if (folder.empty()) {
    *message = "No folder was named to watch.";
    return false;
  }
  if (!MakeFolder(folder, message) || !MakeFolder(Join(folder, InstalledFolder), message) ||
      !MakeFolder(Join(folder, FailedFolder), message))
    return false;
  std::lock_guard<std::mutex> lock(mutex);
  folder_path = folder;
  stopping = false;
  // With `seen` empty, files already in the folder count as new and wait out the quiet time like
  // the others.
  seen.clear();
  settled.clear();
  ready.clear();
  watcher = std::thread(Watch, folder);
  return true;
}

void StopWatchingFolder() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!watcher.joinable()) return;
    stopping = true;
  }
  wake.notify_all();
  // Joined with the mutex free, because the watcher must lock it again to see `stopping` and leave
  // its loop.
  watcher.join();
  std::lock_guard<std::mutex> lock(mutex);
  folder_path.clear();
  ready.clear();
}

std::string WatchedFolderPath() {
  std::lock_guard<std::mutex> lock(mutex);
  return folder_path;
}

std::vector<std::string> TakeReadyWatchedFiles() {
  std::lock_guard<std::mutex> lock(mutex);
  std::vector<std::string> taken;
  taken.swap(ready);
  return taken;
}

bool SettleWatchedFile(const std::string& path, bool installed, const std::string& reason,
                       std::string* message) {
  const std::string name = BaseName(path);
  // The folder comes from the path itself, not from folder_path, so a file can still be settled
  // after watching has stopped. "/in/a.bin" gives "/in/" and "a.bin".
  const std::string folder = path.substr(0, path.size() - name.size());
  const std::string target_folder = Join(folder, installed ? InstalledFolder : FailedFolder);
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Marked before the move: the name leaves `seen` here, and a look that still found the file
    // would otherwise take it for a new arrival. If the move fails, the mark stays.
    settled.insert(name);
    seen.erase(name);
  }
  std::string target = UniqueFilePath(target_folder, name);
  if (::rename(path.c_str(), target.c_str()) != 0) {
    *message = "Could not move " + path + " to " + target + ": " + std::strerror(errno) + ".";
    return false;
  }
  if (!installed) {
    const std::string text = reason + "\n";
    // Named after the final target, so the reason stays beside its file even when that name was
    // given a number.
    WholeFileResult written = WriteWholeFile(target + ".txt", text.data(), text.size());
    if (!written.ok) {
      *message = "Could not write the reason beside " + target + ": " + written.message + ".";
      return false;
    }
  }
  // The name is free again in the folder: a new file of that name is a new arrival.
  std::lock_guard<std::mutex> lock(mutex);
  settled.erase(name);
  return true;
}
