/*
 * Builds a text report on a view in a single string, which the helpers take by reference and
 * extend by whole lines. channelReport sets the order: length, registry, slot. The registry part
 * comes from one walk over the entries, the slot part from one decoding, whose fields and body
 * state choose the wording. Names and values from the segment pass through quotedBytes, so that a
 * line break among their bytes cannot split a line of the report.
 */
#include "player/channel_report.h"

#include <cinttypes>
#include <cstdio>
#include <optional>

#include "channel/registry_walk.h"
#include "channel/segment_layout.h"
#include "channel/settings.h"
#include "channel/slot_decoder.h"

namespace vantrel::player {
namespace {

// 64 bits give at most 16 hex digits, which fit in text with the h and the closing zero. Offset
// 40976 becomes "A010h".
std::string hexOffset(std::int64_t offset) {
  char text[24];
  std::snprintf(text, sizeof text, "%" PRIX64 "h", static_cast<std::uint64_t>(offset));
  return text;
}

std::string number(std::uint64_t value) { return std::to_string(value); }

void addLine(std::string& report, const std::string& line) {
  report += line;
  report += '\n';
}

// Who a listed name stands for, when it is one the bridge knows.
std::string roleOf(std::string_view name) {
  if (name == OwnName) return "  (the bridge)";
  if (name == PeerName) return "  (the movie's name for the bridge's replies)";
  return "";
}

std::string endOf(const RegistryEnd& end) {
  switch (end.reason) {
    case RegistryStop::EmptyEntry:
      return "ends at " + hexOffset(end.offset) + " with an empty entry";
    case RegistryStop::Limit:
      // RegistryLimit is exclusive, so the last place where an entry may start is one below it.
      return "full: the next entry would start at " + hexOffset(end.offset) +
             ", past the last place an entry may start (" + hexOffset(RegistryLimit - 1) + ")";
    case RegistryStop::ViewEnd:
      return "ends at " + hexOffset(end.offset) + ", the segment's end";
    case RegistryStop::CutOffEntry:
      return "ends with an entry at " + hexOffset(end.entryStart) +
             " that the segment's end cuts off before its zero";
  }
  // Gives a reason that none of the cases names a text too, since the switch has no default.
  return "ends";
}

void reportRegistry(std::string& report, const ChannelView& view) {
  RegistryWalk walk(view);
  std::optional<std::int32_t> bridge;
  std::optional<std::int32_t> peer;
  // Entry lines are collected apart from the report, because the heading above them needs the
  // count and the end, known only after the walk.
  std::string lines;
  int count = 0;
  while (const auto entry = walk.next()) {
    ++count;
    // The first listing of a name is the one reported below; a duplicate still gets its own line
    // and is counted.
    if (entry->text == OwnName && !bridge) bridge = entry->offset;
    if (entry->text == PeerName && !peer) peer = entry->offset;
    addLine(lines,
            "  " + hexOffset(entry->offset) + " " + quotedBytes(entry->text) + roleOf(entry->text));
  }
  const RegistryEnd end = walk.end();
  addLine(report, "registry: " + number(static_cast<std::uint64_t>(count)) +
                      (count == 1 ? " entry" : " entries") + " from " + hexOffset(RegistryStart) +
                      "; " + endOf(end));
  report += lines;
  addLine(report, "  the bridge, " + std::string(OwnName) + ": " +
                      (bridge ? "listed at " + hexOffset(*bridge) : std::string("not listed")));
  addLine(report, "  the reply's recipient, " + std::string(PeerName) + ": " +
                      (peer ? "listed at " + hexOffset(*peer)
                            : std::string("not listed, so a reply waits "
                                          "(the bridge prints \"Recipient not connected\")")));
}

// What a complete message is, as the bridge sees it.
std::string kindOf(const DecodedSlot& slot) {
  if (isCallForBridge(slot)) return "a call for the bridge";
  if (isBridgeReply(slot)) return "the bridge's reply";
  return "a message that is neither a call for the bridge nor its reply";
}

// Prints valueCount values, which may be fewer than four when the body is cut off. Names follows
// the order of the values in the body and is padded to nine characters, so that the quoted texts
// line up.
void reportValues(std::string& report, const DecodedSlot& slot) {
  static constexpr const char* Names[] = {"addressee", "domain   ", "method   ", "argument "};
  for (int index = 0; index < slot.valueCount; ++index) {
    const SlotValue& value = slot.values[static_cast<std::size_t>(index)];
    addLine(report, std::string("  ") + Names[index] + " " + quotedBytes(value.bytes()) + " (" +
                        number(value.length) + " bytes, at offset " +
                        number(static_cast<std::uint64_t>(value.offset)) + ")");
  }
}

void reportSlot(std::string& report, const ChannelView& view) {
  const DecodedSlot slot = decodeSlot(view);
  // Both fields are optional and are dereferenced from here on, so a segment too short for them
  // has to leave first.
  if (!slot.timestamp || !slot.size) {
    addLine(report, "slot: the segment ends before the slot's timestamp and size");
    return;
  }
  const std::string fields =
      "timestamp " + number(*slot.timestamp) + ", size " + number(*slot.size);
  if (*slot.size == 0) {
    // A message's body stays where it was after it was taken; the bridge still answers a
    // call for it that it finds there.
    addLine(report, "slot: empty (" + fields + ")");
    // An empty slot whose body does not decode completely is still a normal case and gets only the
    // line above.
    if (slot.complete()) {
      addLine(report, "  the body still holds what was taken last: " + kindOf(slot));
      reportValues(report, slot);
    }
    return;
  }
  switch (slot.body) {
    case SlotBody::NoMessage:
      addLine(report, "slot: " + fields + ", but no message: the body's first byte is zero");
      return;
    case SlotBody::RunsPastView: {
      std::string where = "slot: " + fields + ", but the value at offset " +
                          number(static_cast<std::uint64_t>(slot.cutOffAt));
      if (slot.cutOffLength) where += " (" + number(*slot.cutOffLength) + " bytes)";
      addLine(report, where + " runs past the segment's end");
      // The values decoded before the cut are still worth showing.
      reportValues(report, slot);
      return;
    }
    case SlotBody::Complete:
      break;
  }
  // Counted from the body's start to the end of the last value. Values of 19, 9, 7 and 11 bytes,
  // each behind its length byte, take 50. The size field is the sender's own statement, so a
  // difference is reported and not taken as an error.
  const std::int64_t bodyLength = slot.argument().next() - MessageOffset;
  std::string line = "slot: " + kindOf(slot) + ", waiting (" + fields;
  if (bodyLength != *slot.size) {
    line += "; the four values take " + number(static_cast<std::uint64_t>(bodyLength));
  }
  addLine(report, line + ")");
  reportValues(report, slot);
}

}  // namespace

std::string quotedBytes(std::string_view bytes) {
  std::string quoted = "\"";
  for (const char c : bytes) {
    // Where char is signed, byte E9h would reach %02X as a negative int and print as FFFFFFE9; as
    // an unsigned char it gives \xE9, which fits in escape.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte >= 0x20 && byte < 0x7F) {
      quoted += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      quoted += escape;
    }
  }
  quoted += '"';
  return quoted;
}

std::string channelReport(const ChannelView& view) {
  std::string report;
  addLine(report, "segment: " + number(view.length()) + " bytes");
  reportRegistry(report, view);
  reportSlot(report, view);
  return report;
}

}  // namespace vantrel::player
