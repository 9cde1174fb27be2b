#pragma once

// TFirebird: panel of the container "Firebird" (start, stop, functions and data menus).

#include "console/ui/TContainerPanel.hpp"

namespace qh {

class TFirebird : public TContainerPanel {
  Q_OBJECT
 public:
  TFirebird(Session& session, FrameHost& host, QWidget* parent = nullptr)
      : TContainerPanel(ContainerKind::Firebird, session, host, parent) {}
};

}  // namespace qh
