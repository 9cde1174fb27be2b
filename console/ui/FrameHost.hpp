#pragma once

// FrameHost: what a panel may ask of the window that hosts it.
// Implemented by TServerSteuerung; called by the panels (TPanel subclasses).
//
//   SetFrameState(panel, title, active)
//       Sets the caption of the accordion item that holds `panel` to
//       title + " (aktiv)" or title + " (inaktiv)". Called from a panel's
//       StatusUpdate() with the panel's state title.
//   tlsProxy()
//       The window's TLS-proxy panel (mdTLSProxy), for SetDomain() from the
//       VarnokWEB and HTTP-application panels. May be null while the window
//       is still creating its panels.

#include <QString>

namespace qh {

class TPanel;
class TTLSProxy;

class FrameHost {
 public:
  virtual ~FrameHost() = default;
  virtual void SetFrameState(TPanel* panel, const QString& title, bool active) = 0;
  virtual TTLSProxy* tlsProxy() = 0;
};

}  // namespace qh
