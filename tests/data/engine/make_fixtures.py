#!/usr/bin/python3
"""Writes the record-file fixtures of the engine tests byte by byte, from the
offsets of the record layouts, without using the program's own writer."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def short(text, capacity, length=None):
    """A length byte and capacity bytes; the unused bytes are zero."""
    n = len(text) if length is None else length
    return bytes([n]) + text.ljust(capacity, b"\0")[:capacity]


def long(text):
    """501 bytes: the text and a NUL (or, for a broken record, no NUL)."""
    return text.ljust(501, b"\0")[:501]


def mail_record(verdict=b"", frm=b"", location=b"", recipients=b"", mailbox=b"", subject=b"", seq=b"",
                key=b"", deleted=b"", size=b"", date=b"", charset=b"", ctype=b"", prio=b"", org=b"",
                verdict_len=None):
    rec = (short(verdict, 10, verdict_len) + long(frm) + long(location) + long(recipients) + long(mailbox)
           + long(subject) + short(seq, 5) + long(key) + short(deleted, 20) + short(size, 20)
           + short(date, 20) + short(charset, 30) + short(ctype, 30) + short(prio, 10) + short(org, 100))
    assert len(rec) == 3260
    return rec


def ip_record(start, stop, area, place):
    rec = short(start, 15) + short(stop, 15) + short(area, 30) + short(place, 60)
    assert len(rec) == 124
    return rec


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


# Two whole records and a 100-byte piece that is no record.
write("mail_list_two_records_short_tail.rec",
      mail_record(verdict=b"Yes", frm=b"Alice <alice@example.com>", location=b"\xa1\xfa(Area@Place)",
                  recipients=b"\xa1\xfaTo: u@pop.x", mailbox=b"u[pop.x]", subject=b"\xc4\xe3\xba\xc3",
                  seq=b"1", key=b"<a1@example.com>", size=b"1234", date=b"2024-05-01 10:00:00",
                  charset=b"gb2312", ctype=b"text/plain", prio=b"3", org=b"Example Org")
      + mail_record(verdict=b"Yes", frm=b"Bob", mailbox=b"u[pop.x]", seq=b"2!", key=b"<b2@example.com>",
                    deleted=b"Deleted", size=b"99!", charset=b"", ctype=b"text/html", prio=b"5")
      + b"\xaa" * 100)

# A record no writer makes: a verdict length byte of 255 over the 10-byte
# field, and a sender field of 501 bytes without NUL.
write("mail_list_oversized_length_no_nul.rec",
      mail_record(verdict=b"shadinessZ", verdict_len=255, frm=b"F" * 501, location=b"next-field",
                  size=b"7"))

# Three ranges sorted by start address.
write("ip_three_ranges.dat",
      ip_record(b"001.000.000.000", b"009.255.255.255", b"AreaOne", b"PlaceOne")
      + ip_record(b"010.000.000.000", b"019.255.255.255", b"AreaTwo", b"PlaceTwo")
      + ip_record(b"020.000.000.000", b"029.255.255.255", b"AreaThree", b"PlaceThree"))
