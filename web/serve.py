#!/usr/bin/env python3
"""Serves the built page (build/web/page) for a browser: the right types for WebAssembly, the
packed data and the manifest, nothing cached by the browser past a reload (the service worker
keeps its own copy for offline play). Prints the address to open. Used by scripts/web and by the
page's tests."""
import argparse
import functools
import http.server
import os
import sys

TYPES = {
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".js": "text/javascript",
    ".webmanifest": "application/manifest+json",
    ".html": "text/html; charset=utf-8",
    ".png": "image/png",
}


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, fmt, *args):
        if os.environ.get("ELIMIA_SERVE_LOG"):
            super().log_message(fmt, *args)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("page", help="the page folder")
    ap.add_argument("--host", default="127.0.0.1", help="address to listen on")
    ap.add_argument("--show", default="localhost", help="host name to print in the address")
    ap.add_argument("--port", type=int, default=8026, help="0 picks a free port")
    args = ap.parse_args()
    if not os.path.isfile(os.path.join(args.page, "index.html")):
        sys.exit("serve: no page in %s (build it with ./scripts/web --build)" % args.page)
    handler = functools.partial(Handler, directory=args.page)
    server = http.server.ThreadingHTTPServer((args.host, args.port), handler)
    print("Elimia is served at http://%s:%d/" % (args.show, server.server_address[1]), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
