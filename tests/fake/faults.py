#!/usr/bin/python3
"""A hostile HTTP server for tests: each path answers the way a broken or
malicious server could, without any HTTP library in between.

Usage: faults.py CONFIG.json LOG.jsonl

Listens on 127.0.0.1 and on 127.0.0.2 at the same ephemeral port (a second
host for redirects across hosts), prints the port on stdout and logs each
request as a JSON line: connection, local (the address it arrived at),
method, path, headers, body.

CONFIG (JSON, all optional): "cookies": Set-Cookie values answered at "/";
"files": {"/path": "text"} answered with 200 ("{port}" becomes the port);
"alias": {"/path": "/fault?query"} answers a path as one of the faults.

Paths (the query's "ms" sets a pace, "size" a length):
  /                  200 with the configured Set-Cookie headers
  /endless-headers   a status line, then header lines for ever
  /endless-continue  interim 100 answers for ever
  /silence           reads the request, never answers
  /stall             headers announcing 1000000 bytes, then nothing
  /drip              headers announcing "size" bytes (1000000), then "chunk"
                     bytes (1) each ms
  /endless-body      a 200 without length, then bytes for ever
  /huge-length       Content-Length 4294967295, 100 bytes, close
  /over-length       Content-Length 99999999999, 100 bytes, close
  /negative-length   Content-Length -1, 100 bytes, close
  /cr-location       a 302 whose Location holds a bare CR and a header
  /away              a 302 to /song on 127.0.0.2
  /here              a 302 to /song on the same host
  /not-modified      a 304 when If-None-Match is sent, else a 200
  /redirect          a 302 to "to" (default /song) whose body never ends:
                     "body" chunked (endless chunks), close (no length,
                     bytes for ever) or drip (Content-Length 1000000, a
                     byte each ms)
  .../relative       a 302 whose Location is "to" as it stands (default
                     "ok/5"), with an empty body
  /chunk-ext         200, chunked, each chunk-size line with extensions
                     ("size" bytes in chunks of 5)
  /endless-chunked   200, chunked, chunks for ever
  /challenge         without Proxy-Authorization a 407 asking for Basic
                     whose body is "body": chunked
                     (endless chunks), close (no length, bytes for ever),
                     huge or long (Content-Length 10^12 or 4*10^9, bytes
                     for ever) or short
                     (Content-Length "size", kept alive); with it "size"
                     bytes of "x"
  anything else      200 with "size" bytes of "x" (default 1000)
"""
import json
import socket
import sys
import threading
import time
import urllib.parse

import fake_service

lock = threading.Lock()
CONFIG = {}
PORT = 0


def forever(conn, piece, pause):
    """Sends `piece` until the peer goes away."""
    while True:
        conn.sendall(piece)
        if pause:
            time.sleep(pause)


def wait_for_close(conn):
    while conn.recv(65536):
        pass


def endless_body(conn, head, body, filler):
    """Sends `head` and a body that never ends when `body` names one:
    chunked (chunks for ever) or close (no length, bytes for ever)."""
    if body == "chunked":
        conn.sendall(head + b"Transfer-Encoding: chunked\r\n\r\n")
        forever(conn, b"1000\r\n" + filler * 4096 + b"\r\n", 0)
    if body == "close":
        conn.sendall(head + b"Connection: close\r\n\r\n")
        forever(conn, filler * 65536, 0)


def redirect_with_endless_body(conn, query):
    to = query.get("to", ["/song"])[0].encode("latin-1")
    head = b"HTTP/1.1 302 Found\r\nLocation: " + to + b"\r\n"
    endless_body(conn, head, query.get("body", ["chunked"])[0], b"r")
    conn.sendall(head + b"Content-Length: 1000000\r\n\r\n")
    forever(conn, b"r", int(query.get("ms", ["20"])[0]) / 1000.0)


def challenge_with_body(conn, query, size):
    head = b"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"orvo\"\r\n"
    body = query.get("body", ["chunked"])[0]
    endless_body(conn, head, body, b"c")
    if body in ("huge", "long"):
        length = b"1000000000000" if body == "huge" else b"4000000000"
        conn.sendall(head + b"Content-Length: " + length + b"\r\n\r\n")
        forever(conn, b"c" * 65536, 0)
    conn.sendall(head + b"Content-Length: %d\r\n\r\n" % size + b"c" * size)
    return True


def answer(conn, request):
    """Answers one request; False when the connection is to be closed."""
    target = CONFIG.get("alias", {}).get(request["path"], request["path"])
    files = CONFIG.get("files", {})
    if target in files:
        body = files[target].replace("{port}", str(PORT)).encode("utf-8")
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
        return True
    split = urllib.parse.urlsplit(target)
    query = urllib.parse.parse_qs(split.query)
    ms = int(query.get("ms", ["100"])[0])
    size = int(query.get("size", ["1000"])[0])
    path = split.path
    headers = {name.lower(): value for name, value in request["headers"]}
    if path == "/endless-headers":
        conn.sendall(b"HTTP/1.1 200 OK\r\n")
        count = 0
        while True:
            conn.sendall(b"X-Pad-%d: %s\r\n" % (count, b"p" * 100))
            count += 1
    if path == "/endless-continue":
        forever(conn, b"HTTP/1.1 100 Continue\r\n\r\n", 0)
    if path == "/silence":
        wait_for_close(conn)
        return False
    if path == "/stall":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n")
        wait_for_close(conn)
        return False
    if path == "/drip":
        total = int(query.get("size", ["1000000"])[0])
        chunk = int(query.get("chunk", ["1"])[0])
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % total)
        while total > 0:
            time.sleep(ms / 1000.0)
            conn.sendall(b"d" * min(chunk, total))
            total -= chunk
        return True
    if path == "/endless-body":
        conn.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")
        forever(conn, b"e" * 65536, 0)
    lengths = {"/huge-length": b"4294967295", "/over-length": b"99999999999", "/negative-length": b"-1"}
    if path in lengths:
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: " + lengths[path] + b"\r\n\r\n" + b"b" * 100)
        return False
    if path == "/cr-location":
        conn.sendall(b"HTTP/1.1 302 Found\r\nLocation: /song\rX-Injected: 1\r\nContent-Length: 0\r\n\r\n")
        return True
    if path == "/away":
        conn.sendall(b"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.2:%d/song?size=%d\r\n"
                     b"Content-Length: 0\r\n\r\n" % (PORT, size))
        return True
    if path == "/here":
        conn.sendall(b"HTTP/1.1 302 Found\r\nLocation: /song\r\nContent-Length: 0\r\n\r\n")
        return True
    if path == "/redirect":
        return redirect_with_endless_body(conn, query)
    if path == "/challenge" and "proxy-authorization" not in headers:
        return challenge_with_body(conn, query, size)
    if path.endswith("/relative"):
        to = query.get("to", ["ok/5"])[0].encode("latin-1")
        conn.sendall(b"HTTP/1.1 302 Found\r\nLocation: " + to + b"\r\nContent-Length: 0\r\n\r\n")
        return True
    if path == "/chunk-ext":
        conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
        for start in range(0, size, 5):
            piece = b"c" * min(5, size - start)
            conn.sendall(b"%x;name=val;q=\"a;b\"\r\n" % len(piece) + piece + b"\r\n")
        conn.sendall(b"0;last\r\n\r\n")
        return True
    if path == "/endless-chunked":
        conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
        forever(conn, b"10000\r\n" + b"k" * 65536 + b"\r\n", 0)
    if path == "/not-modified" and "if-none-match" in headers:
        conn.sendall(b"HTTP/1.1 304 Not Modified\r\nETag: \"1\"\r\n\r\n")
        return True
    head = "HTTP/1.1 200 OK\r\n"
    body = b""
    if path == "/":
        for cookie in CONFIG.get("cookies", []):
            head += "Set-Cookie: %s\r\n" % cookie
    else:
        body = b"x" * size
    head += "Content-Length: %d\r\n\r\n" % len(body)
    conn.sendall(head.encode("latin-1") + body)
    return True


def serve(conn, number, log):
    pending = b""
    local = conn.getsockname()[0]
    try:
        while True:
            request, pending = fake_service.read_request(conn, pending)
            if request is None:
                return
            del request["route"], request["query"]
            with lock:
                request["connection"] = number
                request["local"] = local
                log.write(json.dumps(request) + "\n")
                log.flush()
            if not answer(conn, request):
                return
    except OSError:
        pass
    finally:
        conn.close()


def listen(address, port):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((address, port))
    listener.listen(16)
    return listener


def accept_loop(listener, log, counter):
    while True:
        conn, _ = listener.accept()
        with lock:
            counter[0] += 1
            number = counter[0]
        threading.Thread(target=serve, args=(conn, number, log), daemon=True).start()


def main():
    global PORT
    with open(sys.argv[1]) as f:
        CONFIG.update(json.load(f))
    log = open(sys.argv[2], "a")
    # The same port on a second loopback address, tried a few times in case
    # another program holds it there.
    for _ in range(20):
        first = listen("127.0.0.1", 0)
        PORT = first.getsockname()[1]
        try:
            second = listen("127.0.0.2", PORT)
            break
        except OSError:
            first.close()
    counter = [0]
    threading.Thread(target=accept_loop, args=(second, log, counter), daemon=True).start()
    print(PORT, flush=True)
    accept_loop(first, log, counter)


if __name__ == "__main__":
    main()
