// Internal: HTTP/1.1 request-head parsing shared by the server and the proxy.
#pragma once

#include "Net.hpp"
#include "testing/HttpServer.hpp"

#include <string>

namespace fixtures::detail {

// Parses the head (up to and including the blank line) into req; false when malformed.
bool parseHead(const std::string& head, HttpRequest& req);
// Reads the body announced by the head; leftover holds bytes read after the head and
// is left with what follows the body. False on a broken body.
bool readBody(Channel& ch, HttpRequest& req, std::string& leftover);
std::string reasonPhrase(int status);

}  // namespace fixtures::detail
