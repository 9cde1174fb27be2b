/*
 * Describes the container and access panels as rows of constant data and builds the outside
 * commands from them. A caller picks a row through containerSpec(), agentSpec() or shellSpec() and
 * hands it to a builder, which only assembles a Command; running it is the CommandRunner's job.
 * The container name travels as an argument to scripts and docker, while the stem becomes part of
 * a script's file name. Rows are filled by position, so their values must follow the field order
 * in containers.h.
 */
#include "containers.h"

#include "panel_texts.h"
#include "paths.h"
#include "share.h"
#include "texts.h"

#include <stdexcept>

namespace qh {

namespace {

using MI = MenuItem;

// menuItemSpec() searches by the item field, so row order is free, but an enumerator without a row
// makes the lookup throw. Protokoll has nullptr because its command is a script outside the
// container.
const MenuItemSpec kMenuItems[] = {
    {MI::Backup, "mBackup", paneltexts::MenuBackup, "/home/Backup", paneltexts::MsgBackup},
    {MI::Restore, "mRestore", paneltexts::MenuRestore, "/home/Restore", paneltexts::MsgRestore},
    {MI::Update, "mUpdate", paneltexts::MenuUpdate, "/home/Update", paneltexts::MsgUpdate},
    {MI::BgJob, "mBgJob", paneltexts::MenuBgJob, "/home/BgJob", paneltexts::MsgBgJob},
    {MI::Restart, "mRestart", paneltexts::MenuRestart, "/home/ReStart", paneltexts::MsgRestart},
    {MI::Protokoll, "mProtokoll", paneltexts::MenuProtokoll, nullptr, paneltexts::MsgProtokoll},
};

// The flag after the function list is dataMenu. A nullptr updaterFile goes together with
// DeadProxy::NoUpdater.
const ContainerSpec kFirebird{"TFirebird", paneltexts::TitleFirebird, texts::kCapFirebird,
                              "Firebird", "firebird", {MI::Backup, MI::Restore, MI::Protokoll}, true,
                              nullptr, DeadProxy::NoUpdater, false, 40};
const ContainerSpec kTLSProxy{"TTLSProxy", paneltexts::TitleTLSProxy, texts::kCapTLSProxy,
                              "TLSProxy", "tlsproxy", {}, false,
                              nullptr, DeadProxy::NoUpdater, false, 40};
const ContainerSpec kVarnok{"TVarnok", paneltexts::TitleVarnok, texts::kCapVarnok,
                            "Varnok", "varnok",
                            {MI::Backup, MI::Restore, MI::Update, MI::BgJob, MI::Restart, MI::Protokoll}, true,
                            "/Quayhand/config/Varnok/conf/Novalift.ini", DeadProxy::FromSection, true, 208};
const ContainerSpec kVarnokWeb{"TVarnokWEB", paneltexts::TitleVarnokWEB, texts::kCapVarnokWEB,
                               "VarnokWeb", "varnokweb", {MI::Restart, MI::Update, MI::Protokoll}, false,
                               "/Quayhand/config/VarnokWeb/conf/Novalift.ini", DeadProxy::FromSection, true, 118};
const ContainerSpec kFilora{"TFilora", paneltexts::TitleFilora, texts::kCapFilora,
                            "Filora", "filora", {MI::Backup, MI::Restore, MI::Protokoll}, true,
                            "/Quayhand/config/Filora/conf/Novalift.ini", DeadProxy::Never, true, 40};
const ContainerSpec kHttpApp{"THttpApp", paneltexts::TitleHttpApp, texts::kCapHttpApp,
                             "HTTPApplikation", "httpapp", {}, false,
                             "/Quayhand/config/HTTPApplikation/prg/Novalift.ini", DeadProxy::Never, false, 162};

// is-active answers through its exit status, so discarding the output loses nothing the probe
// needs.
const AccessSpec kAgent{"TAgentConfig", paneltexts::TitleAgent,
                        Command{"systemctl", "is-active", "meshagent.service"}.quiet(),
                        "/Quayhand/agent_install.sh", "/Quayhand/agent_remove.sh", true, 79};
const AccessSpec kShell{"TShellConfig", paneltexts::TitleShell,
                        Command{"systemctl", "is-active", "ssh"}.quiet(),
                        "/Quayhand/shell_install.sh", "/Quayhand/shell_remove.sh", false, 40};

std::string script(const char* name) { return std::string(paths::kProgramDir) + "/" + name; }

}  // namespace

const MenuItemSpec& menuItemSpec(MenuItem item) {
    for (const auto& m : kMenuItems)
        if (m.item == item) return m;
    throw std::logic_error("unknown menu item");
}

// The switch has no default, which lets compilers warn when a new enumerator lacks a case; the
// throw catches values cast from outside the enumeration.
const ContainerSpec& containerSpec(ContainerKind kind) {
    switch (kind) {
        case ContainerKind::Firebird: return kFirebird;
        case ContainerKind::TLSProxy: return kTLSProxy;
        case ContainerKind::Varnok: return kVarnok;
        case ContainerKind::VarnokWeb: return kVarnokWeb;
        case ContainerKind::Filora: return kFilora;
        case ContainerKind::HttpApp: return kHttpApp;
    }
    throw std::logic_error("unknown container");
}

const std::vector<ContainerKind>& allContainers() {
    static const std::vector<ContainerKind> all{ContainerKind::Firebird, ContainerKind::TLSProxy,
                                                ContainerKind::Varnok,   ContainerKind::VarnokWeb,
                                                ContainerKind::Filora,   ContainerKind::HttpApp};
    return all;
}

Command probeCommand(const ContainerSpec& s) { return {script("container_status.sh"), s.container}; }

Command startCommand(const ContainerSpec& s) {
    Command c{"/usr/bin/lxterminal", "-e"};
    // The script is an argument of the terminal here, and the runner maps arguments only when they
    // are listed in pathArgs. For kFirebird the file name is firebird_start.sh.
    c.pathArg(script(s.stem) + "_start.sh");
    return c;
}

Command stopCommand(const ContainerSpec& s) { return {script(s.stem) + "_stop.sh"}; }

// For kVarnok and Backup this gives docker exec Varnok /home/Backup. Whether the panel offers the
// item in its functions list is not checked here.
Command menuCommand(const ContainerSpec& s, MenuItem item) {
    const MenuItemSpec& m = menuItemSpec(item);
    if (!m.homeCommand) return logCommand(s);
    return {"docker", "exec", s.container, m.homeCommand};
}

Command logCommand(const ContainerSpec& s) { return {script("container_log.sh"), s.container}; }

Command volumeBackupCommand(const ContainerSpec& s) { return {script("volume_backup.sh"), s.container}; }

Command volumeRestoreCommand(const ContainerSpec& s) { return {script("volume_restore.sh"), s.container}; }

Command containerRemoveCommand(const ContainerSpec& s) { return {script("container_remove.sh"), s.container}; }

std::string backupFile(const ContainerSpec& s) {
    return std::string(paths::kConfigDir) + "/" + s.container + "/Daten.tar.gz";
}

const AccessSpec& agentSpec() { return kAgent; }
const AccessSpec& shellSpec() { return kShell; }

// The name is trimmed here, so callers can pass the text as typed. It is ignored for a script that
// takes none.
Command installCommand(const AccessSpec& s, const std::string& name) {
    if (s.installTakesName) return {s.installScript, trimmed(name)};
    return {s.installScript};
}

Command removeCommand(const AccessSpec& s) { return {s.removeScript}; }

int applicationIndex(long long stored) {
    constexpr long long n = sizeof(paneltexts::Applikationen) / sizeof(paneltexts::Applikationen[0]);
    // The range is tested as long long before the cast, so a huge value cannot narrow into a valid
    // index: with four entries, 3 stays 3, while 4, -1 and 4294967296 give -1.
    return stored >= 0 && stored < n ? static_cast<int>(stored) : -1;
}

}  // namespace qh
