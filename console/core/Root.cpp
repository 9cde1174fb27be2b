#include "console/core/Root.hpp"

#include <cstdlib>

namespace qh {

namespace {
std::string normalBase(std::string base) {
  size_t end = base.find_last_not_of('/');
  if (end == std::string::npos) return std::string(1, '/');
  base.resize(end + 1);
  return base;
}
}  // namespace

Root::Root(std::string base) : base_(normalBase(std::move(base))) {}

Root Root::fromEnvironment() {
  const char* env = std::getenv("QUAYHAND_ROOT");
  if (env && *env) return Root(env);
  return Root("/");
}

std::string Root::real(std::string_view logical) const {
  std::string rel(logical);
  if (rel.empty() || rel.front() != '/') rel.insert(rel.begin(), '/');
  if (base_ == "/") return rel;
  return base_ + rel;
}

}  // namespace qh
