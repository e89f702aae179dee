"""A small HTTP server (Python's http.server) for the download tests.

Usage: http_server.py DIR [CERT KEY]

It listens on 127.0.0.1 on a port of the system's choosing and prints
"READY <port>" on standard output once it accepts connections; with CERT and
KEY it speaks HTTPS. It stops when its standard input reaches end of file, so
it never outlives the test process that started it.

What a path answers is read, at each request, from DIR/routes/<hex of the
path>.json (the path as the request line gives it, so a request through a
proxy is looked up by its whole URL):

    {"status": 200, "headers": [["Content-Type", "text/plain"]],
     "pieces": ["<hex>", ...], "delay_ms": 0, "length": null}

"pieces" are sent one after another with delay_ms between them (and before
the first); "length" is the Content-Length announced: null for the sum of the
pieces, -1 for none (the body then ends when the connection closes). A
length larger than what is sent makes a cut-off body. A path without a route
answers 404 with a short page.

Every request is appended to DIR/requests.txt before it is answered, as one
line of tab-separated hex fields: method, path, then one "Name: value" field
per header.
"""
import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DIR = sys.argv[1]
LOCK = threading.Lock()


def hexs(text):
    return text.encode("latin-1", "replace").hex()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, fmt, *args):
        pass

    def record(self):
        fields = [hexs(self.command), hexs(self.path)]
        fields += [hexs("%s: %s" % (k, v)) for k, v in self.headers.items()]
        with LOCK:
            with open(os.path.join(DIR, "requests.txt"), "a", encoding="ascii") as out:
                out.write("\t".join(fields) + "\n")

    def do_GET(self):
        self.record()
        route_file = os.path.join(DIR, "routes", self.path.encode("latin-1", "replace").hex() + ".json")
        try:
            with open(route_file, encoding="utf-8") as f:
                route = json.load(f)
        except OSError:
            route = {"status": 404, "headers": [["Content-Type", "text/html"]],
                     "pieces": [b"<html><body>404 Not Found</body></html>".hex()]}
        pieces = [bytes.fromhex(p) for p in route.get("pieces", [])]
        length = route.get("length")
        if length is None:
            length = sum(len(p) for p in pieces)
        delay = route.get("delay_ms", 0) / 1000.0
        self.send_response(route.get("status", 200))
        for name, value in route.get("headers", []):
            self.send_header(name, value)
        if length >= 0:
            self.send_header("Content-Length", str(length))
        self.end_headers()
        self.wfile.flush()
        try:
            for piece in pieces:
                if delay:
                    time.sleep(delay)
                self.wfile.write(piece)
                self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) >= 4:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdout.write("READY %d\n" % server.server_address[1])
    sys.stdout.flush()
    sys.stdin.read()
    server.shutdown()


main()
