#!/bin/sh
# orvo-svc prints the player service's notifications: a generated file plays
# to its end on the default output (the test sound server) and on ALSA's null
# device; a missing file gives the error and nothing else.
set -u
TOOL=$1
MEDIA=$2
failed=0

# check EXPECTED_EXIT "EXPECTED LINES" ARGS...
check() {
    want_rc=$1
    want=$2
    shift 2
    out=$("$TOOL" "$@")
    rc=$?
    got=$(printf '%s\n' "$out" | grep -E '^(state|error) ')
    if [ "$rc" != "$want_rc" ] || [ "$got" != "$want" ]; then
        echo "orvo-svc $*: exit $rc (want $want_rc), printed:"
        printf '%s\n' "$got"
        echo "wanted:"
        printf '%s\n' "$want"
        failed=1
    fi
}

played="state 10 0
state 3 10
state 1 3
state 0 1"
check 0 "$played" play "$MEDIA/l3_cbr128_44k_joint.mp3"
check 0 "$played" --device wave_out:null play "$MEDIA/l2_192_44k_stereo.mp2"
check 1 "error 0 File not found." play "$MEDIA/no-such-file.mp3"
check 2 "" play
exit $failed
