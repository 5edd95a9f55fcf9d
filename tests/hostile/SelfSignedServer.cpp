// A fresh key and a certificate that signs itself, then httplib's TLS server.
#include "tests/hostile/SelfSignedServer.h"

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace morvane::test {

namespace {

// Valid from a minute ago for a day: the only fault is who signed it.
constexpr long ValidBeforeSeconds = 60;
constexpr long ValidForSeconds = 24 * 60 * 60;

// Deleters that let unique_ptr hand OpenSSL objects back to their own free functions, so the early
// returns below need no cleanup.
struct TKeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct TCertificateFree {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;
using TCertificate = std::unique_ptr<X509, TCertificateFree>;

void AddAltName(X509* certificate, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, value);
  // Adds a copy at the end of the list (-1), so the extension made here still has to be freed.
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

TCertificate SelfSigned(EVP_PKEY* key) {
  TCertificate certificate(X509_new());
  // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -ValidBeforeSeconds);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), ValidForSeconds);
  X509_set_pubkey(certificate.get(), key);
  // Points into the certificate, which keeps ownership: the name is edited in place and not freed
  // here.
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Copies the name, so the CN entry has to be in it by now.
  X509_set_issuer_name(certificate.get(), name);
  AddAltName(certificate.get(), "IP:127.0.0.1");
  // Signing comes last because the signature covers every field set above.
  X509_sign(certificate.get(), key, EVP_sha256());
  return certificate;
}

}  // namespace

// An early return leaves port_ at or below zero and no thread running, which a test sees as
// Listening() being false.
TSelfSignedServer::TSelfSignedServer(std::string body) {
  TKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) return;
  TCertificate certificate = SelfSigned(key.get());
  // The server takes its own references to both.
  server_ = std::make_unique<httplib::SSLServer>(certificate.get(), key.get());
  if (!server_->is_valid()) return;
  server_->Get(".*", [body](const httplib::Request&, httplib::Response& response) {
    response.set_content(body, "text/html");
  });
  // Bound means listening: a client may connect before the thread accepts.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) return;
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

TSelfSignedServer::~TSelfSignedServer() {
  // Stopping comes before the join, which waits for listen_after_bind to return. After an early
  // return in the constructor there may be no server, and no thread to join.
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string TSelfSignedServer::Url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

}  // namespace morvane::test
