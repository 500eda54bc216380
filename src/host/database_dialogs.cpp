/*
 * Runs the window's database export, device backup and text pasting. Export lists the databases,
 * lets the user choose some, asks for a folder, transfers and reports; backup goes straight to the
 * folder. Both reach the device code and the question boxes through function pointers, and a file
 * name already taken is put to the user by a callback in the middle of the transfer. Pasting
 * instead runs on after its command returns: a timer owned by the window hands out the text until
 * it is done.
 */
#include "host/database_dialogs.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "control/text_typing.h"
#include "host/message_boxes.h"

namespace {

// How often the paste timer hands characters to the key queue.
constexpr int PasteTickMs = 10;

QString AskFolderBox(QWidget* owner, const QString& title) {
  return QFileDialog::getExistingDirectory(owner, title);
}

ExistingFile AskAboutExistingFileBox(QWidget* owner, const std::string& path) {
  QMessageBox box(QMessageBox::Question, "Tandemo",
                  QString("%1 already exists.\nReplace it, or keep it and save the new file "
                          "under a numbered name?")
                      .arg(QString::fromLocal8Bit(path.c_str())),
                  QMessageBox::NoButton, owner);
  QPushButton* replace = box.addButton("&Replace", QMessageBox::DestructiveRole);
  QPushButton* keep = box.addButton("&Keep both", QMessageBox::AcceptRole);
  box.addButton("&Skip", QMessageBox::RejectRole);
  box.setDefaultButton(keep);
  box.exec();
  // Anything but these two buttons counts as Skip, closing the box included, so a file is replaced
  // only by an explicit choice.
  if (box.clickedButton() == replace) return ExistingFile::Replace;
  if (box.clickedButton() == keep) return ExistingFile::NumberedName;
  return ExistingFile::Skip;
}

// An empty result stands for Cancel as well as for no row selected; ExportDatabasesFrom ends
// quietly on either.
std::vector<std::string> ChooseDatabasesBox(QWidget* owner,
                                            const std::vector<DeviceDatabase>& databases) {
  DatabaseTableDialog dialog(owner, databases);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.ChosenNames();
}

ExistingFileChoice AskingOwner(QWidget* owner) {
  // Goes through the AskAboutExistingFile pointer at the time of each question, so a function put
  // there later is used. The owner is held as a plain pointer and must outlive the callback.
  return [owner](const std::string& path) { return AskAboutExistingFile(owner, path); };
}

void Notice(QWidget* owner, const std::string& text) { ShowNotice(owner, text.c_str()); }

QString Latin1Name(const std::string& name) {
  // Latin-1 gives one character for each byte, so no name can fail to decode, and the explicit
  // size keeps a zero byte from cutting it short.
  return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

}  // namespace

DatabaseListing (*ListDatabasesForWindow)() = ListDeviceDatabases;
TransferReport (*ExportForWindow)(const std::vector<std::string>&, const std::string&,
                                  const ExistingFileChoice&) = ExportDatabases;
TransferReport (*BackUpForWindow)(const std::string&, const ExistingFileChoice&) = BackUpDevice;
QString (*AskFolder)(QWidget*, const QString&) = AskFolderBox;
ExistingFile (*AskAboutExistingFile)(QWidget*, const std::string&) = AskAboutExistingFileBox;
std::vector<std::string> (*ChooseDatabases)(QWidget*, const std::vector<DeviceDatabase>&) =
    ChooseDatabasesBox;

void AddDataCommands(QMenu* menu) {
  menu->addSeparator();
  menu->addAction("&Export database...")->setData(int(CmdExportDatabase));
  menu->addAction("&Back up device...")->setData(int(CmdBackUpDevice));
  menu->addAction("Paste &text")->setData(int(CmdPasteText));
}

// Returns false for a number that is not its own, which lets HandleCommand go on to the recent
// entries.
bool HandleDataCommand(QWidget* window, int command) {
  switch (command) {
    case CmdExportDatabase: ExportDatabasesFrom(window); return true;
    case CmdBackUpDevice: BackUpDeviceFrom(window); return true;
    case CmdPasteText: PasteClipboard(window); return true;
    default: return false;
  }
}

DatabaseTableDialog::DatabaseTableDialog(QWidget* owner, const std::vector<DeviceDatabase>& databases)
    : QDialog(owner), databases_(databases) {
  setObjectName("DatabaseTableDialog");
  setWindowTitle("Export database");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  auto* label = new QLabel(databases.empty() ? "The device holds no databases."
                                             : "Choose the databases to save as files:",
                           this);
  table_ = new QTableWidget(int(databases.size()), 6, this);
  table_->setObjectName("databases");
  table_->setHorizontalHeaderLabels({"Name", "Type", "Creator", "Bytes", "Entries", "Where"});
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  // Row numbers double as indexes into databases_ in ChosenNames, so the rows must stay in this
  // order; sorting the table would export the wrong names.
  for (int row = 0; row < int(databases.size()); ++row) {
    const DeviceDatabase& d = databases[size_t(row)];
    const QString entries = QString("%1 %2").arg(d.entries).arg(d.resource() ? "resources" : "records");
    const QString cells[] = {Latin1Name(d.name),
                             QString::fromLatin1(FourCharacterCode(d.type).c_str()),
                             QString::fromLatin1(FourCharacterCode(d.creator).c_str()),
                             QString::number(d.total_bytes), entries, d.in_rom ? "ROM" : "RAM"};
    for (int column = 0; column < 6; ++column)
      table_->setItem(row, column, new QTableWidgetItem(cells[column]));
  }
  table_->resizeColumnsToContents();
  table_->setMinimumWidth(480);
  auto* buttons = new QDialogButtonBox(this);
  export_ = buttons->addButton("&Export...", QDialogButtonBox::AcceptRole);
  export_->setObjectName("export");
  export_->setDefault(true);
  // Nothing is selected at first; the selection handler below enables the button once at least one
  // row is.
  export_->setEnabled(false);
  buttons->addButton(QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(table_, &QTableWidget::itemSelectionChanged, this,
          [this] { export_->setEnabled(!table_->selectionModel()->selectedRows().isEmpty()); });
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { accept(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(table_);
  layout->addWidget(buttons);
}

std::vector<std::string> DatabaseTableDialog::ChosenNames() const {
  std::vector<std::string> names;
  // Whole rows are selected, so the first cell speaks for its row. The names come out in list
  // order, not in the order of clicking.
  for (int row = 0; row < table_->rowCount(); ++row)
    if (table_->item(row, 0) && table_->item(row, 0)->isSelected())
      names.push_back(databases_[size_t(row)].name);
  return names;
}

void ExportDatabasesFrom(QWidget* window) {
  const DatabaseListing listing = ListDatabasesForWindow();
  if (!listing.ok) {
    Notice(window, listing.message);
    return;
  }
  const std::vector<std::string> names = ChooseDatabases(window, listing.databases);
  if (names.empty()) return;
  const QString folder = AskFolder(window, "Export database into folder");
  if (folder.isEmpty()) return;
  const TransferReport report =
      ExportForWindow(names, folder.toLocal8Bit().toStdString(), AskingOwner(window));
  Notice(window, report.Text());
}

void BackUpDeviceFrom(QWidget* window) {
  const QString folder = AskFolder(window, "Back up the device into folder");
  if (folder.isEmpty()) return;
  const TransferReport report = BackUpForWindow(folder.toLocal8Bit().toStdString(), AskingOwner(window));
  Notice(window, report.Text());
}

void PasteText(QWidget* window, const QString& text) {
  if (text.isEmpty()) {
    Notice(window, "The clipboard holds no text to paste.");
    return;
  }
  // The timer's handler takes its own copy of this, because it needs the text for the closing
  // message after this function has returned.
  const DeviceText device_text = ToDeviceText(text.toUtf8().toStdString());
  if (!StartTyping(device_text)) {
    Notice(window, TypingBusyMessage);
    return;
  }
  auto* timer = new QTimer(window);
  timer->setObjectName("PasteTimer");
  // Closing the window abandons the rest of the text.
  QObject::connect(timer, &QObject::destroyed, [] { StopTyping(); });
  QObject::connect(timer, &QTimer::timeout, window, [window, timer, device_text] {
    if (ContinueTyping()) return;
    // Must come before the notice: deleteLater takes effect only later, and until then a still
    // connected timer would fire inside the notice's event loop and could report the end again.
    // The destroyed handler goes too, so it cannot stop a paste begun meanwhile.
    timer->disconnect();  // done: its end no longer abandons anything
    timer->deleteLater();
    Notice(window, TypingDoneMessage(device_text));
  });
  timer->start(PasteTickMs);
  // The result is not looked at here: the end of the text is reported from the timer's handler
  // alone.
  ContinueTyping();  // the first characters at once
}

// A clipboard without text, such as one holding a copied picture, gives an empty string, which
// PasteText answers with a notice.
void PasteClipboard(QWidget* window) { PasteText(window, QGuiApplication::clipboard()->text()); }
