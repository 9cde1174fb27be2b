#pragma once

#include <functional>

namespace nl::morvane::ssl::trustmanager {

// One trust check packed as a value; rejects by throwing CertificateException.
using TrustManagerRunnable = std::function<void()>;

}  // namespace nl::morvane::ssl::trustmanager
