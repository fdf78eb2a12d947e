#!/bin/sh
# orvo-dl as a user runs it, against the fake song server: cookies first,
# a song into the music folder, a stop at a percent and its resume, a taken
# name, an error page, the download list moving a finished song into
# 我的最爱, and a full disk (a small tmpfs in a private mount namespace).
set -u
TOOL=$1
SOURCE=$2
failed=0
dir=$(mktemp -d)
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
tab=$(printf '\t')

/usr/bin/python3 "$SOURCE/tests/fake/songs.py" "$dir/requests.jsonl" --cookie "sid=7; domain=127.0.0.1; path=/" \
    >"$dir/port" &
server_pid=$!
for _ in $(seq 400); do [ -s "$dir/port" ] && break; sleep 0.05; done
port=$(head -1 "$dir/port")
[ -n "$port" ] || { echo "FAIL: no song server"; exit 1; }
base="http://127.0.0.1:$port"
# The song server's own address is the cookie domain: cookies go only to hosts within it.
services="--service script=$base/ --service home=http://www.kelda.test:80 --service cookie-domain=127.0.0.1"

# pattern N: the server's first N body bytes.
pattern() {
    /usr/bin/python3 -c "import sys; sys.stdout.buffer.write(b''.join(k.to_bytes(4,'big') for k in range(($1+3)//4))[:$1])"
}
same_as_pattern() {
    pattern "$2" >"$dir/want"
    cmp -s "$1" "$dir/want"
}
fail() { echo "FAIL $1"; failed=1; }

# A song: cookies first, then the file under its title in music/.
out=$("$TOOL" $services --save-dir "$dir/save" --tick-ms 50 "$base/size=5000/a.mp3" "AC/DC: Live")
rc=$?
[ $rc = 0 ] || fail "plain download exit $rc: $out"
printf '%s\n' "$out" | grep -q "^state${tab}$base/${tab}5$" || fail "no cookie state: $out"
[ "$(printf '%s\n' "$out" | grep "a.mp3" | tr '\t' ' ')" = "state $base/size=5000/a.mp3 0
state $base/size=5000/a.mp3 4
size $base/size=5000/a.mp3 5000
percent $base/size=5000/a.mp3 100.0
state $base/size=5000/a.mp3 5" ] || fail "plain download lines: $out"
[ "$(printf '%s\n' "$out" | tail -1)" = "summary${tab}1${tab}0${tab}0" ] || fail "plain summary: $out"
same_as_pattern "$dir/save/music/AC-DC- Live.mp3" 5000 || fail "plain download content"
grep '"path": "/size=5000/a.mp3"' "$dir/requests.jsonl" | grep -q '"cookie": "sid=7;"' || fail "no cookie sent"

# The same title again: the song is kept and the next name taken.
out=$("$TOOL" $services --save-dir "$dir/save" --tick-ms 50 "$base/size=3000/b.mp3" "AC/DC: Live")
[ $? = 0 ] || fail "second download: $out"
same_as_pattern "$dir/save/music/AC-DC- Live.mp3" 5000 || fail "first song overwritten"
same_as_pattern "$dir/save/music/AC-DC- Live-1.mp3" 3000 || fail "second song not under -1"

# Stopped at 30 % and resumed 100 ms later: one Range request, whole file.
out=$("$TOOL" $services --save-dir "$dir/save" --tick-ms 50 --stop-at 30 --resume-after 100 \
    "$base/size=200000/piece=2000/trickle=5/c.mp3" "long")
[ $? = 0 ] || fail "stop and resume exit: $out"
printf '%s\n' "$out" | grep -q "^state${tab}$base/size=200000/piece=2000/trickle=5/c.mp3${tab}2$" || fail "never stopped: $out"
same_as_pattern "$dir/save/music/long.mp3" 200000 || fail "resumed file differs"
grep -c '"range": "bytes=[1-9][0-9]*-"' "$dir/requests.jsonl" | grep -qx 1 || fail "no single range request"

# An error page is no song: state 3, nothing in music/, exit 1.
out=$("$TOOL" $services --save-dir "$dir/save" --tick-ms 50 "$base/status=404/d.mp3" "missing")
[ $? = 1 ] || fail "error page exit: $out"
[ "$(printf '%s\n' "$out" | tail -1)" = "summary${tab}0${tab}1${tab}0" ] || fail "error page summary: $out"
[ ! -e "$dir/save/music/missing.mp3" ] || fail "error page saved as a song"

# The download list, in a data folder not made yet: the finished song moves
# into 我的最爱 and leaves 下载管理.
out=$("$TOOL" $services --save-dir "$dir/save" --data "$dir/new/data" --tick-ms 50 \
    "$base/size=4000/e.mp3" "晴天")
[ $? = 0 ] || fail "list download exit: $out"
printf '%s\n' "$out" | grep -q "^item${tab}0${tab}size${tab}4000$" || fail "no item size: $out"
printf '%s\n' "$out" | grep -q "^item${tab}0${tab}percent${tab}100.0$" || fail "no item percent: $out"
printf '%s\n' "$out" | grep -q "^item${tab}0${tab}state${tab}5$" || fail "no item state: $out"
grep -q "晴天.mp3|晴天|" "$dir/new/data/default.m3u" || fail "not in 我的最爱: $(cat "$dir/new/data/default.m3u")"
! grep -q "晴天" "$dir/new/data/download.m3u" 2>/dev/null || fail "still in 下载管理"

# A full disk: the write fails, state 3, the .zv removed (it would keep the
# disk full), nothing moved.
if unshare -rm true 2>/dev/null; then
    mkdir -p "$dir/small"
    # Inside the namespace: the tool, then no .zv left and nothing moved.
    out=$(unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs "$1" || exit 8
        small=$1; shift; "$@"; rc=$?
        [ ! -e "$small/music/big.mp3.zv" ] && [ ! -e "$small/music/big.mp3" ] || exit 9
        exit $rc' sh "$dir/small" \
        "$TOOL" $services --save-dir "$dir/small" --tick-ms 50 "$base/size=400000/f.mp3" "big")
    [ $? = 1 ] || fail "full disk exit (9: .zv left or file moved): $out"
    printf '%s\n' "$out" | grep -q "^state${tab}$base/size=400000/f.mp3${tab}3$" || fail "full disk state: $out"
elif [ "${CI:-}" = true ]; then
    fail "no private mount namespace in CI"
else
    echo "note: full-disk case left out (no unprivileged mount namespace here)"
fi

"$TOOL" --save-dir "$dir" >/dev/null 2>&1
[ $? = 2 ] || fail "missing URL accepted"
exit $failed
