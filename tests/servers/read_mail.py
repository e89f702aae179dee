"""Reads a received message the way a mail reader would (Python's email
package, its current policy) and prints what a reader shows of it.

Usage: read_mail.py MESSAGE_FILE

One line per item, "name<TAB>value" with the value as hex of its UTF-8 text:
the header names in order ("names", joined by ","), the decoded From, To, Cc,
Subject, Date, MIME-Version, the content type, its charset, the body decoded
with that charset, and the number of defects the parser found in the
message and in its headers ("defects").

GBK is read as Windows' code page 936 and the WHATWG Encoding Standard
(browsers, Thunderbird) read it: the single byte 0x80 is the euro sign.
Python's own gbk codec lacks that one byte and would report it undecodable.
"""
import codecs
import email
import email.policy
import encodings
import sys


def _cp936_euro(err):
    if isinstance(err, UnicodeDecodeError) and err.object[err.start:err.start + 1] == b"\x80":
        return "\u20ac", err.start + 1
    raise err


def _use_cp936_for_gbk():
    builtin = codecs.lookup("gbk")
    codecs.register_error("cp936-euro", _cp936_euro)

    def decode(data, errors="strict"):
        return builtin.decode(data, "cp936-euro" if errors == "strict" else errors)

    info = codecs.CodecInfo(builtin.encode, decode, name="gbk")

    def search(name):
        return info if name in ("gbk", "cp936", "936", "ms936") else None

    # Ahead of the standard search, which would find the built-in codec.
    codecs.unregister(encodings.search_function)
    codecs.register(search)
    codecs.register(encodings.search_function)


_use_cp936_for_gbk()


def out(name, value):
    sys.stdout.write(name + "\t" + str(value).encode("utf-8", "surrogateescape").hex() + "\n")


def main():
    with open(sys.argv[1], "rb") as f:
        raw = f.read()
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    out("names", ",".join(msg.keys()))
    defects = len(msg.defects)
    for key in ("From", "To", "Cc", "Subject", "Date", "MIME-Version"):
        value = msg.get(key)
        if value is not None:
            defects += len(getattr(value, "defects", ()))
        out(key.lower(), "" if value is None else str(value))
    out("content-type", msg.get_content_type())
    out("charset", msg.get_content_charset() or "")
    ct = msg.get("Content-Type")
    if ct is not None:
        defects += len(getattr(ct, "defects", ()))
    payload = msg.get_payload(decode=True) or b""
    charset = msg.get_content_charset() or "ascii"
    try:
        body = payload.decode(charset)
    except (LookupError, UnicodeDecodeError) as e:
        body = "<undecodable: %s>" % e
    out("body", body)
    out("defects", defects)


if __name__ == "__main__":
    main()
