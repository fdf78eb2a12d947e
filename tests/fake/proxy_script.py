#!/usr/bin/python3
"""A scripted proxy on 127.0.0.1 (HTTP CONNECT or SOCKS5) for byte-exact tests.

  proxy_script.py SCRIPT.json LOG.jsonl

SCRIPT: {"kind": "http" | "socks", "connections": [CONN, ...]}. Accepted
connection n follows CONN n (the last one repeats). CONN is a list of steps;
each step first reads one whole message from the client (http: up to an
empty line; socks: a greeting, an authentication or a connect request) and
then sends its "send" list, each piece after "delay" ms (text is latin-1, so
"\\u0005" is the byte 5). A step may instead be one of the words:
  "tunnel"  relay between the client and the destination of the last CONNECT
            or SOCKS connect request (or the Host line when there was none)
  "close"   close the connection
  "hold"    keep the connection open, reading and logging whatever comes
Every message read is logged as one JSON line {"conn": n, "data": text}.

Prints "PORT" on the first line once it listens.
"""
import json
import socket
import struct
import sys
import threading
import time


def read_exact(sock, n, pending):
    while len(pending) < n:
        chunk = sock.recv(65536)
        if not chunk:
            raise EOFError
        pending.extend(chunk)
    data = bytes(pending[:n])
    del pending[:n]
    return data


def read_http(sock, pending):
    while b"\r\n\r\n" not in pending:
        chunk = sock.recv(65536)
        if not chunk:
            raise EOFError
        pending.extend(chunk)
    end = pending.index(b"\r\n\r\n") + 4
    data = bytes(pending[:end])
    del pending[:end]
    return data


def read_socks(sock, pending, first):
    head = read_exact(sock, 1, pending)
    if head == b"\x01":  # user name and password
        ulen = read_exact(sock, 1, pending)
        user = read_exact(sock, ulen[0], pending)
        plen = read_exact(sock, 1, pending)
        password = read_exact(sock, plen[0], pending)
        return head + ulen + user + plen + password, None
    if first:  # greeting
        count = read_exact(sock, 1, pending)
        return head + count + read_exact(sock, count[0], pending), None
    rest = read_exact(sock, 3, pending)
    atyp = rest[2]
    if atyp == 1:
        addr = read_exact(sock, 4, pending)
        host = socket.inet_ntoa(addr)
    elif atyp == 3:
        length = read_exact(sock, 1, pending)
        addr = length + read_exact(sock, length[0], pending)
        host = addr[1:].decode("latin-1")
    else:
        addr = read_exact(sock, 16, pending)
        host = socket.inet_ntop(socket.AF_INET6, addr)
    port = read_exact(sock, 2, pending)
    return head + rest + addr + port, (host, struct.unpack("!H", port)[0])


def http_destination(message):
    lines = message.decode("latin-1").split("\r\n")
    parts = lines[0].split(" ")
    if parts[0] == "CONNECT":
        host, port = parts[1].rsplit(":", 1)
        return host, int(port)
    for line in lines[1:]:
        if line.lower().startswith("host:"):
            value = line[5:].strip()
            if ":" in value:
                host, port = value.rsplit(":", 1)
                return host, int(port)
            return value, 80
    return None


def relay(a, b):
    def pump(src, dst):
        try:
            while True:
                data = src.recv(65536)
                if not data:
                    break
                dst.sendall(data)
        except OSError:
            pass
        for s in (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    threads = [threading.Thread(target=pump, args=(a, b)), threading.Thread(target=pump, args=(b, a))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


class Proxy:
    def __init__(self, script, log_path):
        self.kind = script["kind"]
        self.connections = script["connections"]
        self.log_path = log_path
        self.lock = threading.Lock()
        self.count = 0

    def log(self, conn, data):
        with self.lock, open(self.log_path, "a") as log:
            log.write(json.dumps({"conn": conn, "data": data.decode("latin-1")}) + "\n")

    def serve(self, sock, number):
        steps = self.connections[min(number, len(self.connections)) - 1]
        pending = bytearray()
        destination = None
        first = True
        try:
            for step in steps:
                if step == "close":
                    break
                if step == "hold":
                    while True:
                        data = sock.recv(65536)
                        if not data:
                            break
                        self.log(number, data)
                    break
                if step == "tunnel":
                    if pending:
                        raise RuntimeError("client data before the tunnel")
                    upstream = socket.create_connection(destination)
                    relay(sock, upstream)
                    upstream.close()
                    return
                if self.kind == "http":
                    message = read_http(sock, pending)
                    destination = http_destination(message) or destination
                else:
                    message, target = read_socks(sock, pending, first)
                    destination = target or destination
                first = False
                self.log(number, message)
                for piece in step.get("send", []):
                    if step.get("delay"):
                        time.sleep(step["delay"] / 1000.0)
                    sock.sendall(piece.encode("latin-1"))
        except (EOFError, OSError):
            pass
        try:
            sock.close()
        except OSError:
            pass

    def run(self):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(16)
        print(listener.getsockname()[1], flush=True)
        while True:
            sock, _ = listener.accept()
            self.count += 1
            threading.Thread(target=self.serve, args=(sock, self.count), daemon=True).start()


def main():
    with open(sys.argv[1]) as f:
        script = json.load(f)
    open(sys.argv[2], "w").close()
    Proxy(script, sys.argv[2]).run()


if __name__ == "__main__":
    main()
