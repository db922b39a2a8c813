// The listener registry of a view, entry by entry: the one definition of where its entries lie
// and where, and why, the list ends. findName, the participants' registry edits and the
// diagnostics all walk the registry by these rules.
//
// From RegistryStart on, every zero byte ends an entry and the byte after it starts the next.
// The list ends at the first entry start that
//   - holds a zero byte (an empty entry),
//   - lies at or beyond RegistryLimit, or
//   - lies at or beyond the view's end;
// and an entry that the view's end cuts off before its zero ends the list there too, matching
// nothing. Positions are clamped to INT32_MAX, so that they stay representable however long a
// view or an entry is. Nothing outside the view is ever read.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "channel/channel_view.h"
#include "channel/segment_layout.h"

namespace vantrel {

// Why a registry walk stopped.
enum class RegistryStop : std::uint8_t {
  EmptyEntry,   // a zero byte where an entry would start
  Limit,        // an entry start at or beyond RegistryLimit
  ViewEnd,      // an entry start at or beyond the view's end
  CutOffEntry,  // an entry that the view's end cuts off before its zero
};

struct RegistryEntry {
  std::int32_t offset;    // its first byte
  std::string_view text;  // its bytes, without the zero
};

struct RegistryEnd {
  // The list's end offset, where a new entry would go: the entry start where the walk stopped,
  // or, for a cut-off entry, the view's length. Clamped to INT32_MAX.
  std::int32_t offset;
  RegistryStop reason;
  // Where the cut-off entry begins; the same as offset for every other reason.
  std::int32_t entryStart;
};

// The bytes a registry walk may read: the view's from offset 0 on, at most INT32_MAX of them.
inline std::span<const std::uint8_t> registryBytes(const ChannelView& view) {
  return {view.base(), view.length() < INT32_MAX ? view.length() : std::size_t{INT32_MAX}};
}

// Why the list ends at the entry start position of bytes (as registryBytes gave them), or none
// when an entry starts there. Never CutOffEntry: that takes a look at the entry's bytes.
inline std::optional<RegistryStop> listStopsAt(std::span<const std::uint8_t> bytes,
                                               std::int64_t position) {
  if (position >= RegistryLimit) return RegistryStop::Limit;
  if (position >= static_cast<std::int64_t>(bytes.size())) return RegistryStop::ViewEnd;
  if (bytes[static_cast<std::size_t>(position)] == 0) return RegistryStop::EmptyEntry;
  return std::nullopt;
}

// The list's end when the walk stops at position for reason; viewLength is the view's whole
// length, which a cut-off entry's end offset is.
inline RegistryEnd registryEndAt(std::int64_t position, RegistryStop reason,
                                 std::size_t viewLength) {
  const auto clamp = [](auto value) {
    return value > INT32_MAX ? std::int32_t{INT32_MAX} : static_cast<std::int32_t>(value);
  };
  const std::int32_t start = clamp(position);
  return {reason == RegistryStop::CutOffEntry ? clamp(viewLength) : start, reason, start};
}

// Walks the registry of one view:
//
//   RegistryWalk walk(view);
//   while (const auto entry = walk.next()) { ... }
//   const RegistryEnd end = walk.end();
//
// The view must stay as it is while the walk runs.
class RegistryWalk {
 public:
  explicit RegistryWalk(const ChannelView& view);

  // The next entry; none once the list has ended, and from then on.
  std::optional<RegistryEntry> next();

  // Where and why the list ended; walks the rest of the list first if next() has not yet
  // returned none.
  RegistryEnd end();

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t viewLength_;
  std::int64_t position_;
  std::optional<RegistryEnd> end_;
};

}  // namespace vantrel
