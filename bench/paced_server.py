#!/usr/bin/env python3
"""Serves one file on 127.0.0.1 at a fixed pace, for the install benchmark's
"network-like" comparison: a launcher that unpacks while it downloads should
finish close to the download alone.

usage: paced_server.py FILE PORT BYTES_PER_SECOND
"""
import http.server
import os
import sys
import time

path, port, pace = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
PIECE = 256 * 1024


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        size = os.path.getsize(path)
        self.send_response(200)
        self.send_header("Content-Type", "application/zip")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        started = time.monotonic()
        sent = 0
        with open(path, "rb") as source:
            while piece := source.read(PIECE):
                self.wfile.write(piece)
                sent += len(piece)
                due = started + sent / pace
                delay = due - time.monotonic()
                if delay > 0:
                    time.sleep(delay)

    def do_HEAD(self):
        self.send_response(200)
        self.send_header("Content-Length", str(os.path.getsize(path)))
        self.end_headers()

    def log_message(self, *args):
        pass


http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler).serve_forever()
