#!/usr/bin/python3
"""A local HTTPS server for the network tests, with a certificate authority
made for this run (python3-trustme).

  https_server.py --dir DIR [--root FILES] [--cert-host HOST] [--untrusted]

Writes DIR/ca.pem (the authority the client should trust) and, once it
listens on 127.0.0.1, DIR/port. --cert-host names the host the certificate is
made for (default 127.0.0.1; another name tests the host-name check);
--untrusted signs the certificate with an authority other than DIR/ca.pem.

Routes:
  GET  /files/<path>              a file under FILES (404 when missing)
  GET  /status/<code>[/...]       an empty answer with that status (a redirect
                                  status without a Location)
  GET  /bytes?n=N                 N bytes with Content-Length
  GET  /nolength?n=N              N bytes, no Content-Length, closed at the end
  GET  /truncated?n=N             announces N bytes, sends half, closes
  GET  /throttled?n=N&rate=R      N bytes at about R bytes per second
  POST /echo                      the request body back
  GET  /ktr.txt                   FILES/ktr.txt (the update information)
  POST /ws.php                    "promo:" and the request body
  POST /slow/ws.php               the same after 4 seconds
  GET  /<mode>/ktr.txt, POST /<mode>/ws.php   as without the mode, so the
                                  service settings may point at a mode
  GET  /<mode>/files/<path>       a file under FILES sent the way /<mode> sends
                                  bytes: throttled (about 200000 bytes per
                                  second), nolength, truncated, or stalled
                                  (half of it, then nothing for 30 seconds)
  GET, POST /redirect?code=C&to=URL   status C (default 307) with Location URL
"""
import argparse
import http.server
import os
import ssl
import sys
import time
import urllib.parse

import trustme


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = None

    def log_message(self, *args):
        pass

    def _query(self):
        parts = urllib.parse.urlsplit(self.path)
        return parts.path, dict(urllib.parse.parse_qsl(parts.query))

    def _send(self, status, body=b"", length=True, headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        if length:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def _file(self, rel):
        """The bytes of a file under the root, or None."""
        if not self.root:
            return None
        full = os.path.realpath(os.path.join(self.root, urllib.parse.unquote(rel)))
        if not full.startswith(os.path.realpath(self.root) + os.sep) or not os.path.isfile(full):
            return None
        with open(full, "rb") as f:
            return f.read()

    def _throttled(self, body, rate):
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        chunk = max(1, rate // 20)
        sent = 0
        try:
            while sent < len(body):
                part = body[sent:sent + chunk]
                self.wfile.write(part)
                self.wfile.flush()
                sent += len(part)
                time.sleep(len(part) / rate)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    def do_GET(self):
        path, q = self._query()
        n = int(q.get("n", "0"))
        if path == "/redirect":
            return self._redirect(q)
        for mode in ("throttled", "nolength", "truncated"):
            if path == "/" + mode + "/ktr.txt":
                path = "/ktr.txt"
        if path.startswith("/files/") or path == "/ktr.txt":
            body = self._file(path[len("/files/"):] if path.startswith("/files/") else "ktr.txt")
            return self._send(404) if body is None else self._send(200, body)
        for mode in ("throttled", "nolength", "truncated", "stalled"):
            prefix = "/" + mode + "/files/"
            if path.startswith(prefix):
                body = self._file(path[len(prefix):])
                if body is None:
                    return self._send(404)
                if mode == "throttled":
                    return self._throttled(body, 200000)
                self.close_connection = True
                if mode == "stalled":
                    self.send_response(200)
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body[:len(body) // 2])
                    self.wfile.flush()
                    time.sleep(30)
                    return
                if mode == "nolength":
                    return self._send(200, body, length=False)
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body[:len(body) // 2])
                self.wfile.flush()
                return
        if path.startswith("/status/"):
            return self._send(int(path[len("/status/"):].split("/")[0]))
        if path == "/bytes":
            return self._send(200, b"x" * n)
        if path == "/nolength":
            self.close_connection = True
            return self._send(200, b"y" * n, length=False)
        if path == "/truncated":
            self.close_connection = True
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            self.wfile.write(b"z" * (n // 2))
            self.wfile.flush()
            return
        if path == "/throttled":
            rate = max(1, int(q.get("rate", "100000")))
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            chunk = max(1, rate // 20)
            sent = 0
            try:
                while sent < n:
                    part = min(chunk, n - sent)
                    self.wfile.write(b"t" * part)
                    self.wfile.flush()
                    sent += part
                    time.sleep(part / rate)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass
            return
        self._send(404)

    def _redirect(self, q):
        self._send(int(q.get("code", "307")), headers=(("Location", q.get("to", "/")),))

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        path, q = self._query()
        if path == "/redirect":
            return self._redirect(q)
        if path == "/echo":
            return self._send(200, body)
        if path in ("/throttled/ws.php", "/nolength/ws.php", "/truncated/ws.php"):
            path = "/ws.php"
        if path in ("/ws.php", "/slow/ws.php"):
            if path == "/slow/ws.php":
                time.sleep(4)
            return self._send(200, b"promo:" + body)
        self._send(404)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--root")
    parser.add_argument("--cert-host", default="127.0.0.1")
    parser.add_argument("--untrusted", action="store_true")
    args = parser.parse_args()

    ca = trustme.CA()
    ca.cert_pem.write_to_path(os.path.join(args.dir, "ca.pem"))
    signer = trustme.CA() if args.untrusted else ca
    cert = signer.issue_cert(args.cert_host)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    cert.configure_cert(context)

    Handler.root = args.root
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.socket = context.wrap_socket(server.socket, server_side=True)
    port_file = os.path.join(args.dir, "port")
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(port_file + ".tmp", port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
