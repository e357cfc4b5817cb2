// Switch pictures: which pairs each game knows, the flip in the part of the wall that shows the picture, and
// the buttons that pop back after a second.

#include <string>

#include "classic/s_sound.h"
#include "classic/tests/SpecialsTestSupport.h"
#include "framework/console/CVarSystem.h"

namespace {

// There must be more walls than MAXBUTTONS for the test that fills all slots, which asserts this
// before it starts.
const int ROOMS = 8;

class SwitchTest : public kuSpecialsTest {
protected:
	void SetUp() override {
		kuWadWriter wad = Data();
		wad.AddSoundEffects();
		Open(kuWadWriter::Rooms(ROOMS), wad);
	}
	int Tex(const char* name) { return R_TextureNumForName(name); }
	sidedef_t* FrontSide(line_s* line) { return &g->sideArray[line->sideNum[0]]; }
	// A slot counts as busy while its timer is not 0, whatever its other fields hold.
	int BusySlots() {
		int busy = 0;
		for (const button_t& b : g->buttonSlots) {
			busy += b.timer != 0;
		}
		return busy;
	}
};

TEST_F(SwitchTest, EachGameKnowsTheSwitchPairsOfItsGroups) {
	struct modeCase_t {
		int mode;
		std::vector<const char*> names;  // in list order
	};
	const modeCase_t cases[] = {
	    {GM_SHAREWARE, {"SW1BRCOM", "SW2BRCOM", "SW1EXIT", "SW2EXIT"}},
	    {GM_REGISTERED, {"SW1BRCOM", "SW2BRCOM", "SW1EXIT", "SW2EXIT", "SW1BLUE", "SW2BLUE"}},
	    {GM_RETAIL, {"SW1BRCOM", "SW2BRCOM", "SW1EXIT", "SW2EXIT", "SW1BLUE", "SW2BLUE"}},
	    {GM_COMMERCIAL, {"SW1BRCOM", "SW2BRCOM", "SW1EXIT", "SW2EXIT", "SW1BLUE", "SW2BLUE", "SW1PANEL", "SW2PANEL"}},
	};
	for (const modeCase_t& c : cases) {
		SCOPED_TRACE(c.mode);
		g->gameMode = c.mode;
		P_InitSwitchList();
		// switchCount counts pairs, while the texture list holds both pictures of each, off and on
		// next to each other. Shareware has 2 pairs, so 4 entries, and then a -1 that ends the
		// list.
		ASSERT_EQ(g->switchCount * 2, (int)c.names.size());
		for (size_t i = 0; i < c.names.size(); i++) {
			EXPECT_EQ(g->switchTextures[i], Tex(c.names[i])) << c.names[i];
		}
		EXPECT_EQ(g->switchTextures[c.names.size()], -1);
	}
}

TEST_F(SwitchTest, TheFlipTurnsThePictureInItsPartAndARepeatableOnePopsBack) {
	struct flipCase_t {
		int where;
		const char* before;
		const char* after;
		int useAgain;
	};
	const flipCase_t cases[] = {
	    {bw_top, "SW1BRCOM", "SW2BRCOM", 1},  {bw_middle, "SW1EXIT", "SW2EXIT", 1},
	    {bw_bottom, "SW1BLUE", "SW2BLUE", 1}, {bw_middle, "SW2EXIT", "SW1EXIT", 1},  // an on picture turns off
	    {bw_top, "SW1BRCOM", "SW2BRCOM", 0},  {bw_bottom, "SW2BLUE", "SW1BLUE", 0},
	};
	for (const flipCase_t& c : cases) {
		SCOPED_TRACE(std::to_string(c.where) + " " + c.before + (c.useAgain ? " repeatable" : " once"));
		// A fresh level gives back the pictures and empties the slots that the previous row used.
		Restart();
		line_s* line = &g->lineArray[0];
		line->special = 62;
		sidedef_t* side = FrontSide(line);
		// Indexed by the row's where value, so the order here must match bw_top, bw_middle,
		// bw_bottom.
		int16_t* parts[] = {&side->topTexture, &side->midTexture, &side->bottomTexture};
		*parts[c.where] = (int16_t)Tex(c.before);
		P_ChangeSwitchTexture(line, c.useAgain);
		EXPECT_EQ(*parts[c.where], Tex(c.after));
		// A one-shot use clears the special, so the line cannot be triggered again; a repeatable
		// one keeps it and takes a slot to turn the picture back.
		EXPECT_EQ(line->special, c.useAgain ? 62 : 0);
		EXPECT_EQ(BusySlots(), c.useAgain);
		// a second less a tic later it is still pressed; on the 35th tic it comes back
		for (int tic = 0; tic < BUTTONTIME - 1; tic++) {
			P_UpdateSpecials();
		}
		EXPECT_EQ(*parts[c.where], Tex(c.after));
		P_UpdateSpecials();
		EXPECT_EQ(*parts[c.where], Tex(c.useAgain ? c.before : c.after));
		EXPECT_EQ(BusySlots(), 0);
		// The whole slot is cleared, not just the timer, so no line stays recorded as waiting.
		EXPECT_EQ(g->buttonSlots[0].line, nullptr);
	}
}

TEST_F(SwitchTest, AWallWithoutASwitchPictureStaysAsItIs) {
	line_s* line = &g->lineArray[0];
	line->special = 23;
	const sidedef_t before = *FrontSide(line);
	P_ChangeSwitchTexture(line, 1);
	EXPECT_EQ(FrontSide(line)->topTexture, before.topTexture);
	EXPECT_EQ(FrontSide(line)->midTexture, before.midTexture);
	EXPECT_EQ(FrontSide(line)->bottomTexture, before.bottomTexture);
	EXPECT_EQ(BusySlots(), 0);
	P_ChangeSwitchTexture(line, 0);
	EXPECT_EQ(line->special, 0);  // a one-shot line is spent all the same
}

TEST_F(SwitchTest, PressingAgainWhilePressedStartsNoSecondTimer) {
	line_s* line = &g->lineArray[0];
	FrontSide(line)->midTexture = (int16_t)Tex("SW1BRCOM");
	P_ChangeSwitchTexture(line, 1);
	for (int tic = 0; tic < 10; tic++) {
		P_UpdateSpecials();
	}
	P_ChangeSwitchTexture(line, 1);
	EXPECT_EQ(BusySlots(), 1);
	// The second press keeps the running timer at 35 - 10 = 25 instead of starting it over.
	EXPECT_EQ(g->buttonSlots[0].timer, BUTTONTIME - 10);
	EXPECT_EQ(FrontSide(line)->midTexture, Tex("SW1BRCOM"));  // flipped back by hand
}

TEST_F(SwitchTest, MoreButtonsThanSlotsIsAClassicError) {
	ASSERT_GT(g->lineCount, MAXBUTTONS);
	for (int i = 0; i < MAXBUTTONS; i++) {
		// Each call needs a line of its own, since a line that already waits takes no further
		// slot.
		P_StartButton(&g->lineArray[i], bw_middle, Tex("SW1BRCOM"), BUTTONTIME);
	}
	EXPECT_EQ(BusySlots(), MAXBUTTONS);
	EXPECT_EQ(ErrorOf([&] { P_StartButton(&g->lineArray[MAXBUTTONS], bw_middle, Tex("SW1BRCOM"), 5); }),
	          "P_StartButton: no button slots left!");
	// a line already waiting is no new button, even with every slot busy
	EXPECT_EQ(ErrorOf([&] { P_StartButton(&g->lineArray[3], bw_top, Tex("SW1BRCOM"), 5); }), "");
}

TEST_F(SwitchTest, ALevelStartsWithEveryButtonSlotFree) {
	FrontSide(&g->lineArray[0])->midTexture = (int16_t)Tex("SW1BRCOM");
	P_ChangeSwitchTexture(&g->lineArray[0], 1);
	ASSERT_EQ(BusySlots(), 1);
	Restart();
	EXPECT_EQ(BusySlots(), 0);
	EXPECT_EQ(g->buttonSlots[0].line, nullptr);
}

TEST_F(SwitchTest, SwitchesSoundFromTheirFrontSectorAndTheExitSwitchSoundsItsOwn) {
	cvarSystem->SetCVarInteger("s_volume_sound", 15);
	g->numChannels = 8;
	S_Init(15, 0);
	// Empties the channels, so a sound from an earlier step cannot satisfy the next check.
	auto quiet = [&] {
		for (int i = 0; i < g->numChannels; i++) {
			g->channels[i] = channel_t();
		}
	};
	// Both the effect and the origin must match; the right sound from another sector does not
	// count.
	auto played = [&](int sfx, const void* origin) {
		for (int i = 0; i < g->numChannels; i++) {
			if (g->channels[i].sfxinfo == &S_sfx[sfx] && g->channels[i].origin == origin) {
				return true;
			}
		}
		return false;
	};
	struct soundCase_t {
		int special;
		int sfx;
	};
	for (const soundCase_t& c : {soundCase_t{11, 24}, soundCase_t{62, 23}}) {
		SCOPED_TRACE(c.special);
		quiet();
		line_s* line = &g->lineArray[c.special == 11 ? 0 : 1];
		line->special = (int16_t)c.special;
		FrontSide(line)->midTexture = (int16_t)Tex("SW1EXIT");
		// The one-shot use clears special 11, yet sound 24 is expected, so the sound has to be
		// chosen before the special is lost.
		P_ChangeSwitchTexture(line, c.special != 11);
		EXPECT_TRUE(played(c.sfx, &line->frontSector->soundOrg));
	}
	// the button comes back with the plain switch sound
	quiet();
	for (int tic = 0; tic < BUTTONTIME; tic++) {
		P_UpdateSpecials();
	}
	EXPECT_TRUE(played(23, &g->lineArray[1].frontSector->soundOrg));
	cvarSystem->SetCVarInteger("s_volume_sound", 8);
}

}  // namespace
