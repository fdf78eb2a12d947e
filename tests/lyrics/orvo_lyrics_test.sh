#!/bin/sh
# orvo-lyrics against the fake lyrics service on 127.0.0.1: the query a
# search sends, and the whole lookup of a track (exact match, candidates for
# the match dialog, the lyrics folder on a second run, the track's own file,
# failures).
set -u
TOOL=$1
dir=$2
failed=0
. "$(dirname "$0")/../support/tool_check.sh"
rm -rf "$dir"
mkdir -p "$dir"

. "$(dirname "$0")/../support/fake_server.sh"

# serve NAME CONFIG_JSON: starts the fake; sets port, service and log.
serve() {
    printf '%s' "$2" >"$dir/$1.json"
    log=$dir/$1.log
    start_fake lyrics.py "$dir/$1.json" "$log"
    service="lyrics-search=http://127.0.0.1:$port"
}

requests() { grep -c '"method"' "$log"; }

# query: the Part's example keys, Chinese keys, a quote and a percent sign.
check "query" 0 '/musicservice.aspx?title=%22Song%20Name%22&artist=' query "03.Song Name" "Some Artist Name"
check "query chinese" 0 '/musicservice.aspx?title=%22%e4%bd%a0%e5%a5%bd%22&artist=%22%e5%91%a8%e6%9d%b0%e4%bc%a6%22' \
    query "你好" "周杰伦"
check "query marks" 0 '/musicservice.aspx?title=%22Its%20100%25%22&artist=%22AB%22' query "It's 100%" "A(B)"

# An exact match is downloaded into the lyrics folder and shown; GBK lines.
serve exact '{"candidates": [{"title": "Other", "artist": "A", "url": "http://127.0.0.1:{port}/lrc/2.lrc"},
                             {"title": "Song Name", "artist": "A", "special": "live", "url": "http://127.0.0.1:{port}/lrc/1.lrc"}],
              "files": {"/lrc/1.lrc": {"text": "[ti:T]\r\n[00:03.00]两\r\n[00:01.00]one\r\n", "encoding": "gbk"}}}'
save=$dir/save
lrc="$save/lyrics/Song Name - A.lrc"
check "find exact" 0 "$(printf 'candidates\t2\ncandidate\tOther\tA\t\thttp://127.0.0.1:%s/lrc/2.lrc\ncandidate\tSong Name\tA\tlive\thttp://127.0.0.1:%s/lrc/1.lrc\ndownload\t%s\nloaded\t%s\n1.00\tone\n3.00\t两' "$port" "$port" "$lrc" "$lrc")" \
    --service "$service" --save-dir "$save" find "Song Name" "A"
grep -q '"path": "/musicservice.aspx?title=%22Song%20Name%22&artist=%22A%22"' "$log" || { echo "FAIL search request"; cat "$log"; failed=1; }
# The second time the lyrics folder has it: no request.
check "find local" 0 "$(printf 'local\t%s\n1.00\tone\n3.00\t两' "$lrc")" --service "$service" --save-dir "$save" find "Song Name" "A"
[ "$(requests)" = 2 ] || { echo "FAIL second lookup asked the service"; failed=1; }
# The track's own lyrics file comes first.
printf '[00:02.00]own\n' >"$dir/own.lrc"
check "find own file" 0 "$(printf 'local\t%s\n2.00\town' "$dir/own.lrc")" \
    --service "$service" --save-dir "$save" --lrc "$dir/own.lrc" find "Song Name" "A"

# Several inexact candidates: the dialog would open, the first is fetched.
serve inexact '{"candidates": [{"title": "a", "artist": "x", "url": "http://127.0.0.1:{port}/1.lrc"},
                               {"title": "b", "artist": "y", "url": "http://127.0.0.1:{port}/2.lrc"},
                               {"title": "c", "artist": "z", "url": "http://127.0.0.1:{port}/3.lrc"}],
                "files": {"/1.lrc": {"text": "[00:01.00]first"}}}'
cands=$(printf 'candidates\t3\ncandidate\ta\tx\t\thttp://127.0.0.1:%s/1.lrc\ncandidate\tb\ty\t\thttp://127.0.0.1:%s/2.lrc\ncandidate\tc\tz\t\thttp://127.0.0.1:%s/3.lrc' "$port" "$port" "$port")
check "find dialog" 0 "$(printf '%s\ndialog\t3\ndownload\t%s\nloaded\t%s\n1.00\tfirst' "$cands" "$dir/s2/lyrics/a - x.lrc" "$dir/s2/lyrics/a - x.lrc")" \
    --service "$service" --save-dir "$dir/s2" find "T" "A"
check "find auto-match" 0 "$(printf '%s\ndownload\t%s\nloaded\t%s\n1.00\tfirst' "$cands" "$dir/s3/lyrics/a - x.lrc" "$dir/s3/lyrics/a - x.lrc")" \
    --service "$service" --save-dir "$dir/s3" --auto-match find "T" "A"
# Without a save folder nothing can be stored.
check "find no save folder" 1 "$(printf '%s\ndialog\t3\nno lyrics' "$cands")" --service "$service" find "T" "A"

# Hostile names from the server stay inside the lyrics folder.
serve hostile '{"candidates": [{"title": "../../x", "artist": "/etc", "url": "http://127.0.0.1:{port}/1.lrc"}],
                "files": {"/1.lrc": {"text": "[00:01.00]x"}}}'
check "find hostile" 0 "$(printf 'candidates\t1\ncandidate\t../../x\t/etc\t\thttp://127.0.0.1:%s/1.lrc\ndownload\t%s\nloaded\t%s\n1.00\tx' "$port" "$dir/s4/lyrics/..-..-x - -etc.lrc" "$dir/s4/lyrics/..-..-x - -etc.lrc")" \
    --service "$service" --save-dir "$dir/s4" find "T" "A"
[ "$(ls "$dir/s4")" = lyrics ] || { echo "FAIL hostile name left the folder"; ls -R "$dir/s4"; failed=1; }

# No candidates, a failed download, a service that never answers.
serve empty '{"candidates": [{"title": "T", "artist": "A", "url": "http://127.0.0.1:{port}/gone.lrc"}],
              "answers": {"/musicservice.aspx": [{"body": "<result/>"}, {}]}}'
check "find nothing" 1 "$(printf 'candidates\t0\nno lyrics')" --service "$service" --save-dir "$dir/s5" find "T" "A"
check "find 404" 1 "$(printf 'candidates\t1\ncandidate\tT\tA\t\thttp://127.0.0.1:%s/gone.lrc\ndownload\t%s\nno lyrics' "$port" "$dir/s5/lyrics/T - A.lrc")" \
    --service "$service" --save-dir "$dir/s5" find "T" "A"
[ ! -e "$dir/s5/lyrics/T - A.lrc" ] || { echo "FAIL a 404 page was stored"; failed=1; }
serve silent '{"answers": {"/musicservice.aspx": {"silence": true}}}'
check "find timeout" 1 "no lyrics" --service "$service" --timeout 1 find "T" "A"
check "no keys" 1 "no lyrics" --service "$service" find "" ""

# Usage errors.
check "bad service" 2 "" --service "lyrics-search=ftp://x:1" find "T" "A"
check "unknown service" 2 "" --service "nothing=http://127.0.0.1:1" find "T" "A"
check "no command" 2 ""
exit $failed
