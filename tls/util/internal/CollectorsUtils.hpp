#pragma once

#include <iterator>
#include <ranges>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace nl::morvane::ssl::util::internal {

// Turns a sequence, in its order, into one result. A returned vector is the caller's own copy, so
// nothing the caller does to it reaches the source.
class CollectorsUtils final {
 public:
  CollectorsUtils() = delete;

  template <std::ranges::input_range R>
  static auto toUnmodifiableList(R&& elements) {
    using T = std::ranges::range_value_t<R>;
    return std::vector<T>(std::ranges::begin(elements), std::ranges::end(elements));
  }

  template <std::ranges::input_range R, class Finisher>
  static auto toListAndThen(R&& elements, Finisher&& finisher) {
    return std::forward<Finisher>(finisher)(toUnmodifiableList(std::forward<R>(elements)));
  }

  template <std::ranges::input_range R>
  static std::vector<std::string> toStringArray(R&& elements) {
    return std::vector<std::string>(std::ranges::begin(elements), std::ranges::end(elements));
  }
};

}  // namespace nl::morvane::ssl::util::internal
