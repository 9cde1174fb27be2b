// QtDialogs: the Dialogs of the console as Qt message boxes with German
// button texts ("OK", "Ja", "Nein") and the caption "Quayhand".
#pragma once

#include <QPointer>
#include <QWidget>

#include "core/dialogs.h"

class QtDialogs : public qh::Dialogs {
 public:
  explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void setParent(QWidget* parent) { parent_ = parent; }

  bool confirm(const std::string& message) override;
  void message(const std::string& text) override;
  void error(const std::string& text) override;

 private:
  QPointer<QWidget> parent_;
};
