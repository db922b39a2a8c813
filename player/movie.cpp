/*
 * Runs a movie's calls as a small state machine that is moved on by the times its caller passes
 * in. advance() works without the segment: it expires the outstanding call and lets the next one
 * fall due. onSegment() does what needs the segment, above all taking replies and writing the
 * call. Both work on outstanding_, which is filled when a call falls due, receives its message
 * once written and is emptied by done() or interrupt(). done() also sets when the next call may
 * fall due, so answered and expired calls pace the run alike.
 */
#include "player/movie.h"

#include <algorithm>
#include <limits>

#include "channel/current_view.h"
#include "channel/listener_registry.h"
#include "channel/settings.h"
#include "channel/slot_decoder.h"
#include "participant/registry_edits.h"
#include "player/round_trips.h"

namespace vantrel::player {
using participant::acknowledge;
using participant::formatted;
using participant::LineSink;
using participant::listenOn;
using participant::messageWaiting;
using participant::slotHolds;
using participant::withdraw;
using participant::writeCall;

namespace {

std::uint32_t seedFrom(const MovieOptions& options) {
  if (options.seed) return *options.seed;
  std::random_device device;
  return device();
}

}  // namespace

// Without a time limit stopIssuingAt_ is infinity, so the comparisons need no special case; a
// start at 1000 with a limit of 3 s gives 4000. nextDueAt_ is the start itself, so the first call
// falls due on the first advance().
Movie::Movie(const MovieOptions& options, double startMs, LineSink out)
    : options_(options),
      out_(std::move(out)),
      random_(seedFrom(options)),
      listenAt_(startMs + options.listenAfterMs),
      stopIssuingAt_(options.timeLimitS > 0 ? startMs + options.timeLimitS * 1000
                                            : std::numeric_limits<double>::infinity()),
      nextDueAt_(startMs),
      lastDoneAt_(startMs) {}

// Numbers start at 1, hence the - 1: with three texts, call 4 takes index 3 % 3 = 0, the first
// text again.
std::string Movie::callText(std::int64_t number) const {
  if (options_.texts.empty()) return "hello " + std::to_string(number);
  return options_.texts[static_cast<std::size_t>(number - 1) % options_.texts.size()];
}

// Expiry comes first because it empties outstanding_: with a pause of 0 the next call falls due in
// this same pass. options_.calls must hold at least one name, as its size is the divisor below.
void Movie::advance(double nowMs) {
  if (outstanding_ && nowMs >= outstanding_->deadline) {
    // The message is copied to toTakeBack_ before giveUp(), whose done() clears outstanding_ and
    // the message with it.
    if (outstanding_->written) {
      // It may still lie in the slot unconsumed; the next access takes it back.
      toTakeBack_ = outstanding_->written;
      giveUp(formatted("no reply within %.0f ms", options_.replyTimeoutMs).c_str(), nowMs);
    } else {
      giveUp(("not sent, " + outstanding_->notSentBecause).c_str(), nowMs);
    }
  }
  if (!outstanding_ && issued_ < options_.count && nowMs >= nextDueAt_ && nowMs < stopIssuingAt_) {
    ++issued_;
    const std::string& to =
        options_.calls[static_cast<std::size_t>(issued_ - 1) % options_.calls.size()];
    // The time spent waiting to be written counts too: due at 500 with a timeout of 2000, a call
    // written at 1800 has 700 ms left for its reply.
    outstanding_ = Outstanding{issued_, to, callText(issued_), nowMs + options_.replyTimeoutMs, {}};
  }
}

void Movie::onSegment(double nowMs) {
  if (!listening_ && nowMs >= listenAt_) {
    const char* name = options_.name.c_str();
    // A failed attempt leaves listening_ false, so each later look tries again, while
    // toldRegistryFull_ keeps the note to one line.
    if (const auto entry = listenOn(options_.name)) {
      listening_ = true;
      out_(*entry == -1 ? formatted("listening: %s (listed already)", name)
                        : formatted("listening: %s at %Xh", name, static_cast<unsigned>(*entry)));
    } else if (!toldRegistryFull_) {
      toldRegistryFull_ = true;
      out_(formatted("note: no room in the registry for %s; listening once there is", name));
    }
  }

  if (toTakeBack_) {
    // The slot may hold another message by now, so it is withdrawn only if it is still the movie's
    // own. Either way there is nothing left to take back.
    if (slotHolds(*toTakeBack_)) withdraw();
    toTakeBack_.reset();
  }

  if (messageWaiting()) {
    // Delivered as a player delivers a call to its movie: addressed to the movie's name, byte
    // for byte, from the one domain the movie accepts, and of a method the movie defines;
    // anything else stays for its owner.
    const DecodedSlot slot = decodeSlot(currentView());
    if (slot.complete() && slot.addressee().bytes() == options_.name &&
        slot.domain().bytes() == SenderDomain && definesMethod(slot.method().bytes())) {
      // Both strings are copied out before acknowledge(), so that what is reported no longer
      // depends on the slot.
      const std::string method(slot.method().bytes());
      const std::string text(slot.argument().bytes());
      acknowledge();
      takeReply(method, text, nowMs);
    }
  }

  // This comes last, so a call still unwritten can use a slot that the steps above have just
  // freed.
  if (outstanding_ && !outstanding_->written) trySend(nowMs);
}

bool Movie::definesMethod(std::string_view method) const {
  return std::find(options_.replyMethods.begin(), options_.replyMethods.end(), method) !=
         options_.replyMethods.end();
}

// Leaves the call unwritten when something stands in the way and notes the reason. Each later look
// overwrites it, so the line giveUp() prints names the last obstacle met.
void Movie::trySend(double nowMs) {
  Outstanding& call = *outstanding_;
  if (!listening_ && !options_.callBeforeListening) {
    call.notSentBecause = "the movie does not listen on " + options_.name + " yet";
    return;
  }
  if (findName(call.to) != -1) {
    call.notSentBecause = call.to + " is not listening";
    return;
  }
  if (messageWaiting()) {
    call.notSentBecause = "the slot stayed taken";
    return;
  }
  call.written = writeCall({call.to, std::string(SenderDomain), options_.method, call.text});
  if (!call.written) {
    call.notSentBecause = "the call does not fit in the segment";
    return;
  }
  call.writtenAt = nowMs;
  ++sent_;
  // The addressee shows when the names were given: then there may be several, and whoever
  // tries their own names sees which one each call went to.
  const std::string to = options_.callsNamed ? " to " + call.to : std::string();
  out_(formatted("call %lld/%lld%s: %s", static_cast<long long>(call.number),
                 static_cast<long long>(options_.count), to.c_str(), call.text.c_str()));
}

// With no written call outstanding, the reply is only printed and no count changes. Otherwise a
// call written at 1200.0 and answered at 1203.5 adds 3.5 ms to roundTrips_. done() must come last,
// since it clears the call that the printed line reads.
void Movie::takeReply(const std::string& method, const std::string& text, double nowMs) {
  // Named when the movie was given its methods, as there may be several.
  const std::string named = options_.replyMethodsNamed ? " (" + method + ")" : std::string();
  if (!outstanding_ || !outstanding_->written) {
    out_("late reply" + named + ": " + text);
    return;
  }
  const double roundTrip = nowMs - outstanding_->writtenAt;
  roundTrips_.push_back(roundTrip);
  ++answered_;
  out_(formatted("reply %lld/%lld%s: %s (rtt %.1f ms)",
                 static_cast<long long>(outstanding_->number),
                 static_cast<long long>(options_.count), named.c_str(), text.c_str(), roundTrip));
  done(nowMs);
}

void Movie::giveUp(const char* why, double nowMs) {
  out_(formatted("unanswered %lld/%lld: %s", static_cast<long long>(outstanding_->number),
                 static_cast<long long>(options_.count), why));
  done(nowMs);
}

// The pause runs from the end of this call, so a slow reply moves all later ones back. With an
// interval of 100 and a jitter of 50, a call done at 5000 puts the next between 5100 and 5150. A
// random interval replaces both values, and its first bound must not exceed its second.
void Movie::done(double nowMs) {
  outstanding_.reset();
  lastDoneAt_ = nowMs;
  double pause = options_.intervalMs;
  if (options_.randomIntervalMs) {
    pause = std::uniform_real_distribution<double>(options_.randomIntervalMs->first,
                                                   options_.randomIntervalMs->second)(random_);
  } else if (options_.jitterMs > 0) {
    pause += std::uniform_real_distribution<double>(0, options_.jitterMs)(random_);
  }
  nextDueAt_ = nowMs + pause;
}

// An outstanding call keeps the run going past the time limit. The linger counts from the last
// call done, or from the start if there was none.
bool Movie::finished(double nowMs) const {
  const bool noMoreCalls = issued_ == options_.count || nowMs >= stopIssuingAt_;
  return !outstanding_ && noMoreCalls && nowMs >= lastDoneAt_ + options_.lingerMs;
}

void Movie::interrupt() {
  if (!outstanding_) return;
  out_(formatted("unanswered %lld/%lld: interrupted", static_cast<long long>(outstanding_->number),
                 static_cast<long long>(options_.count)));
  outstanding_.reset();
}

// Unanswered includes calls that were never written: 5 issued, 4 sent and 3 answered gives 2.
std::string Movie::summaryLine() const {
  std::string line =
      formatted("summary: %lld calls, %lld sent, %lld answered, %lld unanswered",
                static_cast<long long>(issued_), static_cast<long long>(sent_),
                static_cast<long long>(answered_), static_cast<long long>(issued_ - answered_));
  if (const auto rtt = summarize(roundTrips_)) {
    line += formatted(", rtt min %.1f ms, median %.1f ms, p99 %.1f ms", rtt->min, rtt->median,
                      rtt->p99);
  } else {
    line += ", rtt none";
  }
  return line;
}

// Measured against the calls issued, not the count asked for: a time limit that stops after 3 of 5
// calls still gives 0 if all 3 were answered.
int Movie::exitStatus() const { return issued_ > 0 && answered_ == issued_ ? 0 : 1; }

}  // namespace vantrel::player
