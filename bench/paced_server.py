#!/usr/bin/env python3
"""Serves one file on 127.0.0.1, at a fixed pace or as fast as it goes, for
the install benchmark. It answers single ranges (suffix ranges too) and
If-Range against its ETag and Last-Modified, as a CDN does, so that a
launcher can fetch the archive's end first and unpack while the rest
arrives; at a network-like pace it should then finish close to the download
alone.

usage: paced_server.py FILE PORT BYTES_PER_SECOND   (0: unpaced)
"""
import email.utils
import http.server
import os
import re
import sys
import time

path, port, pace = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
PIECE = 256 * 1024


def validators():
    info = os.stat(path)
    etag = '"%x-%x"' % (info.st_size, info.st_mtime_ns)
    return info.st_size, etag, email.utils.formatdate(info.st_mtime, usegmt=True)


def wanted_range(header, size):
    """(first, last) of a single "bytes=" range, None for the whole file."""
    match = re.fullmatch(r"bytes=(\d*)-(\d*)", header or "")
    if not match or match.group(1) == match.group(2) == "":
        return None
    if match.group(1) == "":
        suffix = int(match.group(2))
        return (max(0, size - suffix), size - 1) if suffix > 0 else None
    first = int(match.group(1))
    last = min(int(match.group(2)), size - 1) if match.group(2) else size - 1
    return (first, last) if first <= last else None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        size, etag, modified = validators()
        first, last = 0, size - 1
        status = 200
        asked = wanted_range(self.headers.get("Range"), size)
        if_range = self.headers.get("If-Range")
        if asked and (if_range is None or if_range in (etag, modified)):
            if asked[0] >= size:
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % size)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            first, last = asked
            status = 206
        self.send_response(status)
        self.send_header("Content-Type", "application/zip")
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("ETag", etag)
        self.send_header("Last-Modified", modified)
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, size))
        self.send_header("Content-Length", str(last - first + 1))
        self.end_headers()
        self.wfile.flush()
        started = time.monotonic()
        sent = 0
        with open(path, "rb") as source:
            while first + sent <= last:
                piece = min(PIECE if pace else last + 1 - first - sent, last + 1 - first - sent)
                count = self.connection.sendfile(source, first + sent, piece)
                if count == 0:
                    return
                sent += count
                if pace:
                    delay = started + sent / pace - time.monotonic()
                    if delay > 0:
                        time.sleep(delay)

    def do_HEAD(self):
        size, etag, modified = validators()
        self.send_response(200)
        self.send_header("Content-Length", str(size))
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("ETag", etag)
        self.send_header("Last-Modified", modified)
        self.end_headers()

    def log_message(self, *args):
        pass


http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler).serve_forever()
