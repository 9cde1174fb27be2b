#pragma once

#include <memory>
#include <type_traits>
#include <vector>

#include "tls/keymanager/KeyManagerTypes.hpp"

namespace nl::morvane::ssl::keymanager {

// A key manager made of ordered inner managers. It does not derive from X509KeyManager itself: its
// implementer already is one, and a second base of that type would make the conversion ambiguous.
class CombinableX509KeyManager {
 public:
  virtual ~CombinableX509KeyManager() = default;

  virtual const std::vector<std::shared_ptr<X509ExtendedKeyManager>>& getInnerKeyManagers() const = 0;

  // Puts the question to the inner managers in order and returns the first answer that the test
  // accepts; the managers after it are not asked. None accepted: the answer type's absent value
  // (no alias, an empty chain, no key). A failure of a manager passes unchanged.
  template <class Question, class AcceptanceTest>
  auto extractInnerField(Question&& question, AcceptanceTest&& accept) const {
    using Answer = std::decay_t<std::invoke_result_t<Question&, X509ExtendedKeyManager&>>;
    for (const auto& keyManager : getInnerKeyManagers()) {
      Answer answer = question(*keyManager);
      if (accept(answer)) return answer;
    }
    return Answer{};
  }
};

}  // namespace nl::morvane::ssl::keymanager
