/*
 * Checks that text packed with the fixed frequency table comes back byte for byte. The code tables
 * are built once for the suite, and RoundTrip packs into a buffer sized for the longest code,
 * unpacks and compares the sizes both directions report.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "framework/decls/DeclManagerLocal.h"
#include "tests/support/TestCommon.h"

namespace {

class DeclHuffman : public testing::Test {
protected:
	static void SetUpTestSuite() { SetupHuffman(); }
	static void TearDownTestSuite() { ShutdownHuffman(); }

	static std::string RoundTrip(const std::string& text, int* packedSize = nullptr) {
		// Worst case: 22 bits round up to (22 + 7) / 8 = 3 bytes a character. The extra byte keeps
		// the buffer non-empty for the empty text.
		std::vector<uint8_t> packed(text.size() * ((HuffmanMaxBits() + 7) / 8) + 1);
		const int size = HuffmanCompressText(text.data(), (int)text.size(), packed.data(), (int)packed.size());
		if (packedSize != nullptr) {
			*packedSize = size;
		}
		// Filled with 'x' so that a terminator found at the end must have been written by the
		// decoder.
		std::string out(text.size() + 1, 'x');
		EXPECT_EQ(HuffmanDecompressText(&out[0], (int)text.size(), packed.data(), size), size);
		EXPECT_EQ(out[text.size()], '\0');
		out.resize(text.size());
		return out;
	}
};

TEST_F(DeclHuffman, CodeLengths) {
	EXPECT_EQ(HuffmanMaxBits(), 22);
	int64_t sum = 0;
	int ones = 0;
	for (int f : huffmanFrequencies) {
		EXPECT_GE(f, 1);
		sum += f;
		ones += f == 1;
	}
	EXPECT_EQ(sum, 5455267);
	EXPECT_EQ(ones, 160);
}

TEST_F(DeclHuffman, EveryTextRoundTrips) {
	std::string allBytes;
	for (int i = 0; i < 256; i++) {
		allBytes += (char)i;
	}
	const std::string cases[] = {
	    "",
	    "a",
	    std::string(1, '\0'),
	    std::string(100, '\0'),  // the longest code, three bytes of scratch each
	    allBytes,
	    "table t { { 0, 1 } }\n",
	    std::string("\xff\x80\x00\x7f", 4),
	};
	for (const std::string& text : cases) {
		int size = -1;
		EXPECT_EQ(RoundTrip(text, &size), text);
		if (text.empty()) {
			EXPECT_EQ(size, 0);
		}
	}
	// A fixed seed gives the same 200 texts on every run, so a failure can be repeated.
	std::mt19937 random(7);
	for (int n = 0; n < 200; n++) {
		std::string text(random() % 3000, '\0');
		for (char& c : text) {
			c = (char)(random() & 0xff);
		}
		ASSERT_EQ(RoundTrip(text), text);
	}
}

// Text drawn from the table's own distribution codes to about 5.1 bits a character.
TEST_F(DeclHuffman, RatioOnALargeGeneratedSet) {
	std::discrete_distribution<int> bytes(std::begin(huffmanFrequencies), std::end(huffmanFrequencies));
	std::mt19937 random(1);
	int64_t plain = 0;
	int64_t packed = 0;
	for (int n = 0; n < 2000; n++) {
		std::string text(200 + random() % 2000, '\0');
		for (char& c : text) {
			c = (char)bytes(random);
		}
		int size = 0;
		ASSERT_EQ(RoundTrip(text, &size), text);
		plain += text.size();
		packed += size;
	}
	const double ratio = (double)packed / (double)plain;
	// 5.1 of 8 bits is about 0.64, in the middle of the two bounds.
	EXPECT_LT(ratio, 0.66);
	EXPECT_GT(ratio, 0.62);
}

// A compressed text cut short decodes to something, never past its bytes.
TEST_F(DeclHuffman, ShortInputStaysInside) {
	const std::string text = "entityDef x { \"a\" \"b\" }";
	std::vector<uint8_t> packed(text.size() * 3);
	const int size = HuffmanCompressText(text.data(), (int)text.size(), packed.data(), (int)packed.size());
	// A vector of its own, rather than a smaller size passed for the whole, lets a memory checker
	// notice a read past the cut.
	std::vector<uint8_t> cut(packed.begin(), packed.begin() + size / 2);
	std::string out(text.size() + 1, 'x');
	EXPECT_LE(HuffmanDecompressText(&out[0], (int)text.size(), cut.data(), (int)cut.size()), (int)cut.size());
}

}  // namespace
