// Output conversion: every converter's shift, limits and byte order, the
// mu-law table's fixed points, and the choice of converter by format code.

#include <gtest/gtest.h>

#include <cstring>

#include "classic/midi/tests/MidiTestSupport.h"

using namespace midi;

namespace {

// Checks the last step of rendering, where 32-bit mixed values become output bytes, and the set-up
// that picks the converter. The first tests call the converters directly with chosen inputs and
// compare bytes, needing no renderer state. The MidiFormats tests go through Midisynth_Init and
// look at the globals it sets, so they reset the renderer after each case.
struct ByteCase {
	Converter convert;
	const char* name;
	int32_t in;
	std::vector<uint8_t> out;
};

// Full scale is 1 << 28. The 8-bit converters shift right by 21 and the 16-bit ones by 13, then
// limit: 1 << 28 becomes 128, is cut to 127, and is stored unsigned as 255. The shift rounds
// downwards, so 8191 gives 0 but -1 stays -1.
TEST(MidiConvert, EachConverterShiftsLimitsAndOrdersBytes) {
	const ByteCase cases[] = {
	    {s32tou8, "u8 zero", 0, {128}},
	    {s32tou8, "u8 one step", 1 << 21, {129}},
	    {s32tou8, "u8 top", 1 << 28, {255}},
	    {s32tou8, "u8 far top", INT32_MAX, {255}},
	    {s32tou8, "u8 bottom", -(1 << 28), {0}},
	    {s32tou8, "u8 below a step", (1 << 21) - 1, {128}},
	    {s32tos8, "s8 zero", 0, {0}},
	    {s32tos8, "s8 minus one", -1, {0xFF}},
	    {s32tos8, "s8 top", 1 << 29, {127}},
	    {s32tos8, "s8 bottom", INT32_MIN, {0x80}},
	    {s32tos16, "s16 dropped", 8191, {0, 0}},
	    {s32tos16, "s16 one", 8192, {1, 0}},
	    {s32tos16, "s16 minus one", -1, {0xFF, 0xFF}},
	    {s32tos16, "s16 top", INT32_MAX, {0xFF, 0x7F}},
	    {s32tos16, "s16 bottom", INT32_MIN, {0x00, 0x80}},
	    {s32tos16, "s16 little-endian", 0x1234 << 13, {0x34, 0x12}},
	    {s32tou16, "u16 zero", 0, {0x00, 0x80}},
	    {s32tou16, "u16 bottom", INT32_MIN, {0x00, 0x00}},
	    {s32tou16, "u16 top", INT32_MAX, {0xFF, 0xFF}},
	    {s32tos16x, "s16x big-endian", 0x1234 << 13, {0x12, 0x34}},
	    {s32tos16x, "s16x minus one", -1, {0xFF, 0xFF}},
	    {s32tou16x, "u16x zero", 0, {0x80, 0x00}},
	    {s32tou16x, "u16x one", 8192, {0x80, 0x01}},
	};
	for (const ByteCase& c : cases) {
		// The longest value is two bytes, so there is always a marker byte left behind it to show
		// an overrun.
		uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
		c.convert(out, &c.in, 1);
		EXPECT_EQ(std::vector<uint8_t>(out, out + c.out.size()), c.out) << c.name;
		EXPECT_EQ(out[c.out.size()], 0xAA) << c.name << ": wrote past its value";
	}
}

// The count is in single values, not stereo frames: 4 values fill 8 bytes.
TEST(MidiConvert, ConvertsInterleavedValuesInOrder) {
	const int32_t in[4] = {8192, -8192, 2 * 8192, 0};
	uint8_t out[8];
	s32tos16(out, in, 4);
	const uint8_t expected[8] = {1, 0, 0xFF, 0xFF, 2, 0, 0, 0};
	EXPECT_EQ(memcmp(out, expected, 8), 0);
}

// The table is indexed by value + 4096 for values from -4096 to 4095. Codes from 0x80 up are for
// zero and above, those up to 0x7E for negative values.
TEST(MidiConvert, MuLawTableFixedPoints) {
	const struct {
		int value;
		uint8_t code;
	} points[] = {{-4096, 0x00}, {-1, 0x7E},   {0, 0xFF},    {1, 0xFE},   {255, 0xBF},
	              {256, 0xBF},   {2047, 0x8F}, {2048, 0x8F}, {4095, 0x80}};
	for (const auto& p : points) {
		EXPECT_EQ(_l2u_[p.value + 4096], p.code) << p.value;
	}
	// positive values count down, negative ones up, never crossing
	for (int v = 1; v < 4096; v++) {
		EXPECT_LE(_l2u_[v + 4096], _l2u_[v - 1 + 4096]) << v;
		EXPECT_GE(_l2u_[v + 4096], 0x80) << v;
	}
	for (int v = -4095; v < 0; v++) {
		EXPECT_GE(_l2u_[v + 4096], _l2u_[v - 1 + 4096]) << v;
		EXPECT_LE(_l2u_[v + 4096], 0x7E) << v;
	}
	// This converter shifts by 16, so 255 << 16 looks up 255. INT32_MIN becomes -32768 and has to
	// be limited to -4096, the table's first entry.
	const int32_t in[2] = {255 << 16, INT32_MIN};
	uint8_t out[2];
	s32toulaw(out, in, 2);
	EXPECT_EQ(out[0], 0xBF);
	EXPECT_EQ(out[1], 0x00);
}

class MidiFormats : public testing::Test {
protected:
	void SetUp() override {
		miditest::ResetRenderer();
		miditest::UseFolder(miditest::DataFolder());
	}
	void TearDown() override { miditest::ResetRenderer(); }
};

// Byte order shows only in the converter: 0x8010 and 0x9010 give the same encoding. Three channels
// count as stereo, so ENC_MONO is absent.
TEST_F(MidiFormats, FormatCodeChoosesConverterAndEncoding) {
	const struct {
		int format, channels;
		Converter converter;
		int encoding;
	} cases[] = {
	    {0x0008, 2, s32tou8, 0},
	    {0x8008, 2, s32tos8, ENC_SIGNED},
	    {0x0010, 1, s32tou16, ENC_16BIT | ENC_MONO},
	    {0x8010, 2, s32tos16, ENC_16BIT | ENC_SIGNED},
	    {0x1010, 3, s32tou16x, ENC_16BIT},
	    {0x9010, 2, s32tos16x, ENC_16BIT | ENC_SIGNED},
	};
	for (const auto& c : cases) {
		ASSERT_EQ(Midisynth_Init(22050, c.format, c.channels, 1000, "classicmusic/gravis.cfg"), 0) << c.format;
		EXPECT_EQ(s32tobuf, c.converter) << c.format;
		EXPECT_EQ(play_mode->encoding, c.encoding) << c.format;
		EXPECT_EQ(play_mode->rate, 22050);
		miditest::ResetRenderer();
	}
}

TEST_F(MidiFormats, UnsupportedFormatFails) {
	// In turn: 24 bits, big-endian with 8 bits, no bits at all, an extra bit 14, and 32 bits.
	for (int format : {0x0018, 0x1008, 0x0000, 0x4010, 0x8020}) {
		EXPECT_EQ(Midisynth_Init(22050, format, 2, 1000, "classicmusic/gravis.cfg"), -1) << format;
		EXPECT_TRUE(miditest::HasMessage("Unsupported audio format")) << format;
		EXPECT_EQ(common_buffer, nullptr);
		miditest::ResetRenderer();
	}
}

// The ratio is the rate divided by 1000, kept between 1 and 255: 22050 gives 22, 999 gives 0 and
// is raised to 1, 300000 gives 300 and is lowered to 255.
TEST_F(MidiFormats, ControlRatioFollowsTheRate) {
	const struct {
		int rate, ratio;
	} cases[] = {{22050, 22}, {44100, 44}, {500, 1}, {999, 1}, {1000, 1}, {300000, 255}, {255999, 255}};
	for (const auto& c : cases) {
		ASSERT_EQ(Midisynth_Init(c.rate, 0x8010, 2, 100, "classicmusic/gravis.cfg"), 0);
		EXPECT_EQ(control_ratio, c.ratio) << c.rate;
		miditest::ResetRenderer();
	}
}

}  // namespace
