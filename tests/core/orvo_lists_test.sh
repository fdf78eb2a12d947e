#!/bin/sh
# orvo-lists as a user runs it: printing a list file with Chinese titles,
# walking it in the play orders, adding generated media with their tags, and
# loads and saves that fail (a missing folder, a folder in the file's place).
set -u
TOOL=$1
MEDIA=$2
failed=0
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
tab=$(printf '\t')

. "$(dirname "$0")/../support/tool_check.sh"

# fail_with NAME "TEXT IN THE MESSAGE" ARGS...: exit 1 and the reason on stderr.
fail_with() {
    name=$1
    reason=$2
    shift 2
    check "$name" 1 "" "$@"
    if ! grep -q "$reason" "$dir/stderr"; then
        echo "FAIL $name: no \"$reason\" in:"
        cat "$dir/stderr"
        failed=1
    fi
}

# Three songs, the first one twice: dropped on load unless --repeat.
list=$dir/songs.m3u
printf '%s\r\n' '/music/晴天.mp3|晴天|周杰伦|叶惠美|/lrc/晴天.lrc||269.5|0' \
    '/music/七里香.mp3|七里香|周杰伦|七里香|||299.123456|7' \
    '|在线歌曲|歌手||||180|42' \
    '/music/晴天.mp3|晴天|周杰伦|叶惠美|||269.5|0' >"$list"

check print 0 "0$tab/music/晴天.mp3${tab}晴天${tab}周杰伦${tab}叶惠美$tab/lrc/晴天.lrc$tab${tab}269.5${tab}0
1$tab/music/七里香.mp3${tab}七里香${tab}周杰伦${tab}七里香$tab$tab${tab}299.123${tab}7
2$tab${tab}在线歌曲${tab}歌手$tab$tab$tab${tab}180${tab}42" "$list" print

check walk.in-order 0 "1
2
-1" "$list" walk in-order 5
check walk.in-order.repeat 0 "1
2
3
-1" "$list" walk 3 5 --repeat
check walk.loop 0 "1
2
0
1
2" "$list" walk loop 5
check walk.repeat-one 0 "0
0
0" "$list" walk repeat-one 3
check walk.single 0 "-1" "$list" walk 0 3

# Random: every step a valid index other than the one before it.
out=$("$TOOL" "$list" walk random 50)
steps=$(printf '%s\n' "$out" | awk -v last=0 '$1 >= 0 && $1 <= 2 && $1 != last { n++ } { last = $1 } END { print n }')
if [ "$steps" != 50 ]; then
    echo "FAIL walk.random: $(echo $out)"
    failed=1
fi

# add: tags from the files; a path already in the list is not added twice.
added=$dir/added.m3u
v1=$MEDIA/l3_id3v1.mp3
wma=$MEDIA/wma2_44k_stereo.wma
check add 0 "" "$added" add "$v1" "$wma"
check add.again 0 "" "$added" add "$v1"
check add.print 0 "0$tab$v1${tab}Tone 440${tab}Orvo Tests${tab}Fixtures$tab$tab${tab}3${tab}0
1$tab$wma${tab}测试音${tab}测试歌手${tab}测试专辑$tab$tab${tab}3${tab}0" "$added" print
if [ "$(head -c 3 "$added" | od -An -tx1 | tr -d ' ')" = efbbbf ] || ! grep -q "$(printf 'Fixtures|||3|0\r')$" "$added"; then
    echo "FAIL add.file: not plain UTF-8 lines with CR LF:"
    od -c "$added" | head
    failed=1
fi
cp "$added" "$dir/before"
fail_with add.missing-media "No such file or directory" "$added" add "$wma" "$MEDIA/no-such-file.mp3"
if ! cmp -s "$added" "$dir/before"; then
    echo "FAIL add.missing-media: the list file changed"
    failed=1
fi

# Loads and saves that fail.
fail_with load.missing "No such file or directory" "$dir/no-such-list.m3u" print
mkdir "$dir/folder.m3u"
fail_with load.folder "Is a directory" "$dir/folder.m3u" walk loop 2
fail_with save.folder "Is a directory" "$dir/folder.m3u" add "$v1"
fail_with save.missing-folder "No such file or directory" "$dir/no-such-folder/list.m3u" add "$v1"
if [ -e "$dir/no-such-folder" ]; then
    echo "FAIL save.missing-folder: the folder was made"
    failed=1
fi

check usage.no-command 2 "" "$list"
check usage.bad-order 2 "" "$list" walk sideways 3
check usage.bad-count 2 "" "$list" walk loop 0
check usage.no-media 2 "" "$list" add
exit $failed
