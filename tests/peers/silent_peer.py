"""A peer that accepts connections and never sends or answers anything (no greeting, no banner).

Prints "ready <port>" once it listens on 127.0.0.1. Appends a line to --folder/connections.log per
connection, and keeps every connection open until it is killed.
"""
import argparse
import os
import socket


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    args = parser.parse_args()
    log = os.path.join(args.folder, "connections.log")

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(f"ready {listener.getsockname()[1]}", flush=True)
    held = []
    while True:
        connection, _ = listener.accept()
        held.append(connection)
        with open(log, "a") as f:
            f.write("connected\n")


if __name__ == "__main__":
    main()
