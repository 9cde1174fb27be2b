#pragma once

// TShellConfig: switches SSH access to the appliance on or off.

#include "console/ui/TAccessPanel.hpp"

namespace qh {

class TShellConfig : public TAccessPanel {
  Q_OBJECT
 public:
  TShellConfig(Session& session, FrameHost& host, QWidget* parent = nullptr);
};

}  // namespace qh
