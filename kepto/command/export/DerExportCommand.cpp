/*
 * Runs the DER export in two stages: the inherited plan builds every file in memory with the
 * encoders here, and only then is anything written to disk.
 */
#include "kepto/command/export/DerExportCommand.hpp"

#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/x509/CertificateFactory.hpp"
#include "tls/util/internal/UriUtils.hpp"

namespace nl::morvane::kepto::command::exports {

void DerExportCommand::run() {
  auto holder = sharedProperties.getCertificateHolder();
  Plan planned;
  try {
    // Only planning is guarded, so an encoding failure leaves no file behind; exceptions from the
    // capture above or the write below pass through.
    planned = plan(holder);
  } catch (const tls::platform::CertificateException& failure) {
    context_.err << "Failed to export the certificates. Error message: " << failure.getMessage().value_or("null")
                 << "\n";
    context_.err.flush();
    throw CommandFailure();
  }
  write(holder, planned);
}

CombinableFileExport::Bytes DerExportCommand::encodeCertificate(const X509Certificate& certificate) {
  return certificate.getEncoded();
}

CombinableFileExport::Bytes DerExportCommand::encodeChain(const std::vector<X509Certificate>& chain) {
  return tls::platform::x509::CertPathEncoder::pkcs7(chain);
}

std::string DerExportCommand::singleFileName(const std::string& url) const {
  // An address without a host gives the empty text.
  return ssl::util::internal::UriUtils::extractHost(url).value_or("");
}

}  // namespace nl::morvane::kepto::command::exports
