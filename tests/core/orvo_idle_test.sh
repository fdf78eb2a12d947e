#!/bin/sh
# orvo-idle as a user runs it: slots reused, a runner removing itself, a
# removal past the end, and ticks that really take 200 ms each.
set -u
TOOL=$1
failed=0
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
tab=$(printf '\t')

. "$(dirname "$0")/../support/tool_check.sh"

# Only the lines without the elapsed time are compared here.
without_ms() { "$TOOL" "$@" | sed "s/^\(ticks$tab[0-9]*\)$tab[0-9]*$/\1/"; }

got=$(without_ms add add add remove:1 add ticks:3 remove:7)
want="added${tab}0
added${tab}1
added${tab}2
remove${tab}1${tab}OK
added${tab}1
run${tab}0
run${tab}1
run${tab}2
ticks${tab}3
remove${tab}7${tab}FAIL"
[ "$got" = "$want" ] || { echo "FAIL reuse: got"; echo "$got"; failed=1; }

# The self-removing runner in slot 0 makes slot 1 wait a pass.
got=$(without_ms add-self add add ticks:4)
want="added${tab}0
added${tab}1
added${tab}2
run${tab}0
run${tab}2
run${tab}1
ticks${tab}4"
[ "$got" = "$want" ] || { echo "FAIL self-removal: got"; echo "$got"; failed=1; }

# Five ticks of a 200 ms timer cannot take less than about a second.
ms=$("$TOOL" add ticks:5 | sed -n "s/^ticks${tab}5${tab}//p")
if [ -z "$ms" ] || [ "$ms" -lt 980 ]; then
    echo "FAIL timer: five ticks took '$ms' ms"
    failed=1
fi

check bad-operation 2 "" jump
exit $failed
