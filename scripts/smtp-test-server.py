#!/usr/bin/python3
"""A local SMTP server for the mail tests (aiosmtpd, Debian's python3-aiosmtpd).

Run it with Debian's /usr/bin/python3: the first python3 on PATH may lack Debian's packages.

    /usr/bin/python3 scripts/smtp-test-server.py --port P --mode plain|starttls|tls \
        --mailbox DIR [--cert cert.pem --key key.pem] [--user U --password W] [--ready FILE]
        [--log FILE] [--announce] [--refuse ADDRESS ...]

Modes: plain (no TLS; AUTH is offered in clear so tests can see that a client does not use
it), starttls (STARTTLS offered; AUTH only after it) and tls (implicit TLS from the first
byte). It listens on 127.0.0.1 only. AUTH LOGIN and PLAIN accept the one user and password
given; a wrong login is answered 535 at once.

Every accepted message is stored in the mailbox folder as NNNN.eml (the message as received)
and NNNN.json (envelope: mail_from, rcpt_tos, authenticated, auth_user, tls), the .json
written last so that a reader never sees half a message. When the server is listening, the
ready file is created (its second line "port=P" names the port; --port 0 takes a free one).
SIGTERM or SIGINT stops it. With --log, its output goes to that file. With --announce, a line
names each message as it is saved ("Mail to R saved as DIR/NNNN.eml"). Each --refuse address
is refused at RCPT with "550 5.1.1 <ADDRESS>: Recipient address rejected" (any case), or with
ANSWER when given as ADDRESS=ANSWER; the others are taken.
"""

import argparse
import json
import os
import signal
import socket
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class Mailbox:
    def __init__(self, folder, announce=False, refused=()):
        self.folder = folder
        self.announce = announce
        # ADDRESS or ADDRESS=ANSWER: the answer given at RCPT instead of the usual one.
        self.refused = {}
        for entry in refused:
            address, _, answer = entry.partition("=")
            self.refused[address.lower()] = answer
        self.lock = threading.Lock()
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.refused:
            return self.refused[address.lower()] or "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.count += 1
            stem = os.path.join(self.folder, "%04d" % self.count)
        login = session.auth_data
        if isinstance(login, LoginPassword):
            login = login.login
        if isinstance(login, bytes):
            login = login.decode("utf-8", "replace")
        meta = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
            "authenticated": bool(session.authenticated),
            "auth_user": login or "",
            "tls": session.ssl is not None
            or server.transport.get_extra_info("ssl_object") is not None,
        }
        content = envelope.original_content or envelope.content
        if isinstance(content, str):
            content = content.encode("utf-8")
        write_atomic(stem + ".eml", content)
        write_atomic(stem + ".json", json.dumps(meta).encode("utf-8"))
        if self.announce:
            print("Mail to %s saved as %s.eml" % (", ".join(meta["rcpt_tos"]), stem), flush=True)
        return "250 2.0.0 Message accepted for delivery"


def write_atomic(path, data):
    temp = path + ".tmp"
    with open(temp, "wb") as f:
        f.write(data)
    os.replace(temp, path)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def make_authenticator(user, password):
    def authenticator(server, session, envelope, mechanism, auth_data):
        if (
            isinstance(auth_data, LoginPassword)
            and auth_data.login.decode("utf-8", "replace") == user
            and auth_data.password.decode("utf-8", "replace") == password
        ):
            return AuthResult(success=True, auth_data=auth_data.login)
        # handled=False lets the server answer 535 itself instead of leaving the client waiting.
        return AuthResult(success=False, handled=False)

    return authenticator


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--mode", choices=["plain", "starttls", "tls"], default="plain")
    parser.add_argument("--mailbox", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user", default="labuser")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--ready")
    parser.add_argument("--log")
    parser.add_argument("--announce", action="store_true")
    parser.add_argument("--refuse", action="append", default=[])
    args = parser.parse_args()
    if args.log:
        # The log takes the place of the inherited output, so nothing of the test program's
        # output stays open in this process.
        log = open(args.log, "a", buffering=1)
        os.dup2(log.fileno(), 1)
        os.dup2(log.fileno(), 2)
        sys.stdout = log
        sys.stderr = log
    parent = os.getppid()

    os.makedirs(args.mailbox, exist_ok=True)
    context = None
    if args.mode != "plain":
        if not args.cert or not args.key:
            parser.error("--cert and --key are needed for mode " + args.mode)
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)

    if args.port == 0:
        args.port = free_port()

    options = dict(
        hostname="127.0.0.1",
        port=args.port,
        authenticator=make_authenticator(args.user, args.password),
        server_hostname="localhost",
    )
    if args.mode == "plain":
        options["auth_require_tls"] = False
    elif args.mode == "starttls":
        options["tls_context"] = context
        options["auth_require_tls"] = True
    else:
        options["ssl_context"] = context
        options["auth_require_tls"] = False

    controller = Controller(Mailbox(args.mailbox, args.announce, args.refuse), **options)
    controller.start()

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    if args.ready:
        write_atomic(args.ready, ("ready\nport=%d\n" % args.port).encode("ascii"))
    if not args.announce:
        print("listening on 127.0.0.1:%d (%s)" % (args.port, args.mode), flush=True)
    # Ends with the test program, also when that program is killed or crashes.
    while not stop.wait(1):
        if os.getppid() != parent:
            break
    controller.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
