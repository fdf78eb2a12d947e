#!/usr/bin/env python3
"""A fake online lyrics service for tests, on an ephemeral port of 127.0.0.1.

Usage: lyrics.py CONFIG.json LOG.jsonl (see fake_service.py for the
transport, "files", "answers" and the behaviours every answer can take).

CONFIG keys of the lyrics search (all optional):
  "candidates": [{"title", "artist", "special", "url"}, ...]
      what a search answers, as <res> elements in answer order.
  "indent": true
      the search answer is written with line breaks and indentation.

Later services of the lyrics server add their paths to ROUTES.
"""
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


ROUTES = {
    "/musicservice.aspx": search_answer,
}

if __name__ == "__main__":
    fake_service.run(ROUTES)
