#include "base/base64.h"
#include "base/md5.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace netbase;
using namespace std::string_literals;

namespace {

struct Pair {
    std::string plain, encoded;
};

TEST(Base64, Rfc4648Vectors) {
    const std::vector<Pair> vectors = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                       {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                       {"foobar", "Zm9vYmFy"}};
    for (const auto& v : vectors) {
        EXPECT_EQ(Base64Encode(v.plain), v.encoded) << v.plain;
        EXPECT_EQ(Base64Encode(v.plain.data(), v.plain.size()), v.encoded) << v.plain;
        EXPECT_EQ(Base64Decode(v.encoded), v.plain) << v.encoded;
    }
}

TEST(Base64, AllByteValuesRoundTrip) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    const std::string encoded = Base64Encode(bytes);
    EXPECT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(encoded.substr(encoded.size() - 4), "/w==");
    EXPECT_EQ(Base64Decode(encoded), bytes);
}

TEST(Base64, LenientDecodeTable) {
    const std::vector<Pair> cases = {
        {"foobar", "Zm9v\r\nYmFy\r\n"},     // line breaks inside and at the end
        {"foobar", " Zm 9v\tYm*Fy "},       // any byte outside the alphabet is skipped
        {"fo", "Zm8"},                      // three characters without padding
        {"f", "Zg"},                        // two characters without padding
        {"foo", "=Zm9v"},                   // a leading "=" is skipped
        {"foo", "Z=m9v"},                   // "=" after the first character is skipped too
        {"f", "Zg==Zm9v"},                  // "=" after the second character ends the text
        {"fo", "Zm8=Zm9v"},                 // and after the third
        {"", "Z"},                          // a lone character yields nothing
        {"", "\x01\x80\xFF"},
        {"foo", "Zm9v\0Zm"s.substr(0, 4)},  // the zero byte has no value
    };
    for (const auto& c : cases) EXPECT_EQ(Base64Decode(c.encoded), c.plain) << c.encoded;
    EXPECT_EQ(Base64Decode("Zm9v\0YmFy"s), "foobar");
    // A "=" that does not directly follow the second character is skipped.
    EXPECT_EQ(Base64Decode("Zg\n=Zm9v"), Base64Decode("ZgZm9v"));
}

TEST(MD5, Rfc1321Suite) {
    const std::vector<Pair> suite = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& v : suite) EXPECT_EQ(MD5HexDigest(v.plain), v.encoded) << v.plain;
}

TEST(MD5, PiecewiseUpdatesMatchOneUpdate) {
    // Lengths around the 56- and 64-byte block edges, fed in uneven pieces.
    for (size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
        std::string text(length, '\0');
        for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>(i * 7 + 3);
        MD5Context context;
        MD5Init(&context);
        for (size_t pos = 0, step = 1; pos < length; pos += step, step = step % 13 + 1) {
            MD5Update(&context, text.data() + pos, std::min(step, length - pos));
        }
        unsigned char digest[16];
        MD5Final(digest, &context);
        EXPECT_EQ(MD5DigestToHex(digest), MD5HexDigest(text)) << length;
    }
    EXPECT_EQ(MD5HexDigest(std::string(1000000, 'a')), "7707d6ae4e027c70eea2a935c2296f21");
}

}  // namespace
