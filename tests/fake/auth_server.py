#!/usr/bin/python3
"""A password-protected HTTP server, or proxy, on 127.0.0.1 for the
authentication tests.

Every request without credentials gets 401 (or 407 as a proxy) with one
challenge header per scheme named in --schemes, in that order: "basic",
"digest" (qop "auth,auth-int" and an opaque value, unless --no-qop), or
"unsupported". A request whose Authorization (Proxy-Authorization) answers a
challenge correctly, checked with hashlib, gets 200 and the body "welcome";
a wrong answer gets 403 (as a proxy: the challenges again). As a proxy it
answers requests for other hosts (absolute URIs) itself.

Prints "PORT" on the first line of standard output once it listens. With
--log FILE, every request appends one JSON line: the request line, the
credentials header (or null) and the verdict.
"""
import argparse
import base64
import hashlib
import http.server
import json
import re
import sys

NONCE = "dcd98b7102dd2f0e8b11d0f600bfb0c093"
OPAQUE = "5ccc069c403ebaf9f0171e9517f40e41"
REALM = "testrealm@host.com"


def md5(text):
    return hashlib.md5(text.encode("utf-8")).hexdigest()


def digest_params(text):
    params = {}
    for m in re.finditer(r'(\w+)=("((?:[^"\\]|\\.)*)"|[^,\s]*)', text):
        value = m.group(3) if m.group(3) is not None else m.group(2)
        params[m.group(1)] = re.sub(r"\\(.)", r"\1", value)
    return params


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def challenge_header(self):
        return "Proxy-Authenticate" if self.server.opts.mode == "proxy" else "WWW-Authenticate"

    def credentials(self):
        name = "Proxy-Authorization" if self.server.opts.mode == "proxy" else "Authorization"
        return self.headers.get(name)

    def check(self, answer):
        opts = self.server.opts
        scheme, _, rest = answer.partition(" ")
        if scheme.lower() == "basic" and "basic" in opts.schemes:
            return base64.b64decode(rest).decode("utf-8") == opts.user + ":" + opts.password
        if scheme.lower() == "digest" and "digest" in opts.schemes:
            p = digest_params(rest)
            if p.get("username") != opts.user or p.get("realm") != REALM or p.get("nonce") != NONCE:
                return False
            if p.get("uri") != self.path:
                return False
            ha1 = md5("%s:%s:%s" % (opts.user, REALM, opts.password))
            ha2 = md5("%s:%s" % (self.command, p["uri"]))
            if opts.no_qop:
                expected = md5("%s:%s:%s" % (ha1, NONCE, ha2))
            else:
                if p.get("qop") != "auth" or p.get("opaque") != OPAQUE:
                    return False
                expected = md5("%s:%s:%s:%s:auth:%s" % (ha1, NONCE, p.get("nc"), p.get("cnonce"), ha2))
            return p.get("response") == expected
        return False

    def reply(self, code, headers, body):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        opts = self.server.opts
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        answer = self.credentials()
        accepted = answer is not None and self.check(answer)
        # A proxy challenges a wrong answer again, as proxies do; a server
        # refuses it.
        if answer is None or (not accepted and opts.mode == "proxy"):
            verdict = "challenged" if answer is None else "challenged again"
        else:
            verdict = "accepted" if accepted else "refused"
        # Logged before the answer goes out, so that a client that has its
        # answer finds the request in the log.
        if opts.log:
            with open(opts.log, "a") as f:
                f.write(json.dumps({"request": self.requestline, "credentials": answer,
                                    "verdict": verdict}) + "\n")
        if verdict.startswith("challenged"):
            headers = []
            for scheme in opts.schemes:
                if scheme == "basic":
                    headers.append((self.challenge_header(), 'Basic realm="%s"' % REALM))
                elif scheme == "digest":
                    qop = "" if opts.no_qop else ', qop="auth,auth-int", opaque="%s"' % OPAQUE
                    headers.append((self.challenge_header(),
                                    'Digest realm="%s", nonce="%s"%s' % (REALM, NONCE, qop)))
                else:
                    headers.append((self.challenge_header(), 'Unsupported realm="x"'))
            self.reply(407 if opts.mode == "proxy" else 401, headers, b"authentication needed")
        elif accepted:
            self.reply(200, [("Content-Type", "text/plain")], b"welcome")
        else:
            self.reply(403, [], b"wrong credentials")

    do_GET = do_POST = do_HEAD = do_PUT = handle_any


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=["www", "proxy"], default="www")
    parser.add_argument("--user", default="Mufasa")
    parser.add_argument("--password", default="Circle Of Life")
    parser.add_argument("--schemes", default="digest")
    parser.add_argument("--no-qop", action="store_true")
    parser.add_argument("--log")
    opts = parser.parse_args()
    opts.schemes = opts.schemes.split(",")
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    server.opts = opts
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
