#!/bin/sh
# orvo-lrc as a user runs it: lines, positions, and a file with no lyrics.
set -eu
tool=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir"
printf '[ti:x]\r\n[00:03.00]\270\350\r\n[00:01.50]one\r\n' >"$dir/gbk.lrc"
out=$("$tool" --at 0 --at 2 --at 9 "$dir/gbk.lrc")
want=$(printf '1.50\tone\n3.00\t\346\255\214\nat\t0.00\t0\nat\t2.00\t0\nat\t9.00\t1')
[ "$out" = "$want" ] || { echo "got:"; echo "$out"; exit 1; }
printf '[ar:only tags]\n' >"$dir/none.lrc"
if out=$("$tool" "$dir/none.lrc"); then echo "no-lyrics file succeeded"; exit 1; fi
[ "$out" = "no lines" ] || { echo "got: $out"; exit 1; }
if "$tool" >/dev/null 2>&1; then echo "usage error succeeded"; exit 1; fi
echo ok
