#include "updater/codec/SafePath.hpp"

#include <system_error>
#include <vector>

namespace updater {

namespace fs = std::filesystem;

namespace {

// Components of a normalised path, without the empty one a trailing "/" leaves.
std::vector<fs::path> Parts(const fs::path& p) {
  std::vector<fs::path> parts;
  for (const auto& c : p)
    if (!c.empty()) parts.push_back(c);
  return parts;
}

bool Below(const fs::path& base, const fs::path& p, bool allowEqual) {
  const auto b = Parts(base), q = Parts(p);
  if (q.size() < b.size() || (!allowEqual && q.size() == b.size())) return false;
  for (size_t i = 0; i < b.size(); ++i)
    if (b[i] != q[i]) return false;
  return true;
}

bool Absolute(const fs::path& p, fs::path& out) {
  std::error_code ec;
  out = fs::absolute(p, ec).lexically_normal();
  return !ec;
}

}  // namespace

bool InsideFolder(const fs::path& base, const fs::path& p) {
  fs::path b, q;
  if (!Absolute(base, b) || !Absolute(p, q)) return false;
  // ".." left over at the top ("/.."), or p not lexically below base.
  for (const auto& c : q)
    if (c == "..") return false;
  if (!Below(b, q, false)) return false;
  std::error_code ec;
  const fs::path realBase = fs::weakly_canonical(b, ec);
  if (ec) return false;
  const fs::path realParent = fs::weakly_canonical(q.parent_path(), ec);
  if (ec) return false;
  return Below(realBase, realParent, true);
}

std::optional<fs::path> ResolveInside(const fs::path& base, std::string_view name) {
  if (name.empty() || name.front() == '/') return std::nullopt;
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  fs::path b;
  if (!Absolute(base, b)) return std::nullopt;
  fs::path q = (b / fs::path(name)).lexically_normal();
  if (!InsideFolder(b, q)) return std::nullopt;
  // A name ending in "/" normalises to a trailing empty component; drop it.
  if (!q.empty() && q.filename().empty()) q = q.parent_path();
  return q;
}

}  // namespace updater
