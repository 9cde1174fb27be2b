#pragma once
// Texts of the service panels and the update-folders panel, byte for byte as the
// operator sees them (UTF-8). Typos are part of the product and stay.

namespace qh::paneltexts {

// State titles (accordion captions carry them plus the state suffix)
inline constexpr const char* kTitleFirebird = "FirebirdSQL-Datenbank";
inline constexpr const char* kTitleTLSProxy = "TLS-Proxy";
inline constexpr const char* kTitleVarnok = "Varnok-Serverkomponente";
inline constexpr const char* kTitleVarnokWEB = "VarnokWEB";
inline constexpr const char* kTitleFilora = "Filora-Dokumentenmanagement";
inline constexpr const char* kTitleHttpApp = "HTTP-Applikation";
inline constexpr const char* kTitleAgent = "Service-Zugang";
inline constexpr const char* kTitleShell = "SSH-Zugang";
inline constexpr const char* kTitleUpdate = "Novalift-Verzeichnisse";

// Captions and hints shared by the container panels
inline constexpr const char* kStarten = "Starten";
inline constexpr const char* kStartenHint = "Dienst Einrichten / Starten";
inline constexpr const char* kBeenden = "Beenden";
inline constexpr const char* kBeendenHint = "Dienst beenden\nDaten bleiben erhalten";
inline constexpr const char* kFunktionen = "Funktionen";
inline constexpr const char* kFunktionenHint = "Ausführen verschiedener Funktionen für den Container";
inline constexpr const char* kDaten = "Daten";
inline constexpr const char* kDatenHint = "Ausführen von Funktionen zum Datenbereich des Containers";
inline constexpr const char* kDataSichern = "Sichern";
inline constexpr const char* kDataRestore = "Rücksicherung";
inline constexpr const char* kDataRemove = "Löschen";
inline constexpr const char* kProtokoll = "Protokoll";
inline constexpr const char* kProtokollHint = "Protokolldaten speichern";

inline constexpr const char* kMenuBackup = "Backup";
inline constexpr const char* kMenuRestore = "Restore";
inline constexpr const char* kMenuUpdate = "Update";
inline constexpr const char* kMenuBgJob = "Hintergrundjobs";
inline constexpr const char* kMenuRestart = "Restart";
inline constexpr const char* kMenuProtokoll = "Protokoll";

// Questions
inline constexpr const char* kAskStart = "Container (neu) erstellen?";
inline constexpr const char* kAskStop = "Laufenden Container beenden?";
inline constexpr const char* kAskBackup = "Container anhalten und Datenbereich sichern?";
inline constexpr const char* kAskRestore = "Container anhalten und Datenbereich wiederherstellen?";
inline constexpr const char* kAskRemove = "Container einschließlich Daten löschen?";

// Messages
inline constexpr const char* kMsgBackup = "Backup-Aktion durchgeführt";
inline constexpr const char* kMsgRestore = "Restore-Aktion durchgeführt";
inline constexpr const char* kMsgUpdate = "Update-Aktivierung ausgeführt";
inline constexpr const char* kMsgBgJob = "Hintergrundjobs ausgeführt";
inline constexpr const char* kMsgRestart = "Dienste neu gestartet";
inline constexpr const char* kMsgProtokoll = "Containerprotokoll exportiert (Datei Docker.log)";
inline constexpr const char* kMsgSicherung = "Sicherung abgeschlossen";
inline constexpr const char* kMsgKeineSicherung = "Keine Sicherungsdatei vorhanden";
inline constexpr const char* kMsgRuecksicherung = "Rücksicherung abgeschlossen";
inline constexpr const char* kMsgDatenloeschung = "Datenlöschung abgeschlossen";
inline constexpr const char* kMsgNotConnected = "Bitte zuerst das Konfigurationsverzteichnis verbinden";
// Refusals of the safe forms
inline constexpr const char* kMsgBadDomain = "Ungültiger Domainname: ";
inline constexpr const char* kMsgBadFolder = "Ungültiges Verzeichnis: ";

// TVarnok
inline constexpr const char* kGroupSMTP = "SMTP";
inline constexpr const char* kLblSMTPHost = "Host:";
inline constexpr const char* kHintSMTPHost = "Host-Name oder IP-Adresse des SMTP-Servers";
inline constexpr const char* kLblSMTPPort = "Port:";
inline constexpr const char* kHintSMTPPort = "Port-Nummer des SMTP-Servers";
inline constexpr const char* kLblSMTPBenutzer = "Benutzer:";
inline constexpr const char* kHintSMTPBenutzer = "Benutername für die Anmeldung am SMTP-Server";
inline constexpr const char* kLblSMTPPasswort = "Passwort:";
inline constexpr const char* kHintSMTPPasswort = "Passwort für die Anmeldung am SMTP-Server";
inline constexpr const char* kLblSMTPAbsender = "Absender:";
inline constexpr const char* kHintSMTPAbsender = "Absenderadresse für den E-Mail-Versand";
inline constexpr const char* kSpeichern = "Speichern";
inline constexpr const char* kHintSMTPSpeichern = "Speichern der SMTP-Konfiguration";
inline constexpr const char* kChkNovalift = "Novalift stilllegen";
inline constexpr const char* kHintNovalift =
    "Der Container erhält dann keine automatischen Updates.\n"
    "Updates müssen dann von Hand passend zu den Clients eingespielt werden.";

// TVarnokWEB / THttpApp
inline constexpr const char* kChkHTTPExtern = "HTTP extern erreichbar";
inline constexpr const char* kHintHTTPExternWeb =
    "Soll der HTTP-Port von VarnokWEB herausgeführt werden?\n"
    "Funktioniert nicht, wenn der TLS-Proxy verwendet wird";
inline constexpr const char* kHintHTTPExternApp =
    "Soll der HTTP-Port der Applikation herausgeführt werden?\n"
    "Funktioniert nicht, wenn der TLS-Proxy verwendet wird";
inline constexpr const char* kLblTLSDomain = "Domainname für den TLS-Proxy:";
inline constexpr const char* kHintTLSDomainWeb = "Domainname, den der TLS-Proxy auf VarnokWEB umleiten soll";
inline constexpr const char* kHintTLSDomainApp = "Domainname, den der TLS-Proxy auf die Applikation umleiten soll";
inline constexpr const char* kLblVarnokServer = "Datenbankserver Varnok:";
inline constexpr const char* kHintVarnokServer =
    "Name des Rechners mit der Varnok-Serverkomponente.\n"
    "Wenn die lokale Serverkomponente verwendet wird, bleibt das Feld frei.";
inline constexpr const char* kHintDomainSpeichern = "Domainangabe aktivieren";
inline constexpr const char* kLblApplikation = "Anwendung:";
inline constexpr const char* kHintApplikation = "Wählen Sie die Anwendung aus";
inline constexpr const char* kApplikationen[] = {"Varnok-Flüchtlinge", "Brisel-Ostwelk", "Brisel-Evolution",
                                                 "Brisel-OGS"};
inline constexpr const char* kLblDBServer = "DB-Server:";
inline constexpr const char* kHintDBServer =
    "Name des Datenbankservers.\nFreilassen um den internen Server anzusprechen";
inline constexpr const char* kLblMandant = "Mandant:";
inline constexpr const char* kHintMandant = "Name des zu verwendenden Mandanten";

// TAgentConfig / TShellConfig
inline constexpr const char* kLblAgentName = "Name der Installation:";
inline constexpr const char* kHintAgentName =
    "Geben Sie hier einen Namen an, mit dem die Installation identifiziert werden kann. \n"
    "Der Name sollte in jeden Fall den Name Ihrer Organisation enthalten,";
inline constexpr const char* kEinrichten = "Einrichten";
inline constexpr const char* kEntfernen = "Entfernen";
inline constexpr const char* kHintAgentEinrichten = "Service-Zugang einrichten";
inline constexpr const char* kHintAgentEntfernen = "Service-Zugang entfernen";
inline constexpr const char* kHintShellEinrichten = "SSH-Zugang einrichten";
inline constexpr const char* kHintShellEntfernen = "SSH-Zugang entfernen";

// TUpdateConfig
inline constexpr const char* kColVerzeichnis = "Verzeichnis";
inline constexpr const char* kColProgramm = "Programm";
inline constexpr const char* kNeu = "Neu";
inline constexpr const char* kHintNeu = "Weitere Zeile hinzufügen";
inline constexpr const char* kLoeschen = "Löschen";
inline constexpr const char* kHintLoeschen = "Markierte zeile löschen";
inline constexpr const char* kHintUpdSpeichern = "Eintragungen speichern";
inline constexpr const char* kUpdaten = "Updaten";
inline constexpr const char* kHintUpdaten = "Programmverzeichnisse jetzt aktualisieren";
inline constexpr const char* kKeines = "<keines>";

}  // namespace qh::paneltexts
