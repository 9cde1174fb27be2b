#pragma once

#include <string>
#include <string_view>

namespace updater {

// Removes blanks and control characters (every byte <= 0x20) at both ends.
std::string Trim(std::string_view s);

// ASCII-only case helpers: only A-Z and a-z are mapped, whatever the locale says.
char AsciiLower(char c);
char AsciiUpper(char c);
std::string AsciiLower(std::string_view s);
std::string AsciiUpper(std::string_view s);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix);
bool EndsWithIgnoreCase(std::string_view s, std::string_view suffix);

// The operating system's message for an errno value (strerror, C locale).
std::string ErrorText(int errnum);

}  // namespace updater
