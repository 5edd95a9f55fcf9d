// Sites for the tests and the bench of morvane2-spread: every host name (or
// address) a request names is a site of its own, all served by this one
// server, which counts per site the requests of each path and the most
// answered at once. A site's pages are a tree: /pK.html links to its
// children /p(8K+1).html .. /p(8K+8).html below --pages, to its parent and to
// the root /p0.html, and holds the text of a corpus page for its size.
// robots.txt disallows /p3.html (and so its subtree, which nothing else
// links to).
//
//   spread_site --listen ADDRESS --port N [--pages N] [--delay-ms MS]
//               [--corpus DIR] [--for-seconds S]
//
// GET /_stats gives the counts as JSON ({"SITE": {"most_at_once": N,
// "requests": {PATH: N}}}, and under "*" the most at once over all sites),
// GET /_reset sets them to zero; neither counts.
// It ends by itself after --for-seconds (default 600), so that a test that
// dies cannot leave it running for ever. HTTP/1.1 with keep-alive, GET only,
// nothing compressed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int Children = 8;

struct TSiteCounts {
  int at_once = 0;
  int most_at_once = 0;
  std::map<std::string, int> requests;
};

struct TSettings {
  std::string listen = "0.0.0.0";
  int port = 0;
  int pages = 100;
  int delay_ms = 0;
  std::string corpus;
  int for_seconds = 600;
};

int Number(const char* text) {
  int value = 0;
  const std::string_view view(text);
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  if (error != std::errc() || end != view.data() + view.size() || value < 0) {
    std::fprintf(stderr, "spread_site: '%s' is no whole number\n", text);
    std::exit(2);
  }
  return value;
}

TSettings Parse(int argc, char** argv) {
  TSettings settings;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    if (name == "--listen") settings.listen = argv[i + 1];
    else if (name == "--port") settings.port = Number(argv[i + 1]);
    else if (name == "--pages") settings.pages = Number(argv[i + 1]);
    else if (name == "--delay-ms") settings.delay_ms = Number(argv[i + 1]);
    else if (name == "--corpus") settings.corpus = argv[i + 1];
    else if (name == "--for-seconds") settings.for_seconds = Number(argv[i + 1]);
    else {
      std::fprintf(stderr, "spread_site: unknown option %s\n", argv[i]);
      std::exit(2);
    }
  }
  return settings;
}

// The corpus pages' texts, escaped so that they add size and no links.
std::vector<std::string> Filler(const std::string& folder) {
  std::vector<std::string> texts;
  if (folder.empty()) return {""};
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == ".html") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream raw;
    raw << in.rdbuf();
    std::string text;
    for (char c : raw.str()) {
      if (c == '<') text += "&lt;";
      else if (c == '&') text += "&amp;";
      else text += c;
    }
    texts.push_back(std::move(text));
  }
  if (texts.empty()) texts.emplace_back();
  return texts;
}

std::string Page(int number, const TSettings& settings, const std::string& filler) {
  std::string body = "<html><head><title>p" + std::to_string(number) + "</title></head><body>\n";
  for (int child = Children * number + 1; child <= Children * number + Children; ++child)
    if (child < settings.pages)
      body += "<a href=\"/p" + std::to_string(child) + ".html\">p" + std::to_string(child) + "</a>\n";
  if (number > 0) body += "<a href=\"/p" + std::to_string((number - 1) / Children) + ".html\">up</a>\n";
  body += "<a href=\"/p0.html\">home</a> p" + std::to_string(number) + "@site.example\n<pre>" + filler +
          "</pre></body></html>\n";
  return body;
}

// The page number of "/pK.html", or -1.
int PageNumber(const std::string& path) {
  if (!path.starts_with("/p") || !path.ends_with(".html")) return -1;
  const std::string digits = path.substr(2, path.size() - 7);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), ::isdigit) || digits.size() > 7)
    return -1;
  return std::stoi(digits);
}

// One answer: the status, the type and the body.
struct TAnswer {
  int status = 200;
  std::string type = "text/html; charset=utf-8";
  std::string body;
};

// A server of its own, not a library's: the library compresses every text
// answer that a client accepts compressed, and compressing pages of some
// MB costs seconds, which would be all a bench of the spread measured.
class TServer {
 public:
  TServer(const TSettings& settings, std::vector<std::string> filler)
      : settings_(settings), filler_(std::move(filler)) {}

  // Listens on the settings' address and port (0: any free one); the port,
  // or -1.
  int Listen() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(settings_.port));
    if (inet_pton(AF_INET, settings_.listen.c_str(), &address.sin_addr) != 1 ||
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 512) != 0)
      return -1;
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
  }

  // Takes connections until the time is up, each on a thread of its own.
  void Serve() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(settings_.for_seconds);
    while (std::chrono::steady_clock::now() < end) {
      pollfd waiting{listener_, POLLIN, 0};
      if (poll(&waiting, 1, 200) <= 0) continue;
      const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      if (connections_.load() >= MostConnections) {
        close(connection);
        continue;
      }
      ++connections_;
      std::thread([this, connection] {
        Converse(connection);
        close(connection);
        --connections_;
      }).detach();
    }
  }

 private:
  // Connections served at once: far above what the politeness under test
  // allows, so that a breach shows here instead of waiting in a queue.
  static constexpr int MostConnections = 256;
  // A request's head is small; a longer one ends the connection.
  static constexpr std::size_t MostHeadBytes = 64 * 1024;
  static constexpr int IdleSeconds = 30;

  // Requests of one connection, kept alive, until the client closes it.
  void Converse(int connection) {
    std::string pending;
    for (;;) {
      std::size_t head_end;
      while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
        if (pending.size() > MostHeadBytes) return;
        pollfd waiting{connection, POLLIN, 0};
        if (poll(&waiting, 1, IdleSeconds * 1000) <= 0) return;
        char chunk[16 * 1024];
        const ssize_t got = read(connection, chunk, sizeof chunk);
        if (got <= 0) return;
        pending.append(chunk, static_cast<std::size_t>(got));
      }
      const std::string head = pending.substr(0, head_end);
      pending.erase(0, head_end + 4);
      const std::size_t space = head.find(' ');
      const std::string path = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
      const TAnswer answer = Answer(path, HostOf(head));
      std::string out = "HTTP/1.1 " + std::to_string(answer.status) + (answer.status == 200 ? " OK" : " Not Found") +
                        "\r\nContent-Type: " + answer.type +
                        "\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\n\r\n" + answer.body;
      for (std::string_view rest = out; !rest.empty();) {
        const ssize_t written = send(connection, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (written <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(written));
      }
    }
  }

  // The Host header's host, without its port.
  static std::string HostOf(const std::string& head) {
    std::istringstream lines(head);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() < 5 || strncasecmp(line.c_str(), "host:", 5) != 0) continue;
      std::string host = line.substr(line.find_first_not_of(' ', 5));
      if (const std::size_t colon = host.rfind(':'); colon != std::string::npos && host.back() != ']')
        host.resize(colon);
      return host;
    }
    return "";
  }

  TAnswer Answer(const std::string& path, const std::string& site) {
    if (path == "/_stats") {
      nlohmann::json json = nlohmann::json::object();
      std::lock_guard lock(mutex_);
      for (const auto& [name, counts] : sites_)
        json[name] = {{"most_at_once", counts.most_at_once}, {"requests", counts.requests}};
      json["*"] = {{"most_at_once", all_.most_at_once}, {"requests", nlohmann::json::object()}};
      return {200, "application/json", json.dump()};
    }
    if (path == "/_reset") {
      std::lock_guard lock(mutex_);
      sites_.clear();
      all_ = {};
      return {200, "text/plain", "reset\n"};
    }
    {
      std::lock_guard lock(mutex_);
      TSiteCounts& counts = sites_[site];
      ++counts.requests[path];
      counts.most_at_once = std::max(counts.most_at_once, ++counts.at_once);
      all_.most_at_once = std::max(all_.most_at_once, ++all_.at_once);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(settings_.delay_ms));
    TAnswer answer;
    const int number = PageNumber(path);
    if (path == "/robots.txt") {
      answer = {200, "text/plain", "User-agent: *\nDisallow: /p3.html\n"};
    } else if (number >= 0 && number < settings_.pages) {
      const std::size_t which = std::hash<std::string>()(site) + static_cast<std::size_t>(number);
      answer.body = Page(number, settings_, filler_[which % filler_.size()]);
    } else {
      answer = {404, "text/plain", "no such page\n"};
    }
    std::lock_guard lock(mutex_);
    --sites_[site].at_once;
    --all_.at_once;
    return answer;
  }

  const TSettings settings_;
  const std::vector<std::string> filler_;
  int listener_ = -1;
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::map<std::string, TSiteCounts> sites_;
  TSiteCounts all_;  // over every site, under "*"
};

}  // namespace

int main(int argc, char** argv) {
  const TSettings settings = Parse(argc, argv);
  TServer server(settings, Filler(settings.corpus));
  const int port = server.Listen();
  if (port < 0) {
    std::fprintf(stderr, "spread_site: cannot listen on %s:%d: %s\n", settings.listen.c_str(),
                 settings.port, std::strerror(errno));
    return 1;
  }
  std::printf("%d\n", port);
  std::fflush(stdout);
  server.Serve();
  return 0;
}
