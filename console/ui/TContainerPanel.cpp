#include "console/ui/TContainerPanel.hpp"

#include <map>

#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/core/IniFile.hpp"
#include "console/core/PanelTexts.hpp"
#include "console/ui/PanelWidgets.hpp"

namespace qh {

namespace pt = paneltexts;
using panelui::u8;

TContainerPanel::TContainerPanel(ContainerKind kind, Session& session, FrameHost& host, QWidget* parent)
    : TPanel(session, host, parent), table_(containerInfo(kind)) {
  setObjectName(QString::fromLatin1(table_.className));
  column_ = new QVBoxLayout(this);
  panelui::setPanelMargins(column_);
  buttonRow_ = new QHBoxLayout();
  column_->addLayout(buttonRow_);

  bStarten = panelui::button(this, "bStarten", pt::kStarten, pt::kStartenHint);
  bBeenden = panelui::button(this, "bBeenden", pt::kBeenden, pt::kBeendenHint);
  connect(bStarten, &QPushButton::clicked, this, &TContainerPanel::bStartenClick);
  connect(bBeenden, &QPushButton::clicked, this, &TContainerPanel::bBeendenClick);
  buttonRow_->addWidget(bStarten);
  buttonRow_->addWidget(bBeenden);

  if (!table_.functions.empty()) {
    bFunktionen = panelui::button(this, "bFunktionen", pt::kFunktionen, pt::kFunktionenHint);
    fktMenu = new QMenu(this);
    fktMenu->setObjectName(QStringLiteral("fktMenu"));
    for (MenuItem item : table_.functions) addMenuItem(item);
    connect(bFunktionen, &QPushButton::clicked, this, &TContainerPanel::bFunktionenClick);
    buttonRow_->addWidget(bFunktionen);
  } else {
    bBeenden1 = panelui::button(this, "bBeenden1", pt::kProtokoll, pt::kProtokollHint);
    connect(bBeenden1, &QPushButton::clicked, this, &TContainerPanel::bProtokollClick);
    buttonRow_->addWidget(bBeenden1);
  }

  if (table_.dataMenu) {
    bDaten = panelui::button(this, "bDaten", pt::kDaten, pt::kDatenHint);
    dtMenu = new QMenu(this);
    dtMenu->setObjectName(QStringLiteral("dtMenu"));
    struct Item {
      const char* name;
      const char* caption;
      void (TContainerPanel::*slot)();
    };
    const Item items[] = {{"mDataSichern", pt::kDataSichern, &TContainerPanel::mDataSichernClick},
                          {"mDataRestore", pt::kDataRestore, &TContainerPanel::mDataRestoreClick},
                          {"mDataRemove", pt::kDataRemove, &TContainerPanel::mDataRemoveClick}};
    for (const Item& it : items) {
      QAction* a = dtMenu->addAction(u8(it.caption));
      a->setObjectName(QString::fromLatin1(it.name));
      connect(a, &QAction::triggered, this, it.slot);
    }
    connect(bDaten, &QPushButton::clicked, this, &TContainerPanel::bDatenClick);
    buttonRow_->addWidget(bDaten);
  }
  buttonRow_->addStretch(1);
}

void TContainerPanel::addMenuItem(MenuItem item) {
  const MenuItemInfo& m = menuItemInfo(item);
  QAction* a = fktMenu->addAction(u8(m.caption));
  a->setObjectName(QString::fromLatin1(m.objectName));
  using Slot = void (TContainerPanel::*)();
  static const std::map<MenuItem, Slot> kSlots{
      {MenuItem::Backup, &TContainerPanel::mBackupClick},   {MenuItem::Restore, &TContainerPanel::mRestoreClick},
      {MenuItem::Update, &TContainerPanel::mUpdateClick},   {MenuItem::BgJob, &TContainerPanel::mBgJobClick},
      {MenuItem::Restart, &TContainerPanel::mRestartClick}, {MenuItem::Protokoll, &TContainerPanel::mProtokollClick}};
  connect(a, &QAction::triggered, this, kSlots.at(item));
}

QString TContainerPanel::title() const {
  return u8(table_.title);
}

void TContainerPanel::LoadConfig() {
  StatusUpdate();
}

void TContainerPanel::StatusUpdate() {
  guarded([&] {
    const bool active = session().run(probeCommand(table_)) == 0;
    host().SetFrameState(this, title(), active);
  });
}

void TContainerPanel::UpdateProxy() {
  guarded([&] {
    if (!table_.updaterFile) return;
    bool dead = false;
    if (table_.deadProxy == DeadProxy::FromSection) {
      IniFile* ini = session().ConfigIni();
      if (!ini) return;
      dead = ini->readBool(table_.container, "NoNovalift", false);
    }
    session().WriteProxyIni(table_.updaterFile, dead);
  });
}

void TContainerPanel::bStartenClick() {
  guarded([&] {
    if (!session().Confirm(pt::kAskStart)) return;
    // Refuse a pasted line break before anything runs, not after the script.
    const auto extra = startSettings();
    requireSingleLine(extra);
    UpdateProxy();
    session().run(startCommand(table_));
    if (IniFile* ini = session().ConfigIni()) {
      ini->writeBool(table_.container, "Aktiv", true);
      for (const auto& [key, value] : extra) ini->writeString(table_.container, key, value);
      session().saveConfigIni();
    }
    StatusUpdate();
    if (table_.proxyAgainAfterStart) UpdateProxy();
  });
}

void TContainerPanel::bBeendenClick() {
  guarded([&] {
    if (!session().Confirm(pt::kAskStop)) return;
    session().run(stopCommand(table_));
    if (IniFile* ini = session().ConfigIni()) {
      ini->writeBool(table_.container, "Aktiv", false);
      session().saveConfigIni();
    }
    StatusUpdate();
  });
}

void TContainerPanel::bFunktionenClick() {
  if (fktMenu) fktMenu->popup(QCursor::pos());
}

void TContainerPanel::bDatenClick() {
  if (dtMenu) dtMenu->popup(QCursor::pos());
}

void TContainerPanel::runMenuItem(MenuItem item) {
  guarded([&] {
    session().run(menuCommand(table_, item));
    session().message(menuItemInfo(item).message);
  });
}

void TContainerPanel::mDataSichernClick() {
  guarded([&] {
    if (!session().Confirm(pt::kAskBackup)) return;
    session().run(volumeBackupCommand(table_));
    session().message(pt::kMsgSicherung);
  });
}

void TContainerPanel::mDataRestoreClick() {
  guarded([&] {
    if (!session().exists(backupFile(table_))) {
      session().message(pt::kMsgKeineSicherung);
      return;
    }
    if (!session().Confirm(pt::kAskRestore)) return;
    session().run(volumeRestoreCommand(table_));
    session().message(pt::kMsgRuecksicherung);
  });
}

void TContainerPanel::mDataRemoveClick() {
  guarded([&] {
    if (!session().Confirm(pt::kAskRemove)) return;
    session().run(containerRemoveCommand(table_));
    session().message(pt::kMsgDatenloeschung);
  });
}

void TContainerPanel::withShare(const std::function<void(IniFile&)>& body) {
  guarded([&] {
    if (!session().ShareMounted()) return;
    IniFile* ini = session().ConfigIni();
    if (!ini) return;
    body(*ini);
  });
}

}  // namespace qh
