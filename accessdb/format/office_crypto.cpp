// Office crypto for .accdb files (see office_crypto.h). Hashes and AES come
// from OpenSSL's libcrypto; RC4 is the engine's own (format/rc4.h).
#include "accessdb/format/office_crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <functional>
#include <random>
#include <unordered_map>

#include "accessdb/format/bytes.h"
#include "accessdb/format/header.h"
#include "accessdb/format/rc4.h"

namespace accessdb {

namespace {

using Bytes = std::vector<uint8_t>;

[[noreturn]] void BadPassword() { throw AccessError("Not a valid password.", -1905); }

// The password as the schemes hash it: UTF-16LE, at most 255 characters.
Bytes PasswordBytes(const std::string& utf8) {
  Bytes out;
  size_t i = 0, chars = 0;
  while (i < utf8.size() && chars < 255) {
    uint32_t cp = uint8_t(utf8[i]);
    int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
    cp &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
    ++i;
    for (int k = 0; k < extra && i < utf8.size(); ++k, ++i) cp = (cp << 6) | (uint8_t(utf8[i]) & 0x3F);
    auto put = [&](uint32_t u) { out.push_back(uint8_t(u)); out.push_back(uint8_t(u >> 8)); };
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
    ++chars;
  }
  return out;
}

const EVP_MD* Digest(const std::string& name) {
  if (name == "SHA1" || name == "SHA-1") return EVP_sha1();
  if (name == "SHA256") return EVP_sha256();
  if (name == "SHA384") return EVP_sha384();
  if (name == "SHA512") return EVP_sha512();
  if (name == "MD5") return EVP_md5();
  return nullptr;
}

Bytes Hash(const EVP_MD* md, const Bytes& a, const Bytes& b = {}) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, md, nullptr);
  EVP_DigestUpdate(ctx, a.data(), a.size());
  if (!b.empty()) EVP_DigestUpdate(ctx, b.data(), b.size());
  EVP_DigestFinal_ex(ctx, out, &n);
  EVP_MD_CTX_free(ctx);
  return Bytes(out, out + n);
}

Bytes FixLength(Bytes b, size_t n, uint8_t pad) {
  b.resize(n, pad);
  return b;
}

Bytes Le32Bytes(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// Spins a hash: h = H(i || h) for i = 0 .. spins-1, i little-endian.
Bytes IterateHash(const EVP_MD* md, Bytes h, uint32_t spins) {
  for (uint32_t i = 0; i < spins; ++i) h = Hash(md, Le32Bytes(i), h);
  return h;
}

// The block key of a page: the encoding key XOR the page number.
Bytes BlockKey(uint32_t encoding_key, uint32_t page) { return Le32Bytes(encoding_key ^ page); }

const EVP_CIPHER* Aes(size_t key_bytes, bool ecb = false) {
  switch (key_bytes) {
    case 16: return ecb ? EVP_aes_128_ecb() : EVP_aes_128_cbc();
    case 24: return ecb ? EVP_aes_192_ecb() : EVP_aes_192_cbc();
    case 32: return ecb ? EVP_aes_256_ecb() : EVP_aes_256_cbc();
    default: return nullptr;
  }
}

// AES-CBC with `iv`, or AES-ECB when `iv` is empty.
bool AesBlocks(bool encrypt, const Bytes& key, const Bytes& iv, const uint8_t* in, size_t n, uint8_t* out) {
  const EVP_CIPHER* c = Aes(key.size(), iv.empty());
  if (!c || n % 16 != 0 || (!iv.empty() && iv.size() < 16)) return false;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0, fin = 0;
  bool ok = EVP_CipherInit_ex(ctx, c, nullptr, key.data(), iv.empty() ? nullptr : iv.data(), encrypt ? 1 : 0) == 1 &&
            EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 && EVP_CipherUpdate(ctx, out, &len, in, int(n)) == 1 &&
            EVP_CipherFinal_ex(ctx, out + len, &fin) == 1;
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}

// ---- RC4 CryptoAPI ---------------------------------------------------------

class Rc4CryptoApiCodec final : public PageCodec {
 public:
  Rc4CryptoApiCodec(Bytes base_hash, size_t key_bytes, uint32_t encoding_key)
      : base_(std::move(base_hash)),
        key_bytes_(key_bytes),
        streams_([this, encoding_key](uint32_t page) { return keyFor(BlockKey(encoding_key, page)); }) {}
  Rc4CryptoApiCodec(const Rc4CryptoApiCodec&) = delete;  // streams_ points back at this object
  Rc4CryptoApiCodec& operator=(const Rc4CryptoApiCodec&) = delete;
  Bytes keyFor(const Bytes& block) const {
    Bytes k = FixLength(Hash(EVP_sha1(), base_, block), key_bytes_, 0);
    if (key_bytes_ == 5) k.resize(16, 0);  // 40-bit keys are used zero-padded to 128 bits
    return k;
  }
  void decode(uint32_t page, uint8_t* data, size_t size) override { streams_.apply(page, data, size, false); }
  void encode(uint32_t page, uint8_t* data, size_t size) override { streams_.apply(page, data, size, true); }

 private:
  Bytes base_;
  size_t key_bytes_;
  PageKeystreams streams_;
};

// ---- ECMA-376 standard (AES) ----------------------------------------------

// The "standard" scheme with AES: SHA-1 over salt and password, spun 50000
// times when the header carries the AES flag (ECMA-376 standard encryption)
// and not at all when it does not (what Access writes when told to use an
// AES provider: CryptoAPI flags, an AES algorithm id, no AES flag); then for
// each page a key from the page's block key, and AES-ECB over the page.
class AesStandardCodec final : public PageCodec {
 public:
  AesStandardCodec(Bytes iterated_hash, size_t key_bytes, uint32_t encoding_key)
      : iterated_(std::move(iterated_hash)), key_bytes_(key_bytes), encoding_key_(encoding_key) {}
  Bytes keyFor(const Bytes& block) const {
    const Bytes final_hash = Hash(EVP_sha1(), iterated_, block);
    Bytes x1(64, 0x36), x2(64, 0x5C);
    for (size_t i = 0; i < final_hash.size(); ++i) {
      x1[i] ^= final_hash[i];
      x2[i] ^= final_hash[i];
    }
    Bytes key = Hash(EVP_sha1(), x1);
    const Bytes second = Hash(EVP_sha1(), x2);
    key.insert(key.end(), second.begin(), second.end());
    key.resize(key_bytes_);
    return key;
  }
  void decode(uint32_t page, uint8_t* buf, size_t size) override { run(false, page, buf, size); }
  void encode(uint32_t page, uint8_t* buf, size_t size) override { run(true, page, buf, size); }

 private:
  void run(bool encrypt, uint32_t page, uint8_t* buf, size_t size) {
    const size_t n = size - size % 16;
    Bytes out(n);
    if (!AesBlocks(encrypt, keyFor(BlockKey(encoding_key_, page)), {}, buf, n, out.data()))
      throw AccessError("Unrecognized database format (page decryption failed).", -1610);
    std::memcpy(buf, out.data(), n);
  }
  Bytes iterated_;
  size_t key_bytes_;
  uint32_t encoding_key_;
};

constexpr uint32_t kFlagAes = 0x20;
constexpr uint32_t kStandardSpins = 50000;
// Access spins its agile key derivation 100000 times. A header asking for
// more is not one Access wrote, and ten million rounds would hold an open
// for a minute: such a file is refused before any hashing.
constexpr long kMaxAgileSpins = 100000;

bool IsAesAlgorithm(uint32_t alg) { return alg == 0x660E || alg == 0x660F || alg == 0x6610; }

// The EncryptionInfo of versions 2.2, 3.2 and 4.2: flags (a copy), header
// length, EncryptionHeader, EncryptionVerifier. RC4 CryptoAPI, or with the
// AES flag the ECMA-376 standard scheme.
std::unique_ptr<PageCodec> OpenCryptoApi(ByteView v, size_t pos, uint32_t encoding_key, const Bytes& pwd,
                                         const std::string& path) {
  if (!v.has(pos, 8)) ThrowCorrupt(path, "crypto header");
  pos += 4;
  const uint32_t header_len = Le32(v.data + pos);
  pos += 4;
  if (!v.has(pos, header_len) || header_len < 32) ThrowCorrupt(path, "crypto header");
  const uint8_t* h = v.data + pos;
  const uint32_t flags = Le32(h), alg = Le32(h + 8), key_bits_raw = Le32(h + 16);
  const bool aes = (flags & kFlagAes) != 0 || IsAesAlgorithm(alg);
  if (aes ? (alg != 0 && !IsAesAlgorithm(alg)) : (alg != 0 && alg != 0x6801))
    throw AccessError("Cannot open '" + path + "': its encryption algorithm is not supported.", -1610);
  const uint32_t key_bits = key_bits_raw ? key_bits_raw : aes ? 128 : 40;
  if (aes ? (key_bits != 128 && key_bits != 192 && key_bits != 256)
          : (key_bits < 40 || key_bits > 128 || key_bits % 8))
    ThrowCorrupt(path, "crypto key size");
  pos += header_len;
  // Verifier: salt size, salt, the encrypted verifier, the hash size and
  // the encrypted hash (20 bytes under RC4, padded to 32 under AES).
  const size_t enc_hash_len = aes ? 32 : 20;
  if (!v.has(pos, 4)) ThrowCorrupt(path, "crypto verifier");
  const uint32_t salt_size = Le32(v.data + pos);
  pos += 4;
  if (salt_size != 16 || !v.has(pos, 16 + 16 + 4 + enc_hash_len)) ThrowCorrupt(path, "crypto verifier");
  const Bytes salt(v.data + pos, v.data + pos + 16);
  Bytes verifier(v.data + pos + 16, v.data + pos + 32);
  const uint32_t hash_size = Le32(v.data + pos + 32);
  Bytes hash(v.data + pos + 36, v.data + pos + 36 + enc_hash_len);
  if (hash_size > 20) ThrowCorrupt(path, "crypto verifier");
  std::unique_ptr<PageCodec> codec;
  if (aes) {
    // The AES flag says whether the hash is spun; should a writer have set
    // the flag and the spin apart, the other way is tried before the
    // password is called wrong.
    const uint32_t first = (flags & kFlagAes) ? kStandardSpins : 0;
    const Bytes base = Hash(EVP_sha1(), salt, pwd);
    for (uint32_t spins : {first, kStandardSpins - first}) {
      auto standard = std::make_unique<AesStandardCodec>(IterateHash(EVP_sha1(), base, spins), key_bits / 8,
                                                         encoding_key);
      // The verifier and its hash are decrypted (ECB) under the key of block 0.
      const Bytes k = standard->keyFor(Le32Bytes(0));
      Bytes plain_verifier(verifier.size()), plain_hash(hash.size());
      if (!AesBlocks(false, k, {}, verifier.data(), verifier.size(), plain_verifier.data()) ||
          !AesBlocks(false, k, {}, hash.data(), hash.size(), plain_hash.data()))
        ThrowCorrupt(path, "crypto verifier");
      const Bytes expect = Hash(EVP_sha1(), plain_verifier);
      if (std::memcmp(expect.data(), plain_hash.data(), hash_size ? hash_size : 20) == 0) return standard;
    }
    BadPassword();
  } else {
    auto rc4 = std::make_unique<Rc4CryptoApiCodec>(Hash(EVP_sha1(), salt, pwd), key_bits / 8, encoding_key);
    // The verifier and its hash are one RC4 stream under the key of block 0.
    const Bytes k = rc4->keyFor(Le32Bytes(0));
    Rc4 stream(k.data(), k.size());
    stream.apply(verifier.data(), verifier.size());
    stream.apply(hash.data(), hash.size());
    codec = std::move(rc4);
  }
  const Bytes expect = Hash(EVP_sha1(), verifier);
  if (std::memcmp(expect.data(), hash.data(), hash_size ? hash_size : 20) != 0) BadPassword();
  return codec;
}

// ---- Agile -----------------------------------------------------------------

const uint8_t kVerifierInputBlock[8] = {0xfe, 0xa7, 0xd2, 0x76, 0x3b, 0x4b, 0x9e, 0x79};
const uint8_t kVerifierValueBlock[8] = {0xd7, 0xaa, 0x0f, 0x6d, 0x30, 0x61, 0x34, 0x4e};
const uint8_t kKeyValueBlock[8] = {0x14, 0x6e, 0x0b, 0xe7, 0xab, 0xac, 0xd0, 0xd6};

bool XmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// An attribute of the first XML element named `tag` (with or without a
// namespace prefix). Attributes may be separated by any XML white space and
// quoted either way: the descriptor is XML, whoever wrote it.
std::string Attr(const std::string& xml, const std::string& tag, const std::string& name) {
  size_t at = 0;
  for (;;) {
    at = xml.find(tag, at);
    if (at == std::string::npos) return {};
    const char before = at > 0 ? xml[at - 1] : ' ';
    const char after = at + tag.size() < xml.size() ? xml[at + tag.size()] : ' ';
    if ((before == '<' || before == ':') && (XmlSpace(after) || after == '/' || after == '>')) break;
    at += tag.size();
  }
  size_t p = at + tag.size();
  for (;;) {
    while (p < xml.size() && XmlSpace(xml[p])) ++p;
    if (p >= xml.size() || xml[p] == '/' || xml[p] == '>') return {};
    const size_t name_start = p;
    while (p < xml.size() && !XmlSpace(xml[p]) && xml[p] != '=' && xml[p] != '/' && xml[p] != '>') ++p;
    const std::string attr = xml.substr(name_start, p - name_start);
    while (p < xml.size() && XmlSpace(xml[p])) ++p;
    if (p >= xml.size() || xml[p] != '=') return {};
    ++p;
    while (p < xml.size() && XmlSpace(xml[p])) ++p;
    if (p >= xml.size() || (xml[p] != '"' && xml[p] != '\'')) return {};
    const char quote = xml[p++];
    const size_t close = xml.find(quote, p);
    if (close == std::string::npos) return {};
    if (attr == name) return xml.substr(p, close - p);
    p = close + 1;
  }
}

Bytes Base64(const std::string& s) {
  if (s.empty() || s.size() % 4) return {};
  Bytes out(s.size() / 4 * 3);
  int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(s.data()), int(s.size()));
  if (n < 0) return {};
  size_t pad = 0;
  if (s[s.size() - 1] == '=') ++pad;
  if (s[s.size() - 2] == '=') ++pad;
  out.resize(size_t(n) - pad);
  return out;
}

std::string ToBase64(const Bytes& b) {
  std::string out(4 * ((b.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), b.data(), int(b.size()));
  out.resize(size_t(n));
  return out;
}

struct AgileParams {
  const EVP_MD* md = nullptr;
  Bytes salt;
  size_t block_size = 16;
  size_t key_bytes = 32;
};

Bytes DeriveKey(const AgileParams& p, const Bytes& pwd, uint32_t spins, const uint8_t* block8) {
  Bytes h = IterateHash(p.md, Hash(p.md, p.salt, pwd), spins);
  return FixLength(Hash(p.md, h, Bytes(block8, block8 + 8)), p.key_bytes, 0x36);
}

class AgileCodec final : public PageCodec {
 public:
  AgileCodec(AgileParams data, Bytes key, uint32_t encoding_key)
      : data_(std::move(data)), key_(std::move(key)), encoding_key_(encoding_key), ctx_(EVP_CIPHER_CTX_new()) {}
  ~AgileCodec() override { EVP_CIPHER_CTX_free(ctx_); }
  AgileCodec(const AgileCodec&) = delete;
  AgileCodec& operator=(const AgileCodec&) = delete;
  void decode(uint32_t page, uint8_t* buf, size_t size) override { run(false, page, buf, size); }
  void encode(uint32_t page, uint8_t* buf, size_t size) override { run(true, page, buf, size); }

 private:
  // A page's IV depends on its number only; the pages written statement
  // after statement keep theirs rather than hashing again.
  const Bytes& ivFor(uint32_t page) {
    auto it = ivs_.find(page);
    if (it != ivs_.end()) return it->second;
    if (ivs_.size() >= 4096) ivs_.clear();
    return ivs_[page] =
               FixLength(Hash(data_.md, data_.salt, BlockKey(encoding_key_, page)), data_.block_size, 0x36);
  }
  void run(bool encrypt, uint32_t page, uint8_t* buf, size_t size) {
    const Bytes& iv = ivFor(page);
    const size_t n = size - size % 16;
    out_.resize(n);
    int len = 0, fin = 0;
    const EVP_CIPHER* cipher = Aes(key_.size());
    const bool ok = ctx_ && cipher &&
                    EVP_CipherInit_ex(ctx_, cipher, nullptr, key_.data(), iv.data(), encrypt ? 1 : 0) == 1 &&
                    EVP_CIPHER_CTX_set_padding(ctx_, 0) == 1 &&
                    EVP_CipherUpdate(ctx_, out_.data(), &len, buf, int(n)) == 1 &&
                    EVP_CipherFinal_ex(ctx_, out_.data() + len, &fin) == 1;
    if (!ok) throw AccessError("Unrecognized database format (page decryption failed).", -1610);
    std::memcpy(buf, out_.data(), n);
  }
  AgileParams data_;
  Bytes key_;
  uint32_t encoding_key_;
  EVP_CIPHER_CTX* ctx_;
  std::unordered_map<uint32_t, Bytes> ivs_;
  Bytes out_;
};

std::unique_ptr<PageCodec> OpenAgile(ByteView v, size_t pos, uint32_t encoding_key, const Bytes& pwd,
                                     const std::string& path) {
  if (!v.has(pos, 4) || Le32(v.data + pos) != 0x40) ThrowCorrupt(path, "agile reserved");
  pos += 4;
  const std::string xml(reinterpret_cast<const char*>(v.data + pos), v.size - pos);
  AgileParams data, pw;
  data.md = Digest(Attr(xml, "keyData", "hashAlgorithm"));
  data.salt = Base64(Attr(xml, "keyData", "saltValue"));
  data.block_size = size_t(std::atoi(Attr(xml, "keyData", "blockSize").c_str()));
  data.key_bytes = size_t(std::atoi(Attr(xml, "keyData", "keyBits").c_str())) / 8;
  pw.md = Digest(Attr(xml, "encryptedKey", "hashAlgorithm"));
  pw.salt = Base64(Attr(xml, "encryptedKey", "saltValue"));
  pw.block_size = size_t(std::atoi(Attr(xml, "encryptedKey", "blockSize").c_str()));
  pw.key_bytes = size_t(std::atoi(Attr(xml, "encryptedKey", "keyBits").c_str())) / 8;
  const long spins = std::atol(Attr(xml, "encryptedKey", "spinCount").c_str());
  const Bytes enc_input = Base64(Attr(xml, "encryptedKey", "encryptedVerifierHashInput"));
  const Bytes enc_value = Base64(Attr(xml, "encryptedKey", "encryptedVerifierHashValue"));
  const Bytes enc_key = Base64(Attr(xml, "encryptedKey", "encryptedKeyValue"));
  if (Attr(xml, "keyData", "cipherAlgorithm") != "AES" || Attr(xml, "encryptedKey", "cipherAlgorithm") != "AES")
    throw AccessError("Cannot open '" + path + "': its encryption algorithm is not supported.", -1610);
  if (!data.md || !pw.md || data.salt.empty() || pw.salt.size() < 16 || data.block_size != 16 ||
      pw.block_size != 16 || !Aes(data.key_bytes) || !Aes(pw.key_bytes) || spins < 0 ||
      enc_input.empty() || enc_value.empty() || enc_key.empty() || enc_input.size() % 16 ||
      enc_value.size() % 16 || enc_key.size() % 16)
    ThrowCorrupt(path, "agile descriptor");
  if (spins > kMaxAgileSpins)
    throw AccessError("Cannot open '" + path + "': its encryption asks for " + std::to_string(spins) +
                          " hashing rounds, more than Access uses (" + std::to_string(kMaxAgileSpins) + ").",
                      -1610);
  auto decrypt = [&](const uint8_t* block, const Bytes& in) {
    Bytes k = DeriveKey(pw, pwd, uint32_t(spins), block);
    Bytes out(in.size());
    if (!AesBlocks(false, k, pw.salt, in.data(), in.size(), out.data())) ThrowCorrupt(path, "agile key");
    return out;
  };
  Bytes input = decrypt(kVerifierInputBlock, enc_input);
  input.resize(pw.salt.size());
  Bytes value = decrypt(kVerifierValueBlock, enc_value);
  Bytes expect = Hash(pw.md, input);
  if (value.size() < expect.size() || std::memcmp(value.data(), expect.data(), expect.size()) != 0) BadPassword();
  Bytes key = decrypt(kKeyValueBlock, enc_key);
  key.resize(data.key_bytes);
  return std::make_unique<AgileCodec>(std::move(data), std::move(key), encoding_key);
}

// Where salts, verifiers and the secret key come from.
using ByteSource = std::function<Bytes(size_t)>;

ByteSource SeededSource(uint32_t seed) {
  auto rng = std::make_shared<std::mt19937>(seed);
  return [rng](size_t n) {
    Bytes b(n);
    for (auto& x : b) x = uint8_t((*rng)());
    return b;
  };
}

Bytes SystemRandom(size_t n) {
  Bytes b(n);
  if (RAND_bytes(b.data(), int(n)) != 1) throw AccessError("Could not encrypt the database: no random source.", -1610);
  return b;
}

std::vector<uint8_t> Rc4CryptoApiInfo(const std::string& password, const ByteSource& random, int key_bits) {
  Bytes out = {4, 0, 2, 0};
  auto put32 = [&](uint32_t x) { Bytes b = Le32Bytes(x); out.insert(out.end(), b.begin(), b.end()); };
  put32(0x04);  // flags: CryptoAPI
  const char16_t csp[] = u"Microsoft Enhanced Cryptographic Provider v1.0";
  const uint32_t csp_bytes = uint32_t(sizeof csp);
  put32(32 + csp_bytes);
  put32(0x04); put32(0); put32(0x6801); put32(0x8004); put32(uint32_t(key_bits)); put32(1); put32(0); put32(0);
  for (char16_t ch : csp) { out.push_back(uint8_t(ch)); out.push_back(uint8_t(ch >> 8)); }
  const Bytes salt = random(16);
  Rc4CryptoApiCodec codec(Hash(EVP_sha1(), salt, PasswordBytes(password)), size_t(key_bits) / 8, 0);
  Bytes verifier = random(16);
  Bytes hash = Hash(EVP_sha1(), verifier);
  Bytes k = codec.keyFor(Le32Bytes(0));
  Rc4 rc4(k.data(), k.size());
  rc4.apply(verifier.data(), verifier.size());
  rc4.apply(hash.data(), hash.size());
  put32(16);
  out.insert(out.end(), salt.begin(), salt.end());
  out.insert(out.end(), verifier.begin(), verifier.end());
  put32(20);
  out.insert(out.end(), hash.begin(), hash.end());
  return out;
}

std::vector<uint8_t> AgileInfo(const std::string& password, const ByteSource& random, int spin_count) {
  AgileParams data{EVP_sha512(), random(16), 16, 32};
  AgileParams pw{EVP_sha512(), random(16), 16, 32};
  const Bytes pwd = PasswordBytes(password);
  auto encrypt = [&](const uint8_t* block, Bytes in) {
    in.resize((in.size() + 15) / 16 * 16, 0);
    Bytes k = DeriveKey(pw, pwd, uint32_t(spin_count), block);
    Bytes out(in.size());
    AesBlocks(true, k, pw.salt, in.data(), in.size(), out.data());
    return out;
  };
  const Bytes input = random(16);
  const Bytes secret = random(32);
  const std::string sp = std::to_string(spin_count);
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<encryption xmlns=\"http://schemas.microsoft.com/office/2006/encryption\" "
      "xmlns:p=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
      "<keyData saltSize=\"16\" blockSize=\"16\" keyBits=\"256\" hashSize=\"64\" cipherAlgorithm=\"AES\" "
      "cipherChaining=\"ChainingModeCBC\" hashAlgorithm=\"SHA512\" saltValue=\"" + ToBase64(data.salt) + "\"/>"
      "<keyEncryptors><keyEncryptor uri=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
      "<p:encryptedKey spinCount=\"" + sp + "\" saltSize=\"16\" blockSize=\"16\" keyBits=\"256\" hashSize=\"64\" "
      "cipherAlgorithm=\"AES\" cipherChaining=\"ChainingModeCBC\" hashAlgorithm=\"SHA512\" saltValue=\"" +
      ToBase64(pw.salt) + "\" encryptedVerifierHashInput=\"" + ToBase64(encrypt(kVerifierInputBlock, input)) +
      "\" encryptedVerifierHashValue=\"" + ToBase64(encrypt(kVerifierValueBlock, Hash(pw.md, input))) +
      "\" encryptedKeyValue=\"" + ToBase64(encrypt(kKeyValueBlock, secret)) +
      "\"/></keyEncryptor></keyEncryptors></encryption>";
  const uint8_t version_and_reserved[8] = {4, 0, 4, 0, 0x40, 0, 0, 0};
  Bytes out(sizeof version_and_reserved + xml.size());
  std::memcpy(out.data(), version_and_reserved, sizeof version_and_reserved);
  std::memcpy(out.data() + sizeof version_and_reserved, xml.data(), xml.size());
  // Pages are encrypted with the secret key; a caller that encrypts pages
  // builds its codec with MakeOfficeCodecFromInfo(out, ..., password).
  return out;
}

}  // namespace

bool IsOfficeEncrypted(const std::vector<uint8_t>& page0) {
  // An ACE file keeps a zero encoding key unless it is encrypted.
  return page0.size() > header::kDatabaseKey + 4 && Le32(&page0[header::kDatabaseKey]) != 0;
}

std::unique_ptr<PageCodec> MakeOfficeCodecFromInfo(const uint8_t* info, size_t length, uint32_t encoding_key,
                                                   const std::string& password, const std::string& path) {
  ByteView v{info, length};
  if (!v.has(0, 4)) ThrowCorrupt(path, "crypto version");
  const uint16_t major = Le16(info), minor = Le16(info + 2);
  const Bytes pwd = PasswordBytes(password);
  if (major == 4 && minor == 4) return OpenAgile(v, 4, encoding_key, pwd, path);
  if ((major == 2 || major == 3 || major == 4) && minor == 2) return OpenCryptoApi(v, 4, encoding_key, pwd, path);
  throw AccessError("Cannot open '" + path + "': its encryption (version " + std::to_string(major) + "." +
                        std::to_string(minor) + ") is not supported.",
                    -1610);
}

std::unique_ptr<PageCodec> MakeOfficeCodec(const std::vector<uint8_t>& page0, const FormatInfo&,
                                           const std::string& password, const std::string& path) {
  if (page0.size() < kOfficeCryptInfoOffset + 2) ThrowCorrupt(path, "crypto info");
  const uint16_t len = Le16(&page0[kOfficeCryptInfoOffset]);
  if (kOfficeCryptInfoOffset + 2 + len > page0.size()) ThrowCorrupt(path, "crypto info");
  return MakeOfficeCodecFromInfo(&page0[kOfficeCryptInfoOffset + 2], len, Le32(&page0[header::kDatabaseKey]),
                                 password, path);
}

std::vector<uint8_t> NewRc4CryptoApiInfo(const std::string& password, int key_bits) {
  return Rc4CryptoApiInfo(password, SystemRandom, key_bits);
}

std::vector<uint8_t> NewAgileInfo(const std::string& password, int spin_count) {
  return AgileInfo(password, SystemRandom, spin_count);
}

std::vector<uint8_t> BuildRc4CryptoApiInfo(const std::string& password, uint32_t seed, int key_bits) {
  return Rc4CryptoApiInfo(password, SeededSource(seed), key_bits);
}

std::vector<uint8_t> BuildAgileInfo(const std::string& password, uint32_t seed, int spin_count) {
  return AgileInfo(password, SeededSource(seed), spin_count);
}

}  // namespace accessdb
