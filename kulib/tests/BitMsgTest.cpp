/*
 * Pins the wire format and the failure behaviour of the bit message, and of the serializer and
 * dictionary deltas that travel through it. Most tests bind the fixture's message to a patterned
 * buffer with Write, write fields, check the raw bytes, and then read them back from the same
 * message or from a second one bound with InitRead. Reading has its own position, so it starts at
 * the first bit even after writing. Misuse is expected to end in a fatal error, which the test
 * support turns into an exception and records as text, whereas reading past the end only sets a
 * flag. The expected bytes are a protocol: changing them breaks exchange with peers that use the
 * old layout.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kulib/BitMsg.h"
#include "kulib/Dict.h"
#include "kulib/Str.h"
#include "kulib/math/Math.h"
#include "kulib/tests/DictTestHelpers.h"
#include "tests/support/TestCommon.h"

namespace {

class BitMsgTest : public testing::Test {
protected:
	// Recorded errors and prints outlive a test, and several tests count them or look at the first
	// one.
	void SetUp() override { testCommon.Clear(); }

	byte buffer[256];
	kuBitMsg msg;

	// Rebinds the message to the start of the buffer, so a test can call it again for a fresh
	// message. The whole buffer is filled with 0xCC, even when size is smaller, so that a byte
	// written by mistake shows up.
	void Write(int size = 256) {
		memset(buffer, 0xCC, sizeof(buffer));
		msg.InitWrite(buffer, size);
	}
	// Includes a partly filled last byte, because GetSize counts it.
	std::vector<byte> Bytes() const { return std::vector<byte>(buffer, buffer + msg.GetSize()); }
};

// Takes ints so that the expected bytes can be listed as plain hex without a cast on each.
std::vector<byte> B(std::initializer_list<int> list) {
	std::vector<byte> v;
	for (int b : list) {
		v.push_back(static_cast<byte>(b));
	}
	return v;
}

TEST_F(BitMsgTest, FieldsPackLeastSignificantBitFirst) {
	Write();
	// 5 is binary 101 and fills bits 0 to 2. The 1 then lands in bit 3, giving 1101, or 0x0D.
	msg.WriteBits(5, 3);
	msg.WriteBits(1, 1);
	EXPECT_EQ(Bytes(), B({0x0D}));
	EXPECT_EQ(msg.GetSize(), 1);
	kuBitMsg r;
	r.InitRead(buffer, msg.GetSize());
	EXPECT_EQ(r.ReadBits(3), 5);
	EXPECT_EQ(r.ReadBits(1), 1);

	Write();
	// A negative width marks a signed field of that many bits. -1 is stored as 1111 and
	// sign-extended on reading, while an unsigned read of the same bits gives 15.
	msg.WriteBits(-1, -4);
	EXPECT_EQ(Bytes(), B({0x0F}));  // unused high bits stay 0
	r.InitRead(buffer, msg.GetSize());
	EXPECT_EQ(r.ReadBits(-4), -1);
	// Rewinds to the first bit, so the same field can be read a second time.
	r.RestoreReadState(0, 0);
	EXPECT_EQ(r.ReadBits(4), 15);

	// A mixed record across byte boundaries, pinned byte for byte.
	Write();
	// The first three fields fill 16 bits. The 2 bits of 0x3 and the low 6 of 0x1FF make 0xFF; the
	// other 3 make 0x07, and -2 in five bits, 11110, adds 0xF0 to give 0xF7. The long then starts
	// on a byte boundary and goes out low byte first.
	msg.WriteBits(0x3, 2);
	msg.WriteBits(0x1FF, 9);
	msg.WriteBits(-2, -5);
	msg.WriteLong(0x12345678);
	msg.WriteBool(true);
	EXPECT_EQ(Bytes(), B({0xFF, 0xF7, 0x78, 0x56, 0x34, 0x12, 0x01}));
}

// Covers the fields that start inside a byte and run over several byte boundaries, where the
// shifts and masks differ for each combination of width and offset.
TEST_F(BitMsgTest, EveryWidthRoundTripsAtEveryBitOffset) {
	for (int offset = 0; offset < 8; offset++) {
		for (int n = 1; n <= 32; n++) {
			// Computed in 64 bits because shifting a 32-bit one by 32 is undefined. At width 32
			// the maximum becomes -1 as an int, which is also what ReadBits(32) returns for it.
			const int64_t maxU = (int64_t(1) << n) - 1;
			std::vector<int> values = {0, 1, static_cast<int>(maxU), static_cast<int>(maxU / 2),
			                           static_cast<int>(0x5A5A5A5A & maxU)};
			Write();
			if (offset > 0) {
				// Alternating bits in front of the fields reveal a write that disturbs its
				// neighbours.
				msg.WriteBits(0x55 & ((1 << offset) - 1), offset);
			}
			for (int v : values) {
				msg.WriteBits(v, n);
			}
			// Signed fields stop at 31 bits; a width of -32 is a fatal error. At width 1 the range
			// is -1 to 0.
			if (n <= 31) {
				const int lo = -(1 << (n - 1));
				const int hi = (1 << (n - 1)) - 1;
				msg.WriteBits(lo, -n);
				msg.WriteBits(hi, -n);
				msg.WriteBits(n == 1 ? -1 : -1, -n);
			}
			// A partly filled last byte is not readable while the message is still being written.
			// Without this, the last fields would read as overflow.
			msg.WriteByteAlign();
			if (offset > 0) {
				EXPECT_EQ(msg.ReadBits(offset), 0x55 & ((1 << offset) - 1));
			}
			for (int v : values) {
				EXPECT_EQ(msg.ReadBits(n), v) << "width " << n << " offset " << offset;
			}
			if (n <= 31) {
				EXPECT_EQ(msg.ReadBits(-n), -(1 << (n - 1))) << "signed width " << n;
				EXPECT_EQ(msg.ReadBits(-n), (1 << (n - 1)) - 1) << "signed width " << n;
				EXPECT_EQ(msg.ReadBits(-n), -1) << "signed width " << n;
			}
			EXPECT_FALSE(msg.IsReadOverflowed());
		}
	}
}

TEST_F(BitMsgTest, TypedFieldsRoundTrip) {
	Write();
	msg.WriteChar(-128);
	msg.WriteByte(255);
	msg.WriteShort(-32768);
	msg.WriteUShort(65535);
	msg.WriteLong(-2147483647 - 1);
	msg.WriteFloat(-1.5f);
	// A NaN is unequal to itself, so the value read back has to be compared by its bits.
	const float nan = std::bit_cast<float>(0x7FC00123u);
	msg.WriteFloat(nan);
	msg.WriteFloat(3.25f, 5, 10);
	msg.WriteBool(false);
	EXPECT_EQ(msg.ReadChar(), -128);
	EXPECT_EQ(msg.ReadByte(), 255);
	EXPECT_EQ(msg.ReadShort(), -32768);
	EXPECT_EQ(msg.ReadUShort(), 65535);
	EXPECT_EQ(msg.ReadLong(), -2147483647 - 1);
	EXPECT_EQ(msg.ReadFloat(), -1.5f);
	EXPECT_EQ(std::bit_cast<uint32_t>(msg.ReadFloat()), 0x7FC00123u);  // the exact bit pattern
	// The short form has 5 exponent and 10 mantissa bits. The expected value takes the same
	// conversion instead of assuming that 3.25 survives unchanged.
	EXPECT_EQ(msg.ReadFloat(5, 10), kuMath::BitsToFloat(kuMath::FloatToBits(3.25f, 5, 10), 5, 10));
	EXPECT_FALSE(msg.ReadBool());
}

// The value must fit the width: 8 needs four bits, -5 lies outside the -4 to 3 of a signed 3-bit
// field, and -1 is not allowed in an unsigned 8-bit one. Widths run from -31 to 32 without 0.
TEST_F(BitMsgTest, BadWidthsValuesAndTargetsAreFatal) {
	struct Case {
		int value, numBits;
		const char* text;
	};
	const Case cases[] = {
	    {8, 3, "kuBitMsg::WriteBits: value overflow 8 3"},   {-5, -3, "kuBitMsg::WriteBits: value overflow -5 -3"},
	    {-1, 8, "kuBitMsg::WriteBits: value overflow -1 8"}, {0, 0, "kuBitMsg::WriteBits: bad numBits 0"},
	    {0, 33, "kuBitMsg::WriteBits: bad numBits 33"},      {0, -32, "kuBitMsg::WriteBits: bad numBits -32"},
	};
	for (const Case& c : cases) {
		Write();
		testCommon.Clear();
		EXPECT_THROW(msg.WriteBits(c.value, c.numBits), kuTestFatalError);
		// An assert, because indexing an empty list on the next line would crash the test run.
		ASSERT_EQ(testCommon.fatalErrors.size(), 1u);
		EXPECT_EQ(testCommon.fatalErrors[0], c.text);
		// The check comes before any bit is stored, so a rejected value leaves the message empty.
		EXPECT_EQ(msg.GetSize(), 0);
	}
	Write();
	msg.WriteBits(-1, 32);  // any 32-bit pattern
	EXPECT_EQ(msg.ReadBits(32), -1);

	testCommon.Clear();
	kuBitMsg readOnly;
	const byte data[2] = {1, 2};
	// Binding with InitRead makes the message read-only, which turns both ways of writing into
	// fatal errors. The three errors collect in order because nothing clears the list in between.
	readOnly.InitRead(data, 2);
	EXPECT_THROW(readOnly.WriteBits(1, 1), kuTestFatalError);
	EXPECT_THROW(readOnly.GetByteSpace(1), kuTestFatalError);
	EXPECT_THROW(readOnly.ReadBits(0), kuTestFatalError);
	ASSERT_EQ(testCommon.fatalErrors.size(), 3u);
	EXPECT_EQ(testCommon.fatalErrors[0], "kuBitMsg::WriteBits: cannot write to message");
	EXPECT_EQ(testCommon.fatalErrors[1], "kuBitMsg::GetByteSpace: cannot write to message");
	EXPECT_EQ(testCommon.fatalErrors[2], "kuBitMsg::ReadBits: bad numBits 0");

	kuBitMsg unbound;
	EXPECT_THROW(unbound.ReadBits(1), kuTestFatalError);
	EXPECT_EQ(testCommon.fatalErrors.back(), "kuBitMsg::ReadBits: cannot read from message");
}

TEST_F(BitMsgTest, OverflowEmptiesTheMessageOnlyWhenAllowed) {
	Write(2);
	msg.SetAllowOverflow(true);
	msg.WriteBits(0xFFF, 12);
	EXPECT_EQ(msg.GetRemainingWriteBits(), 4);
	EXPECT_FALSE(msg.IsOverflowed());
	// Only 4 of the 16 bits are left. The overflow throws away the 12 bits already written, and
	// the field that did not fit is not stored either.
	msg.WriteBits(1, 5);
	EXPECT_TRUE(msg.IsOverflowed());
	EXPECT_EQ(msg.GetSize(), 0);
	EXPECT_EQ(testCommon.prints, "kuBitMsg: overflow\n");
	EXPECT_TRUE(testCommon.fatalErrors.empty());

	Write(2);
	msg.WriteBits(0xFFF, 12);
	// Without permission to overflow the same write is fatal. The size of 2 in the text counts the
	// half-filled second byte.
	EXPECT_THROW(msg.WriteBits(1, 5), kuTestFatalError);
	ASSERT_EQ(testCommon.fatalErrors.size(), 1u);
	EXPECT_EQ(testCommon.fatalErrors[0],
	          "kuBitMsg: overflow without allowOverflow set; maxsize=2 size=2 numBits=5 numRemainingWriteBits=4");

	Write(2);
	msg.SetAllowOverflow(true);
	// 24 bits do not fit in 16 even once the message is emptied, so allowing overflow does not
	// help.
	EXPECT_THROW(msg.GetByteSpace(3), kuTestFatalError);
	EXPECT_EQ(testCommon.fatalErrors.back(), "kuBitMsg: 24 bits is > full message size");

	Write(4);
	msg.SetAllowOverflow(true);
	msg.WriteByte(1);
	// With its terminator the string needs all 4 bytes. The byte written before it is lost, and
	// only the overflow flag tells the caller so.
	msg.WriteString("abc");  // does not fit after the byte: the string starts the emptied message
	EXPECT_TRUE(msg.IsOverflowed());
	EXPECT_EQ(Bytes(), B({'a', 'b', 'c', 0}));
}

TEST_F(BitMsgTest, BlocksStartAtTheNextByte) {
	Write();
	msg.WriteBits(5, 3);
	const byte block[4] = {0xDE, 0xAD, 0xBE, 0xEF};
	// The five unused bits of the first byte stay 0 and the block begins at byte 1. A reader has
	// to use ReadData at the same point, or the two sides get out of step.
	msg.WriteData(block, 4);
	EXPECT_EQ(msg.GetSize(), 5);
	EXPECT_EQ(Bytes(), B({0x05, 0xDE, 0xAD, 0xBE, 0xEF}));
	EXPECT_EQ(msg.ReadBits(3), 5);
	byte out[4] = {};
	EXPECT_EQ(msg.ReadData(out, 4), 4);  // skips the rest of the first byte
	EXPECT_EQ(memcmp(out, block, 4), 0);
}

// Reads past the end used to look exactly like data: -1 is also a valid
// signed value and all-ones field, and a cut string looks complete.
TEST_F(BitMsgTest, ReadPastEndIsFlagged) {
	Write();
	msg.WriteBits(0x7F, 7);
	// A field is read whole or not at all: asking for 8 bits does not hand out the 7 that were
	// written.
	EXPECT_EQ(msg.ReadBits(8), -1);
	EXPECT_TRUE(msg.IsReadOverflowed());
	EXPECT_EQ(msg.GetReadCount(), 0);          // nothing consumed
	EXPECT_EQ(msg.GetRemainingReadBits(), 0);  // the partly filled byte is not readable yet

	// The 0xFF lies outside the size of 2 passed below. ReadString takes 255 as a terminator, so a
	// reader that ran one byte too far would end the string normally and leave the flag unset.
	const byte data[3] = {'a', 'b', 0xFF};
	kuBitMsg r;
	r.InitRead(data, 2);
	EXPECT_EQ(r.ReadBits(16), 'a' | ('b' << 8));
	EXPECT_FALSE(r.IsReadOverflowed());
	char text[8];
	EXPECT_EQ(r.ReadString(text, sizeof(text)), 0);
	EXPECT_TRUE(r.IsReadOverflowed());

	r.InitRead(data, 2);
	// Unlike a bit field, a block is cut short: the 2 bytes that exist are copied and counted.
	EXPECT_EQ(r.ReadData(text, 3), 2);
	EXPECT_TRUE(r.IsReadOverflowed());

	r.InitRead(data, 2);
	EXPECT_EQ(r.ReadString(text, sizeof(text)), 2);  // "ab" without its terminator
	EXPECT_TRUE(r.IsReadOverflowed());
}

TEST_F(BitMsgTest, BufferStringReader) {
	Write();
	msg.WriteString("abcdef");
	msg.WriteString("100%");
	msg.WriteByte('x');
	msg.WriteByte(255);
	msg.WriteByte('y');
	msg.WriteByte(0);
	char text[4];
	// The buffer holds 3 characters and a terminator. The rest of "abcdef" is still consumed,
	// otherwise the next read would start at "def" and not at "100%".
	EXPECT_EQ(msg.ReadString(text, sizeof(text)), 3);
	EXPECT_STREQ(text, "abc");
	char big[16];
	EXPECT_EQ(msg.ReadString(big, sizeof(big)), 4);
	EXPECT_STREQ(big, "100.");  // never a format directive
	EXPECT_EQ(msg.ReadString(big, sizeof(big)), 1);
	EXPECT_STREQ(big, "x");  // 255 ends a string like 0
	EXPECT_EQ(msg.ReadString(big, sizeof(big)), 1);
	EXPECT_STREQ(big, "y");
	EXPECT_FALSE(msg.IsReadOverflowed());
	// A return of 0 could also mean an empty string, so the flag is the only sign that the data
	// ran out.
	EXPECT_EQ(msg.ReadString(big, sizeof(big)), 0);
	EXPECT_TRUE(msg.IsReadOverflowed());
}

TEST_F(BitMsgTest, ExtremeSizesAndLimits) {
	const byte data[4] = {'a', 'b', 0, 'c'};
	kuBitMsg r;
	r.InitRead(data, 4);
	// The smallest int tests that the size is not decremented, which would overflow. The string is
	// still consumed through its terminator, so the next byte is 'c'.
	EXPECT_EQ(r.ReadString(nullptr, -2147483647 - 1), 0);  // "ab" read and dropped: nothing stored
	EXPECT_EQ(r.ReadByte(), 'c');

	// A message larger than an int of bits still reports sensible remaining counts.
	kuBitMsg huge;
	// 0x20000000 bytes are 2^32 bits, which an int cannot hold, so the count is capped at the
	// largest int. The arrays are really far smaller, so only their first byte may be touched.
	huge.InitRead(data, 0x20000000);
	EXPECT_EQ(huge.GetRemainingReadBits(), 0x7FFFFFFF);
	EXPECT_EQ(huge.ReadBits(8), 'a');
	kuBitMsg hugeWrite;
	hugeWrite.InitWrite(buffer, 0x20000000);
	EXPECT_EQ(hugeWrite.GetRemainingWriteBits(), 0x7FFFFFFF);
	hugeWrite.WriteBits(3, 2);
	EXPECT_EQ(buffer[0], 3);
}

// A kuStr read of data without a terminator counted one byte past the data,
// so the next read started outside the buffer.
TEST_F(BitMsgTest, ReadStringIntoStrStaysInBuffer) {
	const byte data[5] = {'a', '%', 0xFF, 0, 'z'};
	kuBitMsg r;
	r.InitRead(data, 5);
	kuStr s;
	// This form ends only at 0: the '%' and the 0xFF that the char buffer form replaces or stops
	// at are kept.
	EXPECT_EQ(r.ReadString(s), 3);
	EXPECT_EQ(std::string(s.c_str()), std::string("a%\xFF"));  // bytes as they are
	EXPECT_FALSE(r.IsReadOverflowed());
	EXPECT_EQ(r.ReadString(s), 1);
	EXPECT_STREQ(s.c_str(), "z");
	EXPECT_TRUE(r.IsReadOverflowed());
	// The read position stops exactly at the size of the data. The later reads have to leave it
	// there and return empty results.
	EXPECT_EQ(r.GetReadCount(), 5);
	EXPECT_EQ(r.GetRemainingReadBits(), 0);
	EXPECT_EQ(r.ReadString(s), 0);
	EXPECT_STREQ(s.c_str(), "");
	EXPECT_EQ(r.ReadBits(1), -1);
	byte out[2];
	EXPECT_EQ(r.ReadData(out, 2), 0);
	EXPECT_EQ(r.GetReadCount(), 5);
}

// A limit of 0 asked for -1 bytes of text and wrote before the space it reserved.
TEST_F(BitMsgTest, WriteStringWithMaxLengthZeroStaysInBuffer) {
	// The limit includes the terminator, so 65 leaves 64 characters, 3 leaves "ab", and both 1 and
	// 0 leave nothing. -1 means no limit. With make7Bit set, a byte above 127 becomes '.'. A null
	// text is written as an empty string.
	struct Case {
		const char* text;
		int maxLength;
		bool make7Bit;
		std::string written;  // without the terminator
	};
	// A named string, because the case below keeps only a pointer to its characters.
	const std::string hundred(100, 'h');
	const Case cases[] = {
	    {hundred.c_str(), 65, true, std::string(64, 'h')},
	    {"caf\xE9", -1, true, "caf."},
	    {"caf\xE9", -1, false, "caf\xE9"},
	    {"abc", 0, true, ""},
	    {"abc", 1, true, ""},
	    {"abc", 3, true, "ab"},
	    {"abc", 4, true, "abc"},
	    {nullptr, -1, true, ""},
	};
	for (const Case& c : cases) {
		Write(80);
		// A single bit in front makes the string start at byte 1, so the size is that byte, the
		// text and the terminator.
		msg.WriteBits(1, 1);
		msg.WriteString(c.text, c.maxLength, c.make7Bit);
		EXPECT_EQ(msg.GetSize(), 1 + static_cast<int>(c.written.size()) + 1);
		std::string out(reinterpret_cast<const char*>(buffer) + 1, c.written.size());
		EXPECT_EQ(out, c.written) << c.maxLength;
		EXPECT_EQ(buffer[1 + c.written.size()], 0);
		EXPECT_EQ(buffer[2 + c.written.size()], 0xCC);  // nothing beyond the string
	}
}

TEST_F(BitMsgTest, NetworkAddress) {
	netadr_t adr = {};
	adr.type = NA_BROADCAST;
	adr.ip[0] = 192;
	adr.ip[1] = 168;
	adr.ip[2] = 0;
	adr.ip[3] = 1;
	adr.port = 27015;
	Write();
	msg.WriteNetadr(adr);
	// The four address bytes come first, then the port low byte first (27015 is 0x6987), then the
	// type in one byte.
	EXPECT_EQ(Bytes(), B({0xC0, 0xA8, 0x00, 0x01, 0x87, 0x69, 0x02}));
	netadr_t back = {};
	msg.ReadNetadr(&back);
	EXPECT_EQ(back.type, NA_BROADCAST);
	EXPECT_EQ(memcmp(back.ip, adr.ip, 4), 0);
	EXPECT_EQ(back.port, 27015);
	EXPECT_FALSE(msg.IsReadOverflowed());

	kuBitMsg r;
	// Ends inside the address. The first three bytes are filled in, and the reads behind them
	// return -1, which becomes 0xFFFF in the port and 255 in the type. Callers must check the flag
	// before they use the result.
	r.InitRead(buffer, 3);
	netadr_t cut = {};
	cut.ip[3] = 77;
	r.ReadNetadr(&cut);
	EXPECT_EQ(cut.ip[0], 0xC0);
	EXPECT_EQ(cut.ip[3], 77);  // not in the message: kept
	EXPECT_EQ(cut.port, 0xFFFF);
	EXPECT_EQ(static_cast<int>(cut.type), 255);
	EXPECT_TRUE(r.IsReadOverflowed());
}

// Splits a message into its strings, keeping the empty ones, since they mark the ends of sections
// in a delta. It stops once the data is used up, because reading a string consumes at least its
// terminator.
std::vector<std::string> ReadStrings(const byte* data, int size) {
	kuBitMsg r;
	r.InitRead(data, size);
	std::vector<std::string> out;
	char text[1024];
	while (r.GetRemainingReadBits() > 0) {
		r.ReadString(text, sizeof(text));
		out.push_back(text);
	}
	return out;
}

TEST_F(BitMsgTest, DeltaDictWireFormAndRebuild) {
	const kuDict base = MakeDict({{"a", "1"}, {"b", "2"}});
	// A delta holds the new or changed pairs, an empty string, the removed keys, and another empty
	// string. With base a=1, b=2 and target a=1, the pair list is empty and "b" follows as
	// removed. The return value says whether anything differed.
	struct Case {
		kuDict target;
		std::vector<std::string> strings;
		bool changed;
	};
	const Case cases[] = {
	    {MakeDict({{"a", "1"}, {"b", "3"}, {"c", "4"}}), {"b", "3", "c", "4", "", ""}, true},
	    {MakeDict({{"a", "1"}}), {"", "b", ""}, true},
	    {MakeDict({{"a", "1"}, {"b", "2"}}), {"", ""}, false},
	    {MakeDict({{"A", "1"}, {"B", "2"}}), {"", ""}, false},  // keys ignore case
	};
	for (const Case& c : cases) {
		Write();
		EXPECT_EQ(msg.WriteDeltaDict(c.target, &base), c.changed);
		EXPECT_EQ(ReadStrings(buffer, msg.GetSize()), c.strings);
		kuDict rebuilt;
		EXPECT_EQ(msg.ReadDeltaDict(rebuilt, &base), c.changed);
		// The rebuilt dictionary may keep the base's spelling of a key, so this relies on the
		// checksum ignoring key case, as the last entry shows.
		EXPECT_EQ(rebuilt.Checksum(), c.target.Checksum());
		EXPECT_EQ(rebuilt.GetNumKeyVals(), c.target.GetNumKeyVals());
	}
	Write();
	const kuDict full = MakeDict({{"x", "1"}, {"y", "2"}});
	EXPECT_TRUE(msg.WriteDeltaDict(full, nullptr));
	EXPECT_EQ(ReadStrings(buffer, msg.GetSize()), (std::vector<std::string>{"x", "1", "y", "2", "", ""}));
	// Without a base the result is built from nothing, so a key already in the target dictionary
	// must not survive.
	kuDict rebuilt = MakeDict({{"stale", "1"}});
	EXPECT_TRUE(msg.ReadDeltaDict(rebuilt, nullptr));
	EXPECT_EQ(rebuilt.Checksum(), full.Checksum());
}

// A change of letter case only was never sent, so peers kept the old value.
TEST_F(BitMsgTest, DeltaSendsCaseOnlyChanges) {
	// Keys are matched without regard to case, but values have to be compared exactly.
	const kuDict base = MakeDict({{"name", "player"}});
	const kuDict target = MakeDict({{"name", "Player"}});
	Write();
	EXPECT_TRUE(msg.WriteDeltaDict(target, &base));
	EXPECT_EQ(ReadStrings(buffer, msg.GetSize()), (std::vector<std::string>{"name", "Player", "", ""}));
	kuDict peer;
	msg.ReadDeltaDict(peer, &base);
	EXPECT_STREQ(peer.GetString("name"), "Player");
}

TEST_F(BitMsgTest, TruncatedDeltaEndsAndIsFlagged) {
	const kuDict target = MakeDict({{"key1", "value1"}, {"key2", "value2"}});
	Write();
	msg.WriteDeltaDict(target, nullptr);
	// Cuts the message at every length short of the full one. Even losing the last byte is
	// noticed, because it is the terminator of the closing empty string.
	for (int size = 0; size < msg.GetSize(); size++) {
		kuBitMsg r;
		r.InitRead(buffer, size);
		kuDict d;
		r.ReadDeltaDict(d, nullptr);
		EXPECT_TRUE(r.IsReadOverflowed()) << size;
		EXPECT_LE(d.GetNumKeyVals(), 2);
	}
}

// The width is split evenly over x, y and z, with x in the highest bits. At 24 bits a component
// has a sign bit and 7 bits of magnitude, so 1 becomes 127 and -1 becomes 0xFF.
TEST_F(BitMsgTest, Directions) {
	EXPECT_EQ(kuBitMsg::DirToBits(kuVec3(1, 0, 0), 24), 127 << 16);
	EXPECT_EQ(kuBitMsg::DirToBits(kuVec3(0, 0, -1), 24), 0xFF);
	EXPECT_EQ(kuBitMsg::DirToBits(kuVec3(-0.0f, 0, 0), 24), 0x80 << 16);  // -0 keeps its sign bit
	const kuVec3 x = kuBitMsg::BitsToDir(127 << 16, 24);
	EXPECT_FLOAT_EQ(x.x, 1.0f);
	EXPECT_FLOAT_EQ(x.y, 0.0f);
	const kuVec3 z = kuBitMsg::BitsToDir(0xFF, 24);
	EXPECT_FLOAT_EQ(z.z, -1.0f);
	// All bits zero has no direction, and the result is a zero vector rather than a division by a
	// zero length.
	const kuVec3 zero = kuBitMsg::BitsToDir(0, 24);
	EXPECT_EQ(zero.x, 0.0f);
	EXPECT_EQ(zero.y, 0.0f);
	EXPECT_EQ(zero.z, 0.0f);

	// Unit directions come back as unit directions close to where they pointed.
	for (int numBits : {9, 12, 24, 30, 32}) {
		// Two quantisation steps of one component: 9 bits leave 2 for the magnitude, so the
		// tolerance is 2 / 3, and 24 bits give 2 / 127. At 32 bits the division leaves two bits
		// over.
		const float step = 2.0f / static_cast<float>((1 << (numBits / 3 - 1)) - 1);
		for (int i = 0; i < 50; i++) {
			const float a = i * 0.37f;
			const float b = i * 0.11f;
			const kuVec3 d(std::cos(a) * std::cos(b), std::sin(a) * std::cos(b), std::sin(b));
			Write();
			msg.WriteDir(d, numBits);
			msg.WriteByteAlign();
			const kuVec3 back = msg.ReadDir(numBits);
			EXPECT_NEAR(back.x, d.x, step) << numBits;
			EXPECT_NEAR(back.y, d.y, step) << numBits;
			EXPECT_NEAR(back.z, d.z, step) << numBits;
			// Rounding changes the length, so this holds only because reading normalizes the
			// result.
			EXPECT_NEAR(back.x * back.x + back.y * back.y + back.z * back.z, 1.0f, 1e-5f);
		}
	}
}

TEST_F(BitMsgTest, SerializerPackedIntegersAndStrings) {
	// Seven bits go into a byte, lowest first, and the high bit says that more follow. 300 is 2 *
	// 128 + 44, giving 0x2C | 0x80 = 0xAC and then 0x02. The largest value takes five bytes.
	struct Case {
		uint32_t value;
		std::vector<byte> bytes;
	};
	const Case cases[] = {
	    {0, B({0x00})},         {127, B({0x7F})},       {128, B({0x80, 0x01})},
	    {200, B({0xC8, 0x01})}, {300, B({0xAC, 0x02})}, {0xFFFFFFFFu, B({0xFF, 0xFF, 0xFF, 0xFF, 0x0F})},
	};
	for (const Case& c : cases) {
		Write();
		kuSerializer w(msg, true);
		uint32_t v = c.value;
		w.SerializePacked(v);
		EXPECT_EQ(Bytes(), c.bytes) << c.value;
		kuSerializer r(msg, false);
		// A start value that no case uses shows that reading replaces the old content instead of
		// adding to it.
		uint32_t back = 12345;
		r.SerializePacked(back);
		EXPECT_EQ(back, c.value);
	}
	// A packed value cut by the end of the data stops there.
	const byte cut[1] = {0x80};
	kuBitMsg m;
	m.InitRead(cut, 1);
	kuSerializer r(m, false);
	uint32_t v = 99;
	// The byte announces more data but carries seven zero bits. The loop has to end at the
	// overflow, and the -1 from the failed read must not get into the value.
	r.SerializePacked(v);
	EXPECT_EQ(v, 0u);
	EXPECT_TRUE(m.IsReadOverflowed());
}

TEST_F(BitMsgTest, SerializerRoundTripsARecord) {
	struct Record {
		int8_t a = -5;
		uint8_t b = 250;
		int16_t c = -30000;
		uint16_t d = 60000;
		int32_t e = -123456789;
		uint32_t f = 0xDEADBEEF;
		float g = 2.5f;
		int64_t h = -0x123456789ABCLL;
		uint64_t i = 0xFEDCBA9876543210ULL;
		kuStr s = "text";
		int delta = 1000;
		// One function serves both directions, so the order of these calls is the wire order. The
		// same base must be passed on both sides, as only the difference to it is sent.
		void Serialize(kuSerializer& ser, const Record& base) {
			ser.Serialize(a);
			ser.Serialize(b);
			ser.Serialize(c);
			ser.Serialize(d);
			ser.Serialize(e);
			ser.Serialize(f);
			ser.Serialize(g);
			ser.Serialize(h);
			ser.Serialize(i);
			ser.SerializeString(s);
			ser.SerializeDelta(delta, base.delta);
		}
	};
	Record base;
	base.delta = 2000000000;
	Record out;
	// -2000000000 - 2000000000 wraps to 294967296 in 32 bits. Adding the base on reading wraps
	// back to the original value.
	out.delta = -2000000000;  // the difference wraps
	Write();
	kuSerializer w(msg, true);
	out.Serialize(w, base);
	EXPECT_TRUE(w.IsWriting());
	// 64-bit values travel low half first.
	EXPECT_EQ(buffer[26], 0x10);
	EXPECT_EQ(buffer[30], 0x98);

	// The defaults equal the values that were sent, so they are cleared first. Otherwise a field
	// that was never read would still compare equal.
	Record in;
	in.a = 0;
	in.b = 0;
	in.c = 0;
	in.d = 0;
	in.e = 0;
	in.f = 0;
	in.g = 0;
	in.h = 0;
	in.i = 0;
	in.s = "";
	in.delta = 0;
	kuSerializer r(msg, false);
	in.Serialize(r, base);
	EXPECT_EQ(in.a, out.a);
	EXPECT_EQ(in.b, out.b);
	EXPECT_EQ(in.c, out.c);
	EXPECT_EQ(in.d, out.d);
	EXPECT_EQ(in.e, out.e);
	EXPECT_EQ(in.f, out.f);
	EXPECT_EQ(in.g, out.g);
	EXPECT_EQ(in.h, out.h);
	EXPECT_EQ(in.i, out.i);
	EXPECT_STREQ(in.s.c_str(), "text");
	EXPECT_EQ(in.delta, out.delta);
	EXPECT_FALSE(msg.IsReadOverflowed());
}

}  // namespace
