#!/usr/bin/python3
"""A statistics server that captures usage reports byte for byte.

    stats_server.py PORT MODE OUTDIR

MODE "answer": read what comes until the peer pauses, answer "200 OK" and
close. MODE "silent": accept and read, never answer, never close. Each
connection's bytes go to OUTDIR/request-N once the connection has gone
quiet (or closed). Prints "ready" on stdout once it listens on 127.0.0.1.
"""
import os
import socket
import sys
import threading

port, mode, outdir = int(sys.argv[1]), sys.argv[2], sys.argv[3]
count = 0
lock = threading.Lock()


def serve(conn):
    global count
    data = b""
    conn.settimeout(0.5)
    while True:
        try:
            chunk = conn.recv(65536)
        except socket.timeout:
            break
        if not chunk:
            break
        data += chunk
    with lock:
        count += 1
        name = os.path.join(outdir, "request-%d" % count)
    with open(name + ".tmp", "wb") as f:
        f.write(data)
    os.rename(name + ".tmp", name)
    if mode == "answer":
        try:
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK")
        except OSError:
            pass
        conn.close()
    else:
        threading.Event().wait()


server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", port))
server.listen(64)
print("ready", flush=True)
while True:
    c, _ = server.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
