#!/usr/bin/python3
"""Reference reader of Zelvio export files ("ZLX2" and the legacy "ZLX1"), independent of the app.

usage: open-export.py FILE
Reads the passphrase from the first line of standard input (without its line ending) and prints the
vault document (JSON) on standard output. Needs only python3-cryptography and python3-argon2.
See docs/file-formats.md for the layout.
"""

import hashlib
import json
import sys

from argon2.low_level import Type, hash_secret_raw
from cryptography.exceptions import InvalidTag
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

HEADER = 4 + 16 + 12
TAG = 16


def fail(message: str) -> int:
    print(f"open-export: {message}", file=sys.stderr)
    return 1


def main() -> int:
    if len(sys.argv) != 2:
        print("usage: open-export.py FILE  (passphrase on the first line of stdin)", file=sys.stderr)
        return 2
    try:
        with open(sys.argv[1], "rb") as f:
            data = f.read()
    except OSError as error:
        return fail(f"cannot read {sys.argv[1]}: {error.strerror}")
    # The passphrase exactly as typed: only the line ending is removed, white space is part of the key.
    passphrase = sys.stdin.buffer.readline().rstrip(b"\n").removesuffix(b"\r")

    if len(data) <= HEADER + TAG:
        return fail(f"not a Zelvio export: {len(data)} bytes is too short (at least {HEADER + TAG + 1})")
    magic, salt, nonce, sealed = data[:4], data[4:20], data[20:32], data[32:]
    if magic == b"ZLX2":
        key = hash_secret_raw(passphrase, salt, time_cost=2, memory_cost=19456, parallelism=1,
                              hash_len=32, type=Type.ID, version=19)
    elif magic == b"ZLX1":
        key = hashlib.pbkdf2_hmac("sha256", passphrase, salt, 250000, 32)
    else:
        return fail(f"not a Zelvio export: unknown magic {magic!r} (expected b'ZLX2' or b'ZLX1')")

    try:
        plaintext = AESGCM(key).decrypt(nonce, sealed, None)
    except InvalidTag:
        return fail("wrong passphrase, or the file was altered (authentication tag mismatch)")
    try:
        document = json.loads(plaintext.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError) as error:
        return fail(f"decrypted, but the contents are not JSON: {error}")
    json.dump(document, sys.stdout, ensure_ascii=False, indent=2)
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
