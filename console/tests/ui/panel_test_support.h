// Fixture of the panel tests: a fresh root, a recording runner and scripted
// dialogs sharing one journal, a session over them, and a host that journals
// every caption the panels set ("state <caption>").
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <map>
#include <string>

#include "core/root.h"
#include "core/session.h"
#include "qt_app.h"
#include "test_support.h"
#include "ui/frame_host.h"
#include "ui/panel.h"

namespace qh::test {

class JournalHost : public FrameHost {
 public:
  explicit JournalHost(Journal& journal) : journal_(journal) {}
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
    root.mountShare();
    root.write("/Quayhand/config/Config.ini", configIni);
    ASSERT_TRUE(session.ShareMounted());
  }
  std::string configIni() const { return root.read("/Quayhand/config/Config.ini"); }

  TempRoot root;
  Journal journal;
  RecordingRunner runner{journal};
  ScriptedDialogs dialogs{journal};
  Session session{Root(root.base()), runner, dialogs};
  JournalHost host{journal};
};

}  // namespace qh::test
