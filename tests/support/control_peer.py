#!/usr/bin/env python3
"""A scripted peer for TLS client tests, on 127.0.0.1 only.

Serves mutual TLS (the client must present the certificate given as
--client-certificate) one connection at a time, in one of two modes:
  http  an http.server handler reads one HTTP/1.1 request;
  line  one line up to its line feed is read.
It prints "port <n>" once listening, then "request <base64>" with the raw
bytes of every request it read, and answers with the raw bytes of the file
<script>/response as it is when the request arrives. When <script>/silent
exists it answers nothing and waits for the client to go away.
"""
import argparse
import base64
import http.server
import os
import socketserver
import ssl
import sys


def announce(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


class RecordingReader:
    """Passes reads through and keeps every byte read."""

    def __init__(self, inner):
        self.inner = inner
        self.seen = bytearray()

    def readline(self, size=-1):
        data = self.inner.readline(size)
        self.seen += data
        return data

    def read(self, size=-1):
        data = self.inner.read(size)
        self.seen += data
        return data


def answer(connection, request, script):
    # The reply is taken before the request is reported, so a test that
    # scripts the next reply once it has seen this request cannot change it.
    silent = os.path.exists(os.path.join(script, "silent"))
    reply = b""
    if not silent:
        with open(os.path.join(script, "response"), "rb") as response:
            reply = response.read()
    announce("request " + base64.b64encode(bytes(request)).decode("ascii"))
    if silent:
        while connection.recv(4096):
            pass
        return
    connection.sendall(reply)


def http_handler(script):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def setup(self):
            super().setup()
            self.rfile = RecordingReader(self.rfile)

        def respond(self):
            length = int(self.headers.get("Content-Length", "0"))
            self.rfile.read(length)
            answer(self.connection, self.rfile.seen, script)
            self.close_connection = True

        do_GET = respond
        do_POST = respond

        def log_message(self, *args):
            pass

    return Handler


def line_handler(script):
    class Handler(socketserver.StreamRequestHandler):
        def handle(self):
            line = self.rfile.readline(1 << 20)
            answer(self.connection, line, script)

    return Handler


class Server(socketserver.TCPServer):
    allow_reuse_address = True

    def __init__(self, handler, context):
        super().__init__(("127.0.0.1", 0), handler)
        self.context = context

    def get_request(self):
        sock, address = self.socket.accept()
        return self.context.wrap_socket(sock, server_side=True), address

    def handle_error(self, request, client_address):
        announce("failed " + repr(sys.exc_info()[1]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=["http", "line"], required=True)
    parser.add_argument("--certificate", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--client-certificate", required=True)
    parser.add_argument("--script", required=True)
    options = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(options.certificate, options.key)
    context.verify_mode = ssl.CERT_REQUIRED
    context.load_verify_locations(cafile=options.client_certificate)

    handler = http_handler(options.script) if options.mode == "http" else line_handler(options.script)
    with Server(handler, context) as server:
        announce("port %d" % server.server_address[1])
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
