#!/usr/bin/python3
"""Serves the files of one folder over HTTP, as a plain web server does.

Usage: file_server.py FOLDER

A request target is percent-decoded as UTF-8 before it names a file; bytes
that come raw in the request line are taken as Latin-1, as the standard
library's server reads the line, so a raw UTF-8 name finds nothing (404).
Binds 127.0.0.1 at an ephemeral port and prints the port on stdout.
"""
import functools
import sys
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer


class Handler(SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        pass


def main():
    handler = functools.partial(Handler, directory=sys.argv[1])
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
