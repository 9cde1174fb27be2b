#include "console/ui/f_tlsproxy.hpp"

#include "console/core/PanelTexts.hpp"
#include "console/core/Rules.hpp"

namespace qh {

void TTLSProxy::SetDomain(const std::string& name, const std::string& domain) {
  const DomainCheck check = checkDomain(domain);
  if (check.kind == DomainKind::Invalid) {
    session().message(std::string(paneltexts::kMsgBadDomain) + domain);
    return;
  }
  session().ensureShareDir("/Quayhand/config/TLSProxy");
  session().ensureShareDir(kRuleDir);
  if (check.kind == DomainKind::Blank) {
    session().removeShareFile(ruleTxtPath(name));
    session().removeShareFile(ruleConfPath(name));
    return;
  }
  session().writeShareFile(ruleTxtPath(name), ruleTxtBytes(check.domain));
  session().writeShareFile(ruleConfPath(name), ruleConfBytes(name, check.domain));
}

}  // namespace qh
