// vantrel-connect's input: any bytes, cut into lines and read as calls.
//
// Each line is either refused (its error line then names its number) or read as a call, whose
// values, written back in an event, read back as the same bytes, and whose id comes back equal
// as JSON in its outcome. Every line written is one line of valid UTF-8 JSON. Nothing throws.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "connect/call_line.h"
#include "connect/event_lines.h"
#include "connect/line_splitter.h"
#include "fuzz/json_line_check.h"

namespace vantrel::testing {
namespace {

void checkLine(std::string_view input, bool overlong, std::uint64_t number) {
  if (overlong) {
    const auto parsed = checkedLine(connect::errorLine(number, "line too long"));
    if (parsed["line"] != number) lineFailed("wrong line number", "overlong");
    return;
  }
  const connect::LineReading reading = connect::readCallLine(input);
  if (!reading.call) {
    const std::string line = connect::errorLine(number, reading.refusal);
    const auto parsed = checkedLine(line);
    if (parsed["event"] != "error" || parsed["line"] != number) lineFailed("bad error", line);
    if (reading.refusal.empty()) lineFailed("refused without a reason", line);
    return;
  }
  const connect::CallLine& call = *reading.call;
  // The values as a received call would carry them, read back from the event.
  Event event;
  event.kind = EventKind::Ignored;
  event.call = {call.to, call.method, call.text, call.text, 0};
  event.detail = call.method;
  const std::string line = connect::eventLine(event, call.to, nullptr);
  const auto parsed = checkedLine(line);
  if (writtenBytes(parsed, "to", line) != call.to ||
      writtenBytes(parsed, "domain", line) != call.method ||
      writtenBytes(parsed, "method", line) != call.text ||
      writtenBytes(parsed, "text", line) != call.text ||
      writtenBytes(parsed, "reason", line) != call.method) {
    lineFailed("a value came back changed", line);
  }
  // The id, echoed in an outcome.
  const connect::SendOrigin origin{number, call.id};
  Event unsent;
  unsent.kind = EventKind::Unsent;
  const std::string outcome = connect::eventLine(unsent, call.to, &origin);
  const auto echoed = checkedLine(outcome);
  if (call.id.has_value() != echoed.contains("id")) lineFailed("id lost or made up", outcome);
  if (call.id && echoed["id"] != nlohmann::json::parse(*call.id)) {
    lineFailed("id not equal", outcome);
  }
  if (echoed["line"] != number) lineFailed("wrong line number", outcome);
}

}  // namespace
}  // namespace vantrel::testing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Short lines keep the overlong case within reach of small inputs; the first byte says where
  // the input is cut in two, as a stream's reads would cut it.
  vantrel::connect::LineSplitter splitter(size > 0 && (data[0] & 1) ? 64 : 65536);
  std::uint64_t number = 0;
  const vantrel::connect::LineSplitter::OnLine onLine = [&](std::string_view line, bool overlong) {
    vantrel::testing::checkLine(line, overlong, ++number);
  };
  const std::size_t cut = size > 0 ? std::min<std::size_t>(data[0], size) : 0;
  splitter.feed(bytes.substr(0, cut), onLine);
  splitter.feed(bytes.substr(cut), onLine);
  splitter.finish(onLine);
  return 0;
}
