#!/usr/bin/env python3
"""Answers every swfSays call with an exeSays call, as the bridge does, through vantrel-connect.

    vantrel-connect localhost:toExe -- python3 answer.py [TO [TEXT]]

vantrel-connect writes one JSON object per line for each event on this script's standard input
and reads one call per line from its standard output. Each line must be flushed as it is
written (flush=True): to a pipe, Python otherwise keeps its output in a buffer, and no call
is ever answered. Each swfSays call that arrives is answered
with an exeSays call to TO (default localhost:fromExe) carrying TEXT (default "Ok from exe!"),
for the player that made the call: should that player end before the answer goes out, the
answer is reported unsent (player-gone) rather than given to the next player.
What it received goes to standard error, which vantrel-connect leaves as it is. Standard
library only.
"""

import json
import sys


def main():
    to = sys.argv[1] if len(sys.argv) > 1 else "localhost:fromExe"
    text = sys.argv[2] if len(sys.argv) > 2 else "Ok from exe!"
    answered = 0
    for line in sys.stdin:
        event = json.loads(line)
        kind = event.get("event")
        if kind == "call" and event.get("method") == "swfSays":
            # A text that is not UTF-8 comes as text_hex, its bytes in hexadecimal.
            said = event["text"] if "text" in event else bytes.fromhex(event["text_hex"])
            answered += 1
            print(f"answer.py: call {answered}: {said!r}", file=sys.stderr, flush=True)
            # The call's player, passed back: the answer goes to that player or to nobody.
            call = {"to": to, "method": "exeSays", "text": text, "id": answered,
                    "player": event["player"]}
            # Flushed, or it waits in Python's buffer and the movie never gets its answer.
            print(json.dumps(call), flush=True)
        elif kind in ("unsent", "error"):
            print(f"answer.py: {line.strip()}", file=sys.stderr, flush=True)


if __name__ == "__main__":
    main()
