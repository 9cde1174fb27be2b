#pragma once

#include <filesystem>
#include <optional>
#include <ostream>

#include "kepto/model/CertificateHolder.hpp"

namespace nl::morvane::kepto::util {

// The statistics report of a capture and, after an export, the export summary.
class StatisticsUtils final {
 public:
  StatisticsUtils() = delete;

  // Certificates per address with their aliases, the duplicates by alias, an empty line; then, when
  // a destination is given and there is at least one certificate, the export summary naming the
  // destination's absolute form.
  static void printStatics(std::ostream& out, const model::CertificateHolder& certificateHolder,
                           const std::optional<std::filesystem::path>& destination = std::nullopt);
};

}  // namespace nl::morvane::kepto::util
