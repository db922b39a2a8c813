#include "tests/faults/registry_garbage.h"

#include <algorithm>
#include <span>

#include "channel/current_view.h"
#include "channel/segment_layout.h"

namespace vantrel::testing {
namespace {

// The bytes from from to the view's end.
std::span<std::uint8_t> tail(std::int32_t from) {
  ChannelView& view = currentView();
  return view.writableBytes(from, static_cast<std::int32_t>(view.length()) - from);
}

}  // namespace

std::string_view formName(RegistryGarbageForm form) {
  switch (form) {
    case RegistryGarbageForm::Unterminated:
      return "unterminated";
    case RegistryGarbageForm::Straddling:
      return "straddling";
    case RegistryGarbageForm::SparseZeros:
      return "sparse-zeros";
    case RegistryGarbageForm::DenseEntries:
      return "dense-entries";
  }
  return "?";
}

void writeEntriesEndingAt(std::int32_t from, std::int32_t end, SeededRandom& random) {
  auto entries = currentView().writableBytes(from, end - from);
  std::size_t at = 0;
  while (at < entries.size()) {
    const std::size_t left = entries.size() - at;
    std::size_t length = random.between(2, 64);
    // Never leave less than one name byte and its zero for the last entry.
    if (length >= left - 1) length = left;
    std::generate_n(entries.begin() + static_cast<std::ptrdiff_t>(at), length - 1,
                    [&] { return random.nonzeroByte(); });
    entries[at + length - 1] = 0;
    at += length;
  }
  if (currentView().contains(end, 1)) currentView().setByte(end, 0);
}

void writeRegistryGarbage(RegistryGarbageForm form, std::int32_t from, SeededRandom& random) {
  const auto bytes = tail(from);
  switch (form) {
    case RegistryGarbageForm::Unterminated:
      std::generate(bytes.begin(), bytes.end(), [&] { return random.nonzeroByte(); });
      break;
    case RegistryGarbageForm::Straddling:
      writeEntriesEndingAt(from, static_cast<std::int32_t>(currentView().length()), random);
      break;
    case RegistryGarbageForm::SparseZeros: {
      // Never two zeros in a row, counting the zero that ends the entry before from: that would
      // be an empty entry, and end the list early.
      std::uint8_t previous = 0;
      std::generate(bytes.begin(), bytes.end(), [&] {
        previous = previous != 0 && random.percent(2) ? std::uint8_t{0} : random.nonzeroByte();
        return previous;
      });
      const std::size_t unterminated = std::min<std::size_t>(100, bytes.size());
      std::generate(bytes.end() - static_cast<std::ptrdiff_t>(unterminated), bytes.end(),
                    [&] { return random.nonzeroByte(); });
      break;
    }
    case RegistryGarbageForm::DenseEntries: {
      const auto length = static_cast<std::int32_t>(bytes.size());
      const std::int32_t end = from + static_cast<std::int32_t>(random.between(
                                          2, static_cast<std::uint32_t>(length - 1)));
      writeEntriesEndingAt(from, end, random);
      // Junk after the empty entry that ends the list: a walk must not look at it.
      std::generate(bytes.begin() + (end - from) + 1, bytes.end(), [&] { return random.byte(); });
      break;
    }
  }
}

std::int32_t listEnd() {
  const ChannelView& view = currentView();
  const auto length = static_cast<std::int64_t>(view.length());
  std::int64_t at = RegistryStart;
  while (at < RegistryLimit && at < length && view.byteAt(static_cast<std::int32_t>(at)) != 0) {
    while (at < length && view.byteAt(static_cast<std::int32_t>(at)) != 0) ++at;
    ++at;  // past the zero, or past the view's end
  }
  return static_cast<std::int32_t>(std::min(at, length));
}

void clearFrom(std::int32_t from) {
  const auto bytes = tail(from);
  std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
}

}  // namespace vantrel::testing
