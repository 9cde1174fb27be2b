// Every control of the four pages with its caption or label and its hint,
// byte for byte.
#include <QAbstractButton>
#include <QLabel>
#include <QTabWidget>

#include "console/tests/ui/WindowTest.hpp"

using namespace qh;
using namespace qh::test;

namespace {

struct ControlCase {
  const char* page;
  const char* name;
  const char* caption;  // button text, or the text of the label that names the field
  const char* hint;     // "" = none
};

const ControlCase kControls[] = {
    {"tsKonfiguration", "edServer", "Server:", "Name oder IP-Adresse des Servers, auf dem die Datenfreigabe liegt"},
    {"tsKonfiguration", "edFreigabe", "Freigabe:", "Name der Datenfreigabe"},
    {"tsKonfiguration", "edBenutzer", "Benutzer:", "Benutername für die Anmeldung am Dateiserver"},
    {"tsKonfiguration", "edPasswort", "Passwort:", "Passwort für die Anmeldung am Dateiserver"},
    {"tsKonfiguration", "edDomain", "Domain:", "Domainname für die Anmeldung am Dateiserver"},
    {"tsKonfiguration", "edPfad", "Pfad:", ""},
    {"tsKonfiguration", "chkV1", "CIFS 1.0",
     "Dieser Schalter muss nur für sehr alte Server aktiviert werden, normalerweise bleibt er deaktiviert"},
    {"tsKonfiguration", "btVerbinden", "Verbinden", "Verbindung zum Dateiserver herstellen"},
    {"tsProxy", "edProxyHost", "Host:", "Host-Name oder IP-Adresse des Proxy-Servers"},
    {"tsProxy", "edProxyPort", "Port:", "Port-Nummer des Proxy-Servers"},
    {"tsProxy", "edProxyBenutzer", "Benutzer:", "Benutername für die Anmeldung am Proxy-Server"},
    {"tsProxy", "edProxyPasswort", "Passwort:", "Passwort für die Anmeldung am Proxy-Server"},
    {"tsProxy", "btnProxyAktivieren", "Aktivieren", "Proxy-Einstellungen aktivieren"},
    {"tsNetzwerk", "ckDHCP", "DHCP", "Automatische Konfiguration per DHCP"},
    {"tsNetzwerk", "edAdresse", "Adresse:", "IP-Adresse mit Netmask"},
    {"tsNetzwerk", "edGateway", "Gateway:", "IP-Adresse des Gateways"},
    {"tsNetzwerk", "edDNS", "DNS:", "IP-Adresse des DNS"},
    {"tsNetzwerk", "btnNetzwerkAktivieren", "Aktivieren", "Netzwerk-Einstellungen aktivieren"},
    {"tsBoot", "btnReboot", "Reboot", "Virtuelle Maschine neu starten"},
    {"tsBoot", "btnShutDown", "Shutdown", "Virtuelle Maschine abschalten"},
};

TEST_F(WindowTest, PagesControlsCaptionsAndHints) {
  QTabWidget* pages = window().pageControl();
  ASSERT_EQ(pages->count(), 4);
  const char* pageNames[] = {"tsKonfiguration", "tsProxy", "tsNetzwerk", "tsBoot"};
  const char* pageCaptions[] = {"Konfiguration", "Proxy", "Netzwerk", "Boot"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pages->widget(i)->objectName(), pageNames[i]);
    EXPECT_EQ(pages->tabText(i), QString::fromUtf8(pageCaptions[i]));
  }
  for (const auto& c : kControls) {
    SCOPED_TRACE(c.name);
    QWidget* page = window().findChild<QWidget*>(c.page);
    ASSERT_NE(page, nullptr);
    QWidget* w = page->findChild<QWidget*>(c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->toolTip(), QString::fromUtf8(c.hint));
    EXPECT_EQ(captionOf(page, w), QString::fromUtf8(c.caption));
  }
  EXPECT_EQ(edit("edPasswort")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(edit("edProxyPasswort")->echoMode(), QLineEdit::Password);
  // Up to five digits; other characters are dropped as typed.
  QLineEdit* port = edit("edProxyPort");
  port->clear();
  port->setCursorPosition(0);
  port->insert("80a8x0123");
  EXPECT_EQ(port->text(), "80801");
}

}  // namespace
