#include "qt_dialogs.h"

#include <QMessageBox>
#include <QPushButton>

#include "core/texts.h"

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }
QString u(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

bool QtDialogs::confirm(const std::string& message) {
  QMessageBox box(QMessageBox::Question, u(qh::texts::kConfirmCaption), u(message),
                  QMessageBox::NoButton, parent_);
  QPushButton* yes = box.addButton(u(qh::texts::kButtonYes), QMessageBox::YesRole);
  QPushButton* no = box.addButton(u(qh::texts::kButtonNo), QMessageBox::NoRole);
  yes->setObjectName("btnJa");
  no->setObjectName("btnNein");
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

void QtDialogs::message(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, u(qh::texts::kConfirmCaption), u(text),
                  QMessageBox::NoButton, parent_);
  QPushButton* ok = box.addButton(u(qh::texts::kButtonOk), QMessageBox::AcceptRole);
  ok->setObjectName("btnOK");
  box.exec();
}

void QtDialogs::error(const std::string& text) {
  QMessageBox box(QMessageBox::Critical, u(qh::texts::kErrorCaption), u(text),
                  QMessageBox::NoButton, parent_);
  QPushButton* ok = box.addButton(u(qh::texts::kButtonOk), QMessageBox::AcceptRole);
  ok->setObjectName("btnOK");
  box.exec();
}
