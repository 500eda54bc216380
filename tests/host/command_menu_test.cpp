// The command menu and the recent-application list.
#include <QMenu>
#include <map>

#include "control/input_player.h"
#include "fake_device.h"
#include "host/message_boxes.h"
#include "host/command_menu.h"
#include "host/display_window.h"

namespace {

using Lines = std::vector<std::string>;

// The menu as text: one line per item, "-" for a separator, "[grey]" for a disabled item,
// the submenu's items indented.
Lines Describe(QMenu* menu, const std::string& indent = "") {
  Lines out;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) {
      out.push_back(indent + "-");
      continue;
    }
    std::string line = indent + a->text().toStdString();
    if (!a->isEnabled()) line += " [grey]";
    if (a->data().isValid()) line += " =" + std::to_string(a->data().toInt());
    out.push_back(line);
    if (a->menu()) {
      Lines sub = Describe(a->menu(), indent + "  ");
      out.insert(out.end(), sub.begin(), sub.end());
    }
  }
  return out;
}

TEST(CommandMenu, EmptyRecentListShowsAGreyedEmptyItem) {
  Settings s;
  std::unique_ptr<QMenu> menu(BuildCommandMenu(nullptr, s));
  EXPECT_EQ(Describe(menu.get()),
            (Lines{"&Reset =1001", "&HotSync =1002", "&Load app", "  (Empty) [grey]", "  -",
                   "  &Other... =1003", "&Debugger =1004", "E&xit =1005",
                   "&About Tandemo =1006", "-", "&Properties =1007", "-",
                   "&Export database... =1201", "&Back up device... =1202",
                   "Paste &text =1203", "-", "Sa&ve state... =1101", "L&oad state... =1102", "-",
                   "Save &screenshot... =1301", "&Copy screen =1302"}));
}

// The letter after the single "&" of a menu text, lower case; 0 when there is none.
char Mnemonic(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return char(text[i + 1].toLower().toLatin1());
  }
  return 0;
}

TEST(CommandMenu, EveryEntryHasALetterOfItsOwnAndTheFirstEntriesKeepTheirs) {
  Settings s;
  std::strcpy(s.PrcMru[0], "/apps/a.prc");
  std::unique_ptr<QMenu> menu(BuildCommandMenu(nullptr, s));
  const struct {
    const char* text;
    char letter;
  } expected[] = {
      {"&Reset", 'r'},          {"&HotSync", 'h'},           {"&Load app", 'l'},
      {"&Debugger", 'd'},       {"E&xit", 'x'},              {"&About Tandemo", 'a'},
      {"&Properties", 'p'},     {"&Export database...", 'e'}, {"&Back up device...", 'b'},
      {"Paste &text", 't'},     {"Sa&ve state...", 'v'},     {"L&oad state...", 'o'},
      {"Save &screenshot...", 's'}, {"&Copy screen", 'c'},
  };
  std::map<char, std::string> owner;
  size_t entry = 0;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    const std::string text = a->text().toStdString();
    const char letter = Mnemonic(a->text());
    ASSERT_LT(entry, std::size(expected)) << text;
    EXPECT_EQ(text, expected[entry].text);
    EXPECT_EQ(letter, expected[entry].letter) << text;
    EXPECT_TRUE(owner.emplace(letter, text).second)
        << text << " shares its letter with " << owner[letter];
    ++entry;
  }
  EXPECT_EQ(entry, std::size(expected));
  // The submenu's entries differ among themselves too.
  owner.clear();
  for (QAction* a : menu->actions()[2]->menu()->actions()) {
    if (a->isSeparator()) continue;
    const char letter = Mnemonic(a->text());
    EXPECT_NE(letter, 0) << a->text().toStdString();
    EXPECT_TRUE(owner.emplace(letter, a->text().toStdString()).second) << a->text().toStdString();
  }
}

TEST(CommandMenu, RecentEntriesUpToTheFirstEmptyOneWithAmpersandsShownAsThemselves) {
  Settings s;
  std::strcpy(s.PrcMru[0], "/apps/R&D/tool.prc");
  std::strcpy(s.PrcMru[1], "/apps/b.prc");
  std::strcpy(s.PrcMru[3], "/apps/after-a-gap.prc");
  std::unique_ptr<QMenu> menu(BuildCommandMenu(nullptr, s));
  Lines lines = Describe(menu.get());
  EXPECT_EQ(Lines(lines.begin() + 2, lines.begin() + 7),
            (Lines{"&Load app", "  &1 /apps/R&&D/tool.prc =2000", "  &2 /apps/b.prc =2001",
                   "  -", "  &Other... =1003"}));
}

TEST(RecentApps, InstallingMovesThePathToTheTop) {
  const struct {
    const char* path;
    Lines expected;
  } cases[] = {
      {"C", {"C", "A", "B", "D", "E"}},
      {"E", {"E", "A", "B", "C", "D"}},
      {"F", {"F", "A", "B", "C", "D"}},
      {"A", {"A", "B", "C", "D", "E"}},
      {"c", {"c", "A", "B", "D", "E"}},  // the new spelling, no second copy
  };
  for (const auto& c : cases) {
    Settings s;
    const char* start[] = {"A", "B", "C", "D", "E"};
    for (int i = 0; i < 5; ++i) std::strcpy(s.PrcMru[i], start[i]);
    AddRecentApp(s, c.path);
    Lines got;
    for (auto& entry : s.PrcMru) got.push_back(entry);
    EXPECT_EQ(got, c.expected) << c.path;
  }
}

TEST(RecentApps, CaseIsIgnoredOnlyForAsciiLettersAndOverlongPathsAreNotAdded) {
  Settings s;
  std::strcpy(s.PrcMru[0], "/x/\xC3\xA9.prc");
  std::strcpy(s.PrcMru[1], "/X/MY APP.PRC");
  AddRecentApp(s, "/x/my app.prc");
  EXPECT_STREQ(s.PrcMru[0], "/x/my app.prc");
  EXPECT_STREQ(s.PrcMru[1], "/x/\xC3\xA9.prc");
  EXPECT_STREQ(s.PrcMru[2], "");
  AddRecentApp(s, "/x/\xC3\x89.prc");  // differs only outside A-Z: a new entry
  EXPECT_STREQ(s.PrcMru[2], "/x/\xC3\xA9.prc");

  Settings before = s;
  AddRecentApp(s, std::string(260, 'p').c_str());
  AddRecentApp(s, "");
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(s.PrcMru[i], before.PrcMru[i]);
  AddRecentApp(s, std::string(259, 'p').c_str());
  EXPECT_EQ(std::string(s.PrcMru[0]), std::string(259, 'p'));
}

using Commands = WindowTest;

TEST_F(Commands, ResetHotSyncAndDebuggerReachTheDevice) {
  Settings s;
  PilotDisplay w(s);
  w.HandleCommand(CmdReset);
  w.HandleCommand(CmdHotSync);
  w.HandleCommand(CmdDebugger);
  EXPECT_EQ(Calls(), (Lines{"reset", "hotsync 1"}));
  EXPECT_EQ(FakeDevice::debugger_entries, 1);
}

std::string shown_notice;
void KeepNotice(QWidget*, const char* text) { shown_notice = text; }

// While a replay of a GDB client's recorded history runs, the device takes no input from the
// window: the HotSync command says so instead of dropping the press.
TEST_F(Commands, HotSyncDuringAReplayIsRefusedWithANotice) {
  Settings s;
  PilotDisplay w(s);
  auto* const show = ShowNotice;
  ShowNotice = KeepNotice;
  RefuseLiveInput(true);
  w.HandleCommand(CmdHotSync);
  EXPECT_EQ(Calls(), Lines{});
  EXPECT_NE(shown_notice.find("The HotSync button was not pressed"), std::string::npos) << shown_notice;
  RefuseLiveInput(false);
  w.HandleCommand(CmdHotSync);
  EXPECT_EQ(Calls(), (Lines{"hotsync 1"}));
  ShowNotice = show;
}

TEST_F(Commands, AFailedInstallFromTheRecentListLeavesItAsItWas) {
  Settings s;
  std::strcpy(s.PrcMru[0], "/a.prc");
  std::strcpy(s.PrcMru[1], "/missing.prc");
  PilotDisplay w(s);
  testing::internal::CaptureStderr();
  w.HandleCommand(CmdRecent + 1);
  testing::internal::GetCapturedStderr();
  EXPECT_STREQ(s.PrcMru[0], "/a.prc");
  EXPECT_STREQ(s.PrcMru[1], "/missing.prc");
  w.HandleCommand(CmdRecent + 3);  // an empty entry: nothing to load
  EXPECT_STREQ(s.PrcMru[0], "/a.prc");
}

TEST_F(Commands, ExitClosesTheWindowAndStoresTheSettings) {
  Settings s;
  s.FPS = 9;
  PilotDisplay w(s);
  w.move(70, 80);
  w.show();
  w.HandleCommand(CmdExit);
  EXPECT_FALSE(w.isVisible());
  Settings back;
  ReadSettings(&back);
  EXPECT_EQ(back.FPS, 9u);
  EXPECT_EQ(back.WindowX, 70);
  EXPECT_EQ(back.WindowY, 80);
}

}  // namespace
