// Segment images for unit tests, built byte by byte so that the channel code under test is
// not also the code that lays out its own inputs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/host_double.h"

namespace vantrel::testing {

// A short string's bytes: marker 2, high length byte, low length byte, text.
inline std::vector<std::uint8_t> shortStringBytes(std::string_view text, std::uint8_t high = 0) {
  std::vector<std::uint8_t> bytes{2, high, static_cast<std::uint8_t>(text.size() & 0xFF)};
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

inline void putBytes(std::vector<std::uint8_t>& image, std::size_t offset,
                     const std::vector<std::uint8_t>& bytes) {
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

inline void putText(std::vector<std::uint8_t>& image, std::size_t offset, std::string_view text) {
  std::copy(text.begin(), text.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

inline void putU32(std::vector<std::uint8_t>& image, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    image[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline std::uint32_t getU32(const std::vector<std::uint8_t>& image, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | image[offset + static_cast<std::size_t>(i)];
  return value;
}

// Lays a four-value call into the slot from offset 16 and sets timestamp and size; returns the
// body's length.
inline std::size_t putCall(std::vector<std::uint8_t>& image, std::string_view addressee,
                           std::string_view domain, std::string_view method,
                           std::string_view argument, std::uint32_t timestamp) {
  std::size_t at = 16;
  for (std::string_view text : {addressee, domain, method, argument}) {
    const auto bytes = shortStringBytes(text);
    putBytes(image, at, bytes);
    at += bytes.size();
  }
  putU32(image, 8, timestamp);
  putU32(image, 12, static_cast<std::uint32_t>(at - 16));
  return at - 16;
}

// Puts zero-terminated names into the registry from 0xA010 on; returns the offset after them.
inline std::size_t putRegistry(std::vector<std::uint8_t>& image,
                               std::initializer_list<std::string_view> names) {
  std::size_t at = 0xA010;
  for (std::string_view name : names) {
    putText(image, at, name);
    at += name.size();
    image[at++] = 0;
  }
  return at;
}

}  // namespace vantrel::testing
