#pragma once

// TPanel: common base of the nine accordion panels (TFirebird, TTLSProxy,
// TVarnok, TVarnokWEB, TFilora, THttpApp, TUpdateConfig, TAgentConfig,
// TShellConfig). Each is constructed as (Session&, FrameHost&, QWidget*) by
// TServerSteuerung::FormCreate, which puts it into an accordion item with the
// item caption of its own list and the height designHeight() + 3.
//
// Called by the window:
//   LoadConfig()   from LoadServerInfo, only while the share is connected
//                  (Session::ConfigIni() != nullptr at that moment): fill the
//                  controls from ConfigIni and, except TUpdateConfig, refresh
//                  the state.
//   StatusUpdate() from the 10 s state tick: probe the service and call
//                  host().SetFrameState(this, title, active).
//   UpdateProxy()  from ProxyAktivieren (Varnok, VarnokWEB, Update, Filora,
//                  HttpApp): copy the proxy into the panel's updater files.
// The defaults do nothing. Every slot body should run inside guarded() so that
// an exception shows an error box instead of ending the program.
// Texts of the window and the shared ones live in core/Texts.hpp, the panels'
// in core/PanelTexts.hpp.

#include <functional>

#include <QWidget>

#include "console/core/Session.hpp"
#include "console/ui/FrameHost.hpp"

namespace qh {

class TPanel : public QWidget {
  Q_OBJECT
 public:
  TPanel(Session& session, FrameHost& host, QWidget* parent = nullptr)
      : QWidget(parent), session_(session), host_(host) {}

  virtual void LoadConfig() {}
  virtual void StatusUpdate() {}
  virtual void UpdateProxy() {}
  // Height of the panel's content in pixels (the item gets 3 more).
  virtual int designHeight() const { return 40; }

  Session& session() { return session_; }
  FrameHost& host() { return host_; }

 protected:
  void guarded(const std::function<void()>& body) { session_.guarded(body); }

 private:
  Session& session_;
  FrameHost& host_;
};

}  // namespace qh
