#include "console/core/ContainerInfo.hpp"

#include <stdexcept>

#include "console/core/PanelTexts.hpp"
#include "console/core/Paths.hpp"
#include "console/core/Share.hpp"
#include "console/core/Texts.hpp"

namespace qh {

namespace {

using MI = MenuItem;

const MenuItemInfo kMenuItems[] = {
    {MI::Backup, "mBackup", paneltexts::kMenuBackup, "/home/Backup", paneltexts::kMsgBackup},
    {MI::Restore, "mRestore", paneltexts::kMenuRestore, "/home/Restore", paneltexts::kMsgRestore},
    {MI::Update, "mUpdate", paneltexts::kMenuUpdate, "/home/Update", paneltexts::kMsgUpdate},
    {MI::BgJob, "mBgJob", paneltexts::kMenuBgJob, "/home/BgJob", paneltexts::kMsgBgJob},
    {MI::Restart, "mRestart", paneltexts::kMenuRestart, "/home/ReStart", paneltexts::kMsgRestart},
    {MI::Protokoll, "mProtokoll", paneltexts::kMenuProtokoll, nullptr, paneltexts::kMsgProtokoll},
};

const ContainerInfo kFirebird{"TFirebird",
                              paneltexts::kTitleFirebird,
                              texts::kCapFirebird,
                              "Firebird",
                              "firebird",
                              {MI::Backup, MI::Restore, MI::Protokoll},
                              true,
                              nullptr,
                              DeadProxy::NoUpdater,
                              false,
                              40};
const ContainerInfo kTLSProxy{"TTLSProxy",
                              paneltexts::kTitleTLSProxy,
                              texts::kCapTLSProxy,
                              "TLSProxy",
                              "tlsproxy",
                              {},
                              false,
                              nullptr,
                              DeadProxy::NoUpdater,
                              false,
                              40};
const ContainerInfo kVarnok{"TVarnok",
                            paneltexts::kTitleVarnok,
                            texts::kCapVarnok,
                            "Varnok",
                            "varnok",
                            {MI::Backup, MI::Restore, MI::Update, MI::BgJob, MI::Restart, MI::Protokoll},
                            true,
                            "/Quayhand/config/Varnok/conf/Novalift.ini",
                            DeadProxy::FromSection,
                            true,
                            208};
const ContainerInfo kVarnokWeb{"TVarnokWEB",
                               paneltexts::kTitleVarnokWEB,
                               texts::kCapVarnokWEB,
                               "VarnokWeb",
                               "varnokweb",
                               {MI::Restart, MI::Update, MI::Protokoll},
                               false,
                               "/Quayhand/config/VarnokWeb/conf/Novalift.ini",
                               DeadProxy::FromSection,
                               true,
                               118};
const ContainerInfo kFilora{"TFilora",
                            paneltexts::kTitleFilora,
                            texts::kCapFilora,
                            "Filora",
                            "filora",
                            {MI::Backup, MI::Restore, MI::Protokoll},
                            true,
                            "/Quayhand/config/Filora/conf/Novalift.ini",
                            DeadProxy::Never,
                            true,
                            40};
const ContainerInfo kHttpApp{"THttpApp",
                             paneltexts::kTitleHttpApp,
                             texts::kCapHttpApp,
                             "HTTPApplikation",
                             "httpapp",
                             {},
                             false,
                             "/Quayhand/config/HTTPApplikation/prg/Novalift.ini",
                             DeadProxy::Never,
                             false,
                             162};

const AccessInfo kAgent{"TAgentConfig",
                        paneltexts::kTitleAgent,
                        Command{"systemctl", "is-active", "meshagent.service"}.quiet(),
                        "/Quayhand/agent_install.sh",
                        "/Quayhand/agent_remove.sh",
                        true,
                        79};
const AccessInfo kShell{"TShellConfig",
                        paneltexts::kTitleShell,
                        Command{"systemctl", "is-active", "ssh"}.quiet(),
                        "/Quayhand/shell_install.sh",
                        "/Quayhand/shell_remove.sh",
                        false,
                        40};

std::string script(const char* name) {
  return std::string(paths::kProgramDir) + "/" + name;
}

}  // namespace

const MenuItemInfo& menuItemInfo(MenuItem item) {
  for (const auto& m : kMenuItems)
    if (m.item == item) return m;
  throw std::logic_error("unknown menu item");
}

const ContainerInfo& containerInfo(ContainerKind kind) {
  switch (kind) {
    case ContainerKind::Firebird:
      return kFirebird;
    case ContainerKind::TLSProxy:
      return kTLSProxy;
    case ContainerKind::Varnok:
      return kVarnok;
    case ContainerKind::VarnokWeb:
      return kVarnokWeb;
    case ContainerKind::Filora:
      return kFilora;
    case ContainerKind::HttpApp:
      return kHttpApp;
  }
  throw std::logic_error("unknown container");
}

const std::vector<ContainerKind>& allContainers() {
  static const std::vector<ContainerKind> kAll{ContainerKind::Firebird, ContainerKind::TLSProxy,
                                               ContainerKind::Varnok,   ContainerKind::VarnokWeb,
                                               ContainerKind::Filora,   ContainerKind::HttpApp};
  return kAll;
}

Command probeCommand(const ContainerInfo& s) {
  return {script("container_status.sh"), s.container};
}

Command startCommand(const ContainerInfo& s) {
  Command c{"/usr/bin/lxterminal", "-e"};
  c.pathArg(script(s.stem) + "_start.sh");
  return c;
}

Command stopCommand(const ContainerInfo& s) {
  return {script(s.stem) + "_stop.sh"};
}

Command menuCommand(const ContainerInfo& s, MenuItem item) {
  const MenuItemInfo& m = menuItemInfo(item);
  if (!m.homeCommand) return logCommand(s);
  return {"docker", "exec", s.container, m.homeCommand};
}

Command logCommand(const ContainerInfo& s) {
  return {script("container_log.sh"), s.container};
}

Command volumeBackupCommand(const ContainerInfo& s) {
  return {script("volume_backup.sh"), s.container};
}

Command volumeRestoreCommand(const ContainerInfo& s) {
  return {script("volume_restore.sh"), s.container};
}

Command containerRemoveCommand(const ContainerInfo& s) {
  return {script("container_remove.sh"), s.container};
}

std::string backupFile(const ContainerInfo& s) {
  return std::string(paths::kConfigDir) + "/" + s.container + "/Daten.tar.gz";
}

const AccessInfo& agentInfo() {
  return kAgent;
}
const AccessInfo& shellInfo() {
  return kShell;
}

Command installCommand(const AccessInfo& s, const std::string& name) {
  if (s.installTakesName) return {s.installScript, trimmed(name)};
  return {s.installScript};
}

Command removeCommand(const AccessInfo& s) {
  return {s.removeScript};
}

int applicationIndex(long long stored) {
  constexpr long long kCount = sizeof(paneltexts::kApplikationen) / sizeof(paneltexts::kApplikationen[0]);
  return stored >= 0 && stored < kCount ? static_cast<int>(stored) : -1;
}

}  // namespace qh
