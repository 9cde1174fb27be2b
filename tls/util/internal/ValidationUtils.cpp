/*
 * Builds the error text for an absent required value, with the given kind inserted twice.
 */
#include "tls/util/internal/ValidationUtils.hpp"

namespace nl::morvane::ssl::util::internal {

std::string ValidationUtils::missingValueMessage(std::string_view kind) {
  std::string k(kind);
  return "No valid " + k + " has been provided. " + k + " must be present, but was absent.";
}

}  // namespace nl::morvane::ssl::util::internal
