// The Properties dialog: what it shows, the Backlight rule, OK and Cancel.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "control/autosave.h"
#include "fake_device.h"
#include "host/display_window.h"
#include "host/message_boxes.h"
#include "host/properties_dialog.h"

namespace {

// Notices are collected here instead of opening a message box, which would wait for a user. SetUp
// empties the list, and tests with several cases clear it again before each OK.
std::vector<std::string> notices;
void RecordNotice(QWidget*, const char* text) { notices.push_back(text); }

// Controls are looked up by object name: 1000 zoom, 1001 realistic, 1002 backlight, 1003 frames
// per second, 1004 debug at startup, 1006 port, 1007 RAM size, 1 OK, 2 Cancel. Renaming one in the
// dialog breaks these tests.
class Properties : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    notices.clear();
    ShowNotice = RecordNotice;
  }
  template <typename T>
  static T* Control(QDialog& d, const char* id) {
    // Both the type and the name must match. The check below is an EXPECT because ASSERT leaves
    // with a plain return, which a function with a result does not allow.
    T* c = d.findChild<T*>(id);
    EXPECT_NE(c, nullptr) << id;
    return c;
  }
  // click() runs the connected handlers before it returns, so the dialog need not be shown and the
  // results can be checked on the next line.
  static void PressOk(QDialog& d) { Control<QPushButton>(d, "1")->click(); }
};

TEST_F(Properties, ControlsShowTheSettings) {
  Settings s;
  s.Scale = 2;
  s.Realistic = 0;
  s.Backlight = 1;
  s.FPS = 25;
  s.DebugAtStartup = 1;
  std::strcpy(s.CommPort, "com3");
  PilotDisplay w(s);
  // Window and dialog share the one Settings object, which is why the tests can read the outcome
  // of OK from s.
  PropertiesDialog d(&w, s);
  EXPECT_EQ(d.windowTitle(), "Properties");
  EXPECT_TRUE(Control<QCheckBox>(d, "1000")->isChecked());
  EXPECT_FALSE(Control<QCheckBox>(d, "1001")->isChecked());
  QCheckBox* backlight = Control<QCheckBox>(d, "1002");
  EXPECT_TRUE(backlight->isChecked());
  // Ticked but greyed out: the setting is 1, yet Backlight cannot be changed while Realistic is
  // off.
  EXPECT_FALSE(backlight->isEnabled());
  EXPECT_EQ(Control<QLineEdit>(d, "1003")->text(), "25");
  EXPECT_TRUE(Control<QCheckBox>(d, "1004")->isChecked());
  QComboBox* ram = Control<QComboBox>(d, "1007");
  QComboBox* port = Control<QComboBox>(d, "1006");
  QStringList ram_entries, port_entries;
  for (int i = 0; i < ram->count(); ++i) ram_entries << ram->itemText(i);
  for (int i = 0; i < port->count(); ++i) port_entries << port->itemText(i);
  EXPECT_EQ(ram_entries, (QStringList{"128 KB", "512 KB", "1024 KB (1 MB)", "2048 KB (2 MB)",
                                      "4096 KB (4 MB)"}));
  // The five ports of old, then a new pty and the host's serial devices.
  EXPECT_EQ(port_entries.mid(0, 6), (QStringList{"None", "COM1", "COM2", "COM3", "COM4", "pty"}));
  for (const QString& device : port_entries.mid(6))
    EXPECT_TRUE(QFileInfo::exists(device) && device.startsWith("/dev/tty")) << device.toStdString();
  EXPECT_EQ(ram->currentText(), "1024 KB (1 MB)");
  EXPECT_EQ(port->currentText(), "COM3");
  EXPECT_EQ(Control<QCheckBox>(d, "1000")->text(), "&Zoom 2x");
  EXPECT_EQ(Control<QCheckBox>(d, "1004")->text(), "&Debug at Startup");
  EXPECT_EQ(Control<QPushButton>(d, "1")->text(), "OK");
  EXPECT_TRUE(Control<QPushButton>(d, "1")->isDefault());
  EXPECT_EQ(Control<QPushButton>(d, "2")->text(), "Cancel");
}

TEST_F(Properties, SizesAndPortsWithoutAMatchingEntrySelectNothingAndAreKept) {
  Settings s;
  s.RamSize = 256;
  std::strcpy(s.CommPort, "tcp:localhost:6416");
  PilotDisplay w(s);
  PropertiesDialog d(&w, s);
  // 256 KB is not among the five sizes, so no entry is selected. OK must then leave RamSize alone
  // instead of deriving a size from index -1.
  EXPECT_EQ(Control<QComboBox>(d, "1007")->currentIndex(), -1);
  EXPECT_EQ(Control<QComboBox>(d, "1006")->currentIndex(), -1);
  EXPECT_EQ(Control<QComboBox>(d, "1006")->currentText(), "tcp:localhost:6416");
  PressOk(d);
  EXPECT_EQ(s.RamSize, 256u);
  EXPECT_STREQ(s.CommPort, "tcp:localhost:6416");
  EXPECT_TRUE(notices.empty());
}

TEST_F(Properties, TypedPortsAreCheckedAndStored) {
  struct Case {
    const char* typed;
    bool accepted;
  } cases[] = {{"listen:7000", true}, {"tcp:example.org:80", true}, {"/dev/ttyUSB7", true},
               {"tcp:example.org", false}, {"listen:70000", false}, {"COM9", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Settings s;
    PilotDisplay w(s);
    PropertiesDialog d(&w, s);
    notices.clear();
    Control<QComboBox>(d, "1006")->setEditText(c.typed);
    PressOk(d);
    if (c.accepted) {
      EXPECT_STREQ(s.CommPort, c.typed);
      // The default port is COM1, so each accepted entry is a change and brings exactly one
      // notice.
      EXPECT_EQ(notices.size(), 1u);  // the port notice
    } else {
      EXPECT_STREQ(s.CommPort, "COM1");  // nothing taken, the dialog stays open
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_NE(d.result(), int(QDialog::Accepted));
    }
  }
}

TEST_F(Properties, AutosavePeriodIsShownStoredAndRefusedWhenNotANumber) {
  struct Case {
    const char* typed;
    uint32_t kept;
    bool accepted;
  };
  // kept is the value expected in s after OK, which for refused input is the 45 set below. Blanks
  // around a number are accepted, while 99999999999 does not fit in 32 bits.
  for (const Case& c : {Case{"0", 0, true}, Case{"300", 300, true}, Case{" 300 ", 300, true},
                        Case{"soon", 45, false}, Case{"-5", 45, false},
                        Case{"99999999999", 45, false}}) {
    SCOPED_TRACE(c.typed);
    // Puts the defaults in the store, so the stored value read back later tells whether this
    // case's OK wrote anything.
    WriteSettings(Settings(), 0, 0);
    Settings s;
    s.Autosave = 45;
    PilotDisplay w(s);
    PropertiesDialog d(&w, s);
    QLineEdit* autosave = Control<QLineEdit>(d, "autosave");
    EXPECT_EQ(autosave->text(), "45");
    autosave->setText(c.typed);
    notices.clear();
    PressOk(d);
    EXPECT_EQ(s.Autosave, c.kept);
    Settings stored;
    ReadSettings(&stored);
    // After a refusal the store still holds the default and not the 45, which was only ever in s.
    EXPECT_EQ(stored.Autosave, c.accepted ? c.kept : Settings().Autosave);
    if (c.accepted) continue;
    EXPECT_NE(d.result(), int(QDialog::Accepted));  // the dialog stays open
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("from 0"), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find("to 4294967295"), std::string::npos) << notices[0];
  }
  // Stopped here so that no autosaving carries on into later tests.
  StopAutosave();
}

// Three clicks leave Realistic off. The tick of Backlight has to survive being disabled, so that
// turning Realistic on again brings back the user's choice.
TEST_F(Properties, BacklightIsEnabledOnlyWithRealisticAndKeepsItsTick) {
  Settings s;
  s.Backlight = 1;
  PilotDisplay w(s);
  PropertiesDialog d(&w, s);
  QCheckBox* realistic = Control<QCheckBox>(d, "1001");
  QCheckBox* backlight = Control<QCheckBox>(d, "1002");
  EXPECT_TRUE(backlight->isEnabled());
  realistic->click();
  EXPECT_FALSE(backlight->isEnabled());
  EXPECT_TRUE(backlight->isChecked());
  realistic->click();
  EXPECT_TRUE(backlight->isEnabled());
  EXPECT_TRUE(backlight->isChecked());
  realistic->click();
  PressOk(d);
  EXPECT_EQ(s.Realistic, 0u);
  EXPECT_EQ(s.Backlight, 1u);  // stored as it shows
}

TEST_F(Properties, ZoomAloneResizesAtOnceKeepsTheCornerAndShowsNoNotice) {
  Settings s;
  PilotDisplay w(s);
  w.move(150, 60);
  w.show();
  // The frame's position is dependable only once the window system has shown the window.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  PropertiesDialog d(&w, s);
  Control<QCheckBox>(d, "1000")->setChecked(true);
  PressOk(d);
  // Twice the 221 x 337 of the case picture.
  EXPECT_EQ(w.size(), QSize(442, 674));
  EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(150, 60));
  EXPECT_TRUE(notices.empty());
  Settings stored;
  ReadSettings(&stored);
  EXPECT_EQ(stored.Scale, 2u);
  // OK stores the window's position along with the settings.
  EXPECT_EQ(stored.WindowX, 150);
}

TEST_F(Properties, RamSizeAndPortChangesAreAnnouncedOnceAgainstTheOpeningValues) {
  Settings s;
  PilotDisplay w(s);
  {
    PropertiesDialog d(&w, s);
    // Index 4 is 4096 KB, and index 0 in the port list below is None.
    Control<QComboBox>(d, "1007")->setCurrentIndex(4);
    Control<QComboBox>(d, "1006")->setCurrentIndex(0);
    PressOk(d);
  }
  EXPECT_EQ(s.RamSize, 4096u);
  EXPECT_STREQ(s.CommPort, "None");
  // The notice about the RAM size comes before the one about the port.
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0],
            "Changes to the RAM size will not take effect until you shut down and restart "
            "Tandemo.");
  EXPECT_EQ(notices[1],
            "Changes to the communications port will not take effect until you shut down and "
            "restart Tandemo.");
  notices.clear();
  {
    // This dialog opens with 4096 KB and None already in s. Notices compare with the values at
    // opening, so an unchanged OK is silent even though no restart has happened.
    PropertiesDialog d(&w, s);
    PressOk(d);
  }
  EXPECT_TRUE(notices.empty());
}

TEST_F(Properties, PortsCompareWithoutRegardToCase) {
  Settings s;
  std::strcpy(s.CommPort, "com2");
  PilotDisplay w(s);
  PropertiesDialog d(&w, s);
  PressOk(d);  // "COM2" selected: the same port
  // The port is stored in the list's spelling, but a difference in case alone does not count as a
  // change.
  EXPECT_STREQ(s.CommPort, "COM2");
  EXPECT_TRUE(notices.empty());
}

TEST_F(Properties, FramesPerSecondTakesOnlyNumbersFromOneUpAndSaysSoOtherwise) {
  // fps is the value expected in s afterwards; refused input leaves the default of 20. The largest
  // accepted number is the signed 32-bit maximum, 2147483647, and one more is refused.
  const struct {
    const char* text;
    uint32_t fps;
    bool accepted;
  } cases[] = {{"5", 5, true},     {" 5", 5, true},          {"abc", 20, false},
               {"", 20, false},    {"0", 20, false},         {"-3", 20, false},
               {"-5x", 20, false}, {"2147483647", 2147483647u, true},
               {"2147483648", 20, false}, {"12x", 20, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Settings s;
    PilotDisplay w(s);
    PropertiesDialog d(&w, s);
    QLineEdit* fps = Control<QLineEdit>(d, "1003");
    fps->setText(c.text);
    notices.clear();
    PressOk(d);
    EXPECT_EQ(s.FPS, c.fps);
    if (c.fps == 5) {
      // 1000 ms / 5 frames = 200 ms, and the running window takes the new rate at once.
      EXPECT_EQ(w.TimerPeriod(), 200);
    }
    if (c.accepted) {
      EXPECT_TRUE(notices.empty());
      continue;
    }
    EXPECT_NE(d.result(), int(QDialog::Accepted));  // the dialog stays open
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "Frames per second must be a whole number from 1 to 2147483647.");
    EXPECT_EQ(fps->selectedText(), fps->text());  // ready to be typed again
  }
}

TEST_F(Properties, CancelWritesNothing) {
  Settings s;
  // Gives the store known values, so the read at the end can show that Cancel changed neither s
  // nor the store.
  WriteSettings(s, 0, 0);
  PilotDisplay w(s);
  PropertiesDialog d(&w, s);
  Control<QCheckBox>(d, "1000")->setChecked(true);
  Control<QLineEdit>(d, "1003")->setText("7");
  Control<QPushButton>(d, "2")->click();
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_EQ(s.Scale, 1u);
  Settings stored;
  ReadSettings(&stored);
  EXPECT_EQ(stored.Scale, 1u);
  EXPECT_EQ(stored.FPS, 20u);
}

TEST_F(Properties, OpeningReadsTheStoreButKeepsTheRecentListOfThisRun) {
  Settings stored;
  stored.FPS = 12;
  WriteSettings(stored, 0, 0);
  Settings s;
  std::strcpy(s.PrcMru[0], "/installed/just/now.prc");
  PilotDisplay w(s);
  // OpenProperties returns only when its modal dialog closes. The timer has to be set before the
  // call: it fires inside the dialog's event loop and cancels it, where otherwise the test would
  // hang.
  QTimer::singleShot(0, [] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
  });
  OpenProperties(&w);
  // The stored 12 replaces the value in s although the dialog was cancelled, since the store is
  // read on opening. The recent list must not be replaced this way, or files installed during this
  // run would drop out of it.
  EXPECT_EQ(s.FPS, 12u);
  EXPECT_STREQ(s.PrcMru[0], "/installed/just/now.prc");
}

}  // namespace
