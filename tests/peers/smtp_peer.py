"""SMTP peer for tests: STARTTLS with a test certificate, AUTH LOGIN/PLAIN, records each mail as JSON.

Prints "ready <port>" once it listens on 127.0.0.1. Files in --folder: ca.pem (trust this),
other_ca.pem (an unrelated CA), mails.jsonl (one JSON object per received mail), connections.log
("connected" and "closed" lines, one each per connection).
--refuse-mail/--refuse-rcpt/--refuse-data REPLY answer that command with REPLY ("550 ..."),
--refuse-starttls REPLY announces STARTTLS and answers it with REPLY ("454 ..."), and
--hold STEP never answers that step (nor what follows on the connection), writing "STEP" to held.log
once it holds: ehlo, starttls, ehlo-tls (the greeting over TLS), auth, mail, rcpt, data (the command),
end-of-data (the message has arrived and is recorded; its acceptance is held) or quit.
"""
import argparse
import asyncio
import json
import os
import ssl
import sys
from email import message_from_bytes, policy

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peer_tls import make_certificates  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--no-starttls", action="store_true", help="offer no STARTTLS")
    parser.add_argument("--no-login", action="store_true", help="offer AUTH PLAIN only")
    parser.add_argument("--cert-names", default="127.0.0.1,localhost")
    parser.add_argument("--refuse-mail")
    parser.add_argument("--refuse-rcpt")
    parser.add_argument("--refuse-data")
    parser.add_argument("--refuse-starttls")
    parser.add_argument("--hold", choices=["ehlo", "starttls", "ehlo-tls", "auth", "mail", "rcpt", "data",
                                           "end-of-data", "quit"])
    args = parser.parse_args()

    mails = os.path.join(args.folder, "mails.jsonl")
    connections = os.path.join(args.folder, "connections.log")
    logins = []

    async def hold(step):
        if args.hold == step:
            with open(os.path.join(args.folder, "held.log"), "a") as f:
                f.write(step + "\n")
            await asyncio.Event().wait()

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login.decode() == args.user and auth_data.password.decode() == args.password)
        logins.append({"mechanism": mechanism, "ok": ok, "tls": session.ssl is not None})
        return AuthResult(success=ok, handled=False)

    class Handler:
        async def handle_MAIL(self, server, session, envelope, address, mail_options):
            if args.refuse_mail:
                return args.refuse_mail
            envelope.mail_from = address
            envelope.mail_options.extend(mail_options)
            return "250 OK"

        async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
            if args.refuse_rcpt:
                return args.refuse_rcpt
            envelope.rcpt_tos.append(address)
            envelope.rcpt_options.extend(rcpt_options)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            if args.refuse_data:
                return args.refuse_data
            message = message_from_bytes(envelope.content, policy=policy.default)
            body = message.get_body(preferencelist=("plain",))
            record = {
                "mail_from": envelope.mail_from,
                "rcpt_tos": envelope.rcpt_tos,
                "subject": str(message["Subject"]),
                "from": str(message["From"]),
                "to": str(message["To"]),
                "x_mailer": str(message["X-Mailer"]),
                "body": body.get_content() if body is not None else "",
                "raw": envelope.content.decode("utf-8", "replace"),
                "tls": session.ssl is not None,
                "logins": list(logins),
            }
            with open(mails, "a", encoding="utf-8") as f:
                f.write(json.dumps(record) + "\n")
            await hold("end-of-data")
            return "250 OK"

    tls_context = None
    if not args.no_starttls:
        make_certificates(args.folder, args.cert_names.split(","))
        tls_context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls_context.load_cert_chain(os.path.join(args.folder, "server.pem"), os.path.join(args.folder, "server.key"))

    class Smtp(SMTP):
        def connection_made(self, transport):
            with open(connections, "a") as f:
                f.write("connected\n")
            super().connection_made(transport)

        def connection_lost(self, error):
            with open(connections, "a") as f:
                f.write("closed\n")
            super().connection_lost(error)

    # Each command waits at its step, when that is the one to hold, before it is handled; EHLO over TLS
    # is a step of its own.
    def held_first(verb):
        handle = getattr(SMTP, "smtp_" + verb)

        async def method(self, arg):
            tls = self.session.ssl is not None
            await hold("ehlo-tls" if verb == "EHLO" and tls else verb.lower())
            await handle(self, arg)
        return method

    for verb in ("EHLO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"):
        setattr(Smtp, "smtp_" + verb, held_first(verb))

    if args.refuse_starttls:
        async def refuse_starttls(self, arg):
            await self.push(args.refuse_starttls)
        Smtp.smtp_STARTTLS = refuse_starttls

    def factory():
        return Smtp(Handler(), hostname="peer.test", tls_context=tls_context,
                    require_starttls=tls_context is not None, authenticator=authenticator,
                    auth_required=True, auth_require_tls=tls_context is not None,
                    auth_exclude_mechanism=["LOGIN"] if args.no_login else None)

    async def serve():
        loop = asyncio.get_running_loop()
        server = await loop.create_server(factory, "127.0.0.1", 0)
        print(f"ready {server.sockets[0].getsockname()[1]}", flush=True)
        await server.serve_forever()

    asyncio.run(serve())


if __name__ == "__main__":
    main()
