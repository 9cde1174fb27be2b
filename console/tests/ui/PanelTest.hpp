#pragma once

// Fixture of the panel tests: a fresh root, a recording runner and scripted
// dialogs sharing one journal, a session over them, and a host that journals
// every caption the panels set ("state <caption>").

#include <map>
#include <string>

#include <gtest/gtest.h>
#include <QApplication>
#include <QByteArray>
#include <QString>

#include "console/core/Root.hpp"
#include "console/core/Session.hpp"
#include "console/tests/fixtures/TestSupport.hpp"
#include "console/tests/ui/QtApp.hpp"
#include "console/ui/FrameHost.hpp"
#include "console/ui/TPanel.hpp"

namespace qh::test {

class JournalHost : public FrameHost {
 public:
  explicit JournalHost(Journal& journal_) : journal_(journal_) {}
  void SetFrameState(TPanel* panel, const QString& title, bool active) override {
    const QString caption = title + QString::fromUtf8(active ? " (aktiv)" : " (inaktiv)");
    captions_[panel] = caption;
    journal_.add("state " + caption.toStdString());
  }
  TTLSProxy* tlsProxy() override { return proxy_; }
  void setTlsProxy(TTLSProxy* p) { proxy_ = p; }
  QString caption(TPanel* p) const {
    auto it = captions_.find(p);
    return it == captions_.end() ? QString() : it->second;
  }

 private:
  Journal& journal_;
  std::map<TPanel*, QString> captions_;
  TTLSProxy* proxy_ = nullptr;
};

class PanelTest : public ::testing::Test {
 protected:
  PanelTest() { ensureQApp(); }

  // Mounted share with the given Config.ini; ConfigIni is read from it.
  void connectShare(const std::string& configIni = "") {
    root_.mountShare();
    root_.write("/Quayhand/config/Config.ini", configIni);
    ASSERT_TRUE(session_.ShareMounted());
  }
  std::string configIni() const { return root_.read("/Quayhand/config/Config.ini"); }

  TempRoot root_;
  Journal journal_;
  RecordingRunner runner_{journal_};
  ScriptedDialogs dialogs_{journal_};
  Session session_{Root(root_.base()), runner_, dialogs_};
  JournalHost host_{journal_};
};

}  // namespace qh::test
