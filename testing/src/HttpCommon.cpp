/*
 * Turns the bytes of an HTTP/1.1 request into an HttpRequest in two steps. parseHead splits a
 * complete head into request line, target parts and headers; readBody then looks at those headers
 * to decide how much more to pull from the channel, so it must run second. Bytes received past the
 * head travel in the leftover string, which readBody consumes from the front, leaving the start of
 * a following request in place. Header lookup ignores ASCII case and takes the first match.
 */
#include "HttpCommon.hpp"

#include <cstdlib>

namespace fixtures {

// Returns a copy of the value, so the result does not depend on the lifetime of the header list.
std::optional<std::string> findHeader(const Headers& headers, std::string_view name) {
    std::string want = detail::lower(name);
    for (const auto& [k, v] : headers)
        if (detail::lower(k) == want) return v;
    return std::nullopt;
}

}  // namespace fixtures

namespace fixtures::detail {

namespace {
std::string trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}
}  // namespace

// For "GET /a?x=1 HTTP/1.1" this gives target "/a?x=1", path "/a" and query "x=1". On false, req
// may already be partly filled.
bool parseHead(const std::string& head, HttpRequest& req) {
    req.head = head;
    std::size_t eol = head.find("\r\n");
    if (eol == std::string::npos) return false;
    req.requestLine = head.substr(0, eol);
    std::size_t sp1 = req.requestLine.find(' ');
    // Searching from the right leaves any extra spaces inside the target. With a single space both
    // searches meet at the same position and the line is rejected.
    std::size_t sp2 = req.requestLine.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1) return false;
    req.method = req.requestLine.substr(0, sp1);
    req.target = req.requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    req.version = req.requestLine.substr(sp2 + 1);
    std::size_t q = req.target.find('?');
    // Without a '?' q is npos, and substr then takes the whole target as the path.
    req.path = req.target.substr(0, q);
    req.query = q == std::string::npos ? "" : req.target.substr(q + 1);
    std::size_t pos = eol + 2;
    while (pos < head.size()) {
        std::size_t e = head.find("\r\n", pos);
        // A line end right at pos is the blank line that closes the head.
        if (e == std::string::npos || e == pos) break;
        std::string line = head.substr(pos, e - pos);
        pos = e + 2;
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) return false;
        req.headers.emplace_back(line.substr(0, colon), trim(std::string_view(line).substr(colon + 1)));
    }
    return true;
}

bool readBody(Channel& ch, HttpRequest& req, std::string& leftover) {
    auto expect = req.header("Expect");
    // The interim answer is sent only when a body is announced and none of it has arrived yet; a
    // client waiting for it would otherwise hold the body back.
    if (expect && lower(*expect) == "100-continue" && leftover.empty() &&
        (req.header("Content-Length").value_or("0") != "0" || req.header("Transfer-Encoding")))
        if (!ch.writeAll("HTTP/1.1 100 Continue\r\n\r\n")) return false;
    auto te = req.header("Transfer-Encoding");
    // Checked before Content-Length, so chunked framing wins when both headers are present.
    if (te && lower(*te).find("chunked") != std::string::npos) {
        std::string body;
        for (;;) {
            if (!ch.readUntil(leftover, "\r\n")) return false;
            std::size_t e = leftover.find("\r\n");
            // Parsing stops at the first character that is not a hex digit, so "1a;x=y" gives 26
            // and the chunk extension is ignored.
            std::size_t size = std::strtoul(leftover.substr(0, e).c_str(), nullptr, 16);
            leftover.erase(0, e + 2);
            if (size == 0) {
                // trailers up to the blank line
                for (;;) {
                    if (!ch.readUntil(leftover, "\r\n")) return false;
                    std::size_t t = leftover.find("\r\n");
                    leftover.erase(0, t + 2);
                    if (t == 0) break;
                }
                req.body = std::move(body);
                return true;
            }
            // The two extra bytes are the line end after the chunk data; they are erased but not
            // added to the body.
            if (!ch.readAtLeast(leftover, size + 2)) return false;
            body.append(leftover, 0, size);
            leftover.erase(0, size + 2);
        }
    }
    auto cl = req.header("Content-Length");
    // No framing header means no body, which is a success and not an error.
    if (!cl) return true;
    char* end = nullptr;
    unsigned long long n = std::strtoull(cl->c_str(), &end, 10);
    // An empty value or trailing text, as in "12x", makes the request broken.
    if (end == cl->c_str() || *end != '\0') return false;
    if (!ch.readAtLeast(leftover, n)) return false;
    req.body = leftover.substr(0, n);
    leftover.erase(0, n);
    return true;
}

std::string reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

}  // namespace fixtures::detail
