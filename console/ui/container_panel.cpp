/*
 * Builds a container's panel from its ContainerSpec and turns clicks into commands run by the
 * session. The spec decides which buttons and menus exist and is passed to the builders of the
 * command lines. Start and stop also record the wanted state under "Aktiv" in the container's ini
 * section, then probe the container and pass the result to the FrameHost. Subclasses append their
 * controls to column_, feed extra keys into the start through startSettings(), and wrap their own
 * settings handlers in withShare().
 */
#include "ui/container_panel.h"

#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <map>

#include "core/ini_file.h"
#include "core/panel_texts.h"
#include "ui/panel_widgets.h"

namespace pt = qh::paneltexts;
using panelui::u8;

// table_ is a reference, so the spec must live as long as the panel. Nothing is loaded here:
// during construction a virtual call would not reach a subclass override, so LoadConfig() has to
// be called on the finished object.
TContainerPanel::TContainerPanel(qh::ContainerKind kind, qh::Session& session, FrameHost& host, QWidget* parent)
    : TPanel(session, host, parent), table_(qh::containerSpec(kind)) {
  setObjectName(QString::fromLatin1(table_.className));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(6, 4, 6, 4);
  column_->setSpacing(4);
  buttonRow_ = new QHBoxLayout();
  column_->addLayout(buttonRow_);

  bStarten = panelui::button(this, "bStarten", pt::Starten, pt::StartenHint);
  bBeenden = panelui::button(this, "bBeenden", pt::Beenden, pt::BeendenHint);
  connect(bStarten, &QPushButton::clicked, this, &TContainerPanel::bStartenClick);
  connect(bBeenden, &QPushButton::clicked, this, &TContainerPanel::bBeendenClick);
  buttonRow_->addWidget(bStarten);
  buttonRow_->addWidget(bBeenden);

  // One of the two buttons is created, never both: bFunktionen with its menu, or bBeenden1 as a
  // direct way to the log. The other pointer stays null, so test it before use.
  if (!table_.functions.empty()) {
    bFunktionen = panelui::button(this, "bFunktionen", pt::Funktionen, pt::FunktionenHint);
    fktMenu = new QMenu(this);
    fktMenu->setObjectName(QStringLiteral("fktMenu"));
    for (qh::MenuItem item : table_.functions) addMenuItem(item);
    connect(bFunktionen, &QPushButton::clicked, this, &TContainerPanel::bFunktionenClick);
    buttonRow_->addWidget(bFunktionen);
  } else {
    bBeenden1 = panelui::button(this, "bBeenden1", pt::Protokoll, pt::ProtokollHint);
    connect(bBeenden1, &QPushButton::clicked, this, &TContainerPanel::bProtokollClick);
    buttonRow_->addWidget(bBeenden1);
  }

  if (table_.dataMenu) {
    bDaten = panelui::button(this, "bDaten", pt::Daten, pt::DatenHint);
    dtMenu = new QMenu(this);
    dtMenu->setObjectName(QStringLiteral("dtMenu"));
    struct Item {
      const char* name;
      const char* caption;
      void (TContainerPanel::*slot)();
    };
    // The order of the rows is the order in the menu. Each row carries its slot, so a new entry
    // needs no further connect().
    const Item items[] = {{"mDataSichern", pt::DataSichern, &TContainerPanel::mDataSichernClick},
                          {"mDataRestore", pt::DataRestore, &TContainerPanel::mDataRestoreClick},
                          {"mDataRemove", pt::DataRemove, &TContainerPanel::mDataRemoveClick}};
    for (const Item& it : items) {
      QAction* a = dtMenu->addAction(u8(it.caption));
      a->setObjectName(QString::fromLatin1(it.name));
      connect(a, &QAction::triggered, this, it.slot);
    }
    connect(bDaten, &QPushButton::clicked, this, &TContainerPanel::bDatenClick);
    buttonRow_->addWidget(bDaten);
  }
  // The stretch keeps the buttons at the left. A button that a subclass appends to buttonRow_
  // later lands to the right of the gap.
  buttonRow_->addStretch(1);
}

// Each MenuItem used in a spec needs an entry in kSlots: at() throws std::out_of_range for a
// missing one, and that would happen while the panel is being constructed.
void TContainerPanel::addMenuItem(qh::MenuItem item) {
  const qh::MenuItemSpec& m = qh::menuItemSpec(item);
  QAction* a = fktMenu->addAction(u8(m.caption));
  a->setObjectName(QString::fromLatin1(m.objectName));
  using Slot = void (TContainerPanel::*)();
  static const std::map<qh::MenuItem, Slot> kSlots{
      {qh::MenuItem::Backup, &TContainerPanel::mBackupClick},   {qh::MenuItem::Restore, &TContainerPanel::mRestoreClick},
      {qh::MenuItem::Update, &TContainerPanel::mUpdateClick},   {qh::MenuItem::BgJob, &TContainerPanel::mBgJobClick},
      {qh::MenuItem::Restart, &TContainerPanel::mRestartClick}, {qh::MenuItem::Protokoll, &TContainerPanel::mProtokollClick}};
  connect(a, &QAction::triggered, this, kSlots.at(item));
}

QString TContainerPanel::title() const { return u8(table_.title); }

void TContainerPanel::LoadConfig() { StatusUpdate(); }

// Exit status 0 of the probe means active, any other value inactive. If the probe throws,
// SetFrameState() is skipped and the host is told nothing new.
void TContainerPanel::StatusUpdate() {
  guarded([&] {
    const bool active = session().run(qh::probeCommand(table_)) == 0;
    host().SetFrameState(this, title(), active);
  });
}

// Does nothing for a spec without an updater file. The flag stays false unless the spec says
// FromSection; then "NoNovalift" is read from the container's section, with false for a missing
// key. Without an ini that case writes nothing, as the flag cannot be determined.
void TContainerPanel::UpdateProxy() {
  guarded([&] {
    if (!table_.updaterFile) return;
    bool dead = false;
    if (table_.deadProxy == qh::DeadProxy::FromSection) {
      qh::IniFile* ini = session().ConfigIni();
      if (!ini) return;
      dead = ini->readBool(table_.container, "NoNovalift", false);
    }
    session().WriteProxyIni(table_.updaterFile, dead);
  });
}

void TContainerPanel::bStartenClick() {
  guarded([&] {
    if (!session().Confirm(pt::AskStart)) return;
    // Refuse a pasted line break before anything runs, not after the script.
    const auto extra = startSettings();
    qh::requireSingleLine(extra);
    // The proxy file is written before the start command runs. UpdateProxy() returning early does
    // not stop the start.
    UpdateProxy();
    session().run(qh::startCommand(table_));
    // "Aktiv" records that a start was requested; the exit status of the command is not consulted,
    // and the displayed state comes from the probe below. Without an ini the container is still
    // started, just not recorded. Flag and extra keys go out in a single save.
    if (qh::IniFile* ini = session().ConfigIni()) {
      ini->writeBool(table_.container, "Aktiv", true);
      for (const auto& [key, value] : extra) ini->writeString(table_.container, key, value);
      session().saveConfigIni();
    }
    StatusUpdate();
    // Specs with this flag get the proxy file written a second time, after the start command and
    // the probe.
    if (table_.proxyAgainAfterStart) UpdateProxy();
  });
}

void TContainerPanel::bBeendenClick() {
  guarded([&] {
    if (!session().Confirm(pt::AskStop)) return;
    session().run(qh::stopCommand(table_));
    if (qh::IniFile* ini = session().ConfigIni()) {
      ini->writeBool(table_.container, "Aktiv", false);
      session().saveConfigIni();
    }
    StatusUpdate();
  });
}

// popup() returns at once and the chosen action arrives later through its own slot. The null test
// matters because this public slot exists on panels without the menu too.
void TContainerPanel::bFunktionenClick() {
  if (fktMenu) fktMenu->popup(QCursor::pos());
}

void TContainerPanel::bDatenClick() {
  if (dtMenu) dtMenu->popup(QCursor::pos());
}

// Common path of the functions menu and the log button. It asks no question first, so an item that
// needs a confirmation requires a handler of its own, like the data menu's.
void TContainerPanel::runMenuItem(qh::MenuItem item) {
  guarded([&] {
    session().run(qh::menuCommand(table_, item));
    session().Message(qh::menuItemSpec(item).message);
  });
}

void TContainerPanel::mDataSichernClick() {
  guarded([&] {
    if (!session().Confirm(pt::AskBackup)) return;
    session().run(qh::volumeBackupCommand(table_));
    session().Message(pt::MsgSicherung);
  });
}

void TContainerPanel::mDataRestoreClick() {
  guarded([&] {
    // Checked before the question, so nobody is asked to confirm a restore that has no backup file
    // to read.
    if (!session().exists(qh::backupFile(table_))) {
      session().Message(pt::MsgKeineSicherung);
      return;
    }
    if (!session().Confirm(pt::AskRestore)) return;
    session().run(qh::volumeRestoreCommand(table_));
    session().Message(pt::MsgRuecksicherung);
  });
}

void TContainerPanel::mDataRemoveClick() {
  guarded([&] {
    if (!session().Confirm(pt::AskRemove)) return;
    session().run(qh::containerRemoveCommand(table_));
    session().Message(pt::MsgDatenloeschung);
  });
}

// The mount test comes before the ini is fetched, and either one failing ends the call silently.
// The body gets a reference that is never null, but must call saveConfigIni() itself: nothing is
// saved here.
void TContainerPanel::withShare(const std::function<void(qh::IniFile&)>& body) {
  guarded([&] {
    if (!session().ShareMounted()) return;
    qh::IniFile* ini = session().ConfigIni();
    if (!ini) return;
    body(*ini);
  });
}
