/*
 * Runs an installation on a worker thread while the calling thread spins a local event loop that
 * keeps the windows painting. The two meet in a Progress object: the worker writes the counters
 * and, through the archive hook, the entry name, and a timer copies them into the dialog. The
 * finished flag ends the loop; the worker is then joined and its result returned.
 */
#include "host/install_progress.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// How often the progress window is brought up to date, and how long an installation may
// take before it appears.
constexpr int ProgressPollMs = 50;
constexpr int ProgressShowAfterMs = 300;
constexpr int ProgressSteps = 1000;

struct Progress {
  std::atomic<uint64_t> done{0}, total{0};
  std::atomic<bool> finished{false};
  // Guards entry alone; the counters are atomic, and result is read only after the join.
  std::mutex mutex;
  std::string entry;  // the archive entry being installed
  LoadResult result;
};

std::atomic<bool> busy{false};
Progress* current = nullptr;  // for the archive hook, which takes no context
std::mutex current_mutex;

void NoteArchiveEntry(const std::string& name, size_t index, size_t count) {
  // Held for the whole update, so current cannot be cleared halfway. The order is current_mutex
  // first, then the entry's mutex.
  std::lock_guard<std::mutex> lock(current_mutex);
  if (!current) return;
  std::lock_guard<std::mutex> entry_lock(current->mutex);
  current->entry = name;
  current->done = index;
  current->total = count;
}

}  // namespace

bool InstallShowingProgressBusy() { return busy.load(); }

LoadResult InstallShowingProgress(QWidget* owner, const std::string& path) {
  busy = true;
  auto progress = std::make_shared<Progress>();
  {
    std::lock_guard<std::mutex> lock(current_mutex);
    current = progress.get();
  }
  ArchiveProgressHook = NoteArchiveEntry;
  std::thread worker([progress, path] {
    progress->result = InstallApplicationFile(path, [progress](uint64_t done, uint64_t total) {
      progress->done = done;
      progress->total = total;
    });
    // Set last, once result is stored, since the poll takes it as the sign to stop.
    progress->finished = true;
  });

  const QString name = QFileInfo(QString::fromLocal8Bit(path.c_str())).fileName();
  QProgressDialog dialog(owner);
  dialog.setObjectName("InstallProgress");
  dialog.setWindowTitle("Tandemo");
  dialog.setLabelText("Installing " + name + "...");
  dialog.setCancelButton(nullptr);
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setMinimumDuration(ProgressShowAfterMs);
  dialog.setRange(0, ProgressSteps);
  dialog.setValue(0);
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (progress->finished) {
      loop.quit();
      return;
    }
    // The counters are stored one by one, so a poll may see a new done beside an old total; the
    // clamp below keeps the bar in range. With 300 of 1200 it stands at 300 * 1000 / 1200 = 250.
    const uint64_t total = progress->total, done = progress->done;
    std::string entry;
    {
      std::lock_guard<std::mutex> lock(progress->mutex);
      entry = progress->entry;
    }
    // index counts from zero, so entry 2 of 5 reads "3 of 5".
    if (!entry.empty())
      dialog.setLabelText("Installing " + QString::fromStdString(entry) + " from " + name + " (" +
                          QString::number(done + 1) + " of " + QString::number(total) + ")...");
    if (total) dialog.setValue(int(std::min<uint64_t>(done, total) * ProgressSteps / total));
  });
  poll.start(ProgressPollMs);
  // A worker that ends after this test is noticed by the next timer tick, so the loop cannot hang.
  if (!progress->finished) loop.exec();
  // Joined before current and the hook are cleared, because the worker may call the hook until it
  // ends.
  worker.join();
  {
    std::lock_guard<std::mutex> lock(current_mutex);
    current = nullptr;
  }
  ArchiveProgressHook = nullptr;
  busy = false;
  return progress->result;
}
