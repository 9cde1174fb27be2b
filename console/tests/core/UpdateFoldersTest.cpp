// Update folders: the pick list, the folder texts and the ini sections they write.
#include <gtest/gtest.h>

#include "console/core/IniFile.hpp"
#include "console/core/UpdateFolders.hpp"

namespace {

TEST(PickList, AllSixteenEntriesInOrder) {
  // Each entry with the [Prg] line a save writes into the folder's Novalift.ini for it.
  struct Row {
    const char* entry;
    const char* prgLine;  // nullptr: no [Prg] section
  };
  const Row expected[] = {
      {"<keines>", nullptr},
      {"Varnok", "Varnok=2016"},
      {"TavikPLUS", "TavikPLUS=2016"},
      {"Lumora-Schuldaten", "LUMORA-Schuldaten=2016"},
      {"Tumo-Windows", "Tumo-Windows=2016"},
      {"Fenrik-Windows", "FENRIK-Windows=2016"},
      {"Lumora-Oberstufe", "LUMORA-Oberstufe=2016"},
      {"Lumora-Zeugnisdruck", "LUMORA-Zeugnisdruck=2016"},
      {"Skaldo", "Skaldo=2013"},
      {"Lesmar", "Lesmar15=2019"},
      {"VandroPlaner", "VandroPlaner=2016"},
      {"Vandro-Vertretung", "VandroVertretung14=2023"},
      {"Kestrup", "Kestrup=2023"},
      {"Brisel-Ganztag", "BriselOGS=2015"},
      {"Brisel-Ostwelk", "Ostwelk=2017"},
      {"Brisel-Evolution", "Pardumo=2017"},
  };
  const auto& list = qh::pickList();
  ASSERT_EQ(list.size(), std::size(expected));
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(expected[i].entry);
    EXPECT_STREQ(list[i].entry, expected[i].entry);
    qh::IniFile f = qh::IniFile::fromText("");
    qh::applyFolderSettings(f, expected[i].entry);
    if (expected[i].prgLine) {
      EXPECT_EQ(f.text(), std::string("[Prg]\n") + expected[i].prgLine + "\n\n[Config]\nNoClientRun=1\n");
    } else {
      EXPECT_EQ(f.text(), "[Config]\nNoClientRun=1\n");
    }
  }
}

TEST(PickList, MatchIsExactAndCaseSensitive) {
  for (const char* other : {"varnok", "Varnok ", "Lesmar15", "", "LUMORA-Schuldaten"}) {
    EXPECT_EQ(qh::findPick(other), nullptr) << other;
    qh::IniFile f = qh::IniFile::fromText("");
    qh::applyFolderSettings(f, other);
    EXPECT_FALSE(f.sectionExists("Prg")) << other;
  }
}

TEST(FolderPaths, NormalizeCheckAndJoin) {
  struct Case {
    std::string typed, normalized;
    bool safe;
    std::string ini;
  };
  const Case cases[] = {
      {"Schule\\Varnok", "Schule/Varnok", true, "/Quayhand/config/Schule/Varnok/Novalift.ini"},
      {"", "", true, "/Quayhand/config/Novalift.ini"},
      {"a/b/", "a/b/", true, "/Quayhand/config/a/b/Novalift.ini"},
      {"/abs", "/abs", true, "/Quayhand/config/abs/Novalift.ini"},
      {"..a/b..", "..a/b..", true, "/Quayhand/config/..a/b../Novalift.ini"},
      {"...", "...", true, "/Quayhand/config/.../Novalift.ini"},
      {"..", "..", false, ""},
      {"../x", "../x", false, ""},
      {"a/../../etc", "a/../../etc", false, ""},
      {"a\\..\\..\\etc", "a/../../etc", false, ""},
      {"x/..", "x/..", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string n = qh::normalizeFolder(c.typed);
    EXPECT_EQ(n, c.normalized);
    EXPECT_EQ(qh::folderIsSafe(n), c.safe);
    if (c.safe) {
      EXPECT_EQ(qh::folderIniPath(n), c.ini);
    }
  }
}

TEST(kUpdaterSection, WriteReplacesTheSectionAndKeepsOthers) {
  qh::IniFile ini = qh::IniFile::fromText(
      "[Proxy]\nHost=p\n\n[UPDATER]\nAnzahl=3\nDir_1=old\nPrg_1=x\nDir_3=gone\n\n[SMTP]\nHost=m\n");
  qh::writeUpdaterRows(ini, {{"Schule\\Varnok", "Varnok"}, {"", "<keines>"}});
  EXPECT_EQ(ini.text(),
            "[Proxy]\nHost=p\n\n[SMTP]\nHost=m\n\n"
            "[UPDATER]\nAnzahl=2\nDir_1=Schule/Varnok\nPrg_1=Varnok\nDir_2=\nPrg_2=<keines>\n");
  const auto rows = qh::readUpdaterRows(ini);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].folder, "Schule/Varnok");
  EXPECT_EQ(rows[1].program, "<keines>");

  qh::writeUpdaterRows(ini, {});
  EXPECT_EQ(qh::readUpdaterRows(ini).size(), 0u);
  EXPECT_EQ(ini.readString("UPDATER", "Anzahl"), "0");
}

TEST(kUpdaterSection, ReadWithMissingKeysAndBadCount) {
  qh::IniFile ini = qh::IniFile::fromText("[updater]\nanzahl=2\nDIR_2=b\n");
  const auto rows = qh::readUpdaterRows(ini);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].folder, "");
  EXPECT_EQ(rows[0].program, "");
  EXPECT_EQ(rows[1].folder, "b");
  EXPECT_TRUE(qh::readUpdaterRows(qh::IniFile::fromText("[UPDATER]\nAnzahl=zwei\n")).empty());
  EXPECT_TRUE(qh::readUpdaterRows(qh::IniFile::fromText("[UPDATER]\nAnzahl=-4\n")).empty());
  // A forged count is bounded; the stored rows below the bound are all there.
  const auto many =
      qh::readUpdaterRows(qh::IniFile::fromText("[UPDATER]\nAnzahl=9223372036854775807\nDir_1000=last\n"));
  ASSERT_EQ(many.size(), static_cast<std::size_t>(qh::kMaxUpdaterRows));
  EXPECT_EQ(many.back().folder, "last");
}

TEST(kUpdaterSection, LineBreakRefusedBeforeAnythingChanges) {
  const std::string before = "[UPDATER]\nAnzahl=1\nDir_1=a\nPrg_1=Varnok\n";
  qh::IniFile ini = qh::IniFile::fromText(before);
  EXPECT_THROW(qh::writeUpdaterRows(ini, {{"ok", "Varnok"}, {"b\n[Proxy]", "Varnok"}}), qh::IniValueError);
  EXPECT_EQ(ini.text(), before);
}

TEST(kUpdaterSection, FolderSettingsKeepTheUpdatersOwnKeys) {
  qh::IniFile f = qh::IniFile::fromText("[Prg]\nSkaldo=2013\n\n[Versions]\nSkaldo=1.2\n\n[Config]\nNoClientRun=0\n");
  qh::applyFolderSettings(f, "Lesmar");
  EXPECT_EQ(f.text(), "[Prg]\nSkaldo=2013\nLesmar15=2019\n\n[Versions]\nSkaldo=1.2\n\n[Config]\nNoClientRun=1\n");
}

}  // namespace
