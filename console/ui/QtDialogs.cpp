#include "console/ui/QtDialogs.hpp"

#include <QMessageBox>
#include <QPushButton>

#include "console/core/Texts.hpp"
#include "console/ui/PanelWidgets.hpp"

namespace qh {

namespace {
using panelui::u8;

void showWithOk(QMessageBox::Icon icon, const char* caption, const std::string& text, QWidget* parent) {
  QMessageBox box(icon, u8(caption), u8(text), QMessageBox::NoButton, parent);
  QPushButton* ok = box.addButton(u8(texts::kButtonOk), QMessageBox::AcceptRole);
  ok->setObjectName("btnOK");
  box.exec();
}
}  // namespace

bool QtDialogs::confirm(const std::string& message) {
  QMessageBox box(QMessageBox::Question, u8(texts::kConfirmCaption), u8(message), QMessageBox::NoButton, parent_);
  QPushButton* yes = box.addButton(u8(texts::kButtonYes), QMessageBox::YesRole);
  QPushButton* no = box.addButton(u8(texts::kButtonNo), QMessageBox::NoRole);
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
