// The cookies of a run, or of the window while it is open: read from a
// Netscape cookie file (as curl and wget write them and browsers export
// them), kept as pages set them, and sent back by libcurl's own rules
// (domain, path, secure, expiry) on every download that shares the jar,
// from any thread: one libcurl share whose cookies are under a lock. A
// cookie's value is a secret: nothing here prints one, and the reasons name
// only the file.
#pragma once

#include <curl/curl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// A larger cookie file is refused: a browser's whole export is a few MiB,
// and each cookie read is kept for the run.
inline constexpr std::size_t MostCookieFileBytes = 16u << 20;

// Cookies that pages may set beside those of the file, before the jar goes
// back to the file's: a browser keeps some 3,000 in all, and 5,000 of the
// largest libcurl takes (about 8 KiB each) are 40 MB, which a hostile site
// could otherwise grow without end, 50 an answer.
inline constexpr std::size_t MostPageCookies = 5000;

// One cookie of a jar, as a browser is told it.
struct TJarCookie {
  std::string name, value;
  std::string domain;       // without a leading dot
  bool subdomains = false;  // the domain's subdomains have it too (it came with a Domain)
  std::string path;
  bool secure = false;
  bool http_only = false;
  std::int64_t expires = 0;  // seconds since 1970; 0: when the session ends
};

class TCookieJar {
 public:
  TCookieJar();
  // After every download that shares it.
  ~TCookieJar();
  TCookieJar(const TCookieJar&) = delete;
  TCookieJar& operator=(const TCookieJar&) = delete;

  // False when libcurl gave no share: downloads then keep their own cookies.
  bool Ready() const { return share_ != nullptr; }

  // What reading a cookie file came to.
  struct TRead {
    enum class TProblem {
      None,
      CannotOpen,  // error says why
      Folder,
      TooLarge,    // past MostCookieFileBytes
      CannotRead,  // error says why
    };
    TProblem problem = TProblem::None;
    int error = 0;            // the errno of CannotOpen and CannotRead
    std::size_t lines = 0;    // lines that are not blank or a comment
    std::size_t cookies = 0;  // cookies the jar took from them (not those expired)
  };
  // Takes the cookies of the file at path (curl's "#HttpOnly_" lines and
  // "Set-Cookie:" lines too) beside those the jar holds; nothing is taken
  // from a file that cannot be read whole.
  TRead Read(const std::string& path);

  // The handle's downloads take and set this jar's cookies; the jar must
  // outlive the handle.
  void Share(CURL* handle) const;

  // The cookies the jar holds, session cookies among them.
  std::size_t Count() const;
  // Past MostPageCookies beside the file's, the jar holds the file's
  // cookies alone again; whether it did.
  bool KeepWithinBound();
  // The jar as a Netscape cookie file.
  std::string FileText() const;
  // The cookies that some address on host would be sent, paths and the
  // secure flag aside: the host's own and those of the domains above it.
  std::vector<TJarCookie> CookiesOfHost(std::string_view host) const;

 private:
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user);
  static void Unlock(CURL*, curl_lock_data data, void* user);

  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
  CURLSH* share_ = nullptr;
  std::vector<std::string> file_lines_;  // the cookie lines read, to go back to
};

// Why the cookie file at path could not be read, for morvane2-grab's
// complaint; "" when it could.
std::string CookieReadProblem(const std::string& path, const TCookieJar::TRead& read);

}  // namespace morvane
