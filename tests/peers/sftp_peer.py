"""SFTP peer for tests: password login, generated host keys, uploads land in --folder/root.

Prints "ready <port>" once it listens on 127.0.0.1. It holds an Ed25519, an ECDSA (nistp256) and an RSA
host key, as OpenSSH's sshd does. Files in --folder: known_hosts (the Ed25519 key's line, as OpenSSH's
client writes it on a first connection but not hashed), hashed_known_hosts (the same line with the host
hashed, as OpenSSH's client writes it where HashKnownHosts is on, as on Debian), ecdsa_known_hosts and
rsa_known_hosts (the line of that key alone), other_known_hosts (a different Ed25519 key for the same
host), host_key_sha256, ecdsa_host_key_sha256 and rsa_host_key_sha256 (the key's base64 SHA-256),
root/upload/ (the upload folder, seen by clients as /upload/), operations.log, which lists each login
and each open, rename, remove and folder listing ("opendir") with the file names, one a line, as the
peer takes them, and looks.log, which lists each question about one name ("lstat NAME", "stat NAME").
NAME options take a file name or a pattern of one (fnmatch: "*", "?"), matched against the whole name.
--count-requests FILE: FILE holds the number of SFTP requests the peer has taken (every kind, on every
connection), rewritten before each request is handled, so it is whole once a request is answered.
--stall-open: after the login, opening a file is never answered. --trickle SECONDS: each write of
the upload is answered only after SECONDS. --hold-close: closing an uploaded file (the end of the
upload) is never answered. Each held or slowed step appends its name (open, write, close) to held.log.
--hold-until FILE: one step of the first upload waits until FILE (in --folder) exists, while other
uploads go on: by default its first write ("write" in held.log once it waits); with --hold-at placed,
the answer to the first rename of a file whose name ends in ".part", done already ("placed").
--disk-full-after BYTES: a write that would take a file past BYTES is refused as OpenSSH refuses a
write to a full disk (a bare failure status), and the file system then reports no free block.
--reset-after BYTES: such a write instead makes the server reset the connection (TCP RST).
--end-sftp-after BYTES: such a write (the first one only) ends the SFTP session as a killed
sftp-server does: its channel closes while the connection stays ("sftp ended" in held.log).
--end-sftp-at-start: every SFTP session ends as it starts, as when the server cannot run its
sftp-server: the channel closes at once, with exit status 127, while the connection stays ("sftp ended"
in held.log).
--refuse-remove NAME: removing a file of that name is refused (permission denied).
--refuse-rename NAME: renaming a file of that name is refused (permission denied); may be given more
than once.
--hold-rename NAME: the first rename of a file of that name is neither done nor answered ("rename" in
held.log). --drop-after-rename NAME: the first rename of a file of that name is done, and then the
connection is closed before the answer ("dropped" in held.log).
--hold-connects-after-drop: from that drop on, no new connection is taken: the peer stops accepting and
keeps its listening queue full, so that a client's connect stays pending ("connects held" in held.log,
written before the drop).
--refuse-login N: the Nth login (counted from 1) is refused as a wrong password would be; may be given
more than once.
--drop-at-look: the first time the client asks what a name holds (lstat, stat, or opens a file for
reading), the connection is closed before the answer ("look" in held.log).
--read-only NAME: opening an existing file of that name for writing is refused (permission denied), as
for a file the account cannot write; the folder stays writable, so the file can be removed.
--refuse-listing: listing a folder is refused (permission denied), as for a "drop box" folder the
account may enter and write but not read.
--hide-dot-files: a folder's listing leaves out names that start with "." (as ProFTPD's HideFiles
does); asking about such a name, opening, renaming or removing it works as for any other.
A plain rename never replaces an existing file, as with OpenSSH; the "posix-rename@openssh.com"
extension does. --rename-replaces: a plain rename replaces an existing file (not a folder), as some
servers do. A folder opened for reading opens, as with OpenSSH; reading it fails.
"""
import argparse
import asyncio
import base64
import errno
import fnmatch
import hashlib
import hmac
import os
import socket
import struct
import warnings

warnings.simplefilter("ignore")
import asyncssh  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--count-requests", default=None)
    parser.add_argument("--stall-open", action="store_true")
    parser.add_argument("--trickle", type=float, default=0.0)
    parser.add_argument("--hold-close", action="store_true")
    parser.add_argument("--disk-full-after", type=int, default=-1)
    parser.add_argument("--reset-after", type=int, default=-1)
    parser.add_argument("--refuse-remove", default=None)
    parser.add_argument("--refuse-rename", action="append", default=[])
    parser.add_argument("--hold-rename", default=None)
    parser.add_argument("--drop-after-rename", default=None)
    parser.add_argument("--refuse-login", type=int, action="append", default=[])
    parser.add_argument("--drop-at-look", action="store_true")
    parser.add_argument("--read-only", default=None)
    parser.add_argument("--rename-replaces", action="store_true")
    parser.add_argument("--refuse-listing", action="store_true")
    parser.add_argument("--hide-dot-files", action="store_true")
    parser.add_argument("--hold-until", default=None)
    parser.add_argument("--hold-at", choices=["write", "placed"], default="write")
    parser.add_argument("--end-sftp-after", type=int, default=-1)
    parser.add_argument("--end-sftp-at-start", action="store_true")
    parser.add_argument("--hold-connects-after-drop", action="store_true")
    args = parser.parse_args()
    logins = [0]
    once = set()
    listening = {}  # the server, and what keeps new connections pending

    def note(step):
        with open(os.path.join(args.folder, "held.log"), "a") as f:
            f.write(step + "\n")

    def record(operation, *paths):
        names = " ".join(os.path.basename(os.fsdecode(p)) for p in paths)
        with open(os.path.join(args.folder, "operations.log"), "a") as f:
            f.write(f"{operation} {names}".rstrip() + "\n")

    def look(operation, path):
        with open(os.path.join(args.folder, "looks.log"), "a") as f:
            f.write(f"{operation} {os.path.basename(os.fsdecode(path))}\n")

    def named(path, pattern):
        """True when the file's name is `pattern` or matches it."""
        return pattern is not None and fnmatch.fnmatchcase(os.path.basename(os.fsdecode(path)), pattern)

    def first_time(option, path, name):
        """True for the first call on a file named `name` for this option."""
        if not named(path, name) or option in once:
            return False
        once.add(option)
        return True

    async def wait_for_gate(step):
        """Holds the step, the first time, until the test creates the --hold-until file."""
        if args.hold_until is None or "gate" in once:
            return
        once.add("gate")
        note(step)
        gate = os.path.join(args.folder, args.hold_until)
        while not os.path.exists(gate):
            await asyncio.sleep(0.02)

    # --count-requests: every request the SFTP handler dispatches, whatever its kind, counts.
    if args.count_requests is not None:
        taken = [0]
        dispatch = asyncssh.sftp.SFTPServerHandler._process_packet

        async def counted(handler, pkttype, pktid, packet):
            taken[0] += 1
            with open(args.count_requests, "w") as f:
                f.write(f"{taken[0]}\n")
            return await dispatch(handler, pkttype, pktid, packet)

        asyncssh.sftp.SFTPServerHandler._process_packet = counted
    # -- end of --count-requests

    root = os.path.join(args.folder, "root")
    os.makedirs(os.path.join(root, "upload"), exist_ok=True)
    key = asyncssh.generate_private_key("ssh-ed25519")
    ecdsa = asyncssh.generate_private_key("ecdsa-sha2-nistp256")
    # The size plays no part here; a small key lets the peer start at once.
    rsa = asyncssh.generate_private_key("ssh-rsa", key_size=1024)
    other = asyncssh.generate_private_key("ssh-ed25519")

    class Server(asyncssh.SSHServer):
        def begin_auth(self, username):
            return True

        def password_auth_supported(self):
            return True

        def validate_password(self, username, password):
            logins[0] += 1
            record("login")
            if logins[0] in args.refuse_login:
                return False
            return username == args.user and password == args.password

    written = []  # files opened for writing: the uploads

    class OpenedFolder:
        """A folder opened for reading, as OpenSSH's sftp-server opens one: reading it fails."""

        def __init__(self, path):
            self.fd = os.open(path, os.O_RDONLY)

        def fileno(self):
            return self.fd

        def seek(self, offset):
            pass

        def read(self, size):
            raise OSError(errno.EISDIR, "Is a directory")

        def close(self):
            os.close(self.fd)

    def hold_new_connections():
        """Stops accepting and fills the listening queue: a new connection's handshake is never answered."""
        listener = listening["server"].sockets[0]
        asyncio.get_running_loop().remove_reader(listener.fileno())
        queue = socket.socket(fileno=os.dup(listener.fileno()))
        queue.listen(0)
        filler = socket.socket()
        filler.setblocking(False)
        filler.connect_ex(listener.getsockname())
        listening["held"] = (queue, filler)
        note("connects held")

    class Sftp(asyncssh.SFTPServer):
        def __init__(self, chan):
            super().__init__(chan, chroot=root)
            if args.end_sftp_at_start:
                note("sftp ended")
                # sshd, when the sftp-server cannot be run, reports the shell's exit and closes the channel.
                asyncio.get_running_loop().call_soon(chan.exit, 127)

        async def drop_if_looked_at(self):
            if args.drop_at_look and "look" not in once:
                once.add("look")
                note("look")
                self.channel.get_connection().abort()
                await asyncio.Event().wait()

        async def open(self, path, pflags, attrs):
            record("open", path)
            if args.stall_open:
                note("open")
                await asyncio.Event().wait()
            local = self.map_path(path)
            if not pflags & asyncssh.FXF_WRITE:
                await self.drop_if_looked_at()
                if os.path.isdir(local):
                    return OpenedFolder(local)
            elif named(local, args.read_only) and os.path.exists(local):
                raise asyncssh.SFTPPermissionDenied("Permission denied")
            file_obj = super().open(path, pflags, attrs)
            if pflags & asyncssh.FXF_WRITE:
                written.append(file_obj)
            return file_obj

        async def write(self, file_obj, offset, data):
            if args.disk_full_after >= 0 and offset + len(data) > args.disk_full_after:
                # OpenSSH's sftp-server answers ENOSPC with a bare SSH_FX_FAILURE.
                raise asyncssh.SFTPFailure("Failure")
            if args.reset_after >= 0 and offset + len(data) > args.reset_after:
                note("reset")
                connection = self.channel.get_connection()
                # A zero linger time makes closing the socket send a reset instead of a goodbye.
                connection.get_extra_info("socket").setsockopt(
                    socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                connection.abort()
                await asyncio.Event().wait()
            if args.end_sftp_after >= 0 and offset + len(data) > args.end_sftp_after and "end" not in once:
                once.add("end")
                note("sftp ended")
                # sshd, when its sftp-server dies, reports the exit and closes the channel.
                self.channel.exit_with_signal("KILL")
                await asyncio.Event().wait()
            if args.hold_at == "write" and written and file_obj is written[0]:
                await wait_for_gate("write")
            if args.trickle:
                note("write")
                await asyncio.sleep(args.trickle)
            return super().write(file_obj, offset, data)

        async def listdir(self, path):
            record("opendir", path)
            if args.refuse_listing:
                raise asyncssh.SFTPPermissionDenied("Permission denied")
            names = super().listdir(path)
            if args.hide_dot_files:
                names = [n for n in names if not os.fsdecode(n).startswith(".")]
            return names

        async def lstat(self, path):
            look("lstat", path)
            await self.drop_if_looked_at()
            return super().lstat(path)

        async def stat(self, path):
            look("stat", path)
            await self.drop_if_looked_at()
            return super().stat(path)

        def statvfs(self, path):
            if args.disk_full_after >= 0:
                return asyncssh.SFTPVFSAttrs(bsize=4096, frsize=4096, blocks=25600, bfree=0, bavail=0,
                                             files=1000, ffree=900, favail=900, namemax=255)
            return super().statvfs(path)

        async def rename(self, oldpath, newpath):
            record("rename", oldpath, newpath)
            if any(named(oldpath, pattern) for pattern in args.refuse_rename):
                raise asyncssh.SFTPPermissionDenied("Permission denied")
            if first_time("hold", oldpath, args.hold_rename):
                note("rename")
                await asyncio.Event().wait()
            if args.rename_replaces:
                # An existing file gives way; a folder does not.
                if os.path.isdir(self.map_path(newpath)):
                    raise asyncssh.SFTPFailure("Failure")
                os.replace(self.map_path(oldpath), self.map_path(newpath))
                result = None
            else:
                # OpenSSH's sftp-server links the new name and fails on an existing one: SSH_FX_FAILURE.
                if os.path.lexists(self.map_path(newpath)):
                    raise asyncssh.SFTPFailure("Failure")
                result = super().rename(oldpath, newpath)
            if args.hold_at == "placed" and os.fsdecode(oldpath).endswith(".part"):
                await wait_for_gate("placed")
            if first_time("drop", oldpath, args.drop_after_rename):
                if args.hold_connects_after_drop:
                    hold_new_connections()
                note("dropped")
                self.channel.get_connection().abort()
                await asyncio.Event().wait()
            return result

        def remove(self, path):
            record("remove", path)
            if named(path, args.refuse_remove):
                raise asyncssh.SFTPPermissionDenied("Permission denied")
            return super().remove(path)

        async def close(self, file_obj):
            result = super().close(file_obj)
            if args.hold_close and file_obj in written:
                note("close")
                await asyncio.Event().wait()
            return result

    def public_line(k):
        return " ".join(k.export_public_key("openssh").decode().split()[:2])

    def hashed(name):
        """The host field OpenSSH writes for `name` where it hashes host names."""
        salt = os.urandom(20)
        digest = hmac.new(salt, name.encode(), hashlib.sha1).digest()
        return f"|1|{base64.b64encode(salt).decode()}|{base64.b64encode(digest).decode()}"

    def write(name, text):
        with open(os.path.join(args.folder, name), "w") as f:
            f.write(text)

    async def serve():
        server = await asyncssh.listen("127.0.0.1", 0, server_host_keys=[key, ecdsa, rsa], server_factory=Server,
                                       sftp_factory=Sftp,
                                       allow_scp=False)
        listening["server"] = server
        port = server.sockets[0].getsockname()[1]
        host = f"[127.0.0.1]:{port}"
        write("known_hosts", f"{host} {public_line(key)}\n")
        write("hashed_known_hosts", f"{hashed(host)} {public_line(key)}\n")
        write("ecdsa_known_hosts", f"{host} {public_line(ecdsa)}\n")
        write("rsa_known_hosts", f"{host} {public_line(rsa)}\n")
        write("other_known_hosts", f"{host} {public_line(other)}\n")
        for prefix, k in (("", key), ("ecdsa_", ecdsa), ("rsa_", rsa)):
            write(prefix + "host_key_sha256", k.get_fingerprint("sha256").split(":", 1)[1])
        print(f"ready {port}", flush=True)
        await asyncio.Event().wait()

    asyncio.run(serve())


if __name__ == "__main__":
    main()
