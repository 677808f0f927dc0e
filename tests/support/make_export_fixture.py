#!/usr/bin/python3
"""Seals a vault document as a Zelvio export file, independently of the C++ code, for tests.

usage: make_export_fixture.py [--legacy] [--salt HEX] [--nonce HEX] DOCUMENT.json OUT.zlx
The passphrase is the first line of standard input (without its line ending). --legacy writes the
"ZLX1" form (PBKDF2); the default is "ZLX2" (Argon2id). A fixed salt and nonce make the output
reproducible; without them both are random.
"""

import argparse
import hashlib
import os
import sys

from argon2.low_level import Type, hash_secret_raw
from cryptography.hazmat.primitives.ciphers.aead import AESGCM


def derive(passphrase: bytes, salt: bytes, legacy: bool) -> bytes:
    if legacy:
        return hashlib.pbkdf2_hmac("sha256", passphrase, salt, 250000, 32)
    return hash_secret_raw(passphrase, salt, time_cost=2, memory_cost=19456, parallelism=1,
                           hash_len=32, type=Type.ID, version=19)


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--legacy", action="store_true")
    parser.add_argument("--salt", type=bytes.fromhex)
    parser.add_argument("--nonce", type=bytes.fromhex)
    parser.add_argument("document")
    parser.add_argument("out")
    args = parser.parse_args()
    salt = args.salt if args.salt is not None else os.urandom(16)
    nonce = args.nonce if args.nonce is not None else os.urandom(12)
    if len(salt) != 16 or len(nonce) != 12:
        parser.error("the salt takes 16 bytes and the nonce 12")

    passphrase = sys.stdin.buffer.readline().rstrip(b"\n").removesuffix(b"\r")
    with open(args.document, "rb") as f:
        plaintext = f.read()
    key = derive(passphrase, salt, args.legacy)
    sealed = AESGCM(key).encrypt(nonce, plaintext, None)  # ciphertext followed by the 16-byte tag
    magic = b"ZLX1" if args.legacy else b"ZLX2"
    with open(args.out, "wb") as f:
        f.write(magic + salt + nonce + sealed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
