#include "console/core/IniFile.hpp"

#include <cerrno>
#include <charconv>
#include <system_error>

#include "console/core/SafeFile.hpp"
#include "console/core/Texts.hpp"

namespace qh {

namespace {

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string_view trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

void requireValue(std::string_view key, std::string_view value) {
  if (!isSingleLine(key) || !isSingleLine(value)) throw IniValueError(std::string(key));
}

}  // namespace

IniValueError::IniValueError(const std::string& key)
    : std::invalid_argument(std::string(texts::kMsgZeilenumbruch) + key) {}

bool isSingleLine(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

void requireSingleLine(const std::vector<std::pair<std::string, std::string>>& keyValues) {
  for (const auto& [k, v] : keyValues) requireValue(k, v);
}

IniFile::IniFile(std::string realPath, SaveOptions options) : path_(std::move(realPath)), options_(options) {
  errno = 0;
  auto text = readFile(path_);
  if (!text) {
    if (errno != ENOENT && errno != 0 && errno != ENOTDIR)
      throw std::system_error(errno, std::generic_category(), path_);
    return;
  }
  parse(*text);
}

IniFile IniFile::unread(std::string realPath, SaveOptions options) {
  IniFile f;
  f.path_ = std::move(realPath);
  f.options_ = options;
  return f;
}

IniFile IniFile::fromText(std::string_view text) {
  IniFile f;
  f.parse(text);
  return f;
}

void IniFile::parse(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  Section* current = nullptr;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view t = trim(line);
    if (t.empty()) continue;  // blank lines are regenerated on output
    if (t.front() == '[' && t.back() == ']') {
      sections_.push_back(Section{std::string(trim(t.substr(1, t.size() - 2))), true, {}});
      current = &sections_.back();
      continue;
    }
    if (!current) {
      sections_.push_back(Section{"", false, {}});
      current = &sections_.back();
    }
    size_t eq = line.find('=');
    if (t.front() == ';' || t.front() == '#' || eq == std::string_view::npos) {
      current->lines.push_back(Line{"", std::string(line), false});
    } else {
      current->lines.push_back(Line{std::string(trim(line.substr(0, eq))), std::string(line.substr(eq + 1)), true});
    }
  }
}

IniFile::Section* IniFile::findSection(std::string_view name) {
  for (auto& s : sections_)
    if (s.hasHeader && iequals(s.name, name)) return &s;
  return nullptr;
}

const IniFile::Section* IniFile::findSection(std::string_view name) const {
  return const_cast<IniFile*>(this)->findSection(name);
}

const IniFile::Line* IniFile::findKey(std::string_view section, std::string_view key) const {
  for (const auto& s : sections_) {
    if (!s.hasHeader || !iequals(s.name, section)) continue;
    for (const auto& l : s.lines)
      if (l.isKey && iequals(l.key, key)) return &l;
  }
  return nullptr;
}

bool IniFile::sectionExists(std::string_view section) const {
  return findSection(section) != nullptr;
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view def) const {
  const Line* l = findKey(section, key);
  return l ? l->value : std::string(def);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
  const Line* l = findKey(section, key);
  if (!l || l->value.empty()) return def;
  return l->value.front() == '1';
}

long long IniFile::readInteger(std::string_view section, std::string_view key, long long def) const {
  const Line* l = findKey(section, key);
  if (!l) return def;
  std::string_view v = trim(l->value);
  if (v.empty()) return def;
  if (v.front() == '+') v.remove_prefix(1);
  long long out = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  if (ec != std::errc() || p != v.data() + v.size()) return def;
  return out;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
  requireValue(key, value);
  requireValue(section, "");
  for (auto& s : sections_) {
    if (!s.hasHeader || !iequals(s.name, section)) continue;
    for (auto& l : s.lines)
      if (l.isKey && iequals(l.key, key)) {
        l.value = std::string(value);
        return;
      }
  }
  Section* s = findSection(section);
  if (!s) {
    sections_.push_back(Section{std::string(section), true, {}});
    s = &sections_.back();
  }
  s->lines.push_back(Line{std::string(key), std::string(value), true});
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
  writeString(section, key, value ? "1" : "0");
}

void IniFile::writeInteger(std::string_view section, std::string_view key, long long value) {
  writeString(section, key, std::to_string(value));
}

void IniFile::deleteKey(std::string_view section, std::string_view key) {
  for (auto& s : sections_) {
    if (!s.hasHeader || !iequals(s.name, section)) continue;
    for (auto it = s.lines.begin(); it != s.lines.end(); ++it)
      if (it->isKey && iequals(it->key, key)) {
        s.lines.erase(it);
        return;
      }
  }
}

void IniFile::eraseSection(std::string_view section) {
  std::erase_if(sections_, [&](const Section& s) { return s.hasHeader && iequals(s.name, section); });
}

std::string IniFile::text() const {
  std::string out;
  bool first = true;
  for (const auto& s : sections_) {
    if (!first) out += '\n';
    first = false;
    if (s.hasHeader) out += "[" + s.name + "]\n";
    for (const auto& l : s.lines) {
      if (l.isKey)
        out += l.key + "=" + l.value + "\n";
      else
        out += l.value + "\n";
    }
  }
  return out;
}

void IniFile::save() const {
  if (path_.empty()) throw std::logic_error("ini object without a file");
  if (!options_.confineTo.empty() && !isWithin(options_.confineTo, path_))
    throw std::runtime_error(texts::kMsgAusserhalb + path_);
  if (options_.mode == SaveMode::Atomic)
    writeAtomic(path_, text(), options_.createMode, options_.forceMode);
  else
    writeInPlace(path_, text(), options_.createMode);
}

}  // namespace qh
