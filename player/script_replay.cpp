/*
 * Plays a script's steps against the shared segment, driven by the times its caller passes in.
 * advance() gives up overdue steps, and onSegment() looks at the segment once, takes what has
 * arrived and tries the next call; both settle steps through done(), whose times feed dueAt() for
 * later steps. A call that has been written stays in written_ until the slot no longer holds it,
 * or moves to toTakeBack_ when it is given up. No step is due before zeroMs_ is set, and once
 * interrupted_ or notListed_ is set both methods return at once.
 */
#include "player/script_replay.h"

#include <algorithm>

#include "channel/current_view.h"
#include "channel/listener_registry.h"
#include "channel/slot_decoder.h"
#include "participant/registry_edits.h"
#include "player/script_report.h"

namespace vantrel::player {
using participant::formatted;
using Kind = ScriptStep::Kind;

ScriptReplay::ScriptReplay(Script script, const ReplayOptions& options, double startMs,
                           participant::LineSink out)
    : script_(std::move(script)), options_(options), out_(std::move(out)), startMs_(startMs) {
  const std::size_t count = script_.steps.size();
  previousCall_.resize(count);
  previousExpect_.resize(count);
  done_.assign(count, false);
  doneAt_.assign(count, 0);
  std::optional<std::size_t> lastCall, lastExpect;
  // Each step's links are stored before lastCall and lastExpect move on, so no step waits for
  // itself. For call, send, call the previousCall_ entries are none, 0, 0 and the previousExpect_
  // entries none, none, 1.
  for (std::size_t index = 0; index < count; ++index) {
    const ScriptStep& step = script_.steps[index];
    previousCall_[index] = lastCall;
    previousExpect_[index] = lastExpect;
    if (step.kind == Kind::Call) {
      lastCall = index;
      ++calls_;
    } else {
      lastExpect = index;
      ++expected_;
      if (std::find(ownNames_.begin(), ownNames_.end(), step.to) == ownNames_.end()) {
        ownNames_.push_back(step.to);
      }
    }
  }
}

// Searches from the stored index, which is a lower bound because a step that is done never opens
// again. None means that no step of this kind is left.
std::optional<std::size_t> ScriptReplay::nextOpen(Kind kind) const {
  std::size_t index = kind == Kind::Call ? nextCall_ : nextExpect_;
  while (index < done_.size() && (done_[index] || script_.steps[index].kind != kind)) ++index;
  if (index == done_.size()) return std::nullopt;
  return index;
}

// The latest of the step's own time and the times at which the steps it waits for were done. With
// timing, zero at 1000, a step at 100 ms and the call before it done at 1250, the step is due at
// 1250, not 1100.
std::optional<double> ScriptReplay::dueAt(std::size_t index) const {
  if (!zeroMs_) return std::nullopt;
  const ScriptStep& step = script_.steps[index];
  double due = options_.timing ? *zeroMs_ + step.ms : *zeroMs_;
  // The calls are made one after the other, and a send of the native side is not looked for
  // before the calls that come before it in the script have been made.
  if (const auto call = previousCall_[index]) {
    if (!done_[*call]) return std::nullopt;
    due = std::max(due, doneAt_[*call]);
  }
  // Without timing the script's times play no part, so the order has to come from the sends too: a
  // call after a send that was done at 1300 is due at 1300.
  if (!options_.timing) {
    if (const auto expect = previousExpect_[index]) {
      if (!done_[*expect]) return std::nullopt;
      due = std::max(due, doneAt_[*expect]);
    }
  }
  return due;
}

// The flag has to be set before nextOpen() runs, or the search would stop at this same step again.
// An index equal to done_.size() stands for no open step of that kind.
void ScriptReplay::done(std::size_t index, double nowMs) {
  done_[index] = true;
  doneAt_[index] = nowMs;
  lastDoneMs_ = std::max(lastDoneMs_, nowMs);
  if (const auto call = nextOpen(Kind::Call)) {
    nextCall_ = *call;
  } else {
    nextCall_ = done_.size();
  }
  if (const auto expect = nextOpen(Kind::Expect)) {
    nextExpect_ = *expect;
  } else {
    nextExpect_ = done_.size();
  }
}

void ScriptReplay::advance(double nowMs) {
  if (interrupted_ || notListed_) return;
  if (!zeroMs_) {
    if (nowMs - startMs_ > options_.listedWithinMs) {
      notListed_ = true;
      out_(expectedLine(script_.nativeLine, shownListing(script_)));
      out_(cameLine(script_.nativeLine,
                    formatted("not listed within %.0f ms", options_.listedWithinMs)));
    }
    return;
  }
  // Calls are handled before sends: a call given up here is done at nowMs, which moves the due
  // time of a send waiting for it. With a 2000 ms timeout, a call due at 1000 and given up at 3001
  // leaves that send until 5001.
  if (const auto call = nextOpen(Kind::Call)) {
    const auto due = dueAt(*call);
    if (due && nowMs > *due + options_.timeoutMs) {
      const ScriptStep& step = script_.steps[*call];
      out_(expectedLine(step.line, shownStep(step)));
      // written_ can only belong to this step, since tryCall() writes the first open call and
      // writes no other while one is outstanding.
      if (written_) {
        // It may still lie in the slot unconsumed; the next access takes it back.
        toTakeBack_ = written_->message;
        written_.reset();
        out_(cameLine(step.line, formatted("not taken within %.0f ms", options_.timeoutMs)));
      } else {
        out_(cameLine(step.line, "not made: " + notMadeBecause_));
      }
      done(*call, nowMs);
    }
  }
  if (const auto expect = nextOpen(Kind::Expect)) {
    const auto due = dueAt(*expect);
    if (due && nowMs > *due + options_.timeoutMs) {
      const ScriptStep& step = script_.steps[*expect];
      out_(expectedLine(step.line, shownStep(step)));
      out_(cameLine(step.line, formatted("nothing within %.0f ms", options_.timeoutMs)));
      ++missing_;
      done(*expect, nowMs);
    }
  }
}

void ScriptReplay::onSegment(double nowMs) {
  if (interrupted_ || notListed_) return;
  if (!listening_) {
    bool all = true;
    // A name that finds no room is tried again at the next look, while listed_ keeps those already
    // handled from being entered and reported twice.
    for (const std::string& name : ownNames_) {
      if (std::find(listed_.begin(), listed_.end(), name) != listed_.end()) continue;
      const auto entry = participant::listenOn(name);
      if (!entry) {
        all = false;
        continue;
      }
      listed_.push_back(name);
      out_(*entry == -1
               ? formatted("listening: %s (listed already)", name.c_str())
               : formatted("listening: %s at %Xh", name.c_str(), static_cast<unsigned>(*entry)));
    }
    listening_ = all;
    if (!all && !toldRegistryFull_) {
      toldRegistryFull_ = true;
      out_("note: no room in the registry for the movie's names; listening once there is");
    }
  }
  // Here -1 from findName() is the answer for a name that is listed; tryCall() reads it the same
  // way.
  if (!zeroMs_ && findName(script_.native) == -1) {
    zeroMs_ = nowMs;
    lastDoneMs_ = nowMs;
    out_(sameLine(script_.nativeLine, shownListing(script_)));
  }

  // Has to come before tryCall(), which would find the slot taken by the abandoned call. The slot
  // is compared first so that a message someone else has put there since is not withdrawn.
  if (toTakeBack_) {
    if (participant::slotHolds(*toTakeBack_)) participant::withdraw();
    toTakeBack_.reset();
  }
  // The call counts as taken once the slot holds something else or nothing. This is settled before
  // the slot is read below, so a reply that already lies there is reported after the call it
  // follows.
  if (written_ && !participant::slotHolds(written_->message)) {
    const ScriptStep& step = script_.steps[written_->step];
    out_(sameLine(step.line, shownStep(step)));
    ++taken_;
    done(written_->step, nowMs);
    written_.reset();
  }
  if (participant::messageWaiting()) {
    const DecodedSlot slot = decodeSlot(currentView());
    if (slot.complete()) {
      const std::string to(slot.addressee().bytes());
      // A message for a name that is not ours stays in the slot untouched. One of ours is copied
      // into strings before acknowledge() gives up the slot.
      if (std::find(ownNames_.begin(), ownNames_.end(), to) != ownNames_.end()) {
        const participant::Call call{to, std::string(slot.domain().bytes()),
                                     std::string(slot.method().bytes()),
                                     std::string(slot.argument().bytes())};
        participant::acknowledge();
        arrived(call, nowMs);
      }
    }
  }
  // Last, so that a call can go out in the same look that emptied the slot or, without timing,
  // received the send it was waiting for.
  tryCall(nowMs);
}

// A call that cannot be made yet stays open and is tried again at each look; notMadeBecause_ keeps
// the reason for the line advance() prints if time runs out.
void ScriptReplay::tryCall(double nowMs) {
  if (written_) return;
  const auto call = nextOpen(Kind::Call);
  if (!call) return;
  const auto due = dueAt(*call);
  if (!due || nowMs < *due) return;
  const ScriptStep& step = script_.steps[*call];
  if (findName(step.to) != -1) {
    notMadeBecause_ = shownName(step.to) + " is not listening";
    return;
  }
  if (participant::messageWaiting()) {
    notMadeBecause_ = "the slot stayed taken";
    return;
  }
  auto message = participant::writeCall({step.to, step.domain, step.method, step.text});
  if (!message) {
    notMadeBecause_ = "the call does not fit in the segment";
    return;
  }
  written_ = Written{*call, std::move(*message)};
}

// A send that differs still uses up its expected step. If the script has A, B, C and the native
// side leaves out B, then C is compared with B and differs, and the script's C goes missing. The
// due time is not checked, so an early send can match.
void ScriptReplay::arrived(const participant::Call& call, double nowMs) {
  const std::string came = shownSend(call.addressee, call.method, call.argument);
  const auto expect = nextOpen(Kind::Expect);
  if (!expect) {
    out_(beyondLine(came));
    ++tooMany_;
    // Each extra call starts the settle time again, so finished() waits for a quiet stretch after
    // the last one.
    lastDoneMs_ = std::max(lastDoneMs_, nowMs);
    return;
  }
  const ScriptStep& step = script_.steps[*expect];
  if (call.addressee == step.to && call.method == step.method && textMatches(step, call.argument)) {
    out_(sameLine(step.line, came));
    ++asRecorded_;
  } else {
    out_(expectedLine(step.line, shownStep(step)));
    out_(cameLine(step.line, came));
    ++differed_;
  }
  done(*expect, nowMs);
}

bool ScriptReplay::finished(double nowMs) const {
  if (interrupted_ || notListed_) return true;
  if (!zeroMs_ || nextOpen(Kind::Call) || nextOpen(Kind::Expect)) return false;
  return nowMs >= lastDoneMs_ + options_.settleMs;
}

void ScriptReplay::interrupt() {
  if (interrupted_ || notListed_) return;
  interrupted_ = true;
  const auto call = nextOpen(Kind::Call);
  const auto expect = nextOpen(Kind::Expect);
  if (!call && !expect) return;
  // done_.size() stands in for a missing kind, so the minimum is the earliest open step: with nine
  // steps, a call open at 4 and no send open, min(4, 9) gives 4.
  const std::size_t first = std::min(call.value_or(done_.size()), expect.value_or(done_.size()));
  const ScriptStep& step = script_.steps[first];
  out_(expectedLine(step.line, shownStep(step)));
  out_(cameLine(step.line, "interrupted"));
}

std::string ScriptReplay::summaryLine() const {
  const double seconds = zeroMs_ ? (lastDoneMs_ - *zeroMs_) / 1000 : 0;
  return formatted(
      "summary: %lld calls, %lld taken; %lld sends expected, %lld as recorded, %lld differed, "
      "%lld missing, %lld too many; %.2f s",
      static_cast<long long>(calls_), static_cast<long long>(taken_),
      static_cast<long long>(expected_), static_cast<long long>(asRecorded_),
      static_cast<long long>(differed_), static_cast<long long>(missing_),
      static_cast<long long>(tooMany_), seconds);
}

// Missing and differing sends need no test of their own: an expected send is counted in just one
// of asRecorded_, differed_ and missing_, so any of those leaves asRecorded_ short. A call given
// up likewise leaves taken_ short.
int ScriptReplay::exitStatus() const {
  const bool asScripted =
      zeroMs_ && !interrupted_ && taken_ == calls_ && asRecorded_ == expected_ && tooMany_ == 0;
  return asScripted ? 0 : 1;
}

}  // namespace vantrel::player
