// The movie bit stream: fields of every width 0 to 32 across byte edges and
// the fixed records, against the values tools/swf_writer.py wrote them with;
// the byte-aligned reads; the end of the buffer; and the hand-over of an
// owned buffer between streams.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "swf/SWFBitStream.h"
#include "tests/support/TestCommon.h"

namespace {

using bytes_t = std::vector<uint8_t>;

// The path is relative, so the test has to run from the source root. A file that can't be opened
// gives an empty vector and no error here.
bytes_t ReadData(const std::string& name) {
	std::ifstream in("swf/tests/data/" + name, std::ios::binary);
	return bytes_t(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SWFBitStreamTest, FieldsAndRecordsGiveTheWritersValues) {
	// copied to a buffer of exactly its size, so a read past it is a sanitizer report
	const bytes_t data = ReadData("bits.bin");
	// With nothing loaded, later mismatches would only hide the missing file, so the test ends
	// here.
	ASSERT_FALSE(data.empty());
	kuSWFBitStream bs;
	bs.Load(data.data(), static_cast<uint32_t>(data.size()), true);

	std::ifstream lines("swf/tests/data/bits.txt");
	std::string line;
	int checked = 0;
	// One flag per width, 33 of them because both 0 and 32 count.
	bool widths[33] = {};
	while (std::getline(lines, line)) {
		std::istringstream in(line);
		std::string op;
		in >> op;
		SCOPED_TRACE(line);
		if (op == "U" || op == "S") {
			uint32_t n;
			// Wide enough for both kinds of field: 4294967295 of an unsigned one and the negatives
			// of a signed one.
			long long v;
			in >> n >> v;
			widths[n] = true;
			if (op == "U") {
				EXPECT_EQ(bs.ReadU(n), static_cast<uint32_t>(v));
			} else {
				EXPECT_EQ(bs.ReadS(n), static_cast<int32_t>(v));
			}
		} else if (op == "RECT") {
			// The record goes by axis, xmin and xmax before ymin and ymax, while the struct goes
			// by corner. Values are twentieths of a pixel, so 11000 is 550.
			int xmin, xmax, ymin, ymax;
			in >> xmin >> xmax >> ymin >> ymax;
			swfRect_t r;
			bs.ReadRect(r);
			EXPECT_FLOAT_EQ(r.tl.x, xmin * 0.05f);
			EXPECT_FLOAT_EQ(r.tl.y, ymin * 0.05f);
			EXPECT_FLOAT_EQ(r.br.x, xmax * 0.05f);
			EXPECT_FLOAT_EQ(r.br.y, ymax * 0.05f);
		} else if (op == "MATRIX") {
			int sx, sy, r0, r1, tx, ty;
			in >> sx >> sy >> r0 >> r1 >> tx >> ty;
			swfMatrix_t m;
			bs.ReadMatrix(m);
			EXPECT_FLOAT_EQ(m.xx, sx / 65536.0f);
			EXPECT_FLOAT_EQ(m.yy, sy / 65536.0f);
			// The first rotate value belongs in yx and the second in xy. Swapped, a rotated clip
			// would turn the other way.
			EXPECT_FLOAT_EQ(m.yx, r0 / 65536.0f);
			EXPECT_FLOAT_EQ(m.xy, r1 / 65536.0f);
			EXPECT_FLOAT_EQ(m.tx, tx * 0.05f);
			EXPECT_FLOAT_EQ(m.ty, ty * 0.05f);
		} else if (op == "CXFORM") {
			int v[8];
			for (int& x : v) {
				in >> x;
			}
			swfColorXform_t c;
			bs.ReadColorXFormRGBA(c);
			// Steps through x, y, z and w as four consecutive floats, so the vector must keep them
			// in that order without gaps.
			const float* mul = &c.mul.x;
			const float* add = &c.add.x;
			for (int i = 0; i < 4; i++) {
				EXPECT_FLOAT_EQ(mul[i], v[i] / 256.0f) << i;
				EXPECT_FLOAT_EQ(add[i], v[4 + i] / 256.0f) << i;
			}
		} else if (op == "U8") {
			int v;
			in >> v;
			EXPECT_EQ(bs.ReadU8(), v);
		} else {
			FAIL() << "unknown line";
		}
		checked++;
	}
	// A missing or cut bits.txt would end the loop early with no failed check, so the count has to
	// prove that the lines were read.
	EXPECT_GT(checked, 400);
	for (int n = 0; n <= 32; n++) {
		EXPECT_TRUE(widths[n]) << n;
	}
	// Text and binary must end together. Bytes left over would mean that a record was read too
	// short.
	EXPECT_EQ(bs.Left(), 0u);
}

// One row of the table: the bytes to load and the reads to make on them. The check gets a fresh
// stream at position 0.
struct bitCase_t {
	const char* what;
	bytes_t data;
	std::function<void(kuSWFBitStream&)> check;
};

TEST(SWFBitStreamTest, EdgeCases) {
	const bitCase_t cases[] = {
	    {"0 bits read nothing",
	     {0xAB},
	     [](kuSWFBitStream& bs) {
		     EXPECT_EQ(bs.ReadU(0), 0u);
		     EXPECT_EQ(bs.ReadS(0), 0);
		     EXPECT_EQ(bs.ReadU(8), 0xABu);
	     }},
	    {"two nibbles, then the next byte",
	     {0xAB, 0x42},
	     [](kuSWFBitStream& bs) {
		     EXPECT_EQ(bs.ReadU(4), 10u);
		     EXPECT_EQ(bs.ReadU(4), 11u);
		     EXPECT_EQ(bs.ReadU8(), 0x42);
	     }},
	    {"a byte read drops the pending bits",
	     {0xFF, 0x07},
	     [](kuSWFBitStream& bs) {
		     // Three bits of 0xFF are taken and five are pending. The byte read skips those five
		     // and starts at the second byte.
		     EXPECT_EQ(bs.ReadU(3), 7u);
		     EXPECT_EQ(bs.ReadU8(), 0x07);
	     }},
	    {"signed 5 bits of 0xF8", {0xF8}, [](kuSWFBitStream& bs) { EXPECT_EQ(bs.ReadS(5), -1); }},
	    {"signed 5 bits of 0x80", {0x80}, [](kuSWFBitStream& bs) { EXPECT_EQ(bs.ReadS(5), -16); }},
	    {"signed 5 bits of 0x78", {0x78}, [](kuSWFBitStream& bs) { EXPECT_EQ(bs.ReadS(5), 15); }},
	    {"signed 2 bits",
	     {0x1B},
	     [](kuSWFBitStream& bs) {
		     // 0x1B is 00 01 10 11, so the four pairs cover the whole range of a signed 2-bit
		     // field. The top bit counts as -2.
		     EXPECT_EQ(bs.ReadS(2), 0);
		     EXPECT_EQ(bs.ReadS(2), 1);
		     EXPECT_EQ(bs.ReadS(2), -2);
		     EXPECT_EQ(bs.ReadS(2), -1);
	     }},
	    {"32 bits after 7",
	     {0x01, 0x23, 0x45, 0x67, 0x89},
	     [](kuSWFBitStream& bs) {
		     EXPECT_EQ(bs.ReadU(7), 0u);
		     // The field starts with the last bit of 0x01 and goes on with the top 31 bits of
		     // 0x23456789, which gives 0x80000000 + 0x11A2B3C4. The last bit of 0x89 is left for
		     // the next read.
		     EXPECT_EQ(bs.ReadU(32), 0x91A2B3C4u);
		     EXPECT_EQ(bs.ReadU(1), 1u);
	     }},
	    {"identity matrix in one byte",
	     {0x00, 0x5A},
	     [](kuSWFBitStream& bs) {
		     swfMatrix_t m;
		     // Values that differ from the identity, so the test fails if the read leaves absent
		     // parts untouched.
		     m.xx = 7.0f;
		     m.tx = 3.0f;
		     bs.ReadMatrix(m);
		     EXPECT_EQ(m.xx, 1.0f);
		     EXPECT_EQ(m.yy, 1.0f);
		     EXPECT_EQ(m.xy, 0.0f);
		     EXPECT_EQ(m.yx, 0.0f);
		     EXPECT_EQ(m.tx, 0.0f);
		     EXPECT_EQ(m.ty, 0.0f);
		     // Two clear flags and a 5-bit width of 0 use 7 bits. The eighth is padding that the
		     // byte read skips.
		     EXPECT_EQ(bs.ReadU8(), 0x5A);
	     }},
	    {"empty colour transform",
	     {0x00},
	     [](kuSWFBitStream& bs) {
		     swfColorXform_t c;
		     // Preset to the opposite of what is expected, since a record without either part must
		     // still write multiplier 1 and addend 0.
		     c.mul.x = 0.0f;
		     c.add.y = 1.0f;
		     bs.ReadColorXFormRGBA(c);
		     EXPECT_EQ(c.mul.x, 1.0f);
		     EXPECT_EQ(c.mul.w, 1.0f);
		     EXPECT_EQ(c.add.y, 0.0f);
	     }},
	    {"stage rect of 550x400",
	     // nbits 15, then 0, 11000, 0, 8000
	     {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00},
	     [](kuSWFBitStream& bs) {
		     swfRect_t r;
		     // 5 bits of width and four fields of 15 make 65 bits, so the ninth byte is begun and
		     // counts as used.
		     bs.ReadRect(r);
		     EXPECT_FLOAT_EQ(r.br.x, 550.0f);
		     EXPECT_FLOAT_EQ(r.br.y, 400.0f);
		     EXPECT_EQ(r.tl.x, 0.0f);
		     EXPECT_EQ(bs.Left(), 0u);
	     }},
	    {"gradient count ignores the upper nibble; RGB keeps alpha",
	     {0xF3, 10, 1, 2, 3, 20, 4, 5, 6, 30, 7, 8, 9, 0xEE},
	     [](kuSWFBitStream& bs) {
		     swfGradient_t g;
		     // A marker: reading RGB must not touch alpha, so 99 survives here while record 0
		     // keeps the 255 it started with.
		     g.gradientRecords[1].startColor.a = 99;
		     bs.ReadGradient(g, false);
		     // 0xF3 holds the count 3 in its lower nibble. Three records of ratio and RGB take 12
		     // bytes, which leaves 0xEE for the last check.
		     ASSERT_EQ(g.numGradients, 3);
		     EXPECT_EQ(g.gradientRecords[0].startColor.a, 255);
		     EXPECT_EQ(g.gradientRecords[1].startColor.a, 99);
		     EXPECT_EQ(g.gradientRecords[1].startColor.g, 5);
		     // A plain gradient has one ratio and one colour per record, and they show up in the
		     // end fields too.
		     EXPECT_EQ(g.gradientRecords[2].endRatio, 30);
		     EXPECT_EQ(g.gradientRecords[2].endColor.b, 9);
		     EXPECT_EQ(bs.ReadU8(), 0xEE);
	     }},
	    {"RGBA and morph gradients",
	     {0x01, 5, 1, 2, 3, 4, 0x01, 6, 10, 11, 12, 13, 7, 20, 21, 22, 23},
	     [](kuSWFBitStream& bs) {
		     swfGradient_t g;
		     bs.ReadGradient(g, true);
		     EXPECT_EQ(g.gradientRecords[0].endColor.a, 4);
		     // Reads into the same struct, so the old values must be replaced. Each morph record
		     // holds a start ratio and colour, then an end ratio and colour.
		     bs.ReadMorphGradient(g);
		     EXPECT_EQ(g.gradientRecords[0].startRatio, 6);
		     EXPECT_EQ(g.gradientRecords[0].startColor.a, 13);
		     EXPECT_EQ(g.gradientRecords[0].endRatio, 7);
		     EXPECT_EQ(g.gradientRecords[0].endColor.r, 20);
		     EXPECT_EQ(g.gradientRecords[0].endColor.a, 23);
	     }},
	    {"little-endian integers, float and the double's halves",
	     {0x34, 0x12, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0xF0, 0x3F, 0, 0, 0, 0},
	     [](kuSWFBitStream& bs) {
		     EXPECT_EQ(bs.ReadU16(), 0x1234);
		     EXPECT_EQ(bs.ReadS16(), -2);
		     EXPECT_EQ(bs.ReadU32(), 0x12345678u);
		     EXPECT_EQ(bs.ReadFloat(), 1.0f);
		     // The high half comes first, each half little-endian: 0x3FF00000, then 0, which is
		     // 1.0.
		     EXPECT_EQ(bs.ReadDouble(), 1.0);
	     }},
	    {"encoded 32-bit values",
	     {0x80, 0x01, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
	     [](kuSWFBitStream& bs) {
		     // Seven bits per byte, lowest first, with the top bit meaning that more follow: 0x80
		     // gives 0 and 0x01 gives 1 << 7.
		     EXPECT_EQ(bs.ReadEncodedU32(), 128u);
		     EXPECT_EQ(bs.Tell(), 2u);
		     EXPECT_EQ(bs.ReadEncodedU32(), 127u);
		     // Four bytes give 28 bits and the fifth supplies the top 4.
		     EXPECT_EQ(bs.ReadEncodedU32(), 0xFFFFFFFFu);
		     EXPECT_EQ(bs.Left(), 0u);
	     }},
	    {"strings stop at the end",
	     {'a', 'b', 0, 0, 'c', 'd'},
	     [](kuSWFBitStream& bs) {
		     EXPECT_STREQ(bs.ReadString(), "ab");
		     EXPECT_STREQ(bs.ReadString(), "");
		     // The empty string still consumes its terminator: 3 bytes for "ab" and 1 more.
		     EXPECT_EQ(bs.Tell(), 4u);
		     EXPECT_STREQ(bs.ReadString(), "");  // unterminated
		     EXPECT_EQ(bs.Left(), 0u);
	     }},
	    {"data stops at the end",
	     {1, 2, 3},
	     [](kuSWFBitStream& bs) {
		     const byte* p = bs.ReadData(2);
		     ASSERT_NE(p, nullptr);
		     EXPECT_EQ(p[1], 2);
		     // Only one byte is left. The request fails as a whole and also uses up that byte, so
		     // a caller can't go on from it.
		     EXPECT_EQ(bs.ReadData(2), nullptr);
		     EXPECT_EQ(bs.Left(), 0u);
		     EXPECT_EQ(bs.ReadData(-1), nullptr);
	     }},
	    {"reads past the end give 0 and stay in the buffer",
	     {0xFF},
	     [](kuSWFBitStream& bs) {
		     EXPECT_EQ(bs.ReadU(4), 15u);
		     // The four bits still there stay on top and the missing eight read as 0.
		     EXPECT_EQ(bs.ReadU(12), 0xF00u);
		     EXPECT_EQ(bs.ReadU32(), 0u);
		     swfMatrix_t m;
		     bs.ReadMatrix(m);
		     swfRect_t r;
		     bs.ReadRect(r);
		     EXPECT_EQ(r.br.x, 0.0f);
		     EXPECT_EQ(bs.Left(), 0u);
	     }},
	};
	for (const bitCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		kuSWFBitStream bs;
		bs.Load(c.data.data(), static_cast<uint32_t>(c.data.size()), true);
		c.check(bs);
	}
}

TEST(SWFBitStreamTest, AnOwnedBufferHasOneOwner) {
	const byte data[4] = {1, 2, 3, 4};
	kuSWFBitStream a;
	a.Load(data, 4, true);
	a.ReadU8();
	kuSWFBitStream b;
	b.Load(data, 2, true);  // its own copy goes when it takes a's
	b = a;
	EXPECT_TRUE(b.OwnsData());
	EXPECT_FALSE(a.OwnsData());
	// Assignment passes on ownership and position. The source keeps its pointer but must not
	// outlive b's buffer.
	EXPECT_EQ(b.Ptr(), a.Ptr());
	EXPECT_EQ(b.ReadU8(), 2);

	kuSWFBitStream c(static_cast<kuSWFBitStream&&>(b));
	EXPECT_TRUE(c.OwnsData());
	EXPECT_FALSE(b.OwnsData());
	// Moving, unlike assigning, leaves the source with nothing to read.
	EXPECT_EQ(b.Left(), 0u);
	EXPECT_EQ(c.ReadU8(), 3);

	// lists of streams grow by moving them: every buffer still freed once
	kuList<kuSWFBitStream, TAG_SWF> list;
	for (int i = 0; i < 40; i++) {
		list.Alloc().Load(data, 4, true);
	}
	for (const kuSWFBitStream& s : list) {
		EXPECT_TRUE(s.OwnsData());
		EXPECT_NE(s.Ptr(), data);
	}

	kuSWFBitStream borrowed;
	borrowed.Load(data, 4, false);
	EXPECT_FALSE(borrowed.OwnsData());
	EXPECT_EQ(borrowed.Ptr(), data);
	// The array is on the stack, so Free may only forget the pointer here.
	borrowed.Free();
	EXPECT_EQ(borrowed.Ptr(), nullptr);
}

}  // namespace
