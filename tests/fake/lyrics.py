#!/usr/bin/python3
"""A fake online lyrics service for tests, on an ephemeral port of 127.0.0.1.

Usage: lyrics.py CONFIG.json LOG.jsonl (see fake_service.py for the
transport, "files", "answers" and the behaviours every answer can take).

CONFIG keys of the lyrics search (all optional):
  "candidates": [{"title", "artist", "special", "url"}, ...]
      what a search answers, as <res> elements in answer order.
  "indent": true
      the search answer is written with line breaks and indentation.

CONFIG keys of the lyrics login and upload ("/LrcService.do", told apart by
the request header "act": "login" or "upld"; all optional):
  "sid": "S1"          the login answer's header "sid"; null leaves it out.
  "rst": "success"     the upload answer's header "rst"; null leaves it out.
  "echo_sid": true     the upload answer also carries the header "sid".
  "upload_dir": DIR    every upload body is stored as DIR/N.lrc (N from 1).
A request with another "act" is answered without either header.
"""
import os
from xml.sax.saxutils import escape

import fake_service
from fake_service import CONFIG, subst


def search_answer(request):
    fields = ("title", "artist", "special", "url")
    indent = CONFIG.get("indent")
    parts = []
    for c in CONFIG.get("candidates", []):
        inner = "".join("%s<%s>%s</%s>" % ("\n    " if indent else "", k, escape(subst(c.get(k, ""))), k)
                        for k in fields)
        parts.append("%s<res>%s%s</res>" % ("\n  " if indent else "", inner, "\n  " if indent else ""))
    xml = '<?xml version="1.0" encoding="utf-8"?><result>%s%s</result>' % ("".join(parts), "\n" if indent else "")
    return 200, [("Content-Type", "text/xml; charset=utf-8")], xml.encode("utf-8")


def header(request, name):
    for key, value in request["headers"]:
        if key.lower() == name:
            return value
    return None


uploads = [0]


def lrc_service_answer(request):
    act = header(request, "act")
    headers = [("Content-Type", "text/plain")]
    if act == "login":
        sid = CONFIG.get("sid", "S1")
        if sid is not None:
            headers.append(("sid", sid))
    elif act == "upld":
        if CONFIG.get("upload_dir"):
            with fake_service.lock:
                uploads[0] += 1
                number = uploads[0]
            with open(os.path.join(CONFIG["upload_dir"], "%d.lrc" % number), "wb") as f:
                f.write(request["body"].encode("latin-1"))
        rst = CONFIG.get("rst", "success")
        if rst is not None:
            headers.append(("rst", rst))
        if CONFIG.get("echo_sid"):
            headers.append(("sid", CONFIG.get("sid") or "S1"))
    return 200, headers, b"ok"


ROUTES = {
    "/musicservice.aspx": search_answer,
    "/LrcService.do": lrc_service_answer,
}

if __name__ == "__main__":
    fake_service.run(ROUTES)
