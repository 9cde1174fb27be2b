#pragma once
// A loopback HTTPS update server whose CA the process trusts through SSL_CERT_FILE.
#include <cstdlib>
#include <memory>
#include <string>

#include "testing/HttpServer.hpp"
#include "testing/Pki.hpp"
#include "testing/TempDir.hpp"

namespace novalift_test {

struct UpdateServer {
  // Certificate names: update.invalid, localhost, 127.0.0.1, ::1.
  explicit UpdateServer(std::optional<fixtures::Cert> leaf = std::nullopt)
      : Leaf(leaf ? *leaf : pki.leaf(fixtures::CertTemplate::server("update.invalid"))),
        Server(fixtures::HttpServerOptions{.plain = true, .tls = fixtures::TlsIdentity{pki.chain(Leaf)}}) {
    CaFile = (Dir / "ca.pem").string();
    pki.root().writePem(CaFile);
    ::setenv("SSL_CERT_FILE", CaFile.c_str(), 1);
  }
  std::string Base(const std::string& host = "127.0.0.1") const { return Server.tlsUrl("/upd/", host); }

  fixtures::TempDir Dir;
  fixtures::Pki pki;
  fixtures::Cert Leaf;
  fixtures::HttpServer Server;
  std::string CaFile;
};

}  // namespace novalift_test
