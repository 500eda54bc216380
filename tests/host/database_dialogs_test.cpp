// "Export database...", "Back up device..." and "Paste text" in the window, with the
// device's data manager, the folder question and the message box replaced by stand-ins.
#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QTableWidget>

#include "control/text_typing.h"
#include "eventually.h"
#include "fake_device.h"
#include "hardware/byte_queue.h"
#include "host/database_dialogs.h"
#include "host/display_window.h"
#include "host/message_boxes.h"

namespace {

using Lines = std::vector<std::string>;

Lines notices;
Lines exported;
std::string export_folder;
QString folder_answer;
std::vector<std::string> chosen;
DatabaseListing listing;
// SetUp leaves this one alone; the test that gets as far as FakeExport sets it itself.
ExistingFile existing_answer = ExistingFile::NumberedName;

void RecordNotice(QWidget*, const char* text) { notices.push_back(text); }
DatabaseListing FakeList() { return listing; }
QString FakeFolder(QWidget*, const QString&) { return folder_answer; }
std::vector<std::string> FakeChoose(QWidget*, const std::vector<DeviceDatabase>&) { return chosen; }
ExistingFile FakeExisting(QWidget*, const std::string&) { return existing_answer; }
// Reads names[0], so the window must not come here with an empty choice. The name goes through the
// callback the window passes in, which is how a test sees that the question about an existing file
// reaches AskAboutExistingFile and that its answer comes back.
TransferReport FakeExport(const std::vector<std::string>& names, const std::string& folder,
                          const ExistingFileChoice& existing) {
  exported = names;
  export_folder = folder;
  TransferReport r;
  // The first file exists: the window's question decides.
  const ExistingFile choice = existing("/out/" + names[0] + ".pdb");
  // The message has no line end; the tests expect "skipped\n", so it is the window that ends each
  // message with a newline.
  r.messages.push_back(choice == ExistingFile::Skip ? "skipped" : "exported");
  return r;
}
TransferReport FakeBackUp(const std::string& folder, const ExistingFileChoice&) {
  export_folder = folder;
  TransferReport r;
  r.messages.push_back("backed up");
  return r;
}

// Type and creator are four characters packed into a number, first character in the highest byte:
// 0x44415441 shows as "DATA" and 0x6D656D6F as "memo" in the table. Size and entry count are
// fixed, so rows differ just in name, attributes and place.
DeviceDatabase Database(const char* name, uint16_t attributes, bool rom) {
  DeviceDatabase d;
  d.name = name;
  d.attributes = attributes;
  d.type = 0x44415441;
  d.creator = 0x6D656D6F;
  d.total_bytes = 1234;
  d.entries = 5;
  d.in_rom = rom;
  return d;
}

// Takes every byte waiting in the key queue.
std::string DrainKeys() {
  std::string bytes;
  while (KeyQueue.Count() > 0) bytes += char(KeyQueue.Get());
  return bytes;
}

class DataCommands : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    notices.clear();
    exported.clear();
    export_folder.clear();
    folder_answer = "/out";
    chosen.clear();
    listing = {};
    ShowNotice = RecordNotice;
    ListDatabasesForWindow = FakeList;
    AskFolder = FakeFolder;
    ChooseDatabases = FakeChoose;
    AskAboutExistingFile = FakeExisting;
    ExportForWindow = FakeExport;
    BackUpForWindow = FakeBackUp;
    // Typing and the key queue outlive a single window, so characters of an earlier paste could
    // turn up in this test. Typing stops first; the other way round it could refill the queue just
    // drained.
    StopTyping();
    DrainKeys();
  }
  void TearDown() override {
    StopTyping();
    DrainKeys();
    WindowTest::TearDown();
  }
};

TEST(DatabaseTable, ShowsEveryDatabaseAndExportsTheChosenOnes) {
  const std::vector<DeviceDatabase> dbs = {Database("MemoDB", 0, false),
                                           Database("Caf\xE9", 1, false),
                                           Database("System", 1, true)};
  DatabaseTableDialog d(nullptr, dbs);
  QTableWidget* t = d.Table();
  ASSERT_EQ(t->rowCount(), 3);
  // Joins the cells of one row with "|" after each, so a wrong, missing or swapped column shows in
  // a single comparison.
  auto row = [&](int r) {
    std::string s;
    for (int c = 0; c < t->columnCount(); ++c) s += t->item(r, c)->text().toStdString() + "|";
    return s;
  };
  // Attributes 0 gives "5 records", attributes 1 gives "5 resources" for the same five entries;
  // in_rom picks the last column.
  EXPECT_EQ(row(0), "MemoDB|DATA|memo|1234|5 records|RAM|");
  EXPECT_EQ(row(1), "Caf\xC3\xA9|DATA|memo|1234|5 resources|RAM|");  // the device's Latin-1
  EXPECT_EQ(row(2), "System|DATA|memo|1234|5 resources|ROM|");
  QPushButton* ok = d.findChild<QPushButton*>("export");
  ASSERT_NE(ok, nullptr);
  EXPECT_FALSE(ok->isEnabled()) << "nothing chosen yet";
  t->selectRow(0);
  // In this mode the second selectRow adds to the selection instead of replacing row 0. Row 1
  // stays unselected, so the names must come from the selection and not from the whole list.
  t->setSelectionMode(QAbstractItemView::MultiSelection);
  t->selectRow(2);
  EXPECT_TRUE(ok->isEnabled());
  EXPECT_EQ(d.ChosenNames(), (std::vector<std::string>{"MemoDB", "System"}));
}

// Follows one export through all its questions: list, choice, folder, then the existing file.
// FakeExport turns the Skip answer into "skipped", which proves that the window passed its own
// question on.
TEST_F(DataCommands, ExportAsksForDatabasesAndFolderAndReports) {
  PilotDisplay w;
  listing.ok = true;
  listing.databases = {Database("MemoDB", 0, false)};
  chosen = {"MemoDB"};
  existing_answer = ExistingFile::Skip;
  w.HandleCommand(CmdExportDatabase);
  EXPECT_EQ(exported, Lines{"MemoDB"});
  EXPECT_EQ(export_folder, "/out");
  EXPECT_EQ(notices, Lines{"skipped\n"});
}

// Each case spoils one step and leaves the other answers good, so that step alone must stop the
// export. A device that does not answer is reported with the listing's message; a cancelled dialog
// says nothing.
TEST_F(DataCommands, NothingIsExportedWithoutAListChoiceOrFolder) {
  PilotDisplay w;
  struct Case {
    const char* what;
    bool list_ok;
    std::vector<std::string> chosen;
    QString folder;
    Lines notices;
  } cases[] = {
      {"device not answering", false, {"MemoDB"}, "/out", {"no answer"}},
      {"dialog cancelled", true, {}, "/out", {}},
      {"folder cancelled", true, {"MemoDB"}, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    notices.clear();
    listing.ok = c.list_ok;
    // Set for the good listings too, so the cancelled cases also show that the message is not
    // displayed when the list is ok.
    listing.message = "no answer";
    chosen = c.chosen;
    folder_answer = c.folder;
    w.HandleCommand(CmdExportDatabase);
    EXPECT_TRUE(exported.empty());
    EXPECT_EQ(notices, c.notices);
  }
}

TEST_F(DataCommands, BackUpGoesToTheChosenFolder) {
  PilotDisplay w;
  folder_answer = "";
  w.HandleCommand(CmdBackUpDevice);
  EXPECT_TRUE(export_folder.empty());
  // The check that tells a cancelled folder question from a backup into "": FakeBackUp would store
  // an empty folder unnoticed, but it would also leave "backed up" here.
  EXPECT_TRUE(notices.empty());
  folder_answer = "/backups";
  w.HandleCommand(CmdBackUpDevice);
  EXPECT_EQ(export_folder, "/backups");
  EXPECT_EQ(notices, Lines{"backed up\n"});
}

TEST_F(DataCommands, PasteTypesLatin1AtTheQueuesPaceAndRefusesASecondPaste) {
  PilotDisplay w;
  // Twelve characters: more than the key queue holds, so the rest waits for the device.
  PasteText(&w, QString::fromUtf8("Caf\xC3\xA9\r\n\xE2\x98\x83 12345"));
  // The queue is full as soon as PasteText returns, before the event loop has run; what did not
  // fit is still to be typed.
  EXPECT_EQ(KeyQueue.Count(), ByteQueue::Capacity);
  EXPECT_TRUE(TypingUnderway());
  // Refused with a notice while the first paste is underway. The final text holds nothing of
  // "again", so the refused paste neither mixes with the first nor ends it.
  PasteText(&w, "again");
  EXPECT_EQ(notices, Lines{TypingBusyMessage});
  notices.clear();
  // The window keeps going meanwhile; the device takes the characters as it likes.
  std::string typed;
  // Draining plays the device: it makes room, and the next round of events lets the window type
  // on. The closing notice ends the wait, with ten seconds as the limit.
  ASSERT_TRUE(Eventually([&] {
    QApplication::processEvents();
    typed += DrainKeys();
    return !notices.empty();
  }, 10));
  typed += DrainKeys();
  // The é becomes the one byte E9, the pair \r\n a single \n, and the snowman, which Latin-1
  // lacks, a "?". That makes 4 + 1 + 1 + 6 = 12 characters, the count in the notice.
  EXPECT_EQ(typed, "Caf\xE9\n? 12345");
  EXPECT_EQ(notices, Lines{"Typed 12 characters. 1 character has no equivalent on the device "
                           "and was sent as \"?\"."});
}

TEST_F(DataCommands, CtrlVPastesTheClipboardAndEmptyClipboardSaysSo) {
  PilotDisplay w;
  QGuiApplication::clipboard()->setText("ok");
  SendKey(&w, QEvent::KeyPress, Qt::Key_V, QString(QChar(0x16)), Qt::ControlModifier);
  // Two characters fit in the queue, so they are there right after the key press; the notice comes
  // later, from the event loop.
  EXPECT_EQ(DrainKeys(), "ok");
  EXPECT_TRUE(Calls().empty()) << "Ctrl+V reached the device as a key";
  ASSERT_TRUE(Eventually([] {
    QApplication::processEvents();
    return !notices.empty();
  }, 10));
  EXPECT_EQ(notices, Lines{"Typed 2 characters."});
  // Cleared so that the next comparison sees the empty clipboard's notice alone.
  notices.clear();
  QGuiApplication::clipboard()->setText("");
  w.HandleCommand(CmdPasteText);
  EXPECT_EQ(notices, Lines{"The clipboard holds no text to paste."});
}

}  // namespace
