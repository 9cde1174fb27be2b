// TTLSProxy: panel of the TLS proxy container; also keeps the proxy's
// per-backend rule files (SetDomain), on behalf of TVarnokWEB and THttpApp.
#pragma once

#include <string>

#include "ui/container_panel.h"

class TTLSProxy : public TContainerPanel {
  Q_OBJECT
 public:
  TTLSProxy(qh::Session& session, FrameHost& host, QWidget* parent = nullptr)
      : TContainerPanel(qh::ContainerKind::TLSProxy, session, host, parent) {}

  // Writes the rule files of backend `name` for `domain`, or deletes both when
  // the domain is blank. A domain with other than host-name characters is
  // refused with a message and nothing is written. Write errors are thrown to
  // the calling handler.
  void SetDomain(const std::string& name, const std::string& domain);
};
