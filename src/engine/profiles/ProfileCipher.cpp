/*
 * Turns a pass phrase into an eight-byte DES key and uses that key to move profile lines between
 * Base64 text and DES-ECB blocks. The key is built in three steps. absorb folds the phrase into a
 * 256-byte table and four key words. roundKeys expands those words. passPhraseKey runs a Feistel
 * pass over the table and keeps its first eight bytes. profileKey computes the built-in key once
 * and keeps it. decipher goes decodeBase64, then desEcb, then trims by the count byte; encipher
 * pads with zeros and a count byte, then runs desEcb and encodeBase64.
 */
#include "engine/profiles/ProfileCipher.h"

#include "engine/program/Errors.h"

#include <nettle/des.h>

namespace ProfileCipher {

namespace {

using u32 = std::uint32_t;

// Indexed by a 6-bit value, so it must list the characters in the same order as base64Value maps
// them back; otherwise encoding and decoding would disagree.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

ZError invalidBase64() { return ZError(QStringLiteral("Invalid Base64 Character"), ZError::Cipher); }
ZError invalidFormat() { return ZError(QStringLiteral("Invalid file format"), ZError::Cipher); }

// Value of a Base64 character, -1 for "=", -2 for anything else.
int base64Value(unsigned char c)
{
    // The ranges give A to Z 0 to 25, a to z 26 to 51 and digits 52 to 61; for example 'b' gives 1
    // + 26 = 27.
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    if (c == '=')
        return -1;
    return -2;
}

// Little-endian: bytes 01 02 03 04 give 0x04030201. storeWord writes the same order back, so the
// two are exact inverses.
u32 loadWord(const std::uint8_t *p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

void storeWord(std::uint8_t *p, u32 w)
{
    p[0] = std::uint8_t(w);
    p[1] = std::uint8_t(w >> 8);
    p[2] = std::uint8_t(w >> 16);
    p[3] = std::uint8_t(w >> 24);
}

} // namespace

const std::array<std::uint8_t, 256> &piTable()
{
    static const std::array<std::uint8_t, 256> table = {
        0x24, 0x3F, 0x6A, 0x88, 0x85, 0xA3, 0x08, 0xD3, 0x13, 0x19, 0x8A, 0x2E, 0x03, 0x70, 0x73, 0x44,
        0xA4, 0x09, 0x38, 0x22, 0x29, 0x9F, 0x31, 0xD0, 0x08, 0x2E, 0xFA, 0x98, 0xEC, 0x4E, 0x6C, 0x89,
        0x45, 0x28, 0x21, 0xE6, 0x38, 0xD0, 0x13, 0x77, 0xBE, 0x54, 0x66, 0xCF, 0x34, 0xE9, 0x0C, 0x6C,
        0xC0, 0xAC, 0x29, 0xB7, 0xC9, 0x7C, 0x50, 0xDD, 0x3F, 0x84, 0xD5, 0xB5, 0xB5, 0x47, 0x09, 0x17,
        0x92, 0x16, 0xD5, 0xD9, 0x89, 0x79, 0xFB, 0x1B, 0xD1, 0x31, 0x0B, 0xA6, 0x98, 0xDF, 0xB5, 0xAC,
        0x2F, 0xFD, 0x72, 0xDB, 0xD0, 0x1A, 0xDF, 0xB7, 0xB8, 0xE1, 0xAF, 0xED, 0x6A, 0x26, 0x7E, 0x96,
        0xBA, 0x7C, 0x90, 0x45, 0xF1, 0x2C, 0x7F, 0x99, 0x24, 0xA1, 0x99, 0x47, 0xB3, 0x91, 0x6C, 0xF7,
        0x08, 0x01, 0xF2, 0xE2, 0x85, 0x8E, 0xFC, 0x16, 0x63, 0x69, 0x20, 0xD8, 0x71, 0x57, 0x4E, 0x69,
        0xA4, 0x58, 0xFE, 0xA3, 0xF4, 0x93, 0x3D, 0x7E, 0x0D, 0x95, 0x74, 0x8F, 0x72, 0x8E, 0xB6, 0x58,
        0x71, 0x8B, 0xCD, 0x58, 0x82, 0x15, 0x4A, 0xEE, 0x7B, 0x54, 0xA4, 0x1D, 0xC2, 0x5A, 0x59, 0xB5,
        0x9C, 0x30, 0xD5, 0x39, 0x2A, 0xF2, 0x60, 0x13, 0xC5, 0xD1, 0xB0, 0x23, 0x28, 0x60, 0x85, 0xF0,
        0xCA, 0x41, 0x79, 0x18, 0xB8, 0xDB, 0x38, 0xEF, 0x8E, 0x79, 0xDC, 0xB0, 0x60, 0x3A, 0x18, 0x0E,
        0x6C, 0x9E, 0x0E, 0x8B, 0xB0, 0x1E, 0x8A, 0x3E, 0xD7, 0x15, 0x77, 0xC1, 0xBD, 0x31, 0x4B, 0x27,
        0x78, 0xAF, 0x2F, 0xDA, 0x55, 0x60, 0x5C, 0x60, 0xE6, 0x55, 0x25, 0xF3, 0xAA, 0x55, 0xAB, 0x94,
        0x57, 0x48, 0x98, 0x62, 0x63, 0xE8, 0x14, 0x40, 0x55, 0xCA, 0x39, 0x6A, 0x2A, 0xAB, 0x10, 0xB6,
        0xB4, 0xCC, 0x5C, 0x34, 0x11, 0x41, 0xE8, 0xCE, 0xA1, 0x54, 0x86, 0xAF, 0x7C, 0x72, 0xE9, 0x93,
    };
    return table;
}

void mix(u32 &a, u32 &b, u32 &c, u32 &e)
{
    a += e; e += a; a ^= a >> 7;
    b += a; a += b; b ^= b << 13;
    c += b; b += c; c ^= c >> 17;
    e += c; c += e; e ^= e << 9;
    a += e; e += a; a ^= a >> 3;
    b += a; a += b; b ^= b << 7;
    c += b; b += c; c ^= e >> 15; // e, not c: the key depends on it
    e += c; c += e; e ^= e << 11;
}

DigestState absorb(const QByteArray &passPhrase)
{
    // D starts as a copy of the table, and all four key words start at the same constant.
    DigestState s{piTable(), {0x55555555u, 0x55555555u, 0x55555555u, 0x55555555u}};
    std::size_t i = 0;
    int j = 0;
    // Each byte is XORed into D at a position that cycles through all 256 bytes. It is also XORed
    // into one byte of the key words. After every eighth byte, the key words are mixed four times.
    auto absorb = [&](std::uint8_t b) {
        s.D[i] ^= b;
        i = (i + 1) % s.D.size();
        // Key byte j is byte j of K0 K1 stored least significant first.
        s.K[j / 4] ^= u32(b) << (8 * (j % 4));
        if (++j == 8) {
            // The words enter the mix in reverse order (K[3] as a) but are stored back with a in
            // K[0]. So each round of eight bytes also reverses the word order.
            u32 a = s.K[3], bb = s.K[2], c = s.K[1], e = s.K[0];
            for (int n = 0; n < 4; ++n)
                mix(a, bb, c, e);
            s.K = {a, bb, c, e};
            j = 0;
        }
    };
    for (char b : passPhrase)
        absorb(std::uint8_t(b));
    // Closing bytes are a 1 then zeros, filling up to the next multiple of eight, so the key words
    // are always mixed at least once. A 4-byte phrase leaves j at 4 and gets 1, 0, 0, 0. An empty
    // phrase, or one of 8 bytes, gets a whole group of eight closing bytes.
    const int closing = 8 - j;
    for (int n = 0; n < closing; ++n)
        absorb(n == 0 ? 1 : 0);
    return s;
}

// Four passes, one per seed constant. Each pass interleaves the four key words with the seed as
// eight working words, stirs them through eight rounds of shift, XOR and add, and then appends all
// eight words. That gives 4 × 8 = 32 words.
std::array<u32, 32> roundKeys(const std::array<u32, 4> &k)
{
    std::array<u32, 32> out{};
    std::size_t at = 0;
    for (u32 s : {0x55555555u, 0xAAAAAAAAu, 0x33333333u, 0xCCCCCCCCu}) {
        u32 a = k[0], b = s, c = k[1], d = s, e = k[2], f = s, g = k[3], h = s;
        for (int n = 0; n < 8; ++n) {
            a ^= b << 11; d += a; b += c;
            b ^= c >> 2;  e += b; c += d;
            c ^= d << 8;  f += c; d += e;
            d ^= e >> 16; g += d; e += f;
            e ^= f << 10; h += e; f += g;
            f ^= g >> 4;  a += f; g += h;
            g ^= h << 8;  b += g; h += a;
            h ^= a >> 9;  c += h; a += b;
        }
        for (u32 w : {a, b, c, d, e, f, g, h})
            out[at++] = w;
    }
    return out;
}

Key passPhraseKey(const QByteArray &passPhrase)
{
    DigestState s = absorb(passPhrase);
    const std::array<u32, 32> rk = roundKeys(s.K);
    // The 256-byte table is enciphered as 16 blocks of 16 bytes. Each block is two halves of two
    // words; the first eight bytes are read as the right half.
    for (std::size_t block = 0; block < s.D.size(); block += 16) {
        std::uint8_t *p = s.D.data() + block;
        u32 r0 = loadWord(p), r1 = loadWord(p + 4), l0 = loadWord(p + 8), l1 = loadWord(p + 12);
        // Each of the eight rounds gets its function from the right half and round-key words 2r
        // and 2r+1. The function's output is XORed into the left half, and then the halves trade
        // places.
        for (int r = 0; r < 8; ++r) {
            u32 a = r0, b = rk[2 * r], c = r1, e = rk[2 * r + 1];
            mix(a, b, c, e);
            std::swap(a, c);
            std::swap(b, e);
            mix(a, b, c, e);
            const u32 n0 = l0 ^ a ^ b, n1 = l1 ^ c ^ e;
            l0 = r0;
            l1 = r1;
            r0 = n0;
            r1 = n1;
        }
        // The halves are written back left first, so the block leaves in the opposite half order
        // to the one it was read in.
        storeWord(p, l0);
        storeWord(p + 4, l1);
        storeWord(p + 8, r0);
        storeWord(p + 12, r1);
    }
    // The key is the first eight bytes of the table once every block has been enciphered.
    Key key;
    std::copy_n(s.D.begin(), key.size(), key.begin());
    return key;
}

const Key &profileKey()
{
    // A function-local static, so the digest is computed only on the first call and C++ makes that
    // first initialisation thread-safe.
    static const Key key = passPhraseKey(QByteArrayLiteral("plum"));
    return key;
}

QByteArray decodeBase64(const QByteArray &text)
{
    QByteArray out;
    // Every four characters give at most three bytes; the extra 3 covers a trailing short group.
    out.reserve(text.size() / 4 * 3 + 3);
    u32 bits = 0;
    int have = 0;     // characters of the current group
    int padding = 0;  // "=" seen; only more "=" may follow
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Outside "+" to "z" is the documented failure; the holes inside
        // that range (":", "_", ...) are just as malformed.
        const int v = base64Value(c);
        if (v == -2)
            throw invalidBase64();
        // A "=" is allowed only after at least two characters of its group. Three "=" in a group,
        // or one that opens a group, is refused. A fourth character completes the group without
        // appending bytes; the pending bits are emitted after the loop.
        if (v == -1) {
            if (have < 2)
                throw invalidBase64();
            ++padding;
            if (++have == 4)
                have = 0;
            continue;
        }
        // Once any "=" has been seen, no further data character is accepted, even in a later
        // group. Padding can therefore only end the text.
        if (padding)
            throw invalidBase64();
        bits = (bits << 6) | u32(v);
        if (++have == 4) {
            out.append(char(bits >> 16));
            out.append(char(bits >> 8));
            out.append(char(bits));
            bits = 0;
            have = 0;
        }
    }
    // A short or padded last group: 2 characters give 1 byte, 3 give 2.
    const int chars = padding ? 4 - padding : have;
    if (padding && have != 0)
        throw invalidBase64(); // "xx=" without its closing "="
    if (chars == 2)
        out.append(char(bits >> 4));
    else if (chars == 3) {
        out.append(char(bits >> 10));
        out.append(char(bits >> 2));
    }
    return out;
}

// Each full three bytes gives four characters. A remaining single byte gives two characters plus
// "==", and a remaining pair gives three plus "=". For example, 4 bytes become 4 + 4 = 8
// characters, which matches the reserved size.
QByteArray encodeBase64(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    qsizetype n = bytes.size(), at = 0;
    for (; at + 3 <= n; at += 3) {
        const u32 v = u32(p[at]) << 16 | u32(p[at + 1]) << 8 | p[at + 2];
        for (int shift : {18, 12, 6, 0})
            out.append(kAlphabet[(v >> shift) & 63]);
    }
    if (n - at == 1) {
        const u32 v = u32(p[at]) << 16;
        out.append(kAlphabet[(v >> 18) & 63]).append(kAlphabet[(v >> 12) & 63]).append("==");
    } else if (n - at == 2) {
        const u32 v = u32(p[at]) << 16 | u32(p[at + 1]) << 8;
        out.append(kAlphabet[(v >> 18) & 63]).append(kAlphabet[(v >> 12) & 63]).append(kAlphabet[(v >> 6) & 63]).append('=');
    }
    return out;
}

QByteArray desEcb(const Key &key, const QByteArray &data, bool encipher)
{
    des_ctx ctx;
    // Nettle reports weak keys but schedules them all the same; any key
    // deciphers as plain DES would.
    des_set_key(&ctx, key.data());
    // Rounded down to whole blocks, because Nettle's DES calls need a length that is a multiple of
    // eight: 13 bytes are treated as 8.
    const qsizetype whole = data.size() / DES_BLOCK_SIZE * DES_BLOCK_SIZE;
    QByteArray out(whole, Qt::Uninitialized);
    const auto *src = reinterpret_cast<const std::uint8_t *>(data.constData());
    auto *dst = reinterpret_cast<std::uint8_t *>(out.data());
    if (whole > 0) {
        if (encipher)
            des_encrypt(&ctx, std::size_t(whole), dst, src);
        else
            des_decrypt(&ctx, std::size_t(whole), dst, src);
    }
    return out;
}

QByteArray decipher(const QByteArray &line, const Key &key)
{
    const QByteArray cipher = decodeBase64(line);
    if (cipher.size() < DES_BLOCK_SIZE)
        throw invalidFormat();
    QByteArray plain = desEcb(key, cipher, false);
    // plain is never empty here, since at least eight bytes were decoded. Its last byte counts the
    // text bytes in the last block, 0 to 7.
    const int count = static_cast<std::uint8_t>(plain.back());
    if (count > 7)
        throw invalidFormat();
    // Drops the whole last block and adds back count bytes: 16 bytes with count 3 leave 8 + 3 =
    // 11.
    plain.truncate(plain.size() - DES_BLOCK_SIZE + count);
    return plain;
}

QByteArray encipher(const QByteArray &plain, const Key &key)
{
    // For 11 bytes the count is 3, so 4 zero bytes and the count byte follow, making 16. The
    // result is always a whole number of blocks.
    const qsizetype count = plain.size() % DES_BLOCK_SIZE;
    QByteArray blocks = plain;
    blocks.append(QByteArray(DES_BLOCK_SIZE - 1 - count, '\0'));
    blocks.append(char(count));
    return encodeBase64(desEcb(key, blocks, true));
}

} // namespace ProfileCipher
