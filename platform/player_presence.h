// One stand-in player at a time. A second player that made its objects anew would take the
// channel from the first one's movie and bridges, and leave the first one unable to be reached
// or stopped; so a player claims its presence before it makes its objects, and one that finds
// a live player refuses to start, naming it.
//
// Only a live player counts: what a killed player left behind is no claim (its objects are
// replaced as before).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/process_mark.h"

namespace vantrel::participant {

struct PresenceClaim {
  std::unique_ptr<ProcessMark> presence;  // null when refused
  std::string refusal;                    // why, when refused: one line naming the player
};

// Claims the presence for this process, held for as long as the player runs, or tells why it
// cannot. On Windows, where objects that exist mean a live holder, it first waits for them to
// go, unless openLivingObjects: then the player starts at once and opens them, as a real
// player's CreateMutex opens a lock that a killed predecessor left in another program's hands
// (the faults that the tests play). On Linux a player replaces what it finds in any case.
PresenceClaim claimPlayerPresence(bool openLivingObjects = false);

// Whether a live stand-in player holds the presence now. Only looks: it claims nothing, so a
// player may start at any moment after it said false. The last thing an ending player gives
// up is its presence, so false after a stop means that player has ended.
bool playerPresent();

// For a report on the player's objects, such as `show`'s: a line saying that no stand-in player
// holds its presence, when none does and that tells the reader something; none otherwise. On
// Linux the objects outlive a stand-in that was killed, so objects without a presence are a
// real player's, or what a killed stand-in left behind, which no one serves any more.
std::optional<std::string> missingPresenceNote();

// The refusal when a player runs already; process is its ID, 0 when it is not known.
inline std::string runningAlready(long process) {
  return "a player is running already (process " +
         (process > 0 ? std::to_string(process) : std::string("unknown")) +
         "); stop it first with vantrel-player stop";
}

}  // namespace vantrel::participant
