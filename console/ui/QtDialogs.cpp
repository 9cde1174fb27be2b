#include "console/ui/QtDialogs.hpp"

#include <QMessageBox>
#include <QPushButton>

#include "console/core/Texts.hpp"

namespace qh {

namespace {
QString u(const char* s) {
  return QString::fromUtf8(s);
}
QString u(const std::string& s) {
  return QString::fromStdString(s);
}

void showWithOk(QMessageBox::Icon icon, const char* caption, const std::string& text, QWidget* parent) {
  QMessageBox box(icon, u(caption), u(text), QMessageBox::NoButton, parent);
  QPushButton* ok = box.addButton(u(texts::kButtonOk), QMessageBox::AcceptRole);
  ok->setObjectName("btnOK");
  box.exec();
}
}  // namespace

bool QtDialogs::confirm(const std::string& message) {
  QMessageBox box(QMessageBox::Question, u(texts::kConfirmCaption), u(message), QMessageBox::NoButton, parent_);
  QPushButton* yes = box.addButton(u(texts::kButtonYes), QMessageBox::YesRole);
  QPushButton* no = box.addButton(u(texts::kButtonNo), QMessageBox::NoRole);
  yes->setObjectName("btnJa");
  no->setObjectName("btnNein");
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

void QtDialogs::message(const std::string& text) {
  showWithOk(QMessageBox::NoIcon, texts::kConfirmCaption, text, parent_);
}

void QtDialogs::error(const std::string& text) {
  showWithOk(QMessageBox::Critical, texts::kErrorCaption, text, parent_);
}

}  // namespace qh
