#pragma once

// QtDialogs: the Dialogs of the console as Qt message boxes with German
// button texts ("OK", "Ja", "Nein") and the caption "Quayhand".

#include <QPointer>
#include <QWidget>

#include "console/core/Dialogs.hpp"

namespace qh {

class QtDialogs : public Dialogs {
 public:
  explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void setParent(QWidget* parent) { parent_ = parent; }

  bool confirm(const std::string& message) override;
  void message(const std::string& text) override;
  void error(const std::string& text) override;

 private:
  QPointer<QWidget> parent_;
};

}  // namespace qh
