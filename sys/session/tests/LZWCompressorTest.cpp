/*
 * Checks the LZW coder and the zero-run layer above it against byte streams computed elsewhere,
 * then reads those streams back to the input. Small helpers build the input, run a heap-held coder
 * over a buffer and return the bytes, so a test mostly compares vectors. Long inputs are pinned by
 * length and checksum instead of a full listing. Further tests cover state that outlives one coder
 * object, rollback, full buffers, damaged input and reads past the end. The zero-run tests run the
 * layer on plain memory first, then stacked on the LZW coder, where both layers must be ended, the
 * upper one first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kulib/hashing/CRC32.h"
#include "sys/session/LZWCompressor.h"
#include "sys/session/ZeroRunLengthCompressor.h"
#include "tests/support/TestCommon.h"

// Expected streams come from tools/net_lzw_model.py, a separate model of the format.

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromText(const char* text) {
	return Bytes(text, text + strlen(text));
}

// The model's generator: x = x * 1103515245 + 12345, a letter from bits 16 up.
Bytes LcgBytes(int count, uint32_t seed, const char* alphabet) {
	// Unsigned arithmetic wraps at 32 bits, which the generator relies on. With seed 7 the first x
	// is 3429651764, its upper half is 52332, and 52332 % 16 = 12 picks 'm' from
	// "abcdefghijklmnop".
	Bytes out;
	size_t n = strlen(alphabet);
	uint32_t x = seed;
	for (int i = 0; i < count; i++) {
		x = x * 1103515245u + 12345u;
		out.push_back(static_cast<uint8_t>(alphabet[(x >> 16) % n]));
	}
	return out;
}

// The coders are large: keep them off the stack.
struct Coder {
	// Declared before lzw: members are built in order and destroyed in reverse, so the data exists
	// for as long as the coder that points to it.
	lzwCompressionData_t data;
	kuLZWCompressor lzw{&data};
};

Bytes Compress(const Bytes& input, int maxSize = 65536) {
	auto c = std::make_unique<Coder>();
	Bytes out(maxSize);
	c->lzw.Start(out.data(), maxSize);
	for (uint8_t b : input) {
		c->lzw.WriteByte(b);
	}
	// End gives -1 when there is nothing to return, and that becomes an empty vector here. A
	// caller can't tell the two apart, so the test of -1 calls End itself.
	int length = c->lzw.End();
	out.resize(length < 0 ? 0 : length);
	return out;
}

// Everything the stream holds.
Bytes Decompress(Bytes stream) {
	auto c = std::make_unique<Coder>();
	c->lzw.Start(stream.data(), static_cast<int>(stream.size()));
	Bytes out;
	// Passing true lets the loop run into the end without raising the overflow flag. A data byte
	// of 0xff arrives as 255, so only the end is negative.
	for (int b; (b = c->lzw.ReadByte(true)) >= 0;) {
		out.push_back(static_cast<uint8_t>(b));
	}
	return out;
}

// Codes are nine bits here, packed from the low bit up. "aaaa" becomes 97, 256, 97: code 256 means
// "aa" and is used right after the step that defines it. Three codes are 27 bits, hence four
// bytes.
TEST(LZWCompressorTest, StreamsMatchTheModel) {
	struct Case {
		Bytes input;
		Bytes expected;
	} cases[] = {
	    {FromText("a"), {0x61, 0x00}},
	    // the code that is not yet in the dictionary when read
	    {FromText("aaaa"), {0x61, 0x00, 0x86, 0x01}},
	    {FromText("TOBEORNOTTOBEORTOBEORNOT"),
	     {0x54, 0x9e, 0x08, 0x29, 0xf2, 0x44, 0x8a, 0x93, 0x27, 0x54, 0x00, 0x0a, 0x24, 0x98, 0x70, 0x60, 0xc1, 0x83}},
	    {{0x00, 0x01, 0x02, 0xff}, {0x00, 0x02, 0x08, 0xf8, 0x07}},
	};
	for (const Case& c : cases) {
		Bytes stream = Compress(c.input);
		EXPECT_EQ(stream, c.expected);
		EXPECT_EQ(Decompress(stream), c.input);
	}
}

TEST(LZWCompressorTest, LongStreamCrossesDictionaryResetsLikeTheModel) {
	Bytes input = LcgBytes(40000, 7, "abcdefghijklmnop");
	Bytes stream = Compress(input);
	// The length is asserted first, so a stream of the wrong size stops the test before the
	// checksum adds a second, less telling failure.
	ASSERT_EQ(stream.size(), 25092u);
	EXPECT_EQ(CRC32_BlockChecksum(stream.data(), static_cast<int>(stream.size())), 0x20c647e8u);
	EXPECT_EQ(Decompress(stream), input);
}

TEST(LZWCompressorTest, NothingCompressesToMinusOne) {
	auto c = std::make_unique<Coder>();
	uint8_t out[16];
	c->lzw.Start(out, sizeof(out));
	EXPECT_EQ(c->lzw.End(), -1);
}

TEST(LZWCompressorTest, AppendedStreamEqualsOneStream) {
	Bytes input = LcgBytes(40000, 7, "abcdefghijklmnop");
	// Cut before, inside and after the first dictionary reset.
	for (size_t cut : {size_t(1), size_t(1000), size_t(5000), size_t(30000)}) {
		// Allocated apart from the coders because it has to survive the first one: it carries the
		// dictionary and unfinished bits across the cut.
		lzwCompressionData_t* data = new lzwCompressionData_t;
		Bytes out(65536);
		{
			auto first = std::make_unique<kuLZWCompressor>(data);
			// This coder goes out of scope without End. Calling it would flush the partial code
			// and the joined stream would no longer equal one written in a single go.
			first->Start(out.data(), static_cast<int>(out.size()), false);
			for (size_t i = 0; i < cut; i++) {
				first->WriteByte(input[i]);
			}
		}
		auto second = std::make_unique<kuLZWCompressor>(data);
		// The last argument, true, continues from what data holds instead of starting afresh.
		// Buffer and size are the same as before, since the stream goes on in place.
		second->Start(out.data(), static_cast<int>(out.size()), true);
		for (size_t i = cut; i < input.size(); i++) {
			second->WriteByte(input[i]);
		}
		int length = second->End();
		delete data;
		ASSERT_EQ(length, 25092) << "cut at " << cut;
		EXPECT_EQ(CRC32_BlockChecksum(out.data(), length), 0x20c647e8u) << "cut at " << cut;
	}
}

TEST(LZWCompressorTest, RestoreDropsWhatWasWrittenSinceSave) {
	Bytes kept = LcgBytes(3000, 3, "abcdef");
	// The letters share nothing with those of the kept part, so a dictionary entry or output byte
	// that survived Restore would make the stream differ from a plain Compress(kept).
	Bytes dropped = LcgBytes(2000, 4, "uvwxyz");
	auto c = std::make_unique<Coder>();
	Bytes out(65536);
	c->lzw.Start(out.data(), static_cast<int>(out.size()));
	for (uint8_t b : kept) {
		c->lzw.WriteByte(b);
	}
	c->lzw.Save();
	for (uint8_t b : dropped) {
		c->lzw.WriteByte(b);
	}
	c->lzw.Restore();
	int length = c->lzw.End();
	ASSERT_GT(length, 0);
	out.resize(length);
	EXPECT_EQ(out, Compress(kept));
	EXPECT_EQ(Decompress(out), kept);
}

TEST(LZWCompressorTest, OverflowRisesWhileTheFlushStillFits) {
	Bytes input = LcgBytes(20000, 11, "0123456789abcdefghijklmnopqrstuvwxyz");
	// Two is the tightest case: one nine-bit code already fills two bytes.
	for (int maxSize : {2, 3, 7, 64, 1000, 1201}) {
		auto c = std::make_unique<Coder>();
		// Sixteen spare bytes of 0xee lie behind the limit handed to Start, so a write past it
		// changes out[maxSize] without leaving the vector.
		Bytes out(maxSize + 16, 0xee);
		c->lzw.Start(out.data(), maxSize);
		size_t written = 0;
		while (written < input.size() && !c->lzw.IsOverflowed()) {
			// The byte that raises the flag is counted too. It is still part of the stream, and
			// the comparison at the end expects exactly this many bytes back.
			c->lzw.WriteByte(input[written++]);
		}
		ASSERT_TRUE(c->lzw.IsOverflowed()) << maxSize;
		int length = c->lzw.End();
		ASSERT_GT(length, 0) << maxSize;
		ASSERT_LE(length, maxSize);
		EXPECT_EQ(out[maxSize], 0xee) << "wrote past the buffer";
		out.resize(length);
		EXPECT_EQ(Decompress(out), Bytes(input.begin(), input.begin() + written)) << maxSize;
	}
}

TEST(LZWCompressorTest, ReadingPastTheEndSetsOverflowUnlessIgnored) {
	Bytes stream = Compress(FromText("xy"));
	for (bool ignore : {false, true}) {
		auto c = std::make_unique<Coder>();
		c->lzw.Start(stream.data(), static_cast<int>(stream.size()));
		EXPECT_EQ(c->lzw.ReadByte(ignore), 'x');
		EXPECT_EQ(c->lzw.ReadByte(ignore), 'y');
		// "xy" takes two codes, 18 bits in three bytes. The six bits left over are too few for
		// another code, so reading both letters doesn't yet touch the end.
		EXPECT_FALSE(c->lzw.IsOverflowed());
		EXPECT_EQ(c->lzw.ReadByte(ignore), -1);
		EXPECT_EQ(c->lzw.IsOverflowed(), !ignore);
	}
}

// Garbage, and a long stream with its tail scrambled (codes into stale entries
// left from before a reset), must end: no endless chain, nothing past the block.
TEST(LZWCompressorTest, CorruptStreamsEnd) {
	std::vector<Bytes> inputs;
	inputs.push_back(Bytes(3000, 0xff));
	inputs.push_back(LcgBytes(3000, 5, "\x01\x80\xff\x7f\x10"));
	Bytes scrambled = Compress(LcgBytes(40000, 7, "abcdefghijklmnop"));
	Bytes noise = LcgBytes(static_cast<int>(scrambled.size()) - 9000, 9, "\xff\xfe\x80\x7f\x00\x0f\xf0");
	// The first 9000 bytes stay intact, so the reader has built a real dictionary before the noise
	// begins.
	std::copy(noise.begin(), noise.end(), scrambled.begin() + 9000);
	inputs.push_back(scrambled);
	for (Bytes& input : inputs) {
		Bytes out = Decompress(input);
		// No code stands for more than the dictionary's longest string.
		EXPECT_LE(out.size(), input.size() * 8 / 9 * 4096 + 1);
	}
}

/*
===============================================================================
    Zero runs
===============================================================================
*/

Bytes ZeroRunToMemory(const Bytes& input, int maxSize, int* result) {
	// Two bytes per input byte is the worst case: a lone zero becomes 0, 1.
	Bytes out(input.size() * 2 + 4);
	kuZeroRunLengthCompressor z;
	z.Start(out.data(), nullptr, maxSize);
	for (uint8_t b : input) {
		z.WriteByte(b);
	}
	*result = z.End();
	out.resize(*result < 0 ? 0 : *result);
	return out;
}

// A count byte ends at 255, so 300 zeros split into 255 and 45 (0x2d), and 256 into 255 and 1.
TEST(ZeroRunLengthCompressorTest, StreamsMatchTheModel) {
	Bytes zeros300(300, 0);
	zeros300.push_back(7);
	struct Case {
		Bytes input;
		Bytes expected;
	} cases[] = {
	    {zeros300, {0x00, 0xff, 0x00, 0x2d, 0x07}},
	    {Bytes(256, 0), {0x00, 0xff, 0x00, 0x01}},
	    // a run pending at the end is flushed
	    {{1, 0, 0, 2, 0}, {0x01, 0x00, 0x02, 0x02, 0x00, 0x01}},
	    {{5, 6}, {5, 6}},
	};
	for (const Case& c : cases) {
		int result = 0;
		Bytes out = ZeroRunToMemory(c.input, 1000, &result);
		EXPECT_EQ(out, c.expected);

		kuZeroRunLengthCompressor z;
		z.Start(out.data(), nullptr, static_cast<int>(out.size()));
		Bytes back(c.input.size());
		z.ReadBytes(back.data(), static_cast<int>(back.size()));
		EXPECT_EQ(back, c.input);
	}
}

TEST(ZeroRunLengthCompressorTest, WritesThatDoNotFitFailFromThenOn) {
	struct Case {
		Bytes input;
		// For {1, 0, 0} the 1 uses one byte and the run needs two more, three in all against a
		// limit of two. The zeros are still pending after the last write, so the failure shows in
		// End.
		int maxSize;
		bool fits;
	} cases[] = {
	    {{0}, 1, false},  // a run takes two bytes
	    {{0}, 2, true},  {{1, 2, 3}, 2, false}, {{1, 2}, 2, true}, {{1, 0, 0}, 2, false},
	};
	for (const Case& c : cases) {
		int result = 0;
		ZeroRunToMemory(c.input, c.maxSize, &result);
		EXPECT_EQ(result >= 0, c.fits) << c.maxSize;
	}
	// After a failure even a byte that would fit fails.
	uint8_t out[8];
	kuZeroRunLengthCompressor z;
	z.Start(out, nullptr, 3);
	EXPECT_TRUE(z.WriteByte(1));
	EXPECT_TRUE(z.WriteByte(2));
	EXPECT_TRUE(z.WriteByte(3));
	EXPECT_FALSE(z.WriteByte(4));
	EXPECT_EQ(z.End(), -1);
}

TEST(ZeroRunLengthCompressorTest, ThroughLZWMatchesTheModel) {
	Bytes input(5, 0);
	input.push_back(9);
	input.insert(input.end(), 600, 0);
	auto c = std::make_unique<Coder>();
	Bytes stream(256);
	c->lzw.Start(stream.data(), static_cast<int>(stream.size()));
	kuZeroRunLengthCompressor z;
	z.Start(nullptr, &c->lzw, 1000);
	z.WriteBytes(input.data(), static_cast<int>(input.size()));
	// The 600 zeros split into 255, 255 and 90, so this layer produces 00 05 09 00 ff 00 ff 00 5a,
	// nine bytes. LZW then folds the second "00 ff" into one code: eight codes of nine bits, again
	// nine bytes.
	EXPECT_EQ(z.End(), 9);
	int length = c->lzw.End();
	ASSERT_GT(length, 0);
	stream.resize(length);
	EXPECT_EQ(stream, (Bytes{0x00, 0x0a, 0x24, 0x00, 0xf0, 0x6f, 0x20, 0x00, 0x2d}));

	c->lzw.Start(stream.data(), length);
	// The limit of 0 doesn't stop these reads: it bounds reads from memory, while here the coder's
	// own length decides where the input ends.
	z.Start(nullptr, &c->lzw, 0);
	Bytes back(input.size());
	z.ReadBytes(back.data(), static_cast<int>(back.size()));
	EXPECT_EQ(back, input);
	EXPECT_FALSE(c->lzw.IsOverflowed());
	// Past the end: -1 stored as 0xFF, and the coder says so.
	uint8_t more = 0;
	z.ReadBytes(&more, 1);
	EXPECT_EQ(more, 0xff);
	EXPECT_TRUE(c->lzw.IsOverflowed());
}

TEST(ZeroRunLengthCompressorTest, InputEndingAtACountByte) {
	Bytes stream = {7, 0};  // a marker without its count
	kuZeroRunLengthCompressor z;
	z.Start(stream.data(), nullptr, static_cast<int>(stream.size()));
	EXPECT_EQ(z.ReadByte(), 7);
	EXPECT_EQ(z.ReadByte(), 0);
	EXPECT_EQ(z.ReadByte(), 0);  // zeros from then on
	// Memory reads stop at the limit given to Start.
	z.Start(stream.data(), nullptr, 1);
	// The object was in the middle of a run before this second Start, and none of those zeros may
	// leak into the new read.
	EXPECT_EQ(z.ReadByte(), 7);
	EXPECT_EQ(z.ReadByte(), -1);
}

}  // namespace
