#!/bin/sh
# Runs a discovery test program inside a private network namespace of its own, where only the
# loopback interface exists and a broadcast to 255.255.255.255 is delivered to local listeners
# only. Discovery broadcasts must never reach this machine's real interfaces.
#
# Usage: run-in-netns.sh PROGRAM [ARGS...]
# Exits 77 (the test's skip code) when no namespace can be made here.

skip=77

# Listing the tests sends nothing: no namespace needed.
for arg in "$@"; do
  case "$arg" in
    --gtest_list_tests) exec "$@" ;;
  esac
done

if ! unshare --net true 2>/dev/null; then
  echo "SKIPPED: cannot create a private network namespace here (unshare --net failed);" \
       "discovery tests broadcast and run only inside one." >&2
  exit $skip
fi

exec unshare --net sh -c '
  if ! ip link set lo up || ! ip route add 255.255.255.255/32 dev lo; then
    echo "SKIPPED: cannot set up loopback broadcast in the private network namespace." >&2
    exit '"$skip"'
  fi
  exec "$@"
' run-in-netns "$@"
