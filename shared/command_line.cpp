/*
 * Splits a command's words into options and positional values, and turns option texts into checked
 * numbers. parseArguments() matches the words against the command's definitions and collects the
 * values by name; an OptionReader then takes the last value given for a name, parses it and checks
 * it, calling fail() when it does not suit. Parsers return none for text they cannot use in full.
 */
#include "shared/command_line.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace vantrel::participant {
namespace {

// The result points into the caller's definitions, or is null for an unknown name.
const OptionDefinition* findDefinition(std::span<const OptionDefinition> definitions,
                                       std::string_view name) {
  const auto definition =
      std::find_if(definitions.begin(), definitions.end(),
                   [&](const OptionDefinition& candidate) { return candidate.name == name; });
  return definition == definitions.end() ? nullptr : &*definition;
}

// Numbers print in the error lines as the user would have typed them.
std::string shown(double value) {
  // to_string() writes six decimals, so 86400 comes as "86400.000000" and is cut to "86400." and
  // then "86400". The point stops the trimming, which keeps the zeros of the whole part.
  std::string text = std::to_string(value);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

std::vector<std::string> Arguments::all(std::string_view name) const {
  const auto found = values_.find(name);
  return found == values_.end() ? std::vector<std::string>{} : found->second;
}

std::optional<std::string> Arguments::last(std::string_view name) const {
  const auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  // back() needs at least one value; parseArguments() creates an entry only together with its
  // first value.
  return found->second.back();
}

// Stops at the first bad word, with error set; on success error is left as it was.
std::optional<Arguments> parseArguments(std::span<const std::string> words,
                                        std::span<const OptionDefinition> definitions,
                                        std::string& error) {
  Arguments arguments;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (!optionsEnded && word == "--") {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded || word.size() < 3 || word.substr(0, 2) != "--") {
      // "-" and "-5" are values, not options.
      arguments.positional_.emplace_back(word);
      continue;
    }
    const std::string_view body = word.substr(2);
    const std::size_t equals = body.find('=');
    // Without '=' the position is npos and substr() takes the whole body.
    const std::string_view name = body.substr(0, equals);
    const OptionDefinition* definition = findDefinition(definitions, name);
    if (definition == nullptr) {
      error = "unknown option --" + std::string(name);
      return std::nullopt;
    }
    std::string value;
    if (equals != std::string_view::npos) {
      if (!definition->takesValue) {
        error = "option --" + std::string(name) + " takes no value";
        return std::nullopt;
      }
      // Split at the first '=', so "--name=a=b" gives "a=b" and "--name=" gives an empty value.
      value = body.substr(equals + 1);
    } else if (definition->takesValue) {
      if (i + 1 == words.size()) {
        error = "option --" + std::string(name) + " needs a value";
        return std::nullopt;
      }
      // The next word is taken whatever it looks like, even one that starts with "--".
      value = words[++i];
    }
    // An option without a value is stored as an empty string, so its presence is still recorded.
    // Repeats are kept in the order given.
    arguments.values_[std::string(name)].push_back(std::move(value));
  }
  return arguments;
}

// Takes decimal or 0x digits with an optional minus in front: "-0x10" gives -16. The whole text
// has to be used, so "12a" gives none.
std::optional<std::int64_t> parseInteger(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  std::string_view digits = negative ? text.substr(1) : text;
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  // Turns away a lone "-" and a second sign, as in "--5" or "0x-5".
  if (digits.empty() || digits.front() == '-' || digits.front() == '+') return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto [end, status] =
      std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (status != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  constexpr auto Largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // The negative range reaches one further than the positive. That one magnitude, Largest + 1,
  // does not fit in int64_t before it is negated, so it is returned as min() directly.
  if (magnitude > Largest + (negative ? 1 : 0)) return std::nullopt;
  if (!negative) return static_cast<std::int64_t>(magnitude);
  return magnitude == Largest + 1 ? std::numeric_limits<std::int64_t>::min()
                                  : -static_cast<std::int64_t>(magnitude);
}

std::optional<double> parseNumber(std::string_view text) {
  // from_chars would also take "inf", "nan" and exponents; a duration is digits and a point.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string_view::npos) {
    return std::nullopt;
  }
  double value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The character test lets several points through; "1.2.3" stops at the second one and is
  // rejected here.
  if (status != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Both ends are required: "5:" fails on its empty half, and "1:2:3" because "2:3" is no number.
// Equal ends are allowed.
std::optional<std::pair<double, double>> parseRange(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto low = parseNumber(text.substr(0, colon));
  const auto high = parseNumber(text.substr(colon + 1));
  if (!low || !high || *low > *high) return std::nullopt;
  return std::pair{*low, *high};
}

// An absent option leaves value at the caller's default, and so does a bad one, after fail(). Both
// bounds are inclusive.
void OptionReader::number(std::string_view name, double& value, double min, double max) {
  const auto text = arguments_.last(name);
  if (!text) return;
  const auto parsed = parseNumber(*text);
  if (!parsed || *parsed < min || *parsed > max) {
    fail("--" + std::string(name) + " wants a number from " + shown(min) + " to " + shown(max) +
         ", not '" + *text + "'");
    return;
  }
  value = *parsed;
}

void OptionReader::integer(std::string_view name, std::int64_t& value, std::int64_t min,
                           std::int64_t max) {
  const auto text = arguments_.last(name);
  if (!text) return;
  const auto parsed = parseInteger(*text);
  if (!parsed || *parsed < min || *parsed > max) {
    fail("--" + std::string(name) + " wants a whole number from " + std::to_string(min) + " to " +
         std::to_string(max) + ", not '" + *text + "'");
    return;
  }
  value = *parsed;
}

// Unlike number() and integer() it has no bounds to check beyond the order of the two ends; value
// stays unchanged when the option is absent or bad.
void OptionReader::range(std::string_view name, std::optional<std::pair<double, double>>& value) {
  const auto text = arguments_.last(name);
  if (!text) return;
  const auto parsed = parseRange(*text);
  if (!parsed) {
    fail("--" + std::string(name) + " wants MIN:MAX with MIN <= MAX, not '" + *text + "'");
    return;
  }
  value = parsed;
}

}  // namespace vantrel::participant
