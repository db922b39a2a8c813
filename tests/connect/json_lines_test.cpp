// The command's JSON Lines: input lines read into calls or refused with a reason, events
// written as lines that parse back to what they carry, bytes that are not UTF-8 as _hex.
#include <gtest/gtest.h>

#include <vector>

#include <nlohmann/json.hpp>

#include "connect/call_line.h"
#include "connect/event_lines.h"
#include "connect/field_bytes.h"
#include "connect/line_queue.h"
#include "connect/line_splitter.h"

namespace vantrel::connect {
namespace {

using nlohmann::json;

TEST(FieldBytes, Utf8IsExactlyWhatJsonAccepts) {
  struct Case {
    std::string bytes;
    bool utf8;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xc3\xa9t\xc3\xa9", true},     // été
      {"\xe2\x82\xac", true},          // U+20AC
      {"\xf0\x9f\x98\x80", true},      // U+1F600
      {"\xf4\x8f\xbf\xbf", true},      // U+10FFFF, the last
      {std::string("a\0b", 3), true},  // a zero byte is a character
      {"\xff\xfe", false},
      {"\xc0\xaf", false},          // overlong '/'
      {"\xe0\x80\xaf", false},      // overlong, three bytes
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // past U+10FFFF
      {"\xc3", false},              // cut short
      {"\xe2\x82", false},
      {"\x80", false},      // a lone continuation
      {"\xc3\x28", false},  // a continuation that is none
  };
  for (const Case& item : cases) {
    EXPECT_EQ(isUtf8(item.bytes), item.utf8) << lowerHex(item.bytes);
    // The parser agrees: a JSON string with these bytes parses exactly when they are UTF-8
    // (a raw control character is JSON's own matter: a writer escapes it).
    if (item.bytes.find('\0') != std::string::npos) continue;
    const json parsed = json::parse("\"" + item.bytes + "\"", nullptr, false);
    EXPECT_EQ(!parsed.is_discarded(), item.utf8) << lowerHex(item.bytes);
  }
}

TEST(FieldBytes, HexGoesBothWays) {
  std::string every;
  // The counter is an int because an 8-bit one would wrap before it reached 256. The bytes run
  // from 0 to 255 in order, so the 512 digits begin with 00 01 02 03 and end with fe ff.
  for (int byte = 0; byte < 256; ++byte) every.push_back(static_cast<char>(byte));
  const std::string digits = lowerHex(every);
  EXPECT_EQ(digits.substr(0, 8), "00010203");
  EXPECT_EQ(digits.substr(digits.size() - 4), "feff");
  EXPECT_EQ(bytesFromHex(digits), every);
  EXPECT_EQ(bytesFromHex("FFfe"), std::string("\xff\xfe"));
  // No digits at all is valid input and gives an empty string, a different result from the
  // refusals below.
  EXPECT_EQ(bytesFromHex(""), std::string());
  for (const char* bad : {"f", "fff", "zz", "0x00", "0 "}) {
    EXPECT_FALSE(bytesFromHex(bad)) << bad;
  }
}

TEST(CallLine, ReadsCallsAndRefusesEverythingElseByName) {
  struct Case {
    std::string line;
    std::string to, method, text;  // when taken
    std::string id;                // the id's text, "" for none
    std::string refusal;           // when refused: a part of the reason
    std::uint64_t player = 0;      // the player's generation given
  };
  const Case cases[] = {
      {R"({"to":"localhost:fromExe","method":"exeSays","text":"Ok","id":7})", "localhost:fromExe",
       "exeSays", "Ok", "7", ""},
      {R"({"to":"a","method":"m","text":""})", "a", "m", "", "", ""},
      {R"( {"text":"t","method":"m","to":"a","id":{"k":[1,"x",null]}} )", "a", "m", "t",
       R"({"k":[1,"x",null]})", ""},
      {R"({"to":"a","method":"m","text":"x","id":null})", "a", "m", "x", "null", ""},
      {R"({"to":"a","method":"m","text_hex":"fffe00","id":"s"})", "a", "m",
       std::string("\xff\xfe\0", 3), R"("s")", ""},
      {R"({"to_hex":"61","method_hex":"6D","text":"\u00e9"})", "a", "m", "\xc3\xa9", "", ""},
      {"{\"to\":\"a\",\"method\":\"m\",\"text\":\"x\"}\r", "a", "m", "x", "", ""},
      {R"({"to":"a","method":"m","text":"x","later":true})", "a", "m", "x", "", ""},
      {R"({"to":"a","method":"m","text":"x","player":3})", "a", "m", "x", "", "", 3},
      {R"({"to":"a","method":"m","text":"x","player":0})", "a", "m", "x", "", "", 0},
      {R"({"to":"a","method":"m","text":"x","player":18446744073709551615})", "a", "m", "x", "", "",
       18446744073709551615u},
      {R"({"to":"a","method":"m","text":"x","player":-1})", "", "", "", "", "\"player\""},
      {R"({"to":"a","method":"m","text":"x","player":1.5})", "", "", "", "", "\"player\""},
      {R"({"to":"a","method":"m","text":"x","player":"2"})", "", "", "", "", "\"player\""},
      {R"({"to":"a","method":"m","text":"x","player":null})", "", "", "", "", "\"player\""},
      {"", "", "", "", "", "not JSON"},
      {"{\"to\":", "", "", "", "", "not JSON"},
      {"{\"to\":\"a\xff\",\"method\":\"m\",\"text\":\"x\"}", "", "", "", "", "not JSON"},
      {R"([1,2])", "", "", "", "", "not a JSON object"},
      {R"("text")", "", "", "", "", "not a JSON object"},
      {R"({"method":"m","text":"x"})", "", "", "", "", "no \"to\""},
      {R"({"to":"a","text":"x"})", "", "", "", "", "no \"method\""},
      {R"({"to":"a","method":"m"})", "", "", "", "", "no \"text\""},
      {R"({"to":1,"method":"m","text":"x"})", "", "", "", "", "\"to\" is not a string"},
      {R"({"to":"a","method":"m","text_hex":5})", "", "", "", "", "\"text_hex\" is not a string"},
      {R"({"to":"a","method":"m","text_hex":"abc"})", "", "", "", "", "hexadecimal"},
      {R"({"to":"a","method":"m","text":"x","text_hex":"78"})", "", "", "", "", "both"},
  };
  for (const Case& item : cases) {
    const LineReading reading = readCallLine(item.line);
    if (!item.refusal.empty()) {
      EXPECT_FALSE(reading.call) << item.line;
      EXPECT_NE(reading.refusal.find(item.refusal), std::string::npos)
          << item.line << ": " << reading.refusal;
      continue;
    }
    ASSERT_TRUE(reading.call) << item.line << ": " << reading.refusal;
    EXPECT_EQ(reading.call->to, item.to);
    EXPECT_EQ(reading.call->method, item.method);
    EXPECT_EQ(reading.call->text, item.text);
    EXPECT_EQ(reading.call->id.value_or(""), item.id) << item.line;
    EXPECT_EQ(reading.call->player, item.player) << item.line;
  }
}

// A line nested deeper than the limit is refused before it is parsed, whatever its size or
// where its brackets are; brackets inside strings do not count. An id keeps its own text:
// numbers of any size digit for digit, white space between tokens dropped.
TEST(CallLine, RefusesDeepNestingAndKeepsTheIdAsWritten) {
  const auto nested = [](std::size_t depth, const std::string& inner) {
    return R"({"to":"a","method":"m","text":"x","id":)" + std::string(depth, '[') + inner +
           std::string(depth, ']') + "}";
  };
  // The top-level object is one level: an id of 63 arrays makes 64.
  EXPECT_TRUE(readCallLine(nested(MaxNesting - 1, "1")).call);
  for (const std::size_t depth : {MaxNesting, std::size_t{10000}, std::size_t{16000}}) {
    const LineReading reading = readCallLine(nested(depth, "1"));
    EXPECT_FALSE(reading.call) << depth;
    EXPECT_NE(reading.refusal.find("nested deeper than 64"), std::string::npos) << reading.refusal;
  }
  // Unclosed, and brackets of a string: counted and not counted.
  EXPECT_FALSE(readCallLine(std::string(30000, '[')).call);
  const std::string brackets(1000, '[');
  EXPECT_TRUE(readCallLine(R"({"to":"a","method":"m","text":")" + brackets + R"(\"]"})").call);

  const std::pair<std::string, std::string> ids[] = {
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"-98765432109876543210987654321", "-98765432109876543210987654321"},
      {"18446744073709551616", "18446744073709551616"},
      {"1.50", "1.50"},
      {"1E+2", "1E+2"},
      {R"( [ 1 , {"k" : "a b\" ,c"} ] )", R"([1,{"k":"a b\" ,c"}])"},
  };
  for (const auto& [given, kept] : ids) {
    const LineReading reading =
        readCallLine(R"({"id":)" + given + R"(,"to":"a","method":"m","text":"x"})");
    ASSERT_TRUE(reading.call) << given << ": " << reading.refusal;
    EXPECT_EQ(reading.call->id, kept);
  }
  // The last of two ids, as a parser keeps it, also when its name is escaped.
  const LineReading twice =
      readCallLine(R"({"id":1,"to":"a","method":"m","text":"x","\u0069d":2})");
  ASSERT_TRUE(twice.call);
  EXPECT_EQ(twice.call->id, "2");
}

TEST(CallLine, RefusesALineLongerThanTheLimit) {
  // The text alone fills the limit, so the 33 bytes of JSON around it put the line over. The line
  // is a valid call otherwise, which leaves its length as the reason.
  const std::string text(MaxLineBytes, 'x');
  const std::string line = R"({"to":"a","method":"m","text":")" + text + "\"}";
  EXPECT_NE(readCallLine(line).refusal.find("longer"), std::string::npos);
}

// Checks the framing shared by event lines before handing back the parsed value: the only newline
// is the last byte, so a reader can split the stream at newlines. The checks are EXPECT because a
// fatal ASSERT needs a function that returns void.
json parsedLine(const std::string& line) {
  EXPECT_FALSE(line.empty());
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
  EXPECT_TRUE(isUtf8(line)) << line;
  json parsed = json::parse(line, nullptr, false);
  EXPECT_FALSE(parsed.is_discarded()) << line;
  return parsed;
}

TEST(EventLines, EachEventHasItsFixedFields) {
  ReceivedCall call{"localhost:toEcho", "localhost", "swfSays", "h\xc3\xa9llo", 4294967295u};
  Event received;
  received.kind = EventKind::Call;
  received.call = call;
  received.player = 3;
  EXPECT_EQ(eventLine(received, "localhost:toEcho", nullptr),
            "{\"event\":\"call\",\"to\":\"localhost:toEcho\",\"domain\":\"localhost\","
            "\"method\":\"swfSays\",\"text\":\"h\xc3\xa9llo\",\"timestamp\":4294967295,"
            "\"player\":3}\n");

  Event listening;
  listening.kind = EventKind::Listening;
  listening.registryOffset = 0xA022;
  listening.player = 18446744073709551615u;
  EXPECT_EQ(eventLine(listening, "n", nullptr),
            "{\"event\":\"listening\",\"name\":\"n\",\"offset\":40994,"
            "\"player\":18446744073709551615}\n");

  const SendOrigin origin{3, R"({"b":[1,2],"a":123456789012345678901234567890})"};
  Event sent;
  sent.kind = EventKind::Sent;
  sent.sendId = 1;
  sent.timestamp = 17;
  const json sentLine = parsedLine(eventLine(sent, "n", &origin));
  EXPECT_EQ(sentLine["event"], "sent");
  EXPECT_EQ(sentLine["id"], json::parse(*origin.id));
  EXPECT_EQ(eventLine(sent, "n", &origin),
            "{\"event\":\"sent\",\"id\":" + *origin.id + ",\"line\":3,\"timestamp\":17}\n");
  EXPECT_EQ(sentLine["line"], 3);
  EXPECT_EQ(sentLine["timestamp"], 17);

  Event unsent;
  unsent.kind = EventKind::Unsent;
  unsent.unsent = UnsentReason::NotListening;
  const SendOrigin withoutId{4, std::nullopt};
  EXPECT_EQ(eventLine(unsent, "n", &withoutId),
            "{\"event\":\"unsent\",\"line\":4,\"reason\":\"not-listening\"}\n");
  for (const auto& [reason, word] :
       {std::pair{UnsentReason::PlayerGone, "player-gone"}, {UnsentReason::Queued, "queued"}}) {
    unsent.unsent = reason;
    EXPECT_EQ(parsedLine(eventLine(unsent, "n", &withoutId))["reason"], word);
  }

  Event taken;
  taken.kind = EventKind::Taken;
  taken.sendId = 1;
  const SendOrigin textId{5, std::string("\"seven\"")};
  EXPECT_EQ(eventLine(taken, "n", &textId), "{\"event\":\"taken\",\"id\":\"seven\",\"line\":5}\n");

  EXPECT_EQ(errorLine(9, "not JSON"), "{\"event\":\"error\",\"line\":9,\"reason\":\"not JSON\"}\n");
  const json tooLong = parsedLine(tooLongLine(origin, "text"));
  EXPECT_EQ(tooLong["event"], "unsent");
  EXPECT_EQ(tooLong["reason"], "too-long");
  EXPECT_EQ(tooLong["field"], "text");
  EXPECT_EQ(tooLong["id"], json::parse(*origin.id));

  for (const auto& [kind, word] : {std::pair{EventKind::NoPlayer, "no-player"},
                                   {EventKind::PlayerGone, "player-gone"},
                                   {EventKind::RegistryFull, "registry-full"},
                                   {EventKind::Ignored, "ignored"},
                                   {EventKind::Notice, "notice"}}) {
    Event event;
    event.kind = kind;
    EXPECT_EQ(parsedLine(eventLine(event, "n", nullptr))["event"], word);
  }
}

TEST(EventLines, BytesThatAreNotUtf8TravelAsHex) {
  Event ignored;
  ignored.kind = EventKind::Ignored;
  ignored.call = {std::string("to\xff", 3), "d\xc3", "m", std::string("\0\x80", 2), 1};
  ignored.detail = "the domain is not accepted";
  const json line = parsedLine(eventLine(ignored, std::string("to\xff", 3), nullptr));
  EXPECT_EQ(line["to_hex"], "746fff");
  EXPECT_EQ(line["domain_hex"], "64c3");
  EXPECT_EQ(line["method"], "m");
  EXPECT_EQ(line["text_hex"], "0080");
  EXPECT_FALSE(line.contains("to"));
  EXPECT_FALSE(line.contains("text"));
  EXPECT_EQ(line["reason"], "the domain is not accepted");
  // And back: the hex of an event is what an input line takes, to the same bytes.
  const LineReading reading =
      readCallLine(R"({"to_hex":")" + line["to_hex"].get<std::string>() +
                   R"(","method":"m","text_hex":")" + line["text_hex"].get<std::string>() + "\"}");
  ASSERT_TRUE(reading.call);
  EXPECT_EQ(reading.call->to, ignored.call.to);
  EXPECT_EQ(reading.call->text, ignored.call.text);
}

TEST(LineSplitter, CutsLinesAndNamesTheOverlongOnes) {
  struct Seen {
    std::string line;
    bool overlong;
  };
  std::vector<Seen> seen;
  const LineSplitter::OnLine collect = [&](std::string_view line, bool overlong) {
    seen.push_back({std::string(line), overlong});
  };
  LineSplitter splitter(8);
  // Fed in pieces that cut lines anywhere.
  for (const char* piece :
       {"ab", "c\nde", "f\n\n", "0123456", "7", "\n0123", "45678", "9x\nla", "st"}) {
    splitter.feed(piece, collect);
  }
  splitter.finish(collect);
  splitter.finish(collect);  // nothing more
  const std::vector<std::pair<std::string, bool>> expected = {{"abc", false}, {"def", false},
                                                              {"", false},    {"01234567", false},
                                                              {"", true},     {"last", false}};
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t index = 0; index < expected.size(); ++index) {
    EXPECT_EQ(seen[index].line, expected[index].first) << index;
    EXPECT_EQ(seen[index].overlong, expected[index].second) << index;
  }
}

// The events' backlog tells its maker when it fills and when it has room again, once each way,
// so that the endpoint's calls are held exactly while the backlog is full.
TEST(LineQueue, SaysWhenItFillsAndWhenItHasRoomAgain) {
  std::vector<bool> told;
  LineQueue queue(2, [&](bool full) { told.push_back(full); });
  queue.push("1");
  EXPECT_TRUE(told.empty());
  queue.push("2");
  queue.push("3");  // past the limit, as the endpoint's outcomes may go
  EXPECT_EQ(told, std::vector<bool>{true});
  EXPECT_EQ(queue.size(), 3u);
  EXPECT_EQ(queue.pop(), "1");
  EXPECT_EQ(told, std::vector<bool>{true});  // still two waiting
  EXPECT_EQ(queue.pop(), "2");
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
  EXPECT_TRUE(queue.waitForRoom());
  queue.push("4");
  EXPECT_EQ(told, (std::vector<bool>{true, false, true}));
}

}  // namespace
}  // namespace vantrel::connect
