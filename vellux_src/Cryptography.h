#ifndef VELLUX_CRYPTOGRAPHY_H
#define VELLUX_CRYPTOGRAPHY_H

#include <cstdint>

// The running state of one MD5 digest (RFC 1321).
struct md5_state_s {
    uint32_t count[2];        // message length in bits, low word first
    uint32_t abcd[4];         // chaining words A, B, C, D
    unsigned char buf[64];    // input not yet processed
};

void md5_init(md5_state_s* state);
// Adds byteCount bytes; a count of 0 or less adds nothing.
void md5_append(md5_state_s* state, const unsigned char* data, int byteCount);
// Pads the message, appends its bit length and writes the 16 digest bytes.
void md5_finish(md5_state_s* state, unsigned char digest[16]);
// The compression of one 64-byte block into the chaining words.
void md5_process(md5_state_s* state, const unsigned char block[64]);

class Cryptography {
public:
    // The MD5 digest of text as 32 lower-case hexadecimal digits, in a new
    // array the caller deletes; the empty text gives a new empty text.
    static char* md5(const char* text);
};

#endif
