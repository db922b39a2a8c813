// What --record writes: the conversation's lines in the order of their events, each once it is
// complete, with the milliseconds since the first listing.
#include "connect/recording_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::connect {
namespace {

using Lines = std::vector<std::string>;

Event listening() {
  Event event;
  event.kind = EventKind::Listening;
  event.registryOffset = 40;
  return event;
}
Event call(std::string text) {
  Event event;
  event.kind = EventKind::Call;
  event.call = ReceivedCall{"app:native", "localhost", "ask", std::move(text), 77};
  return event;
}
Event sent(std::uint64_t id) {
  Event event;
  event.kind = EventKind::Sent;
  event.sendId = id;
  return event;
}
Event unsent(std::uint64_t id, UnsentReason reason) {
  Event event;
  event.kind = EventKind::Unsent;
  event.sendId = id;
  event.unsent = reason;
  return event;
}
Event taken(std::uint64_t id) {
  Event event;
  event.kind = EventKind::Taken;
  event.sendId = id;
  return event;
}
Event of(EventKind kind) {
  Event event;
  event.kind = kind;
  return event;
}

TEST(RecordingLines, EachEventInItsOrderOnceItsOutcomeIsKnown) {
  RecordingLines lines("app:native");
  lines.event(of(EventKind::NoPlayer), 50);  // not part of the conversation
  lines.event(listening(), 100);
  lines.event(call("one"), 110.4);
  // The send's first event may come before the thread that handed it over says what it was.
  lines.event(sent(1), 111.6);
  EXPECT_EQ(lines.takeReady(),
            (Lines{"{\"event\":\"listening\",\"ms\":0,\"name\":\"app:native\"}\n",
                   "{\"event\":\"call\",\"ms\":10,\"to\":\"app:native\",\"domain\":\"localhost\","
                   "\"method\":\"ask\",\"text\":\"one\"}\n"}));
  lines.handedOver(1, "app:movie", "tell", "one");
  // Its outcome is still open: nothing after it goes out before it.
  lines.event(unsent(2, UnsentReason::NotListening), 150);
  EXPECT_EQ(lines.takeReady(), Lines{});
  lines.handedOver(2, "app:gone", "tell", "x");
  // Seen taken: it goes out, and the one that waited behind it.
  lines.event(taken(1), 190);
  lines.event(call("\xff\xfe"), 200);
  EXPECT_EQ(
      lines.takeReady(),
      (Lines{"{\"event\":\"send\",\"ms\":12,\"to\":\"app:movie\",\"method\":\"tell\","
             "\"text\":\"one\",\"outcome\":\"taken\"}\n",
             "{\"event\":\"send\",\"ms\":50,\"to\":\"app:gone\",\"method\":\"tell\",\"text\":\"x\","
             "\"outcome\":\"unsent\",\"reason\":\"not-listening\"}\n",
             "{\"event\":\"call\",\"ms\":100,\"to\":\"app:native\",\"domain\":\"localhost\","
             "\"method\":\"ask\",\"text_hex\":\"fffe\"}\n"}));
  lines.handedOver(3, "app:movie", "tell", "\xff\xfe");
  lines.event(sent(3), 201);
  lines.event(unsent(3, UnsentReason::NotTaken), 5201);
  lines.handedOver(4, "app:movie", "tell", "last");
  lines.event(sent(4), 5300);
  EXPECT_EQ(lines.takeReady(),
            // At the time it was written; taken back at the end of its limit.
            (Lines{"{\"event\":\"send\",\"ms\":101,\"to\":\"app:movie\",\"method\":\"tell\","
                   "\"text_hex\":\"fffe\",\"outcome\":\"unsent\",\"reason\":\"not-taken\"}\n"}));
  // A call received is no sign of the written one's outcome: only its own event settles it.
  lines.event(call("more"), 5350);
  EXPECT_EQ(lines.takeReady(), Lines{});
  lines.event(taken(4), 5400);
  EXPECT_EQ(lines.takeReady(),
            (Lines{"{\"event\":\"send\",\"ms\":5200,\"to\":\"app:movie\",\"method\":\"tell\","
                   "\"text\":\"last\",\"outcome\":\"taken\"}\n",
                   "{\"event\":\"call\",\"ms\":5250,\"to\":\"app:native\",\"domain\":\"localhost\","
                   "\"method\":\"ask\",\"text\":\"more\"}\n"}));
}

TEST(RecordingLines, ASendLeftOpenEndsByWhatEndedTheRun) {
  struct Case {
    const char* what;
    std::vector<Event> ending;  // what came after the send was written
    bool settled;
    const char* outcome;
  };
  const Case cases[] = {
      {"stopped, nothing in flight", {}, true, "\"outcome\":\"taken\""},
      {"stopped while in flight", {}, false, "\"outcome\":\"unsent\",\"reason\":\"stopped\""},
      // The player's end alone settles nothing: its unsent follows, or the stop's.
      {"its player gone, stopped",
       {of(EventKind::PlayerGone)},
       false,
       "\"outcome\":\"unsent\",\"reason\":\"stopped\""},
      {"its player gone before it was seen taken",
       {of(EventKind::PlayerGone), unsent(1, UnsentReason::PlayerGone)},
       false,
       "\"outcome\":\"unsent\",\"reason\":\"player-gone\""},
      {"seen taken, then stopped", {taken(1)}, false, "\"outcome\":\"taken\""},
  };
  for (const Case& c : cases) {
    RecordingLines lines("n");
    lines.event(listening(), 0);
    lines.handedOver(1, "m", "r", "t");
    lines.event(sent(1), 3);
    for (const Event& event : c.ending) lines.event(event, 4);
    lines.finish(c.settled);
    const Lines ready = lines.takeReady();
    ASSERT_EQ(ready.size(), 2u) << c.what;
    EXPECT_NE(ready[1].find(c.outcome), std::string::npos) << c.what << ": " << ready[1];
  }
  // A send whose values never came (the run cut short) is left out, and holds nothing up.
  RecordingLines lines("n");
  lines.event(listening(), 0);
  lines.event(sent(1), 1);
  lines.event(call("after"), 2);
  lines.finish(true);
  const Lines ready = lines.takeReady();
  ASSERT_EQ(ready.size(), 2u);
  EXPECT_NE(ready[1].find("\"text\":\"after\""), std::string::npos);
}

}  // namespace
}  // namespace vantrel::connect
