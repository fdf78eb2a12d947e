#!/bin/sh
# orvo-fetch --async as a user runs it: https and http against the Python
# server of tests/fake with the test certificates, through the scripted
# proxies and through Debian's tinyproxy (Basic) and microsocks (SOCKS5 with
# a user), with deny rules; everything on 127.0.0.1.
# usage: orvo_fetch_async_test.sh ORVO_FETCH SOURCE_DIR WORK_DIR TLS_DIR
set -u
FETCH=$1
SRC=$2
WORK=$3
TLS=$4
rm -rf "$WORK" && mkdir -p "$WORK"
export SSL_CERT_FILE="$TLS/ca.pem"
PIDS=""
trap 'for p in $PIDS; do kill $p 2>/dev/null; done' EXIT
# A test stopped from outside (ctest's time-out) still stops its servers.
trap 'exit 1' INT TERM HUP

# start NAME COMMAND...: runs a server that prints its port first. Not called
# as $(start ...): a subshell would keep the server's pid to itself and the
# exit trap would leave the server running.
start() {
    name=$1; shift
    "$@" > "$WORK/$name.port" 2>"$WORK/$name.err" &
    PIDS="$PIDS $!"
    for _ in $(seq 100); do [ -s "$WORK/$name.port" ] && break; sleep 0.1; done
}
port_of() { head -n1 "$WORK/$1.port"; }
free_port() {
    /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
wait_port() {
    for _ in $(seq 100); do
        /usr/bin/python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $1), 1)" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

start good /usr/bin/python3 "$SRC/tests/fake/https_server.py" --cert "$TLS/good.pem" --key "$TLS/good.key"
GOOD=$(port_of good)
start expired /usr/bin/python3 "$SRC/tests/fake/https_server.py" --cert "$TLS/expired.pem" --key "$TLS/expired.key"
EXPIRED=$(port_of expired)
start plain /usr/bin/python3 "$SRC/tests/fake/https_server.py" --plain
PLAIN=$(port_of plain)
cat > "$WORK/http-proxy.json" <<'JSON'
{"kind": "http", "connections": [[{"send": ["HTTP/1.0 200 Connection established\r\n\r\n"]}, "tunnel"]]}
JSON
start http-proxy /usr/bin/python3 "$SRC/tests/fake/proxy_script.py" "$WORK/http-proxy.json" "$WORK/http-proxy.log"
HTTP_PROXY=$(port_of http-proxy)

TINY=$(free_port)
cat > "$WORK/tinyproxy.conf" <<CONF
Port $TINY
Listen 127.0.0.1
Timeout 60
MaxClients 10
LogLevel Error
BasicAuth orvo secret
ConnectPort $GOOD
CONF
tinyproxy -d -c "$WORK/tinyproxy.conf" > "$WORK/tinyproxy.out" 2>&1 &
PIDS="$PIDS $!"
SOCKS=$(free_port)
microsocks -i 127.0.0.1 -p "$SOCKS" -u orvo -P secret > "$WORK/microsocks.out" 2>&1 &
PIDS="$PIDS $!"
wait_port "$TINY" && wait_port "$SOCKS" || { echo "FAIL the proxies did not start"; cat "$WORK"/*.out; exit 1; }

failures=0
# check NAME EXPECTED_EXIT EXPECTED_OUTPUT ARGS...
check() {
    name=$1; want_rc=$2; want=$3; shift 3
    out=$("$FETCH" --async "$@" 2>"$WORK/stderr"); rc=$?
    if [ "$rc" != "$want_rc" ] || [ "$out" != "$want" ]; then
        printf 'FAIL %s (exit %s, wanted %s)\n--- got\n%s\n--- wanted\n%s\n' "$name" "$rc" "$want_rc" "$out" "$want"
        cat "$WORK/stderr"
        failures=$((failures + 1))
    else
        echo "ok $name"
    fi
}

S="https://localhost:$GOOD"
check "https" 0 "done error=0 status=200 bytes=5 location=" "$S/hello"
check "https by address" 0 "done error=0 status=200 bytes=5 location=" "https://127.0.0.1:$GOOD/hello"
check "plain http" 0 "done error=0 status=200 bytes=15 location=" "http://127.0.0.1:$PLAIN/close"
check "expired certificate" 1 "done error=8 status=500 bytes=0 location=" "https://localhost:$EXPIRED/hello"
check "expired but insecure" 0 "done error=0 status=200 bytes=5 location=" --insecure "https://localhost:$EXPIRED/hello"
check "redirect held" 0 "done error=0 status=302 bytes=5 location=/hello" --no-redirect "$S/redirect"
check "redirect followed" 0 "done error=0 status=200 bytes=5 location=" "$S/redirect"
check "silent server" 1 "done error=6 status=500 bytes=0 location=" --timeout 500 "$S/silent"
check "cut body" 1 "done error=2 status=500 bytes=0 location=" "$S/cut"
check "not found" 1 "done error=0 status=404 bytes=12 location=" "$S/nothing"
check "post" 0 "done error=0 status=200 bytes=43 location=" --post-data "abc" "$S/upload"
check "denied host" 1 "done error=4 status=500 bytes=0 location=" --deny 127.0.0.1 "$S/hello"
check "denied host and port" 1 "done error=4 status=500 bytes=0 location=" --deny "127.0.0.1:$GOOD" "$S/hello"
check "other port denied" 0 "done error=0 status=200 bytes=5 location=" --deny "127.0.0.1:$PLAIN" "$S/hello"
check "scripted CONNECT proxy" 0 "done error=0 status=200 bytes=5 location=" --proxy "http://127.0.0.1:$HTTP_PROXY" "$S/hello"
check "tinyproxy with Basic" 0 "done error=0 status=200 bytes=5 location=" --proxy "http://orvo:secret@127.0.0.1:$TINY" "$S/hello"
# tinyproxy refuses wrong credentials with a 401, which ends the tunnel as any other status does.
check "tinyproxy, wrong password" 1 "done error=2 status=500 bytes=0 location=" --proxy "http://orvo:wrong@127.0.0.1:$TINY" "$S/hello"
check "microsocks with a user" 0 "done error=0 status=200 bytes=5 location=" --proxy "socks5://orvo:secret@127.0.0.1:$SOCKS" "$S/hello"
check "microsocks, plain http" 0 "done error=0 status=200 bytes=15 location=" --proxy "socks5://orvo:secret@127.0.0.1:$SOCKS" "http://127.0.0.1:$PLAIN/close"
check "microsocks, wrong password" 1 "done error=7 status=500 bytes=0 location=" --proxy "socks5://orvo:bad@127.0.0.1:$SOCKS" "$S/hello"
check "the proxy denied" 1 "done error=4 status=500 bytes=0 location=" --deny "127.0.0.1:$SOCKS" --proxy "socks5://orvo:secret@127.0.0.1:$SOCKS" "$S/hello"

out=$("$FETCH" --insecure "http://127.0.0.1:$PLAIN/hello" 2>&1); rc=$?
if [ "$rc" = 2 ]; then echo "ok options that need --async"; else echo "FAIL --insecure without --async: $rc"; failures=$((failures + 1)); fi

[ "$failures" = 0 ] && echo "all passed" && exit 0
echo "$failures failed"
exit 1
