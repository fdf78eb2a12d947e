#!/bin/sh
# orvo-web against the fake music service on 127.0.0.1: searches, the list
# index and single lists, with good, odd and failing answers.
set -u
TOOL=$1
dir=$2
failed=0
. "$(dirname "$0")/../support/tool_check.sh"
. "$(dirname "$0")/../support/fake_server.sh"
rm -rf "$dir"
mkdir -p "$dir"

cat >"$dir/kelda.json" <<'JSON'
{"songs": [{"songName": "歌", "singerName": "A", "albumName": "B", "songPath": "http://h/", "songFileName": "f.mp3"},
           {"songName": "S2", "singerName": "", "albumName": "", "songPath": "http://h/", "songFileName": "2.mp3"}],
 "index": {"generator_time": "2026-12-13 01:00", "lists": [
     {"title": "热歌", "link": "/l/1.xml", "unique_id": "7", "count": "2"},
     {"title": "L2", "link": "/l/2.xml", "unique_id": "8", "count": "0"}]},
 "lists": {"/l/1.xml": [{"title": "G1", "songs": [{"title": "S", "link": "http://h/s.mp3", "artist": "A", "album": "B"}]},
                        {"title": "G2", "songs": []}]},
 "files": {"/bad.xml": {"text": "<html>oops"}},
 "answers": {"/songJson.do": [{}, {"body": "{\"results\": []}"}, {"drop": 5}],
             "/xml/list.xml": [{}, {"body": "<rss><link>x</link><generator_time>t</generator_time><!-- c --></rss>"}]}}
JSON
# An answer nested 30,000 deep (about 120 KB), which used to overflow the stack.
/usr/bin/python3 - "$dir/kelda.json" <<'PY'
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    config = json.load(f)
config["files"]["/deep.xml"] = {"text": "<rss>" + "<a>" * 30000}
with open(sys.argv[1], "w", encoding="utf-8") as f:
    json.dump(config, f, ensure_ascii=False)
PY
start_fake kelda.py "$dir/kelda.json" "$dir/log"
at="http://127.0.0.1:$port"
services="--service music-search=$at --service list-index=$at/"

check "search" 0 "$(printf 'search\t2\t0\t200\ta b&c\nsong\t歌\tA\tB\thttp://h/f.mp3\nsong\tS2\t\t\thttp://h/2.mp3')" \
    $services search "a b&c"
grep -q '"path": "/songJson.do?q=a+b%26c&start=0&size=200"' "$dir/log" || { echo "FAIL search request"; cat "$dir/log"; failed=1; }
check "search missing q" 1 "$(printf 'error\tNo such node (q)')" $services search "x"
check "search dropped" 1 "$(printf 'error\thttp error, code 2')" $services search "x"

check "lists" 0 "$(printf 'index\t2026-12-13 01:00\nlist\t热歌\t%s/l/1.xml\t7\t2\nlist\tL2\t%s/l/2.xml\t8\t0' "$at" "$at")" $services lists
check "lists empty" 0 "$(printf 'index\tt')" $services lists

check "list" 0 "$(printf 'group\tG1\nsong\tS\tA\tB\thttp://h/s.mp3\ngroup\tG2\nstatus\t127.0.0.1/l/1.xml\tok')" list "$at/l/1.xml"
check "list not found" 1 "$(printf 'error\tNo such node (rss)\nstatus\t127.0.0.1/nothing.xml\tfailed')" list "$at/nothing.xml"
check "list malformed" 1 "$(printf 'error\t<unspecified file>(1): unexpected end of data\nstatus\t127.0.0.1/bad.xml\tfailed')" list "$at/bad.xml"
check "list nested too deeply" 1 "$(printf 'error\tanswer nested too deeply\nstatus\t127.0.0.1/deep.xml\tfailed')" \
    list "$at/deep.xml"
check "list unreachable" 1 "$(printf 'error\thttp error, code 4\nstatus\t127.0.0.1/x.xml\tfailed')" list "http://127.0.0.1:1/x.xml"

check "no command" 2 ""
check "search without query" 2 "" search
check "bad service" 2 "" --service "music-search=127.0.0.1:1" search x
exit $failed
