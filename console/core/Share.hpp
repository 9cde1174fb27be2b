#pragma once

// Pure helpers of the share, proxy and network pages; trimmed() and isBlank()
// are the blank tests of every page and panel.

#include <string>
#include <string_view>

namespace qh {

std::string trimmed(std::string_view s);
bool isBlank(std::string_view s);

struct UserDomain {
  std::string user;
  std::string domain;
  bool split = false;  // the user text held an "@"
};
// "name@dom" -> {"name", "dom"} at the first "@"; otherwise unchanged.
UserDomain splitUserDomain(const std::string& user, const std::string& domain);

// "/config" when the trimmed path is blank, else "/config/" + path with "\" -> "/".
std::string mountPath(const std::string& pfad);

// Contents of qh.pwd (LF line ends); the domain line only when the trimmed
// domain is not blank. Throws IniValueError when a value holds a line break.
std::string qhPwdBytes(const std::string& login, const std::string& password, const std::string& domain);

// True when a line of the mounts text holds "/config" right after a blank or
// tab and followed by a blank, a tab, "/" or the line end.
bool isMounted(std::string_view mountsText);

// Percent-encodes the bytes that may not stand in the user-information part
// of a URL (RFC 3986: unreserved, sub-delims and, in the password, ":" stay).
// Without it a password holding "@", "/", "#" or "%" would make the URL name
// another host or other credentials; ordinary texts pass unchanged.
std::string percentEncode(std::string_view s, bool keepColon);
// "http://" [user ":" password "@"] host [":" port]; the credentials part only
// when the user is not empty, the port part only when the port is not empty.
std::string proxyUrl(const std::string& host, const std::string& port, const std::string& user,
                     const std::string& password);

}  // namespace qh
