// Lobby addresses as their 12 raw bytes, their text and port rules and how
// they compare; the session port over loopback with simulated loss.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/console/CVarSystem.h"
#include "kulib/BitMsg.h"
#include "sys/Sys.h"
#include "sys/session/SessionPort.h"
#include "sys/session/SessionSettings.h"
#include "tests/support/TestCommon.h"

namespace {

lobbyAddress_t Address(netadrType_t type, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port) {
	netadr_t adr = {};
	adr.type = type;
	adr.ip[0] = a;
	adr.ip[1] = b;
	adr.ip[2] = c;
	adr.ip[3] = d;
	adr.port = port;
	lobbyAddress_t address;
	address.InitFromNetadr(adr);
	return address;
}

TEST(LobbyAddressTest, TravelsAsItsTwelveBytes) {
	const lobbyAddress_t address = Address(NA_IP, 10, 1, 2, 250, 27015);
	byte buffer[32];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	address.WriteToMsg(msg);
	// Four bytes of type with the low byte first, four ip bytes in reading order, then the port
	// with its low byte first: 27015 is 0x6987, so 0x87 comes before 0x69. The last two bytes must
	// be written as zero.
	const byte expected[12] = {3, 0, 0, 0, 10, 1, 2, 250, 0x87, 0x69, 0, 0};
	ASSERT_EQ(msg.GetSize(), 12);
	EXPECT_EQ(memcmp(buffer, expected, sizeof(expected)), 0);

	kuBitMsg in;
	in.InitRead(buffer, msg.GetSize());
	lobbyAddress_t back;
	back.ReadFromMsg(in);
	// Compares the whole struct and not field by field, so reading has to restore each byte that
	// writing put out.
	EXPECT_EQ(memcmp(&back.netAddr, &address.netAddr, sizeof(netadr_t)), 0);

	const lobbyAddress_t none;
	EXPECT_EQ(none.netAddr.type, NA_BAD);
	EXPECT_EQ(none.netAddr.port, 0);
	EXPECT_FALSE(none.UsingRelay());
}

TEST(LobbyAddressTest, TextsKeepTheirOwnPortAndCompareByHost) {
	const struct {
		const char* text;
		int port;
		netadrType_t type;
		int expectedPort;
	} rows[] = {
	    {"10.0.0.7:4000", 27015, NA_IP, 4000},
	    {"10.0.0.7", 27015, NA_IP, 27015},
	    {"127.0.0.1", 5000, NA_LOOPBACK, 5000},
	    {"localhost:6000", 5000, NA_LOOPBACK, 6000},
	};
	for (const auto& row : rows) {
		lobbyAddress_t address;
		address.InitFromIPandPort(row.text, row.port);
		EXPECT_EQ(address.netAddr.type, row.type) << row.text;
		EXPECT_EQ(address.netAddr.port, row.expectedPort) << row.text;
	}
	EXPECT_STREQ(Address(NA_IP, 10, 0, 0, 7, 4000).ToString(), "10.0.0.7:4000");

	const struct {
		lobbyAddress_t a;
		lobbyAddress_t b;
		bool same;
	} pairs[] = {
	    {Address(NA_IP, 10, 0, 0, 7, 1), Address(NA_IP, 10, 0, 0, 7, 2), true},
	    {Address(NA_IP, 10, 0, 0, 7, 1), Address(NA_IP, 10, 0, 0, 8, 1), false},
	    {Address(NA_LOOPBACK, 127, 0, 0, 1, 1), Address(NA_LOOPBACK, 127, 0, 0, 1, 2), false},
	    {Address(NA_LOOPBACK, 127, 0, 0, 1, 3), Address(NA_LOOPBACK, 127, 0, 0, 1, 3), true},
	    {Address(NA_LOOPBACK, 127, 0, 0, 1, 3), Address(NA_IP, 127, 0, 0, 1, 3), false},
	};
	for (const auto& pair : pairs) {
		EXPECT_EQ(pair.a.Compare(pair.b), pair.same) << pair.a.ToString() << " " << pair.b.ToString();
	}
}

class SessionPortTest : public testing::Test {
protected:
	void SetUp() override {
		ASSERT_TRUE(a.InitPort(-1, false));
		ASSERT_TRUE(b.InitPort(-1, false));
		// The number b really got is read back, as the test names none itself.
		toB.InitFromIPandPort("127.0.0.1", b.GetPort());
	}
	void TearDown() override {
		// The variable is shared by the whole process and would go on dropping datagrams in later
		// tests, also after a test that ended early.
		cvarSystem->SetCVarInteger("net_forceDrop", 0);
		a.Close();
		b.Close();
	}
	// Datagrams that arrive at b after a sends count of them, waiting a little for each.
	int Exchange(int count) {
		// The whole batch is sent before the first read.
		for (int i = 0; i < count; i++) {
			const std::string text = "datagram " + std::to_string(i);
			a.SendRawPacket(toB, text.data(), (int)text.size());
		}
		int arrived = 0;
		// Ends as soon as all have arrived; when some are lost it goes through all 200 tries
		// before giving the smaller count.
		for (int tries = 0; tries < 200 && arrived < count; tries++) {
			lobbyAddress_t from;
			char buffer[1200];
			int size = 0;
			while (b.ReadRawPacket(from, buffer, size, sizeof(buffer))) {
				arrived++;
			}
			Sys_Sleep(1);
		}
		return arrived;
	}

	kuNetSessionPort a;
	kuNetSessionPort b;
	lobbyAddress_t toB;
};

TEST_F(SessionPortTest, ForceDropTakesNoneOrAll) {
	EXPECT_TRUE(a.IsOpen());
	EXPECT_EQ(Exchange(20), 20) << "net_forceDrop 0 drops none";
	cvarSystem->SetCVarInteger("net_forceDrop", 63);
	EXPECT_EQ(Exchange(20), 0) << "63 drops every datagram";
	// the receiving side rolls on its own: sent in the clear, every one is dropped on arrival
	cvarSystem->SetCVarInteger("net_forceDrop", 0);
	for (int i = 0; i < 5; i++) {
		a.SendRawPacket(toB, "x", 1);
	}
	// Gives the five datagrams time to reach b, so that reading none of them is the work of the
	// drop and not of a late arrival.
	Sys_Sleep(20);
	cvarSystem->SetCVarInteger("net_forceDrop", 63);
	lobbyAddress_t from;
	char buffer[16];
	int size = 0;
	int read = 0;
	for (int i = 0; i < 5; i++) {
		read += b.ReadRawPacket(from, buffer, size, sizeof(buffer)) ? 1 : 0;
	}
	EXPECT_EQ(read, 0);
	// The roll has to lie within 0 to 63, both ends included, which is why a setting of 63 covers
	// all of them.
	EXPECT_GE(b.forceDropRoll, 0.0f);
	EXPECT_LE(b.forceDropRoll, 63.0f);
	a.Close();
	EXPECT_FALSE(a.IsOpen());
}

}  // namespace
