#!/usr/bin/python3
"""A scripted HTTP server for tests, with byte control and no HTTP library.

Usage: http_script.py SCRIPT.json LOG.jsonl

SCRIPT maps a request path (with its query, or without to stand for any
query) to a list of answers; the n-th request for that path gets the n-th
answer (the last one repeats). An answer is
  {"pieces": [{"data": "...", "repeat": 1, "delay": 0}, ...], "close": false}
sent piece by piece (data repeated `repeat` times, after `delay` ms); with
"close" the connection closes after it. "{port}" in data becomes the
server's port. A path without answers closes the connection. The server
binds 127.0.0.1 at an ephemeral port, prints the port on stdout and logs
each request as a JSON line: connection number, method, path, headers, body.
"""
import json
import socket
import sys
import threading
import time

import fake_service

lock = threading.Lock()
counts = {}
connections = 0


def read_request(conn, pending):
    request, pending = fake_service.read_request(conn, pending)
    if request is not None:
        # This fake logs what came, without the parsed parts of its target.
        del request["route"], request["query"]
    return request, pending


def serve(conn, number, script, port, log):
    pending = b""
    try:
        while True:
            request, pending = read_request(conn, pending)
            if request is None:
                return
            with lock:
                request["connection"] = number
                log.write(json.dumps(request) + "\n")
                log.flush()
                answers = script.get(request["path"]) or script.get(request["path"].split("?")[0], [])
                index = counts.get(request["path"], 0)
                counts[request["path"]] = index + 1
            if not answers:
                return
            answer = answers[min(index, len(answers) - 1)]
            for piece in answer.get("pieces", []):
                if piece.get("delay"):
                    time.sleep(piece["delay"] / 1000.0)
                data = piece.get("data", "").replace("{port}", str(port)).encode("latin-1")
                conn.sendall(data * piece.get("repeat", 1))
            if answer.get("close"):
                return
    except OSError:
        pass
    finally:
        conn.close()


def main():
    global connections
    with open(sys.argv[1]) as f:
        script = json.load(f)
    log = open(sys.argv[2], "a")
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    port = listener.getsockname()[1]
    print(port, flush=True)
    while True:
        conn, _ = listener.accept()
        connections += 1
        threading.Thread(target=serve, args=(conn, connections, script, port, log), daemon=True).start()


if __name__ == "__main__":
    main()
