// Certificates are checked: a server whose certificate nobody vouches for is
// not talked to.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "TestServer.h"
#include "app/fetch/Download.h"

namespace morvane {
namespace {

using test::TGate;
using test::TTestServer;

// Starts a TLS server with a certificate made on the spot and checks that TCurlPageSource refuses
// its page. SelfSignedServer creates key and certificate, signs one with the other and passes both
// to the HTTPS server. The two deleters let unique_ptr free the OpenSSL objects on every way out.
struct TKeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct TCertificateFree {
  void operator()(X509* certificate) const { X509_free(certificate); }
};

// A day is longer than any test run.
constexpr long CertificateSeconds = 24 * 60 * 60;

// A certificate for 127.0.0.1 that signs itself.
std::unique_ptr<httplib::SSLServer> SelfSignedServer() {
  std::unique_ptr<EVP_PKEY, TKeyFree> key(EVP_EC_gen("P-256"));
  std::unique_ptr<X509, TCertificateFree> certificate(X509_new());
  if (!key || !certificate) return nullptr;
  // Versions count from zero, so 2 means X.509 version 3.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), CertificateSeconds);
  X509_set_pubkey(certificate.get(), key.get());
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer and subject are the same name, so no outside authority stands behind the certificate.
  X509_set_issuer_name(certificate.get(), name);
  // Signing comes last because the signature covers all the fields set above.
  if (X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0) return nullptr;
  // The server takes its own references.
  return std::make_unique<httplib::SSLServer>(certificate.get(), key.get());
}

TEST(Tls, RefusesACertificateNobodyVouchesFor) {
  std::unique_ptr<httplib::SSLServer> tls = SelfSignedServer();
  ASSERT_TRUE(tls && tls->is_valid());
  TTestServer server(
      [](httplib::Server& routes, TGate&) {
        routes.Get("/", [](const httplib::Request&, httplib::Response& response) {
          response.set_content("secret", "text/plain");
        });
      },
      std::move(tls));
  const TFetchedPage fetched = TCurlPageSource(test::QuickSettings()).Fetch(server.Url("/"));
  EXPECT_FALSE(fetched.ok);
  EXPECT_TRUE(fetched.body.empty());
  EXPECT_NE(fetched.error.find("certificate"), std::string::npos) << fetched.error;
  EXPECT_EQ(fetched.reason_code, TReasonCode::Tls);
  EXPECT_EQ(fetched.curl_code, CURLE_PEER_FAILED_VERIFICATION);
}

}  // namespace
}  // namespace morvane
