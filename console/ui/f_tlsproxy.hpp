#pragma once

// TTLSProxy: panel of the TLS proxy container; also keeps the proxy's
// per-backend rule files (SetDomain), on behalf of TVarnokWEB and THttpApp.

#include <string>

#include "console/ui/TContainerPanel.hpp"

namespace qh {

class TTLSProxy : public TContainerPanel {
  Q_OBJECT
 public:
  TTLSProxy(Session& session, FrameHost& host, QWidget* parent = nullptr)
      : TContainerPanel(ContainerKind::TLSProxy, session, host, parent) {}

  // Writes the rule files of backend `name` for `domain`, or deletes both when
  // the domain is blank. A domain with other than host-name characters is
  // refused with a message and nothing is written. Write errors are thrown to
  // the calling handler.
  void SetDomain(const std::string& name, const std::string& domain);
};

}  // namespace qh
