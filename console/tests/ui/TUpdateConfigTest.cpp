// The update-folders panel on real widgets: the grid, saving into Config.ini and
// the folders' Novalift.ini files, the client update, and the refused folders.
#include <filesystem>

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "console/core/IniFile.hpp"
#include "console/tests/ui/PanelTest.hpp"
#include "console/ui/f_update.hpp"

using namespace qh;

namespace {

using qh::test::PanelTest;
using Lines = std::vector<std::string>;

const std::string kProxy = "[Proxy]\nHost=proxy.lan\nPort=3128\nLogin=u\nPassword=geheim\n";

class UpdatePanelTest : public PanelTest {
 protected:
  QTableWidget* grid() { return panel_.findChild<QTableWidget*>("sgUpdate"); }
  QPushButton* button(const char* name) { return panel_.findChild<QPushButton*>(name); }
  void addRow(const std::string& folder, const std::string& program) {
    button("btnNeu")->click();
    const int r = grid()->rowCount() - 1;
    grid()->item(r, 0)->setText(QString::fromStdString(folder));
    grid()->item(r, 1)->setText(QString::fromStdString(program));
  }

  TUpdateConfig panel_{session_, host_};
};

TEST_F(UpdatePanelTest, SaveWritesTheListAndPreparesEveryFolder) {
  connectShare(kProxy + "\n[UPDATER]\nAnzahl=3\nDir_1=alt\nPrg_1=Skaldo\nDir_3=weg\n");
  root_.write("/Quayhand/config/Schule/Varnok/Novalift.ini", "[Prg]\nSkaldo=2013\n\n[Versions]\nSkaldo=1.0\n");
  addRow("Schule\\Varnok", "Varnok");
  addRow("Schule/Varnok", "Lesmar");  // same folder: keys add up in one file
  addRow("", "<keines>");             // the file lies directly in the config folder
  addRow("..\\..\\etc", "Varnok");    // would leave the share: refused
  addRow("Tools", "Eigenes Programm");
  dialogs_.expectMessage("Ungültiges Verzeichnis: ../../etc");
  button("btnSpeichern")->click();

  EXPECT_EQ(configIni(), kProxy +
                             "\n[UPDATER]\nAnzahl=5\nDir_1=Schule/Varnok\nPrg_1=Varnok\nDir_2=Schule/Varnok\n"
                             "Prg_2=Lesmar\nDir_3=\nPrg_3=<keines>\nDir_4=../../etc\nPrg_4=Varnok\nDir_5=Tools\n"
                             "Prg_5=Eigenes Programm\n");
  EXPECT_EQ(root_.read("/Quayhand/config/Schule/Varnok/Novalift.ini"),
            "[Prg]\nSkaldo=2013\nVarnok=2016\nLesmar15=2019\n\n[Versions]\nSkaldo=1.0\n\n[Config]\nNoClientRun=1\n\n" +
                kProxy);
  EXPECT_EQ(root_.read("/Quayhand/config/Novalift.ini"), "[Config]\nNoClientRun=1\n\n" + kProxy);
  EXPECT_EQ(root_.read("/Quayhand/config/Tools/Novalift.ini"), "[Config]\nNoClientRun=1\n\n" + kProxy);
  EXPECT_EQ(root_.mode("/Quayhand/config/Tools/Novalift.ini"), 0600u) << "it holds the proxy password";
  EXPECT_FALSE(root_.exists("/etc/Novalift.ini"));
  EXPECT_FALSE(root_.exists("/Quayhand/etc"));
  EXPECT_EQ(grid()->item(0, 0)->text().toStdString(), "Schule\\Varnok") << "the grid keeps what was typed";
  EXPECT_EQ(journal_.take(), (Lines{"message Ungültiges Verzeichnis: ../../etc"}));
}

TEST_F(UpdatePanelTest, EmptyGridSavesOnlyTheCount) {
  connectShare(kProxy + "\n[UPDATER]\nAnzahl=1\nDir_1=a\nPrg_1=Varnok\n");
  root_.mkdir("/Quayhand/config/a");
  button("btnSpeichern")->click();
  EXPECT_EQ(configIni(), kProxy + "\n[UPDATER]\nAnzahl=0\n");
  EXPECT_FALSE(root_.exists("/Quayhand/config/Novalift.ini"));
  EXPECT_FALSE(root_.exists("/Quayhand/config/a/Novalift.ini"));
  EXPECT_TRUE(journal_.entries().empty());
}

TEST_F(UpdatePanelTest, UpdatenSavesFirstAndRunsTheClientUpdateEvenWithoutShare) {
  addRow("a", "Kestrup");
  button("btnSpeichern")->click();  // no share: nothing, no message
  button("btnUpdaten")->click();
  EXPECT_FALSE(root_.exists("/Quayhand/config"));
  EXPECT_EQ(journal_.take(), (Lines{"run /Quayhand/client_update.sh"}));

  connectShare(kProxy);
  std::string atScript;
  runner_.onRun("/Quayhand/client_update.sh",
                [&](const qh::Command&) { atScript = root_.read("/Quayhand/config/a/Novalift.ini"); });
  button("btnUpdaten")->click();
  EXPECT_EQ(atScript, "[Prg]\nKestrup=2023\n\n[Config]\nNoClientRun=1\n\n" + kProxy);
  EXPECT_EQ(journal_.take(), (Lines{"run /Quayhand/client_update.sh"}));
}

TEST_F(UpdatePanelTest, FolderThatCannotBeCreatedStopsTheLoopAndKeepsConfigOnDisk) {
  const std::string config = kProxy + "\n[UPDATER]\nAnzahl=1\nDir_1=alt\nPrg_1=Skaldo\n";
  connectShare(config);
  root_.write("/Quayhand/config/blocked", "a file, not a folder");
  addRow("blocked", "Varnok");
  addRow("fine", "Varnok");
  dialogs_.expectError("");
  button("btnUpdaten")->click();  // the save fails, so the client update does not start
  EXPECT_EQ(configIni(), config);
  ASSERT_NE(session_.ConfigIni(), nullptr);
  EXPECT_EQ(session_.ConfigIni()->text(), config) << "no half-written UPDATER left in memory";
  EXPECT_FALSE(root_.exists("/Quayhand/config/fine"));
  EXPECT_EQ(journal_.starting("run").size(), 0u);
  EXPECT_EQ(grid()->rowCount(), 2);
}

TEST_F(UpdatePanelTest, LinkOnTheShareCannotLeadTheWriteOutside) {
  connectShare(kProxy);
  root_.mkdir("/outside");
  std::filesystem::create_directory_symlink(root_.path("/outside"), root_.path("/Quayhand/config/out"));
  addRow("out", "Varnok");
  dialogs_.expectError("");
  button("btnSpeichern")->click();
  EXPECT_FALSE(root_.exists("/outside/Novalift.ini"));
  EXPECT_EQ(configIni(), kProxy);
}

TEST_F(UpdatePanelTest, LoeschenAsksForTheCurrentRowOnly) {
  button("btnLoeschen")->click();  // no folder row: nothing happens
  EXPECT_TRUE(journal_.entries().empty());
  addRow("a\\b", "Varnok");
  addRow("c", "Skaldo");
  EXPECT_EQ(grid()->currentRow(), 0) << "the first folder row is current";
  dialogs_.expectConfirm("Zeile \"a\\b\" löschen?", false).expectConfirm("Zeile \"a\\b\" löschen?", true);
  button("btnLoeschen")->click();
  EXPECT_EQ(grid()->rowCount(), 2);
  button("btnLoeschen")->click();
  ASSERT_EQ(grid()->rowCount(), 1);
  EXPECT_EQ(grid()->item(0, 0)->text(), QStringLiteral("c"));
}

TEST_F(UpdatePanelTest, LoadConfigStateAndUpdateProxy) {
  connectShare(kProxy +
               "\n[UPDATER]\nAnzahl=5\nDir_1=a\nPrg_1=Varnok\nDir_2=../../etc\nDir_3=leer\nPrg_3=Skaldo\nDir_5=c\\d\n");
  root_.write("/Quayhand/config/a/Novalift.ini", "[Prg]\nVarnok=2016\n");
  // UpdateProxy takes Dir_i as stored: a hand-written "\" names another folder than "/".
  root_.write("/Quayhand/config/c/d/Novalift.ini", "[Prg]\nX=1\n");
  root_.write("/etc/Novalift.ini", "[Prg]\nX=1\n");
  root_.write("/Quayhand/config/b/Novalift.ini", "[Prg]\nX=1\n");
  addRow("b", "Varnok");  // replaced by loading
  panel_.StatusUpdate();
  panel_.LoadConfig();
  EXPECT_EQ(journal_.take(), (Lines{"state Novalift-Verzeichnisse (aktiv)"})) << "loading sets no state";
  ASSERT_EQ(grid()->rowCount(), 5);
  EXPECT_EQ(panel_.rows()[1].folder, "../../etc");
  EXPECT_EQ(panel_.rows()[1].program, "");
  EXPECT_EQ(panel_.rows()[3].folder, "");

  panel_.UpdateProxy();  // walks the saved keys: existing files only, never outside the share
  EXPECT_EQ(root_.read("/Quayhand/config/a/Novalift.ini"), "[Prg]\nVarnok=2016\n\n" + kProxy);
  EXPECT_EQ(root_.read("/etc/Novalift.ini"), "[Prg]\nX=1\n");
  EXPECT_EQ(root_.read("/Quayhand/config/b/Novalift.ini"), "[Prg]\nX=1\n");
  EXPECT_EQ(root_.read("/Quayhand/config/c/d/Novalift.ini"), "[Prg]\nX=1\n");
  EXPECT_FALSE(root_.exists("/Quayhand/config/leer"));

  connectShare(kProxy);
  panel_.LoadConfig();
  EXPECT_EQ(grid()->rowCount(), 0);
  panel_.StatusUpdate();
  EXPECT_EQ(journal_.take(), (Lines{"state Novalift-Verzeichnisse (inaktiv)"}));
}

TEST_F(UpdatePanelTest, GridEditorsReachTheSaveWithoutBeingClosed) {
  connectShare();
  panel_.resize(600, 138);
  panel_.show();
  EXPECT_EQ(panel_.designHeight(), 138);
  EXPECT_EQ(grid()->horizontalHeaderItem(0)->text().toStdString(), "Verzeichnis");
  EXPECT_EQ(grid()->horizontalHeaderItem(1)->text().toStdString(), "Programm");
  EXPECT_EQ(button("btnLoeschen")->toolTip().toStdString(), "Markierte zeile löschen");
  button("btnNeu")->click();
  EXPECT_EQ(grid()->item(0, 1)->text().toStdString(), "<keines>");

  grid()->edit(grid()->model()->index(0, 0));
  auto* folderEditor = grid()->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(folderEditor, nullptr);
  QTest::keyClicks(folderEditor, "Klasse\\5");
  button("btnSpeichern")->click();
  EXPECT_EQ(qh::IniFile::fromText(configIni()).readString("UPDATER", "Dir_1"), "Klasse/5");

  grid()->setCurrentCell(0, 1);  // moving on opens the pick list (every trigger edits)
  auto* pick = grid()->findChild<QComboBox*>("pickList");
  ASSERT_NE(pick, nullptr);
  ASSERT_EQ(pick->count(), 16);
  EXPECT_EQ(pick->itemText(0).toStdString(), "<keines>");
  EXPECT_EQ(pick->itemText(15).toStdString(), "Brisel-Evolution");
  EXPECT_TRUE(pick->isEditable());
  pick->setCurrentIndex(12);
  button("btnSpeichern")->click();
  EXPECT_EQ(qh::IniFile::fromText(configIni()).readString("UPDATER", "Prg_1"), "Kestrup");
  // the first save (still "<keines>") made the file; the second adds the program
  EXPECT_EQ(root_.read("/Quayhand/config/Klasse/5/Novalift.ini"),
            "[Config]\nNoClientRun=1\n\n[Proxy]\nHost=\nPort=\nLogin=\nPassword=\n\n[Prg]\nKestrup=2023\n");
}

TEST_F(UpdatePanelTest, PickListOpensOnTheCellsProgramAndTheTitlesKeepOneWeight) {
  connectShare("[UPDATER]\nAnzahl=3\nDir_1=a\nPrg_1=Skaldo\nDir_2=b\nPrg_2=Eigenes\nDir_3=c\nPrg_3=skaldo\n");
  panel_.LoadConfig();
  panel_.resize(600, 138);
  panel_.show();
  struct Case {
    int row;
    int index;  // -1: no entry, the text stays as typed
    const char* text;
  } cases[] = {{0, 8, "Skaldo"}, {1, -1, "Eigenes"}, {2, -1, "skaldo"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    grid()->setCurrentCell(c.row, 1);
    auto* pick = grid()->findChild<QComboBox*>("pickList");
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(pick->currentIndex(), c.index);
    EXPECT_EQ(pick->currentText().toStdString(), c.text);
    grid()->setCurrentCell(c.row, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the closed list goes
  }
  EXPECT_EQ(panel_.rows()[1].program, "Eigenes") << "opening the list changes no cell";
  EXPECT_FALSE(grid()->horizontalHeader()->highlightSections());
}

}  // namespace
