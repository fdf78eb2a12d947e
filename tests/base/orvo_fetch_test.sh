#!/bin/sh
# orvo-fetch as a user runs it, against the scripted HTTP server on 127.0.0.1.
# usage: orvo_fetch_test.sh ORVO_FETCH SOURCE_DIR WORK_DIR
set -u
FETCH=$1
SRC=$2
WORK=$3
rm -rf "$WORK" && mkdir -p "$WORK"
cat > "$WORK/script.json" <<'JSON'
{
 "/k": [{"pieces": [{"data": "HTTP/1.1 200 OK\r\nX-Name: k\r\nContent-Length: 5\r\n\r\nhello"}]}],
 "/r": [{"pieces": [{"data": "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:{port}/k\r\nContent-Length: 3\r\n\r\nxyz"}]}],
 "/slow": [{"pieces": [{"data": "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n", "delay": 3000}, {"data": "x"}]}],
 "/cut": [{"pieces": [{"data": "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"}], "close": true}]
}
JSON
# An answer fresh for an hour from now, for the cache.
/usr/bin/python3 - "$WORK/script.json" <<'PY'
import email.utils, json, sys
script = json.load(open(sys.argv[1]))
script["/cached"] = [{"pieces": [{"data": "HTTP/1.1 200 OK\r\nDate: %s\r\nCache-Control: max-age=3600\r\n"
                                          "Content-Length: 6\r\n\r\ncached" % email.utils.formatdate(usegmt=True)}]}]
json.dump(script, open(sys.argv[1], "w"))
PY
/usr/bin/python3 "$SRC/tests/fake/http_script.py" "$WORK/script.json" "$WORK/log.jsonl" > "$WORK/port" &
SERVER=$!
trap 'kill $SERVER 2>/dev/null' EXIT
for _ in $(seq 50); do [ -s "$WORK/port" ] && break; sleep 0.1; done
PORT=$(cat "$WORK/port")
BASE="http://127.0.0.1:$PORT"
failures=0

# check NAME EXPECTED_EXIT EXPECTED_OUTPUT ARGS...
check() {
    name=$1; want_rc=$2; want=$3; shift 3
    out=$("$FETCH" "$@" 2>/dev/null); rc=$?
    if [ "$rc" != "$want_rc" ] || [ "$out" != "$want" ]; then
        printf 'FAIL %s (exit %s, wanted %s)\n--- got\n%s\n--- wanted\n%s\n' "$name" "$rc" "$want_rc" "$out" "$want"
        failures=$((failures + 1))
    else
        echo "ok $name"
    fi
}

check "keep-alive on new connections" 0 "header status=200 chunked=0 size=5
  Content-Length: 5
  X-Name: k
complete error=0 status=200 bytes=5 server=127.0.0.1:$PORT path=/k
header status=200 chunked=0 size=5
  Content-Length: 5
  X-Name: k
complete error=0 status=200 bytes=5 server=127.0.0.1:$PORT path=/k
sockets open=0" --repeat 2 --show-headers "$BASE/k"

: > "$WORK/log.jsonl"
check "one reused connection" 0 "header status=200 chunked=0 size=5
complete error=0 status=200 bytes=5 server=127.0.0.1:$PORT path=/k
header status=200 chunked=0 size=5
complete error=0 status=200 bytes=5 server=127.0.0.1:$PORT path=/k
header status=200 chunked=0 size=5
complete error=0 status=200 bytes=5 server=127.0.0.1:$PORT path=/k
sockets open=1" --repeat 3 --pool reuse "$BASE/k"
connections=$(grep -o '"connection": [0-9]*' "$WORK/log.jsonl" | sort -u | wc -l)
[ "$connections" = 1 ] || { echo "FAIL reuse opened $connections connections"; failures=$((failures + 1)); }

check "redirect followed" 0 "header status=302 chunked=0 size=3
header status=200 chunked=0 size=5
complete error=0 status=200 bytes=5 server=127.0.0.1:$PORT path=/k
sockets open=0" "$BASE/r"

check "redirect delivered" 0 "header status=302 chunked=0 size=3
complete error=0 status=302 bytes=3 server=127.0.0.1:$PORT path=/r
sockets open=0" --no-redirect "$BASE/r"

check "head" 0 "header status=200 chunked=0 size=0
complete error=0 status=200 bytes=0 server=127.0.0.1:$PORT path=/k
sockets open=0" --head "$BASE/k"

check "cut short" 1 "header status=200 chunked=0 size=10
complete error=2 status=200 bytes=3 server=127.0.0.1:$PORT path=/cut
sockets open=0" "$BASE/cut"

check "timeout" 1 "timeout
complete error=6 status=500 bytes=0 server=0.0.0.0:0 path=
sockets open=0" --timeout 300 "$BASE/slow"

: > "$WORK/log.jsonl"
check "post into a file" 0 "header status=200 chunked=0 size=5
complete error=0 status=200 bytes=5 server=127.0.0.1:$PORT path=/k
sockets open=0" --post-data "a=1&b=2" --header "X-Test: yes" --out "$WORK/out" "$BASE/k"
grep -q '"method": "POST".*"body": "a=1&b=2"' "$WORK/log.jsonl" || { echo "FAIL post not sent"; failures=$((failures + 1)); }
grep -q '"X-Test", "yes"' "$WORK/log.jsonl" || { echo "FAIL header not sent"; failures=$((failures + 1)); }
[ "$(cat "$WORK/out")" = hello ] || { echo "FAIL out file"; failures=$((failures + 1)); }

: > "$WORK/log.jsonl"
check "a fresh copy from the cache" 0 "header status=200 chunked=0 size=6
complete error=0 status=200 bytes=6 server=127.0.0.1:$PORT path=/cached
complete error=0 status=200 bytes=6 server=127.0.0.1:$PORT path=/cached
sockets open=0" --repeat 2 --cache "$WORK/cache" "$BASE/cached"
check "the cache kept across runs" 0 "complete error=0 status=200 bytes=6 server=127.0.0.1:$PORT path=/cached
sockets open=0" --cache "$WORK/cache" "$BASE/cached"
[ "$(grep -c /cached "$WORK/log.jsonl")" = 1 ] || { echo "FAIL the cached answer was fetched again"; failures=$((failures + 1)); }
touch "$WORK/not-a-folder"
check "a cache folder that cannot be" 1 "" --cache "$WORK/not-a-folder/cache" "$BASE/k"

check "https refused" 2 "" https://127.0.0.1/
check "no url" 2 "" --head
check "refused port" 1 "complete error=4 status=500 bytes=0 server=127.0.0.1:1 path=/
sockets open=0" http://127.0.0.1:1/

[ "$failures" = 0 ] && echo "all passed"
exit "$failures"
