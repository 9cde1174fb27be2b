/*
 * Holds the panels' German wording as inline constexpr pointers to string literals, plus one array
 * of them, so including units share one definition and nothing needs run-time setup or freeing.
 * The tables in containers.cpp take titles, menu captions and completion messages from here, and
 * applicationIndex() derives its range from Applikationen. Umlauts are UTF-8 bytes, so a consumer
 * has to decode the text as UTF-8, not Latin-1.
 */
#pragma once
// Texts of the service panels and the update-folders panel, byte for byte as the
// operator sees them (UTF-8). Typos are part of the product and stay.

namespace qh::paneltexts {

// State titles (accordion captions carry them plus the state suffix)
inline constexpr const char* TitleFirebird = "FirebirdSQL-Datenbank";
// The title carries a hyphen, while the container name in the spec table is "TLSProxy". Titles are
// display text only; scripts and docker get the container name.
inline constexpr const char* TitleTLSProxy = "TLS-Proxy";
inline constexpr const char* TitleVarnok = "Varnok-Serverkomponente";
inline constexpr const char* TitleVarnokWEB = "VarnokWEB";
inline constexpr const char* TitleFilora = "Filora-Dokumentenmanagement";
inline constexpr const char* TitleHttpApp = "HTTP-Applikation";
// agentSpec() and shellSpec() carry this title and the next one; both probe a systemd unit instead
// of a container.
inline constexpr const char* TitleAgent = "Service-Zugang";
inline constexpr const char* TitleShell = "SSH-Zugang";
inline constexpr const char* TitleUpdate = "Novalift-Verzeichnisse";

// Captions and hints shared by the container panels
inline constexpr const char* Starten = "Starten";
inline constexpr const char* StartenHint = "Dienst Einrichten / Starten";
inline constexpr const char* Beenden = "Beenden";
// The line break is part of the hint. Its second line promises that stopping keeps the data;
// losing it is announced only by AskRemove.
inline constexpr const char* BeendenHint = "Dienst beenden\nDaten bleiben erhalten";
inline constexpr const char* Funktionen = "Funktionen";
inline constexpr const char* FunktionenHint = "Ausführen verschiedener Funktionen für den Container";
inline constexpr const char* Daten = "Daten";
inline constexpr const char* DatenHint = "Ausführen von Funktionen zum Datenbereich des Containers";
inline constexpr const char* DataSichern = "Sichern";
inline constexpr const char* DataRestore = "Rücksicherung";
// Seven letters but eight bytes, since the umlaut takes two in UTF-8; measure such texts after
// decoding, not with strlen().
inline constexpr const char* DataRemove = "Löschen";
inline constexpr const char* Protokoll = "Protokoll";
inline constexpr const char* ProtokollHint = "Protokolldaten speichern";

// The six Menu captions fill the caption column of kMenuItems. Lookups there go by the enumerator,
// so rewording a caption does not affect which command is built.
inline constexpr const char* MenuBackup = "Backup";
inline constexpr const char* MenuRestore = "Restore";
inline constexpr const char* MenuUpdate = "Update";
inline constexpr const char* MenuBgJob = "Hintergrundjobs";
inline constexpr const char* MenuRestart = "Restart";
// Same wording as Protokoll above but a separate constant: this one reaches the menu through
// kMenuItems, and changing one leaves the other as it is.
inline constexpr const char* MenuProtokoll = "Protokoll";

// Questions
inline constexpr const char* AskStart = "Container (neu) erstellen?";
// Asks about stopping only. The backup and restore questions below also announce a stop, because
// there the container is halted before its data area is handled.
inline constexpr const char* AskStop = "Laufenden Container beenden?";
inline constexpr const char* AskBackup = "Container anhalten und Datenbereich sichern?";
inline constexpr const char* AskRestore = "Container anhalten und Datenbereich wiederherstellen?";
// The one question that announces the loss of data; keep that part of the wording if it is
// changed.
inline constexpr const char* AskRemove = "Container einschließlich Daten löschen?";

// Messages
inline constexpr const char* MsgBackup = "Backup-Aktion durchgeführt";
// Worded as done, yet shown whatever the command returned, so it is no proof of success. The same
// holds for the other messages in kMenuItems.
inline constexpr const char* MsgRestore = "Restore-Aktion durchgeführt";
inline constexpr const char* MsgUpdate = "Update-Aktivierung ausgeführt";
inline constexpr const char* MsgBgJob = "Hintergrundjobs ausgeführt";
inline constexpr const char* MsgRestart = "Dienste neu gestartet";
// The file name is spelled out in the text, so it has to follow any change to the name the log
// export uses.
inline constexpr const char* MsgProtokoll = "Containerprotokoll exportiert (Datei Docker.log)";
inline constexpr const char* MsgSicherung = "Sicherung abgeschlossen";
inline constexpr const char* MsgKeineSicherung = "Keine Sicherungsdatei vorhanden";
inline constexpr const char* MsgRuecksicherung = "Rücksicherung abgeschlossen";
inline constexpr const char* MsgDatenloeschung = "Datenlöschung abgeschlossen";
inline constexpr const char* MsgNotConnected = "Bitte zuerst das Konfigurationsverzteichnis verbinden";
// Refusals of the safe forms
inline constexpr const char* MsgBadDomain = "Ungültiger Domainname: ";
// Ends in a colon and a space so that the refused value can be appended directly.
inline constexpr const char* MsgBadFolder = "Ungültiges Verzeichnis: ";

// TVarnok
inline constexpr const char* GroupSMTP = "SMTP";
inline constexpr const char* LblSMTPHost = "Host:";
inline constexpr const char* HintSMTPHost = "Host-Name oder IP-Adresse des SMTP-Servers";
inline constexpr const char* LblSMTPPort = "Port:";
inline constexpr const char* HintSMTPPort = "Port-Nummer des SMTP-Servers";
inline constexpr const char* LblSMTPBenutzer = "Benutzer:";
inline constexpr const char* HintSMTPBenutzer = "Benutername für die Anmeldung am SMTP-Server";
inline constexpr const char* LblSMTPPasswort = "Passwort:";
inline constexpr const char* HintSMTPPasswort = "Passwort für die Anmeldung am SMTP-Server";
inline constexpr const char* LblSMTPAbsender = "Absender:";
inline constexpr const char* HintSMTPAbsender = "Absenderadresse für den E-Mail-Versand";
inline constexpr const char* Speichern = "Speichern";
inline constexpr const char* HintSMTPSpeichern = "Speichern der SMTP-Konfiguration";
inline constexpr const char* ChkNovalift = "Novalift stilllegen";
// The two adjacent literals join into one string, so the \n at the end of the first is the only
// break between them. Setting the option turns automatic updates off and leaves matching the
// clients to the operator.
inline constexpr const char* HintNovalift =
    "Der Container erhält dann keine automatischen Updates.\n"
    "Updates müssen dann von Hand passend zu den Clients eingespielt werden.";

// TVarnokWEB / THttpApp
inline constexpr const char* ChkHTTPExtern = "HTTP extern erreichbar";
// The hint states a condition between two panels: the exposed HTTP port does not work while the
// TLS proxy is in use.
inline constexpr const char* HintHTTPExternWeb =
    "Soll der HTTP-Port von VarnokWEB herausgeführt werden?\n"
    "Funktioniert nicht, wenn der TLS-Proxy verwendet wird";
// Differs from the hint above only in naming the application instead of VarnokWEB; a change to the
// TLS proxy condition belongs in both.
inline constexpr const char* HintHTTPExternApp =
    "Soll der HTTP-Port der Applikation herausgeführt werden?\n"
    "Funktioniert nicht, wenn der TLS-Proxy verwendet wird";
inline constexpr const char* LblTLSDomain = "Domainname für den TLS-Proxy:";
inline constexpr const char* HintTLSDomainWeb = "Domainname, den der TLS-Proxy auf VarnokWEB umleiten soll";
inline constexpr const char* HintTLSDomainApp = "Domainname, den der TLS-Proxy auf die Applikation umleiten soll";
inline constexpr const char* LblVarnokServer = "Datenbankserver Varnok:";
// Tells the operator that an empty field is a valid entry and means the local server component, so
// empty must not be treated as missing input.
inline constexpr const char* HintVarnokServer =
    "Name des Rechners mit der Varnok-Serverkomponente.\n"
    "Wenn die lokale Serverkomponente verwendet wird, bleibt das Feld frei.";
inline constexpr const char* HintDomainSpeichern = "Domainangabe aktivieren";
inline constexpr const char* LblApplikation = "Anwendung:";
inline constexpr const char* HintApplikation = "Wählen Sie die Anwendung aus";
// Config.ini stores the position in this list, so order is data: 0 is the first entry and 3 the
// last. Append new entries at the end. Inserting one at the front would make a stored 2 show
// "Brisel-Ostwelk" instead of "Brisel-Evolution". It must stay an array, as applicationIndex()
// counts entries with sizeof.
inline constexpr const char* Applikationen[] = {"Varnok-Flüchtlinge", "Brisel-Ostwelk", "Brisel-Evolution",
                                                "Brisel-OGS"};
inline constexpr const char* LblDBServer = "DB-Server:";
// Here too an empty field has a meaning: the internal database server.
inline constexpr const char* HintDBServer = "Name des Datenbankservers.\nFreilassen um den internen Server anzusprechen";
inline constexpr const char* LblMandant = "Mandant:";
inline constexpr const char* HintMandant = "Name des zu verwendenden Mandanten";

// TAgentConfig / TShellConfig
inline constexpr const char* LblAgentName = "Name der Installation:";
// The name asked for here is what installCommand() trims and passes to the agent's install script;
// the shell's script takes none.
inline constexpr const char* HintAgentName =
    "Geben Sie hier einen Namen an, mit dem die Installation identifiziert werden kann. \n"
    "Der Name sollte in jeden Fall den Name Ihrer Organisation enthalten,";
inline constexpr const char* Einrichten = "Einrichten";
inline constexpr const char* Entfernen = "Entfernen";
inline constexpr const char* HintAgentEinrichten = "Service-Zugang einrichten";
inline constexpr const char* HintAgentEntfernen = "Service-Zugang entfernen";
inline constexpr const char* HintShellEinrichten = "SSH-Zugang einrichten";
inline constexpr const char* HintShellEntfernen = "SSH-Zugang entfernen";

// TUpdateConfig
inline constexpr const char* ColVerzeichnis = "Verzeichnis";
inline constexpr const char* ColProgramm = "Programm";
inline constexpr const char* Neu = "Neu";
inline constexpr const char* HintNeu = "Weitere Zeile hinzufügen";
// Same text as DataRemove, but here it concerns a marked row, not a container's data.
inline constexpr const char* Loeschen = "Löschen";
inline constexpr const char* HintLoeschen = "Markierte zeile löschen";
inline constexpr const char* HintUpdSpeichern = "Eintragungen speichern";
inline constexpr const char* Updaten = "Updaten";
inline constexpr const char* HintUpdaten = "Programmverzeichnisse jetzt aktualisieren";
// The angle brackets are literal characters and set the "none" entry apart from a real name.
inline constexpr const char* Keines = "<keines>";

}  // namespace qh::paneltexts
