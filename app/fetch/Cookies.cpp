// TCookieJar: the file is read here, bounded, and handed to libcurl's
// cookie engine line by line (CURLOPT_COOKIELIST), so that a missing file
// is an error rather than libcurl's silence, and a file is never read again
// by a later download, which would bring back cookies the pages had changed.
#include "app/fetch/Cookies.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

#include "app/text/AsciiCase.h"

namespace morvane {

namespace {

struct TEasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using TEasy = std::unique_ptr<CURL, TEasyCleanup>;

struct TListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using TList = std::unique_ptr<curl_slist, TListCleanup>;

// The first line of a cookie file as curl writes it; Python's cookie jar
// will read no file without it.
constexpr std::string_view FileHeading =
    "# Netscape HTTP Cookie File\n"
    "# Written by Morvane2. It holds secrets: keep it to yourself.\n\n";

// curl's mark of a cookie that scripts may not read, which is no comment.
constexpr std::string_view HttpOnlyMark = "#HttpOnly_";

// A line of a cookie file that may name a cookie: a Netscape line (fields
// between tabs) or a header. Anything else, libcurl's commands ("ALL",
// "FLUSH", ...) among it, is no cookie.
bool NamesCookie(std::string_view line) {
  if (line.starts_with('#') && !line.starts_with(HttpOnlyMark)) return false;
  return line.find('\t') != std::string_view::npos || StartsWithAsciiNoCase(line, "Set-Cookie:");
}

// The whole file, up to the bound; the problem when it cannot be had.
TCookieJar::TRead ReadWhole(const std::string& path, std::string& text) {
  TCookieJar::TRead read;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    read.problem = TCookieJar::TRead::TProblem::CannotOpen;
    read.error = errno;
    return read;
  }
  struct stat facts {};
  if (fstat(fd, &facts) == 0 && S_ISDIR(facts.st_mode)) {
    close(fd);
    read.problem = TCookieJar::TRead::TProblem::Folder;
    return read;
  }
  char piece[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      read.problem = TCookieJar::TRead::TProblem::CannotRead;
      read.error = errno;
      break;
    }
    if (got == 0) break;
    if (text.size() + static_cast<std::size_t>(got) > MostCookieFileBytes) {
      read.problem = TCookieJar::TRead::TProblem::TooLarge;
      break;
    }
    text.append(piece, static_cast<std::size_t>(got));
  }
  close(fd);
  return read;
}

// Every cookie of the share, as Netscape lines; empty when none or when
// they cannot be listed.
std::vector<std::string> Listed(CURLSH* share) {
  std::vector<std::string> lines;
  const TEasy handle(curl_easy_init());
  if (!handle || !share) return lines;
  curl_easy_setopt(handle.get(), CURLOPT_SHARE, share);
  curl_easy_setopt(handle.get(), CURLOPT_COOKIEFILE, "");
  curl_slist* cookies = nullptr;
  if (curl_easy_getinfo(handle.get(), CURLINFO_COOKIELIST, &cookies) != CURLE_OK) return lines;
  const TList owned(cookies);
  for (const curl_slist* item = cookies; item; item = item->next) lines.emplace_back(item->data);
  return lines;
}

// A Netscape line as libcurl lists it: domain, subdomains, path, secure,
// expiry, name, value, between tabs.
std::optional<TJarCookie> ParsedLine(std::string_view line) {
  TJarCookie cookie;
  if (line.starts_with(HttpOnlyMark)) {
    cookie.http_only = true;
    line.remove_prefix(HttpOnlyMark.size());
  }
  std::vector<std::string_view> fields;
  for (std::size_t tab; fields.size() < 6 && (tab = line.find('\t')) != std::string_view::npos;) {
    fields.push_back(line.substr(0, tab));
    line.remove_prefix(tab + 1);
  }
  if (fields.size() != 6) return std::nullopt;
  fields.push_back(line);
  std::string_view domain = fields[0];
  if (domain.starts_with('.')) domain.remove_prefix(1);
  cookie.domain = AsciiLowered(domain);
  cookie.subdomains = fields[1] == "TRUE";
  cookie.path = fields[2];
  cookie.secure = fields[3] == "TRUE";
  const std::string expires(fields[4]);
  cookie.expires = std::strtoll(expires.c_str(), nullptr, 10);
  cookie.name = fields[5];
  cookie.value = fields[6];
  return cookie;
}

}  // namespace

TCookieJar::TCookieJar() : share_(curl_share_init()) {
  if (!share_) return;
  if (curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, Lock) != CURLSHE_OK ||
      curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, Unlock) != CURLSHE_OK ||
      curl_share_setopt(share_, CURLSHOPT_USERDATA, this) != CURLSHE_OK ||
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK) {
    curl_share_cleanup(share_);
    share_ = nullptr;
  }
}

TCookieJar::~TCookieJar() {
  if (share_) curl_share_cleanup(share_);
}

void TCookieJar::Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<TCookieJar*>(user)->locks_[static_cast<std::size_t>(data)].lock();
}

void TCookieJar::Unlock(CURL*, curl_lock_data data, void* user) {
  static_cast<TCookieJar*>(user)->locks_[static_cast<std::size_t>(data)].unlock();
}

void TCookieJar::Share(CURL* handle) const {
  if (share_) curl_easy_setopt(handle, CURLOPT_SHARE, share_);
  // An empty name reads no file and turns the cookie engine on.
  curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");
}

TCookieJar::TRead TCookieJar::Read(const std::string& path) {
  std::string text;
  TRead read = ReadWhole(path, text);
  if (read.problem != TRead::TProblem::None) return read;
  const TEasy loader(curl_easy_init());
  if (!loader) return read;
  Share(loader.get());
  const std::size_t before = Count();
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!NamesCookie(line)) continue;
    ++read.lines;
    file_lines_.emplace_back(line);
    curl_easy_setopt(loader.get(), CURLOPT_COOKIELIST, file_lines_.back().c_str());
  }
  const std::size_t after = Count();
  read.cookies = after > before ? after - before : 0;
  return read;
}

std::size_t TCookieJar::Count() const { return Listed(share_).size(); }

bool TCookieJar::KeepWithinBound() {
  if (Count() <= file_lines_.size() + MostPageCookies) return false;
  const TEasy handle(curl_easy_init());
  if (!handle) return false;
  Share(handle.get());
  curl_easy_setopt(handle.get(), CURLOPT_COOKIELIST, "ALL");
  for (const std::string& line : file_lines_)
    curl_easy_setopt(handle.get(), CURLOPT_COOKIELIST, line.c_str());
  return true;
}

std::string TCookieJar::FileText() const {
  std::string text(FileHeading);
  for (const std::string& line : Listed(share_)) {
    text += line;
    text += '\n';
  }
  return text;
}

std::vector<TJarCookie> TCookieJar::CookiesOfHost(std::string_view host) const {
  const std::string name = AsciiLowered(host);
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  std::vector<TJarCookie> found;
  for (const std::string& line : Listed(share_)) {
    std::optional<TJarCookie> cookie = ParsedLine(line);
    if (!cookie || (cookie->expires > 0 && cookie->expires <= now)) continue;
    const bool own = name == cookie->domain;
    const bool above = cookie->subdomains && name.size() > cookie->domain.size() &&
                       name.ends_with(cookie->domain) &&
                       name[name.size() - cookie->domain.size() - 1] == '.';
    if (own || above) found.push_back(std::move(*cookie));
  }
  return found;
}

std::string CookieReadProblem(const std::string& path, const TCookieJar::TRead& read) {
  using TProblem = TCookieJar::TRead::TProblem;
  switch (read.problem) {
    case TProblem::None:
      return "";
    case TProblem::CannotOpen:
    case TProblem::CannotRead:
      return "cannot read the cookie file " + path + ": " + std::strerror(read.error);
    case TProblem::Folder:
      return "cannot read the cookie file " + path + ": it is a folder";
    case TProblem::TooLarge:
      return "the cookie file " + path + " is larger than " + std::to_string(MostCookieFileBytes) +
             " bytes";
  }
  return "";
}

}  // namespace morvane
