#pragma once
// Update folders: the pick list of programs and the folder texts of section UPDATER.

#include <string>
#include <vector>

#include "console/core/IniFile.hpp"

namespace qh {

struct PickEntry {
  const char* entry;  // text of the "Programm" column
  const char* key;    // key in [Prg] of the folder's Novalift.ini; nullptr: none
  const char* value;  // release number written for the key
};

// The 16 entries in the order the pick list shows them; the first is "<keines>".
const std::vector<PickEntry>& pickList();
// Exact, case-sensitive match of a cell text; nullptr when the text is no entry.
const PickEntry* findPick(const std::string& cellText);

struct FolderRow {
  std::string folder;   // as shown in the grid
  std::string program;  // as shown in the grid
};

// Folder text as stored and used: every "\" becomes "/".
std::string normalizeFolder(const std::string& folderText);
// False when a normalized folder has a ".." component and so could leave the share.
bool folderIsSafe(const std::string& normalized);
// Logical paths "/Quayhand/config/" + folder and that folder's Novalift.ini
// (an empty folder text puts the file directly into /Quayhand/config).
std::string folderPath(const std::string& normalized);
std::string folderIniPath(const std::string& normalized);

inline constexpr const char* kUpdaterSection = "UPDATER";

// Highest number of rows read from [UPDATER]; a larger Anzahl reads as this.
inline constexpr long long kMaxUpdaterRows = 1000;

// Rows of Config.ini [UPDATER]: Anzahl (default 0, at most kMaxUpdaterRows),
// Dir_i and Prg_i (missing keys: empty).
std::vector<FolderRow> readUpdaterRows(const IniFile& config);
// Replaces [UPDATER] by the rows (folders with "/" for "\"). Throws IniValueError
// before changing anything when a text holds a line break.
void writeUpdaterRows(IniFile& config, const std::vector<FolderRow>& rows);
// The saved folders (Dir_i as stored), in key order, as UpdateProxy walks them.
std::vector<std::string> savedFolders(const IniFile& config);
// A folder's Novalift.ini: the [Prg] key of the program when the pick list has one,
// and [Config] NoClientRun = 1. Every other key stays.
void applyFolderSettings(IniFile& folderIni, const std::string& program);

}  // namespace qh
