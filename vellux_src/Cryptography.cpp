/*
 * Computes MD5 digests. md5_init sets the chaining state; md5_append counts bits, feeds whole
 * 64-byte blocks to md5_process and keeps any remainder in state->buf; md5_finish pads, appends
 * the bit length and writes the 16-byte digest. The calls must go init, any number of appends,
 * then finish once. Cryptography::md5 runs that sequence over a C string and returns 32 lowercase
 * hex characters in a new[] array that the caller frees with delete[].
 */
#include "Cryptography.h"

#include <climits>
#include <cstring>

#include "BinaryFile.h"

namespace {

// floor(|sin(i + 1)| * 2^32), one per step.
const uint32_t SINE_TABLE[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee,
    0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be,
    0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa,
    0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c,
    0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05,
    0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039,
    0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1,
    0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Rotation amounts: four per round.
const unsigned SHIFTS[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

uint32_t rotateLeft(uint32_t x, unsigned n) {
    // n comes from SHIFTS and always lies between 4 and 23, so neither shift is by 32 bits.
    return (x << n) | (x >> (32 - n));
}

uint64_t bitCount(const md5_state_s* state) {
    // count holds the message length in bits as two 32-bit halves, with the low half in count[0].
    return static_cast<uint64_t>(state->count[1]) << 32 | state->count[0];
}

} // namespace

void md5_init(md5_state_s* state) {
    state->count[0] = 0;
    state->count[1] = 0;
    state->abcd[0] = 0x67452301;
    state->abcd[1] = 0xefcdab89;
    state->abcd[2] = 0x98badcfe;
    state->abcd[3] = 0x10325476;
}

void md5_process(md5_state_s* state, const unsigned char block[64]) {
    uint32_t words[16];
    for (int i = 0; i < 16; i++) {
        // The block is read as sixteen little-endian words, as MD5 specifies.
        words[i] = decodeLittleEndian<uint32_t>(block + 4 * i);
    }
    uint32_t a = state->abcd[0];
    uint32_t b = state->abcd[1];
    uint32_t c = state->abcd[2];
    uint32_t d = state->abcd[3];
    for (unsigned step = 0; step < 64; step++) {
        const unsigned round = step / 16;
        uint32_t mixed;
        unsigned word;
        switch (round) {
        // Each round of 16 steps has its own mixing function and word order: step 17 uses word
        // (5*17+1) mod 16 = 6, step 33 uses (3*33+5) mod 16 = 8, and step 49 uses 7*49 mod 16 = 7.
        case 0: mixed = (b & c) | (~b & d); word = step; break;
        case 1: mixed = (b & d) | (c & ~d); word = (5 * step + 1) % 16; break;
        case 2: mixed = b ^ c ^ d; word = (3 * step + 5) % 16; break;
        default: mixed = c ^ (b | ~d); word = (7 * step) % 16; break;
        }
        const uint32_t rotated = rotateLeft(a + mixed + words[word] + SINE_TABLE[step], SHIFTS[round][step % 4]);
        // The four registers rotate one place each step, and only b takes the new value.
        a = d;
        d = c;
        c = b;
        b += rotated;
    }
    // The block's result is added to the chaining values, not assigned.
    state->abcd[0] += a;
    state->abcd[1] += b;
    state->abcd[2] += c;
    state->abcd[3] += d;
}

void md5_append(md5_state_s* state, const unsigned char* data, int byteCount) {
    if (byteCount <= 0) {
        return;
    }
    // These are the bytes already waiting in buf, found from the count before this append: after
    // 70 bytes the count is 560 bits, and 6 bytes wait.
    size_t buffered = (state->count[0] >> 3) & 63;
    // The 64-bit sum carries from count[0] into count[1].
    const uint64_t bits = bitCount(state) + static_cast<uint64_t>(byteCount) * 8;
    state->count[0] = static_cast<uint32_t>(bits);
    state->count[1] = static_cast<uint32_t>(bits >> 32);

    size_t left = static_cast<size_t>(byteCount);
    if (buffered > 0) {
        const size_t copied = left < 64 - buffered ? left : 64 - buffered;
        std::memcpy(state->buf + buffered, data, copied);
        data += copied;
        left -= copied;
        buffered += copied;
        // Not enough to fill the block, so everything stays in buf until a later append.
        if (buffered < 64) {
            return;
        }
        md5_process(state, state->buf);
    }
    for (; left >= 64; data += 64, left -= 64) {
        md5_process(state, data);
    }
    // The remaining 0 to 63 bytes wait in buf for the next append or for finish.
    std::memcpy(state->buf, data, left);
}

void md5_finish(md5_state_s* state, unsigned char digest[16]) {
    static const unsigned char PADDING[64] = {0x80};
    unsigned char length[8];
    // The length is taken before padding because md5_append adds the padding to the count.
    const uint64_t bits = bitCount(state);
    encodeLittleEndian(bits, length);
    const int buffered = static_cast<int>((state->count[0] >> 3) & 63);
    // PADDING is 0x80 followed by zeros. It brings the data to byte 56 of a block so that the
    // 8-byte length completes it: 10 buffered bytes get 46 padding bytes, while 60 get 60,
    // reaching byte 56 of the next block.
    md5_append(state, PADDING, (buffered < 56 ? 56 : 120) - buffered);
    md5_append(state, length, 8);
    for (int i = 0; i < 4; i++) {
        encodeLittleEndian(state->abcd[i], digest + 4 * i);
    }
}

char* Cryptography::md5(const char* text) {
    const size_t length = std::strlen(text);
    // An empty text gives an empty string rather than a digest.
    if (length == 0) {
        return new char[1]{'\0'};
    }
    md5_state_s state;
    md5_init(&state);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    for (size_t left = length; left > 0;) {
        // md5_append takes an int count, so longer texts go in pieces of at most INT_MAX bytes.
        const int chunk = static_cast<int>(left < INT_MAX ? left : INT_MAX);
        md5_append(&state, bytes, chunk);
        bytes += chunk;
        left -= static_cast<size_t>(chunk);
    }
    unsigned char digest[16];
    md5_finish(&state, digest);

    static const char HEX_DIGITS[] = "0123456789abcdef";
    char* const hex = new char[33];
    for (int i = 0; i < 16; i++) {
        // The high nibble comes first, so byte 0xa5 becomes "a5".
        hex[2 * i] = HEX_DIGITS[digest[i] >> 4];
        hex[2 * i + 1] = HEX_DIGITS[digest[i] & 15];
    }
    hex[32] = '\0';
    return hex;
}
