// One QApplication for the whole test binary, on the offscreen platform unless the
// environment names another.
#pragma once

#include <QApplication>

namespace qh::test {

inline void ensureQApp() {
  if (QApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "quayhand_ui_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

}  // namespace qh::test
