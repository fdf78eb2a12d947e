#!/usr/bin/python3
"""The update server for tests: serves the files of a folder over HTTP/1.0.

Usage: update.py FOLDER [LOG]

GET /PATH answers 200 with FOLDER/PATH and its length, 404 when there is no
such file. GET /drop/PATH announces the whole length of FOLDER/PATH, sends
half of it and closes. When FOLDER/PATH.moved exists, GET /PATH answers an
HTTP/1.1 302 to the path that file holds, without body and without saying
that it closes, and closes. The server binds 127.0.0.1 at an ephemeral port,
prints the port on stdout and appends each request line to LOG.
"""
import os
import socketserver
import sys

FOLDER = os.path.abspath(sys.argv[1])
LOG = sys.argv[2] if len(sys.argv) > 2 else None


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        request = self.rfile.readline().decode("latin-1").strip()
        while self.rfile.readline() not in (b"\r\n", b"\n", b""):
            pass
        if LOG:
            with open(LOG, "a") as log:
                log.write(request + "\n")
        parts = request.split(" ")
        path = parts[1] if len(parts) > 1 else "/"
        moved = os.path.normpath(os.path.join(FOLDER, path.lstrip("/"))) + ".moved"
        if moved.startswith(os.path.abspath(FOLDER)) and os.path.isfile(moved):
            with open(moved, "rb") as f:
                location = f.read().strip()
            self.wfile.write(b"HTTP/1.1 302 Found\r\nLocation: %s\r\nContent-Length: 0\r\n\r\n" % location)
            return
        drop = path.startswith("/drop/")
        if drop:
            path = path[len("/drop"):]
        name = os.path.normpath(os.path.join(FOLDER, path.lstrip("/")))
        if not name.startswith(os.path.abspath(FOLDER)) or not os.path.isfile(name):
            self.wfile.write(b"HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n")
            return
        with open(name, "rb") as f:
            body = f.read()
        head = "HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body)
        try:
            self.wfile.write(head.encode("latin-1") + (body[: len(body) // 2] if drop else body))
        except OSError:
            pass  # the client stopped reading (a body longer than it takes)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
