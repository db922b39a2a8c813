// Randomness that a seed fixes completely, on every platform and standard library: the engine's
// sequence is fixed by the standard, the library's distributions are not, so ranges are drawn
// here from the engine's words.
#pragma once

#include <cstdint>
#include <random>

namespace vantrel::testing {

class SeededRandom {
 public:
  explicit SeededRandom(std::uint32_t seed) : engine_(seed) {}

  std::uint32_t word() { return static_cast<std::uint32_t>(engine_()); }

  // A whole number from low to high, both included (low <= high).
  std::uint32_t between(std::uint32_t low, std::uint32_t high) {
    const std::uint64_t span = std::uint64_t{high} - low + 1;
    return low + static_cast<std::uint32_t>((std::uint64_t{word()} * span) >> 32);
  }

  std::uint8_t byte() { return static_cast<std::uint8_t>(word() >> 24); }
  std::uint8_t nonzeroByte() { return static_cast<std::uint8_t>(between(1, 255)); }

  // True with the given chance in percent.
  bool percent(std::uint32_t chance) { return between(1, 100) <= chance; }

 private:
  std::mt19937 engine_;
};

}  // namespace vantrel::testing
