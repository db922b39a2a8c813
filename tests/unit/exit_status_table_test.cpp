// The README's table of exit statuses against bridge/exit_status.h, the one header that defines
// them: a status added to one and not the other, or a Linux column that says another byte than
// the status leaves to a shell, fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every `inline constexpr TYPE Name = VALUE;` of the header, with VALUE as the 32-bit value the
// process ends with: a decimal literal, or a hexadecimal one in a static_cast.
std::map<std::string, std::int64_t> headerStatuses(const std::string& header) {
  std::map<std::string, std::int64_t> statuses;
  const std::regex definition(
      R"(inline constexpr (?:CycleResult|int) (\w+) =\s*(?:static_cast<int>\()?(-?(?:0x[0-9A-Fa-f]+|\d+))U?\)?;)");
  for (auto match = std::sregex_iterator(header.begin(), header.end(), definition);
       match != std::sregex_iterator(); ++match) {
    statuses[(*match)[1]] = std::stoll((*match)[2], nullptr, 0);
  }
  return statuses;
}

struct Row {
  std::string status;
  std::string linux;
};

// The rows of the README's table whose header is "| status | seen on Linux | why |".
std::vector<Row> readmeRows(const std::string& readme) {
  std::vector<Row> rows;
  std::istringstream lines(readme);
  std::string line;
  bool inTable = false;
  const std::regex row(R"(^\|\s*([^|]*?)\s*\|\s*([^|]*?)\s*\|.*\|$)");
  while (std::getline(lines, line)) {
    if (line.rfind("| status | seen on Linux | why |", 0) == 0) {
      inTable = true;
      continue;
    }
    if (!inTable) continue;
    if (line.rfind("|---", 0) == 0) continue;
    std::smatch match;
    if (!std::regex_match(line, match, row)) break;
    rows.push_back({match[1], match[2]});
  }
  return rows;
}

std::int64_t asExitValue(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

TEST(ExitStatusTable, TheReadmeListsEveryStatusOfTheHeaderAndNoOther) {
  const auto statuses = headerStatuses(fileText(VANTREL_SOURCE_DIR "/bridge/exit_status.h"));
  const auto rows = readmeRows(fileText(VANTREL_SOURCE_DIR "/README.md"));
  ASSERT_GE(statuses.size(), 10u) << "the header's definitions were not found";
  ASSERT_GE(rows.size(), 10u) << "the README's table was not found";

  // The signals' statuses come from SignalExitBase: the row "128 + N", and SIGPIPE's 141.
  std::map<std::int64_t, Row> byStatus;
  for (const Row& row : rows) {
    if (row.status == "128 + N") continue;
    const std::int64_t value = asExitValue(std::stoll(row.status, nullptr, 0));
    if (value > 128 && value < 128 + 65) continue;
    EXPECT_EQ(byStatus.count(value), 0u) << "two rows for " << row.status;
    byStatus[value] = row;
  }

  for (const auto& [name, value] : statuses) {
    if (name == "CycleOk") continue;  // going on is no exit
    if (name == "SignalExitBase") {
      EXPECT_EQ(value, 128);
      continue;
    }
    const auto row = byStatus.find(asExitValue(value));
    if (row == byStatus.end()) {
      ADD_FAILURE() << name << " (" << value << ") has no row in the README";
      continue;
    }
    // A Linux shell sees the low byte; an empty column is a status of Windows alone.
    if (!row->second.linux.empty()) {
      EXPECT_EQ(std::stoll(row->second.linux), value & 0xFF) << name;
    }
    byStatus.erase(row);
  }
  for (const auto& [value, row] : byStatus) {
    ADD_FAILURE() << "the README's status " << row.status << " is not in the header";
  }
}

}  // namespace
