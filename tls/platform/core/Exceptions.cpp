/*
 * Turns failures into text and walks their causes, for the platform's own Throwable types and for
 * foreign exceptions alike. An exception_ptr can only be looked into by rethrowing it, so the
 * helpers rethrow and catch by type. The full form puts the failure first and then recurses
 * through suppressed failures and causes.
 */
#include "tls/platform/core/Exceptions.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace tls::platform {

namespace {

std::string demangledName(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns memory from malloc, so the deleter has to be free and not delete.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// Suppressed failures go one tab deeper, while a cause keeps the indent of the failure it
// explains. A foreign exception is printed by the caller but ends the branch, as it has no cause
// to follow.
void appendFull(std::string& out, const std::exception_ptr& failure, const std::string& indent, int depth) {
  if (depth > 32) return;  // a cause cycle cannot be built by our types, but stay bounded
  const Throwable* t = asThrowable(failure);
  if (!t) return;
  for (const auto& s : t->getSuppressed()) {
    out += "\n" + indent + "\tSuppressed: " + textForm(s);
    appendFull(out, s, indent + "\t", depth + 1);
  }
  if (auto cause = t->getCause()) {
    out += "\n" + indent + "Caused by: " + textForm(cause);
    appendFull(out, cause, indent, depth + 1);
  }
}

}  // namespace

std::string Throwable::textForm() const {
  std::string text(typeName());
  if (message_) text += ": " + *message_;
  return text;
}

const char* Exception::what() const noexcept {
  // Without a message the type name stands in. Taking data() needs a zero-terminated view, so
  // typeName overrides must return whole literals.
  return getMessage() ? std::runtime_error::what() : typeName().data();
}

std::string textForm(const std::exception& failure) {
  if (auto t = dynamic_cast<const Throwable*>(&failure)) return t->textForm();
  return demangledName(typeid(failure)) + ": " + failure.what();
}

std::string textForm(const std::exception_ptr& failure) {
  if (!failure) return "null";
  try {
    std::rethrow_exception(failure);
  } catch (const Throwable& t) {
    return t.textForm();
  } catch (const std::exception& e) {
    // Picks the overload for std::exception, which prints the demangled dynamic type before the
    // message.
    return textForm(e);
  } catch (...) {
    return "unknown failure";
  }
}

std::string fullTextForm(const std::exception_ptr& failure) {
  std::string out = textForm(failure);
  appendFull(out, failure, "", 0);
  return out;
}

const Throwable* asThrowable(const std::exception_ptr& failure) noexcept {
  if (!failure) return nullptr;
  try {
    std::rethrow_exception(failure);
  } catch (const Throwable& t) {
    return &t;  // the exception object lives as long as the exception_ptr
  } catch (...) {
    return nullptr;
  }
}

// Gives null for an empty pointer, a foreign exception and a failure without a cause, so the
// caller cannot tell these apart.
std::exception_ptr causeOf(const std::exception_ptr& failure) noexcept {
  const Throwable* t = asThrowable(failure);
  return t ? t->getCause() : nullptr;
}

// Reason "Bad character", index 3 and input "a b^" give "Bad character at index 3: a b^"; a
// negative index leaves that part out. The base is initialised first, so the message is built
// before input and reason are moved away.
URISyntaxException::URISyntaxException(std::string input, std::string reason, int index)
    : Exception(reason + (index >= 0 ? " at index " + std::to_string(index) : std::string()) + ": " + input),
      input_(std::move(input)),
      reason_(std::move(reason)),
      index_(index) {}

}  // namespace tls::platform
