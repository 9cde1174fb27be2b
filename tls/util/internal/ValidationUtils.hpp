#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <utility>

#include "tls/platform/core/Exceptions.hpp"

namespace nl::morvane::ssl::util::internal {

// Argument checks. "Absent" is whatever tests false: a null pointer, an empty smart pointer or an
// empty optional.
class ValidationUtils final {
 public:
  ValidationUtils() = delete;

  // "No valid <kind> has been provided. <kind> must be present, but was absent."
  static std::string missingValueMessage(std::string_view kind);

  // Absent value: the system's invalid-argument error with exactly the given message.
  template <class T>
  static T requireNotNull(T value, const std::string& message) {
    if (!value) throw tls::platform::IllegalArgumentException(message);
    return value;
  }

  // Absent value: the error that the supplier makes is thrown.
  template <class T, std::invocable Supplier>
  static T requireNotNull(T value, Supplier&& errorSupplier) {
    if (!value) throw std::forward<Supplier>(errorSupplier)();
    return value;
  }

  // Empty list: the error that the supplier makes is thrown; otherwise the list itself.
  template <class List, std::invocable Supplier>
  static List& requireNotEmpty(List& list, Supplier&& errorSupplier) {
    if (list.empty()) throw std::forward<Supplier>(errorSupplier)();
    return list;
  }

  // Absent list (a null pointer) counts as empty.
  template <class List, std::invocable Supplier>
  static List* requireNotEmpty(List* list, Supplier&& errorSupplier) {
    if (list == nullptr || list->empty()) throw std::forward<Supplier>(errorSupplier)();
    return list;
  }
};

}  // namespace nl::morvane::ssl::util::internal
