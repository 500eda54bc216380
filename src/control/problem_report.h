// Reports of failed internal checks: assertions, warnings, fatal conditions and bad
// parameters. A report becomes one text line with its source position and is delivered,
// according to the user's profile, to a message box, to an attached host debugger or to
// the debug output (standard error).
#pragma once

// Source position of the next report; set by the macros below just before each check.
extern const char* AssertFile;
extern int AssertLine;

// Answers of the report message box.
enum ReportBoxAnswer { ReportAbort, ReportRetry, ReportIgnore };

// Shows the report box (title as caption, text as contents, Abort/Retry/Ignore) and returns
// the user's choice. A window host installs one; without it (headless) a report that
// should go to the box is written to the debug output and the caller continues.
extern ReportBoxAnswer (*ReportBoxHook)(const char* title, const char* text);

// Where the profile values ("Tandemo"/"Warnings", "Rip"/"RipOption") are read from: by
// default $TANDEMO_PROFILE, else $XDG_CONFIG_HOME/Tandemo/profile.ini, else
// ~/.config/Tandemo/profile.ini. An empty path restores the default.
void SetProfilePath(const char* path);
// Reads one integer value from the profile; the default when the file, section or key is
// missing or the value is not a number.
int ReadProfileInt(const char* section, const char* key, int default_value);

// The reporting operations; they return nothing useful and never stop the program except
// when the user chooses Abort.
void ReportProblem(const char* title, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void ReportAssert(bool condition);
void ReportAssertMsg(bool condition, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void ReportWarn(bool condition);
void ReportWarnMsg(bool condition, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void Rip(const char* format, ...) __attribute__((format(printf, 1, 2)));
void BadParameter(const char* format, ...) __attribute__((format(printf, 1, 2)));

#define TANDEMO_AT_HERE() (AssertFile = __FILE__, AssertLine = __LINE__)
#define Assert(condition) (TANDEMO_AT_HERE(), ReportAssert(bool(condition)))
#define AssertMsg(condition, ...) (TANDEMO_AT_HERE(), ReportAssertMsg(bool(condition), __VA_ARGS__))
#define Warn(condition) (TANDEMO_AT_HERE(), ReportWarn(bool(condition)))
#define WarnMsg(condition, ...) (TANDEMO_AT_HERE(), ReportWarnMsg(bool(condition), __VA_ARGS__))

// The debug output (standard error by default); tests and the fuzzer may redirect it.
extern void (*DebugOutputHook)(const char* text);
// True when a debugger is attached to the process (a breakpoint trap would be taken).
bool HostDebuggerAttached();
