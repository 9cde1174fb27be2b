#pragma once

// Fixture of the main-window tests: a fresh root with the share unmounted,
// a recording runner and scripted dialogs on one journal, a session, a fixed
// name resolver and disk, and the window (timers stopped).

#include <memory>
#include <set>

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBox>

#include "console/core/HostResolver.hpp"
#include "console/core/Session.hpp"
#include "console/core/StatusLine.hpp"
#include "console/tests/fixtures/TestSupport.hpp"
#include "console/tests/ui/QtApp.hpp"
#include "console/ui/Hauptfenster.hpp"

namespace qh::test {

class FakeResolver : public HostResolver {
 public:
  std::set<std::string> names;
  std::vector<std::string> asked;
  bool resolves(const std::string& name) override {
    asked.push_back(name);
    return names.count(name) > 0;
  }
};

class FakeDisk : public DiskStats {
 public:
  DiskInfo info{true, 1325534281728ull, 4 * 1325534281728ull};
  DiskInfo stat() override { return info; }
};

inline constexpr const char* kTestStamp = "2025/06/24 11:42:27";

class WindowTest : public ::testing::Test {
 protected:
  WindowTest() { ensureQApp(); }

  // A window over the fixture's session (the runner may be replaced before).
  TServerSteuerung& window() {
    if (!session_) session_ = std::make_unique<Session>(Root(root_.base()), *activeRunner_, dialogs_);
    if (!window_)
      window_ =
          std::make_unique<TServerSteuerung>(*session_, resolver_, disk_, kTestStamp, TServerSteuerung::Options{false});
    return *window_;
  }
  Session& session() {
    window();
    return *session_;
  }
  template <class T>
  T* child(const char* name) {
    T* w = window().findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QLineEdit* edit(const char* name) { return child<QLineEdit>(name); }
  void click(const char* name) { child<QPushButton>(name)->click(); }
  QStringList captions() {
    QStringList out;
    for (int i = 0; i < window().module()->count(); ++i) out << window().module()->itemText(i);
    return out;
  }
  // Mounted share with the fixture Config.ini.
  void mountWithConfig(const std::string& configIni) {
    root_.mountShare();
    root_.write("/Quayhand/config/Config.ini", configIni);
  }

  TempRoot root_;
  Journal journal_;
  RecordingRunner runner_{journal_};
  CommandRunner* activeRunner_ = &runner_;
  ScriptedDialogs dialogs_{journal_};
  FakeResolver resolver_;
  FakeDisk disk_;

 private:
  std::unique_ptr<Session> session_;
  std::unique_ptr<TServerSteuerung> window_;

 protected:
  void TearDown() override {
    window_.reset();
    session_.reset();
  }
};

}  // namespace qh::test
