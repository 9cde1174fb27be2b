// The container table: every difference between the six panels, checked as the
// command lines the shell receives.
#include <gtest/gtest.h>

#include "console/core/Command.hpp"
#include "console/core/ContainerInfo.hpp"

namespace {

using qh::ContainerKind;
using qh::MenuItem;

// Expected values are written out in full and not derived from the container name, so a slip in
// the table under test cannot repeat itself here. An empty updaterFile stands for a null pointer
// in the table.
struct ContainerCase {
  ContainerKind kind;
  std::string className, title, creationCaption, container;
  std::string start, stop;
  std::vector<std::string> menu;  // rendered, in menu order
  bool dataMenu;
  std::string updaterFile;
  qh::DeadProxy deadProxy;
  bool proxyAgain;
  int height;
};

// The order of the rows matters, as the test compares them by index with allContainers. Names do
// not follow one pattern: HttpApp runs the container "HTTPApplikation", its scripts start with
// "httpapp", and its ini file lies under prg where the other three have conf. TLSProxy and HttpApp
// have an empty menu.
const ContainerCase kCases[] = {
    {ContainerKind::Firebird,
     "TFirebird",
     "FirebirdSQL-Datenbank",
     "FirebirdSQL-Datenbank",
     "Firebird",
     "/usr/bin/lxterminal -e /Quayhand/firebird_start.sh",
     "/Quayhand/firebird_stop.sh",
     {"docker exec Firebird /home/Backup", "docker exec Firebird /home/Restore", "/Quayhand/container_log.sh Firebird"},
     true,
     "",
     qh::DeadProxy::NoUpdater,
     false,
     40},
    {ContainerKind::TLSProxy,
     "TTLSProxy",
     "TLS-Proxy",
     "TLS-Proxy",
     "TLSProxy",
     "/usr/bin/lxterminal -e /Quayhand/tlsproxy_start.sh",
     "/Quayhand/tlsproxy_stop.sh",
     {},
     false,
     "",
     qh::DeadProxy::NoUpdater,
     false,
     40},
    {ContainerKind::Varnok,
     "TVarnok",
     "Varnok-Serverkomponente",
     "Varnok-Serverkomponente",
     "Varnok",
     "/usr/bin/lxterminal -e /Quayhand/varnok_start.sh",
     "/Quayhand/varnok_stop.sh",
     {"docker exec Varnok /home/Backup", "docker exec Varnok /home/Restore", "docker exec Varnok /home/Update",
      "docker exec Varnok /home/BgJob", "docker exec Varnok /home/ReStart", "/Quayhand/container_log.sh Varnok"},
     true,
     "/Quayhand/config/Varnok/conf/Novalift.ini",
     qh::DeadProxy::FromSection,
     true,
     208},
    {ContainerKind::VarnokWeb,
     "TVarnokWEB",
     "VarnokWEB",
     "VarnokWEB-Server",
     "VarnokWeb",
     "/usr/bin/lxterminal -e /Quayhand/varnokweb_start.sh",
     "/Quayhand/varnokweb_stop.sh",
     {"docker exec VarnokWeb /home/ReStart", "docker exec VarnokWeb /home/Update",
      "/Quayhand/container_log.sh VarnokWeb"},
     false,
     "/Quayhand/config/VarnokWeb/conf/Novalift.ini",
     qh::DeadProxy::FromSection,
     true,
     118},
    {ContainerKind::Filora,
     "TFilora",
     "Filora-Dokumentenmanagement",
     "Filora-Dokumentenmanagement",
     "Filora",
     "/usr/bin/lxterminal -e /Quayhand/filora_start.sh",
     "/Quayhand/filora_stop.sh",
     {"docker exec Filora /home/Backup", "docker exec Filora /home/Restore", "/Quayhand/container_log.sh Filora"},
     true,
     "/Quayhand/config/Filora/conf/Novalift.ini",
     qh::DeadProxy::Never,
     true,
     40},
    {ContainerKind::HttpApp,
     "THttpApp",
     "HTTP-Applikation",
     "HTTP-Applikation",
     "HTTPApplikation",
     "/usr/bin/lxterminal -e /Quayhand/httpapp_start.sh",
     "/Quayhand/httpapp_stop.sh",
     {},
     false,
     "/Quayhand/config/HTTPApplikation/prg/Novalift.ini",
     qh::DeadProxy::Never,
     false,
     162},
};

TEST(ContainerInfos, TableOfDifferences) {
  // ASSERT and not EXPECT: with a different number of containers the loop below could index past
  // the end of the list.
  ASSERT_EQ(qh::allContainers().size(), std::size(kCases));
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const ContainerCase& c = kCases[i];
    // Adds the class name to any failure in this round, since the checks themselves do not tell
    // which row they belong to.
    SCOPED_TRACE(c.className);
    EXPECT_EQ(qh::allContainers()[i], c.kind) << "creation order";
    const qh::ContainerInfo& s = qh::containerInfo(c.kind);
    EXPECT_EQ(s.className, c.className);
    EXPECT_EQ(s.title, c.title);
    EXPECT_EQ(s.creationCaption, c.creationCaption);
    EXPECT_EQ(s.container, c.container);
    EXPECT_EQ(qh::render(qh::probeCommand(s)), "/Quayhand/container_status.sh " + c.container);
    EXPECT_EQ(qh::render(qh::startCommand(s)), c.start);
    // Word positions count the program as 0, so "-e" is 1 and the script is 2. Without this mark,
    // a runner with another root would hand the terminal the unmapped script path.
    EXPECT_EQ(qh::startCommand(s).pathArgs, std::set<size_t>{2}) << "the script is mapped below the root";
    EXPECT_EQ(qh::render(qh::stopCommand(s)), c.stop);
    std::vector<std::string> menu;
    // Rendering the menu in order checks selection, sequence and command at once. Most items run a
    // script inside the container with docker exec, while the log item calls a script of the host
    // with the container name.
    for (MenuItem m : s.functions) menu.push_back(qh::render(qh::menuCommand(s, m)));
    EXPECT_EQ(menu, c.menu);
    EXPECT_EQ(s.dataMenu, c.dataMenu);
    // Building a std::string from a null pointer is undefined, hence the test before the
    // conversion.
    EXPECT_EQ(s.updaterFile ? std::string(s.updaterFile) : std::string(), c.updaterFile);
    EXPECT_EQ(s.deadProxy, c.deadProxy);
    EXPECT_EQ(s.proxyAgainAfterStart, c.proxyAgain);
    EXPECT_EQ(s.height, c.height);
    // Checked for containers without a menu too: log, backup, restore and remove commands depend
    // on the container name alone.
    EXPECT_EQ(qh::render(qh::logCommand(s)), "/Quayhand/container_log.sh " + c.container);
    EXPECT_EQ(qh::render(qh::volumeBackupCommand(s)), "/Quayhand/volume_backup.sh " + c.container);
    EXPECT_EQ(qh::render(qh::volumeRestoreCommand(s)), "/Quayhand/volume_restore.sh " + c.container);
    EXPECT_EQ(qh::render(qh::containerRemoveCommand(s)), "/Quayhand/container_remove.sh " + c.container);
    // The archive lies in a folder named after the container, for example
    // /Quayhand/config/Filora/Daten.tar.gz.
    EXPECT_EQ(qh::backupFile(s), "/Quayhand/config/" + c.container + "/Daten.tar.gz");
  }
}

TEST(ContainerInfos, MenuMessages) {
  const std::pair<MenuItem, std::string> expected[] = {
      {MenuItem::Backup, "Backup-Aktion durchgeführt"},
      {MenuItem::Restore, "Restore-Aktion durchgeführt"},
      {MenuItem::Update, "Update-Aktivierung ausgeführt"},
      {MenuItem::BgJob, "Hintergrundjobs ausgeführt"},
      {MenuItem::Restart, "Dienste neu gestartet"},
      {MenuItem::Protokoll, "Containerprotokoll exportiert (Datei Docker.log)"},
  };
  // The message belongs to the menu item and not to the container, so one pass over the six items
  // covers the panels that share them.
  for (const auto& [item, msg] : expected) EXPECT_EQ(qh::menuItemInfo(item).message, msg);
}

TEST(AccessInfos, ProbesAndScripts) {
  const qh::AccessInfo& a = qh::agentInfo();
  EXPECT_EQ(std::string(a.title), "Service-Zugang");
  EXPECT_EQ(a.height, 79);
  // systemctl reports the state through its exit status, so the printed word can be discarded.
  EXPECT_EQ(qh::render(a.probe), "systemctl is-active meshagent.service >/dev/null");
  EXPECT_EQ(qh::render(qh::removeCommand(a)), "/Quayhand/agent_remove.sh");
  // the trimmed name stays one word, whatever it holds
  EXPECT_EQ(qh::render(qh::installCommand(a, "  Acme GmbH ")), "/Quayhand/agent_install.sh 'Acme GmbH'");
  // The quote in the name becomes '\'' and the quoted part opens again, so the semicolon, "reboot"
  // and "#" remain plain text of the single argument.
  EXPECT_EQ(qh::render(qh::installCommand(a, "x'; reboot #")), "/Quayhand/agent_install.sh 'x'\\''; reboot #'");
  // A name of blanks is trimmed to nothing but still passed as '', so the script receives one
  // empty argument and not none.
  EXPECT_EQ(qh::render(qh::installCommand(a, "   ")), "/Quayhand/agent_install.sh ''");

  const qh::AccessInfo& s = qh::shellInfo();
  EXPECT_EQ(std::string(s.title), "SSH-Zugang");
  EXPECT_EQ(s.height, 40);
  EXPECT_EQ(qh::render(s.probe), "systemctl is-active ssh >/dev/null");
  // The SSH script takes no name; the given text must not appear in the command.
  EXPECT_EQ(qh::render(qh::installCommand(s, "ignored")), "/Quayhand/shell_install.sh");
  EXPECT_EQ(qh::render(qh::removeCommand(s)), "/Quayhand/shell_remove.sh");
}

TEST(ContainerInfos, ApplicationIndexOutsideTheListSelectsNothing) {
  // Positions 0 to 3 are valid and -1 means no selection. The value 1LL << 40 has 32 zero bits at
  // its low end, so narrowing it to int before the range check would turn it into the valid
  // position 0.
  const std::pair<long long, int> cases[] = {{0, 0}, {2, 2}, {3, 3}, {4, -1}, {-1, -1}, {1LL << 40, -1}};
  for (const auto& [stored, index] : cases) EXPECT_EQ(qh::applicationIndex(stored), index) << stored;
}

}  // namespace
