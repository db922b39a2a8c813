// The faults a second participant plays against a running player (and so against a bridge that
// talks to it): holding the lock, dying with it, filling the registry, occupying the slot. Each
// reaches the objects through HostObjects, under the lock, as any participant does.
#include <cstdlib>
#include <string>

#include "channel/segment_layout.h"
#include "channel/settings.h"
#include "participant/output_lines.h"
#include "participant/player_clock.h"
#include "participant/registry_edits.h"
#include "participant/request_delivery.h"
#include "participant/segment_access.h"
#include "participant/slot_messages.h"
#include "platform/platform.h"
#include "player/player_command.h"

namespace vantrel::player {
using participant::Access;
using participant::accessFailure;
using participant::Arguments;
using participant::Call;
using participant::clearRegistryFill;
using participant::deliverRequest;
using participant::Delivery;
using participant::fillRegistry;
using participant::fitsShortStrings;
using participant::formatted;
using participant::monotonicMs;
using participant::OptionDefinition;
using participant::OptionReader;
using participant::parseInteger;
using participant::pauseUnlessStopped;
using participant::playerAbsent;
using participant::PlayerRequest;
using participant::printError;
using participant::printLine;
using participant::registryEnd;
using participant::slotHolds;
using participant::SlotMessage;
using participant::withdraw;
using participant::withLock;
using participant::withSegment;
using participant::workRan;
using participant::writeCall;

namespace {

constexpr OptionDefinition HelpOnly[] = {{"help", false}};

// A single non-negative whole number of milliseconds as the only positional argument.
std::optional<double> millisecondsArgument(const Arguments& arguments) {
  // The count is checked first because front() on an empty list is undefined.
  if (arguments.positional().size() != 1) return std::nullopt;
  const auto value = parseInteger(arguments.positional().front());
  // The limit is 24 hours: 24 * 60 * 60 * 1000 = 86,400,000 ms. Zero is allowed.
  if (!value || *value < 0 || *value > 86'400'000) return std::nullopt;
  return static_cast<double>(*value);
}

// Prints why the lock or segment could not be had and hands back the failure status, so that a
// command can report and return in one statement.
int failed(std::string_view command, Access access) {
  printError(command, accessFailure(access));
  return FailureExit;
}

// hold-lock ---------------------------------------------------------------------------------

constexpr std::string_view HoldLockHelp = R"(usage: vantrel-player hold-lock MS

Takes the running player's lock (waiting up to 5 s for it), holds it for MS
milliseconds and releases it. Held for more than 5000 ms, it makes a bridge's
wait time out ("Wait timeout"). Ctrl-C or SIGTERM ends the hold early, and the
lock is still released.

output:
  hold-lock: holding the lock for MS ms
  hold-lock: released                   (or "released early on a signal")

exit status: 0; 1 with a message on stderr when there is no lock or it is not to
be had; 2 for bad usage.
)";

int runHoldLock(const Arguments& arguments) {
  const auto holdMs = millisecondsArgument(arguments);
  if (!holdMs) {
    printError("hold-lock", "wants MS, a whole number of milliseconds");
    return UsageExit;
  }
  // Installed before the lock is taken, so that a stop signal during the hold is only noted: the
  // pause then ends early, the work returns and the lock is released in the ordinary way. On Linux
  // this covers SIGPIPE too, so a reader that goes away while the line below is printed does not
  // kill the process with the lock held.
  catchStopRequests();
  HostObjects& host = platformHostObjects();
  bool whole = false;
  // The first line is printed from inside the locked work, so whoever reads it knows that the lock
  // is already taken. The hold lasts exactly as long as this work does.
  const Access access = withLock(host, LockWaitMs, [&] {
    printLine(formatted("hold-lock: holding the lock for %.0f ms", *holdMs));
    // True when the full time passed, false when a stop request cut it short; the closing line is
    // chosen by it.
    whole = pauseUnlessStopped(host, *holdMs);
  });
  if (!workRan(access)) return failed("hold-lock", access);
  // Printed after withLock has returned, so the lock is free by the time anyone reads this. A hold
  // that was cut short is still a success.
  printLine(whole ? "hold-lock: released" : "hold-lock: released early on a signal");
  return SuccessExit;
}

// die-owning --------------------------------------------------------------------------------

constexpr std::string_view DieOwningHelp =
    R"(usage: vantrel-player die-owning [--keep-player-off MS]

Takes the running player's lock and ends the process without releasing it, the
lock still mapped, so that the next process to wait for it gets the abandoned
result ("Wait abandoned" from a bridge). So that this next one is the bridge and
not the player, which looks at its segment far more often, the player is first
asked to keep off the lock for a while.

options:
  --keep-player-off MS   how long the player keeps off the lock (default 1000;
                         0: do not ask)

output:
  die-owning: ending with the lock held

exit status: 0 when it ended holding the lock; 1 with a message on stderr when
there is no lock or it is not to be had; 2 for bad usage.
)";

// The second field says whether the option takes a value: --keep-player-off needs its MS, --help
// stands alone.
constexpr OptionDefinition DieOwningOptions[] = {{"keep-player-off", true}, {"help", false}};

// Works in two steps: the player is asked to keep off the lock, then the lock is taken and the
// process ends from inside the locked work. The request has to come first, since nothing can be
// sent once the process has ended, and without it the player would probably be the one to get the
// abandoned lock.
int runDieOwning(const Arguments& arguments) {
  OptionReader read(arguments);
  std::int64_t keepOffMs = 1000;
  // Accepts 0 to 60,000 ms; the default of 1000 set above stands when the option is not given.
  read.integer("keep-player-off", keepOffMs, 0, 60'000);
  if (!arguments.positional().empty()) read.fail("takes no arguments");
  if (!read.ok()) {
    printError("die-owning", read.error());
    return UsageExit;
  }
  HostObjects& host = platformHostObjects();
  if (keepOffMs > 0) {
    const Delivery delivery = deliverRequest(host, PlayerRequest::KeepOffLock,
                                             static_cast<std::uint32_t>(keepOffMs), 1000);
    // The two outcomes weigh differently. A request that could not be posted means the lock or
    // segment was not to be had, so the command gives up. One that was posted but not taken costs
    // only the head start over the player, so the command says so and still tries for the lock.
    if (!workRan(delivery.posted)) return failed("die-owning", delivery.posted);
    if (!delivery.taken) {
      printError("die-owning", "no running player took the request to keep off; going on");
    }
  }
  const Access access = withLock(host, LockWaitMs, [] {
    printLine("die-owning: ending with the lock held");
    // No destructor, no release, no close: the process ends owning the lock.
    std::_Exit(SuccessExit);
  });
  // Reached only when the work did not run, because the work itself never returns. That is why the
  // result needs no workRan check and the status is that of a failure.
  return failed("die-owning", access);
}

// fill-registry, clear-registry-fill --------------------------------------------------------

constexpr std::string_view FillRegistryHelp = R"(usage: vantrel-player fill-registry

Fills the running player's listener registry with names beginning "filler~",
from the list's end up to offset 65535 with no empty entry in between, so that
no further name fits: a bridge that has not registered yet reports "Registering
failed". The names already listed stay (localhost:fromExe among them).
`vantrel-player clear-registry-fill` undoes it.

output:
  fill-registry: added N names; the list now ends at FFFFh

exit status: 0; 1 with a message on stderr when no player is running or the list
ends too close to its limit to be filled; 2 for bad usage.
)";

int runFillRegistry(const Arguments& arguments) {
  if (!arguments.positional().empty()) {
    printError("fill-registry", "takes no arguments");
    return UsageExit;
  }
  std::optional<int> added;
  std::int32_t end = 0;
  // The fill and the reading of the list's end share one hold of the lock, so no other participant
  // can change the registry between them and the reported end belongs to this fill.
  const Access access = withSegment(platformHostObjects(), LockWaitMs, [&] {
    added = fillRegistry();
    end = registryEnd();
  });
  // Tested before added, which is also empty when the work never ran; the other way round, a
  // missing player would be reported as a list too full to fill.
  if (!workRan(access)) return failed("fill-registry", access);
  // An empty result is the refusal to fill. The end was read all the same, so the message can say
  // where the list stands.
  if (!added) {
    printError("fill-registry", formatted("the list ends at %Xh, too close to its limit to fill",
                                          static_cast<unsigned>(end)));
    return FailureExit;
  }
  printLine(formatted("fill-registry: added %d names; the list now ends at %Xh", *added,
                      static_cast<unsigned>(end)));
  return SuccessExit;
}

constexpr std::string_view ClearRegistryFillHelp = R"(usage: vantrel-player clear-registry-fill

Removes every name beginning "filler~" from the running player's listener
registry and moves the other names together, in their order, so that there is
room again: a bridge whose registration failed registers on its next cycle.

output:
  clear-registry-fill: removed N names; the list now ends at OFFSETh

exit status: 0; 1 with a message on stderr when no player is running; 2 for bad
usage.
)";

int runClearRegistryFill(const Arguments& arguments) {
  if (!arguments.positional().empty()) {
    printError("clear-registry-fill", "takes no arguments");
    return UsageExit;
  }
  int removed = 0;
  std::int32_t end = 0;
  // As in fill-registry, the change and the end it leaves are taken under one hold of the lock, so
  // the two printed numbers belong together.
  const Access access = withSegment(platformHostObjects(), LockWaitMs, [&] {
    removed = clearRegistryFill();
    end = registryEnd();
  });
  if (!workRan(access)) return failed("clear-registry-fill", access);
  // A count of 0 is reported like any other, so running the command on a registry without filler
  // names is not an error.
  printLine(formatted("clear-registry-fill: removed %d names; the list now ends at %Xh", removed,
                      static_cast<unsigned>(end)));
  return SuccessExit;
}

// foreign-message ---------------------------------------------------------------------------

constexpr std::string_view ForeignMessageHelp = R"(usage: vantrel-player foreign-message [OPTIONS]

Puts another sender's call into the running player's slot, as a sender must:
once the slot is free, timestamp first, size last. By default it is a call of
swfSays to localhost:elsewhere, which a bridge leaves alone; with --to
localhost:toExe --from another.domain it is a call to the bridge from a domain
it does not accept. It stays in the slot, keeping it taken (a pending reply
waits), until someone consumes it or --remove-after takes it back.

options:
  --to NAME           addressee (default localhost:elsewhere)
  --from DOMAIN       sender domain (default localhost)
  --method NAME       method (default swfSays)
  --text TEXT         the argument (default "not for you")
  --wait MS           how long to wait for a free slot (default 5000)
  --remove-after MS   wait MS, then take the call back if it still lies in the
                      slot unconsumed

output:
  foreign-message: written, NAME from DOMAIN calls METHOD, size N
  foreign-message: taken back            (or "gone already", when it was
                                         consumed or replaced)

exit status: 0; 1 with a message on stderr when no player is running or the slot
stayed taken; 2 for bad usage.
)";

constexpr OptionDefinition ForeignMessageOptions[] = {
    {"to", true},   {"from", true},         {"method", true}, {"text", true},
    {"wait", true}, {"remove-after", true}, {"help", false},
};

// Tries to write the call until the slot takes it, the wait is over or a stop is requested. With
// --remove-after it then pauses without the lock and comes back to withdraw the call, provided it
// is still the one in the slot.
int runForeignMessage(const Arguments& arguments) {
  Call call{arguments.last("to").value_or("localhost:elsewhere"),
            arguments.last("from").value_or(std::string(SenderDomain)),
            arguments.last("method").value_or(std::string(InboundMethod)),
            arguments.last("text").value_or("not for you")};
  OptionReader read(arguments);
  double waitMs = 5000;
  // Lies outside the accepted range of 0 to 86,400,000, so it marks the option as not given. An
  // explicit 0 is different: it takes the call back without a pause.
  double removeAfterMs = -1;
  read.number("wait", waitMs, 0, 86'400'000);
  read.number("remove-after", removeAfterMs, 0, 86'400'000);
  // Checked on the finished call, defaults included, and before anything is locked, so a call that
  // is too long never reaches the segment.
  if (!fitsShortStrings(call)) read.fail("names and text are at most 255 bytes each");
  if (!arguments.positional().empty()) read.fail("takes no arguments");
  if (!read.ok()) {
    printError("foreign-message", read.error());
    return UsageExit;
  }
  catchStopRequests();
  HostObjects& host = platformHostObjects();

  std::optional<SlotMessage> written;
  // One deadline on the monotonic clock for all tries together, so setting the system's time does
  // not stretch or shorten the wait. It is looked at only after a try, so --wait 0 still makes
  // one.
  const double end = monotonicMs() + waitMs;
  for (;;) {
    // Each try takes the lock afresh and gives it back, since whoever is to consume the message in
    // the slot needs the lock to do so. Holding it throughout would keep the slot taken until the
    // deadline.
    const Access access = withSegment(host, LockWaitMs, [&] { written = writeCall(call); });
    // Only an absent player ends the tries at once. Any other access that did not run the work,
    // such as a lock wait that timed out, leaves written empty and counts as one more try.
    if (playerAbsent(access)) {
      return failed("foreign-message", access);
    }
    if (written || monotonicMs() >= end || stopRequested() != 0) break;
    // A short pause outside the lock leaves room for the others and keeps the loop from spinning.
    host.Sleep(1);
  }
  if (!written) {
    printError("foreign-message", "the slot stayed taken");
    return FailureExit;
  }
  printLine(formatted("foreign-message: written, %s from %s calls %s, size %u",
                      call.addressee.c_str(), call.domain.c_str(), call.method.c_str(),
                      static_cast<unsigned>(written->body.size())));
  // Without --remove-after the call simply stays in the slot; it lies in the player's segment and
  // does not depend on this process.
  if (removeAfterMs < 0) return SuccessExit;

  // Taken back even when a signal cut the wait short: the caller is done with it.
  static_cast<void>(pauseUnlessStopped(host, removeAfterMs));
  bool takenBack = false;
  // The lock was free during the pause, so the call may have been consumed and the slot filled
  // again. The comparison and the withdrawal share one hold of the lock: otherwise another
  // sender's message could arrive between them and be withdrawn instead.
  const Access access = withSegment(host, LockWaitMs, [&] {
    takenBack = slotHolds(*written);
    if (takenBack) withdraw();
  });
  if (!workRan(access)) return failed("foreign-message", access);
  // Both endings are successes, as in either case the call no longer lies in the slot.
  printLine(takenBack ? "foreign-message: taken back" : "foreign-message: gone already");
  return SuccessExit;
}

}  // namespace

// As const objects these commands would be visible in this source file only; extern gives them
// external linkage, so that code elsewhere can refer to them.
extern const Command HoldLockCommand{"hold-lock", "take the lock and hold it for MS", HoldLockHelp,
                                     HelpOnly, runHoldLock};
extern const Command DieOwningCommand{"die-owning", "take the lock and end without releasing it",
                                      DieOwningHelp, DieOwningOptions, runDieOwning};
extern const Command FillRegistryCommand{"fill-registry", "fill the registry so no name fits",
                                         FillRegistryHelp, HelpOnly, runFillRegistry};
extern const Command ClearRegistryFillCommand{
    "clear-registry-fill", "remove what fill-registry added", ClearRegistryFillHelp, HelpOnly,
    runClearRegistryFill};
extern const Command ForeignMessageCommand{
    "foreign-message", "put another sender's call into the slot", ForeignMessageHelp,
    ForeignMessageOptions, runForeignMessage};

}  // namespace vantrel::player
