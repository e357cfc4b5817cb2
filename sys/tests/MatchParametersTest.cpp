// Match parameters on the wire: exact bytes of the default and of a full
// record, names with bytes above 127, round trips, and records cut anywhere,
// which leave the receiving record as it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kulib/BitMsg.h"
#include "sys/Session.h"
#include "tests/support/TestCommon.h"

namespace {

// Checks the byte form of kuMatchParameters by running its one Serialize method in both
// directions. Written runs it in writing mode and returns the bytes produced; Read runs it in
// reading mode over the first length bytes of such a result, so a caller can hand over a shortened
// record. Full supplies a record to write, or one whose old contents a read has to replace.
std::vector<byte> Written(const kuMatchParameters& parms) {
	byte buffer[1192];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	kuSerializer ser(msg, true);
	// Serialize serves both directions and so is not const; the cast lets a const record or a
	// temporary be written.
	EXPECT_TRUE(const_cast<kuMatchParameters&>(parms).Serialize(ser));
	return std::vector<byte>(buffer, buffer + msg.GetSize());
}

bool Read(const std::vector<byte>& bytes, size_t length, kuMatchParameters& parms) {
	kuBitMsg msg;
	msg.InitRead(bytes.data(), (int)length);
	kuSerializer ser(msg, false);
	return parms.Serialize(ser);
}

kuMatchParameters Full() {
	kuMatchParameters parms;
	parms.numSlots = 255;
	parms.gameMode = 2;
	parms.gameMap = -1;
	parms.reserved1 = 7;
	parms.reserved2 = -2;
	parms.matchFlags = MATCH_NETWORKED | MATCH_JOIN_IN_PROGRESS;
	parms.mapName = "maps/caf\xc3\xa9";
	parms.serverInfo.Set("si_map", "arena");
	return parms;
}

TEST(MatchParametersTest, TheDefaultRecordIsEightBytes) {
	const std::vector<byte> bytes = Written(kuMatchParameters());
	EXPECT_EQ(bytes, (std::vector<byte>{0xff, 0xff, 0xff, 0xff, 8, 0, 0, 0}));
	// Starting from Full rather than a fresh record shows a field the reader passes over, since
	// its old value would remain.
	kuMatchParameters back = Full();
	ASSERT_TRUE(Read(bytes, bytes.size(), back));
	EXPECT_EQ(back.numSlots, 8);
	EXPECT_EQ(back.gameMode, -1);
	EXPECT_EQ(back.gameMap, -1);
	EXPECT_EQ(back.reserved1, -1);
	EXPECT_EQ(back.reserved2, -1);
	EXPECT_EQ(back.matchFlags, 0);
	EXPECT_STREQ(back.mapName.c_str(), "");
	EXPECT_EQ(back.serverInfo.GetNumKeyVals(), 0);
}

TEST(MatchParametersTest, AFullRecordRoundTripsWithNamesMadeSevenBit) {
	const std::vector<byte> bytes = Written(Full());
	// Game mode, map, the two reserved values, slots and flags take one byte each, so -1 is 0xff
	// and -2 is 0xfe.
	std::vector<byte> expected = {2, 0xff, 7, 0xfe, 255, 0x82};
	// The name's last two bytes, 0xc3 and 0xa9, each turn into one dot.
	for (char c : std::string("maps/caf..")) {
		expected.push_back((byte)c);
	}
	expected.push_back(0);
	expected.push_back(1);  // one pair
	// The explicit length of 12 keeps the zero between key and value: 6 + 1 + 5.
	for (char c : std::string("si_map\0arena", 12)) {
		expected.push_back((byte)c);
	}
	expected.push_back(0);
	EXPECT_EQ(bytes, expected);
	kuMatchParameters back;
	ASSERT_TRUE(Read(bytes, bytes.size(), back));
	EXPECT_EQ(back.numSlots, 255);
	EXPECT_EQ(back.gameMode, 2);
	EXPECT_EQ(back.gameMap, -1);
	EXPECT_EQ(back.reserved2, -2);
	EXPECT_EQ(back.matchFlags, MATCH_NETWORKED | MATCH_JOIN_IN_PROGRESS);
	EXPECT_STREQ(back.mapName.c_str(), "maps/caf..");
	EXPECT_STREQ(back.serverInfo.GetString("si_map"), "arena");
}

TEST(MatchParametersTest, ACutRecordLeavesTheReceiverAsItWas) {
	const std::vector<byte> bytes = Written(Full());
	// Tries each shorter length, from no bytes up to one byte missing.
	for (size_t cut = 0; cut < bytes.size(); cut++) {
		kuMatchParameters kept;
		kept.mapName = "kept";
		kept.numSlots = 3;
		EXPECT_FALSE(Read(bytes, cut, kept)) << cut;
		EXPECT_STREQ(kept.mapName.c_str(), "kept") << cut;
		EXPECT_EQ(kept.numSlots, 3) << cut;
		EXPECT_EQ(kept.serverInfo.GetNumKeyVals(), 0) << cut;
	}
	// a pair count the message cannot hold
	std::vector<byte> huge = Written(kuMatchParameters());
	// The default record ends with its pair count, so this announces 127 pairs with no bytes
	// behind them.
	huge.back() = 0x7f;
	kuMatchParameters kept;
	EXPECT_FALSE(Read(huge, huge.size(), kept));
}

TEST(MatchParametersTest, TheReaderLeaksNothingWhenMemoryRunsOut) {
	const std::vector<byte> bytes = Written(Full());
	const int runs = kuTestSweepAllocationFailures([&] {
		kuMatchParameters back;
		return Read(bytes, bytes.size(), back) && kuStr::Cmp(back.serverInfo.GetString("si_map"), "arena") == 0;
	});
	EXPECT_GT(runs, 1);
}

}  // namespace
