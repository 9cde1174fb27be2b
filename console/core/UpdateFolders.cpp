/*
 * Turns the folder and program texts of the grid into entries of [UPDATER] and into settings of
 * the single folder's ini file. Folder texts are brought to forward slashes first, since the check
 * for ".." and the path functions split or join at "/" only. Reading and writing share the
 * numbered keys built by two helpers, so both count from 1. The functions change only the IniFile
 * object they are given; saving it is left to the caller.
 */
#include "console/core/UpdateFolders.hpp"

#include <algorithm>

#include "console/core/PanelTexts.hpp"
#include "console/core/Paths.hpp"

namespace qh {

const std::vector<PickEntry>& pickList() {
  // Built once at the first call and never changed, so pointers from findPick stay valid until the
  // program ends. The visible text and the key may differ: "Lesmar" is stored under "Lesmar15".
  // The first entry has null for key and value, so test the key before using either.
  static const std::vector<PickEntry> kList{
      {paneltexts::kKeines, nullptr, nullptr},
      {"Varnok", "Varnok", "2016"},
      {"TavikPLUS", "TavikPLUS", "2016"},
      {"Lumora-Schuldaten", "LUMORA-Schuldaten", "2016"},
      {"Tumo-Windows", "Tumo-Windows", "2016"},
      {"Fenrik-Windows", "FENRIK-Windows", "2016"},
      {"Lumora-Oberstufe", "LUMORA-Oberstufe", "2016"},
      {"Lumora-Zeugnisdruck", "LUMORA-Zeugnisdruck", "2016"},
      {"Skaldo", "Skaldo", "2013"},
      {"Lesmar", "Lesmar15", "2019"},
      {"VandroPlaner", "VandroPlaner", "2016"},
      {"Vandro-Vertretung", "VandroVertretung14", "2023"},
      {"Kestrup", "Kestrup", "2023"},
      {"Brisel-Ganztag", "BriselOGS", "2015"},
      {"Brisel-Ostwelk", "Ostwelk", "2017"},
      {"Brisel-Evolution", "Pardumo", "2017"},
  };
  return kList;
}

const PickEntry* findPick(const std::string& cellText) {
  // Iterates by reference because the address of the element is returned; a copy would be gone
  // after the loop.
  for (const auto& e : pickList())
    if (cellText == e.entry) return &e;
  return nullptr;
}

std::string normalizeFolder(const std::string& folderText) {
  std::string s = folderText;
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

bool folderIsSafe(const std::string& normalized) {
  std::size_t start = 0;
  // "<=" also lets the empty component after a final slash through; compare accepts a start equal
  // to the size. In "a/../b" the second round spans positions 2 to 4 and finds "..", while "a..b"
  // is one component and passes.
  while (start <= normalized.size()) {
    std::size_t end = normalized.find('/', start);
    if (end == std::string::npos) end = normalized.size();
    if (normalized.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

namespace {
// Joins with single slashes, so the logical path reads the same however the folder was typed.
std::string joinCollapsed(const std::string& a, const std::string& b) {
  // The slash is added unconditionally and doubles are dropped below, so an empty folder yields
  // the bare directory and "A//B/" ends in "/A/B".
  std::string out = a + "/" + b;
  std::string r;
  for (char c : out)
    if (!(c == '/' && !r.empty() && r.back() == '/')) r += c;
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}
}  // namespace

std::string folderPath(const std::string& normalized) {
  return joinCollapsed(paths::kConfigDir, normalized);
}

std::string folderIniPath(const std::string& normalized) {
  return folderPath(normalized) + "/Novalift.ini";
}

namespace {
std::string dirKey(std::size_t i) {
  return "Dir_" + std::to_string(i);
}
std::string prgKey(std::size_t i) {
  return "Prg_" + std::to_string(i);
}
}  // namespace

std::vector<FolderRow> readUpdaterRows(const IniFile& config) {
  std::vector<FolderRow> rows;
  // Anzahl comes from the share. A forged count in the billions would make
  // loading (and every UpdateProxy) loop and allocate without end, so it
  // reads as at most kMaxUpdaterRows; a real list is a handful of folders.
  const long long n = std::min(config.readInteger(kUpdaterSection, "Anzahl", 0), kMaxUpdaterRows);
  // Zero or a negative count gives no rows. A missing key within the count still gives a row with
  // empty text, so later rows keep their position.
  for (long long i = 1; i <= n; ++i) {
    auto k = static_cast<std::size_t>(i);
    rows.push_back({config.readString(kUpdaterSection, dirKey(k)), config.readString(kUpdaterSection, prgKey(k))});
  }
  return rows;
}

void writeUpdaterRows(IniFile& config, const std::vector<FolderRow>& rows) {
  // Collects the texts first so that a line break in any row throws while the old section is still
  // complete.
  std::vector<std::pair<std::string, std::string>> kv;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    kv.emplace_back(dirKey(i + 1), rows[i].folder);
    kv.emplace_back(prgKey(i + 1), rows[i].program);
  }
  requireSingleLine(kv);
  // Erasing removes numbered keys beyond the new count: going from five rows to two would
  // otherwise leave Dir_3 to Dir_5 behind.
  config.eraseSection(kUpdaterSection);
  config.writeInteger(kUpdaterSection, "Anzahl", static_cast<long long>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    config.writeString(kUpdaterSection, dirKey(i + 1), normalizeFolder(rows[i].folder));
    config.writeString(kUpdaterSection, prgKey(i + 1), rows[i].program);
  }
}

std::vector<std::string> savedFolders(const IniFile& config) {
  std::vector<std::string> out;
  for (const auto& r : readUpdaterRows(config)) out.push_back(r.folder);
  return out;
}

void applyFolderSettings(IniFile& folderIni, const std::string& program) {
  // The first pick entry has no key and an unknown text has no entry; both leave [Prg] as it is.
  // "Lesmar" writes Lesmar15=2019.
  if (const PickEntry* e = findPick(program); e && e->key) folderIni.writeString("Prg", e->key, e->value);
  folderIni.writeInteger("Config", "NoClientRun", 1);
}

}  // namespace qh
