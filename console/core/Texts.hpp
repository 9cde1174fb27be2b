/*
 * Holds the German wording of the window as pointers to string literals, which live as long as the
 * program, so a caller may keep them without copying. Being inline constexpr, each constant is one
 * object shared by the translation units that include the header. Most constants are whole texts,
 * while a few are only the beginning or the end of one and are shaped to be joined with a name, a
 * path or a caption. In those, the blank at the edge is part of the text. None has a placeholder,
 * so they must not be treated as format strings.
 */
#pragma once

// German texts of the main window and the shared operations, byte for byte.
// UTF-8; QString::fromUtf8 in the UI.

namespace qh::texts {

// Window
inline constexpr const char* kWindowCaption = "Server-Steuerung";
inline constexpr const char* kConfirmCaption = "Quayhand";
inline constexpr const char* kButtonOk = "OK";
inline constexpr const char* kButtonYes = "Ja";
inline constexpr const char* kButtonNo = "Nein";
inline constexpr const char* kErrorCaption = "Fehler";

// Pages
inline constexpr const char* kPageKonfiguration = "Konfiguration";
inline constexpr const char* kPageProxy = "Proxy";
inline constexpr const char* kPageNetzwerk = "Netzwerk";
inline constexpr const char* kPageBoot = "Boot";

// Page "Konfiguration"
inline constexpr const char* kLblServer = "Server:";
inline constexpr const char* kHintServer = "Name oder IP-Adresse des Servers, auf dem die Datenfreigabe liegt";
inline constexpr const char* kLblFreigabe = "Freigabe:";
inline constexpr const char* kHintFreigabe = "Name der Datenfreigabe";
inline constexpr const char* kLblBenutzer = "Benutzer:";
// An umlaut takes two bytes in UTF-8, so strlen counts more than the visible letters: "für" is
// three letters but four bytes. Reading the text as Latin-1 would show two wrong characters for
// each umlaut.
inline constexpr const char* kHintBenutzer = "Benutername für die Anmeldung am Dateiserver";
inline constexpr const char* kLblPasswort = "Passwort:";
inline constexpr const char* kHintPasswort = "Passwort für die Anmeldung am Dateiserver";
inline constexpr const char* kLblDomain = "Domain:";
inline constexpr const char* kHintDomain = "Domainname für die Anmeldung am Dateiserver";
inline constexpr const char* kLblPfad = "Pfad:";
inline constexpr const char* kChkV1 = "CIFS 1.0";
inline constexpr const char* kHintV1 =
    "Dieser Schalter muss nur für sehr alte Server aktiviert werden, normalerweise bleibt er deaktiviert";
inline constexpr const char* kBtVerbinden = "Verbinden";
inline constexpr const char* kHintVerbinden = "Verbindung zum Dateiserver herstellen";

// Page "Proxy"
inline constexpr const char* kLblHost = "Host:";
inline constexpr const char* kHintProxyHost = "Host-Name oder IP-Adresse des Proxy-Servers";
inline constexpr const char* kLblPort = "Port:";
inline constexpr const char* kHintProxyPort = "Port-Nummer des Proxy-Servers";
// User and password hints exist twice because they name the server the login is for, the file
// server above and the proxy here. The labels "Benutzer:" and "Passwort:" name no server and exist
// once.
inline constexpr const char* kHintProxyBenutzer = "Benutername für die Anmeldung am Proxy-Server";
inline constexpr const char* kHintProxyPasswort = "Passwort für die Anmeldung am Proxy-Server";
inline constexpr const char* kBtAktivieren = "Aktivieren";
inline constexpr const char* kHintProxyAktivieren = "Proxy-Einstellungen aktivieren";

// Page "Netzwerk"
inline constexpr const char* kChkDHCP = "DHCP";
inline constexpr const char* kHintDHCP = "Automatische Konfiguration per DHCP";
inline constexpr const char* kLblAdresse = "Adresse:";
// Asks for address and netmask together in one text, as there is no separate label for the mask.
inline constexpr const char* kHintAdresse = "IP-Adresse mit Netmask";
inline constexpr const char* kLblGateway = "Gateway:";
inline constexpr const char* kHintGateway = "IP-Adresse des Gateways";
inline constexpr const char* kLblDNS = "DNS:";
inline constexpr const char* kHintDNS = "IP-Adresse des DNS";
// Only the hint is specific to this page. The neutral button text "Aktivieren" is defined once,
// with the proxy texts.
inline constexpr const char* kHintNetzwerkAktivieren = "Netzwerk-Einstellungen aktivieren";

// Page "Boot"
inline constexpr const char* kBtReboot = "Reboot";
inline constexpr const char* kHintReboot = "Virtuelle Maschine neu starten";
inline constexpr const char* kBtShutDown = "Shutdown";
inline constexpr const char* kHintShutDown = "Virtuelle Maschine abschalten";

// Accordion captions at creation, in the order of creation
inline constexpr const char* kCapFirebird = "FirebirdSQL-Datenbank";
inline constexpr const char* kCapTLSProxy = "TLS-Proxy";
inline constexpr const char* kCapVarnok = "Varnok-Serverkomponente";
// The one caption of the six containers that differs from the panel's title: ContainerInfoTest
// expects "VarnokWEB" as title but "VarnokWEB-Server" at creation. Changing one does not change
// the other.
inline constexpr const char* kCapVarnokWEB = "VarnokWEB-Server";
inline constexpr const char* kCapFilora = "Filora-Dokumentenmanagement";
inline constexpr const char* kCapHttpApp = "HTTP-Applikation";
inline constexpr const char* kCapUpdate = "Novalift-Verzeichnisse";
// This caption and the next belong to services of the machine, probed with systemctl, and not to
// containers.
inline constexpr const char* kCapAgent = "Service-Zugang";
inline constexpr const char* kCapShell = "SSH-Zugang";

// State suffixes of SetFrameState
inline constexpr const char* kAktiv = " (aktiv)";
// The leading blank separates the suffix from the caption before it: "TLS-Proxy" and this text
// give "TLS-Proxy (inaktiv)".
inline constexpr const char* kInaktiv = " (inaktiv)";

// Messages
inline constexpr const char* kMsgServerFehlt = "Bitte Servernamen angeben";
// Ends in a colon and a blank so that the server name can follow directly.
inline constexpr const char* kMsgServerUnaufloesbar = "Der Servername kann nicht aufgelöst werden: ";
inline constexpr const char* kMsgFreigabeFehlt = "Bitte den Namen der Freigabe angeben";
inline constexpr const char* kMsgBenutzerFehlt = "Bitte den Namen des Benutzers angeben";
// Server, share, user and password each have a text for a missing entry. The domain has none.
inline constexpr const char* kMsgPasswortFehlt = "Bitte das Passwort des Benutzers angeben";
inline constexpr const char* kMsgMountFehler = "Die Freigabe kann nicht eingebunden werden";
inline constexpr const char* kMsgErstVerbinden = "Bitte zunächst mit der Konfigurations-Freigabe verbinden";
inline constexpr const char* kMsgProxyFehler = "Die Proxy-Angaben sind nicht in Ordnung";
// An open sentence that needs the file name after it. Without one it breaks off at "in ".
inline constexpr const char* kMsgSpeicherFehler = "Fehler beim Speichern der Konfiguration in ";
// A value with a line break for an ini file (refused before writing).
inline constexpr const char* kMsgZeilenumbruch = "Zeilenumbrüche sind nicht erlaubt: ";
// A write below the share that a link would lead outside it.
inline constexpr const char* kMsgAusserhalb = "Pfad außerhalb der Freigabe: ";

// Fixed values
inline constexpr const char* kQuayhandRelease = "2023";

}  // namespace qh::texts
