/*
 * Takes paths from a typed entry, a file chooser or a drop and installs each one with a result
 * box. Both the dialog and the drop end in LoadAndRemember, which calls LoadApplication and puts
 * the path on the recent list only after success. The dialog passes its text through the global
 * LoadPath: accept fills it, then LoadOther reads it and has PathsInField split it. Installer,
 * reporter and chooser are called through function pointers, and as the installer's takes only a
 * path, LoadApplication leaves the window in progress_owner for it.
 */
#include "host/application_loading.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <cstring>

#include "host/command_menu.h"
#include "host/display_window.h"
#include "host/host_device.h"
#include "host/install_progress.h"
#include "host/message_boxes.h"

char LoadPath[SettingsTextSize] = "";

namespace {

void ShowLoadResultBox(QWidget* owner, const char* text) { ShowNotice(owner, text); }

// An owner that is not a PilotDisplay, null included, falls back to LiveSettings, since
// qobject_cast then gives null.
Settings& SettingsOf(QWidget* owner) {
  if (auto* window = qobject_cast<PilotDisplay*>(owner)) return window->CurrentSettings();
  return LiveSettings;
}

// Takes dragged .prc, .pdb and .zip files and installs them once the drop is over (a modal message box
// inside the drop would hold the dragging application).
class ApplicationDrops : public QObject {
 public:
  explicit ApplicationDrops(QWidget* window) : QObject(window), window_(window) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_) return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
    // The three types let through above all derive from QDropEvent, so this cast holds; letting
    // another type through would break it.
    auto* drop = static_cast<QDropEvent*>(event);
    std::vector<std::string> paths = DroppedApplications(drop->mimeData());
    if (paths.empty()) return false;
    drop->acceptProposedAction();
    if (type == QEvent::Drop) {
      QWidget* window = window_;
      // The paths are copied because the drag data does not outlive the event. With the window as
      // context, the call is dropped if the window is destroyed first. A file that fails does not
      // stop the next one.
      QTimer::singleShot(0, window, [window, paths] {
        for (const std::string& path : paths) LoadAndRemember(window, path);
      });
    }
    return true;
  }

 private:
  QWidget* window_;
};

}  // namespace

namespace {
QString ChooseWithFileDialog(QWidget* owner, const QString& folder) {
  return QFileDialog::getOpenFileName(owner, "Choose a Palm application or database", folder,
                                      "Palm applications and databases (*.prc *.pdb *.PRC *.PDB);;"
                                      "Zip archives of them (*.zip *.ZIP);;"
                                      "All files (*)");
}
}  // namespace

QString (*ChooseApplicationFile)(QWidget* owner, const QString& folder) = ChooseWithFileDialog;

namespace {
QWidget* progress_owner = nullptr;  // the window LoadApplication installs for
LoadResult InstallForWindow(const std::string& path) { return InstallShowingProgress(progress_owner, path); }
}  // namespace

LoadResult (*InstallApplicationForWindow)(const std::string& path) = InstallForWindow;
void (*ShowLoadResult)(QWidget* owner, const char* text) = ShowLoadResultBox;

LoadDialog::LoadDialog(QWidget* owner) : QDialog(owner) {
  setObjectName("LoadDialog");
  setWindowTitle("Load application");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  auto* label = new QLabel("Full path and file name", this);
  entry_ = new QLineEdit(this);
  entry_->setObjectName("103");
  entry_->setMaxLength(SettingsTextSize - 1);
  entry_->setMinimumWidth(320);
  label->setBuddy(entry_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setText("OK");
  ok->setObjectName("1");
  ok->setDefault(true);
  QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
  cancel->setText("Cancel");
  cancel->setObjectName("2");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  browse_ = new QPushButton("Browse...", this);
  browse_->setObjectName("Browse");
  // Keeps this button from becoming the default when it gets the focus, so Enter still means OK.
  browse_->setAutoDefault(false);
  connect(browse_, &QPushButton::clicked, this, &LoadDialog::Browse);
  const char* last = SettingsOf(owner).PrcMru[0];
  if (last[0]) start_folder_ = QFileInfo(QString::fromLocal8Bit(last)).absolutePath();
  auto* field = new QHBoxLayout;
  field->addWidget(entry_, 1);
  field->addWidget(browse_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addLayout(field);
  layout->addWidget(buttons);
  entry_->clear();
}

void LoadDialog::Browse() {
  QString folder = start_folder_;
  // Nothing was installed yet, or the folder has gone since: start in the current directory
  // instead.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::currentPath();
  const QString chosen = ChooseApplicationFile(this, folder);
  if (chosen.isEmpty()) return;
  entry_->setText(QDir::toNativeSeparators(chosen));
  entry_->setFocus();
}

void LoadDialog::accept() {
  const QByteArray text = entry_->text().toLocal8Bit();
  // Zeroing first ends the text and also covers one that does not fit: 259 two-byte characters
  // make 518 bytes, so nothing is copied and LoadOther sees an empty path and installs nothing.
  std::memset(LoadPath, 0, sizeof LoadPath);
  // The field holds at most 259 characters; in a multi-byte encoding the bytes may be more.
  if (text.size() < int(sizeof LoadPath)) std::memcpy(LoadPath, text.constData(), size_t(text.size()));
  QDialog::accept();
}

bool LoadApplication(QWidget* owner, const char* path) {
  progress_owner = owner;
  const LoadResult result = InstallApplicationForWindow(path ? path : "");
  progress_owner = nullptr;
  ShowLoadResult(owner, result.message.c_str());
  return result.installed;
}

bool LoadAndRemember(QWidget* owner, const std::string& path) {
  if (!LoadApplication(owner, path.c_str())) return false;
  AddRecentApp(SettingsOf(owner), path.c_str());
  return true;
}

// Reads name by name from quote to quote: "a.prc" "b.pdb" gives a.prc and b.pdb, and an empty pair
// of quotes gives nothing. Text that does not start with a quote is one path as it stands, blanks
// included; only blanks give an empty list.
std::vector<std::string> PathsInField(const std::string& text) {
  std::vector<std::string> paths;
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return paths;
  if (text[first] != '"') {
    paths.push_back(text);
    return paths;
  }
  size_t at = first;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    if (text[at] != '"') return {text};  // not a list of quoted names after all
    const size_t end = text.find('"', at + 1);
    if (end == std::string::npos) return {text};
    if (end > at + 1) paths.push_back(text.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return paths;
}

void LoadOther(QWidget* owner) {
  LoadDialog dialog(owner);
  if (dialog.exec() != QDialog::Accepted || !LoadPath[0]) return;
  for (const std::string& path : PathsInField(LoadPath)) LoadAndRemember(owner, path);
}

std::vector<std::string> DroppedApplications(const QMimeData* data) {
  std::vector<std::string> paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QString file = url.toLocalFile();
    // Only what follows the last dot counts, so a.prc.zip is taken as a zip and a.prc.txt is
    // passed over.
    const QString suffix = QFileInfo(file).suffix();
    if (suffix.compare("prc", Qt::CaseInsensitive) != 0 &&
        suffix.compare("pdb", Qt::CaseInsensitive) != 0 &&
        suffix.compare("zip", Qt::CaseInsensitive) != 0)
      continue;
    paths.push_back(file.toLocal8Bit().toStdString());
  }
  return paths;
}

void AcceptApplicationDrops(QWidget* window) {
  // Without this Qt sends the window no drag events and the filter sees nothing. The filter is a
  // child of the window and is deleted with it.
  window->setAcceptDrops(true);
  window->installEventFilter(new ApplicationDrops(window));
}
