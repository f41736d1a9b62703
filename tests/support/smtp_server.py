#!/usr/bin/python3
"""A local SMTP server for the mail tests (python3-aiosmtpd), with a
certificate authority made for this run (python3-trustme).

  smtp_server.py --dir DIR [--no-starttls] [--user U --password P] [--stall greeting|ehlo]

Writes DIR/ca.pem and, once it listens on 127.0.0.1, DIR/port. With STARTTLS
(the default) it requires TLS before anything else and accepts the login
U / P; --no-starttls offers no TLS at all. Each message received is written
as DIR/mail/<n>.eml with its envelope in DIR/mail/<n>.env ("from" line, then
one "to" line each); every AUTH attempt is appended to DIR/auth.log.

Recipients that ask for a misbehaviour: "reject-552@..." gets the answer
"552 5.3.4 Message too big for this mailbox" to the end of the data (nothing
is kept); "slow@..." waits 20 seconds before it answers the end of the data;
"reject-550@..." is refused at RCPT TO ("550 5.1.1 No such mailbox here");
"reject-554@..." is accepted, and then DATA is refused ("554 5.7.1 No
transaction for this recipient"); "cut-reply@..." gets half a reply line to
RCPT TO and the connection closed. The sender "refused-550@..." is refused
at MAIL FROM ("550 5.7.1 This sender is not accepted here").
"stall-quit@..." is delivered, and then the session's QUIT is never answered.

A server that stalls: "--stall greeting" accepts connections and never says
a word; "--stall ehlo" greets and then never answers EHLO.
"""
import asyncio
import argparse
import os
import signal
import socket
import ssl
import sys
import threading

import trustme
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Handler:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0
        os.makedirs(folder, exist_ok=True)

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if address.startswith("refused-550@"):
            return "550 5.7.1 This sender is not accepted here"
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("reject-550@"):
            return "550 5.1.1 No such mailbox here"
        if address.startswith("cut-reply@"):
            server.transport.write(b"250-Recipient ok, and th")
            server.transport.close()
            return "250 OK"
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if any(r.startswith("reject-552@") for r in envelope.rcpt_tos):
            return "552 5.3.4 Message too big for this mailbox"
        if any(r.startswith("slow@") for r in envelope.rcpt_tos):
            await asyncio.sleep(20)
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        with open(base + ".env", "w") as f:
            f.write(envelope.mail_from + "\n" + "\n".join(envelope.rcpt_tos) + "\n")
        os.rename(base + ".eml.tmp", base + ".eml")
        if any(r.startswith("stall-quit@") for r in envelope.rcpt_tos):
            session.stall_quit = True
        return "250 OK"

    async def handle_QUIT(self, server, session, envelope):
        if getattr(session, "stall_quit", False):
            await asyncio.sleep(3600)
        return "221 Bye"


class RefusingSMTP(SMTP):
    """Refuses DATA itself, before any data, for "reject-554@" recipients;
    never answers EHLO when stall_ehlo is set."""

    stall_ehlo = False

    async def smtp_EHLO(self, hostname):
        if self.stall_ehlo:
            await asyncio.sleep(3600)
        return await super().smtp_EHLO(hostname)

    async def smtp_DATA(self, arg):
        if any(r.startswith("reject-554@") for r in self.envelope.rcpt_tos):
            return await self.push("554 5.7.1 No transaction for this recipient")
        return await super().smtp_DATA(arg)


class RefusingController(Controller):
    def factory(self):
        return RefusingSMTP(self.handler, **self.SMTP_kwargs)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def hold_silently(listener, stop):
    """Accepts connections and never answers."""
    listener.settimeout(0.2)
    held = []
    while not stop.is_set():
        try:
            held.append(listener.accept()[0])
        except socket.timeout:
            pass
    for s in held:
        s.close()
    listener.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--no-starttls", action="store_true")
    parser.add_argument("--user", default="solvendra")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--stall", choices=["greeting", "ehlo"])
    args = parser.parse_args()

    ca = trustme.CA()
    ca.cert_pem.write_to_path(os.path.join(args.dir, "ca.pem"))
    auth_log = os.path.join(args.dir, "auth.log")

    def authenticator(server, session, envelope, mechanism, auth_data):
        with open(auth_log, "a") as f:
            f.write(mechanism + "\n")
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == args.user
              and auth_data.password.decode() == args.password)
        return AuthResult(success=ok, handled=False)

    kwargs = dict(authenticator=authenticator, auth_required=True)
    if args.no_starttls:
        kwargs.update(auth_require_tls=False)
    else:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ca.issue_cert("127.0.0.1").configure_cert(context)
        kwargs.update(tls_context=context, require_starttls=True, auth_require_tls=True)

    port = free_port()
    stop = threading.Event()
    RefusingSMTP.stall_ehlo = args.stall == "ehlo"
    if args.stall == "greeting":
        listener = socket.socket()
        listener.bind(("127.0.0.1", port))
        listener.listen(8)
        silent = threading.Thread(target=hold_silently, args=(listener, stop))
        silent.start()
        controller = None
    else:
        controller = RefusingController(Handler(os.path.join(args.dir, "mail")), hostname="127.0.0.1", port=port,
                                        **kwargs)
        controller.start()
    port_file = os.path.join(args.dir, "port")
    with open(port_file + ".tmp", "w") as f:
        f.write(str(port))
    os.rename(port_file + ".tmp", port_file)
    signal.signal(signal.SIGTERM, lambda *a: stop.set())
    stop.wait()
    if controller:
        controller.stop()
    else:
        silent.join()


if __name__ == "__main__":
    sys.exit(main())
