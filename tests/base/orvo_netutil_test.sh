#!/bin/sh
# orvo-netutil as a user runs it: the codecs, digests and their usage errors.
set -u
TOOL=$1
failed=0
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

. "$(dirname "$0")/../support/tool_check.sh"

# Base64 reads standard input; the encoding ends with a newline, the decoding
# is the bytes alone.
got=$(printf 'foobar' | "$TOOL" base64-encode | od -An -c | tr -s ' ')
[ "$got" = " Z m 9 v Y m F y \n" ] || { echo "FAIL base64-encode: $got"; failed=1; }
got=$(printf 'Zm9v\r\nYmE=' | "$TOOL" base64-decode | od -An -c | tr -s ' ')
[ "$got" = " f o o b a" ] || { echo "FAIL base64-decode: $got"; failed=1; }
head -c 3000 /dev/urandom > "$dir/random"
"$TOOL" base64-encode < "$dir/random" | "$TOOL" base64-decode > "$dir/back"
cmp -s "$dir/random" "$dir/back" || { echo "FAIL base64 round trip"; failed=1; }

check md5 0 900150983cd24fb0d6963f7d28e17f72 md5 abc
check md5-empty 0 d41d8cd98f00b204e9800998ecf8427e md5 ""
check encode-file 0 'a%2fb%3ac%25' encode file 'a/b:c%'
check decode-file 0 'a/b:c%' decode file 'a%2fb%3ac%25'
check encode-percent 0 'a%20b%2f中' encode percent 'a b/中'
check decode-percent 0 'a b/' decode percent 'a+b%2f'
check encode-form 0 'a+b%2F%E4%B8%AD' encode form 'a b/中'
check decode-form 0 '100?5' decode form '100%5'
check encode-xml 0 '&lt;&amp;&apos;&gt;' encode xml "<&'>"
check decode-xml 0 'a<中' decode xml 'a&lt;&#x4e2d;&nbsp;b'
check encode-html 0 '&#39;&#20013;' encode html "'中"
check encode-hex 0 '4142ff' encode hex "$(printf 'AB\377')"
check decode-hex 0 'AB' decode hex '41427'
# Digest with the clock fixed (the client nonce is the MD5 of the seconds),
# then the same challenge again: credentials were sent already.
challenge='Digest realm="testrealm@host.com", qop="auth,auth-int", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", opaque="5ccc069c403ebaf9f0171e9517f40e41"'
check auth-digest 0 "$(printf '%s\n%s' \
  'result=0 method=Digest answer=Digest username="Mufasa", realm="testrealm@host.com", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", uri="/dir/index.html", qop=auth, nc=00000001, cnonce="a4bcaee7d57e19735590b480feaebddb", response="254d2829cf2c0409dff9f0bd4df60417", opaque="5ccc069c403ebaf9f0171e9517f40e41"' \
  'result=2 method=Digest answer=')" \
  auth --user Mufasa --password 'Circle Of Life' --uri /dir/index.html --time 1000000000 "$challenge" "$challenge"
check auth-basic-then-other 0 "$(printf '%s\n%s' 'result=0 method=Basic answer=Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==' 'result=1 method=Digest answer=')" \
  auth --user Aladdin --password 'open sesame' 'Basic realm="x"' 'Digest realm="x", nonce="n"'
check auth-no-user 0 'result=2 method=Basic answer=' auth 'Basic realm="x"'
check auth-unknown 0 'result=1 method=Bearer answer=' auth --server proxy:3128 'Bearer realm="x"'
check auth-no-challenge 2 '' auth --user a
check auth-bad-server 2 '' auth --server nowhere 'Basic realm="x"'
check auth-bad-time 2 '' auth --time soon 'Basic realm="x"'
check path 0 "$(printf 'folder=/music/a/\nbase=song.tar\next=.gz')" path /music/a/song.tar.gz
check path-backslash 0 "$(printf 'folder=C:\\x\\\nbase=.profile\next=')" path 'C:\x\.profile'
touch "$dir/song.mp3" "$dir/song-1.mp3"
check free-name 0 "name=$dir/song-2.mp3" free-name "$dir/song.mp3"
[ -e "$dir/song-2.mp3" ] && { echo "FAIL free-name made a file without --create"; failed=1; }
check free-name-create 0 "name=$dir/song-2.mp3" free-name "$dir/song.mp3" --create
[ -e "$dir/song-2.mp3" ] || { echo "FAIL free-name --create made no file"; failed=1; }
echo keep > "$dir/full"
for i in $(seq 1 100); do echo keep > "$dir/full-$i"; done
check free-name-none-left 1 'no free name' free-name "$dir/full" --create
[ "$(cat "$dir/full-100")" = keep ] || { echo "FAIL free-name truncated a file"; failed=1; }
check free-name-bad-flag 2 '' free-name "$dir/x" --force
check cache-name 0 'GET_http%3a%2f%2fhost%2fa%3fb=1.0' cache-name 'GET_http://host/a?b=1' 0
check cache-name-index 0 '100%25.12' cache-name '100%' 12
check cache-name-bad-index 2 '' cache-name x one
mkdir "$dir/cache"
printf 'Date: x\r\n' > "$dir/cache/GET_http%3a%2f%2fhost%2fa.0"
printf 'body' > "$dir/cache/GET_http%3a%2f%2fhost%2fa.1"
printf '12345' > "$dir/cache/HEAD_x.0"
printf 'not a cache file' > "$dir/cache/README"
check cache-list 0 "$(printf 'GET_http://host/a\t2\t13\nHEAD_x\t1\t5')" cache-list "$dir/cache"
check cache-list-no-folder 1 '' cache-list "$dir/missing"
check decode-html-is-no-kind 2 '' decode html x
check unknown-kind 2 '' encode base32 x
check unknown-command 2 '' frobnicate
check missing-text 2 '' md5
check no-command 2 ''

exit $failed
