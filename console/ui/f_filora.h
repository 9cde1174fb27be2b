// TFilora: panel of the container "Filora" (start, stop, functions and data menus).
#pragma once

#include "ui/container_panel.h"

class TFilora : public TContainerPanel {
  Q_OBJECT
 public:
  TFilora(qh::Session& session, FrameHost& host, QWidget* parent = nullptr)
      : TContainerPanel(qh::ContainerKind::Filora, session, host, parent) {}
};
