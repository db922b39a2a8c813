#!/bin/sh
# Runs a test in a world of its own: a private mount namespace with a /dev/shm of its own (an
# empty tmpfs), so that the player's objects under their fixed names, the bridge's mark and the
# stand-in's presence of one test are never met by another test running beside it, nor by
# anything else on the machine, and nothing a test leaves there outlives it.
#
#   private_shm.sh COMMAND [ARGUMENT...]
#
# Needs the right to make a mount namespace (root, or CAP_SYS_ADMIN); tests/CMakeLists.txt puts
# it in front of the tests only where the configure found that right.
set -eu
if [ $# -lt 1 ]; then
  echo "usage: $0 COMMAND [ARGUMENT...]" >&2
  exit 64
fi
exec unshare --mount --propagation private \
  sh -c 'mount -t tmpfs -o mode=1777 vantrel-test-shm /dev/shm && exec "$@"' private-shm "$@"
