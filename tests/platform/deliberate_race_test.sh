#!/bin/sh
# Runs the deliberate race under the project's ThreadSanitizer suppressions
# and fails unless the race is reported with our file in it: a rule that
# names a whole library would hide it, as Qt's dispatch is on the stack.
# Arguments: the program, the suppressions file.
set -u
PROGRAM=$1
SUPPRESSIONS=$2
out=$(TSAN_OPTIONS="suppressions=$SUPPRESSIONS halt_on_error=0 exitcode=0" QT_QPA_PLATFORM=offscreen "$PROGRAM" 2>&1)
status=$?
if [ "$status" != 0 ]; then
    echo "$out"
    echo "deliberate_race_test: the program failed ($status)"
    exit 1
fi
if ! printf '%s\n' "$out" | grep -q "WARNING: ThreadSanitizer: data race"; then
    echo "$out"
    echo "deliberate_race_test: no data race reported: the suppressions hide races in our own code"
    exit 1
fi
if ! printf '%s\n' "$out" | grep -q "deliberate_race.cpp"; then
    echo "$out"
    echo "deliberate_race_test: the report does not name deliberate_race.cpp"
    exit 1
fi
echo "deliberate_race_test: the race was reported"
