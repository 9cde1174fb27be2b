#pragma once
// In-memory ini text that keeps every line of other writers as it was.
// Section and key names match ASCII case-insensitively; values are taken verbatim.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace UpdateEinstellungen {

class IniFile {
 public:
  IniFile() = default;
  static IniFile Parse(std::string_view text);
  std::string Serialize() const;

  // Raw access: nullopt when the key is absent.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  // Absent or empty: the default; true only when the value begins with "1".
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;
  // Decimal within int32, else the default.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
  // d-m-yy (two-digit year): the epoch of local midnight of that day, or nullopt when absent or
  // not such a date.
  std::optional<int64_t> ReadDate(std::string_view section, std::string_view key, int64_t now, int64_t offset) const;

  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int64_t value);
  // Writes the local calendar day of `epoch` as d-m-yy.
  void WriteDate(std::string_view section, std::string_view key, int64_t epoch, int64_t offset);
  void DeleteKey(std::string_view section, std::string_view key);

  bool SectionExists(std::string_view section) const;
  // Every key name once, in first-occurrence order.
  std::vector<std::string> Keys(std::string_view section) const;
  // Values of those keys, same order (first occurrence wins).
  std::vector<std::string> Values(std::string_view section) const;

 private:
  struct Line {
    std::string Raw;
    bool IsKey = false;
    std::string Key;
    std::string Value;
  };
  struct Section {
    std::string Name;
    std::vector<Line> Lines;
  };
  const Section* FindSection(std::string_view name) const;
  Section* FindSection(std::string_view name);
  static const Line* FindKey(const Section& s, std::string_view key);
  static Line* FindKey(Section& s, std::string_view key);

  std::vector<Line> top_;
  std::vector<Section> sections_;
};

// Strict decimal ("+" or "-" allowed), nothing else around it.
std::optional<int32_t> ParseInt32(std::string_view s);
std::optional<int64_t> ParseInt64(std::string_view s);

}  // namespace UpdateEinstellungen
