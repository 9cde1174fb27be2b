#pragma once

#include <functional>
#include <string>

#include "tls/trustmanager/TrustManagerTypes.hpp"

namespace nl::morvane::ssl::trustmanager::validator {

// Yes means the chain is to be trusted.
using ChainAndAuthTypeValidator = std::function<bool(const Chain& chain, const std::string& authType)>;

}  // namespace nl::morvane::ssl::trustmanager::validator
