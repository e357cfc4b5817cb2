// What the level does by itself: damaging floors, secrets and the exit sector under the player, the sector
// specials set up at level start, animated flats and walls, scrolling walls and the level timer.

#include <string>

#include "classic/m_random.h"
#include "classic/tests/SpecialsTestSupport.h"

namespace {

class SectorSpecialTest : public kuSpecialsTest {
protected:
	// Room 0 carries the special; the player stands on its floor.
	void OpenWith(int special) {
		kuWadWriter::map_t map = kuWadWriter::Rooms(2);
		map.sectors[0].special = (int16_t)special;
		map.sectors[1].light = 96;  // a darker neighbour for the light effects
		Open(map);
	}
	sector_t* Room(int k) { return &g->sectorArray[k]; }
	// Tics of standing in the sector from level time 0, as the player's think runs it.
	void Stand(int tics) {
		for (int tic = 0; tic < tics; tic++) {
			if (player->mo->subsector->sector->special) {
				P_PlayerInSpecialSector(player);
			}
			g->levelTime++;
		}
	}
	template <typename T>
	T* FindThinker(think_t function) {
		for (thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap; th = th->next) {
			if (th->function == function) {
				return (T*)th;
			}
		}
		return nullptr;
	}
};

TEST_F(SectorSpecialTest, DamagingFloorsHurtEvery32TicsAndTheSuitProtects) {
	struct hurtCase_t {
		int special;
		bool suit;
		int tics;
		int healthAfter;
	};
	const hurtCase_t cases[] = {
	    {5, false, 64, 80},  // two hits of 10, at level time 0 and 32
	    {5, false, 33, 80}, {5, false, 32, 90},  {5, true, 64, 100}, {7, false, 64, 90},
	    {7, true, 64, 100}, {16, false, 64, 60}, {4, false, 33, 60},
	};
	for (const hurtCase_t& c : cases) {
		SCOPED_TRACE(std::to_string(c.special) + (c.suit ? " with the suit" : "") + " for " + std::to_string(c.tics));
		OpenWith(c.special);
		g->levelTime = 0;
		player->powers[pw_ironfeet] = c.suit ? 60 * 35 : 0;
		Stand(c.tics);
		EXPECT_EQ(player->health, c.healthAfter);
	}
}

TEST_F(SectorSpecialTest, TheStrongestFloorLeaksThroughTheSuitAtRandom) {
	OpenWith(16);
	player->powers[pw_ironfeet] = 1000;
	player->health = player->mo->health = 10000;
	// each tic draws one number with the suit on; a hit lands on a 32nd tic that drew below 5
	int hits = 0, leaks = 0;
	for (int index = 0; index < 256; index++) {
		for (int time : {0, 1}) {
			SCOPED_TRACE(std::to_string(index) + " at " + std::to_string(time));
			const int before = player->health;
			g->prndIndex = index;
			g->levelTime = time;
			P_PlayerInSpecialSector(player);
			const bool leak = rndtable[(index + 1) & 0xff] < 5;
			const bool hurt = player->health != before;
			EXPECT_EQ(hurt, leak && time == 0);
			if (!hurt) {
				EXPECT_EQ(g->prndIndex, (index + 1) & 0xff);  // the damage draws its own numbers
			}
			hits += hurt;
			leaks += leak && time == 0;
		}
	}
	EXPECT_GT(hits, 0);
	EXPECT_EQ(hits, leaks);
	// without the suit nothing is drawn
	player->powers[pw_ironfeet] = 0;
	const int index = g->prndIndex;
	P_PlayerInSpecialSector(player);
	EXPECT_EQ(g->prndIndex, index);
}

TEST_F(SectorSpecialTest, AFloorActsOnlyOnABodyStandingOnIt) {
	OpenWith(5);
	player->mo->z = 1;
	g->levelTime = 0;
	P_PlayerInSpecialSector(player);
	EXPECT_EQ(player->health, 100);
}

TEST_F(SectorSpecialTest, ASecretCountsOnceAndLevelStartCountsTheSecrets) {
	OpenWith(9);
	EXPECT_EQ(g->totalSecrets, 1);
	Stand(5);
	EXPECT_EQ(player->secretCount, 1);
	EXPECT_EQ(Room(0)->special, 0);
}

TEST_F(SectorSpecialTest, TheExitSectorTakesGodModeHurtsAndEndsTheLevelAtLowHealth) {
	OpenWith(11);
	player->cheats = CF_GODMODE | CF_NOCLIP;
	player->health = player->mo->health = 35;
	g->levelTime = 1;
	Stand(1);
	EXPECT_EQ(player->cheats, CF_NOCLIP);
	EXPECT_EQ(player->health, 35);
	EXPECT_EQ(g->gameAction, ga_nothing);
	g->levelTime = 32;
	Stand(1);
	EXPECT_EQ(player->health, 15);
	EXPECT_EQ(g->gameAction, ga_nothing);
	g->levelTime = 64;
	Stand(1);
	EXPECT_EQ(g->gameAction, ga_completed);
	EXPECT_EQ(g->secretExit, 0);
}

TEST_F(SectorSpecialTest, AnUnknownSectorSpecialIsAClassicError) {
	OpenWith(6);
	EXPECT_EQ(ErrorOf([&] { P_PlayerInSpecialSector(player); }), "P_PlayerInSpecialSector: unknown special 6");
}

TEST_F(SectorSpecialTest, LevelStartTurnsSectorSpecialsIntoLightsAndTimedDoors) {
	struct spawnCase_t {
		int special;
		think_t function;
		int specialAfter;
		bool moves;  // a timed door holds the sector
	};
	const spawnCase_t cases[] = {
	    {1, T_LightFlash, 0, false},   {2, T_StrobeFlash, 0, false},  {3, T_StrobeFlash, 0, false},
	    {4, T_StrobeFlash, 4, false},  {8, T_Glow, 0, false},         {10, T_VerticalDoor, 0, true},
	    {12, T_StrobeFlash, 0, false}, {13, T_StrobeFlash, 0, false}, {14, T_VerticalDoor, 0, true},
	    {17, T_FireFlicker, 0, false}, {5, nullptr, 5, false},        {7, nullptr, 7, false},
	    {11, nullptr, 11, false},      {16, nullptr, 16, false},
	};
	for (const spawnCase_t& c : cases) {
		SCOPED_TRACE(c.special);
		OpenWith(c.special);
		EXPECT_EQ(Room(0)->special, c.specialAfter);
		EXPECT_EQ(Room(0)->specialData != nullptr, c.moves);
		for (think_t f : {T_LightFlash, T_StrobeFlash, T_Glow, T_VerticalDoor, T_FireFlicker}) {
			EXPECT_EQ(FindThinker<thinker_s>(f) != nullptr, f == c.function);
		}
	}
	// the strobe kinds: dark time and whether they start together
	struct strobeCase_t {
		int special;
		int darkTime;
		bool inSync;
	};
	for (const strobeCase_t& c : {strobeCase_t{2, 15, false}, strobeCase_t{3, 35, false}, strobeCase_t{4, 15, false},
	                              strobeCase_t{12, 35, true}, strobeCase_t{13, 15, true}}) {
		SCOPED_TRACE(c.special);
		OpenWith(c.special);
		const strobe_t* strobe = FindThinker<strobe_t>(T_StrobeFlash);
		ASSERT_NE(strobe, nullptr);
		EXPECT_EQ(strobe->darkTime, c.darkTime);
		if (c.inSync) {
			EXPECT_EQ(strobe->count, 1);
		}
	}
}

TEST_F(SectorSpecialTest, TheLevelTimerRunsOnlyInDeathmatchWithTheAverageOption) {
	char program[] = "vork", option[] = "-avg";
	char* args[] = {program, option, nullptr};
	struct timerCase_t {
		int deathmatch;
		int argCount;
		int on;
	};
	for (const timerCase_t& c : {timerCase_t{1, 2, 1}, timerCase_t{0, 2, 0}, timerCase_t{1, 1, 0}}) {
		SCOPED_TRACE(std::to_string(c.deathmatch) + " " + std::to_string(c.argCount));
		OpenWith(0);
		g->argValues = args;
		g->argCount = c.argCount;
		g->deathmatch = c.deathmatch;
		P_SpawnSpecials();
		EXPECT_EQ(g->levelTimerOn, c.on);
		if (c.on) {
			EXPECT_EQ(g->levelTimeLeft, 42000);
			g->levelTimeLeft = 2;
			P_UpdateSpecials();
			EXPECT_EQ(g->gameAction, ga_nothing);
			P_UpdateSpecials();
			EXPECT_EQ(g->gameAction, ga_completed);
		}
		g->argValues = nullptr;
		g->argCount = 0;
		g->deathmatch = 0;
	}
}

TEST_F(SectorSpecialTest, AnimatedPicturesStepTogetherEveryEightTics) {
	OpenWith(0);
	// the data holds NUKAGE (3 flats), FWATER (4 flats) and BLODGR (4 walls); the other cycles are absent
	ASSERT_EQ(g->picAnimEnd - g->picAnims, 3);
	const int water = R_FlatNumForName("FWATER1");
	const int wall = R_TextureNumForName("BLODGR1");
	for (int time : {0, 7, 8, 16, 31, 32, 1000}) {
		SCOPED_TRACE(time);
		g->levelTime = time;
		P_UpdateSpecials();
		for (int p = 0; p < 4; p++) {
			EXPECT_EQ(g->flatTranslation[water + p], water + (time / 8 + water + p) % 4);
			EXPECT_EQ(g->textureTranslation[wall + p], wall + (time / 8 + wall + p) % 4);
		}
	}
	// each picture is shown for eight tics in turn
	std::vector<int> shown;
	for (int time = 0; time < 40; time++) {
		g->levelTime = time;
		P_UpdateSpecials();
		shown.push_back(g->flatTranslation[water]);
	}
	for (int time = 1; time < 40; time++) {
		EXPECT_EQ(shown[time] != shown[time - 1], time % 8 == 0) << time;
	}
}

TEST_F(SectorSpecialTest, ACycleThatRunsBackwardsIsAClassicError) {
	kuWadWriter wad = Data();
	wad.AddLump("TEXTURE2",
	            kuWadWriter::Textures({{"FIREBLU2", 16, 16, {{0, 0, 0}}}, {"FIREBLU1", 16, 16, {{0, 0, 0}}}}));
	harness.WriteBaseFile("M.WAD", wad.Bytes());
	const char* names[] = {"M.WAD", nullptr};
	W_InitMultipleFiles(names);
	R_InitData();
	EXPECT_EQ(ErrorOf([] { P_InitPicAnims(); }), "P_InitPicAnims: bad cycle from FIREBLU1 to FIREBLU2");
}

TEST_F(SectorSpecialTest, ScrollingWallsMoveOneUnitATicAndOnly64OfThemAreKept) {
	// 70 rooms: every one-sided wall scrolls
	kuWadWriter::map_t map = kuWadWriter::Rooms(35);
	int scrolling = 0;
	for (auto& line : map.lines) {
		if (line.back == -1) {
			line.special = 48;
			scrolling++;
		}
	}
	ASSERT_GT(scrolling, MAXLINEANIMS);
	Open(map);
	EXPECT_EQ(g->scrollingLineCount, MAXLINEANIMS);
	for (int tic = 0; tic < 3; tic++) {
		P_UpdateSpecials();
	}
	int moved = 0;
	for (int i = 0; i < g->lineCount; i++) {
		const line_s& line = g->lineArray[i];
		const fixed16_t offset = g->sideArray[line.sideNum[0]].textureOffset;
		EXPECT_TRUE(offset == 0 || offset == 3 * U) << i;
		moved += offset == 3 * U;
		if (i < 64) {
			EXPECT_EQ(offset, 3 * U) << i;  // the first 64 in line order
		}
	}
	EXPECT_EQ(moved, MAXLINEANIMS);
	// a wall whose special was cleared stops
	g->lineArray[0].special = 0;
	P_UpdateSpecials();
	EXPECT_EQ(g->sideArray[g->lineArray[0].sideNum[0]].textureOffset, 3 * U);
}

}  // namespace
