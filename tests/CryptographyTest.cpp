/*
 * Tests the MD5 code along two paths. One is Cryptography::md5, which takes a zero-ended string
 * and returns a hex string the caller frees. The other is md5_init, md5_append and md5_finish fed
 * in pieces. Fixed digests of short texts are checked first. Texts of every length up to 200 are
 * then matched against the system's md5sum tool. Appends of zero or negative length are also
 * covered.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "Cryptography.h"
#include "TestFiles.h"

namespace {

// Writes two hex digits per byte. Each snprintf of size 3 ends with a zero that the next byte
// overwrites, so the final zero at hex[32] ends the string.
std::string hexOf(const unsigned char digest[16]) {
    char hex[33];
    for (int i = 0; i < 16; i++) {
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    }
    return hex;
}

// Feeds the text in pieces of pieceSize bytes, the last one possibly shorter. On empty text no
// append runs, so only init and finish shape the digest.
std::string digestInPieces(const std::string& text, int pieceSize) {
    md5_state_s state;
    md5_init(&state);
    for (size_t at = 0; at < text.size(); at += static_cast<size_t>(pieceSize)) {
        const std::string piece = text.substr(at, static_cast<size_t>(pieceSize));
        md5_append(&state, reinterpret_cast<const unsigned char*>(piece.data()), static_cast<int>(piece.size()));
    }
    unsigned char digest[16];
    md5_finish(&state, digest);
    return hexOf(digest);
}

std::string md5Text(const std::string& text) {
    // The returned array belongs to the caller and is released here through unique_ptr<char[]>.
    const std::unique_ptr<char[]> hex(Cryptography::md5(text.c_str()));
    return hex.get();
}

// A text of the given length without zero bytes, with bytes above 127.
std::string sampleText(size_t length) {
    std::string text;
    for (size_t i = 0; i < length; i++) {
        // Each byte lies in 1..255, so c_str() carries the whole text to md5. For length 3, byte 0
        // is (0 + 3) % 255 + 1 = 4.
        text += static_cast<char>((i * 37 + length) % 255 + 1);
    }
    return text;
}

// Digests computed by the system's md5sum, by file name.
std::map<std::string, std::string> md5sumOf(const std::string& folder) {
    std::map<std::string, std::string> digests;
    // Runs md5sum on every file of the folder through the shell and reads back hex-and-name pairs.
    // If popen fails, the map stays empty and the caller's size check fails.
    FILE* const output = popen(("cd '" + folder + "' && md5sum *").c_str(), "r");
    char hex[33];
    char name[256];
    while (output != nullptr && std::fscanf(output, "%32s %255s", hex, name) == 2) {
        digests[name] = hex;
    }
    if (output != nullptr) {
        pclose(output);
    }
    return digests;
}

} // namespace

TEST(CryptographyTest, RfcTestSuiteDigests) {
    const std::pair<std::string, std::string> cases[] = {
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(md5Text(c.first), c.second) << c.first;
    }
    // The piecewise path still produces a digest for empty text, unlike md5Text, as the next test
    // shows.
    EXPECT_EQ(digestInPieces("", 1), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(CryptographyTest, EmptyTextGivesTheEmptyText) {
    // Cryptography::md5 on an empty text returns an empty string rather than a digest.
    EXPECT_EQ(md5Text(""), "");
}

TEST(CryptographyTest, MatchesMd5sumForEveryLengthUpTo200) {
    const testfiles::TempDir dir;
    for (size_t length = 0; length <= 200; length++) {
        testfiles::writeFile(dir.file(std::to_string(length)), sampleText(length));
    }
    const std::map<std::string, std::string> expected = md5sumOf(dir.path());
    ASSERT_EQ(expected.size(), 201u);
    for (size_t length = 0; length <= 200; length++) {
        const std::string text = sampleText(length);
        const std::string& digest = expected.at(std::to_string(length));
        // Length 0 is left to the piecewise path, since md5Text gives an empty string there.
        if (length > 0) {
            EXPECT_EQ(md5Text(text), digest) << length;
        }
        // Piece sizes around 56 and 64 bytes put piece ends at the MD5 block size and at the point
        // where the padding needs an extra block; lengths up to 200 span several blocks.
        for (const int pieceSize : {1, 7, 55, 56, 63, 64, 65}) {
            EXPECT_EQ(digestInPieces(text, pieceSize), digest) << length << " in pieces of " << pieceSize;
        }
    }
}

TEST(CryptographyTest, AppendingNothingChangesNothing) {
    md5_state_s state;
    md5_init(&state);
    const unsigned char abc[] = {'a', 'b', 'c'};
    md5_append(&state, abc, 0);
    // A negative length adds nothing, like zero: the digest equals that of the three bytes alone.
    md5_append(&state, abc, -5);
    md5_append(&state, abc, 3);
    md5_append(&state, nullptr, 0);
    unsigned char digest[16];
    md5_finish(&state, digest);
    EXPECT_EQ(hexOf(digest), "900150983cd24fb0d6963f7d28e17f72");
}
