// tandemo-exit-bench [--runs R] [--program PATH] [--rom FILE]: how long the window program takes to end after SIGTERM, as a
// desktop session ends it. Each run starts Tandemo's window on the demo firmware in a folder
// of its own, lets it run, and sends SIGTERM; it reports the time from the signal until the
// RAM image is written and until the process has ended (medians of R runs, default 5, with
// their ranges); --program and --rom time another build (a baseline). The runs are made twice: as started, and after the command menu's "Copy
// screen" (F10, then its letter), with a clipboard manager present that saves what the
// ending program owns, as desktop sessions have one.
//
// The X server is $DISPLAY; without one the benchmark starts Xvfb for itself. The clipboard
// manager is a small one of the benchmark's own (ICCCM's SAVE_TARGETS: it fetches every
// format the owner offers, INCR transfers included).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Starts the window program afresh for each timed run, ends it with a signal and polls the file
// system and the process table for two moments: the RAM image changing and the process ending.
// main prepares the display, puts DISPLAY into the environment the children inherit, and starts
// the clipboard manager before the first run. RunOnce takes one run from an empty folder to a
// reaped process, and Report turns the collected times into a line of text. The main thread and
// the manager's thread share no X connection; they meet in two atomics, a stop flag and a count of
// saves.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Returns the child's process id, or -1 when it could not be started. The argument pointers point
// into the caller's strings, which outlive the call. A bare name such as "Xvfb" is looked up in
// PATH, and a relative output name is taken from the current folder at the time of the call.
pid_t Spawn(const std::vector<std::string>& args, const std::string& output) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Standard error copies the descriptor opened just before, so both streams share one file; ahead
  // of that open it would copy the parent's standard output.
  posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&files);
  return pid;
}

// Tests the condition before looking at the clock, so it is tried at least once even with a time
// limit of 0. The limit is checked between tries and does not interrupt a condition that takes
// long.
bool WaitUntil(const std::function<bool()>& condition, double seconds) {
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(seconds));
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// ---- A clipboard manager, on a connection and a thread of its own.

class ClipboardManager {
 public:
  explicit ClipboardManager(const std::string& display) : display_name_(display) {}
  // The flag has to be set before the join, as Serve loops until it sees it. Serve closes the
  // connection itself on its way out. After a failed Start there is no thread to join.
  ~ClipboardManager() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  bool Start() {
    d_ = XOpenDisplay(display_name_.c_str());
    if (!d_) return false;
    window_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
    // Property changes must be selected for the INCR transfers in Fetch, which wait for
    // PropertyNotify on this window. Selection events arrive without any mask.
    XSelectInput(d_, window_, PropertyChangeMask);
    manager_ = XInternAtom(d_, "CLIPBOARD_MANAGER", False);
    clipboard_ = XInternAtom(d_, "CLIPBOARD", False);
    targets_ = XInternAtom(d_, "TARGETS", False);
    save_targets_ = XInternAtom(d_, "SAVE_TARGETS", False);
    incr_ = XInternAtom(d_, "INCR", False);
    property_ = XInternAtom(d_, "BENCH_CLIPBOARD_DATA", False);
    // Targets that Save does not fetch. SAVE_TARGETS and DELETE ask the owner to act rather than
    // to hand over data, and MULTIPLE needs a parameter list that Fetch does not supply.
    skipped_ = {targets_, save_targets_, XInternAtom(d_, "MULTIPLE", False),
                XInternAtom(d_, "TIMESTAMP", False), XInternAtom(d_, "DELETE", False)};
    XSetSelectionOwner(d_, manager_, window_, CurrentTime);
    XSync(d_, False);
    // XSetSelectionOwner returns no verdict, so the server is asked who owns the selection now.
    if (XGetSelectionOwner(d_, manager_) != window_) return false;
    // Started last: from here on the connection belongs to the serving thread, and the other
    // threads touch just the two atomics.
    thread_ = std::thread([this] { Serve(); });
    return true;
  }
  int Saves() const { return saves_.load(); }

 private:
  // The next event that `match` accepts, waiting at most `ms`; false on time-out or stop.
  bool Next(XEvent* event, const std::function<bool(const XEvent&)>& match, int ms) {
    // Events that do not match are dropped, except that requests are refused, so that another
    // client is not left waiting for an answer while Fetch waits for its own event. The queue is
    // emptied before the time and the stop flag are looked at, so an event already here wins over
    // a time-out.
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      while (XPending(d_)) {
        XNextEvent(d_, event);
        if (match(*event)) return true;
        if (event->type == SelectionRequest) Refuse(event->xselectionrequest);
      }
      if (stop_.load() || Clock::now() > end) return false;
      pollfd p = {ConnectionNumber(d_), POLLIN, 0};
      // Sleeps until the server sends something, but at most 20 ms, which bounds how long a stop
      // request goes unnoticed.
      poll(&p, 1, 20);
    }
  }

  // A property of None tells the requestor that the conversion was refused; any other value says
  // it was done. The selection, target and time are copied from the request so that the requestor
  // can match the answer to it.
  void Reply(const XSelectionRequestEvent& r, Atom property) {
    XEvent notify = {};
    notify.xselection.type = SelectionNotify;
    notify.xselection.requestor = r.requestor;
    notify.xselection.selection = r.selection;
    notify.xselection.target = r.target;
    notify.xselection.property = property;
    notify.xselection.time = r.time;
    XSendEvent(d_, r.requestor, False, NoEventMask, &notify);
    XFlush(d_);
  }
  void Refuse(const XSelectionRequestEvent& r) { Reply(r, None); }

  // Converts the clipboard to `target` and reads all of it; false when the owner gives none.
  bool Fetch(Atom target, std::vector<unsigned char>* bytes) {
    bytes->clear();
    XConvertSelection(d_, clipboard_, target, property_, window_, CurrentTime);
    XFlush(d_);
    XEvent e;
    if (!Next(&e, [](const XEvent& x) { return x.type == SelectionNotify; }, 3000)) return false;
    if (e.xselection.property == None) return false;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // Reading with delete set to True also removes the property. For an INCR transfer that
    // deletion is the signal for the owner to send the first chunk, so this call both learns the
    // type and starts the transfer.
    XGetWindowProperty(d_, window_, property_, 0, 0x7FFFFFFF, True, AnyPropertyType, &type,
                       &format, &count, &after, &data);
    if (type != incr_) {
      if (data) bytes->insert(bytes->end(), data, data + count * size_t(format / 8));
      if (data) XFree(data);
      return true;
    }
    if (data) XFree(data);
    // INCR: the owner sends chunks, each after the last one was deleted; an empty one ends.
    for (;;) {
      // The deletions made here raise PropertyNotify too, with the state PropertyDelete; without
      // the test of the state they would pass for new chunks.
      auto new_value = [this](const XEvent& x) {
        return x.type == PropertyNotify && x.xproperty.atom == property_ &&
               x.xproperty.state == PropertyNewValue;
      };
      if (!Next(&e, new_value, 3000)) return false;
      XGetWindowProperty(d_, window_, property_, 0, 0x7FFFFFFF, True, AnyPropertyType, &type,
                         &format, &count, &after, &data);
      const size_t n = count * size_t(format / 8);
      if (data) bytes->insert(bytes->end(), data, data + n);
      if (data) XFree(data);
      XFlush(d_);
      // The empty chunk is tested after its property was read and deleted, which completes the
      // protocol for the owner.
      if (n == 0) return true;
    }
  }

  // The fetched bytes are thrown away, since what matters is the time the owner spends delivering
  // them. A format that fails is passed over and the next one is tried. The reply comes last
  // because the requestor may take it as leave to end, and with it would go the data still to be
  // fetched.
  void Save(const XSelectionRequestEvent& request) {
    std::vector<unsigned char> list;
    if (Fetch(targets_, &list)) {
      std::vector<Atom> targets(list.size() / sizeof(Atom));
      std::memcpy(targets.data(), list.data(), targets.size() * sizeof(Atom));
      std::vector<unsigned char> bytes;
      for (Atom t : targets)
        if (std::find(skipped_.begin(), skipped_.end(), t) == skipped_.end()) Fetch(t, &bytes);
    }
    ++saves_;
    Reply(request, request.property);
  }

  void Serve() {
    XEvent e;
    while (!stop_.load()) {
      if (!Next(&e, [](const XEvent& x) { return x.type == SelectionRequest; }, 100)) continue;
      // A reference into e stays valid during Save, because Fetch receives its events in a
      // variable of its own.
      const XSelectionRequestEvent& r = e.xselectionrequest;
      if (r.selection == manager_ && r.target == save_targets_) Save(r);
      else Refuse(r);
    }
    XCloseDisplay(d_);
  }

  std::string display_name_;
  Display* d_ = nullptr;
  Window window_ = 0;
  Atom manager_ = 0, clipboard_ = 0, targets_ = 0, save_targets_ = 0, incr_ = 0, property_ = 0;
  std::vector<Atom> skipped_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> saves_{0};
};

// ---- Driving the window: F10 opens the command menu, a letter chooses in it.

std::vector<Window> TopWindows(Display* d) {
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  std::vector<Window> out;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
        out.push_back(children[i]);
    }
    if (children) XFree(children);
  }
  return out;
}

// Sends a press and a release straight to the given window, so the key does not depend on where
// the input focus is. The flush matters because the caller may go on to sleep without another X
// call.
void SendKey(Display* d, Window w, KeySym key) {
  for (int type : {KeyPress, KeyRelease}) {
    XEvent e = {};
    e.xkey.type = type;
    e.xkey.display = d;
    e.xkey.window = w;
    e.xkey.root = DefaultRootWindow(d);
    e.xkey.time = CurrentTime;
    e.xkey.same_screen = True;
    e.xkey.keycode = XKeysymToKeycode(d, key);
    XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
  }
  XFlush(d);
}

// Chooses "Copy screen" in the command menu of the only window shown.
bool CopyScreen(Display* d) {
  // The windows shown before the key are remembered, so that the menu can be told as the one that
  // was not there. More or fewer than one window leaves it unclear where to send the key, and the
  // run counts as not ready.
  const std::vector<Window> before = TopWindows(d);
  if (before.size() != 1) return false;
  SendKey(d, before[0], XK_F10);
  Window menu = 0;
  const bool opened = WaitUntil(
      [&] {
        for (Window w : TopWindows(d))
          if (std::find(before.begin(), before.end(), w) == before.end()) menu = w;
        return menu != 0;
      },
      5);
  if (!opened) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  SendKey(d, menu, XK_c);
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  // The copy counts as done once the clipboard has an owner, so that the signal is not sent before
  // the program has something to hand over.
  return WaitUntil([&] { return XGetSelectionOwner(d, clipboard) != None; }, 5);
}

// Seconds since the signal; -1 means not measured, and Report leaves such values out.
struct Times {
  double written = -1, ended = -1;
};

std::string RamImage(const fs::path& folder) { return (folder / "pilot1024.ram").string(); }

Times RunOnce(Display* d, const std::string& program, const std::string& rom, bool copy) {
  Times t;
  const fs::path folder = fs::temp_directory_path() /
                          ("tandemo-exit-bench-" + std::to_string(getpid()));
  // The folder is named after the benchmark's own process, so successive runs share the name;
  // whatever the last one left must go, or this run would start from its RAM image.
  fs::remove_all(folder);
  fs::create_directories(folder / "config");
  const fs::path old = fs::current_path();
  fs::current_path(folder);
  setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  const pid_t pid = Spawn({program, "--rom", rom, "--autosave", "0"}, "output.txt");
  fs::current_path(old);
  if (pid <= 0) return t;
  // The lock file must name this very child, which shows that it has got as far as taking hold of
  // its RAM image.
  auto holds_lock = [&] {
    std::ifstream in(RamImage(folder) + ".lock");
    long holder = 0;
    return (in >> holder) && holder == pid;
  };
  bool ready = WaitUntil(holds_lock, 30) &&
               WaitUntil([&] { return TopWindows(d).size() == 1; }, 30);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the device boots
  if (ready && copy) ready = CopyScreen(d);
  // Stays all zero when there is no image yet, so that a file appearing later differs from it and
  // counts as written.
  struct stat before = {};
  stat(RamImage(folder).c_str(), &before);
  const auto start = Clock::now();
  kill(pid, SIGTERM);
  int status = 0;
  for (;;) {
    if (t.written < 0) {
      struct stat now = {};
      // The inode is compared as well as the time, since a write that renames a new file into
      // place changes it even if the time stamps were equal. The first change seen is kept; later
      // ones do not move the time.
      if (stat(RamImage(folder).c_str(), &now) == 0 &&
          (now.st_mtim.tv_sec != before.st_mtim.tv_sec ||
           now.st_mtim.tv_nsec != before.st_mtim.tv_nsec || now.st_ino != before.st_ino))
        t.written = Seconds(Clock::now() - start);
    }
    // This both notices the end and reaps the process, so no zombie stays behind. The pause below
    // sets the resolution to about half a millisecond.
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  t.ended = Seconds(Clock::now() - start);
  // A run that never became ready is still signalled and waited for above, so its process does not
  // disturb the next run. Both times are then dropped, even if one was measured.
  if (!ready || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::ifstream in(folder / "output.txt");
    std::fprintf(stderr, "tandemo-exit-bench: a run failed (%s):\n%s\n",
                 ready ? "bad exit" : "not ready", std::string(std::istreambuf_iterator<char>(in), {}).c_str());
    t = Times();
  }
  fs::remove_all(folder);
  return t;
}

void Report(const char* what, std::vector<double> values) {
  // Comparing exactly with -1.0 works because that value is assigned, never calculated. With an
  // even count the upper middle value serves as the median: of 4 runs, the third fastest is index
  // 4 / 2 = 2.
  values.erase(std::remove(values.begin(), values.end(), -1.0), values.end());
  if (values.empty()) {
    std::printf("%-44s no successful run\n", what);
    return;
  }
  std::sort(values.begin(), values.end());
  std::printf("%-44s median %.3f s (%.3f to %.3f, %zu runs)\n", what, values[values.size() / 2],
              values.front(), values.back(), values.size());
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string program = TANDEMO_PROGRAM, rom = DEMO_ROM;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc) {
      // Made absolute because the program is started from another folder, where a relative path
      // would lead elsewhere.
      program = fs::absolute(argv[++i]).string();
    } else if (std::strcmp(argv[i], "--rom") == 0 && i + 1 < argc) {
      rom = fs::absolute(argv[++i]).string();
    } else {
      std::fprintf(stderr, "usage: %s [--runs R] [--program PATH] [--rom FILE]\n", argv[0]);
      return 2;
    }
  }
  for (const std::string& file : {program, rom}) {
    if (!fs::exists(file)) {
      std::fprintf(stderr, "tandemo-exit-bench: %s is not there (not built?)\n", file.c_str());
      return 1;
    }
  }
  // Two threads use Xlib, so this has to come before its first other call.
  XInitThreads();
  pid_t xvfb = -1;
  std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  if (display.empty()) {
    // Numbers whose socket file exists are taken and passed over. A server whose socket does not
    // appear within 10 seconds is given up and the next number is tried.
    for (int n = 91; n < 120 && display.empty(); ++n) {
      if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) continue;
      xvfb = Spawn({"Xvfb", ":" + std::to_string(n), "-nolisten", "tcp", "-screen", "0",
                    "1024x768x24"},
                   "/dev/null");
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      if (xvfb > 0 && WaitUntil([&] { return fs::exists(socket); }, 10))
        display = ":" + std::to_string(n);
    }
    if (display.empty()) {
      std::fprintf(stderr, "tandemo-exit-bench: no DISPLAY, and Xvfb could not be started\n");
      return 1;
    }
  }
  setenv("DISPLAY", display.c_str(), 1);
  // Makes Qt use X11 even in a Wayland session, since the window is found and driven through X.
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  Display* d = XOpenDisplay(display.c_str());
  if (!d) {
    std::fprintf(stderr, "tandemo-exit-bench: cannot open the display %s\n", display.c_str());
    return 1;
  }
  auto owned_manager = std::make_unique<ClipboardManager>(display);
  ClipboardManager& manager = *owned_manager;
  if (!manager.Start()) {
    std::fprintf(stderr, "tandemo-exit-bench: another clipboard manager runs on %s\n",
                 display.c_str());
    return 1;
  }
  std::printf("tandemo-exit-bench: %s on %s, %d runs each\n", program.c_str(), display.c_str(), runs);
  for (bool copy : {false, true}) {
    std::vector<double> written, ended;
    // The count runs on over both rounds, so the difference gives the saves of this round alone.
    const int saves_before = manager.Saves();
    for (int i = 0; i < runs; ++i) {
      const Times t = RunOnce(d, program, rom, copy);
      written.push_back(t.written);
      ended.push_back(t.ended);
    }
    const std::string what = copy ? "after Copy screen" : "as started";
    Report(("SIGTERM to RAM image written, " + what).c_str(), written);
    Report(("SIGTERM to exit, " + what).c_str(), ended);
    if (copy)
      std::printf("  the clipboard manager saved the clipboard of %d of the runs\n",
                  manager.Saves() - saves_before);
  }
  XCloseDisplay(d);
  owned_manager.reset();  // its connection closes before the server goes
  // Just a server started here is ended; with a given DISPLAY, xvfb is still -1.
  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
  return 0;
}
