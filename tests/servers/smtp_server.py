"""A real SMTP server (aiosmtpd) for the protocol tests.

Usage: smtp_server.py PORT RECORD_FILE MODE [USER PASSWORD]

MODE is "none" (no AUTH offered), "login" (AUTH LOGIN PLAIN offered) or
"plain" (only AUTH PLAIN offered). Every event the tests look at is appended
to RECORD_FILE as one line of tab-separated fields, each field hex-encoded so
that addresses and content bytes pass unchanged:

    EHLO name | HELO name | RSET | AUTH mechanism login password ok
    DATA mail_from rcpt1,rcpt2,... content

The recipient nobody@example.com is refused (550), as a mailbox the server
does not have.

The line "READY" on standard output says the server accepts connections.
The server stops when its standard input reaches end of file, so it never
outlives the test process that started it.
"""
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


def hexs(value):
    if isinstance(value, str):
        value = value.encode("utf-8", "surrogateescape")
    return value.hex()


class Recorder:
    def __init__(self, path):
        self.out = open(path, "a", encoding="ascii")

    def record(self, *fields):
        self.out.write("\t".join(hexs(f) for f in fields) + "\n")
        self.out.flush()

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        self.record("EHLO", hostname)
        return responses

    async def handle_HELO(self, server, session, envelope, hostname):
        session.host_name = hostname
        self.record("HELO", hostname)
        return "250 {}".format(server.hostname)

    async def handle_RSET(self, server, session, envelope):
        self.record("RSET")
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        # A mailbox the server does not have, as a real server refuses it.
        if address.lower() == "nobody@example.com":
            return "550 5.1.1 no such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.record("DATA", envelope.mail_from or "",
                    ",".join(envelope.rcpt_tos), envelope.content or b"")
        return "250 OK"


def main():
    port = int(sys.argv[1])
    recorder = Recorder(sys.argv[2])
    mode = sys.argv[3]
    kwargs = {}
    if mode in ("login", "plain"):
        user = sys.argv[4].encode()
        password = sys.argv[5].encode()

        def authenticator(server, session, envelope, mechanism, auth_data):
            login = bytes(auth_data.login or b"")
            given = bytes(auth_data.password or b"")
            ok = login == user and given == password
            recorder.record("AUTH", mechanism, login, given, "1" if ok else "0")
            return AuthResult(success=ok)

        kwargs.update(authenticator=authenticator, auth_require_tls=False)
        if mode == "plain":
            kwargs["auth_exclude_mechanism"] = ["LOGIN"]
    controller = Controller(recorder, hostname="127.0.0.1", port=port,
                            decode_data=False, **kwargs)
    controller.start()
    sys.stdout.write("READY\n")
    sys.stdout.flush()
    try:
        sys.stdin.read()
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
