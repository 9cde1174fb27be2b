#pragma once

// One QApplication for the whole test binary, on the offscreen platform unless the
// environment names another.

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

#include "console/ui/Translations.hpp"

namespace qh::test {

inline void ensureQApp() {
  if (QApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "quayhand_ui_tests";
  static char* argv[] = {name, nullptr};
  loadGermanQtTexts(*new QApplication(argc, argv));
}

// What the operator reads as a control's caption: a button's text, a group's title, or the
// text of the label whose buddy the control is (searched below scope).
inline QString captionOf(const QWidget* scope, QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  QString caption;
  for (auto* l : scope->findChildren<QLabel*>())
    if (l->buddy() == w) caption = l->text();
  return caption;
}

}  // namespace qh::test
