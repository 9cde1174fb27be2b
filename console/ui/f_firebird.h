// TFirebird: panel of the container "Firebird" (start, stop, functions and data menus).
#pragma once

#include "ui/container_panel.h"

class TFirebird : public TContainerPanel {
  Q_OBJECT
 public:
  TFirebird(qh::Session& session, FrameHost& host, QWidget* parent = nullptr)
      : TContainerPanel(qh::ContainerKind::Firebird, session, host, parent) {}
};
