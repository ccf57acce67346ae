#!/usr/bin/env python3
"""A loopback HTTPS server for the update helper's download tests.

Serves on 127.0.0.1 with the given certificate and prints "port <n>" once
listening. Answers by path:
  /bytes/<n>     200, <n> bytes with a Content-Length
  /chunked/<n>   200, <n> bytes in chunks, no length announced
  /missing       404
  /redirect      302 to /bytes/1 on the same server
  /slow          the head of a 200 announcing 10 bytes, then nothing until
                 the client goes away
  anything else  the file of that name below --root, or 404
"""
import argparse
import http.server
import os
import ssl
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        parts = self.path.strip("/").split("/")
        if parts[0] == "bytes" and len(parts) == 2:
            self.send(200, b"z" * int(parts[1]))
        elif parts[0] == "chunked" and len(parts) == 2:
            self.chunked(int(parts[1]))
        elif self.path == "/missing":
            self.send(404, b"not here")
        elif self.path == "/redirect":
            self.send_response(302)
            self.send_header("Location", "https://localhost:%d/bytes/1" % self.server.server_address[1])
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif self.path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", "10")
            self.end_headers()
            self.wfile.flush()
            while self.connection.recv(4096):
                pass
        else:
            self.file()

    def send(self, status, body):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def chunked(self, total):
        self.send_response(200)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        while total > 0:
            size = min(total, 4096)
            self.wfile.write(b"%x\r\n" % size + b"z" * size + b"\r\n")
            total -= size
        self.wfile.write(b"0\r\n\r\n")

    def file(self):
        root = os.path.realpath(self.server.root)
        path = os.path.realpath(os.path.join(root, self.path.lstrip("/")))
        if not path.startswith(root + os.sep) or not os.path.isfile(path):
            self.send(404, b"not here")
            return
        with open(path, "rb") as served:
            self.send(200, served.read())

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that refused the certificate or gave up


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--certificate", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--root", required=True)
    options = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(options.certificate, options.key)
    server = Server(("127.0.0.1", 0), Handler)
    server.root = options.root
    # The handshake runs in the connection's own thread, so a client that
    # never finishes it holds up nobody else.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    sys.stdout.write("port %d\n" % server.server_address[1])
    sys.stdout.flush()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
