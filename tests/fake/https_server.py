#!/usr/bin/python3
"""An HTTPS server on 127.0.0.1 for the TLS tests.

  https_server.py --cert FILE --key FILE [--tls12]
  https_server.py --plain

With --plain it speaks plain HTTP on the same paths.

Prints "PORT" on the first line of standard output once it listens. Every
answer carries "X-Connection: N", the number of the connection it went out
on (1 for the first accepted), so tests can tell keep-alive from reconnects.

Paths:
  /hello         200, "hello" with a Content-Length, connection kept
  /chunked       200, the alphabet three times in chunks
  /close         200 without a length: the body ends at the close
  /close-notify  200 without a length: the body ends with TLS's close notice,
                 the connection stays open until the client closes it
  /big/N         200, N bytes (byte i is i % 251) with a Content-Length
  /cut           200 announcing 100000 bytes, 1000 sent, then the close
  /redirect      302 to /hello
  /silent        never answers
  POST /upload   200, "received N MD5" for the body read; with "?wait=1" the
                 body is left unread for a second first
"""
import argparse
import hashlib
import http.server
import itertools
import socket
import ssl
import sys
import threading
import time

COUNTER = itertools.count(1)
COUNTER_LOCK = threading.Lock()


def pattern(n):
    block = bytes(i % 251 for i in range(251))
    whole, rest = divmod(n, 251)
    return block * whole + block[:rest]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        with COUNTER_LOCK:
            self.connection_number = next(COUNTER)

    def log_message(self, *args):
        pass

    def answer(self, status, body, headers=()):
        self.send_response(status)
        self.send_header("X-Connection", str(self.connection_number))
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path
        if path == "/hello":
            self.answer(200, b"hello")
        elif path == "/chunked":
            self.send_response(200)
            self.send_header("X-Connection", str(self.connection_number))
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for _ in range(3):
                for piece in (b"abcdefghijklm", b"nopqrstuvwxyz"):
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
        elif path == "/close":
            self.send_response(200)
            self.send_header("X-Connection", str(self.connection_number))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b"until the close")
            self.close_connection = True
        elif path == "/close-notify":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b"ended by a close notice")
            self.wfile.flush()
            self.close_connection = True
            try:
                raw = self.connection.unwrap()
                raw.settimeout(60)
                raw.recv(1)
            except (ssl.SSLError, OSError):
                pass
        elif path.startswith("/big/"):
            self.answer(200, pattern(int(path[5:])))
        elif path == "/cut":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(pattern(1000))
            self.wfile.flush()
            self.close_connection = True
        elif path == "/redirect":
            self.answer(302, b"moved", [("Location", "/hello")])
        elif path == "/silent":
            time.sleep(3600)
        else:
            self.answer(404, b"no such path")

    def do_POST(self):
        if self.path.endswith("?wait=1"):
            time.sleep(1)
        length = int(self.headers.get("Content-Length", "0"))
        digest = hashlib.md5()
        left = length
        while left > 0:
            piece = self.rfile.read(min(left, 65536))
            if not piece:
                break
            digest.update(piece)
            left -= len(piece)
        self.answer(200, b"received %d %s" % (length - left, digest.hexdigest().encode()))


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, context):
        self.context = context
        super().__init__(("127.0.0.1", 0), Handler)

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so a client that
        # never completes it holds up nobody else.
        if self.context:
            try:
                request = self.context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--tls12", action="store_true")
    parser.add_argument("--plain", action="store_true")
    args = parser.parse_args()
    context = None
    if not args.plain:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        if args.tls12:
            context.maximum_version = ssl.TLSVersion.TLSv1_2
    server = Server(context)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
