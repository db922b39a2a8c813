// Runs the registry walk and the slot decoder over a segment image of any length and content,
// and holds them to the image's bytes and to the bridge's own reads of it.
//
// Input: one byte whose bit 0 picks the image's form, then the image:
// - as it is, of any length;
// - or compact (fuzz/compact_image.h): the slot's region, then the registry's region.
//
// The image lives in a heap block of exactly its length, so the sanitizers catch any read past
// the view. On top of that:
// - every entry the walk gives lies inside the image, below RegistryLimit, right after the
//   previous one's zero, holds no zero and is followed by one; the list's end is the first
//   place where the rules stop it, with that reason;
// - findName agrees with the walk for the names listed, for names cut short or made longer
//   than a listed one, for a cut-off entry's bytes, and for the channel's own names;
// - the decoder's values are the image's bytes where its length bytes put them, and
//   matchInbound recognises exactly the calls the decoder calls a call for the bridge, giving
//   the position of the argument's length byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "channel/current_view.h"
#include "channel/listener_registry.h"
#include "channel/message_slot.h"
#include "channel/registry_walk.h"
#include "channel/segment_layout.h"
#include "channel/settings.h"
#include "channel/short_string.h"
#include "channel/slot_decoder.h"
#include "fuzz/compact_image.h"
#include "fuzz/fuzz_host.h"

namespace vantrel::testing {
namespace {

constexpr std::uint8_t CompactImage = 1;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "channel reads: %s\n", what);
  std::abort();
}

void require(bool holds, const char* what) {
  if (!holds) fail(what);
}

struct WalkedRegistry {
  std::vector<std::string_view> entries;
  RegistryEnd end;
};

WalkedRegistry checkWalk(const ChannelView& view) {
  const std::uint8_t* image = view.base();
  const auto length = static_cast<std::int64_t>(view.length());
  WalkedRegistry walked;
  RegistryWalk walk(view);
  std::int64_t expectedStart = RegistryStart;
  while (const auto entry = walk.next()) {
    require(entry->offset == expectedStart, "an entry does not start after the previous zero");
    require(entry->offset < RegistryLimit, "an entry starts at or beyond the limit");
    const auto end =
        static_cast<std::int64_t>(entry->offset) + static_cast<std::int64_t>(entry->text.size());
    require(end < length, "an entry's zero lies outside the view");
    require(!entry->text.empty(), "an entry is empty");
    require(reinterpret_cast<const std::uint8_t*>(entry->text.data()) == image + entry->offset,
            "an entry's text is not the image's bytes at its offset");
    require(entry->text.find('\0') == std::string_view::npos, "an entry holds a zero");
    require(image[end] == 0, "an entry is not followed by a zero");
    walked.entries.push_back(entry->text);
    expectedStart = end + 1;
  }
  walked.end = walk.end();
  const RegistryEnd& end = walked.end;
  require(end.entryStart == expectedStart, "the walk stopped elsewhere than after the last entry");
  switch (end.reason) {
    case RegistryStop::Limit:
      require(expectedStart >= RegistryLimit, "the limit ended the list below it");
      require(end.offset == end.entryStart, "a list ended by the limit ends elsewhere");
      break;
    case RegistryStop::ViewEnd:
      require(expectedStart < RegistryLimit && expectedStart >= length,
              "the view's end ended the list inside the view");
      require(end.offset == end.entryStart, "a list ended by the view's end ends elsewhere");
      break;
    case RegistryStop::EmptyEntry:
      require(expectedStart < RegistryLimit && expectedStart < length &&
                  image[static_cast<std::size_t>(expectedStart)] == 0,
              "an empty entry ended the list where a byte is not zero");
      require(end.offset == end.entryStart, "a list ended by an empty entry ends elsewhere");
      break;
    case RegistryStop::CutOffEntry:
      require(expectedStart < RegistryLimit && expectedStart < length &&
                  image[static_cast<std::size_t>(expectedStart)] != 0 &&
                  std::memchr(image + expectedStart, 0,
                              static_cast<std::size_t>(length - expectedStart)) == nullptr,
              "an entry was taken for cut off that is not");
      require(end.offset == static_cast<std::int32_t>(length), "a cut-off list ends elsewhere");
      break;
  }
  return walked;
}

void checkFindName(const WalkedRegistry& walked, std::string_view name) {
  const bool listed =
      std::find(walked.entries.begin(), walked.entries.end(), name) != walked.entries.end();
  require(findName(name) == (listed ? -1 : walked.end.offset),
          "findName and the registry walk disagree");
}

void checkRegistry(const ChannelView& view) {
  const WalkedRegistry walked = checkWalk(view);
  for (std::string_view name : {OwnName, PeerName, std::string_view()}) checkFindName(walked, name);
  // A few listed names, with their neighbours: one byte shorter, one byte longer.
  const std::size_t count = walked.entries.size();
  for (const std::size_t at : {std::size_t{0}, count / 2, count - 1}) {
    if (at >= count) continue;
    const std::string_view entry = walked.entries[at];
    checkFindName(walked, entry);
    checkFindName(walked, entry.substr(0, entry.size() - 1));
    checkFindName(walked, std::string(entry) + 'x');
  }
  if (walked.end.reason == RegistryStop::CutOffEntry) {
    const auto start = static_cast<std::size_t>(walked.end.entryStart);
    const std::string_view tail(reinterpret_cast<const char*>(view.base()) + start,
                                view.length() - start);
    checkFindName(walked, tail.substr(0, 64));
  }
}

void checkSlot(const ChannelView& view) {
  const std::uint8_t* image = view.base();
  const std::size_t length = view.length();
  const DecodedSlot slot = decodeSlot(view);
  require(slot.timestamp.has_value() == (length >= TimestampOffset + 4u),
          "the timestamp is read exactly when the view holds it");
  require(slot.size.has_value() == (length >= SizeOffset + 4u),
          "the size is read exactly when the view holds it");

  std::size_t position = MessageOffset;
  if (length <= position) {
    require(slot.body == SlotBody::RunsPastView && slot.valueCount == 0,
            "a view that ends before the body has one");
  } else if (image[position] == 0) {
    require(slot.body == SlotBody::NoMessage && slot.valueCount == 0,
            "a zero first byte is not reported as no message");
  } else {
    for (int i = 0; i < 4; ++i) {
      const bool headerInside = position + ShortStringHeader <= length;
      const std::size_t valueLength = headerInside ? image[position + 2] : 0;
      if (!headerInside || position + ShortStringHeader + valueLength > length) {
        require(slot.body == SlotBody::RunsPastView && slot.valueCount == i &&
                    slot.cutOffAt == static_cast<std::int32_t>(position),
                "a value that runs past the view is not reported where it begins");
        require(slot.cutOffLength.has_value() == headerInside &&
                    (!headerInside || *slot.cutOffLength == valueLength),
                "a cut-off value's length is not the one its header gives");
        break;
      }
      const SlotValue& value = slot.values[static_cast<std::size_t>(i)];
      require(slot.valueCount > i && value.offset == static_cast<std::int32_t>(position) &&
                  value.length == valueLength &&
                  value.text.data() == image + position + ShortStringHeader &&
                  value.text.size() == valueLength,
              "a value is not where its length bytes put it");
      position += ShortStringHeader + valueLength;
    }
    if (slot.valueCount == 4) require(slot.complete(), "four values whole are not complete");
  }

  const std::optional<std::int32_t> match = matchInbound();
  require(match.has_value() == isCallForBridge(slot),
          "matchInbound and the decoder disagree on a call for the bridge");
  if (match) {
    require(*match == slot.argument().offset + 2,
            "matchInbound's position is not the argument's length byte");
  }
  require(!(isCallForBridge(slot) && isBridgeReply(slot)),
          "a body is taken for both a call for the bridge and its reply");
}

}  // namespace
}  // namespace vantrel::testing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantrel;
  using namespace vantrel::testing;
  if (size == 0) return 0;
  const std::vector<std::uint8_t> image = imageFromInput(
      (data[0] & CompactImage) != 0, std::span<const std::uint8_t>(data + 1, size - 1));
  FuzzHost host(image);
  const ChannelView view(host.image(), image.size());
  const ChannelScope scope(view, host);
  checkRegistry(view);
  checkSlot(view);
  require(image.empty() || std::memcmp(host.image(), image.data(), image.size()) == 0,
          "a read changed the image");
  return 0;
}
