// The About box, the report box and the screenshot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <thread>

#include "control/command_line.h"
#include "control/settings.h"
#include "host/about_dialog.h"
#include "host/message_boxes.h"
#include "host/screenshot.h"
#include "temp_dir.h"

namespace {

TEST(AboutDialog, NameVersionCreditsAndTheReleaseDateLine) {
  std::unique_ptr<QDialog> d(CreateAboutDialog(nullptr));
  EXPECT_EQ(d->windowTitle(), "Product information");
  QString all;
  for (QLabel* label : d->findChildren<QLabel*>()) all += label->text() + "\n";
  EXPECT_TRUE(all.contains("Tandemo"));
  EXPECT_TRUE(all.contains(TANDEMO_VERSION));
  QLabel* date = d->findChild<QLabel*>("1005");
  ASSERT_NE(date, nullptr);
  EXPECT_TRUE(date->text().startsWith('(') && date->text().endsWith(')'));
  QPushButton* ok = d->findChild<QPushButton*>("1");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), "OK");
  // exec() blocks until the dialog closes, so the click is queued beforehand and runs inside the
  // dialog's own event loop.
  QTimer::singleShot(0, [&] { ok->click(); });
  EXPECT_EQ(d->exec(), QDialog::Accepted);
}

// Presses a button of the report box once it shows.
void AnswerReportBox(QMessageBox::StandardButton button, QString* caption, QString* text) {
  // Looks again every 20 ms until a message box is the active modal widget, so it has to be called
  // before the box opens. The lambda copies its captures because this function has returned by
  // then; the two strings must live until the box is answered.
  QTimer::singleShot(20, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return AnswerReportBox(button, caption, text);
    *caption = box->windowTitle();
    *text = box->text();
    // Comes after the texts are read, since the click closes the box.
    box->button(button)->click();
  });
}

TEST(ReportBox, AnswersFromTheWindowThreadAndFromAnotherThread) {
  QString caption, text;
  AnswerReportBox(QMessageBox::Ignore, &caption, &text);
  EXPECT_EQ(ShowReportBox("Assertion failed!", "File: x.cpp, Line: 3. "), ReportIgnore);
  EXPECT_EQ(caption, "Assertion failed!");
  EXPECT_EQ(text, "File: x.cpp, Line: 3. ");

  // From the debugger's thread the box still opens on the window's thread.
  std::atomic<int> answer{0};
  // Armed before the reporter starts, because the box may open at any moment after that.
  AnswerReportBox(QMessageBox::Retry, &caption, &text);
  // The reporter waits for its answer while this thread handles events. Joining at once would
  // block both: the box needs this thread's event loop. Zero means no answer yet.
  std::thread reporter([&] { answer = ShowReportBox("Rip!", "bad"); });
  while (answer == 0) QApplication::processEvents(QEventLoop::AllEvents, 10);
  reporter.join();
  EXPECT_EQ(answer, ReportRetry);
  EXPECT_EQ(caption, "Rip!");
}

TEST(Screenshot, WritesThePictureOfTheStoredSkinOrFails) {
  TempDirectory dir;
  CommandLine cl;
  // An empty screenshot path counts as success.
  EXPECT_TRUE(WriteScreenshot(cl));  // nothing asked for
  cl.screenshot = (dir.path() / "shot.png").string();
  EXPECT_TRUE(WriteScreenshot(cl));
  QImage shot(QString::fromStdString(cl.screenshot));
  // The expected picture is the realistic skin's 221 x 337, doubled to 442 x 674 when the stored
  // scale is 2; another scale value counts as 1.
  EXPECT_EQ(shot.size(), QSize(221 * int(LiveSettings.Scale == 2 ? 2 : 1),
                               337 * int(LiveSettings.Scale == 2 ? 2 : 1)));
  // The folder is missing, so the picture cannot be written: the result is false and standard
  // error names the screenshot.
  cl.screenshot = (dir.path() / "no-such-folder" / "shot.png").string();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(WriteScreenshot(cl));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("screenshot"), std::string::npos);
}

}  // namespace
