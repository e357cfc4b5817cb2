// The local player's messages movie is drawn with every HUD, whichever
// player's HUD it is, unless the HUD is off.

#include <gtest/gtest.h>

#include "game/menus/tests/HudTestFixture.h"
#include "swf/tests/SWFRecordingGui.h"

namespace {

// Counts the 2D calls that a recording GUI collects while a player's HUD is drawn, and compares
// the counts with and without the messages movie. SetUp gives the movie to the local player and
// registers a second player in entity slot 2, with the same weapon and no HUD manager. The test
// moves the movie between the two players, and TearDown deletes it and empties the slot.
class PlayerMessagesTest : public HudTest {
protected:
	SoundPlayer other;

	void SetUp() override {
		HudTest::SetUp();
		// A fatal failure in the base SetUp returns from that function alone, so the rest has to
		// be stopped here.
		if (HasFatalFailure()) {
			return;
		}
		const bytes_t movie = ReadHostFile("base/swf/mp_messages.swf");
		ASSERT_FALSE(movie.empty()) << "base/swf/mp_messages.swf is made by the build";
		PutGameFile("swf/mp_messages.swf", movie);
		player.mpMessages = new kuSWF("mp_messages", &sounds);
		player.mpMessages->Activate(true);
		RemoveGameFile("swf/mp_messages.swf");
		Register(&other, 2);
		other.weapon.SetEntity(&weapon);
		delete other.hudManager;
		other.hudManager = nullptr;
	}
	void TearDown() override {
		delete player.mpMessages;
		player.mpMessages = nullptr;
		other.weapon.SetEntity(nullptr);
		gameLocal.entities[2] = nullptr;
		gameLocal.spawnIds[2] = -1;
		g_showHud.SetBool(true);
		HudTest::TearDown();
	}
	// The 2D calls drawing the player's HUD makes.
	size_t Calls(kuPlayer* drawn, bool multiplayer) {
		roles.multiplayer = multiplayer;
		// DrawHUD is not handed this object: constructing it is what makes the calls land in it,
		// so it must come first.
		kuSWFRecordingGui gui;
		drawn->DrawHUD(&hud);
		roles.multiplayer = false;
		return gui.calls.size();
	}
};

TEST_F(PlayerMessagesTest, TheLocalPlayersMovieIsDrawnWithEveryHudUnlessTheHudIsOff) {
	ASSERT_TRUE(player.mpMessages->IsActive());
	kuSWF* movie = player.mpMessages;
	// what the HUD draws without the movie
	player.mpMessages = nullptr;
	// Baselines for each mode and player, taken while neither player has the movie.
	const size_t plain = Calls(&player, true);
	const size_t plainSingle = Calls(&player, false);
	const size_t plainOther = Calls(&other, true);
	other.mpMessages = movie;
	EXPECT_EQ(Calls(&other, true), plainOther) << "the drawn player's own movie is not the local player's";
	other.mpMessages = nullptr;
	player.mpMessages = movie;

	EXPECT_GT(Calls(&player, true), plain);
	EXPECT_GT(Calls(&player, false), plainSingle) << "in every mode";
	EXPECT_GT(Calls(&other, true), plainOther) << "another player's HUD: the local player's movie";
	movie->Activate(false);
	EXPECT_EQ(Calls(&player, true), plain) << "an inactive movie draws nothing";
	// Active again, so that the zero below comes from g_showHud and not from the movie.
	movie->Activate(true);
	g_showHud.SetBool(false);
	EXPECT_EQ(Calls(&player, true), 0u);
}

}  // namespace
