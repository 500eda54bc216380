// The window side of taking data out of the device and typing text into it: "Export
// database..." with its table of the device's databases, "Back up device..." into a chosen
// folder, and "Paste text" (and Ctrl+V), which types the clipboard's text into the device
// at the pace the device takes it, driven by a timer so that the window never waits.
//
// Operations: AddDataCommands, HandleDataCommand, DatabaseTableDialog, ExportDatabasesFrom,
// BackUpDeviceFrom, PasteText, PasteClipboard.
#pragma once
#include <QDialog>
#include <QString>
#include <string>
#include <vector>

#include "control/database_transfer.h"

class QMenu;
class QTableWidget;
class QPushButton;

enum DataCommand {
  CmdExportDatabase = 1201,
  CmdBackUpDevice = 1202,
  CmdPasteText = 1203,
};

// Appends the entries after the menu's own: a separator, "&Export database...",
// "&Back up device..." and "Paste &text".
void AddDataCommands(QMenu* menu);
// Runs one of the commands above; false for any other command.
bool HandleDataCommand(QWidget* window, int command);

// The device's databases in a table (name, type, creator, size, records or resources, ROM
// or RAM), several of which can be chosen; "Export..." (object name "export") accepts.
class DatabaseTableDialog : public QDialog {
  Q_OBJECT

 public:
  DatabaseTableDialog(QWidget* owner, const std::vector<DeviceDatabase>& databases);
  QTableWidget* Table() const { return table_; }
  // The names of the chosen rows, in table order.
  std::vector<std::string> ChosenNames() const;

 private:
  QTableWidget* table_;
  QPushButton* export_;
  std::vector<DeviceDatabase> databases_;
};

// What the window calls; tests put stand-ins here.
extern DatabaseListing (*ListDatabasesForWindow)();
extern TransferReport (*ExportForWindow)(const std::vector<std::string>& names,
                                         const std::string& folder,
                                         const ExistingFileChoice& existing);
extern TransferReport (*BackUpForWindow)(const std::string& folder,
                                         const ExistingFileChoice& existing);
// Asks for a folder (empty: cancelled) and what to do about an existing file.
extern QString (*AskFolder)(QWidget* owner, const QString& title);
extern ExistingFile (*AskAboutExistingFile)(QWidget* owner, const std::string& path);
// Runs the table dialog; returns the chosen names (empty: cancelled).
extern std::vector<std::string> (*ChooseDatabases)(QWidget* owner,
                                                   const std::vector<DeviceDatabase>& databases);

// "Export database...": the table, a folder, the export, and its report.
void ExportDatabasesFrom(QWidget* window);
// "Back up device...": a folder, the backup, and its report.
void BackUpDeviceFrom(QWidget* window);

// Starts typing `text` into the device; refuses (with a message) while a text is still
// being typed, and reports at the end how many characters were typed and replaced.
void PasteText(QWidget* window, const QString& text);
// PasteText with the clipboard's text.
void PasteClipboard(QWidget* window);
