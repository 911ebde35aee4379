"""Publishing-server peer for tests: /api/showDatasets and /api/publishDataset.

Prints "ready <port>" once it listens on 127.0.0.1. Each request is appended to --folder/requests.jsonl
as {"path", "raw_query", "query": [[key, value], ...]} (values decoded). --list-padding N adds N blanks
to the list reply's body (still the same JSON).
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
    parser.add_argument("--list-status", type=int, default=200)
    parser.add_argument("--list-delay", type=float, default=0.0)
    parser.add_argument("--list-padding", type=int, default=0)
    parser.add_argument("--publish-body", default='{"result":"OK"}')
    parser.add_argument("--publish-status", type=int, default=200)
    parser.add_argument("--publish-delay", type=float, default=0.0)
    args = parser.parse_args()
    log = os.path.join(args.folder, "requests.jsonl")

    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *unused):
            pass

        def do_GET(self):
            parts = urlsplit(self.path)
            with open(log, "a", encoding="utf-8") as f:
                f.write(json.dumps({"path": parts.path, "raw_query": parts.query,
                                    "query": parse_qsl(parts.query, keep_blank_values=True)}) + "\n")
            if parts.path == "/api/showDatasets":
                status, body, delay = args.list_status, args.list_body + " " * args.list_padding, args.list_delay
            elif parts.path == "/api/publishDataset":
                status, body, delay = args.publish_status, args.publish_body, args.publish_delay
            else:
                status, body, delay = 404, "not found", 0
            time.sleep(delay)
            data = body.encode()
            try:
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)
            except OSError:
                pass

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(f"ready {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
