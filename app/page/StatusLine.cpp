/*
 * Turns the recorded outcome of a request into one line of Russian text and a flag that marks
 * failure. StatusLineOf chooses by how the request ended: a refused address or a failed page gives
 * only the reason, a partial page gives what came, why it ended and then the page's facts, and a
 * searched page gives the facts alone. Facts that the record lacks are left out along with their
 * separator. No state is kept between calls.
 */
#include "app/page/StatusLine.h"

#include "app/text/ByteCountText.h"
#include "app/text/Charset.h"
#include "app/fetch/RussianText.h"

namespace morvane {

namespace {

constexpr std::string_view Separator = " · ";
constexpr std::string_view RenderedNote = "скрипты выполнены";

// Status, charset, size, time, and where the redirects led.
std::string PageFacts(const TRequestRecord& record) {
  std::string text =
      record.status ? HttpStatusInRussian(*record.status) : std::string("Страница получена");
  if (record.charset) text += std::string(Separator) + CharsetCaption(*record.charset);
  text += std::string(Separator) + ByteCountText(record.bytes);
  if (record.elapsed) text += std::string(Separator) + SecondsText(*record.elapsed);
  if (record.rendered) text += std::string(Separator) + std::string(RenderedNote);
  if (record.redirects > 0 && record.final_address)
    text += std::string(Separator) + "перенаправлено на " + *record.final_address;
  return text;
}

}  // namespace

// Tenths are cut off, not rounded, and dropped from ten seconds on: 450 ms gives "0,4 с", 9999 ms
// "9,9 с", 12700 ms "12 с". A negative time counts as 0.
std::string SecondsText(std::chrono::milliseconds time) {
  const long long ms = time.count() < 0 ? 0 : time.count();
  if (ms >= 10'000) return std::to_string(ms / 1000) + " с";
  return std::to_string(ms / 1000) + "," + std::to_string(ms % 1000 / 100) + " с";
}

TStatusLine StatusLineOf(const TRequestRecorder& recorder, const TFetchSettings& bounds) {
  const TRequestRecord& record = recorder.LastFacts();
  const std::string reason = record.reason.value_or("");
  switch (recorder.End()) {
    case TRequestEnd::AddressRefused:
      return {"Адрес не принят. " + std::string(AddressRefusedInRussian), true};
    case TRequestEnd::PageFailed:
      if (recorder.PageWasTheMarker()) return {std::string(MarkerPageInRussian), true};
      if (record.reason_code == TReasonCode::HttpStatus && record.status)
        return {HttpStatusInRussian(*record.status), true};
      return {DownloadFailureInRussian(
                  {reason, record.reason_code, record.curl_code}, record.address.value_or(""),
                  bounds),
              true};
    case TRequestEnd::PagePartial:
      return {PartialPageInRussian(record.bytes, record.expected_bytes) + " — " +
                  EarlyEndInRussian(record.curl_code) + std::string(Separator) +
                  PageFacts(record),
              true};
    case TRequestEnd::Searched:
      break;
  }
  // A page can come with an error status: a 404 shows its facts as usual but is flagged. With no
  // status, 0 stands in and nothing is flagged.
  return {PageFacts(record), record.status.value_or(0) >= 400};
}

TStatusLine IdleStatusLine() { return {"Введите адрес страницы и нажмите «Начать»", false}; }

TStatusLine RunningStatusLine(std::uint64_t bytes) {
  return {"Загрузка… получено " + ByteCountText(bytes), false};
}

TStatusLine StoppedStatusLine() { return {"Запрос остановлен", false}; }

TStatusLine SearchingAgainStatusLine() { return {"Поиск в выбранной кодировке…", false}; }

}  // namespace morvane
