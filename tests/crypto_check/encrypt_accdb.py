#!/usr/bin/python3
"""Encrypts a plain .accdb the way Access protects one with a password,
written from the format facts with Python's own primitives (hashlib and
the cryptography package), so that the engine is tested on files it did
not encrypt itself.

    encrypt_accdb.py PLAIN PASSWORD OUT SCHEME [ENCODING_KEY]

SCHEME is one of
    agile                agile AES-256, SHA-512, as Access 2010 and later
    agile-sha1-aes128    agile with SHA-1 and AES-128
    agile-spaced         agile AES-192/SHA-256; the XML laid out with line
                         breaks, tabs and single quotes, attributes reordered
    rc4                  RC4 CryptoAPI, 128-bit key, version 4.2 (Access 2007)
    rc4-40               RC4 CryptoAPI, 40-bit key, version 3.2
    rc4-size0            RC4 CryptoAPI with key size 0 (which means 40 bits)
    standard             what Access writes when told to use the AES provider
                         ("Microsoft Enhanced RSA and AES Cryptographic
                         Provider"): CryptoAPI flags without the AES flag, an
                         AES-256 algorithm id, and the SHA-1 of salt and
                         password taken once, not spun
    standard-aes128      the same with AES-128, version 3.2
    ecma-standard        ECMA-376 standard encryption as the Office document
                         formats write it: the AES flag set, SHA-1 spun 50000
                         times, AES-128
    ecma-standard-aes256 the same with AES-256, version 3.2
"""
import os
import struct
import sys
from base64 import b64encode
from hashlib import sha1, sha256, sha512

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

from decrypt_accdb import INFO_OFFSET, KEY_OFFSET, PAGE, unmask

VERIFIER_INPUT_BLOCK = bytes([0xFE, 0xA7, 0xD2, 0x76, 0x3B, 0x4B, 0x9E, 0x79])
VERIFIER_VALUE_BLOCK = bytes([0xD7, 0xAA, 0x0F, 0x6D, 0x30, 0x61, 0x34, 0x4E])
KEY_VALUE_BLOCK = bytes([0x14, 0x6E, 0x0B, 0xE7, 0xAB, 0xAC, 0xD0, 0xD6])
HMAC_KEY_BLOCK = bytes([0x5F, 0xB2, 0xAD, 0x01, 0x0C, 0xB9, 0xE1, 0xF6])


def fix(data, n, pad):
    return data[:n] + bytes([pad]) * (n - len(data)) if len(data) < n else data[:n]


def aes_cbc(key, iv, data):
    enc = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    return enc.update(data) + enc.finalize()


def agile(password, encoding_key, hash_name, hash_func, key_bits, spaced):
    key_bytes = key_bits // 8
    pw_salt, data_salt = os.urandom(16), os.urandom(16)
    secret = os.urandom(key_bytes)
    verifier = os.urandom(16)
    spins = 1000  # Access spins 100000; the check needs no more than a few

    h = hash_func(pw_salt + password.encode("utf-16-le")).digest()
    for i in range(spins):
        h = hash_func(struct.pack("<I", i) + h).digest()

    def encrypt_with(block, data):
        key = fix(hash_func(h + block).digest(), key_bytes, 0x36)
        data = data + b"\0" * (-len(data) % 16)
        return b64encode(aes_cbc(key, pw_salt, data)).decode()

    hash_size = str(len(h))
    key_data = [("saltSize", "16"), ("blockSize", "16"), ("keyBits", str(key_bits)), ("hashSize", hash_size),
                ("cipherAlgorithm", "AES"), ("cipherChaining", "ChainingModeCBC"), ("hashAlgorithm", hash_name),
                ("saltValue", b64encode(data_salt).decode())]
    hmac_iv = fix(hash_func(data_salt + HMAC_KEY_BLOCK).digest(), 16, 0x36)
    padded = len(h) + (-len(h) % 16)  # Access does not check the HMAC of a database; random bytes stand in
    integrity = [("encryptedHmacKey", b64encode(aes_cbc(secret, hmac_iv, os.urandom(padded))).decode()),
                 ("encryptedHmacValue", b64encode(aes_cbc(secret, hmac_iv, os.urandom(padded))).decode())]
    password_key = [("spinCount", str(spins)), ("saltSize", "16"), ("blockSize", "16"), ("keyBits", str(key_bits)),
                    ("hashSize", hash_size), ("cipherAlgorithm", "AES"), ("cipherChaining", "ChainingModeCBC"),
                    ("hashAlgorithm", hash_name), ("saltValue", b64encode(pw_salt).decode()),
                    ("encryptedVerifierHashInput", encrypt_with(VERIFIER_INPUT_BLOCK, verifier)),
                    ("encryptedVerifierHashValue", encrypt_with(VERIFIER_VALUE_BLOCK, hash_func(verifier).digest())),
                    ("encryptedKeyValue", encrypt_with(KEY_VALUE_BLOCK, secret))]
    if spaced:
        key_data.reverse()
        password_key.reverse()

    def element(name, attrs):
        if spaced:
            return "<%s\n\t%s\n/>" % (name, "\n\t".join("%s = '%s'" % a for a in attrs))
        return "<%s %s/>" % (name, " ".join('%s="%s"' % a for a in attrs))

    xml = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
           '<encryption xmlns="http://schemas.microsoft.com/office/2006/encryption" '
           'xmlns:p="http://schemas.microsoft.com/office/2006/keyEncryptor/password" '
           'xmlns:c="http://schemas.microsoft.com/office/2006/keyEncryptor/certificate">' +
           element("keyData", key_data) + element("dataIntegrity", integrity) +
           '<keyEncryptors><keyEncryptor uri="http://schemas.microsoft.com/office/2006/keyEncryptor/password">' +
           element("p:encryptedKey", password_key) + "</keyEncryptor></keyEncryptors></encryption>")
    info = struct.pack("<HHI", 4, 4, 0x40) + xml.encode("utf-8")

    def encrypt(number, page):
        iv = fix(hash_func(data_salt + struct.pack("<I", encoding_key ^ number)).digest(), 16, 0x36)
        return aes_cbc(secret, iv, page)

    return info, encrypt


def rc4_cryptoapi(password, encoding_key, key_bits, major, stored_bits):
    salt = os.urandom(16)
    base = sha1(salt + password.encode("utf-16-le")).digest()

    def key_for(block):
        key = sha1(base + struct.pack("<I", block)).digest()[:key_bits // 8]
        return key + b"\0" * (16 - len(key)) if key_bits == 40 else key

    def rc4(key):
        return Cipher(algorithms.ARC4(key), mode=None).encryptor()

    csp = "Microsoft Enhanced Cryptographic Provider v1.0\0".encode("utf-16-le")
    header = struct.pack("<IIIIIIII", 0x04, 0, 0x6801, 0x8004, stored_bits, 1, 0, 0) + csp
    verifier = os.urandom(16)
    stream = rc4(key_for(0))
    encrypted_verifier = stream.update(verifier)
    encrypted_hash = stream.update(sha1(verifier).digest())
    info = (struct.pack("<HHII", major, 2, 0x04, len(header)) + header + struct.pack("<I", 16) + salt +
            encrypted_verifier + struct.pack("<I", 20) + encrypted_hash)

    def encrypt(number, page):
        return rc4(key_for(encoding_key ^ number)).update(page)

    return info, encrypt


def standard_page_key(iterated, block, key_bits):
    final = sha1(iterated + struct.pack("<I", block)).digest()
    x1 = sha1(bytes(b ^ 0x36 for b in final) + b"\x36" * (64 - len(final))).digest()
    x2 = sha1(bytes(b ^ 0x5C for b in final) + b"\x5c" * (64 - len(final))).digest()
    return (x1 + x2)[:key_bits // 8]


def standard_iterated(password, salt, spins):
    h = sha1(salt + password.encode("utf-16-le")).digest()
    for i in range(spins):
        h = sha1(struct.pack("<I", i) + h).digest()
    return h


def aes_ecb(key, data):
    enc = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
    return enc.update(data) + enc.finalize()


def ecma_standard(password, encoding_key, key_bits, major, access_provider):
    # Access's own AES-provider files (one is in the shared samples) carry
    # flags 0x0C (CryptoAPI, doc props) and hash salt and password once; the
    # Office document form sets the AES flag (0x24) and spins 50000 times.
    flags, spins = (0x0C, 0) if access_provider else (0x24, 50000)
    salt = os.urandom(16)
    iterated = standard_iterated(password, salt, spins)
    alg = {128: 0x660E, 192: 0x660F, 256: 0x6610}[key_bits]
    csp = "Microsoft Enhanced RSA and AES Cryptographic Provider\0".encode("utf-16-le")
    header = struct.pack("<IIIIIIII", flags, 0, alg, 0x8004, key_bits, 0x18, 0, 0) + csp
    verifier = os.urandom(16)
    key0 = standard_page_key(iterated, 0, key_bits)
    info = (struct.pack("<HHII", major, 2, flags, len(header)) + header + struct.pack("<I", 16) + salt +
            aes_ecb(key0, verifier) + struct.pack("<I", 20) + aes_ecb(key0, sha1(verifier).digest() + b"\0" * 12))

    def encrypt(number, page):
        return aes_ecb(standard_page_key(iterated, encoding_key ^ number, key_bits), page)

    return info, encrypt


SCHEMES = {
    "agile": lambda pw, k: agile(pw, k, "SHA512", sha512, 256, False),
    "agile-sha1-aes128": lambda pw, k: agile(pw, k, "SHA1", sha1, 128, False),
    "agile-spaced": lambda pw, k: agile(pw, k, "SHA256", sha256, 192, True),
    "rc4": lambda pw, k: rc4_cryptoapi(pw, k, 128, 4, 128),
    "rc4-40": lambda pw, k: rc4_cryptoapi(pw, k, 40, 3, 40),
    "rc4-size0": lambda pw, k: rc4_cryptoapi(pw, k, 40, 4, 0),
    "standard": lambda pw, k: ecma_standard(pw, k, 256, 4, True),
    "standard-aes128": lambda pw, k: ecma_standard(pw, k, 128, 3, True),
    "ecma-standard": lambda pw, k: ecma_standard(pw, k, 128, 4, False),
    "ecma-standard-aes256": lambda pw, k: ecma_standard(pw, k, 256, 3, False),
}


def main(argv):
    if len(argv) not in (5, 6) or argv[4] not in SCHEMES:
        print(__doc__, file=sys.stderr)
        return 1
    with open(argv[1], "rb") as f:
        data = f.read()
    encoding_key = int(argv[5], 0) if len(argv) == 6 else struct.unpack("<I", os.urandom(4))[0] | 1
    info, encrypt = SCHEMES[argv[4]](argv[2], encoding_key)
    header = unmask(data[:PAGE])
    if header[0x14] < 2 or len(info) > PAGE - INFO_OFFSET - 2:
        print("not an ACE file, or the EncryptionInfo does not fit", file=sys.stderr)
        return 3
    struct.pack_into("<I", header, KEY_OFFSET, encoding_key)
    struct.pack_into("<H", header, INFO_OFFSET, len(info))
    header[INFO_OFFSET + 2:INFO_OFFSET + 2 + len(info)] = info
    out = bytearray(unmask(header))
    for number in range(1, len(data) // PAGE):
        out += encrypt(number, data[number * PAGE:(number + 1) * PAGE])
    with open(argv[3], "wb") as f:
        f.write(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
