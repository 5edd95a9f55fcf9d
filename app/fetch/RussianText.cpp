#include "app/fetch/RussianText.h"

#include <curl/curl.h>

#include <algorithm>
#include <utility>

#include "app/fetch/Address.h"
#include "app/text/ByteCountText.h"
#include "app/fetch/StatusTable.h"

namespace morvane {

namespace {

// The statuses people meet, sorted by code for the binary search.
constexpr TStatusWords Meanings[] = {
    {100, "продолжайте"},
    {101, "смена протокола"},
    {200, "OK"},
    {201, "создано"},
    {202, "принято"},
    {203, "сведения не от самого сервера"},
    {204, "пустой ответ"},
    {205, "сбросьте содержимое"},
    {206, "часть содержимого"},
    {300, "несколько вариантов"},
    {301, "перемещена навсегда"},
    {302, "найдена по другому адресу"},
    {303, "смотрите другой адрес"},
    {304, "не изменилась"},
    {305, "нужен прокси-сервер"},
    {307, "временно перемещена"},
    {308, "перемещена навсегда"},
    {400, "неверный запрос"},
    {401, "нужен вход на сайт"},
    {402, "нужна оплата"},
    {403, "доступ запрещён"},
    {404, "страница не найдена"},
    {405, "метод не разрешён"},
    {406, "нет подходящего вида страницы"},
    {407, "нужен вход на прокси-сервер"},
    {408, "сервер не дождался запроса"},
    {409, "конфликт"},
    {410, "страница удалена"},
    {411, "нужна длина запроса"},
    {412, "условие не выполнено"},
    {413, "запрос слишком велик"},
    {414, "адрес слишком длинный"},
    {415, "тип данных не поддерживается"},
    {416, "диапазон недостижим"},
    {417, "ожидание не оправдалось"},
    {421, "запрос не тому серверу"},
    {422, "содержимое не обработать"},
    {426, "нужен другой протокол"},
    {429, "слишком много запросов"},
    {451, "недоступна по требованию закона"},
    {500, "внутренняя ошибка сервера"},
    {501, "не реализовано"},
    {502, "ошибка шлюза"},
    {503, "сервис недоступен"},
    {504, "шлюз не дождался ответа"},
    {505, "версия HTTP не поддерживается"},
    {511, "нужен вход в сеть"},
};

std::string_view ClassMeaning(long status) {
  switch (status / 100) {
    case 1:
      return "промежуточный ответ";
    case 2:
      return "успешно";
    case 3:
      return "перенаправление";
    case 4:
      return "ошибка запроса";
    case 5:
      return "ошибка сервера";
  }
  return "необычный ответ";
}

std::string Seconds(long seconds) { return std::to_string(seconds) + " с"; }

// "сервер «example.org»" (or "сервером «example.org»"), or "сервер" alone
// when the address names no host.
std::string Server(std::string_view address, std::string_view word = "сервер") {
  const std::string host = HostOf(address);
  return std::string(word) + (host.empty() ? "" : " «" + host + "»");
}

// The failures libcurl names by its own code that a person meets.
std::string ByCurlCode(const TReason& reason, std::string_view address,
                       const TFetchSettings& bounds) {
  switch (static_cast<CURLcode>(reason.curl_code)) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return "Сайт не найден: имени «" + HostOf(address) +
             "» нет или нет связи с сервером имён (DNS)";
    case CURLE_COULDNT_CONNECT:
      return "Не удалось соединиться: " + Server(address) +
             " отказал в соединении или недоступен";
    case CURLE_OPERATION_TIMEDOUT:
      return "Время вышло: " + Server(address) + " не ответил вовремя";
    case CURLE_PEER_FAILED_VERIFICATION:
      return "Сертификат сайта не прошёл проверку: соединение с " +
             Server(address, "сервером") + " не защищено";
    case CURLE_SSL_CONNECT_ERROR:
      return "Не удалось установить защищённое соединение (TLS) с " +
             Server(address, "сервером");
    case CURLE_TOO_MANY_REDIRECTS:
      return "Слишком много перенаправлений: больше " +
             std::to_string(std::clamp(bounds.max_redirects, 0L, MostRedirects));
    case CURLE_FILESIZE_EXCEEDED:
      return "Страница больше предела в " + ByteCountText(bounds.max_page_bytes);
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
      return "Соединение оборвалось: " + Server(address) + " закрыл его до конца страницы";
    case CURLE_GOT_NOTHING:
      return "Пустой ответ: " + Server(address) + " закрыл соединение, ничего не прислав";
    case CURLE_SEND_ERROR:
      return "Не удалось отправить запрос: соединение с " + Server(address, "сервером") +
             " оборвалось";
    case CURLE_URL_MALFORMAT:
      return "Адрес записан неверно";
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "Прокси-сервер не найден";
    case CURLE_LOGIN_DENIED:
    case CURLE_REMOTE_ACCESS_DENIED:
      return "Сервер не пустил: вход не удался или доступ запрещён";
    default:
      return "";
  }
}

// A redirect the crawl would not follow, by where it led.
std::string RefusedRedirect(const TReason& reason) {
  const std::string to = "Перенаправляет на " + reason.target;
  switch (reason.code) {
    case TReasonCode::Scope:
      return to + ", за пределы обхода";
    case TReasonCode::Robots:
      return to + ", а туда robots.txt не пускает";
    case TReasonCode::Redirects:
      return to + ", а это не http и не https";
    default:
      return to + ", а эту страницу обход загружает сам";
  }
}

// The rest, by kind; bounds where the kind is one of ours.
std::string ByKind(const TReason& reason, const TFetchSettings& bounds) {
  if (!reason.target.empty()) return RefusedRedirect(reason);
  switch (reason.code) {
    case TReasonCode::Address:
      return "Адрес не открывается: берутся только http, https и ftp";
    case TReasonCode::Dns:
      return "Сайт не найден: нет такого имени";
    case TReasonCode::Connect:
      return "Нет соединения с сервером";
    case TReasonCode::Timeout:
      return "Время вышло: данные не приходили " + Seconds(bounds.stall_timeout_seconds) +
             " или шли слишком медленно";
    case TReasonCode::Tls:
      return "Ошибка защищённого соединения (TLS)";
    case TReasonCode::Proxy:
      return "Ошибка прокси-сервера";
    case TReasonCode::Redirects:
      return "Перенаправление не выполнено: их больше " +
             std::to_string(std::clamp(bounds.max_redirects, 0L, MostRedirects)) +
             " или они ведут не на http и https";
    case TReasonCode::TooLarge:
      return "Страница больше предела в " + ByteCountText(bounds.max_page_bytes);
    case TReasonCode::CutOff:
      return "Страница получена не полностью";
    case TReasonCode::HttpStatus:
      return "Сервер ответил ошибкой";
    case TReasonCode::Robots:
      return "Файл robots.txt закрывает эту страницу для обхода";
    case TReasonCode::Scope:
      return "Перенаправление за пределы обхода";
    case TReasonCode::Cancelled:
      return "Загрузка отменена";
    case TReasonCode::Memory:
      return "Не хватило памяти для страницы";
    case TReasonCode::Render:
      return "Браузер не смог открыть страницу";
    case TReasonCode::Other:
      break;
  }
  return "Страницу не удалось загрузить";
}

}  // namespace

const std::string_view AddressRefusedInRussian =
    "Адрес начинается с http://, https://, ftp:// или www. и называет сайт с точкой в имени, "
    "localhost или IP-адрес";
const std::string_view MarkerPageInRussian =
    "Страница состоит из «***», а так обозначается неудавшаяся загрузка";

std::string PartialPageInRussian(std::uint64_t received, std::optional<std::uint64_t> expected) {
  std::string text = "Страница получена не полностью: " + std::to_string(received);
  if (expected) text += " из " + std::to_string(*expected);
  return text + " байт";
}

std::string HttpStatusInRussian(long status) {
  const std::string_view meaning = WordsOfStatus(Meanings, status).value_or(ClassMeaning(status));
  return "HTTP " + std::to_string(status) + " — " + std::string(meaning);
}

std::string DownloadFailureInRussian(const TReason& reason, std::string_view address,
                                     const TFetchSettings& bounds) {
  // Our own bounds and a cancel end the transfer through its callbacks; the
  // code libcurl gives then says nothing of why.
  const bool ours = reason.code == TReasonCode::Timeout || reason.code == TReasonCode::TooLarge ||
                    reason.code == TReasonCode::Cancelled || reason.code == TReasonCode::Memory;
  if (!ours || reason.curl_code == CURLE_OPERATION_TIMEDOUT ||
      reason.curl_code == CURLE_FILESIZE_EXCEEDED) {
    std::string text = ByCurlCode(reason, address, bounds);
    if (!text.empty()) return text;
  }
  return ByKind(reason, bounds);
}

std::string EarlyEndInRussian(int curl_code) {
  switch (static_cast<CURLcode>(curl_code)) {
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
      return "сервер оборвал соединение";
    case CURLE_OPERATION_TIMEDOUT:
      return "вышло время загрузки";
    case CURLE_FILESIZE_EXCEEDED:
    case CURLE_WRITE_ERROR:
      return "страница больше предела";
    default:
      return "данные перестали приходить";
  }
}

}  // namespace morvane
