/*
 * Tests whether bytes can stand in JSON as text, and converts bytes to hexadecimal and back.
 * bytesFromHex undoes lowerHex, and also takes capital digits.
 */
#include "connect/field_bytes.h"

#include <cstdint>

namespace vantrel::connect {
namespace {

int digitValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

}  // namespace

// Empty input counts as valid. Each pass of the loop starts on a lead byte and steps over one
// whole character.
bool isUtf8(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto lead = static_cast<std::uint8_t>(bytes[at]);
    if (lead < 0x80) {
      ++at;
      continue;
    }
    std::size_t length = 0;
    std::uint8_t low = 0x80;   // the range the second byte must lie in: this excludes the
    std::uint8_t high = 0xBF;  // overlong forms, the surrogates and what lies past U+10FFFF
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // A character cut off at the end is refused here, which also keeps the reads below within
    // bounds.
    if (bytes.size() - at < length) return false;
    const auto second = static_cast<std::uint8_t>(bytes[at + 1]);
    if (second < low || second > high) return false;
    for (std::size_t next = 2; next < length; ++next) {
      const auto continuation = static_cast<std::uint8_t>(bytes[at + next]);
      if (continuation < 0x80 || continuation > 0xBF) return false;
    }
    at += length;
  }
  return true;
}

std::string lowerHex(std::string_view bytes) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string digits;
  digits.reserve(bytes.size() * 2);
  for (const char byte : bytes) {
    // char may be signed, so without the cast E9 would be negative and give a bad index; with it,
    // E9 splits into 14 and 9, "e9".
    const auto value = static_cast<std::uint8_t>(byte);
    digits.push_back(Digits[value >> 4]);
    digits.push_back(Digits[value & 0x0F]);
  }
  return digits;
}

// "4F6b" gives the two bytes of "Ok". An odd count or a non-digit gives none, while empty input
// gives an empty string, which is a value.
std::optional<std::string> bytesFromHex(std::string_view digits) {
  if (digits.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(digits.size() / 2);
  for (std::size_t at = 0; at < digits.size(); at += 2) {
    const int high = digitValue(digits[at]);
    const int low = digitValue(digits[at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return bytes;
}

}  // namespace vantrel::connect
