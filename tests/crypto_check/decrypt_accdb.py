#!/usr/bin/python3
"""Decrypts a password-protected .accdb page by page with msoffcrypto-tool's
primitives, as a reader independent of the engine's own codecs.

    decrypt_accdb.py ENCRYPTED PASSWORD OUT

Writes OUT: the header page with its encoding key cleared (so that any
reader, mdbtools included, takes the file as a plain one) followed by every
other page decrypted. Exit status 0 on success, 2 for a wrong password,
3 for an encryption this script does not read.

Where the facts come from: the header block from 0x18 is masked with the
RC4 keystream of the key C7 DA 39 6B; the encoding key sits at 0x3E inside
it. At 0x299 a 16-bit length precedes the EncryptionInfo block (version,
then the scheme's own structures as in password-protected Office files).
A page's block key is the encoding key XOR the page number, little-endian.
Schemes: agile (AES-CBC), RC4 CryptoAPI and ECMA-376 standard (AES-ECB).
"""
import io
import struct
import sys
import xml.etree.ElementTree as ET
from base64 import b64decode
from hashlib import sha1, sha256, sha384, sha512

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from msoffcrypto.method import ecma376_agile, ecma376_standard, rc4_cryptoapi

PAGE = 4096
MASK_OFFSET = 0x18
MASK_LENGTH = 128
KEY_OFFSET = 0x3E
INFO_OFFSET = 0x299
VERIFIER_INPUT_BLOCK = bytes([0xFE, 0xA7, 0xD2, 0x76, 0x3B, 0x4B, 0x9E, 0x79])
VERIFIER_VALUE_BLOCK = bytes([0xD7, 0xAA, 0x0F, 0x6D, 0x30, 0x61, 0x34, 0x4E])
HASHES = {"SHA1": sha1, "SHA-1": sha1, "SHA256": sha256, "SHA384": sha384, "SHA512": sha512}


def rc4_keystream(key, n):
    # The header mask uses a 4-byte key, shorter than the cipher libraries accept.
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 0xFF
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for _ in range(n):
        i = (i + 1) & 0xFF
        j = (j + s[i]) & 0xFF
        s[i], s[j] = s[j], s[i]
        out.append(s[(s[i] + s[j]) & 0xFF])
    return bytes(out)


def unmask(page0):
    mask = rc4_keystream(bytes([0xC7, 0xDA, 0x39, 0x6B]), MASK_LENGTH)
    out = bytearray(page0)
    for i in range(MASK_LENGTH):
        out[MASK_OFFSET + i] ^= mask[i]
    return out


class WrongPassword(Exception):
    pass


class Unsupported(Exception):
    pass


def agile_password_matches(password, salt, hash_name, spins, bits, encrypted_key):
    # msoffcrypto's verify_password compares the whole decrypted hash value,
    # block padding included, so it fails for hashes that are not a multiple
    # of the AES block (SHA-1); the same check from its primitives compares
    # the hash's own length.
    agile = ecma376_agile.ECMA376Agile
    h = agile._derive_iterated_hash_from_password(password, salt, hash_name, spins).digest()
    input_key = agile._derive_encryption_key(h, VERIFIER_INPUT_BLOCK, hash_name, bits)
    value_key = agile._derive_encryption_key(h, VERIFIER_VALUE_BLOCK, hash_name, bits)
    verifier = ecma376_agile._decrypt_aes_cbc(b64decode(encrypted_key["encryptedVerifierHashInput"]), input_key,
                                              salt)[:len(salt)]
    value = ecma376_agile._decrypt_aes_cbc(b64decode(encrypted_key["encryptedVerifierHashValue"]), value_key, salt)
    expected = HASHES[hash_name](verifier).digest()
    return value[:len(expected)] == expected


def agile_decryptor(info, password, encoding_key):
    (reserved,) = struct.unpack_from("<I", info, 4)
    if reserved != 0x40:
        raise Unsupported("agile reserved value %#x" % reserved)
    root = ET.fromstring(info[8:].decode("utf-8"))
    key_data = encrypted_key = None
    for el in root.iter():
        tag = el.tag.split("}")[-1]
        if tag == "keyData":
            key_data = el.attrib
        elif tag == "encryptedKey":
            encrypted_key = el.attrib
    if key_data is None or encrypted_key is None:
        raise Unsupported("agile descriptor without keyData or encryptedKey")
    if key_data["cipherAlgorithm"] != "AES" or key_data["cipherChaining"] != "ChainingModeCBC":
        raise Unsupported("agile cipher " + key_data["cipherAlgorithm"])
    salt = b64decode(encrypted_key["saltValue"])
    spins = int(encrypted_key["spinCount"])
    bits = int(encrypted_key["keyBits"])
    hash_name = encrypted_key["hashAlgorithm"]
    if not agile_password_matches(password, salt, hash_name, spins, bits, encrypted_key):
        raise WrongPassword()
    secret = ecma376_agile.ECMA376Agile.makekey_from_password(
        password, salt, hash_name, b64decode(encrypted_key["encryptedKeyValue"]), spins, bits)
    secret = secret[: int(key_data["keyBits"]) // 8]
    data_salt = b64decode(key_data["saltValue"])
    data_hash = HASHES[key_data["hashAlgorithm"]]
    block_size = int(key_data["blockSize"])

    def decrypt(number, page):
        # Each page is its own CBC stream; its IV is the hash of the key-data
        # salt and the page's block key.
        block = struct.pack("<I", encoding_key ^ number)
        iv = data_hash(data_salt + block).digest()[:block_size]
        return ecma376_agile._decrypt_aes_cbc(page, secret, iv)

    return decrypt


def standard_decryptor(info, pos, password, encoding_key, alg_id, alg_id_hash, key_bits, provider, spins):
    # ECMA-376 standard encryption (AES-ECB). With the AES flag (spins 50000)
    # msoffcrypto derives the key of block 0 (the verifier's) and checks the
    # password with it; Access's AES-provider files (no AES flag) hash salt
    # and password once, which msoffcrypto does not offer, so the check is
    # spelled out. The pages use the same derivation with their own block
    # keys, spelled out here.
    if alg_id not in (0x660E, 0x660F, 0x6610) or alg_id_hash not in (0, 0x8004):
        raise Unsupported("standard algorithm %#x/%#x" % (alg_id, alg_id_hash))
    (salt_size,) = struct.unpack_from("<I", info, pos)
    salt = info[pos + 4:pos + 4 + salt_size]
    pos += 4 + salt_size
    encrypted_verifier = info[pos:pos + 16]
    encrypted_hash = info[pos + 20:pos + 52]
    standard = ecma376_standard.ECMA376Standard
    h = sha1(salt + password.encode("UTF-16LE")).digest()
    for i in range(spins):
        h = sha1(struct.pack("<I", i) + h).digest()

    def page_key(block):
        final = sha1(h + struct.pack("<I", block)).digest()
        x1 = sha1(bytes(b ^ 0x36 for b in final) + b"\x36" * (64 - len(final))).digest()
        x2 = sha1(bytes(b ^ 0x5C for b in final) + b"\x5c" * (64 - len(final))).digest()
        return (x1 + x2)[:key_bits // 8]

    if spins:
        key0 = standard.makekey_from_password(password, alg_id, alg_id_hash, provider, key_bits, salt_size, salt)
        if not standard.verifykey(key0, encrypted_verifier, encrypted_hash):
            raise WrongPassword()
        if page_key(0) != key0:
            raise Unsupported("key derivation disagrees with msoffcrypto's for block 0")
    else:
        ecb = Cipher(algorithms.AES(page_key(0)), modes.ECB()).decryptor()
        plain = ecb.update(encrypted_verifier + encrypted_hash) + ecb.finalize()
        if sha1(plain[:16]).digest() != plain[16:36]:
            raise WrongPassword()

    def decrypt(number, page):
        stream = io.BytesIO(struct.pack("<II", len(page), 0) + page)
        return standard.decrypt(page_key(encoding_key ^ number), stream)

    return decrypt


def rc4_cryptoapi_decryptor(info, password, encoding_key):
    pos = 4
    (flags, header_size) = struct.unpack_from("<II", info, pos)
    pos += 8
    (hflags, size_extra, alg_id, alg_id_hash, key_bits, provider) = struct.unpack_from("<IIIIII", info, pos)
    pos += header_size
    if hflags & 0x20 or alg_id in (0x660E, 0x660F, 0x6610):
        spins = 50000 if hflags & 0x20 else 0
        return standard_decryptor(info, pos, password, encoding_key, alg_id, alg_id_hash, key_bits, provider, spins)
    if alg_id not in (0, 0x6801) or alg_id_hash not in (0, 0x8004):
        raise Unsupported("CryptoAPI algorithm %#x/%#x" % (alg_id, alg_id_hash))
    key_bits = key_bits or 40
    (salt_size,) = struct.unpack_from("<I", info, pos)
    pos += 4
    salt = info[pos:pos + salt_size]
    pos += salt_size
    encrypted_verifier = info[pos:pos + 16]
    pos += 16
    (hash_size,) = struct.unpack_from("<I", info, pos)
    pos += 4
    encrypted_hash = info[pos:pos + 20]
    if not rc4_cryptoapi.DocumentRC4CryptoAPI.verifypw(password, salt, key_bits, encrypted_verifier,
                                                        encrypted_hash):
        raise WrongPassword()

    def decrypt(number, page):
        key = rc4_cryptoapi._makekey(password, salt, key_bits, encoding_key ^ number)
        return Cipher(algorithms.ARC4(key), mode=None).decryptor().update(page)

    return decrypt


def decrypt_file(data, password):
    header = unmask(data[:PAGE])
    if header[0x14] < 2:
        raise Unsupported("not an ACE file (version byte %d)" % header[0x14])
    (encoding_key,) = struct.unpack_from("<I", header, KEY_OFFSET)
    if encoding_key == 0:
        raise Unsupported("the file is not encrypted")
    (length,) = struct.unpack_from("<H", header, INFO_OFFSET)
    info = bytes(header[INFO_OFFSET + 2:INFO_OFFSET + 2 + length])
    major, minor = struct.unpack_from("<HH", info, 0)
    if (major, minor) == (4, 4):
        decrypt = agile_decryptor(info, password, encoding_key)
    elif major in (2, 3, 4) and minor == 2:
        decrypt = rc4_cryptoapi_decryptor(info, password, encoding_key)
    else:
        raise Unsupported("EncryptionInfo version %d.%d" % (major, minor))
    struct.pack_into("<I", header, KEY_OFFSET, 0)
    out = bytearray(unmask(header))  # masking again restores the stored form
    for number in range(1, len(data) // PAGE):
        out += decrypt(number, data[number * PAGE:(number + 1) * PAGE])
    return bytes(out)


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 1
    with open(argv[1], "rb") as f:
        data = f.read()
    try:
        plain = decrypt_file(data, argv[2])
    except WrongPassword:
        print("wrong password", file=sys.stderr)
        return 2
    except Unsupported as e:
        print("unsupported: %s" % e, file=sys.stderr)
        return 3
    with open(argv[3], "wb") as f:
        f.write(plain)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
