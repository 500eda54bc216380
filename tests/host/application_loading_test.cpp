// The "Load application" dialog, the recent entries and .prc files dropped on the window,
// with the installation itself replaced by a recording stand-in.
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <cstring>
#include <filesystem>

#include "fake_device.h"
#include "host/application_loading.h"
#include "host/command_menu.h"
#include "host/display_window.h"
#include "temp_dir.h"

namespace {

using Lines = std::vector<std::string>;

// Answers the next "Load application" dialog: types the text (unless null) and presses OK
// or Cancel. `seen_empty` tells whether the field was empty when the dialog showed.
void AnswerLoadDialog(const char* text, bool ok, bool* seen_empty = nullptr) {
  QTimer::singleShot(10, [=] {
    auto* dialog = qobject_cast<LoadDialog*>(QApplication::activeModalWidget());
    if (!dialog) return AnswerLoadDialog(text, ok, seen_empty);
    if (seen_empty) *seen_empty = dialog->Entry()->text().isEmpty();
    if (text) dialog->Entry()->setText(text);
    dialog->findChild<QPushButton*>(ok ? "1" : "2")->click();
  });
}

using LoadCommands = WindowTest;

TEST(LoadDialogLayout, LabelEntryFieldAndButtons) {
  std::strcpy(LoadPath, "/earlier.prc");
  LoadDialog d(nullptr);
  EXPECT_EQ(d.windowTitle(), "Load application");
  ASSERT_NE(d.findChild<QLabel*>(), nullptr);
  EXPECT_EQ(d.findChild<QLabel*>()->text(), "Full path and file name");
  QLineEdit* entry = d.findChild<QLineEdit*>("103");
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->text().isEmpty());
  EXPECT_EQ(entry->maxLength(), 259);
  QPushButton* ok = d.findChild<QPushButton*>("1");
  QPushButton* cancel = d.findChild<QPushButton*>("2");
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(ok->text(), "OK");
  EXPECT_TRUE(ok->isDefault());
  EXPECT_EQ(cancel->text(), "Cancel");
}

TEST_F(LoadCommands, BrowseOpensInTheLastInstalledFilesFolderAndFillsTheField) {
  static QString asked_folder;
  static QString answer;
  const auto original = ChooseApplicationFile;
  ChooseApplicationFile = [](QWidget*, const QString& folder) {
    asked_folder = folder;
    return answer;
  };
  TempDirectory dir;
  std::filesystem::create_directories(dir.path() / "apps");
  Settings s;
  std::strcpy(s.PrcMru[0], (dir.path() / "apps" / "earlier.prc").c_str());
  PilotDisplay w(s);
  FakeDevice::load_result = true;
  const std::string chosen = (dir.path() / "apps" / "chosen.pdb").string();
  QTimer::singleShot(10, [] {
    auto* dialog = qobject_cast<LoadDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // Cancelled: the typed text stays.
    dialog->Entry()->setText("typed.prc");
    answer.clear();
    dialog->BrowseButton()->click();
    EXPECT_EQ(dialog->Entry()->text(), "typed.prc");
    answer = QString::fromStdString((std::filesystem::current_path() / "apps" / "chosen.pdb").string());
    dialog->BrowseButton()->click();
    dialog->findChild<QPushButton*>("1")->click();
  });
  w.HandleCommand(CmdLoadOther);
  ChooseApplicationFile = original;
  EXPECT_EQ(asked_folder.toStdString(), (dir.path() / "apps").string());
  EXPECT_EQ(FakeDevice::loads, Lines{chosen});
  EXPECT_EQ(LoadDialog(nullptr).BrowseButton()->text(), "Browse...");
}

TEST_F(LoadCommands, OkInstallsTheTypedPathAndPutsItOnTopOfTheRecentList) {
  Settings s;
  std::strcpy(s.PrcMru[0], "/older.prc");
  PilotDisplay w(s);
  FakeDevice::load_result = true;
  bool seen_empty = false;
  AnswerLoadDialog("/apps/hello.prc", true, &seen_empty);
  w.HandleCommand(CmdLoadOther);
  EXPECT_TRUE(seen_empty);
  EXPECT_EQ(FakeDevice::loads, Lines{"/apps/hello.prc"});
  EXPECT_EQ(FakeDevice::load_messages, Lines{"installed /apps/hello.prc"});
  EXPECT_STREQ(s.PrcMru[0], "/apps/hello.prc");
  EXPECT_STREQ(s.PrcMru[1], "/older.prc");
  EXPECT_STREQ(LoadPath, "/apps/hello.prc");
}

TEST_F(LoadCommands, NothingIsInstalledOrRememberedWithoutAnInstall) {
  struct Case {
    const char* what;
    const char* typed;
    bool ok;
    bool install_succeeds;
    Lines loads;
    Lines messages;
  };
  const Case cases[] = {
      {"cancel after an earlier OK", "/typed-then-cancelled.prc", false, true, {}, {}},
      {"OK on an empty field", nullptr, true, true, {}, {}},
      {"failed install", "/missing.prc", true, false, {"/missing.prc"},
       {"not installed /missing.prc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDevice::Install();
    Settings s;
    std::strcpy(s.PrcMru[0], "/a.prc");
    PilotDisplay w(s);
    FakeDevice::load_result = true;
    AnswerLoadDialog("/earlier.prc", true);
    w.HandleCommand(CmdLoadOther);  // the earlier OK
    ASSERT_STREQ(s.PrcMru[0], "/earlier.prc");
    FakeDevice::loads.clear();
    FakeDevice::load_messages.clear();

    FakeDevice::load_result = c.install_succeeds;
    AnswerLoadDialog(c.typed, c.ok);
    w.HandleCommand(CmdLoadOther);
    EXPECT_EQ(FakeDevice::loads, c.loads);
    EXPECT_EQ(FakeDevice::load_messages, c.messages);
    EXPECT_STREQ(s.PrcMru[0], "/earlier.prc");
    EXPECT_STREQ(s.PrcMru[1], "/a.prc");
  }
}

TEST_F(LoadCommands, RecentEntryIsInstalledAndMovesToTheTop) {
  Settings s;
  std::strcpy(s.PrcMru[0], "/a.prc");
  std::strcpy(s.PrcMru[1], "/b.prc");
  std::strcpy(s.PrcMru[2], "/c.prc");
  PilotDisplay w(s);
  FakeDevice::load_result = true;
  w.HandleCommand(CmdRecent + 2);
  EXPECT_EQ(FakeDevice::loads, Lines{"/c.prc"});
  EXPECT_EQ(FakeDevice::load_messages, Lines{"installed /c.prc"});
  EXPECT_STREQ(s.PrcMru[0], "/c.prc");
  EXPECT_STREQ(s.PrcMru[1], "/a.prc");
  EXPECT_STREQ(s.PrcMru[2], "/b.prc");
}

TEST(DroppedFiles, OnlyLocalPrcPdbAndZipFilesCount) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/x/First.PRC"), QUrl::fromLocalFile("/x/readme.txt"),
                QUrl("https://example.org/remote.prc"), QUrl::fromLocalFile("/x/prc"),
                QUrl::fromLocalFile("/y/second.prc"), QUrl::fromLocalFile("/y/Memo.PDB"),
                QUrl::fromLocalFile("/z/Games.ZIP")});
  EXPECT_EQ(DroppedApplications(&data), (Lines{"/x/First.PRC", "/y/second.prc", "/y/Memo.PDB", "/z/Games.ZIP"}));
  QMimeData text;
  text.setText("/x/hello.prc");
  EXPECT_TRUE(DroppedApplications(&text).empty());
  EXPECT_TRUE(DroppedApplications(nullptr).empty());
}

TEST(LoadDialogField, OnePathOrSeveralInQuotes) {
  const struct {
    const char* field;
    Lines paths;
  } cases[] = {
      {"/apps/hello.prc", {"/apps/hello.prc"}},
      {"/my apps/a \"b\".prc", {"/my apps/a \"b\".prc"}},  // quotes inside one path
      {"\"/a.prc\" \"/my data/b.pdb\"", {"/a.prc", "/my data/b.pdb"}},
      {"\"/only.pdb\"", {"/only.pdb"}},
      {"\"/a.prc\" trailing", {"\"/a.prc\" trailing"}},  // not a list: taken whole
      {"   ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(PathsInField(c.field), c.paths) << c.field;
}

TEST_F(LoadCommands, SeveralQuotedFilesAreEachInstalled) {
  Settings s;
  PilotDisplay w(s);
  FakeDevice::load_result = true;
  AnswerLoadDialog("\"/x/app.prc\" \"/x/data.pdb\"", true);
  w.HandleCommand(CmdLoadOther);
  EXPECT_EQ(FakeDevice::loads, (Lines{"/x/app.prc", "/x/data.pdb"}));
  EXPECT_STREQ(s.PrcMru[0], "/x/data.pdb");
  EXPECT_STREQ(s.PrcMru[1], "/x/app.prc");
}

TEST_F(LoadCommands, DroppedPrcInstallsLikeOtherAfterTheDrop) {
  Settings s;
  PilotDisplay w(s);
  AcceptApplicationDrops(&w);
  EXPECT_TRUE(w.acceptDrops());
  FakeDevice::load_result = true;

  QMimeData none;
  none.setUrls({QUrl::fromLocalFile("/x/readme.txt")});
  QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &none, Qt::LeftButton, Qt::NoModifier);
  refused.setAccepted(false);
  QApplication::sendEvent(&w, &refused);
  EXPECT_FALSE(refused.isAccepted());

  QMimeData apps;
  apps.setUrls({QUrl::fromLocalFile("/x/one.prc"), QUrl::fromLocalFile("/x/two.prc")});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &apps, Qt::LeftButton, Qt::NoModifier);
  enter.setAccepted(false);
  QApplication::sendEvent(&w, &enter);
  EXPECT_TRUE(enter.isAccepted());

  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &apps, Qt::LeftButton, Qt::NoModifier);
  drop.setAccepted(false);
  QApplication::sendEvent(&w, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_TRUE(FakeDevice::loads.empty()) << "installed inside the drop";
  QApplication::processEvents();
  EXPECT_EQ(FakeDevice::loads, (Lines{"/x/one.prc", "/x/two.prc"}));
  EXPECT_STREQ(s.PrcMru[0], "/x/two.prc");
  EXPECT_STREQ(s.PrcMru[1], "/x/one.prc");
}

}  // namespace
