// The program's message boxes.
#pragma once
#include "control/problem_report.h"

#include "control/problem_report.h"

#include <string>

class QWidget;

// A start-up error: caption "Tandemo", the text, an OK button, no owner.
void ShowStartupError(const char* text);

// A notice owned by a dialog: caption "Tandemo", the text, OK. Replaceable so that the
// dialogs can be checked without anyone to press OK.
extern void (*ShowNotice)(QWidget* owner, const char* text);

// What the user wants when the RAM image could not be saved at exit.
enum class FailedSaveChoice { Retry, SaveElsewhere, Discard };
// The box that says why the RAM image could not be saved and asks: try again, save the image
// to another file, or end without saving. Replaceable for tests.
extern FailedSaveChoice (*AskAfterFailedSave)(const char* message);
// The file chooser for "save elsewhere": the chosen path, or empty. Replaceable for tests.
extern std::string (*AskSaveElsewherePath)(const char* suggested);

// The report box of a failed internal check: the caption, the text, Abort, Retry and
// Ignore, brought to the front. Returns which was pressed. Safe from any thread (the box is
// shown by the window's thread); without a window system the text goes to standard error
// and the answer is Ignore.
ReportBoxAnswer ShowReportBox(const char* caption, const char* text);
