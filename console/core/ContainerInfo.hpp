#pragma once
// What the six container panels and the two access panels have in common is code;
// what differs between them is this table.

#include <string>
#include <vector>

#include "console/core/Command.hpp"

namespace qh {

// Items of a container panel's functions menu.
enum class MenuItem { Backup, Restore, Update, BgJob, Restart, Protokoll };

struct MenuItemInfo {
  MenuItem item;
  const char* objectName;   // mBackup, ...
  const char* caption;      // "Backup", ...
  const char* homeCommand;  // "/home/Backup", ...; nullptr: the log export script
  const char* message;      // shown after the command, whatever it returned
};

const MenuItemInfo& menuItemInfo(MenuItem item);

// Where UpdateProxy takes its UseDeadProxy from.
enum class DeadProxy {
  NoUpdater,    // the panel keeps no updater settings file
  FromSection,  // Config.ini [C] NoNovalift; nothing is written without ConfigIni
  Never,        // always the share's proxy
};

struct ContainerInfo {
  const char* className;            // "TFirebird"
  const char* title;                // state title
  const char* creationCaption;      // accordion caption before the first probe
  const char* container;            // C: container name, script argument and Config.ini section
  const char* stem;                 // script stem: /Quayhand/<stem>_start.sh
  std::vector<MenuItem> functions;  // empty: the panel has the log button bBeenden1 instead
  bool dataMenu;
  const char* updaterFile;  // logical path of the container's Novalift.ini, or nullptr
  DeadProxy deadProxy;
  bool proxyAgainAfterStart;  // UpdateProxy also after the start's StatusUpdate
  int height;                 // design height in pixels
};

enum class ContainerKind { Firebird, TLSProxy, Varnok, VarnokWeb, Filora, HttpApp };

const ContainerInfo& containerInfo(ContainerKind kind);
// All six, in the order the main window creates them.
const std::vector<ContainerKind>& allContainers();

// The outside commands (logical paths; the runner maps them below the root).
Command probeCommand(const ContainerInfo& s);
Command startCommand(const ContainerInfo& s);
Command stopCommand(const ContainerInfo& s);
Command menuCommand(const ContainerInfo& s, MenuItem item);
Command logCommand(const ContainerInfo& s);
Command volumeBackupCommand(const ContainerInfo& s);
Command volumeRestoreCommand(const ContainerInfo& s);
Command containerRemoveCommand(const ContainerInfo& s);
// "/Quayhand/config/" + C + "/Daten.tar.gz"; its existence enables the restore.
std::string backupFile(const ContainerInfo& s);

// Remote-access panels.
struct AccessInfo {
  const char* className;
  const char* title;
  Command probe;  // run with stdout discarded
  const char* installScript;
  const char* removeScript;
  bool installTakesName;  // the agent's install script gets the trimmed installation name
  int height;
};

const AccessInfo& agentInfo();
const AccessInfo& shellInfo();

// Install command of an access panel; name is only used when installTakesName.
Command installCommand(const AccessInfo& s, const std::string& name);
Command removeCommand(const AccessInfo& s);

// Logical path of the mail settings the server application's container reads.
inline constexpr const char* kSmtpIniPath = "/Quayhand/config/Varnok/conf/smtp.ini";

// Index of the HTTP application's list for Config.ini [HTTPApplikation] Anwendung:
// a value outside the list selects nothing (-1).
int applicationIndex(long long stored);

}  // namespace qh
