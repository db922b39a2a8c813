// The table of constants at the end of docs/channel.md against the values the bridge and the
// stand-in are built from: a peer's author works from that table alone, so each row must give
// the built value. The document is read as it is in the source tree.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "channel/segment_layout.h"
#include "channel/settings.h"
#include "platform/player_objects.h"

namespace vantrel::testing {
namespace {

std::string documentText() {
  std::ifstream in(std::string(VANTREL_SOURCE_DIR) + "/docs/channel.md", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The rows of the table under "## Constants": its first column, and its second.
std::map<std::string, std::string> constantRows() {
  std::istringstream document(documentText());
  std::map<std::string, std::string> rows;
  std::string line;
  bool inside = false;
  while (std::getline(document, line)) {
    if (line.rfind("## ", 0) == 0) inside = line == "## Constants";
    if (!inside || line.rfind("| ", 0) != 0) continue;
    const auto second = line.find(" | ", 2);
    const auto third = second == std::string::npos ? second : line.find(" | ", second + 3);
    if (third == std::string::npos) continue;
    rows[line.substr(2, second - 2)] = line.substr(second + 3, third - second - 3);
  }
  return rows;
}

std::string quoted(std::string_view text) { return "`" + std::string(text) + "`"; }

std::string hex(std::int32_t value) {
  std::ostringstream text;
  text << "0x" << std::uppercase << std::hex << value;
  return text.str();
}

// A short string's bytes: marker, high length byte, length byte, the text.
std::size_t shortStringBytes(std::string_view text) { return 3 + text.size(); }

TEST(ChannelConstants, TheDocumentsTableGivesEveryBuiltValue) {
  const auto rows = constantRows();
  ASSERT_FALSE(rows.empty()) << "no table under \"## Constants\" in docs/channel.md";
  // The shortest segment: the slot's fields and the standing reply with its zero.
  const std::size_t replyEnd = MessageOffset + shortStringBytes(PeerName) +
                               shortStringBytes(SenderDomain) + shortStringBytes(ReplyMethod) +
                               shortStringBytes(ReplyText) + 1;
  struct Row {
    std::string name;
    std::string value;  // how the row's value begins
  };
  const Row expected[] = {
      {"lock", quoted(LockName)},
      {"segment", quoted(SegmentName)},
      {"segment length", std::to_string(participant::PlayerSegmentLength)},
      {"shortest segment", std::to_string(replyEnd) + " bytes"},
      {"timestamp", "offset " + std::to_string(TimestampOffset) + ", 4 bytes"},
      {"size", "offset " + std::to_string(SizeOffset) + ", 4 bytes"},
      {"body", "offset " + std::to_string(MessageOffset)},
      {"registry", "from " + hex(RegistryStart) + "; an entry starts below " + hex(RegistryLimit)},
      {"the bridge's name", quoted(OwnName)},
      {"the movie's name", quoted(PeerName)},
      {"sender domain", quoted(SenderDomain)},
      {"call method", quoted(InboundMethod)},
      {"reply method", quoted(ReplyMethod)},
      {"reply text", quoted(ReplyText)},
      {"lock wait", std::to_string(LockWaitMs) + " ms"},
      {"back-off", std::to_string(BackoffMs) + " ms"},
      {"cycle pause", std::to_string(CyclePauseMs) + " ms"},
  };
  for (const Row& row : expected) {
    const auto found = rows.find(row.name);
    ASSERT_NE(found, rows.end()) << "no row \"" << row.name << "\"";
    EXPECT_EQ(found->second.substr(0, row.value.size()), row.value) << row.name;
  }
}

}  // namespace
}  // namespace vantrel::testing
