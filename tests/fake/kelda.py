#!/usr/bin/python3
"""A fake of the online music service for tests, on an ephemeral port of
127.0.0.1: song search (JSON), the index of recommended lists and single
lists (XML documents under "rss").

Usage: kelda.py CONFIG.json LOG.jsonl (see fake_service.py for the
transport, "files", "answers" and the behaviours every answer can take).

CONFIG keys (all optional):
  "songs": [{"songName", "singerName", "albumName", "songPath", "songFileName"}]
      what /songJson.do answers; count is their number, q the query as asked.
  "index": {"link": BASE, "generator_time": TIME,
            "lists": [{"title", "link", "unique_id", "description", "generator", "count"}]}
      /xml/list.xml.
  "lists": {"/path": [{"title": GROUP, "songs": [{"title", "link", "artist", "album"}]}]}
      single lists: each group has its title and three more children before
      its songs.
"""
import json
from xml.sax.saxutils import escape

import fake_service
from fake_service import CONFIG, subst


def element(name, text):
    return "<%s>%s</%s>" % (name, escape(subst(str(text))), name)


def search_answer(request):
    query = request["query"].get("q", [""])[0]
    songs = CONFIG.get("songs", [])
    body = {"count": len(songs), "start": int(request["query"].get("start", ["0"])[0] or 0),
            "size": int(request["query"].get("size", ["0"])[0] or 0), "q": query,
            "results": [{k: subst(v) for k, v in s.items()} for s in songs]}
    return 200, [("Content-Type", "application/json; charset=utf-8")], json.dumps(body, ensure_ascii=False).encode("utf-8")


def index_answer(request):
    index = CONFIG.get("index", {})
    items = "".join(
        "<list>%s</list>" % "".join(element(k, item.get(k, ""))
                                    for k in ("title", "link", "unique_id", "description", "generator", "count"))
        for item in index.get("lists", []))
    xml = '<?xml version="1.0" encoding="utf-8"?><rss version="2.0">%s%s%s</rss>' % (
        element("link", index.get("link", "http://127.0.0.1:{port}")),
        element("generator_time", index.get("generator_time", "")), items)
    return 200, [("Content-Type", "text/xml; charset=utf-8")], xml.encode("utf-8")


def list_answer(request):
    groups = CONFIG.get("lists", {}).get(request["route"])
    if groups is None:
        return fake_service.file_answer(request)
    xml = '<?xml version="1.0" encoding="utf-8"?><rss>'
    for group in groups:
        xml += "<group>%s<pubDate/><description/><generator/>" % element("title", group.get("title", ""))
        for song in group.get("songs", []):
            xml += "<item>%s</item>" % "".join(element(k, song.get(k, "")) for k in ("title", "link", "artist", "album"))
        xml += "</group>"
    xml += "</rss>"
    return 200, [("Content-Type", "text/xml; charset=utf-8")], xml.encode("utf-8")


class Routes(dict):
    """The fixed paths, and every other path as a single list."""
    def get(self, route, default=None):
        return dict.get(self, route, list_answer)


ROUTES = Routes({
    "/songJson.do": search_answer,
    "/xml/list.xml": index_answer,
})

if __name__ == "__main__":
    fake_service.run(ROUTES)
