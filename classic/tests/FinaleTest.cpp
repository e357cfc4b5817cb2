// Finale over pictures of our own: the text typed out over its floor and its timing, the end pictures, the
// scrolling end with its closing pictures, skipping in the second game, and the cast call with its attacks,
// deaths and a member whose sprite lacks the frame.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/f_finale.h"
#include "classic/g_game.h"
#include "classic/hu_stuff.h"
#include "classic/info.h"
#include "classic/tests/OneColourPictures.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/v_video.h"
#include "classic/w_wad.h"
#include "tests/support/TestCommon.h"

namespace {

// The glyph colours end at 95, the code of '_', so the picture colours from 200 up can't be
// mistaken for text. The seven end pictures take 210 to 216, below C_SPRITE.
enum : uint8_t {
	C_GLYPH = 1,  // font glyphs are colour (character)
	C_CREDIT = 200,
	C_BOSSBACK = 201,
	C_PFUB1 = 202,
	C_PFUB2 = 203,
	C_END = 210,  // + stage
	C_SPRITE = 220,
};

// Columns of "PFUB2" carry their own column number, so that the scroll position shows.
uint8_t ColumnColour(int x, int) {
	// Repeats every 128 columns: column 108 is colour 108, column 160 is 32 and column 319 is 63.
	return (uint8_t)(x & 0x7f);
}

using screentest::Add;

class FinaleTest : public testing::Test {
protected:
	FinaleTest() {
		kuWadWriter wad = kuWadWriter::StartupData();
		for (int c = HU_FONTSTART; c <= '_'; c++) {
			char name[32];
			snprintf(name, sizeof(name), "STCFN%03d", c);
			// Each glyph is a solid block in the colour of its own character code, so a pixel on
			// the screen can be compared directly with a letter of the text.
			Add(wad, name, 4, 7, (uint8_t)c);
		}
		std::vector<uint8_t> flat(4096);
		for (int i = 0; i < 4096; i++) {
			// The pattern repeats every 31 pixels, which does not divide the 64 of a row, so a
			// tile that is shifted or scaled gives other values.
			flat[i] = (uint8_t)(i * 7 % 31);
		}
		wad.AddLump("FLOOR4_8", flat);
		// 100 bytes where a floor needs 4096.
		wad.AddLump("SHORTFL", std::vector<uint8_t>(100, 9));
		Add(wad, "CREDIT", 320, 200, C_CREDIT);
		Add(wad, "BOSSBACK", 320, 200, C_BOSSBACK);
		Add(wad, "PFUB1", 320, 200, C_PFUB1);
		wad.AddLump("PFUB2", kuWadWriter::SolidPicture(320, 200, 0, 0, ColumnColour));
		for (int i = 0; i <= 6; i++) {
			Add(wad, "END" + std::to_string(i), 10, 10, C_END + i);
		}
		harness.WriteBaseFile("F.WAD", wad.Bytes());
		const char* names[] = {"F.WAD", nullptr};
		// V_Init and HU_Init come after the data file is open, as the font glyphs are among its
		// lumps.
		W_InitMultipleFiles(names);
		V_Init();
		HU_Init();
		g->gameMode = 3;
		g->gameEpisode = 1;
	}
	// In the 320 by 200 layout of the pictures. Tests that index screenPtrs directly mean real
	// screen pixels, which is where the floor is tiled.
	byte At(int x, int y) const { return screentest::DesignPixel(x, y); }
	// Only for targets that the count can reach: when the text gives way to the end picture
	// finaleCount goes back to 0, and a target beyond that would be waited for in the next stage.
	void TicsTo(int count) {
		while (g->finaleCount < count) {
			F_Ticker();
		}
	}
	void Draw() {
		// Cleared first, so a pixel that nothing draws on reads as 0 and not as the frame before.
		memset(g->screenPtrs[0], 0, SCREENSIZE);
		F_Drawer();
	}
	static bool Warned(const char* name) {
		for (const std::string& w : testCommon.warnings) {
			if (w.find(name) != std::string::npos) {
				return true;
			}
		}
		return false;
	}
	// Tells whether the finale used the key, not whether it changed anything.
	bool Key() {
		event_t ev = {evKeyDown, 57, 0, 0};
		return F_Responder(&ev) != 0;
	}

	kuClassicHarness harness;
	kuTestInstance instance;
};

}  // namespace

TEST_F(FinaleTest, TheTextIsTypedOverTheFloorThenGivesWayToTheEndPicture) {
	F_StartFinale();
	EXPECT_EQ(g->gameState, GS_FINALE);
	EXPECT_EQ(finaletext, e1text);
	EXPECT_STREQ(finaleflat, "FLOOR4_8");

	// The number of characters shown is (finaleCount - 10) / 3: none at 12, one at 13, two at 16.
	TicsTo(12);
	Draw();
	EXPECT_EQ(g->screenPtrs[0][0], 0) << "the floor's first pixel";
	// Column 70 is column 6 of the second tile, in row 5. The bottom right pixel checked next lies
	// at row 599 % 64 = 23 and column 959 % 64 = 63.
	EXPECT_EQ(g->screenPtrs[0][5 * SCREENWIDTH + 70], (uint8_t)((5 * 64 + 6) * 7 % 31)) << "tiled, unscaled";
	EXPECT_EQ(g->screenPtrs[0][599 * SCREENWIDTH + 959], (uint8_t)((23 * 64 + 63) * 7 % 31));
	EXPECT_NE(At(10, 10), e1text[0]) << "nothing before finaleCount 13";
	TicsTo(13);
	Draw();
	EXPECT_EQ(At(10, 10), e1text[0]) << "the first character at (10, 10)";
	EXPECT_NE(At(14, 10), toupper(e1text[1]));
	TicsTo(16);
	Draw();
	EXPECT_EQ(At(14, 10), toupper(e1text[1])) << "one more every third tic, in capitals";

	// The whole text: the second line starts 11 rows lower at x 10.
	TicsTo(1000);
	Draw();
	const char* secondLine = strchr(e1text, '\n') + 1;
	EXPECT_EQ(At(10, 21), toupper(secondLine[0]));

	// Three tics for each character and 250 more to read; the stage changes when the count goes
	// past that sum, hence the extra 1.
	const int end = (int)strlen(e1text) * 3 + 250 + 1;
	TicsTo(end - 1);
	EXPECT_EQ(g->finaleStage, 0);
	F_Ticker();
	EXPECT_EQ(g->finaleStage, 1) << "on the tic finaleCount reaches " << end;
	EXPECT_EQ(g->finaleCount, 0);
	EXPECT_EQ(g->wipeGameState, -1);
	Draw();
	EXPECT_EQ(At(0, 0), C_CREDIT);
	EXPECT_EQ(At(319, 199), C_CREDIT);
}

TEST_F(FinaleTest, TextsAndFloorsOfEachGame) {
	struct {
		int mode, mission, episode, map;
		// Points to the text variable, and the test compares addresses, so two texts with equal
		// wording would still be told apart.
		const char* const* text;
		const char* flat;
	} cases[] = {
	    {3, 0, 2, 8, &e2text, "SFLR6_1"},  {3, 0, 4, 8, &e4text, "MFLR8_3"},  {2, 1, 1, 6, &c1text, "SLIME16"},
	    {2, 2, 1, 30, &c4text, "RROCK17"}, {2, 3, 1, 15, &c5text, "RROCK13"}, {2, 1, 1, 31, &c6text, "RROCK19"},
	    {2, 4, 1, 21, &c8Text, "SLIME16"}, {2, 5, 1, 8, &c7text, "SLIME16"},  {4, 0, 1, 1, &c1text, "F_SKY1"},
	    {2, 1, 1, 7, &c1text, "F_SKY1"},  // not in the table: as the previous finale left them
	};
	// The order matters: the last case has no text of its own and passes because the one before it
	// left c1text and "F_SKY1" in place.
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.mission) + " " + std::to_string(c.map));
		g->gameMode = c.mode;
		g->gameMission = c.mission;
		g->gameEpisode = c.episode;
		g->gameMap = c.map;
		F_StartFinale();
		EXPECT_EQ(finaletext, *c.text);
		EXPECT_STREQ(finaleflat, c.flat);
	}
	// Our texts keep to the layout: 4 to 17 lines of at most 42 characters, 57 to 617 in all.
	for (const char* text :
	     {e1text, e2text, e3text, e4text, c1text, c2text, c3text, c4text, c5text, c6text, c7text, c8Text}) {
		const std::string t = text;
		int lines = 1;
		size_t longest = 0;
		size_t start = 0;
		// Runs one step past the last character so that the final line, which has no line break
		// after it, is measured too. "AB\nC" gives 2 lines and a longest of 2.
		for (size_t i = 0; i <= t.size(); i++) {
			if (i == t.size() || t[i] == '\n') {
				longest = std::max(longest, i - start);
				start = i + 1;
				lines += i < t.size();
			}
		}
		EXPECT_GE(lines, 4) << t;
		EXPECT_LE(lines, 17) << t;
		EXPECT_LE(longest, 42u) << t;
		EXPECT_GE(t.size(), 57u);
		EXPECT_LE(t.size(), 617u);
	}
}

TEST_F(FinaleTest, SecondGameButtonsWaitFiftyTicsThenLeadOnOrStartTheCast) {
	g->gameMode = 2;
	g->gameMission = 1;
	g->gameMap = 11;
	F_StartFinale();
	g->players[2].cmd.buttons = BT_USE;  // any record's button, in the game or not
	// The tick looks at the buttons before it counts, so the 51st tick still sees 50 and does
	// nothing; the 52nd sees 51 and acts.
	TicsTo(51);
	EXPECT_EQ(g->gameAction, ga_nothing) << "held from the start: nothing for 50 tics";
	F_Ticker();
	EXPECT_EQ(g->gameAction, ga_worlddone);
	EXPECT_EQ(g->finaleStage, 0) << "the text stays until then";

	g->gameMap = 30;
	F_StartFinale();
	TicsTo(52);
	EXPECT_EQ(g->finaleStage, 2) << "after the last map: the cast call";
	EXPECT_EQ(g->castNum, 0);
	EXPECT_EQ(g->gameAction, ga_nothing);
	g->players[2].cmd.buttons = 0;
	// The key shoots the first member and later keys change nothing, so the loop runs until its
	// death is over and the second member appears.
	while (g->castNum == 0) {
		Key();
		F_Ticker();
	}
	g->players[2].cmd.buttons = BT_ATTACK;
	F_Ticker();
	EXPECT_EQ(g->castNum, 1) << "further buttons do not restart it";
	g->players[2].cmd.buttons = 0;
}

TEST_F(FinaleTest, CastMembersAttackDieAndComeRound) {
	g->gameMode = 2;
	g->gameMission = 1;
	g->gameMap = 30;
	F_StartFinale();
	F_StartCast();
	EXPECT_EQ(g->castState, &g->states[mobjinfo[1].seeState]);
	// Kind 1 has no melee state: every attack uses the missile state.
	int attacks = 0;
	for (int i = 0; i < 2000 && attacks < 3; i++) {
		// Counts the moments an attack begins, not the tics it lasts.
		const bool was = g->castAttacking;
		F_Ticker();
		if (!was && g->castAttacking) {
			attacks++;
			EXPECT_EQ(g->castState, &g->states[mobjinfo[1].missileState]);
		}
	}
	EXPECT_EQ(attacks, 3);

	EXPECT_TRUE(Key()) << "a key shoots the member";
	EXPECT_EQ(g->castDeath, 1);
	EXPECT_EQ(g->castState, &g->states[mobjinfo[1].deathState]);
	statedef_t* dying = g->castState;
	EXPECT_TRUE(Key()) << "a key while dying is used";
	EXPECT_EQ(g->castState, dying) << "and changes nothing";
	event_t up = {evKeyUp, 57, 0, 0};
	EXPECT_EQ(F_Responder(&up), 0);
	while (g->castNum == 0) {
		F_Ticker();
	}
	EXPECT_EQ(g->castDeath, 0);
	EXPECT_EQ(g->castState, &g->states[mobjinfo[2].seeState]);

	// Kind 12 has no missile state: its attacks use the melee state.
	g->castNum = 4;
	ASSERT_EQ(castorder[4].type, 12);
	g->castState = &g->states[mobjinfo[12].seeState];
	g->castFrames = 0;
	attacks = 0;
	for (int i = 0; i < 2000 && attacks < 2; i++) {
		const bool was = g->castAttacking;
		F_Ticker();
		if (!was && g->castAttacking) {
			attacks++;
			EXPECT_EQ(g->castState, &g->states[mobjinfo[12].meleeState]);
		}
	}
	EXPECT_EQ(attacks, 2);

	// After the last member, the player, the first one comes back.
	g->castNum = 16;
	// The entry without a name ends the cast list, which makes 16 the last member.
	ASSERT_EQ(castorder[17].name, nullptr);
	Key();
	while (g->castNum == 16) {
		F_Ticker();
	}
	EXPECT_EQ(g->castNum, 0);
}

TEST_F(FinaleTest, TheCastScreenDrawsItsCaptionAndSkipsAMemberWhoseSpriteLacksTheFrame) {
	g->gameMode = 2;
	F_StartCast();
	const int sprite = g->castState->sprite;
	// The top bit is a flag and not part of the frame number, so it is masked off before indexing.
	const int frame = g->castState->frame & 0x7fff;
	std::vector<spritedef_t> defs(NUMSPRITES);
	std::vector<spriteframe_t> frames(frame + 1);
	// The game borrows these local tables; the pointer is cleared at the end of the test, before
	// the vectors are destroyed.
	g->spriteDefs = defs.data();
	g->firstSpriteLump = W_GetNumForName("SPRTA1");
	g->spriteDefCount = NUMSPRITES;
	struct {
		int numFrames;
		bool drawn;
	} cases[] = {{0, false}, {frame, false}, {frame + 1, true}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.numFrames);
		defs[sprite].numFrames = c.numFrames;
		defs[sprite].spriteFrames = c.numFrames ? frames.data() : nullptr;
		frames[frame].lump[0] = 0;  // the first sprite lump of the start-up data
		Draw();
		EXPECT_EQ(At(0, 0), C_BOSSBACK);
		bool drawn = false;
		// Looks through a small area around the member's place, since one differing pixel is
		// enough to show that it was drawn.
		for (int y = 159; y <= 170; y++) {
			for (int x = 156; x < 164; x++) {
				drawn |= At(x, y) != C_BOSSBACK;
			}
		}
		EXPECT_EQ(drawn, c.drawn);
	}
	// The caption is centred at y 180: "RIFLEMAN" is 8 glyphs of 4.
	EXPECT_EQ(At(160 - 16, 180), 'R');
	EXPECT_EQ(At(160 + 12, 180), 'N');
	EXPECT_EQ(At(160 + 16, 180), C_BOSSBACK);
	g->spriteDefs = nullptr;
}

TEST_F(FinaleTest, TheScrollingEndAndItsClosingPictures) {
	g->gameEpisode = 3;
	F_StartFinale();
	g->finaleStage = 1;
	struct {
		int count;
		int firstColumnOfPfub2;  // -1: "PFUB1" at x 0
	} scroll[] = {{0, -1}, {230, -1}, {232, 319}, {550, 160}, {870, 0}, {2000, 0}};
	for (const auto& s : scroll) {
		SCOPED_TRACE(s.count);
		g->finaleCount = s.count;
		Draw();
		if (s.firstColumnOfPfub2 < 0) {
			EXPECT_EQ(At(0, 0), C_PFUB1);
		} else {
			EXPECT_EQ(At(0, 0), s.firstColumnOfPfub2 & 0x7f);
			EXPECT_EQ(At(319 - s.firstColumnOfPfub2, 0), 319 & 0x7f);
			if (s.firstColumnOfPfub2 > 0) {
				EXPECT_EQ(At(320 - s.firstColumnOfPfub2, 0), C_PFUB1);
			}
		}
	}
	struct {
		int count;
		int picture;  // -1 none
	} closing[] = {{1129, -1}, {1130, 0}, {1184, 0}, {1185, 1}, {1190, 2}, {1209, 5}, {1210, 6}, {5000, 6}};
	for (const auto& c : closing) {
		SCOPED_TRACE(c.count);
		g->finaleCount = c.count;
		Draw();
		EXPECT_EQ(At(108, 68), c.picture < 0 ? 108 : C_END + c.picture) << "PFUB2's column 108 when none";
		if (c.picture >= 0) {
			EXPECT_EQ(g->endStage, c.picture);
		}
	}
}

TEST_F(FinaleTest, AMissingEndPictureDrawsNothingAndWarnsOnce) {
	g->gameEpisode = 2;  // "VICTORY2" is not in our file
	F_StartFinale();
	g->finaleStage = 1;
	harness.ClearPrints();
	Draw();
	EXPECT_TRUE(Warned("VICTORY2"));
	EXPECT_EQ(At(0, 0), 0);
	// Drops the first warning, so the second draw is judged by what it adds.
	harness.ClearPrints();
	Draw();
	EXPECT_FALSE(Warned("VICTORY2"));
	EXPECT_EQ(g->gameState, GS_FINALE) << "the game goes on";
}

TEST_F(FinaleTest, AMissingOrShortFloorLeavesTheTextOnBlack) {
	for (const char* flat : {"NOFLAT", "SHORTFL"}) {
		SCOPED_TRACE(flat);
		F_StartFinale();
		// Set after F_StartFinale, which chooses the floor itself and would overwrite it.
		finaleflat = flat;
		g->finaleCount = 13;
		// Filled with 5 rather than 0, so black pixels show that the drawer cleared the screen.
		memset(g->screenPtrs[0], 5, SCREENSIZE);
		F_Drawer();
		EXPECT_EQ(g->screenPtrs[0][SCREENWIDTH * 599 + 959], 0);
		EXPECT_EQ(g->screenPtrs[0][SCREENWIDTH * 5 + 70], 0);
		EXPECT_EQ(At(10, 10), e1text[0]) << "the text is still typed";
	}
}
