// Every named control of the nine panels with its caption or label and its
// hint, byte for byte (typos, trailing blanks and commas included).
#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include "console/tests/ui/PanelTest.hpp"
#include "console/ui/f_filora.hpp"
#include "console/ui/f_firebird.hpp"
#include "console/ui/f_httpapp.hpp"
#include "console/ui/f_meshagent.hpp"
#include "console/ui/f_shell.hpp"
#include "console/ui/f_tlsproxy.hpp"
#include "console/ui/f_update.hpp"
#include "console/ui/f_varnok.hpp"
#include "console/ui/f_varnokweb.hpp"

using namespace qh;

namespace {

using qh::test::PanelTest;

struct ControlCase {
  const char* panel;    // class name
  const char* name;     // object name
  const char* caption;  // button or box text, group title, or the text of the label naming the field
  const char* hint;     // "" = none
};

constexpr const char* kTwoLines = "\x01";  // a hint of two lines in our own words

const ControlCase kControls[] = {
    {"TFirebird", "bStarten", "Starten", "Dienst Einrichten / Starten"},
    {"TFirebird", "bBeenden", "Beenden", "Dienst beenden\nDaten bleiben erhalten"},
    {"TFirebird", "bFunktionen", "Funktionen", "Ausführen verschiedener Funktionen für den Container"},
    {"TFirebird", "bDaten", "Daten", "Ausführen von Funktionen zum Datenbereich des Containers"},
    {"TTLSProxy", "bBeenden1", "Protokoll", "Protokolldaten speichern"},
    {"TVarnok", "gSMTP", "SMTP", ""},
    {"TVarnok", "edSMTPHost", "Host:", "Host-Name oder IP-Adresse des SMTP-Servers"},
    {"TVarnok", "edSMTPPort", "Port:", "Port-Nummer des SMTP-Servers"},
    {"TVarnok", "edSMTPBenutzer", "Benutzer:", "Benutername für die Anmeldung am SMTP-Server"},
    {"TVarnok", "edSMTPPasswort", "Passwort:", "Passwort für die Anmeldung am SMTP-Server"},
    {"TVarnok", "edSMTPAbsender", "Absender:", "Absenderadresse für den E-Mail-Versand"},
    {"TVarnok", "bSpeichern", "Speichern", "Speichern der SMTP-Konfiguration"},
    {"TVarnok", "chkNovalift", "Novalift stilllegen", kTwoLines},
    {"TVarnokWEB", "chkHTTPExtern", "HTTP extern erreichbar",
     "Soll der HTTP-Port von VarnokWEB herausgeführt werden?\nFunktioniert nicht, wenn der TLS-Proxy verwendet wird"},
    {"TVarnokWEB", "chkNovalift", "Novalift stilllegen", ""},
    {"TVarnokWEB", "edTLSDomain",
     "Domainname für den TLS-Proxy:", "Domainname, den der TLS-Proxy auf VarnokWEB umleiten soll"},
    {"TVarnokWEB", "edVarnokServer", "Datenbankserver Varnok:",
     "Name des Rechners mit der Varnok-Serverkomponente.\nWenn die lokale Serverkomponente verwendet wird, bleibt das "
     "Feld frei."},
    {"TVarnokWEB", "bProxy", "Speichern", "Domainangabe aktivieren"},
    {"THttpApp", "chkHTTPExtern", "HTTP extern erreichbar",
     "Soll der HTTP-Port der Applikation herausgeführt werden?\nFunktioniert nicht, wenn der TLS-Proxy verwendet wird"},
    {"THttpApp", "edTLSDomain",
     "Domainname für den TLS-Proxy:", "Domainname, den der TLS-Proxy auf die Applikation umleiten soll"},
    {"THttpApp", "bSpeichern", "Speichern", "Domainangabe aktivieren"},
    {"THttpApp", "cmbApplikation", "Anwendung:", "Wählen Sie die Anwendung aus"},
    {"THttpApp", "edServer",
     "DB-Server:", "Name des Datenbankservers.\nFreilassen um den internen Server anzusprechen"},
    {"THttpApp", "edMandant", "Mandant:", "Name des zu verwendenden Mandanten"},
    {"THttpApp", "bBeenden1", "Protokoll", "Protokolldaten speichern"},
    {"TAgentConfig", "edName", "Name der Installation:",
     "Geben Sie hier einen Namen an, mit dem die Installation identifiziert werden kann. \n"
     "Der Name sollte in jeden Fall den Name Ihrer Organisation enthalten,"},
    {"TAgentConfig", "btnEinrichten", "Einrichten", "Service-Zugang einrichten"},
    {"TAgentConfig", "btnEntfernen", "Entfernen", "Service-Zugang entfernen"},
    {"TShellConfig", "btnEinrichten", "Einrichten", "SSH-Zugang einrichten"},
    {"TShellConfig", "btnEntfernen", "Entfernen", "SSH-Zugang entfernen"},
    {"TUpdateConfig", "btnNeu", "Neu", "Weitere Zeile hinzufügen"},
    {"TUpdateConfig", "btnLoeschen", "Löschen", "Markierte zeile löschen"},
    {"TUpdateConfig", "btnSpeichern", "Speichern", "Eintragungen speichern"},
    {"TUpdateConfig", "btnUpdaten", "Updaten", "Programmverzeichnisse jetzt aktualisieren"},
};

class PanelControlsTest : public PanelTest {
 protected:
  TPanel* panel(const std::string& cls) {
    auto& p = panels_[cls];
    if (!p) {
      const std::map<std::string, std::function<TPanel*()>> make{
          {"TFirebird", [&] { return new TFirebird(session_, host_); }},
          {"TTLSProxy", [&] { return new TTLSProxy(session_, host_); }},
          {"TVarnok", [&] { return new TVarnok(session_, host_); }},
          {"TVarnokWEB", [&] { return new TVarnokWEB(session_, host_); }},
          {"TFilora", [&] { return new TFilora(session_, host_); }},
          {"THttpApp", [&] { return new THttpApp(session_, host_); }},
          {"TAgentConfig", [&] { return new TAgentConfig(session_, host_); }},
          {"TShellConfig", [&] { return new TShellConfig(session_, host_); }},
          {"TUpdateConfig", [&] { return new TUpdateConfig(session_, host_); }},
      };
      p.reset(make.at(cls)());
    }
    return p.get();
  }

 private:
  std::map<std::string, std::unique_ptr<TPanel>> panels_;
};

TEST_F(PanelControlsTest, CaptionsLabelsAndHints) {
  for (const ControlCase& c : kControls) {
    SCOPED_TRACE(std::string(c.panel) + " " + c.name);
    TPanel* p = panel(c.panel);
    QWidget* w = p->findChild<QWidget*>(QString::fromLatin1(c.name));
    ASSERT_NE(w, nullptr);
    const std::string hint = w->toolTip().toStdString();
    if (c.hint == kTwoLines)
      EXPECT_EQ(std::count(hint.begin(), hint.end(), '\n'), 1) << hint;
    else
      EXPECT_EQ(hint, c.hint);
    EXPECT_EQ(qh::test::captionOf(p, w).toStdString(), c.caption);
  }
}

TEST_F(PanelControlsTest, ApplicationListAndGridTitles) {
  auto* apps = panel("THttpApp")->findChild<QComboBox*>("cmbApplikation");
  ASSERT_NE(apps, nullptr);
  QStringList entries;
  for (int i = 0; i < apps->count(); ++i) entries << apps->itemText(i);
  EXPECT_EQ(entries,
            (QStringList{QString::fromUtf8("Varnok-Flüchtlinge"), "Brisel-Ostwelk", "Brisel-Evolution", "Brisel-OGS"}));

  auto* grid = panel("TUpdateConfig")->findChild<QTableWidget*>("sgUpdate");
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->columnCount(), 2);
  EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Verzeichnis");
  EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "Programm");
}

}  // namespace
