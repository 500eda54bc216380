/*
 * Builds the product information box out of Qt widgets and runs it as a modal dialog. Construction
 * and display are separate steps, so the dialog can be inspected without entering an event loop.
 * The labels and buttons have the dialog as their parent and go with it, and the object names let
 * other code find them.
 */
#include "host/about_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "control/serial_link.h"
#include "host/pictures.h"

const char* const ReleaseDateText = "(16 December 2026)";

QDialog* CreateAboutDialog(QWidget* owner) {
  auto* dialog = new QDialog(owner);
  dialog->setObjectName("AboutDialog");
  dialog->setWindowTitle("Product information");
  dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);

  auto* icon = new QLabel(dialog);
  icon->setPixmap(QPixmap::fromImage(LoadedPictures().icon_32));
  icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

  auto* name = new QLabel("<b>Tandemo</b>", dialog);
  name->setObjectName("ProductName");
  QFont big = name->font();
  // Scales from the label's own font, so the name follows the desktop's setting: 10 points become
  // 14.
  big.setPointSizeF(big.pointSizeF() * 1.4);
  name->setFont(big);
  auto* version = new QLabel(QString("Version %1").arg(TANDEMO_VERSION), dialog);
  version->setObjectName("ProductVersion");
  auto* credits = new QLabel(
      "A desktop emulator of the Pilot handheld organiser:\n"
      "a 68000 interpreter, the MC68328 peripherals,\n"
      "a desktop window and a console debugger.\n\n"
      "Written by the Tandemo developers.",
      dialog);
  credits->setObjectName("ProductCredits");
  auto* date = new QLabel(ReleaseDateText, dialog);
  date->setObjectName("1005");

  auto* text = new QVBoxLayout;
  text->addWidget(name);
  text->addWidget(version);
  text->addSpacing(6);
  text->addWidget(credits);
  text->addSpacing(6);
  text->addWidget(date);
  // The open serial link, so that the user can find the pty to point a program at.
  const std::string link = SerialLinkDescription();
  // The description is read once, while the dialog is built; a later change to the link does not
  // show in an open box. An empty one leaves out the row and its spacing.
  if (!link.empty()) {
    auto* serial = new QLabel(QString::fromStdString("Serial link: " + link), dialog);
    serial->setObjectName("SerialLink");
    serial->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->addSpacing(6);
    text->addWidget(serial);
  }

  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addSpacing(10);
  top->addLayout(text);

  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  ok->setObjectName("1");
  ok->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);

  auto* layout = new QVBoxLayout(dialog);
  layout->addLayout(top);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  return dialog;
}

void ShowAboutDialog(QWidget* owner) {
  // Deleted as soon as exec returns; otherwise each opening would leave another hidden child on
  // the owner until the owner goes.
  std::unique_ptr<QDialog> dialog(CreateAboutDialog(owner));
  dialog->exec();
}
