// The per-player rings of user commands.

#include <gtest/gtest.h>

#include <memory>

#include "framework/console/UserCmdMgr.h"
#include "tests/support/TestCommon.h"

namespace {

// Checks the ring of commands kept for each player. A put stores into the row given by writeFrame,
// wrapped at the ring size, and then raises writeFrame, while readFrame starts at -1 because
// nothing has been read. The time field serves as a label by which the tests recognise a command
// in its row.
usercmd_t Command(int n) {
	usercmd_t cmd = {};
	cmd.clientGameMs = n;
	return cmd;
}

TEST(UserCmdMgrTest, RingsStartEmptyAndFillPerPlayer) {
	auto mgr = std::make_unique<kuUserCmdMgr>();
	for (int p = 0; p < USERCMD_PLAYERS; p++) {
		EXPECT_EQ(mgr->writeFrame[p], 0);
		EXPECT_EQ(mgr->readFrame[p], -1);
	}
	mgr->PutUserCmdForPlayer(2, Command(7));
	mgr->PutUserCmdForPlayer(2, Command(8));
	EXPECT_EQ(mgr->writeFrame[2], 2);
	EXPECT_EQ(mgr->writeFrame[0], 0);
	EXPECT_EQ(mgr->cmdBuffer[1][2].clientGameMs, 8);
	mgr->PutUserCmdForPlayer(-1, Command(1));  // players outside the table are ignored
	mgr->PutUserCmdForPlayer(USERCMD_PLAYERS, Command(1));
	// Resetting clears the stored commands as well as the two counters.
	mgr->ResetPlayerInput(2);
	EXPECT_EQ(mgr->writeFrame[2], 0);
	EXPECT_EQ(mgr->readFrame[2], -1);
	EXPECT_EQ(mgr->cmdBuffer[1][2].clientGameMs, 0);
}

TEST(UserCmdMgrTest, AFullRingDropsTheOldestAndKeepsTheNewest64) {
	testCommon.Clear();
	auto mgr = std::make_unique<kuUserCmdMgr>();
	// One command short of a full ring must neither print nor move the reader.
	for (int n = 0; n < USERCMD_RING - 1; n++) {
		mgr->PutUserCmdForPlayer(0, Command(n));
	}
	EXPECT_EQ(testCommon.prints, "");
	EXPECT_EQ(mgr->readFrame[0], -1);
	// the 128th command with nothing read: the reader skips ahead to the newest 64
	mgr->PutUserCmdForPlayer(0, Command(USERCMD_RING - 1));
	EXPECT_EQ(testCommon.prints, "PutUserCmdForPlayer: buffer overflow.\n");
	// 128 - 1 - 64 = 63 counts as read, which leaves commands 64 to 127.
	EXPECT_EQ(mgr->readFrame[0], USERCMD_RING - 1 - 64);
	EXPECT_EQ(mgr->writeFrame[0], USERCMD_RING);
	mgr->PutUserCmdForPlayer(0, Command(USERCMD_RING));
	EXPECT_EQ(mgr->cmdBuffer[0][0].clientGameMs, USERCMD_RING) << "the next command takes the oldest row";
}

}  // namespace
