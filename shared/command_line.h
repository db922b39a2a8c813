// The small command-line parser that vantrel-player, vantrel-connect and the fault participant
// share: options as "--name VALUE" or "--name=VALUE" for those that take a value, "--name" for
// flags, and everything else positional ("--" ends the options). Failures are values: none,
// with one line saying what is wrong.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::participant {

struct OptionDefinition {
  std::string_view name;  // without the dashes
  bool takesValue;
};

class Arguments {
 public:
  bool has(std::string_view name) const { return values_.find(name) != values_.end(); }
  // Every value given for name, in order; empty when it was not given.
  std::vector<std::string> all(std::string_view name) const;
  // The last value given for name; none when it was not given.
  std::optional<std::string> last(std::string_view name) const;
  const std::vector<std::string>& positional() const { return positional_; }

 private:
  friend std::optional<Arguments> parseArguments(std::span<const std::string>,
                                                 std::span<const OptionDefinition>, std::string&);
  std::map<std::string, std::vector<std::string>, std::less<>> values_;  // a flag has one ""
  std::vector<std::string> positional_;
};

// Parses words against the options a command accepts. An unknown option, a flag given a value
// or an option missing its value gives none and sets error.
std::optional<Arguments> parseArguments(std::span<const std::string> words,
                                        std::span<const OptionDefinition> definitions,
                                        std::string& error);

// A whole word as a signed integer, in decimal or, after "0x", in hexadecimal.
std::optional<std::int64_t> parseInteger(std::string_view text);

// A whole word as a non-negative decimal number, such as 10 or 2.5.
std::optional<double> parseNumber(std::string_view text);

// "MIN:MAX", two numbers with MIN <= MAX.
std::optional<std::pair<double, double>> parseRange(std::string_view text);

// Reads typed options into variables, keeping the first error. A value outside [min, max] is
// an error; an option that was not given leaves its variable as it is.
class OptionReader {
 public:
  explicit OptionReader(const Arguments& arguments) : arguments_(arguments) {}

  void number(std::string_view name, double& value, double min, double max);
  void integer(std::string_view name, std::int64_t& value, std::int64_t min, std::int64_t max);
  void range(std::string_view name, std::optional<std::pair<double, double>>& value);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  void fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
  }

 private:
  const Arguments& arguments_;
  std::string error_;
};

}  // namespace vantrel::participant
