// The window side of installing applications: the "Load application" dialog ("&Other..."),
// the message box that reports each installation, and .prc files dropped on the window.
// LoadApplication and LoadOther themselves are declared in host/host_device.h.
#pragma once
#include <QDialog>
#include <string>
#include <vector>

#include "control/application_loader.h"
#include "control/settings.h"

class QLineEdit;
class QMimeData;
class QPushButton;

// The path the dialog last accepted; it keeps its content between dialogs.
extern char LoadPath[SettingsTextSize];

// "Load application": a label, the entry field (object name "103", at most 259
// characters, emptied on opening), "OK" (the default button) and "Cancel"; beside the
// field "Browse...", the desktop's file chooser, whose choice fills the field.
class LoadDialog : public QDialog {
  Q_OBJECT

 public:
  explicit LoadDialog(QWidget* owner);
  QLineEdit* Entry() const { return entry_; }
  QPushButton* BrowseButton() const { return browse_; }
  // OK: LoadPath takes the field's text, and the dialog closes with OK.
  void accept() override;

 private:
  void Browse();

  QLineEdit* entry_;
  QPushButton* browse_;
  QString start_folder_;  // the folder of the last installed file
};

// The file chooser of "Browse...": Palm applications and databases, or all files, opening
// in the given folder. Empty: cancelled. Tests put a stand-in here.
extern QString (*ChooseApplicationFile)(QWidget* owner, const QString& folder);

// The installation and its report; tests put recording stand-ins here.
extern LoadResult (*InstallApplicationForWindow)(const std::string& path);
extern void (*ShowLoadResult)(QWidget* owner, const char* text);

// Installs as "&Other..." does and, when installed, moves the path to the top of the recent
// list of the window's settings.
bool LoadAndRemember(QWidget* owner, const std::string& path);

// The files the Load dialog's field names: one path, or several in double quotes
// ("a.prc" "b.pdb"), as file dialogs write a choice of several files.
std::vector<std::string> PathsInField(const std::string& text);

// The local .prc and .pdb files among dropped data (file links only, the suffix in any case).
std::vector<std::string> DroppedApplications(const QMimeData* data);

// Lets the window take .prc and .pdb files dropped on it; each is installed like "&Other...", after
// the drop has finished. Several files are installed one after the other.
void AcceptApplicationDrops(QWidget* window);
