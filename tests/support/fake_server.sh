# Sourced by shell tests that talk to a fake service of tests/fake.

# start_fake FAKE CONFIG_FILE LOG: starts tests/fake/FAKE on an ephemeral
# port of 127.0.0.1 (stopping one started before) and sets port; the fake
# stops with the test (stop_fake, run on exit).
fake_pid=
start_fake() {
    stop_fake
    : >"$3"
    /usr/bin/python3 "$(dirname "$0")/../fake/$1" "$2" "$3" >"$3.port" &
    fake_pid=$!
    tries=0
    while [ ! -s "$3.port" ] && [ $tries -lt 400 ]; do sleep 0.05; tries=$((tries + 1)); done
    port=$(cat "$3.port")
}
stop_fake() {
    if [ -n "$fake_pid" ]; then
        kill "$fake_pid" 2>/dev/null
        wait "$fake_pid" 2>/dev/null
        fake_pid=
    fi
}
trap stop_fake EXIT
