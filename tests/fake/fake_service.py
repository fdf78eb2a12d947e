"""The transport the scripted fake services share: an HTTP/1.1 server on an
ephemeral port of 127.0.0.1 that logs every request as a JSON line and
answers through a table of routes, each answer shaped by the configuration.

A fake calls run(routes) with its table (path -> function(request) giving
(status, headers, body)); paths outside the table are served from "files".
Usage of every fake: NAME.py CONFIG.json LOG.jsonl; the port goes to stdout.

CONFIG keys read here (all optional):
  "files": {"/path": {"text": "...", "encoding": "gbk"}}
      documents served verbatim (encoding defaults to utf-8; "hex" gives raw
      bytes as hexadecimal instead of "text"); other paths answer 404.
  "answers": {"/path": BEHAVIOUR or [BEHAVIOUR, ...]}
      how the path answers; a list is used in turn (the last one repeats).

A BEHAVIOUR shapes one answer: "status" (200), "headers" ([[name, value]],
replacing the route's headers of those names),
"body"/"encoding"/"hex" (replacing what the route would send), "repeat"
(the body that many times), "delay" (ms before the answer), "drop" (close
after that many body bytes), "chunked" (send the body in chunks of "chunk"
bytes), "silence" (read the request, never answer, keep the connection),
"hangup" (read the request, close the connection without an answer).
"{port}" in any configured text becomes the server's port.
"""
import json
import socket
import sys
import threading
import time
import urllib.parse

lock = threading.Lock()
counts = {}
CONFIG = {}
PORT = 0


def subst(text):
    return text.replace("{port}", str(PORT))


def encoded(spec, default=b""):
    if "hex" in spec:
        return bytes.fromhex(spec["hex"])
    if "text" in spec or "body" in spec:
        text = subst(spec.get("text", spec.get("body", "")))
        return text.encode(spec.get("encoding", "utf-8"))
    return default


def file_answer(request):
    spec = CONFIG.get("files", {}).get(request["route"])
    if spec is None:
        return 404, [("Content-Type", "text/html")], b"<html>not found</html>"
    return 200, [("Content-Type", "text/plain")], encoded(spec)


def behaviour_for(route):
    spec = CONFIG.get("answers", {}).get(route, {})
    if isinstance(spec, list):
        if not spec:
            return {}
        index = counts.get(route, 0)
        counts[route] = index + 1
        return spec[min(index, len(spec) - 1)]
    return spec


def read_request(conn, pending):
    while b"\r\n\r\n" not in pending:
        data = conn.recv(65536)
        if not data:
            return None, pending
        pending += data
    head, _, pending = pending.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    method, target, _ = (lines[0].split(" ", 2) + ["", ""])[:3]
    headers = []
    length = 0
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers.append([name, value.strip()])
        if name.lower() == "content-length":
            length = int(value.strip() or 0)
    while len(pending) < length:
        data = conn.recv(65536)
        if not data:
            break
        pending += data
    body, pending = pending[:length], pending[length:]
    split = urllib.parse.urlsplit(target)
    request = {"method": method, "path": target, "headers": headers, "body": body.decode("latin-1"),
               "route": split.path, "query": urllib.parse.parse_qs(split.query)}
    return request, pending


def answer(conn, request, routes):
    """Sends one answer; False when the connection is to be closed."""
    route = request["route"]
    with lock:
        how = behaviour_for(route)
    if how.get("hangup"):
        return False
    if how.get("silence"):
        while conn.recv(65536):
            pass
        return False
    status, headers, body = routes.get(route, file_answer)(request)
    status = how.get("status", status)
    extra = [tuple(h) for h in how.get("headers", [])]
    named = {name.lower() for name, _ in extra}
    headers = [h for h in headers if h[0].lower() not in named] + extra
    body = encoded(how, body) * how.get("repeat", 1)
    if how.get("delay"):
        time.sleep(how["delay"] / 1000.0)
    head = "HTTP/1.1 %d %s\r\n" % (status, "OK" if status < 400 else "Error")
    for name, value in headers:
        head += "%s: %s\r\n" % (name, value)
    if how.get("chunked"):
        head += "Transfer-Encoding: chunked\r\n\r\n"
        size = max(1, how.get("chunk", 7))
        wire = b"".join(b"%x\r\n%s\r\n" % (len(body[i:i + size]), body[i:i + size])
                        for i in range(0, len(body), size)) + b"0\r\n\r\n"
    else:
        head += "Content-Length: %d\r\n\r\n" % len(body)
        wire = body
    if "drop" in how:
        conn.sendall(head.encode("latin-1") + wire[:how["drop"]])
        return False
    conn.sendall(head.encode("latin-1") + wire)
    return True


def serve(conn, number, log, routes):
    pending = b""
    try:
        while True:
            request, pending = read_request(conn, pending)
            if request is None:
                return
            with lock:
                entry = {k: v for k, v in request.items() if k not in ("route", "query")}
                entry["connection"] = number
                log.write(json.dumps(entry) + "\n")
                log.flush()
            if not answer(conn, request, routes):
                return
    except OSError:
        pass
    finally:
        conn.close()


def run(routes):
    global CONFIG, PORT
    with open(sys.argv[1]) as f:
        CONFIG.update(json.load(f))
    log = open(sys.argv[2], "a")
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    PORT = listener.getsockname()[1]
    print(PORT, flush=True)
    connections = 0
    while True:
        conn, _ = listener.accept()
        connections += 1
        threading.Thread(target=serve, args=(conn, connections, log, routes), daemon=True).start()
