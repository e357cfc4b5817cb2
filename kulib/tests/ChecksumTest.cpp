/*
 * Checks CRC-32, MD4 and MD5 against results obtained outside the library: published digests, zlib
 * for the CRC, and plain reference versions of the two digests. A reference runs PadToWords, then
 * its rounds, then WordsToDigest, while MD4Of and MD5Of push the same bytes through Init, one
 * Update per chunk and Final; both routes must give the same 16 bytes. Random data comes from
 * fixed seeds, so a failing length can be repeated. Other tests cover the state of a context, the
 * carry in its bit count, and empty, null or negative lengths. The fixture clears testCommon first
 * because some tests count its warnings.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kulib/hashing/CRC32.h"
#include "kulib/hashing/MD4.h"
#include "kulib/hashing/MD5.h"
#include "tests/support/TestCommon.h"

namespace {

using Digest = std::vector<unsigned char>;

// Writes the high half of each byte first and in lower case, as the published digests are written:
// 0x1F becomes "1f".
std::string Hex(const unsigned char* d, size_t n) {
	static const char digits[] = "0123456789abcdef";
	std::string s;
	for (size_t i = 0; i < n; i++) {
		s += digits[d[i] >> 4];
		s += digits[d[i] & 15];
	}
	return s;
}

// Needs the 32 hex digits of a 16-byte digest. Byte b of word w starts at digit (w * 4 + b) * 2
// and goes to bits 8 * b, so the first byte is the lowest: "31d6cfe0" is read as 0xE0CFD631.
uint32_t FoldHex(const std::string& hex) {
	uint32_t fold = 0;
	for (int w = 0; w < 4; w++) {
		uint32_t word = 0;
		for (int b = 0; b < 4; b++) {
			word |= static_cast<uint32_t>(std::stoul(hex.substr((w * 4 + b) * 2, 2), nullptr, 16)) << (8 * b);
		}
		fold ^= word;
	}
	return fold;
}

// ---- independent references: whole message padded up front, rounds driven by tables ----

uint32_t Rol(uint32_t x, int n) {
	// n must lie between 1 and 31, because a shift by the full 32 bits is undefined; the shift
	// tables below stay within that.
	return (x << n) | (x >> (32 - n));
}

// Appends 0x80, zeros up to 56 bytes past a multiple of 64, and the 8-byte length, so the result
// is whole 16-word blocks. A 55-byte message needs no zeros and fits one block; at 56 bytes the
// length no longer fits and a second block is added.
std::vector<uint32_t> PadToWords(const unsigned char* data, size_t len) {
	std::vector<unsigned char> m(data, data + len);
	m.push_back(0x80);
	while (m.size() % 64 != 56) {
		m.push_back(0);
	}
	// The length counts the bits of the message alone, without the padding, and is stored low byte
	// first.
	const uint64_t bits = static_cast<uint64_t>(len) * 8;
	for (int i = 0; i < 8; i++) {
		m.push_back(static_cast<unsigned char>(bits >> (8 * i)));
	}
	std::vector<uint32_t> words(m.size() / 4);
	for (size_t i = 0; i < words.size(); i++) {
		// The top byte is widened before its shift: as a plain int, a byte of 0x80 or more moved
		// up by 24 would overflow into the sign.
		words[i] = m[4 * i] | m[4 * i + 1] << 8 | m[4 * i + 2] << 16 | static_cast<uint32_t>(m[4 * i + 3]) << 24;
	}
	return words;
}

// The inverse of the word loading in PadToWords: each word gives its low byte first.
Digest WordsToDigest(const uint32_t h[4]) {
	Digest d;
	for (int i = 0; i < 4; i++) {
		for (int b = 0; b < 4; b++) {
			d.push_back(static_cast<unsigned char>(h[i] >> (8 * b)));
		}
	}
	return d;
}

Digest ReferenceMD5(const unsigned char* data, size_t len) {
	static const int shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
	uint32_t k[64];
	for (int i = 0; i < 64; i++) {
		// The table is computed from the sine of 1 to 64 radians, scaled by 2^32 and cut to an
		// integer, rather than copied in; the first entry comes out as 0xD76AA478.
		k[i] = static_cast<uint32_t>(std::floor(std::fabs(std::sin(static_cast<double>(i + 1))) * 4294967296.0));
	}
	uint32_t h[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
	const std::vector<uint32_t> w = PadToWords(data, len);
	for (size_t blk = 0; blk < w.size(); blk += 16) {
		uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
		for (int i = 0; i < 64; i++) {
			uint32_t f;
			int g;
			// Each group of 16 steps has its own mixing function and its own walk over the block's
			// words: in order, then 1, 6, 11, 0, then 5, 8, 11, 14, then 0, 7, 14, 5, and so on.
			// Every walk visits all 16 words once.
			switch (i / 16) {
				case 0:
					f = (b & c) | (~b & d);
					g = i;
					break;
				case 1:
					f = (d & b) | (~d & c);
					g = (5 * i + 1) % 16;
					break;
				case 2:
					f = b ^ c ^ d;
					g = (3 * i + 5) % 16;
					break;
				default:
					f = c ^ (b | ~d);
					g = (7 * i) % 16;
					break;
			}
			// The old d is saved because it becomes a at the end, and a is replaced last because
			// the new b is still computed from it.
			const uint32_t t = d;
			d = c;
			c = b;
			b = b + Rol(a + f + k[i] + w[blk + g], shifts[i / 16][i % 4]);
			a = t;
		}
		// The block's result is added to the state it started from, modulo 2^32, and that sum is
		// what the next block starts with.
		h[0] += a, h[1] += b, h[2] += c, h[3] += d;
	}
	return WordsToDigest(h);
}

Digest ReferenceMD4(const unsigned char* data, size_t len) {
	static const int shifts[3][4] = {{3, 7, 11, 19}, {3, 5, 9, 13}, {3, 9, 11, 15}};
	// The word order of the third round is the step number with its four bits reversed: step 1
	// takes word 8, step 3 takes word 12.
	static const int order3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
	uint32_t h[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
	const std::vector<uint32_t> w = PadToWords(data, len);
	for (size_t blk = 0; blk < w.size(); blk += 16) {
		uint32_t v[4] = {h[0], h[1], h[2], h[3]};  // a, b, c, d
		for (int i = 0; i < 48; i++) {
			const int round = i / 16;
			// registers rotate a, d, c, b through the steps
			const int ai = (4 - i % 4) % 4;
			// The values stay in place and only their roles move. At step 1 ai is 3, so v[3] is
			// updated from v[0], v[1] and v[2]. It has to be a reference, or the result of the
			// step would be lost.
			uint32_t& a = v[ai];
			const uint32_t b = v[(ai + 1) % 4], c = v[(ai + 2) % 4], d = v[(ai + 3) % 4];
			uint32_t f, x, add;
			const int j = i % 16;
			if (round == 0) {
				f = (b & c) | (~b & d), x = w[blk + j], add = 0;
			} else if (round == 1) {
				// The second round reads the block by columns of a 4 by 4 grid: words 0, 4, 8, 12,
				// then 1, 5, 9, 13.
				f = (b & c) | (b & d) | (c & d), x = w[blk + (j % 4) * 4 + j / 4], add = 0x5A827999;
			} else {
				f = b ^ c ^ d, x = w[blk + order3[j]], add = 0x6ED9EBA1;
			}
			a = Rol(a + f + x + add, shifts[round][i % 4]);
		}
		for (int r = 0; r < 4; r++) {
			h[r] += v[r];
		}
	}
	return WordsToDigest(h);
}

// The two lists run in parallel, one length for each chunk. One entry hashes the message in a
// single Update; several test that the context keeps a partly filled block between calls.
Digest MD4Of(const std::vector<const unsigned char*>& chunks, const std::vector<size_t>& lengths) {
	MD4_CTX ctx;
	MD4_Init(&ctx);
	for (size_t i = 0; i < chunks.size(); i++) {
		MD4_Update(&ctx, chunks[i], static_cast<uint32_t>(lengths[i]));
	}
	Digest d(16);
	MD4_Final(&ctx, d.data());
	return d;
}

// The MD5 counterpart of MD4Of, with the same rules for the lists; here the length is passed on
// without narrowing.
Digest MD5Of(const std::vector<const unsigned char*>& chunks, const std::vector<size_t>& lengths) {
	MD5_CTX ctx;
	MD5_Init(&ctx);
	for (size_t i = 0; i < chunks.size(); i++) {
		MD5_Update(&ctx, chunks[i], lengths[i]);
	}
	Digest d(16);
	MD5_Final(&ctx, d.data());
	return d;
}

class Checksum : public ::testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
};

// ---- published vectors ----

TEST_F(Checksum, PublishedVectors) {
	struct Case {
		const char* text;
		uint32_t crc;
		const char* md4;
		const char* md5;
	};
	// Eighty characters run past one 64-byte block, so this row needs a second one even before
	// padding. The 62-character row reaches a second block through the padding alone.
	const std::string digits80 = std::string("1234567890") + "1234567890" + "1234567890" + "1234567890" + "1234567890" +
	                             "1234567890" + "1234567890" + "1234567890";
	const Case cases[] = {
	    {"", 0x00000000u, "31d6cfe0d16ae931b73c59d7e0c089c0", "d41d8cd98f00b204e9800998ecf8427e"},
	    {"a", 0xE8B7BE43u, "bde52cb31de33e46245e05fbdbd6fb24", "0cc175b9c0f1b6a831c399e269772661"},
	    {"abc", 0x352441C2u, "a448017aaf21d8525fc10ae87aa6729d", "900150983cd24fb0d6963f7d28e17f72"},
	    {"message digest", 0x20159D7Fu, "d9130a8164549fe818874806e1c7014b", "f96b697d7cb7938d525a2f31aaf161d0"},
	    {"abcdefghijklmnopqrstuvwxyz", 0x4C2750BDu, "d79e1c308aa5bbcdeea8ed63df412da9",
	     "c3fcd3d76192e4007dfb496cca67e13b"},
	    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 0x1FC2E6D2u,
	     "043f8582f241db351ce627e153e7f0e4", "d174ab98d277d9f5a5611c2c9f419d9f"},
	    {digits80.c_str(), 0x7CA94A72u, "e33b4ddc9c38f2199c3e7b164fcc0536", "57edf4a22be3c955ac49da2e2107b67a"},
	};
	for (const Case& c : cases) {
		const auto* p = reinterpret_cast<const unsigned char*>(c.text);
		// strlen leaves out the terminator, which is not part of the published messages.
		const size_t n = strlen(c.text);
		EXPECT_EQ(CRC32_BlockChecksum(p, static_cast<int>(n)), c.crc) << '"' << c.text << '"';
		EXPECT_EQ(Hex(MD4Of({p}, {n}).data(), 16), c.md4) << '"' << c.text << '"';
		EXPECT_EQ(Hex(MD5Of({p}, {n}).data(), 16), c.md5) << '"' << c.text << '"';
		// the folds are the XOR of the digest's little-endian words
		EXPECT_EQ(MD4_BlockChecksum(p, static_cast<int>(n)), FoldHex(c.md4)) << '"' << c.text << '"';
		EXPECT_EQ(MD5_BlockChecksum(p, n), FoldHex(c.md5)) << '"' << c.text << '"';
	}
	EXPECT_EQ(CRC32_BlockChecksum("123456789", 9), 0xCBF43926u);
	// Literal folds check the library independently of FoldHex. The top byte for MD4 is 0x7A ^
	// 0x52 ^ 0xE8 ^ 0x9D = 0x5D.
	EXPECT_EQ(MD4_BlockChecksum("abc", 3), 0x5DA10E2Eu);
	EXPECT_EQ(MD5_BlockChecksum("abc", 3), 0x275FA452u);
	EXPECT_TRUE(testCommon.warnings.empty());
}

// Recomputes each entry by shifting its index right eight times and applying the polynomial
// whenever a one bit falls out. Index 128 loses its only bit at the eighth step, so that entry is
// the polynomial itself.
TEST_F(Checksum, CrcTableIsTheReflectedPolynomial) {
	for (uint32_t i = 0; i < 256; i++) {
		uint32_t c = i;
		for (int bit = 0; bit < 8; bit++) {
			c = (c >> 1) ^ ((c & 1) ? 0xEDB88320u : 0u);
		}
		ASSERT_EQ(ku_crctable[i], c) << i;
	}
}

// ---- random buffers of every length, whole and in chunks ----

TEST_F(Checksum, EveryLengthWholeAndInChunksMatchesReferences) {
	constexpr size_t MAX_LEN = 3000;
	std::mt19937 rng(1234);
	// The start offset goes up to 15, so the longest buffer still ends inside the storage.
	std::vector<unsigned char> storage(MAX_LEN + 16);
	for (auto& b : storage) {
		b = static_cast<unsigned char>(rng());
	}
	for (size_t len = 0; len <= MAX_LEN; len++) {
		// vary the start so the wide CRC loop sees every alignment
		const unsigned char* data = storage.data() + len % 16;

		const uint32_t zlibCrc = static_cast<uint32_t>(crc32(0L, data, static_cast<uInt>(len)));
		ASSERT_EQ(CRC32_BlockChecksum(data, static_cast<int>(len)), zlibCrc) << len;

		// a random split into chunks, empty chunks included
		std::vector<const unsigned char*> chunks;
		std::vector<size_t> lengths;
		// The second condition gives length zero one empty chunk instead of none. An empty chunk
		// does not advance the position, so the loop just draws again. Chunks run up to 69 bytes,
		// or up to 199 for about one draw in four, and so fall on both sides of the 64-byte block;
		// the minimum trims the last one.
		for (size_t at = 0; at < len || chunks.empty();) {
			const size_t chunk = std::min<size_t>(len - at, rng() % (rng() % 4 == 0 ? 200 : 70));
			chunks.push_back(data + at);
			lengths.push_back(chunk);
			at += chunk;
		}
		uint32_t crc;
		CRC32_InitChecksum(crc);
		for (size_t i = 0; i < chunks.size(); i++) {
			// One-byte chunks go through the single-byte call, so both kinds of update are mixed
			// on the same running register.
			if (lengths[i] == 1) {
				CRC32_Update(crc, *chunks[i]);
			} else {
				CRC32_UpdateChecksum(crc, chunks[i], static_cast<int>(lengths[i]));
			}
		}
		CRC32_FinishChecksum(crc);
		ASSERT_EQ(crc, zlibCrc) << len;

		// The reference is computed once per length and compared twice, so a failure in only the
		// chunked check points at the buffering between updates.
		const Digest md4 = ReferenceMD4(data, len);
		ASSERT_EQ(MD4Of({data}, {len}), md4) << len;
		ASSERT_EQ(MD4Of(chunks, lengths), md4) << len << " in " << chunks.size() << " chunks";

		const Digest md5 = ReferenceMD5(data, len);
		ASSERT_EQ(MD5Of({data}, {len}), md5) << len;
		ASSERT_EQ(MD5Of(chunks, lengths), md5) << len << " in " << chunks.size() << " chunks";
	}
}

// The block functions take the folding path where the processor has it; the
// table path must agree on its own, for the hosts that lack it.
TEST_F(Checksum, BothCrcPathsMatchZlibFromAnyRegister) {
	std::mt19937 rng(4321);
	std::vector<unsigned char> storage(1200 + 16);
	for (auto& b : storage) {
		b = static_cast<unsigned char>(rng());
	}
	for (size_t len = 0; len <= 1200; len++) {
		// Since 7 and 16 share no factor, any 16 lengths in a row use all 16 start offsets.
		const unsigned char* data = storage.data() + (len * 7) % 16;
		// These functions take the raw register, so a random start also covers continuing from an
		// earlier piece of data, not just a fresh checksum.
		const uint32_t start = static_cast<uint32_t>(rng());
		// zlib takes and returns the inverted register
		const uint32_t expect = ~static_cast<uint32_t>(crc32(~start, data, static_cast<uInt>(len)));
		ASSERT_EQ(kuCRC32Paths::Portable(start, data, len), expect) << len;
		ASSERT_EQ(kuCRC32Paths::Wide(start, data, len), expect) << len;
	}
	// Placed after the loop so that the comparisons run on every host; the skip only records that
	// the wide path was not exercised.
	if (!kuCRC32Paths::HasWide()) {
		GTEST_SKIP() << "no carry-less multiply on this processor; only the table path was checked";
	}
}

TEST_F(Checksum, CrcByteAtATimeEqualsBlock) {
	std::mt19937 rng(99);
	std::vector<unsigned char> data(777);
	for (auto& b : data) {
		b = static_cast<unsigned char>(rng());
	}
	uint32_t crc;
	// The register starts with all bits set and has to go through CRC32_FinishChecksum before it
	// equals the block result.
	CRC32_InitChecksum(crc);
	EXPECT_EQ(crc, 0xFFFFFFFFu);
	for (unsigned char b : data) {
		CRC32_Update(crc, b);
	}
	CRC32_FinishChecksum(crc);
	EXPECT_EQ(crc, CRC32_BlockChecksum(data.data(), static_cast<int>(data.size())));
}

// ---- contexts ----

TEST_F(Checksum, FinalZeroesTheContext) {
	MD4_CTX md4;
	MD4_Init(&md4);
	MD4_Update(&md4, reinterpret_cast<const unsigned char*>("secret"), 6);
	unsigned char digest[16];
	MD4_Final(&md4, digest);
	MD5_CTX md5;
	MD5_Init(&md5);
	MD5_Update(&md5, reinterpret_cast<const unsigned char*>("secret"), 6);
	MD5_Final(&md5, digest);
	// Serves both comparisons, so MD4_CTX must not be larger than MD5_CTX.
	const unsigned char zero[sizeof(MD5_CTX)] = {};
	EXPECT_EQ(memcmp(&md4, zero, sizeof(md4)), 0);
	EXPECT_EQ(memcmp(&md5, zero, sizeof(md5)), 0);
}

TEST_F(Checksum, BitCountCarriesIntoHighWord) {
	// A message past 512 MiB overflows the low word of the bit count; start
	// the count just below that instead of feeding that much data.
	const unsigned char bytes[3] = {1, 2, 3};
	MD4_CTX md4;
	MD4_Init(&md4);
	// Three bytes add 24 bits: 0xFFFFFFF8 + 24 is 2^32 + 16, which leaves 16 in the low word and
	// carries one.
	md4.count[0] = 0xFFFFFFF8u;
	MD4_Update(&md4, bytes, 3);
	EXPECT_EQ(md4.count[0], 16u);
	EXPECT_EQ(md4.count[1], 1u);

	MD5_CTX md5;
	MD5_Init(&md5);
	md5.count[0] = 0xFFFFFFF8u;
	// Starting the high word at 7 shows that the carry is added to it rather than stored over it.
	md5.count[1] = 7;
	MD5_Update(&md5, bytes, 3);
	EXPECT_EQ(md5.count[0], 16u);
	EXPECT_EQ(md5.count[1], 8u);
}

// A null pointer is accepted with length zero, and the results are those of the empty message. For
// the CRC that is 0, the initial all-ones register inverted.
TEST_F(Checksum, EmptyAndNullInputsChangeNothing) {
	uint32_t crc;
	CRC32_InitChecksum(crc);
	CRC32_UpdateChecksum(crc, nullptr, 0);
	CRC32_FinishChecksum(crc);
	EXPECT_EQ(crc, 0u);
	EXPECT_EQ(CRC32_BlockChecksum(nullptr, 0), 0u);
	EXPECT_EQ(MD4_BlockChecksum(nullptr, 0), FoldHex("31d6cfe0d16ae931b73c59d7e0c089c0"));
	EXPECT_EQ(MD5_BlockChecksum(nullptr, 0), FoldHex("d41d8cd98f00b204e9800998ecf8427e"));
	EXPECT_TRUE(testCommon.warnings.empty());
}

// A negative length raises the assertion named in each scope, and the result is then that of an
// empty message. Each report also lands in testCommon.warnings, hence two entries at the end.
TEST_F(Checksum, NegativeLengthIsReportedAndReadsNothing) {
	const char data[4] = {'a', 'b', 'c', 'd'};
	{
		kuExpectAssert expect("len >= 0");
		EXPECT_EQ(CRC32_BlockChecksum(data, -1), 0u);
	}
	{
		kuExpectAssert expect("length >= 0");
		EXPECT_EQ(MD4_BlockChecksum(data, -5), FoldHex("31d6cfe0d16ae931b73c59d7e0c089c0"));
	}
	ASSERT_EQ(testCommon.warnings.size(), 2u);
	EXPECT_NE(testCommon.warnings[0].find("ASSERTION FAILED"), std::string::npos);
}

}  // namespace
