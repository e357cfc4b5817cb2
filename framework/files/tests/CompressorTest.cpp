/*
 * Runs the nine compressor kinds against files in memory and checks what they write, what they
 * read back and how they behave at the edges. Most tests go through Encode, which compresses a
 * byte vector into a fresh memory file, and Decode, which reads such bytes back until the wanted
 * length or the end of the input. Round trips show that the two directions agree, while the
 * exact-stream tests pin the bytes themselves, so a change made alike in writer and reader still
 * fails. Test data comes from fixed seeds. The two run-length kinds must be read back in the same
 * pieces they were written in, and the tests split their calls accordingly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/files/Compressor.h"
#include "framework/files/tests/MemoryFile.h"
#include "tests/support/TestCommon.h"

namespace {

using Bytes = kuTestBytes;

// The values index kindNames, and loops cast 0 to NUM_KINDS - 1 back to Kind. A new kind goes
// before NUM_KINDS and needs a name at the same position and a case in Alloc.
enum Kind { NONE, BITSTREAM, RUNLENGTH, ZERORUN, HUFFMAN, ARITHMETIC, LZSS, LZSS_WA, LZW, NUM_KINDS };

const char* kindNames[NUM_KINDS] = {"None",    "BitStream",  "RunLength", "RunLength_ZeroBased",
                                    "Huffman", "Arithmetic", "LZSS",      "LZSS_WordAligned",
                                    "LZW"};

// The caller owns the result. Null comes back only for a value outside the nine kinds, and the
// helpers use the pointer without testing it.
kuCompressor* Alloc(Kind kind) {
	switch (kind) {
		case NONE:
			return kuCompressor::AllocNoCompression();
		case BITSTREAM:
			return kuCompressor::AllocBitStream();
		case RUNLENGTH:
			return kuCompressor::AllocRunLength();
		case ZERORUN:
			return kuCompressor::AllocRunLength_ZeroBased();
		case HUFFMAN:
			return kuCompressor::AllocHuffman();
		case ARITHMETIC:
			return kuCompressor::AllocArithmetic();
		case LZSS:
			return kuCompressor::AllocLZSS();
		case LZSS_WA:
			return kuCompressor::AllocLZSS_WordAligned();
		case LZW:
			return kuCompressor::AllocLZW();
		default:
			return nullptr;
	}
}

// The run-length coders need each Read to match a Write; the others take any split.
bool NeedsMatchingCalls(Kind kind) {
	return kind == RUNLENGTH || kind == ZERORUN;
}

// Writes plain in pieces of chunk bytes, the last one shorter: 2500 bytes by 1000 go as 1000, 1000
// and 500. The chunk must be above zero for non-empty data, or the loop would not advance. The
// file is declared before the compressor, so it outlives the compressor bound to it.
Bytes Encode(Kind kind, const Bytes& plain, size_t chunk, int wordBits = 8) {
	kuTestMemoryFile out;
	std::unique_ptr<kuCompressor> c(Alloc(kind));
	c->Init(&out, true, wordBits);
	for (size_t at = 0; at < plain.size(); at += chunk) {
		const int n = static_cast<int>(std::min(chunk, plain.size() - at));
		EXPECT_EQ(c->Write(plain.data() + at, n), n);
	}
	// Bits and bytes still held back reach the file only here, so out.data is complete only after
	// this call.
	c->FinishCompress();
	return out.data;
}

// Gives back what could be decoded, which may be less than length. maxRead limits how much the
// memory file hands out at a time; the default is far above any size used here. wordBits must
// equal the value given to Encode.
Bytes Decode(Kind kind, const Bytes& packed, size_t length, size_t chunk, int maxRead = 1 << 30, int wordBits = 8) {
	kuTestMemoryFile in(packed);
	in.maxRead = maxRead;
	std::unique_ptr<kuCompressor> c(Alloc(kind));
	c->Init(&in, false, wordBits);
	Bytes out(length);
	size_t at = 0;
	while (at < length) {
		const int n = static_cast<int>(std::min(chunk, length - at));
		const int got = c->Read(out.data() + at, n);
		// A short count is not the end: the loop asks again for the rest and stops only on zero or
		// less.
		if (got <= 0) {
			break;
		}
		at += got;
	}
	// Drops the part never filled, so a stream that ends early shows up as a shorter result and
	// not as trailing zeros.
	out.resize(at);
	return out;
}

// Text-like data with repeats, runs of one byte and stretches of zeros.
Bytes Structured(size_t n, uint32_t seed) {
	std::mt19937 rng(seed);
	static const char* words[] = {"entity ", "origin ", "\"classname\" ", "light ",    "{\n",
	                              "}\n",     "0 0 0 ",  "func_door ",     "speed 400 "};
	Bytes b;
	while (b.size() < n) {
		// Twelve outcomes: 0-8 pick one of the nine words, 9 a run of up to 599 equal bytes, 10 up
		// to 299 zeros, and 11 a single 255.
		const int pick = rng() % 12;
		if (pick < 9) {
			for (const char* p = words[pick]; *p; p++) {
				b.push_back(*p);
			}
		} else if (pick == 9) {
			b.insert(b.end(), rng() % 600, static_cast<unsigned char>(rng()));
		} else if (pick == 10) {
			b.insert(b.end(), rng() % 300, 0);
		} else {
			// 255 is the byte that opens a run in the run-length streams, so as plain data it has
			// to be escaped.
			b.push_back(255);
		}
	}
	// The last piece may run past n; this cuts it to the exact size.
	b.resize(n);
	return b;
}

// Takes ints and casts each one, so characters and values such as 0xc2 fit in one list without
// narrowing errors.
Bytes B(std::initializer_list<int> v) {
	Bytes b;
	for (int x : v) {
		b.push_back(static_cast<unsigned char>(x));
	}
	return b;
}

/*
===============================================================================
    Round trips
===============================================================================
*/

TEST(CompressorTest, EveryKindRoundTripsRandomAndStructuredDataOfManySizes) {
	// Several sizes lie on or next to limits that later tests probe: 16384 for an arithmetic
	// block, 65535 for the LZSS window and 65536 for the staged output.
	const size_t sizes[] = {1, 2, 3, 7, 100, 4096, 16383, 16384, 16385, 32767, 65535, 65536, 70000, 200000};
	for (int k = 0; k < NUM_KINDS; k++) {
		const Kind kind = static_cast<Kind>(k);
		for (size_t size : sizes) {
			for (int structured = 0; structured < 2; structured++) {
				SCOPED_TRACE(std::string(kindNames[k]) + " size " + std::to_string(size) +
				             (structured ? " structured" : " random"));
				const Bytes plain = structured ? Structured(size, static_cast<uint32_t>(size))
				                               : kuTestRandomBytes(size, static_cast<uint32_t>(size) + 1);
				// One Write and one Read of the full size, so the run-length kinds can take part
				// too.
				const Bytes packed = Encode(kind, plain, plain.size());
				EXPECT_EQ(Decode(kind, packed, plain.size(), plain.size()), plain);
			}
		}
	}
}

TEST(CompressorTest, StreamsDoNotDependOnHowCallsAreSplit) {
	const Bytes plain = Structured(150000, 9);
	for (int k = 0; k < NUM_KINDS; k++) {
		const Kind kind = static_cast<Kind>(k);
		SCOPED_TRACE(kindNames[k]);
		if (NeedsMatchingCalls(kind)) {
			// Each Write closes with its own run: read back write by write.
			const Bytes packed = Encode(kind, plain, 1000);
			EXPECT_EQ(Decode(kind, packed, plain.size(), 1000, 777), plain);
			continue;
		}
		const Bytes whole = Encode(kind, plain, plain.size());
		// Comparing the packed bytes is stricter than a round trip: the position of a call
		// boundary must leave no trace in the stream.
		EXPECT_EQ(Encode(kind, plain, 1000), whole);
		EXPECT_EQ(Encode(kind, plain, 1), whole);
		// Reads of odd sizes, from a bound file that hands out short pieces.
		EXPECT_EQ(Decode(kind, whole, plain.size(), 1000, 4093), plain);
		EXPECT_EQ(Decode(kind, whole, plain.size(), 1, 100000), plain);
	}
}

TEST(CompressorTest, OtherWordLengthsRoundTrip) {
	const Bytes plain = Structured(20000, 3);
	const Kind kinds[] = {RUNLENGTH, ZERORUN, LZSS, LZSS_WA};
	for (Kind kind : kinds) {
		// One length below a byte and one above it. The 20000 bytes make 40000 or 10000 whole
		// words, so no partial word is left over.
		for (int bits : {4, 16}) {
			SCOPED_TRACE(std::string(kindNames[kind]) + " bits " + std::to_string(bits));
			const Bytes packed = Encode(kind, plain, plain.size(), bits);
			EXPECT_EQ(Decode(kind, packed, plain.size(), plain.size(), 1 << 30, bits), plain);
		}
	}
}

TEST(CompressorTest, HuffmanUsesEveryNodeForAllByteValues) {
	Bytes plain;
	for (int i = 0; i < 256; i++) {
		plain.push_back(static_cast<unsigned char>(i));
	}
	// All 256 values are already in the tree by now, so these bytes only change counts and add no
	// nodes.
	const Bytes repeats = kuTestRandomBytes(5000, 4);
	plain.insert(plain.end(), repeats.begin(), repeats.end());
	kuTestMemoryFile out;
	kuCompressor_Huffman* c = static_cast<kuCompressor_Huffman*>(kuCompressor::AllocHuffman());
	c->Init(&out, true, 8);
	c->Write(plain.data(), static_cast<int>(plain.size()));
	c->FinishCompress();
	// 256 byte values and the escape make 257 leaves; a binary tree joins them with 256 inner
	// nodes, 513 in all.
	EXPECT_EQ(c->NodesUsed(), 513);
	delete c;
	EXPECT_EQ(Decode(HUFFMAN, out.data, plain.size(), plain.size()), plain);
}

/*
===============================================================================
    Exact streams
===============================================================================
*/

TEST(CompressorTest, FixedInputsGiveTheBytesOfTheFormat) {
	struct Case {
		Kind kind;
		Bytes plain;
		Bytes packed;
	};
	// One run holds at most 259 bytes here, as a count byte of 0 stands for 4 and 255 for 259. The
	// 260th nine therefore follows as a literal.
	Bytes nines(260, 9);
	// Four literals, each behind a 0, and then one match that covers the other four bytes.
	Bytes a8(8, 97);
	const Case cases[] = {
	    {BITSTREAM, B({'a', 'b', 'c'}), B({'a', 'b', 'c'})},
	    {NONE, B({1, 2, 3}), B({1, 2, 3})},
	    // each run-length Write ends with a zero run reaching past its data
	    {RUNLENGTH, B({7}), B({7, 255, 0, 255})},
	    {RUNLENGTH, B({1, 1, 1}), B({1, 1, 1, 255, 0, 255})},
	    {RUNLENGTH, B({1, 1, 1, 1}), B({255, 1, 0, 255, 0, 255})},
	    {RUNLENGTH, B({255}), B({255, 255, 0, 255, 0, 255})},
	    {RUNLENGTH, nines, B({255, 9, 255, 9, 255, 0, 255})},
	    {RUNLENGTH, B({1, 0, 0}), B({1, 255, 0, 255})},
	    {ZERORUN, B({0, 0, 5}), B({0, 1, 5, 0, 255})},
	    {HUFFMAN, B({0x41}), B({0x82})},
	    // the second 'A' costs one bit (1): 8 + 1 bits
	    {HUFFMAN, B({0x41, 0x41}), B({0x82, 0x01})},
	    // a new byte: escape (0) and its 8 bits, most significant first
	    {HUFFMAN, B({0x41, 0x42}), B({0x82, 0x84, 0x00})},
	    // literals a b c, then (distance 3, count 3): 44 bits
	    {LZSS, B({'a', 'b', 'c', 'a', 'b', 'c'}), B({0xc2, 0x88, 0x19, 0x3b, 0x00, 0x00})},
	    {LZSS_WA, a8, B({0, 97, 0, 97, 0, 97, 0, 97, 1, 4, 0})},
	    // codes 97 98 256 258, 9 bits each
	    {LZW, B({'a', 'b', 'a', 'b', 'a', 'b', 'a'}), B({0x61, 0xc4, 0x00, 0x14, 0x08})},
	    // one byte under the uniform model is its own 8 bits, most significant first, then the
	    // closing bits 0 and 1
	    {ARITHMETIC, B({0x41}), B({0x82, 0x02})},
	    {LZW, Bytes(), Bytes()},
	    {ARITHMETIC, Bytes(), Bytes()},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(kindNames[c.kind]) + " of " + std::to_string(c.plain.size()) + " bytes");
		// Each non-empty case goes out in a single Write, which matters for run-length because
		// every Write adds its own closing run. The empty cases pass 1 to keep the chunk above
		// zero.
		EXPECT_EQ(Encode(c.kind, c.plain, c.plain.size() ? c.plain.size() : 1), c.packed);
		EXPECT_EQ(Decode(c.kind, c.packed, c.plain.size(), c.plain.size() ? c.plain.size() : 1), c.plain);
	}
}

TEST(CompressorTest, BitsFillBytesFromTheLowEnd) {
	kuTestMemoryFile out;
	kuCompressor_BitStream c;
	c.Init(&out, true, 8);
	c.WriteBits(5, 3);
	c.WriteBits(0xff, 1);  // only the low bit of a wider value
	c.FinishCompress();
	// 5 fills bits 0-2 and the single 1 lands in bit 3: 5 + 8 = 13.
	ASSERT_EQ(out.data, B({13}));

	kuCompressor_BitStream r;
	r.Init(&out, false, 8);
	unsigned char scratch[4];
	r.Read(scratch, 0);
	// Asking for no bits consumes none, as the next read still finds the 5.
	EXPECT_EQ(r.ReadBits(0), 0);
	EXPECT_EQ(r.ReadBits(3), 5);
	EXPECT_EQ(r.ReadBits(1), 1);
	// Puts both values back, so the same four bits can be read again as one number.
	r.UnreadBits(4);
	EXPECT_EQ(r.ReadBits(4), 13);
}

TEST(CompressorTest, CompareCountsEqualLeadingBitsInAndOutOfPhase) {
	kuCompressor_BitStream c;
	const Bytes a = kuTestRandomBytes(64, 1);
	Bytes b = a;
	// Byte 40 starts at bit 320, and 0x10 is bit 4 counted from the low end.
	b[40] ^= 0x10;  // first difference at bit 324
	EXPECT_EQ(c.Compare(a.data(), 0, b.data(), 0, 512), 324);
	// Both sides start 3 bits in, so the count to the same difference falls to 324 - 3 = 321.
	EXPECT_EQ(c.Compare(a.data(), 3, b.data(), 3, 512), 321);
	// The last argument caps the count: the difference lies beyond bit 100.
	EXPECT_EQ(c.Compare(a.data(), 0, b.data(), 0, 100), 100);
	EXPECT_EQ(c.Compare(a.data(), 0, b.data(), 0, 0), 0);
	// shifted copies compare bit by bit
	Bytes shifted(65, 0);
	// Copies bit i of a to bit i + 5. The 512 bits then end at bit 516, which is why shifted has
	// 65 bytes.
	for (int bit = 0; bit < 64 * 8; bit++) {
		if ((a[bit >> 3] >> (bit & 7)) & 1) {
			shifted[(bit + 5) >> 3] |= 1 << ((bit + 5) & 7);
		}
	}
	EXPECT_EQ(c.Compare(a.data(), 0, shifted.data(), 5, 400), 400);
}

TEST(CompressorTest, StagedOutputGoesToTheFileInFullPieces) {
	const Bytes plain = kuTestRandomBytes(70000, 5);
	kuTestMemoryFile out;
	std::unique_ptr<kuCompressor> c(kuCompressor::AllocBitStream());
	c->Init(&out, true, 8);
	c->Write(plain.data(), static_cast<int>(plain.size()));
	// Before the finish only the full 65536-byte piece has gone out; the remaining 70000 - 65536 =
	// 4464 bytes wait for FinishCompress.
	EXPECT_EQ(out.writeSizes, std::vector<int>({65536}));
	c->FinishCompress();
	EXPECT_EQ(out.writeSizes, std::vector<int>({65536, 4464}));
	EXPECT_EQ(out.data, plain);
}

TEST(CompressorTest, LzssMatchesAreCappedByDistanceLengthAndBlockEnd) {
	// 100 equal bytes: literals, then (3,3) (6,6) (12,12) (24,24) (33,34) (19,19)
	const Bytes plain(100, 'x');
	const Bytes packed = Encode(LZSS, plain, plain.size());
	kuTestMemoryFile in(packed);
	kuCompressor_BitStream bits;
	bits.Init(&in, false, 8);
	// A literal is a 0 flag and 8 bits. Three are needed before the first match can reach back 3
	// bytes.
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(bits.ReadBits(1), 0);
		EXPECT_EQ(bits.ReadBits(8), 'x');
	}
	// Pairs of count and distance. With the three literals the counts add up to the input: 3 + 3 +
	// 6 + 12 + 24 + 33 + 19 = 100.
	const int expect[][2] = {{3, 3}, {6, 6}, {12, 12}, {24, 24}, {33, 34}, {19, 19}};
	for (const auto& m : expect) {
		EXPECT_EQ(bits.ReadBits(1), 1);
		// After the flag the distance comes first in 11 bits, then the count less 3 in 5 bits, so
		// a match costs 17 bits.
		EXPECT_EQ(bits.ReadBits(11), m[1]);
		EXPECT_EQ(bits.ReadBits(5) + 3, m[0]);
	}
	EXPECT_EQ(Decode(LZSS, packed, 100, 100), plain);
}

TEST(CompressorTest, LzssBlockOfExactlyOneWindowIsCodedDuringTheWrite) {
	const Bytes plain = Structured(65535, 8);
	kuTestMemoryFile out;
	std::unique_ptr<kuCompressor> c(kuCompressor::AllocLZSS());
	c->Init(&out, true, 8);
	c->Write(plain.data(), static_cast<int>(plain.size()));
	// Taken before FinishCompress: a positive value shows that the full block was coded inside
	// Write, and the equal value afterwards that finishing did not alter the ratio.
	const float ratio = c->GetCompressionRatio();
	c->FinishCompress();
	EXPECT_GT(ratio, 0.0f);
	EXPECT_EQ(c->GetCompressionRatio(), ratio);
	EXPECT_EQ(Decode(LZSS, out.data, plain.size(), 1000), plain);
}

TEST(CompressorTest, LzwWidensAfterTheCodeAt511AndRestartsWhenFull) {
	// Random bytes make one new entry per code: width 10 begins with the 257th code, and
	// the 3841st code ends the generation.
	const Bytes plain = kuTestRandomBytes(60000, 6);
	const Bytes packed = Encode(LZW, plain, plain.size());
	EXPECT_EQ(Decode(LZW, packed, plain.size(), 12345), plain);
	// A run of one byte uses the code being defined, again and again.
	const Bytes run(50000, 'z');
	EXPECT_EQ(Decode(LZW, Encode(LZW, run, run.size()), run.size(), run.size()), run);
}

TEST(CompressorTest, ArithmeticBlocksCarryOneMarkerAtEachBoundary) {
	// 16384 bytes fill exactly one block, and the extra byte in the next vector opens a second.
	const Bytes one(16384, 'q');
	const Bytes more(16385, 'q');
	const Bytes a = Encode(ARITHMETIC, one, one.size());
	const Bytes b = Encode(ARITHMETIC, more, more.size());
	// the second stream holds the first block as the first did, its closing zeros and one marker
	ASSERT_GT(b.size(), a.size() + 2);
	EXPECT_EQ(Bytes(b.begin(), b.begin() + a.size()), a);
	size_t at = a.size();
	// Steps over the zero bytes that close the first block, so that at ends on the marker.
	while (at < b.size() && b[at] == 0) {
		at++;
	}
	EXPECT_GE(at - a.size(), 1u);
	EXPECT_LE(at - a.size(), 2u);
	ASSERT_LT(at, b.size());
	EXPECT_EQ(b[at], 255);
	EXPECT_EQ(Decode(ARITHMETIC, b, more.size(), 3000), more);
}

/*
===============================================================================
    Ends, errors and modes
===============================================================================
*/

// The decoders stop at the end of the bound file's data instead of decoding bytes left over
// from an earlier fill of their buffers.
TEST(CompressorTest, DecodersStopAtTheEndOfTheirInput) {
	// The run-length kinds are left out because Decode reads in other pieces than were written;
	// one of them is checked at the end with a Read of matching size.
	const Kind kinds[] = {NONE, BITSTREAM, LZSS, LZSS_WA, LZW, HUFFMAN};
	for (Kind kind : kinds) {
		for (size_t size : {10, 70000, 140000}) {
			SCOPED_TRACE(std::string(kindNames[kind]) + " " + std::to_string(size));
			const Bytes plain = kuTestRandomBytes(size, 11);
			const Bytes packed = Encode(kind, plain, plain.size());
			// ask for much more than was written
			const Bytes got = Decode(kind, packed, size + 200000, 100000);
			// Guards the range below, which needs at least size bytes in got.
			ASSERT_GE(got.size(), plain.size());
			EXPECT_EQ(Bytes(got.begin(), got.begin() + size), plain);
			if (kind != HUFFMAN) {
				EXPECT_EQ(got.size(), size);
			} else {
				// the zero bits that fill the last byte may still read as codes, never more
				EXPECT_LE(got.size(), size + 7);
			}
		}
	}
	// run-length: the Read past the data gets nothing
	const Bytes plain = B({4, 4, 4, 4, 4, 9});
	kuTestMemoryFile in(Encode(RUNLENGTH, plain, plain.size()));
	std::unique_ptr<kuCompressor> c(kuCompressor::AllocRunLength());
	c->Init(&in, false, 8);
	unsigned char buf[6];
	// The same 6 bytes as the Write. The five 4s go through the run path and the 9 through the
	// literal path.
	EXPECT_EQ(c->Read(buf, 6), 6);
	EXPECT_EQ(Bytes(buf, buf + 6), plain);
	EXPECT_EQ(c->Read(buf, 6), 0);
}

TEST(CompressorTest, TruncatedStreamsDecodeOnlyWhatIsThere) {
	const Bytes plain = Structured(100000, 12);
	for (int k = 0; k < NUM_KINDS; k++) {
		const Kind kind = static_cast<Kind>(k);
		SCOPED_TRACE(kindNames[k]);
		Bytes packed = Encode(kind, plain, plain.size());
		packed.resize(packed.size() / 2);
		const Bytes got = Decode(kind, packed, plain.size(), plain.size());
		// Only the length is compared: half a stream must not yield the full data, and the decoder
		// must come to a stop.
		EXPECT_LT(got.size(), plain.size());
	}
}

TEST(CompressorTest, WrongDirectionAndEmptyCallsDoNothing) {
	for (int k = 0; k < NUM_KINDS; k++) {
		SCOPED_TRACE(kindNames[k]);
		kuTestMemoryFile file(std::string("abcdef"));
		std::unique_ptr<kuCompressor> w(Alloc(static_cast<Kind>(k)));
		w->Init(&file, true, 8);
		unsigned char buf[4] = {1, 2, 3, 4};
		EXPECT_EQ(w->Read(buf, 4), 0);
		EXPECT_EQ(w->Write(buf, 0), 0);
		EXPECT_EQ(w->Write(buf, -3), 0);
		std::unique_ptr<kuCompressor> r(Alloc(static_cast<Kind>(k)));
		r->Init(&file, false, 8);
		EXPECT_EQ(r->Write(buf, 4), 0);
		EXPECT_EQ(r->Read(buf, 0), 0);
		// Six bytes, as at the start: neither the refused calls nor the empty ones reached the
		// file. FinishCompress is left out, since it could write closing bytes.
		EXPECT_EQ(file.data.size(), 6u);
	}
}

TEST(CompressorTest, SeekIsARecoverableErrorAndQueriesForwardToTheBoundFile) {
	// Not yet bound to a file: Tell and GetName must already answer, with 0 and an empty string.
	std::unique_ptr<kuCompressor> c(kuCompressor::AllocLZW());
	EXPECT_EQ(c->Tell(), 0);
	EXPECT_STREQ(c->GetName(), "");
	kuTestMemoryFile file(std::string("xyz"));
	file.name = "bound.bin";
	c->Init(&file, false, 8);
	EXPECT_STREQ(c->GetName(), "bound.bin");
	EXPECT_EQ(c->Length(), 3);
	// testCommon is shared between tests, so older errors are cleared before the two below are
	// counted.
	testCommon.Clear();
	EXPECT_THROW(c->Seek(0, FS_FROM_START), kuException);
	EXPECT_THROW(c->Rewind(), kuException);
	ASSERT_EQ(testCommon.errors.size(), 2u);
	EXPECT_EQ(testCommon.errors[0], "cannot seek on kuCompressor");
}

TEST(CompressorTest, RatioIsZeroBeforeAnyByteAndPositiveOnRepeats) {
	for (int k = 0; k < NUM_KINDS; k++) {
		SCOPED_TRACE(kindNames[k]);
		kuTestMemoryFile out;
		std::unique_ptr<kuCompressor> c(Alloc(static_cast<Kind>(k)));
		c->Init(&out, true, 8);
		EXPECT_EQ(c->GetCompressionRatio(), 0.0f);
		const Bytes zeros(50000, 0);
		c->Write(zeros.data(), static_cast<int>(zeros.size()));
		c->FinishCompress();
		// These two pass bytes through unchanged, so nothing is saved and the ratio cannot be
		// positive.
		if (k == NONE || k == BITSTREAM) {
			EXPECT_LE(c->GetCompressionRatio(), 0.0f);
		} else {
			EXPECT_GT(c->GetCompressionRatio(), 50.0f);
		}
	}
}

}  // namespace
