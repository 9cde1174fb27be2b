#pragma once

// TFilora: panel of the container "Filora" (start, stop, functions and data menus).

#include "console/ui/TContainerPanel.hpp"

namespace qh {

class TFilora : public TContainerPanel {
  Q_OBJECT
 public:
  TFilora(Session& session, FrameHost& host, QWidget* parent = nullptr)
      : TContainerPanel(ContainerKind::Filora, session, host, parent) {}
};

}  // namespace qh
