// The README's table of exit statuses against platform/exit_status.h: every status the header
// defines is in the table with its value and what a Linux shell sees of it, the table lists no
// status the header lacks, and every constant of the header has its row in ExitStatuses. Both
// files are read as they are in the source tree, so nothing here lists a status of its own.
#include "platform/exit_status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::testing {
namespace {

std::string fileText(const std::string& relativePath) {
  std::ifstream in(std::string(VANTREL_SOURCE_DIR) + "/" + relativePath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t`");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t`\r");
  return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> cells(const std::string& line) {
  std::vector<std::string> result;
  std::size_t at = line.find('|');
  while (at != std::string::npos) {
    const std::size_t next = line.find('|', at + 1);
    if (next == std::string::npos) break;
    result.push_back(trimmed(std::string_view(line).substr(at + 1, next - at - 1)));
    at = next;
  }
  return result;
}

// A status as the README writes it: decimal, negative or 0x hexadecimal, as the 32 bits the
// program returns.
std::optional<std::uint32_t> statusNumber(const std::string& text) {
  static const std::regex number("(-?)(0x[0-9A-Fa-f]+|[0-9]+)");
  std::smatch match;
  if (!std::regex_match(text, match, number)) return std::nullopt;
  const std::uint64_t magnitude = std::stoull(match[2].str(), nullptr, 0);
  if (magnitude > 0xFFFFFFFFu) return std::nullopt;
  const auto bits = static_cast<std::uint32_t>(magnitude);
  return match[1].length() > 0 ? static_cast<std::uint32_t>(0u - bits) : bits;
}

struct ReadmeRow {
  std::string status;                  // as written
  std::optional<std::uint32_t> value;  // when it is one number
  std::optional<std::uint32_t> base;   // when it is "BASE + N": the statuses are the Linux column's
  std::vector<std::uint32_t> seenOnLinux;
  bool parsed = true;
};

// The table under the README's heading on stopping and exit status, by its column names.
std::vector<ReadmeRow> readmeStatuses() {
  std::istringstream readme(fileText("README.md"));
  std::string line;
  bool inSection = false;
  while (std::getline(readme, line)) {
    if (line.rfind("## ", 0) == 0) inSection = line.find("exit status") != std::string::npos;
    if (inSection && line.rfind("| status", 0) == 0) break;
  }
  std::vector<ReadmeRow> rows;
  if (!inSection) return rows;
  const std::vector<std::string> header = cells(line);
  std::size_t statusColumn = header.size(), linuxColumn = header.size();
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == "status") statusColumn = i;
    if (header[i] == "seen on Linux") linuxColumn = i;
  }
  EXPECT_LT(statusColumn, header.size()) << "no status column: " << line;
  EXPECT_LT(linuxColumn, header.size()) << "no 'seen on Linux' column: " << line;
  std::getline(readme, line);  // the |---| row
  static const std::regex basePlusN("([0-9]+) \\+ N");
  while (std::getline(readme, line) && line.rfind("|", 0) == 0) {
    const std::vector<std::string> row = cells(line);
    if (row.size() != header.size()) {
      ADD_FAILURE() << "a row of " << row.size() << " cells: " << line;
      continue;
    }
    ReadmeRow parsed;
    parsed.status = row[statusColumn];
    parsed.value = statusNumber(parsed.status);
    std::smatch match;
    if (!parsed.value && std::regex_match(parsed.status, match, basePlusN)) {
      parsed.base = static_cast<std::uint32_t>(std::stoul(match[1].str()));
    }
    std::istringstream seen(row[linuxColumn]);
    std::string value;
    while (std::getline(seen, value, ',')) {
      const auto number = statusNumber(trimmed(value));
      if (number) {
        parsed.seenOnLinux.push_back(*number);
      } else {
        parsed.parsed = false;
      }
    }
    if (!parsed.value && !parsed.base) parsed.parsed = false;
    EXPECT_TRUE(parsed.parsed) << "a row the test cannot read: " << line;
    rows.push_back(parsed);
  }
  return rows;
}

std::uint32_t bits(const ExitStatusRow& status) { return static_cast<std::uint32_t>(status.value); }
std::uint32_t lowByte(const ExitStatusRow& status) { return bits(status) & 0xFFu; }

bool contains(const std::vector<std::uint32_t>& values, std::uint32_t value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Whether row stands for status: its one number, or one of the statuses a BASE + N row lists.
bool stands(const ReadmeRow& row, const ExitStatusRow& status) {
  if (row.value) return *row.value == bits(status);
  return row.base && bits(status) > *row.base && contains(row.seenOnLinux, bits(status));
}

TEST(ExitStatusTable, EveryStatusOfTheHeaderIsInTheReadmeWithBothValues) {
  const std::vector<ReadmeRow> rows = readmeStatuses();
  ASSERT_FALSE(rows.empty()) << "no exit-status table found in README.md";
  for (const ExitStatusRow& status : ExitStatuses) {
    if (status.seenOn == ExitSeenOn::Never) continue;
    int standing = 0;
    for (const ReadmeRow& row : rows) {
      if (!stands(row, status)) continue;
      ++standing;
      if (status.seenOn == ExitSeenOn::Windows) {
        // A Linux shell never sees these; the column is left empty or gives the low byte.
        EXPECT_TRUE(row.seenOnLinux.empty() ||
                    (row.seenOnLinux.size() == 1 && row.seenOnLinux[0] == lowByte(status)))
            << status.name << " in the row " << row.status;
      } else if (row.value) {
        EXPECT_EQ(row.seenOnLinux, std::vector<std::uint32_t>{lowByte(status)})
            << status.name << " in the row " << row.status << ": a Linux shell sees "
            << lowByte(status);
      }
    }
    EXPECT_EQ(standing, 1) << status.name << " (" << status.value << ", seen on Linux as "
                           << lowByte(status) << ") is in " << standing
                           << " rows of the README's table";
  }
}

TEST(ExitStatusTable, TheReadmeListsNoStatusTheHeaderLacks) {
  for (const ReadmeRow& row : readmeStatuses()) {
    std::vector<std::uint32_t> claimed;
    if (row.value) claimed.push_back(*row.value);
    if (row.base) claimed = row.seenOnLinux;
    EXPECT_FALSE(claimed.empty()) << "the row " << row.status << " names no status";
    for (const std::uint32_t value : claimed) {
      bool known = false;
      for (const ExitStatusRow& status : ExitStatuses) {
        known = known || (status.seenOn != ExitSeenOn::Never && bits(status) == value &&
                          stands(row, status));
      }
      EXPECT_TRUE(known) << "the README's row " << row.status << " gives " << value
                         << ", which platform/exit_status.h does not define";
    }
  }
}

TEST(ExitStatusTable, EveryConstantOfTheHeaderHasItsRow) {
  const std::string header = fileText("platform/exit_status.h");
  ASSERT_FALSE(header.empty());
  static const std::regex constant("inline constexpr (CycleResult|int|std::int32_t) (\\w+) =");
  int constants = 0;
  for (auto it = std::sregex_iterator(header.begin(), header.end(), constant);
       it != std::sregex_iterator(); ++it) {
    ++constants;
    const std::string name = (*it)[2].str();
    const std::regex word("(^|\\W)" + name + "($|\\W)");
    bool listed = false;
    for (const ExitStatusRow& status : ExitStatuses) {
      const std::string rowName(status.name);
      listed = listed || std::regex_search(rowName, word);
    }
    EXPECT_TRUE(listed) << name << " has no row in ExitStatuses";
  }
  EXPECT_GT(constants, 0) << "no constants found in platform/exit_status.h";
}

TEST(ExitStatusTable, NoTwoRowsOfTheHeaderShareAValueOrAName) {
  for (const ExitStatusRow& a : ExitStatuses) {
    for (const ExitStatusRow& b : ExitStatuses) {
      if (&a == &b) continue;
      EXPECT_NE(a.name, b.name);
      // Each platform's statuses must tell its endings apart.
      const bool samePlatform =
          a.seenOn == b.seenOn || a.seenOn == ExitSeenOn::Both || b.seenOn == ExitSeenOn::Both;
      if (samePlatform) {
        EXPECT_NE(a.value, b.value) << a.name << " and " << b.name;
      }
    }
  }
}

}  // namespace
}  // namespace vantrel::testing
