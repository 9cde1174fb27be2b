/*
 * Adds the distinct captured certificates to one key store and prints the statistics, with
 * extension and type supplied by the subclass.
 */
#include "kepto/command/export/KeyStoreExportCommand.hpp"

#include "kepto/util/StatisticsUtils.hpp"
#include "tls/util/KeyStoreUtils.hpp"

namespace nl::morvane::kepto::command::exports {

void KeyStoreExportCommand::run() {
  auto holder = sharedProperties.getCertificateHolder();
  // Returning here leaves an existing store unopened and the statistics without an export path.
  if (holder.getAllCertificates().empty()) {
    util::StatisticsUtils::printStatics(context_.out, holder);
    return;
  }
  auto path = getDestination().value_or(getCurrentDirectory() / ("truststore" + getFileExtension()));
  ssl::util::KeyStoreUtils::add(path, password, getKeyStoreType(), holder.getUniqueCertificates());
  util::StatisticsUtils::printStatics(context_.out, holder, path);
}

}  // namespace nl::morvane::kepto::command::exports
