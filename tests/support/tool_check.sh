# Sourced by the shell tests of the command-line tools. Expects TOOL (the
# program), dir (a scratch folder) and failed (0) to be set.

# check NAME EXPECTED_EXIT "EXPECTED OUTPUT" ARGS...: runs the tool and sets
# failed=1, with the difference on standard output, unless it exits and
# prints as expected. Its standard error stays in $dir/stderr.
check() {
    name=$1
    want_rc=$2
    want=$3
    shift 3
    got=$("$TOOL" "$@" 2>"$dir/stderr")
    rc=$?
    if [ "$rc" != "$want_rc" ] || [ "$got" != "$want" ]; then
        echo "FAIL $name: $(basename "$TOOL") $*: exit $rc (want $want_rc), printed:"
        printf '%s\n' "$got"
        echo "wanted:"
        printf '%s\n' "$want"
        cat "$dir/stderr"
        failed=1
    fi
}
