#!/usr/bin/env python3
"""A local RFC 3161 time-stamp authority for the release test: answers every POST of a
time-stamp query with openssl ts's reply, signed by the given TSA certificate.
    tsa.py FOLDER     FOLDER holds tsa.cnf, tsa.pem and tsa.key; writes FOLDER/port"""
import http.server
import os
import subprocess
import sys
import tempfile

folder = sys.argv[1]


class Authority(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with tempfile.TemporaryDirectory() as work:
            request, reply = os.path.join(work, "query.tsq"), os.path.join(work, "reply.tsr")
            with open(request, "wb") as f:
                f.write(query)
            answered = subprocess.run(
                ["openssl", "ts", "-reply", "-config", os.path.join(folder, "tsa.cnf"),
                 "-queryfile", request, "-signer", os.path.join(folder, "tsa.pem"),
                 "-inkey", os.path.join(folder, "tsa.key"), "-out", reply],
                capture_output=True)
            if answered.returncode != 0:
                self.send_error(500, answered.stderr.decode(errors="replace")[:200])
                return
            body = open(reply, "rb").read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *arguments):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Authority)
with open(os.path.join(folder, "port.new"), "w") as f:
    f.write(str(server.server_address[1]))
os.replace(os.path.join(folder, "port.new"), os.path.join(folder, "port"))
server.serve_forever()
