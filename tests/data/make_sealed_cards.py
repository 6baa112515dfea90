#!/usr/bin/env python3
"""Makes sealed_cards.txt: card numbers sealed by libsodium itself, called through ctypes,
so that the desk's opening is checked against a value made outside the kit's own code.
Sealed boxes are random by design: the file is made once and committed, not made anew."""
import ctypes
import ctypes.util

sodium = ctypes.CDLL(ctypes.util.find_library("sodium") or "libsodium.so.23")
assert sodium.sodium_init() >= 0

pk = ctypes.create_string_buffer(32)
sk = ctypes.create_string_buffer(32)
sodium.crypto_box_keypair(pk, sk)

numbers = ["4111111111111111", "5500 0000 0000 0004", "6011-0009-9013-9424", "1"]
lines = [
    "# Card numbers sealed with libsodium's crypto_box_seal, made by make_sealed_cards.py.",
    "# Line 1 after the comments: the public key and the secret key (hex).",
    "# Then one value a line: the card number <TAB> the \"<CCNO>\" value (upper-case hex).",
    f"{pk.raw.hex()} {sk.raw.hex()}",
]
for number in numbers:
    message = number.encode("ascii")
    box = ctypes.create_string_buffer(len(message) + 48)
    assert sodium.crypto_box_seal(box, message, ctypes.c_ulonglong(len(message)), pk) == 0
    lines.append(f"{number}\t{box.raw.hex().upper()}")
with open("sealed_cards.txt", "w", newline="\n") as f:
    f.write("\n".join(lines) + "\n")
