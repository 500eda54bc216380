// Installing with the window alive: the installation runs on a thread of its own while a
// progress window (shown only when the work takes a moment) tells how far it has come: the
// bytes of a large database, or the database of an archive being installed. The display
// window keeps painting meanwhile; its other input waits, as the progress window is modal.
#pragma once
#include <QWidget>
#include <string>

#include "control/application_loader.h"

// Installs the file as InstallApplicationFile does, showing progress over `owner`.
LoadResult InstallShowingProgress(QWidget* owner, const std::string& path);

// True while InstallShowingProgress works: other installs wait their turn.
bool InstallShowingProgressBusy();
