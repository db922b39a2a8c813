#include "tests/faults/slot_garbage.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "channel/current_view.h"
#include "channel/segment_layout.h"
#include "channel/settings.h"

namespace vantrel::testing {
namespace {

using namespace std::string_view_literals;
using Bytes = std::vector<std::uint8_t>;

Bytes textBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes randomBytes(SeededRandom& random, std::uint32_t count) {
  Bytes bytes(count);
  for (auto& b : bytes) b = random.byte();
  return bytes;
}

// A value as a reader sees it: marker, high length byte, low length byte, the bytes.
void appendValue(Bytes& body, std::uint8_t marker, std::uint8_t high, const Bytes& value) {
  body.push_back(marker);
  body.push_back(high);
  body.push_back(static_cast<std::uint8_t>(value.size()));
  body.insert(body.end(), value.begin(), value.end());
}

// The four values with the marker and high length bytes a well-behaved sender writes.
Bytes plainCall(const Bytes& addressee, const Bytes& domain, const Bytes& method,
                const Bytes& argument) {
  Bytes body;
  for (const Bytes* value : {&addressee, &domain, &method, &argument}) {
    appendValue(body, 2, 0, *value);
  }
  return body;
}

// A zero byte after the text, then junk, the whole value at most 255 bytes: a reader that copies
// the value and uses it as a zero-terminated text sees the text alone.
Bytes padded(SeededRandom& random, std::string_view text) {
  Bytes value = textBytes(text);
  value.push_back(0);
  const Bytes junk =
      randomBytes(random, random.between(0, static_cast<std::uint32_t>(255 - value.size())));
  value.insert(value.end(), junk.begin(), junk.end());
  return value;
}

// A call or a reply, with the zero byte after it, ends before this many body bytes: the reply is
// 57 bytes, the movie's calls are shorter.
constexpr std::uint32_t MessageBytesLeftBehind = 64;

// Sizes that the bridge prints and otherwise never trusts: small ones, and any 32-bit value.
std::uint32_t nonzeroSize(SeededRandom& random) {
  return random.percent(50) ? random.between(1, 1100) : random.between(1, 0xFFFFFFFF);
}

// Calls that differ from one the bridge takes in their addressee or method alone. None is the
// reply that the movie takes either (exeSays to localhost:fromExe).
constexpr std::pair<std::string_view, std::string_view> NearMisses[] = {
    {"localhost:toEx", "swfSays"},    {"localhost:toExe2", "swfSays"},
    {"Localhost:toExe", "swfSays"},   {"localhost:toexe", "swfSays"},
    {"localhost:fromExe", "swfSays"}, {"", "swfSays"},
    {"localhost:toExe", "swfSay"},    {"localhost:toExe", "swfSaysX"},
    {"localhost:toExe", "SwfSays"},   {"localhost:toExe", "exeSays"},
    {"localhost:toExe", ""},          {"localhost:to\0Exe"sv, "swfSays"},
};

}  // namespace

std::string_view kindName(SlotGarbageKind kind) {
  switch (kind) {
    case SlotGarbageKind::Noise:
      return "noise";
    case SlotGarbageKind::NoiseInFreeSlot:
      return "noise-in-free-slot";
    case SlotGarbageKind::ZeroFirstByte:
      return "zero-first-byte";
    case SlotGarbageKind::NearMiss:
      return "near-miss";
    case SlotGarbageKind::LongLengths:
      return "long-lengths";
    case SlotGarbageKind::CallForBridge:
      return "call";
    case SlotGarbageKind::PaddedCall:
      return "padded-call";
    case SlotGarbageKind::EmptyCall:
      return "empty-call";
    case SlotGarbageKind::AcknowledgedCall:
      return "acknowledged-call";
  }
  return "?";
}

BridgeReaction reactionTo(SlotGarbageKind kind) {
  switch (kind) {
    case SlotGarbageKind::CallForBridge:
    case SlotGarbageKind::PaddedCall:
    case SlotGarbageKind::EmptyCall:
      return BridgeReaction::Receives;
    case SlotGarbageKind::AcknowledgedCall:
      return BridgeReaction::Answers;
    default:
      return BridgeReaction::Ignores;
  }
}

SlotGarbage makeSlotGarbage(SlotGarbageKind kind, SeededRandom& random, std::string_view text) {
  SlotGarbage garbage{kind, random.word(), nonzeroSize(random), {}, {}};
  const Bytes own = textBytes(OwnName);
  const Bytes domain = textBytes(SenderDomain);
  const Bytes method = textBytes(InboundMethod);
  switch (kind) {
    case SlotGarbageKind::Noise:
    case SlotGarbageKind::NoiseInFreeSlot:
      // Long enough to cover every byte that an earlier message can leave behind in the parsed
      // part of the body: a short noise on top of the last reply would be a reply again.
      garbage.body = randomBytes(random, random.between(MessageBytesLeftBehind, 1040));
      if (kind == SlotGarbageKind::NoiseInFreeSlot) garbage.size = 0;
      break;
    case SlotGarbageKind::ZeroFirstByte:
      garbage.body = plainCall(own, domain, method, textBytes(text));
      garbage.body[0] = 0;
      break;
    case SlotGarbageKind::NearMiss: {
      const auto& [addressee, name] = NearMisses[random.between(0, std::size(NearMisses) - 1)];
      garbage.body = plainCall(textBytes(addressee), domain, textBytes(name), textBytes(text));
      break;
    }
    case SlotGarbageKind::LongLengths:
      garbage.body =
          plainCall(own, randomBytes(random, random.between(0, 255)),
                    randomBytes(random, random.between(1, 255)), randomBytes(random, 255));
      break;
    case SlotGarbageKind::CallForBridge:
    case SlotGarbageKind::AcknowledgedCall:
      // Only the first marker is looked at, and only for being nonzero; no high length byte is.
      appendValue(garbage.body, random.nonzeroByte(), random.byte(), own);
      appendValue(garbage.body, random.byte(), random.byte(), domain);
      appendValue(garbage.body, random.byte(), random.byte(), method);
      appendValue(garbage.body, random.byte(), random.byte(), textBytes(text));
      garbage.text = text;
      if (kind == SlotGarbageKind::AcknowledgedCall) garbage.timestamp = garbage.size = 0;
      break;
    case SlotGarbageKind::PaddedCall:
      garbage.body = plainCall(padded(random, OwnName), domain, padded(random, InboundMethod),
                               padded(random, text));
      garbage.text = text;
      break;
    case SlotGarbageKind::EmptyCall:
      garbage.body = plainCall(own, domain, method, {});
      break;
  }
  return garbage;
}

std::int32_t slotExtent(const SlotGarbage& garbage) {
  return MessageOffset - TimestampOffset + static_cast<std::int32_t>(garbage.body.size());
}

void writeSlotGarbage(const SlotGarbage& garbage) {
  ChannelView& view = currentView();
  view.setU32(TimestampOffset, garbage.timestamp);
  auto body = view.writableBytes(MessageOffset, static_cast<std::int32_t>(garbage.body.size()));
  std::copy(garbage.body.begin(), garbage.body.end(), body.begin());
  view.setU32(SizeOffset, garbage.size);
}

std::vector<std::uint8_t> slotBytes(std::int32_t count) {
  const auto bytes = currentView().bytes(TimestampOffset, count);
  return {bytes.begin(), bytes.end()};
}

void restoreSlotBytes(std::span<const std::uint8_t> bytes) {
  auto slot = currentView().writableBytes(TimestampOffset, static_cast<std::int32_t>(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), slot.begin());
}

}  // namespace vantrel::testing
