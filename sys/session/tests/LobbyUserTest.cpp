// Lobby users on the wire: the exact bytes of a record, what a receiver
// keeps at its defaults, pings cut to 16 signed bits, skin and team clamped
// to their bits, long gamer tags cut, and records that end early.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kulib/BitMsg.h"
#include "sys/session/LobbyUser.h"
#include "tests/support/TestCommon.h"

namespace {

// Returns just the bytes that were written, not the whole buffer, so its size is the length of the
// record on the wire.
std::vector<byte> Written(const lobbyUser_t& user) {
	byte buffer[1192];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	user.WriteToMsg(msg);
	return std::vector<byte>(buffer, buffer + msg.GetSize());
}

// Offers the first length bytes of a record without copying them. A test can so cut a record at
// any point, and the result is the reader's own verdict.
bool Read(const std::vector<byte>& bytes, size_t length, lobbyUser_t& user) {
	kuBitMsg msg;
	msg.InitRead(bytes.data(), (int)length);
	return user.ReadFromMsg(msg);
}

// Gives the fields values that differ from their defaults, so a field that gets lost shows up. The
// bot flag, the level and the arbitrated flag are set for the opposite reason: they must not
// arrive.
lobbyUser_t Sample() {
	lobbyUser_t user;
	// The port stands in the text; the 0 passed beside it does not replace it, as the 27015 read
	// back later shows.
	user.address.InitFromIPandPort("10.0.0.2:27015", 0);
	user.lobbyUserID = lobbyUserID_t(0x11223344, 1);
	user.peerIndex = 2;
	user.pingMs = 40;
	user.partyToken = 0xABCD;
	user.SetGamerTag("Pl\xc3\xa4yer");
	user.selectedSkin = 5;
	user.team = 2;
	user.weaponAutoSwitch = false;
	user.weaponAutoReload = true;
	user.isBot = true;
	user.level = 0;
	user.arbitrated = true;
	return user;
}

TEST(LobbyUserTest, ARecordTravelsAsItsExactBytes) {
	const std::vector<byte> bytes = Written(Sample());
	// Numbers go low byte first: port 27015 is 0x6987 and appears as 0x87, 0x69, 0, 0, while the
	// four parts of the IP address keep their written order.
	std::vector<byte> expected = {3,    0,    0,    0,    10, 0, 0, 2, 0x87, 0x69, 0, 0,  // address
	                              0x44, 0x33, 0x22, 0x11, 1,                              // identity
	                              2,    0,    0,    0,                                    // peer index
	                              40,   0,                                                // ping
	                              0xCD, 0xAB, 0,    0};                                   // party token
	for (char c : std::string("Pl\xc3\xa4yer")) {
		expected.push_back((byte)c);  // carried as they are
	}
	expected.push_back(0);
	// The last byte packs skin in bits 0 to 3, team in bits 4 and 5, then the switch and reload
	// flags: 5 + 32 + 0 + 128 = 165.
	expected.push_back(5 | (2 << 4) | (0 << 6) | (1 << 7));
	EXPECT_EQ(bytes, expected);

	lobbyUser_t back;
	ASSERT_TRUE(Read(bytes, bytes.size(), back));
	EXPECT_TRUE(back.address.Compare(Sample().address));
	EXPECT_EQ(back.address.netAddr.port, 27015);
	EXPECT_EQ(back.lobbyUserID, lobbyUserID_t(0x11223344, 1));
	EXPECT_EQ(back.peerIndex, 2);
	EXPECT_EQ(back.partyToken, 0xABCDu);
	EXPECT_STREQ(back.gamertag, "Pl\xc3\xa4yer");
	EXPECT_EQ(back.selectedSkin, 5);
	EXPECT_EQ(back.team, 2);
	EXPECT_FALSE(back.weaponAutoSwitch);
	EXPECT_TRUE(back.weaponAutoReload);
	// what does not travel stays at its defaults
	EXPECT_FALSE(back.isBot);
	// The sender had level 0, so the 1 is the receiver's own default.
	EXPECT_EQ(back.level, 1);
	EXPECT_FALSE(back.arbitrated);
	EXPECT_EQ(back.migrationGameDataIndex, -1);
}

// Pings wrap and the other numbers clamp. 999999 modulo 65536 is 16959; 40000 does not fit 16
// signed bits and comes back as 40000 - 65536 = -25536. Skin 16 becomes 15, where plain masking
// would have made it 0.
TEST(LobbyUserTest, PingsSkinsTeamsAndNamesAreBoundedByTheirFields) {
	const struct {
		int ping;
		int skin;
		int team;
		int pingBack;
		int skinBack;
		int teamBack;
	} rows[] = {
	    {9999, 0, 0, 9999, 0, 0},
	    {999999, 15, 3, 16959, 15, 3},
	    {40000, 16, 4, -25536, 15, 3},  // skin and team clamped, not a broken record
	    {-1, -3, -1, -1, 0, 0},
	};
	for (const auto& row : rows) {
		lobbyUser_t user = Sample();
		user.pingMs = row.ping;
		user.selectedSkin = row.skin;
		user.team = row.team;
		const std::vector<byte> bytes = Written(user);
		lobbyUser_t back;
		ASSERT_TRUE(Read(bytes, bytes.size(), back)) << row.ping;
		EXPECT_EQ(back.pingMs, row.pingBack) << row.ping;
		EXPECT_EQ(back.selectedSkin, row.skinBack) << row.skin;
		EXPECT_EQ(back.team, row.teamBack) << row.team;
		EXPECT_EQ(back.gamertag, std::string("Pl\xc3\xa4yer")) << "the fields after stay in place";
	}

	lobbyUser_t named;
	named.SetGamerTag(std::string(100, 'n').c_str());
	// The tag is cut to 64 characters when it is set. The full 64 must then survive the trip with
	// their terminator.
	EXPECT_EQ(strlen(named.gamertag), 64u);
	const std::vector<byte> bytes = Written(named);
	lobbyUser_t back;
	ASSERT_TRUE(Read(bytes, bytes.size(), back));
	EXPECT_EQ(std::string(back.gamertag), std::string(64, 'n'));

	// An ID needs both a handle other than 0 and a type other than 255. Two IDs with the same
	// handle but different types are different users.
	EXPECT_FALSE(lobbyUserID_t().IsValid());
	EXPECT_FALSE(lobbyUserID_t(5, 255).IsValid());
	EXPECT_FALSE(lobbyUserID_t(0, 1).IsValid());
	EXPECT_TRUE(lobbyUserID_t(5, 1).IsValid());
	EXPECT_NE(lobbyUserID_t(5, 1), lobbyUserID_t(5, 2));
}

TEST(LobbyUserTest, ARecordThatEndsEarlyIsRefused) {
	const std::vector<byte> bytes = Written(Sample());
	// The record is 36 bytes, so the cuts run from 0 to 35. The longest one lacks just the packed
	// skin and team byte, and even that is refused rather than filled with defaults.
	for (size_t cut = 0; cut < bytes.size(); cut++) {
		lobbyUser_t back;
		EXPECT_FALSE(Read(bytes, cut, back)) << cut;
	}
}

}  // namespace
