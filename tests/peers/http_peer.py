"""Publishing-server peer for tests: /api/showDatasets and /api/publishDataset.

Prints "ready <port>" once it listens on 127.0.0.1. Each request is appended to --folder/requests.jsonl
as {"path", "raw_query", "query": [[key, value], ...] (values decoded), "headers": {name: value}}, and
the request's path to --folder/answering.log as its reply starts and to answered.log once it is written. Per path (list, publish):
--X-status and --X-reason set the status line, --X-delay waits before the reply, --X-padding adds that
many blanks to the body (still the same JSON), --X-trickle SECONDS writes the body one byte at a time
with SECONDS between them (the status line and headers at once), --X-trickle-head SECONDS the whole
reply so, status line first, --X-interim sends an interim "102 Processing" answer before the reply,
--X-close closes the connection without a byte of reply once the request is recorded, --X-location
adds a Location header (a redirect, with --X-status 302), and --X-raw TEXT sends TEXT as the whole reply
instead of a status line, headers and body, and --X-hold keeps the connection open for a minute after
the reply (a keep-alive reply without a length has no other end). --X-wait-for FILE holds the reply
until FILE (in --folder) exists, so that a test acts while the request waits for its answer.
"""
import argparse
import json
import os
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, urlsplit


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--list-body", default='{"datasets":[]}')
    parser.add_argument("--publish-body", default='{"result":"OK"}')
    for name in ("list", "publish"):
        parser.add_argument(f"--{name}-status", type=int, default=200)
        parser.add_argument(f"--{name}-reason")
        parser.add_argument(f"--{name}-delay", type=float, default=0.0)
        parser.add_argument(f"--{name}-padding", type=int, default=0)
        parser.add_argument(f"--{name}-trickle", type=float, default=0.0)
        parser.add_argument(f"--{name}-trickle-head", type=float, default=0.0)
        parser.add_argument(f"--{name}-close", action="store_true")
        parser.add_argument(f"--{name}-interim", action="store_true")
        parser.add_argument(f"--{name}-location")
        parser.add_argument(f"--{name}-raw")
        parser.add_argument(f"--{name}-hold", action="store_true")
        parser.add_argument(f"--{name}-wait-for")
    args = parser.parse_args()
    log = os.path.join(args.folder, "requests.jsonl")
    answered = os.path.join(args.folder, "answered.log")
    answering = os.path.join(args.folder, "answering.log")

    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *unused):
            pass

        def do_GET(self):
            parts = urlsplit(self.path)
            with open(log, "a", encoding="utf-8") as f:
                f.write(json.dumps({"path": parts.path, "raw_query": parts.query,
                                    "query": parse_qsl(parts.query, keep_blank_values=True),
                                    "headers": dict(self.headers.items())}) + "\n")
            name = {"/api/showDatasets": "list", "/api/publishDataset": "publish"}.get(parts.path)
            if name:
                option = lambda key: getattr(args, f"{name}_{key}")
                status, body = option("status"), option("body") + " " * option("padding")
                reason, delay = option("reason"), option("delay")
                trickle, trickle_head = option("trickle"), option("trickle_head")
                if option("close"):
                    self.close_connection = True
                    return
                interim = b"HTTP/1.1 102 Processing\r\n\r\n" if option("interim") else b""
                location, raw, hold = option("location"), option("raw"), option("hold")
                gate = option("wait_for")
                while gate is not None and not os.path.exists(os.path.join(args.folder, gate)):
                    time.sleep(0.02)
            else:
                status, body, reason, delay, trickle, trickle_head = 404, "not found", None, 0, 0, 0
                interim, location, raw, hold = b"", None, None, False
            time.sleep(delay)
            with open(answering, "a") as f:
                f.write(parts.path + "\n")
            data = body.encode()
            try:
                if reason is None:
                    reason = self.responses.get(status, ("",))[0]
                extra = f"Location: {location}\r\n" if location else ""
                head = interim + (f"HTTP/1.1 {status} {reason}\r\n{extra}"
                                  f"Content-Type: application/json\r\nContent-Length: {len(data)}\r\n"
                                  "Connection: close\r\n\r\n").encode()
                if raw is not None:
                    head, data = raw.encode(), b""
                at_once, slowly, pause = (b"", head + data, trickle_head) if trickle_head else (head, data, trickle)
                self.wfile.write(at_once)
                self.wfile.flush()
                if pause:
                    for at in range(len(slowly)):
                        self.wfile.write(slowly[at:at + 1])
                        self.wfile.flush()
                        time.sleep(pause)
                else:
                    self.wfile.write(slowly)
                self.wfile.flush()
                with open(answered, "a") as f:
                    f.write(parts.path + "\n")
                if hold:
                    time.sleep(60)
            except OSError:
                pass
            self.close_connection = True

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(f"ready {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
