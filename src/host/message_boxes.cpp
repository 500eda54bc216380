/*
 * Qt message boxes and a file chooser behind plain functions and replaceable function pointers, so
 * callers need not handle Qt dialogs. Text arrives as UTF-8. The start-up error and the report box
 * also work without a QApplication, by writing to standard error. Only the report box moves itself
 * to the window's thread; the others open on the thread that calls them.
 */
#include "host/message_boxes.h"

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QMessageBox>
#include <QThread>
#include <cstdio>

namespace {

void NoticeBox(QWidget* owner, const char* text) {
  QMessageBox::information(owner, "Tandemo", QString::fromUtf8(text), QMessageBox::Ok);
}

ReportBoxAnswer ReportBoxHere(const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Warning, caption, text,
                  QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
  box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
  // Shown before exec so that raise and activateWindow act on a visible window.
  box.show();
  box.raise();
  box.activateWindow();
  switch (box.exec()) {
    case QMessageBox::Abort: return ReportAbort;
    case QMessageBox::Retry: return ReportRetry;
    default: return ReportIgnore;
  }
}

FailedSaveChoice FailedSaveBox(const char* message) {
  QMessageBox box(QMessageBox::Critical, "Tandemo",
                  QString::fromUtf8(message) +
                      "\n\nThe device's RAM is still in memory. Try again, save it to another "
                      "file, or end without saving it (the changes of this session are lost).");
  QPushButton* retry = box.addButton("&Retry", QMessageBox::AcceptRole);
  QPushButton* elsewhere = box.addButton("Save &elsewhere...", QMessageBox::ActionRole);
  box.addButton("&Discard", QMessageBox::DestructiveRole);
  box.setDefaultButton(retry);
  box.exec();
  // The buttons carry their own texts rather than standard codes, so the answer is found by
  // comparing pointers, not from exec's return value. An answer other than the first two counts as
  // Discard.
  if (box.clickedButton() == retry) return FailedSaveChoice::Retry;
  if (box.clickedButton() == elsewhere) return FailedSaveChoice::SaveElsewhere;
  return FailedSaveChoice::Discard;
}

std::string SaveElsewhereDialog(const char* suggested) {
  // A cancelled chooser gives a null QString, which becomes the empty string.
  return QFileDialog::getSaveFileName(nullptr, "Save the device's RAM image",
                                      QString::fromUtf8(suggested), "RAM images (*.ram)")
      .toStdString();
}

}  // namespace

FailedSaveChoice (*AskAfterFailedSave)(const char* message) = FailedSaveBox;
std::string (*AskSaveElsewherePath)(const char* suggested) = SaveElsewhereDialog;

void (*ShowNotice)(QWidget* owner, const char* text) = NoticeBox;

void ShowStartupError(const char* text) {
  std::fprintf(stderr, "tandemo: %s\n", text);
  // The cast also fails for a plain QCoreApplication, which cannot show widgets; the line on
  // standard error is then the whole report.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  QMessageBox box(QMessageBox::Critical, "Tandemo", QString::fromUtf8(text), QMessageBox::Ok);
  box.exec();
}

ReportBoxAnswer ShowReportBox(const char* caption, const char* text) {
  // Null caption or text is shown as empty.
  const QString c = QString::fromUtf8(caption ? caption : "");
  const QString t = QString::fromUtf8(text ? text : "");
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(c), qPrintable(t));
    return ReportIgnore;
  }
  // A blocking queued call to one's own thread would deadlock, so the window's thread shows the
  // box directly.
  if (QThread::currentThread() == app->thread()) return ReportBoxHere(c, t);
  ReportBoxAnswer answer = ReportIgnore;
  // The caller sleeps until the box is answered, which keeps the locals captured by reference
  // alive. The window's thread must be running its event loop for the call to be delivered.
  QMetaObject::invokeMethod(
      app, [&] { answer = ReportBoxHere(c, t); }, Qt::BlockingQueuedConnection);
  return answer;
}
