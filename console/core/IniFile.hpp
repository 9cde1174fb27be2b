#pragma once

// IniFile: the console's in-memory ini object, used for every settings file
// (Quayhand.ini, Config.ini, every Novalift.ini, smtp.ini, the network file).
//
// Reading: the whole file at construction (missing file = empty object);
// a UTF-8 BOM and CR line ends are dropped; "[name]" opens a section,
// "key=value" keeps the value verbatim after the first "="; comments and
// other lines are kept in place. Section and key names match ASCII
// case-insensitively, first occurrence wins.
// Value forms: booleans are written "1"/"0" and read true when the value
// begins with "1" (missing or empty -> default); integers in decimal, a value
// that is not a whole number reads as the default.
// Writing: updates the first occurrence, new keys go to the end of their
// section, new sections to the end of the file. Output is canonical:
// "[name]" LF, "key=value" LF, one empty line between sections.
// Values (and keys) holding CR, LF or NUL are refused with IniValueError
// before anything changes, so a pasted line break cannot add keys.

#include <sys/types.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qh {

class IniValueError : public std::invalid_argument {
 public:
  explicit IniValueError(const std::string& key);
};

// True when the text holds no CR, LF or NUL.
bool isSingleLine(std::string_view text);
// Throws IniValueError (naming key) unless every value is single-line.
// Handlers call it before they write the first key, so nothing is half-written.
void requireSingleLine(const std::vector<std::pair<std::string, std::string>>& keyValues);

enum class SaveMode {
  Atomic,   // temp file + fsync + rename: local files (Quayhand.ini, qh.pwd, network file)
  InPlace,  // rewrite the same inode: files on the share and every Novalift.ini
};

struct SaveOptions {
  SaveMode mode = SaveMode::InPlace;
  mode_t createMode = 0644;  // mode of a file created by save()
  bool forceMode = false;    // Atomic: apply createMode also over an existing file
  std::string confineTo;     // when set: save() refuses a path that leads outside this folder
};

class IniFile {
 public:
  // Empty object without a file (save() throws).
  IniFile() = default;
  // Reads realPath; a missing file gives an empty object. Throws
  // std::system_error when the file exists but cannot be read.
  explicit IniFile(std::string realPath, SaveOptions options = {});
  static IniFile fromText(std::string_view text);
  // Empty object over realPath without reading it.
  static IniFile unread(std::string realPath, SaveOptions options = {});

  const std::string& path() const { return path_; }

  bool sectionExists(std::string_view section) const;
  std::string readString(std::string_view section, std::string_view key, std::string_view def = "") const;
  bool readBool(std::string_view section, std::string_view key, bool def = false) const;
  long long readInteger(std::string_view section, std::string_view key, long long def = 0) const;

  void writeString(std::string_view section, std::string_view key, std::string_view value);
  void writeBool(std::string_view section, std::string_view key, bool value);
  void writeInteger(std::string_view section, std::string_view key, long long value);
  void deleteKey(std::string_view section, std::string_view key);
  void eraseSection(std::string_view section);

  // Canonical text of the whole object.
  std::string text() const;
  // Writes text() to path(), creating missing folders. Throws on failure.
  void save() const;

 private:
  struct Line {
    std::string key;    // empty for a kept non key line
    std::string value;  // the value, or the whole raw line when key is empty
    bool isKey = false;
  };
  struct Section {
    std::string name;
    bool hasHeader = true;  // false for lines before the first header
    std::vector<Line> lines;
  };

  void parse(std::string_view text);
  Section* findSection(std::string_view name);
  const Section* findSection(std::string_view name) const;
  const Line* findKey(std::string_view section, std::string_view key) const;

  std::string path_;
  SaveOptions options_;
  std::vector<Section> sections_;
};

}  // namespace qh
