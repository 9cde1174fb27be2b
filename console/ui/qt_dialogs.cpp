/*
 * Shows modal message boxes; exec() holds the caller until the user has answered. parent_ turns
 * null when its window is destroyed, and the box then opens without a parent.
 */
#include "qt_dialogs.h"

#include <QMessageBox>
#include <QPushButton>

#include "core/texts.h"

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }
QString u(const std::string& s) { return QString::fromStdString(s); }

// message() and error() differ only in icon and caption.
void showWithOk(QMessageBox::Icon icon, const char* caption, const std::string& text, QWidget* parent) {
  QMessageBox box(icon, u(caption), u(text), QMessageBox::NoButton, parent);
  QPushButton* ok = box.addButton(u(qh::texts::kButtonOk), QMessageBox::AcceptRole);
  ok->setObjectName("btnOK");
  box.exec();
}
}  // namespace

bool QtDialogs::confirm(const std::string& message) {
  QMessageBox box(QMessageBox::Question, u(qh::texts::kConfirmCaption), u(message),
                  QMessageBox::NoButton, parent_);
  QPushButton* yes = box.addButton(u(qh::texts::kButtonYes), QMessageBox::YesRole);
  QPushButton* no = box.addButton(u(qh::texts::kButtonNo), QMessageBox::NoRole);
  yes->setObjectName("btnJa");
  no->setObjectName("btnNein");
  // Enter answers yes, while Escape or closing the window counts as no.
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  box.exec();
  // Compares the button itself, so that any way out other than yes gives false.
  return box.clickedButton() == yes;
}

void QtDialogs::message(const std::string& text) {
  showWithOk(QMessageBox::NoIcon, qh::texts::kConfirmCaption, text, parent_);
}

void QtDialogs::error(const std::string& text) {
  showWithOk(QMessageBox::Critical, qh::texts::kErrorCaption, text, parent_);
}
