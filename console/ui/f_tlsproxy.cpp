/*
 * Keeps a backend's two rule files in step with its domain: checkDomain sorts the input, then both
 * files are written or both removed.
 */
#include "ui/f_tlsproxy.h"

#include "core/panel_texts.h"
#include "core/rules.h"

void TTLSProxy::SetDomain(const std::string& name, const std::string& domain) {
  const qh::DomainCheck check = qh::checkDomain(domain);
  if (check.kind == qh::DomainKind::Invalid) {
    session().Message(std::string(qh::paneltexts::MsgBadDomain) + domain);
    return;
  }
  session().ensureShareDir("/Quayhand/config/TLSProxy");
  session().ensureShareDir(qh::RuleDir);
  if (check.kind == qh::DomainKind::Blank) {
    session().removeShareFile(qh::ruleTxtPath(name));
    session().removeShareFile(qh::ruleConfPath(name));
    return;
  }
  // Both files get check.domain, the form checkDomain returned, not the text passed in.
  session().writeShareFile(qh::ruleTxtPath(name), qh::ruleTxtBytes(check.domain));
  session().writeShareFile(qh::ruleConfPath(name), qh::ruleConfBytes(name, check.domain));
}
