#include "updater/novalift/IniFile.hpp"

#include <charconv>

#include "updater/common/Text.hpp"
#include "updater/common/TimeFormat.hpp"

namespace UpdateEinstellungen {
namespace {

using updater::EqualsIgnoreCase;

// Strips only spaces and tabs; Parse has already removed the carriage return at the line end.
std::string_view TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// Takes a whole decimal number or nothing: "12 " and "-" are refused, and so is a number too big
// for 64 bits. The plus sign is removed first because from_chars does not accept one.
std::optional<int64_t> ParseInt64(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::string_view digits = s[0] == '-' ? s.substr(1) : s;
  if (!AllDigits(digits)) return std::nullopt;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<int32_t> ParseInt32(std::string_view s) {
  auto v = ParseInt64(s);
  // The range is checked before narrowing: "3000000000" fits into 64 bits but is refused here.
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
  return int32_t(*v);
}

IniFile IniFile::Parse(std::string_view text) {
  IniFile ini;
  Section* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view raw = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    std::string_view t = TrimBlanks(raw);
    if (t.empty()) continue;  // blank lines are not kept
    if (t.front() == '[' && t.back() == ']') {
      std::string name(TrimBlanks(t.substr(1, t.size() - 2)));
      current = ini.FindSection(name);
      if (!current) {
        ini.sections_.push_back(Section{name, {}});
        current = &ini.sections_.back();
      }
      continue;
    }
    Line line;
    line.Raw = std::string(raw);
    if (t.front() != ';' && t.front() != '#') {
      size_t eq = raw.find('=');
      if (eq != std::string_view::npos) {
        std::string_view key = TrimBlanks(raw.substr(0, eq));
        if (!key.empty()) {
          line.IsKey = true;
          line.Key = std::string(key);
          line.Value = std::string(TrimBlanks(raw.substr(eq + 1)));
        }
      }
    }
    (current ? current->Lines : ini.top_).push_back(std::move(line));
  }
  return ini;
}

std::string IniFile::Serialize() const {
  std::string out;
  for (const Line& l : top_) out += l.Raw + "\n";
  bool first = top_.empty();
  for (const Section& s : sections_) {
    if (!first) out += "\n";
    first = false;
    out += "[" + s.Name + "]\n";
    for (const Line& l : s.Lines) out += l.Raw + "\n";
  }
  return out;
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
  for (const Section& s : sections_)
    if (EqualsIgnoreCase(s.Name, name)) return &s;
  return nullptr;
}

IniFile::Section* IniFile::FindSection(std::string_view name) {
  for (Section& s : sections_)
    if (EqualsIgnoreCase(s.Name, name)) return &s;
  return nullptr;
}

const IniFile::Line* IniFile::FindKey(const Section& s, std::string_view key) {
  for (const Line& l : s.Lines)
    if (l.IsKey && EqualsIgnoreCase(l.Key, key)) return &l;
  return nullptr;
}

IniFile::Line* IniFile::FindKey(Section& s, std::string_view key) {
  for (Line& l : s.Lines)
    if (l.IsKey && EqualsIgnoreCase(l.Key, key)) return &l;
  return nullptr;
}

// Tells a missing key from an empty one: "key=" gives an empty string, no such line gives nullopt.
std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  if (!s) return std::nullopt;
  const Line* l = FindKey(*s, key);
  if (!l) return std::nullopt;
  return l->Value;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  auto v = Get(section, key);
  return v ? *v : std::string(def);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  auto v = Get(section, key);
  if (!v || v->empty()) return def;
  // Only the first character counts, so "1" and "10" are true, while "0" and "true" are false.
  return (*v)[0] == '1';
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const {
  auto v = Get(section, key);
  if (!v) return def;
  auto n = ParseInt32(*v);
  // Text that is no 32-bit number falls back to the default just like a missing key.
  return n ? *n : def;
}

std::optional<int64_t> IniFile::ReadDate(std::string_view section, std::string_view key, int64_t now,
                                         int64_t offset) const {
  auto v = Get(section, key);
  if (!v) return std::nullopt;
  return updater::ParseIniDate(*v, now, offset);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  Section* s = FindSection(section);
  if (!s) {
    sections_.push_back(Section{std::string(section), {}});
    s = &sections_.back();
  }
  Line* l = FindKey(*s, key);
  if (l) {
    l->Value = std::string(value);
    l->Raw = l->Key + "=" + l->Value;
    return;
  }
  Line n;
  n.IsKey = true;
  n.Key = std::string(key);
  n.Value = std::string(value);
  n.Raw = n.Key + "=" + n.Value;
  s->Lines.push_back(std::move(n));
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int64_t value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteDate(std::string_view section, std::string_view key, int64_t epoch, int64_t offset) {
  WriteString(section, key, updater::IniDate(epoch, offset));
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
  Section* s = FindSection(section);
  if (!s) return;
  // Removes every line with this key. If only the first went, a later duplicate would come to
  // light as the new value. The section itself stays, even when empty.
  std::erase_if(s->Lines, [&](const Line& l) { return l.IsKey && EqualsIgnoreCase(l.Key, key); });
}

bool IniFile::SectionExists(std::string_view section) const {
  return FindSection(section) != nullptr;
}

// Lists each key once in file order, with the spelling of its first line, which is also the line
// Get reads.
std::vector<std::string> IniFile::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  const Section* s = FindSection(section);
  if (!s) return keys;
  for (const Line& l : s->Lines) {
    if (!l.IsKey) continue;
    bool seen = false;
    for (const auto& k : keys)
      if (EqualsIgnoreCase(k, l.Key)) seen = true;
    if (!seen) keys.push_back(l.Key);
  }
  return keys;
}

std::vector<std::string> IniFile::Values(std::string_view section) const {
  std::vector<std::string> values;
  // Get cannot come back empty here, since the key was just read from this section.
  for (const auto& k : Keys(section)) values.push_back(*Get(section, k));
  return values;
}

}  // namespace UpdateEinstellungen
