/*
 * Lets the user edit a settings record in a modal dialog and puts the accepted values to use.
 * OpenProperties refreshes the window's own record from the store and hands it by reference to
 * PropertiesDialog, whose constructor fills the controls from it and keeps a copy in
 * SettingsSnapshot. OK runs accept(), which checks the typed port and numbers, then changes the
 * record, stores it and has the window apply it. Cancel leaves the record as the constructor found
 * it.
 */
#include "host/properties_dialog.h"

#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "control/autosave.h"
#include "control/serial_link.h"
#include "host/display_window.h"
#include "host/message_boxes.h"

namespace {

// The constructor finds the current size by the digits an entry starts with, and accept() reads
// the new one from the text before the first space, so an entry must begin with its number and a
// space. The count 5 is repeated where the list is built and searched.
const char* const RamSizeEntries[] = {"128 KB", "512 KB", "1024 KB (1 MB)", "2048 KB (2 MB)",
                                      "4096 KB (4 MB)"};
const char* const PortEntries[] = {"None", "COM1", "COM2", "COM3", "COM4"};

const char* const RamNotice =
    "Changes to the RAM size will not take effect until you shut down and restart Tandemo.";
const char* const PortNotice =
    "Changes to the communications port will not take effect until you shut down and "
    "restart Tandemo.";

const char* const FpsRangeNotice =
    "Frames per second must be a whole number from 1 to 2147483647.";
const char* const AutosaveRangeNotice =
    "Autosave every (seconds) must be a whole number from 0 (save only at exit) to 4294967295.";

// A number typed into the dialog and the range it must lie in.
struct NumberField {
  QLineEdit* edit;
  uint64_t lowest, highest;
  const char* notice;
  uint64_t* value;
};

QCheckBox* CheckBox(const char* text, const char* id, QWidget* parent) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(id);
  return box;
}

QComboBox* DropDown(const char* id, const char* const* entries, int count, QWidget* parent) {
  auto* list = new QComboBox(parent);
  list->setObjectName(id);
  for (int i = 0; i < count; ++i) list->addItem(entries[i]);
  // QComboBox selects the first item added to an empty list; clearing that keeps an unmatched
  // setting from showing as the first entry.
  list->setCurrentIndex(-1);
  return list;
}

// After the five ports of old: a new pseudo-terminal and the serial devices this host has,
// in natural order (ttyS2 before ttyS10).
QStringList HostPortEntries() {
  // QDir::System is what lets device nodes through, since they are not regular files.
  QStringList devices =
      QDir("/dev").entryList({"ttyS*", "ttyUSB*", "ttyACM*"}, QDir::System | QDir::Files);
  QCollator natural;
  natural.setNumericMode(true);
  std::sort(devices.begin(), devices.end(), natural);
  QStringList entries{"pty"};
  for (const QString& device : devices) entries << "/dev/" + device;
  return entries;
}

// "com1" and "COM1" count as the same port, so a change of case alone brings neither a check nor a
// notice.
bool SameIgnoringAsciiCase(const QByteArray& a, const char* b) {
  return qstricmp(a.constData(), b) == 0;
}

}  // namespace

PropertiesDialog::PropertiesDialog(PilotDisplay* window, Settings& settings)
    : QDialog(window), window_(window), settings_(settings) {
  setObjectName("PropertiesDialog");
  setWindowTitle("Properties");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  auto* display = new QGroupBox("Display", this);
  fps_ = new QLineEdit(display);
  fps_->setObjectName("1003");
  // Ten digits hold the largest value allowed, 2147483647, but also 9999999999, so accept() still
  // has to check the range.
  fps_->setMaxLength(10);
  fps_->setMaximumWidth(80);
  zoom_ = CheckBox("&Zoom 2x", "1000", display);
  realistic_ = CheckBox("&Realistic", "1001", display);
  backlight_ = CheckBox("&Backlight", "1002", display);
  auto* fps_row = new QHBoxLayout;
  fps_row->addWidget(new QLabel("Frames per second", display));
  fps_row->addWidget(fps_);
  fps_row->addStretch();
  auto* display_layout = new QVBoxLayout(display);
  display_layout->addLayout(fps_row);
  display_layout->addWidget(zoom_);
  display_layout->addWidget(realistic_);
  display_layout->addWidget(backlight_);

  auto* memory = new QGroupBox("Memory", this);
  ram_size_ = DropDown("1007", RamSizeEntries, 5, memory);
  autosave_ = new QLineEdit(memory);
  autosave_->setObjectName("autosave");
  autosave_->setMaxLength(10);
  autosave_->setMaximumWidth(80);
  autosave_->setToolTip("Seconds between saves of the RAM image while the device runs; 0 saves "
                        "only when Tandemo ends.");
  auto* memory_layout = new QFormLayout(memory);
  memory_layout->addRow("RAM size", ram_size_);
  memory_layout->addRow("&Autosave every (seconds)", autosave_);

  auto* comms = new QGroupBox("Communications", this);
  port_ = DropDown("1006", PortEntries, 5, comms);
  port_->addItems(HostPortEntries());
  port_->setEditable(true);  // tcp:, listen: and any other device are typed
  port_->setInsertPolicy(QComboBox::NoInsert);
  port_->setCurrentIndex(-1);
  auto* comms_layout = new QFormLayout(comms);
  comms_layout->addRow("Port", port_);

  auto* debugger = new QGroupBox("Debugger", this);
  debug_ = CheckBox("&Debug at Startup", "1004", debugger);
  auto* debugger_layout = new QVBoxLayout(debugger);
  debugger_layout->addWidget(debug_);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  ok->setObjectName("1");
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
  cancel->setObjectName("2");
  connect(buttons, &QDialogButtonBox::accepted, this, &PropertiesDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(display);
  layout->addWidget(memory);
  layout->addWidget(comms);
  layout->addWidget(debugger);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Initial state from the settings.
  zoom_->setChecked(settings_.Scale == 2);
  realistic_->setChecked(settings_.Realistic != 0);
  backlight_->setChecked(settings_.Backlight != 0);
  fps_->setText(QString::number(settings_.FPS));
  autosave_->setText(QString::number(settings_.Autosave));
  // A size of 1024 selects "1024 KB (1 MB)". When no entry matches, the index stays -1 and
  // accept() leaves RamSize alone.
  const QByteArray ram = QByteArray::number(settings_.RamSize);
  for (int i = 0; i < 5; ++i)
    if (QByteArray(RamSizeEntries[i]).startsWith(ram)) {
      ram_size_->setCurrentIndex(i);
      break;
    }
  // Both sides are lowered, so a stored "com2" selects "COM2". The first entry that starts with
  // the stored text wins; an empty text therefore selects "None".
  const QByteArray port = QByteArray(settings_.CommPort).toLower();
  for (int i = 0; i < port_->count(); ++i)
    if (port_->itemText(i).toLatin1().toLower().startsWith(port)) {
      port_->setCurrentIndex(i);
      break;
    }
  // A port that is not in the list, such as a tcp: one, is shown as typed text, so that OK finds
  // it again.
  if (port_->currentIndex() < 0) port_->setEditText(QString::fromLatin1(settings_.CommPort));
  debug_->setChecked(settings_.DebugAtStartup != 0);
  // Set once by hand because toggled reports only later changes, and realistic_ got its state
  // before the connection below exists.
  backlight_->setEnabled(realistic_->isChecked());
  connect(realistic_, &QCheckBox::toggled, backlight_, &QWidget::setEnabled);
  // accept() overwrites settings_ before it decides on the notices, so it needs this copy to tell
  // what changed.
  SettingsSnapshot = settings_;
}

// Nothing in settings_ changes until the port and both numbers have passed, so the user can still
// cancel after a refused OK without a trace.
void PropertiesDialog::accept() {
  // A port the user changed is checked now rather than at the next start; a bad one keeps
  // the dialog open.
  const QByteArray port = port_->currentText().trimmed().toLatin1();
  SerialLinkTarget wanted;
  std::string error;
  // The name must leave room for a terminating zero, hence >=. A port equal to the one at opening
  // is not parsed, so an old setting that fails the check cannot block other changes.
  if (port.size() >= SettingsTextSize)
    error = "The port name is longer than " + std::to_string(SettingsTextSize - 1) + " characters.";
  else if (!port.isEmpty() && !SameIgnoringAsciiCase(port, SettingsSnapshot.CommPort))
    ParseSerialTarget(port.toStdString(), &wanted, &error);
  if (!error.empty()) {
    ShowNotice(this, error.c_str());
    return;
  }
  // A number out of its range, or not a number, keeps the dialog open too, with the field
  // ready to be typed again.
  uint64_t fps = 0, autosave = 0;
  // The first bad field ends the attempt, so one notice appears at a time. Parsing in 64 bits lets
  // 4294967296 be read as it is and refused, where 32 bits would wrap it to 0.
  for (const NumberField& f : {NumberField{fps_, 1, 2147483647ull, FpsRangeNotice, &fps},
                               NumberField{autosave_, 0, 0xFFFFFFFFull, AutosaveRangeNotice,
                                           &autosave}}) {
    bool ok = false;
    *f.value = f.edit->text().trimmed().toULongLong(&ok, 10);
    if (!ok || *f.value < f.lowest || *f.value > f.highest) {
      ShowNotice(this, f.notice);
      f.edit->setFocus();
      f.edit->selectAll();
      return;
    }
  }
  settings_.Scale = zoom_->isChecked() ? 2 : 1;
  settings_.Realistic = realistic_->isChecked() ? 1 : 0;
  settings_.Backlight = backlight_->isChecked() ? 1 : 0;  // as shown, even when disabled

  settings_.FPS = uint32_t(fps);
  if (autosave != settings_.Autosave) {
    settings_.Autosave = uint32_t(autosave);
    StartAutosave(settings_.Autosave);  // takes effect at once
  }

  if (ram_size_->currentIndex() >= 0) {
    // The entry's leading number; with none selected the size stays as it was.
    settings_.RamSize = ram_size_->currentText().section(' ', 0, 0).toUInt();
    if (settings_.RamSize != SettingsSnapshot.RamSize) ShowNotice(this, RamNotice);
  }
  if (!port.isEmpty()) {
    // Zeroing the whole array ends the text and removes the tail of a longer old name: "COM1"
    // copied over "/dev/ttyUSB0" would otherwise leave "COM1/ttyUSB0".
    std::memset(settings_.CommPort, 0, SettingsTextSize);
    std::memcpy(settings_.CommPort, port.constData(), size_t(port.size()));
  }
  if (!SameIgnoringAsciiCase(QByteArray(settings_.CommPort), SettingsSnapshot.CommPort))
    ShowNotice(this, PortNotice);
  settings_.DebugAtStartup = debug_->isChecked() ? 1 : 0;

  const QPoint corner = window_->frameGeometry().topLeft();
  WriteSettings(settings_, corner.x(), corner.y());
  window_->ApplyDisplayMode();
  QDialog::accept();
}

// The record is refreshed before the dialog is built because the constructor reads it. After
// Cancel the window keeps the reread values.
void OpenProperties(PilotDisplay* window) {
  Settings& settings = window->CurrentSettings();
  // Reading the store again must not lose the recent list of installs made since the
  // last write: it is kept as it is in memory.
  char recent[RecentAppCount][SettingsTextSize];
  std::memcpy(recent, settings.PrcMru, sizeof recent);
  ReadSettings(&settings);
  std::memcpy(settings.PrcMru, recent, sizeof recent);
  PropertiesDialog dialog(window, settings);
  dialog.exec();
}
