#!/usr/bin/python3
"""A fake song server for download tests.

Usage: songs.py LOG.jsonl [--cookie "NAME=VALUE; domain=D; path=/"]...

Binds 127.0.0.1 at an ephemeral port, prints the port on stdout and serves
each request on a thread of its own. Every request is logged as one JSON
line: method, path and its Cookie, Referer, Range and User-Agent headers.

"/" answers 200 with one Set-Cookie header per --cookie. Any other path
names a song by its segments, KEY=VALUE each, the last one the file name:
  /size=1000/range=0/drop=500/song.mp3
  size=N      body length (default 1000)
  range=0     ignore Range (answer 200 with the whole body); default honour
  drop=N      close after N body bytes (requests without Range only)
  trickle=MS  sleep MS after each piece of the body
  piece=N     bytes per piece (default 65536)
  chunked=1   chunked transfer coding, no Content-Length
  nolength=1  no Content-Length; the end of the body closes the connection
  status=N    answer status N with a short text body instead of the song
  total=N     the Content-Range total of a 206 (to fake a changed file)
The body is a counter pattern: byte i is byte i % 4 (big-endian) of the
32-bit number i // 4, so shifted, doubled or missing bytes show.
"""
import functools
import json
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOG_LOCK = threading.Lock()
LOG_PATH = None
COOKIES = []


# The bytes of the 65536 words whose high half is h, by big-number
# arithmetic: the low halves plus h times a "1 in every high half" number
# (a plain loop is far too slow for large bodies).
BLOCK = 4 * 65536
LOW_HALVES = int.from_bytes(b"".join(i.to_bytes(4, "big") for i in range(65536)), "big")
HIGH_UNITS = int.from_bytes(b"\x00\x01\x00\x00" * 65536, "big")


# Kept for bodies up to 80 MiB, so a repeated fetch is served from memory.
@functools.lru_cache(maxsize=320)
def block(h):
    return (LOW_HALVES + h * HIGH_UNITS).to_bytes(BLOCK, "big")


def pattern(start, end):
    pieces = []
    position = start
    while position < end:
        h, offset = divmod(position, BLOCK)
        take = min(BLOCK - offset, end - position)
        pieces.append(block(h)[offset:offset + take])
        position += take
    return b"".join(pieces)


def parse_range(text, size):
    if not text or not text.startswith("bytes="):
        return None
    first, _, last = text[6:].partition("-")
    try:
        first = int(first)
        last = int(last) if last else size - 1
    except ValueError:
        return None
    if first >= size or last < first:
        return "unsatisfiable"
    return first, min(last, size - 1)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def log_request_line(self):
        entry = {
            "method": self.command,
            "path": self.path,
            "cookie": self.headers.get("Cookie"),
            "referer": self.headers.get("Referer"),
            "range": self.headers.get("Range"),
            "agent": self.headers.get("User-Agent"),
        }
        with LOG_LOCK:
            with open(LOG_PATH, "a", encoding="utf-8") as log:
                log.write(json.dumps(entry) + "\n")

    def do_GET(self):
        try:
            self.answer()
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client stopped or cancelled the download

    def answer(self):
        self.log_request_line()
        self.close_connection = True
        if self.path == "/":
            body = b"welcome"
            self.send_response(200)
            for cookie in COOKIES:
                self.send_header("Set-Cookie", cookie)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
            return
        options = {}
        for segment in self.path.split("?")[0].strip("/").split("/")[:-1]:
            key, _, value = segment.partition("=")
            options[key] = value
        size = int(options.get("size", "1000"))
        status = int(options.get("status", "0"))
        if status:
            body = ("error %d\n" % status).encode() * 20
            self.send_response(status)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
            return
        requested = self.headers.get("Range")
        span = parse_range(requested, size) if options.get("range", "1") != "0" else None
        if span == "unsatisfiable":
            self.send_response(416)
            self.send_header("Content-Range", "bytes */%d" % size)
            self.send_header("Content-Length", "0")
            self.send_header("Connection", "close")
            self.end_headers()
            return
        start, end = (span[0], span[1] + 1) if span else (0, size)
        self.send_response(206 if span else 200)
        if span:
            self.send_header("Content-Range", "bytes %d-%d/%s" % (start, end - 1, options.get("total", size)))
        chunked = options.get("chunked") == "1"
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        elif options.get("nolength") != "1":
            self.send_header("Content-Length", str(end - start))
        self.send_header("Content-Type", "audio/mpeg")
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.flush()
        drop = int(options["drop"]) if "drop" in options and not requested else None
        piece = int(options.get("piece", "65536"))
        trickle = int(options.get("trickle", "0")) / 1000.0
        sent = 0
        position = start
        while position < end:
            count = min(piece, end - position)
            if drop is not None and sent + count > drop:
                count = drop - sent
            data = pattern(position, position + count)
            if chunked:
                self.wfile.write(b"%x\r\n" % len(data) + data + b"\r\n")
            else:
                self.wfile.write(data)
            self.wfile.flush()
            sent += count
            position += count
            if drop is not None and sent >= drop:
                # A broken connection: no end of the chunks, no more bytes.
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            if trickle:
                time.sleep(trickle)
        if chunked:
            self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()


class Server(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64


def main():
    global LOG_PATH
    args = sys.argv[1:]
    LOG_PATH = args.pop(0)
    while args:
        flag = args.pop(0)
        if flag == "--cookie":
            COOKIES.append(args.pop(0))
    open(LOG_PATH, "a").close()
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
