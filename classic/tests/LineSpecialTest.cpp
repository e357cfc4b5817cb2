// Every walk-over, use and shoot special driven through a row of four rooms: the mover, light change,
// teleport or exit each starts on the tagged room, by whom it may be triggered, and what is left of the
// line's special and switch picture afterwards.

#include <string>

#include "classic/p_map.h"
#include "classic/tests/SpecialsTestSupport.h"

namespace {

// The order must match the strings in Name, which indexes them by this value. After a successful
// trigger the tests expect W1, S1 and G1 lines to lose their special, SR and GR to leave a button
// waiting, and M to have acted on the sector behind the line.
enum trigger_e { W1, WR, W, S1, SR, M, G1, GR };
enum who_e { PLAYERS, MONSTERS_TOO, MONSTERS_ONLY };
// Movers come first: they are what a busy sector refuses.
enum effect_e { DOOR, FLOOR, STAIRS, CEILING, PLAT, LIGHT, STROBE, TELEPORT, EXIT, SECRET_EXIT, STOP_PLAT, STOP_CRUSH };

// One expectation per special. Happened compares kind only for doors, floors, ceilings, lifts and
// lights; for the other effects, stairs included, it is not read.
struct row_t {
	int special;
	trigger_e trigger;
	who_e who;
	effect_e effect;
	int kind;  // the mover's kind; for LIGHT the level (0 brightest, -1 darkest neighbour)
};

// Each row is crossed by the player, a monster and a rocket. With MONSTERS_ONLY the player must
// neither start the effect nor spend the line.
const row_t walkRows[] = {
    {2, W1, PLAYERS, DOOR, doorOpen},
    {3, W1, PLAYERS, DOOR, doorClose},
    {4, W1, MONSTERS_TOO, DOOR, doorRaise},
    {5, W1, PLAYERS, FLOOR, floorRaiseToCeiling},
    {6, W1, PLAYERS, CEILING, ceilingFastCrushAndRaise},
    {8, W1, PLAYERS, STAIRS, stairsBuild8},
    {10, W1, MONSTERS_TOO, PLAT, platDownWaitUp},
    {12, W1, PLAYERS, LIGHT, 0},
    {13, W1, PLAYERS, LIGHT, 255},
    {16, W1, PLAYERS, DOOR, doorCloseWaitOpen},
    {17, W1, PLAYERS, STROBE, 0},
    {19, W1, PLAYERS, FLOOR, floorLowerToHighest},
    {22, W1, PLAYERS, PLAT, platRaiseToNextAndChange},
    {25, W1, PLAYERS, CEILING, ceilingCrushAndRaise},
    {30, W1, PLAYERS, FLOOR, floorRaiseByTexture},
    {35, W1, PLAYERS, LIGHT, 35},
    {36, W1, PLAYERS, FLOOR, floorTurboLower},
    {37, W1, PLAYERS, FLOOR, floorLowerAndChange},
    {38, W1, PLAYERS, FLOOR, floorLowerToLowest},
    {39, W1, MONSTERS_TOO, TELEPORT, 0},
    {40, W1, PLAYERS, CEILING, ceilingRaiseToHighest},  // the floor part finds the sector busy
    {44, W1, PLAYERS, CEILING, ceilingLowerToFloor8},
    {52, W, PLAYERS, EXIT, 0},
    {53, W1, PLAYERS, PLAT, platPerpetual},
    {54, W1, PLAYERS, STOP_PLAT, 0},
    {56, W1, PLAYERS, FLOOR, floorRaiseCrush},
    {57, W1, PLAYERS, STOP_CRUSH, 0},
    {58, W1, PLAYERS, FLOOR, floorRaise24},
    {59, W1, PLAYERS, FLOOR, floorRaise24AndChange},
    {72, WR, PLAYERS, CEILING, ceilingLowerToFloor8},
    {73, WR, PLAYERS, CEILING, ceilingCrushAndRaise},
    {74, WR, PLAYERS, STOP_CRUSH, 0},
    {75, WR, PLAYERS, DOOR, doorClose},
    {76, WR, PLAYERS, DOOR, doorCloseWaitOpen},
    {77, WR, PLAYERS, CEILING, ceilingFastCrushAndRaise},
    {79, WR, PLAYERS, LIGHT, 35},
    {80, WR, PLAYERS, LIGHT, 0},
    {81, WR, PLAYERS, LIGHT, 255},
    {82, WR, PLAYERS, FLOOR, floorLowerToLowest},
    {83, WR, PLAYERS, FLOOR, floorLowerToHighest},
    {84, WR, PLAYERS, FLOOR, floorLowerAndChange},
    {86, WR, PLAYERS, DOOR, doorOpen},
    {87, WR, PLAYERS, PLAT, platPerpetual},
    {88, WR, MONSTERS_TOO, PLAT, platDownWaitUp},
    {89, WR, PLAYERS, STOP_PLAT, 0},
    {90, WR, PLAYERS, DOOR, doorRaise},
    {91, WR, PLAYERS, FLOOR, floorRaiseToCeiling},
    {92, WR, PLAYERS, FLOOR, floorRaise24},
    {93, WR, PLAYERS, FLOOR, floorRaise24AndChange},
    {94, WR, PLAYERS, FLOOR, floorRaiseCrush},
    {95, WR, PLAYERS, PLAT, platRaiseToNextAndChange},
    {96, WR, PLAYERS, FLOOR, floorRaiseByTexture},
    {97, WR, MONSTERS_TOO, TELEPORT, 0},
    {98, WR, PLAYERS, FLOOR, floorTurboLower},
    {100, W1, PLAYERS, STAIRS, stairsTurbo16},
    {104, W1, PLAYERS, LIGHT, -1},
    {105, WR, PLAYERS, DOOR, doorBlazeRaise},
    {106, WR, PLAYERS, DOOR, doorBlazeOpen},
    {107, WR, PLAYERS, DOOR, doorBlazeClose},
    {108, W1, PLAYERS, DOOR, doorBlazeRaise},
    {109, W1, PLAYERS, DOOR, doorBlazeOpen},
    {110, W1, PLAYERS, DOOR, doorBlazeClose},
    {119, W1, PLAYERS, FLOOR, floorRaiseToNext},
    {120, WR, PLAYERS, PLAT, platBlazeDownWaitUp},
    {121, W1, PLAYERS, PLAT, platBlazeDownWaitUp},
    {124, W, PLAYERS, SECRET_EXIT, 0},
    {125, W1, MONSTERS_ONLY, TELEPORT, 0},
    {126, WR, MONSTERS_ONLY, TELEPORT, 0},
    {128, WR, PLAYERS, FLOOR, floorRaiseToNext},
    {129, WR, PLAYERS, FLOOR, floorTurboRaiseToNext},
    {130, W1, PLAYERS, FLOOR, floorTurboRaiseToNext},
    {141, W1, PLAYERS, CEILING, ceilingSilentCrushAndRaise},
};

// The switch test works these with every key in hand, so the locked doors open there; refusals for
// want of a key have a test of their own.
const row_t useRows[] = {
    {1, M, MONSTERS_TOO, DOOR, doorRaise},
    {7, S1, PLAYERS, STAIRS, stairsBuild8},
    {11, S1, PLAYERS, EXIT, 0},
    {14, S1, PLAYERS, PLAT, platRaiseAndChange},
    {15, S1, PLAYERS, PLAT, platRaiseAndChange},
    {18, S1, PLAYERS, FLOOR, floorRaiseToNext},
    {20, S1, PLAYERS, PLAT, platRaiseToNextAndChange},
    {21, S1, PLAYERS, PLAT, platDownWaitUp},
    {23, S1, PLAYERS, FLOOR, floorLowerToLowest},
    {26, M, PLAYERS, DOOR, doorRaise},
    {27, M, PLAYERS, DOOR, doorRaise},
    {28, M, PLAYERS, DOOR, doorRaise},
    {29, S1, PLAYERS, DOOR, doorRaise},
    {31, M, PLAYERS, DOOR, doorOpen},
    {32, M, PLAYERS, DOOR, doorOpen},
    {33, M, PLAYERS, DOOR, doorOpen},
    {34, M, PLAYERS, DOOR, doorOpen},
    {41, S1, PLAYERS, CEILING, ceilingLowerToFloor},
    {42, SR, PLAYERS, DOOR, doorClose},
    {43, SR, PLAYERS, CEILING, ceilingLowerToFloor},
    {45, SR, PLAYERS, FLOOR, floorLowerToHighest},
    {49, S1, PLAYERS, CEILING, ceilingCrushAndRaise},
    {50, S1, PLAYERS, DOOR, doorClose},
    {51, S1, PLAYERS, SECRET_EXIT, 0},
    {55, S1, PLAYERS, FLOOR, floorRaiseCrush},
    {60, SR, PLAYERS, FLOOR, floorLowerToLowest},
    {61, SR, PLAYERS, DOOR, doorOpen},
    {62, SR, PLAYERS, PLAT, platDownWaitUp},
    {63, SR, PLAYERS, DOOR, doorRaise},
    {64, SR, PLAYERS, FLOOR, floorRaiseToCeiling},
    {65, SR, PLAYERS, FLOOR, floorRaiseCrush},
    {66, SR, PLAYERS, PLAT, platRaiseAndChange},
    {67, SR, PLAYERS, PLAT, platRaiseAndChange},
    {68, SR, PLAYERS, PLAT, platRaiseToNextAndChange},
    {69, SR, PLAYERS, FLOOR, floorRaiseToNext},
    {70, SR, PLAYERS, FLOOR, floorTurboLower},
    {71, S1, PLAYERS, FLOOR, floorTurboLower},
    {99, SR, PLAYERS, DOOR, doorBlazeOpen},
    {101, S1, PLAYERS, FLOOR, floorRaiseToCeiling},
    {102, S1, PLAYERS, FLOOR, floorLowerToHighest},
    {103, S1, PLAYERS, DOOR, doorOpen},
    {111, S1, PLAYERS, DOOR, doorBlazeRaise},
    {112, S1, PLAYERS, DOOR, doorBlazeOpen},
    {113, S1, PLAYERS, DOOR, doorBlazeClose},
    {114, SR, PLAYERS, DOOR, doorBlazeRaise},
    {115, SR, PLAYERS, DOOR, doorBlazeOpen},
    {116, SR, PLAYERS, DOOR, doorBlazeClose},
    {117, M, PLAYERS, DOOR, doorBlazeRaise},
    {118, M, PLAYERS, DOOR, doorBlazeOpen},
    {122, S1, PLAYERS, PLAT, platBlazeDownWaitUp},
    {123, SR, PLAYERS, PLAT, platBlazeDownWaitUp},
    {127, S1, PLAYERS, STAIRS, stairsTurbo16},
    {131, S1, PLAYERS, FLOOR, floorTurboRaiseToNext},
    {132, SR, PLAYERS, FLOOR, floorTurboRaiseToNext},
    {133, S1, PLAYERS, DOOR, doorBlazeOpen},
    {134, SR, PLAYERS, DOOR, doorBlazeOpen},
    {135, S1, PLAYERS, DOOR, doorBlazeOpen},
    {136, SR, PLAYERS, DOOR, doorBlazeOpen},
    {137, S1, PLAYERS, DOOR, doorBlazeOpen},
    {138, SR, PLAYERS, LIGHT, 255},
    {139, SR, PLAYERS, LIGHT, 35},
    {140, S1, PLAYERS, FLOOR, floorRaise512},
};

const row_t shootRows[] = {
    {24, G1, PLAYERS, FLOOR, floorRaiseToCeiling},
    {46, GR, MONSTERS_TOO, DOOR, doorOpen},
    {47, G1, PLAYERS, PLAT, platRaiseToNextAndChange},
};

const int ROOMS = 4;
const int TAGGED = 2;  // the room whose tag the lines carry
// Room k has tag k + 1 in a Rooms map, so room 2 answers to tag 3.
const int TAG = TAGGED + 1;

template <size_t N>
const row_t& Row(const row_t (&rows)[N], int special) {
	// N comes from the array itself, so the search cannot run past its end. A missing special
	// marks the test as failed but still returns the first row, since a reference has to refer to
	// something.
	for (const row_t& row : rows) {
		if (row.special == special) {
			return row;
		}
	}
	ADD_FAILURE() << "no row " << special;
	return rows[0];
}

std::string Name(const row_t& row) {
	static const char* const triggers[] = {"W1", "WR", "W", "S1", "SR", "M", "G1", "GR"};
	return "special " + std::to_string(row.special) + " " + triggers[row.trigger];
}

// SetUp opens the map once per test and Arm restarts it for each row, because a crossed or used
// line leaves changed specials, pictures and movers behind that would spoil the next row.
class LineSpecialTest : public kuSpecialsTest {
protected:
	static kuWadWriter::map_t Map() {
		kuWadWriter::map_t map = kuWadWriter::Rooms(ROOMS);
		// the tagged room lies between a brighter and a darker one
		const int16_t lights[ROOMS] = {160, 220, 160, 60};
		// Room 2 starts at 160 between 220 and 60, so each light result in the tables, 220, 60, 35
		// or 255, differs from the starting level and cannot pass by accident.
		for (int k = 0; k < ROOMS; k++) {
			map.sectors[k].light = lights[k];
		}
		return map;
	}
	void SetUp() override { Open(Map()); }

	// A fresh level whose join in front of the tagged room carries the row's special and a switch picture,
	// a teleport destination in the tagged room, a monster in room 1, and a player holding every key.
	line_s* Arm(const row_t& row) {
		Restart();
		// Keys are handed out here so that a locked door or switch is refused only where a test
		// takes them away again.
		for (int& card : player->cards) {
			card = 1;
		}
		// Rooms are 256 units wide, so x 640 is the middle of room 2 and x 300 lies in room 1. A
		// teleport counts as done when the thing stands exactly on the destination.
		destination = Spawn(MT_TELEPORTSPOT, 640, 128);
		monster = Spawn(MT_ZOMBIEMAN, 300, 128);
		line_s* line = Join(ROOMS, TAGGED);
		line->special = (int16_t)row.special;
		line->tag = TAG;
		g->sideArray[line->sideNum[0]].midTexture = (int16_t)R_TextureNumForName("SW1BRCOM");
		if (row.effect == STOP_PLAT || row.effect == STOP_CRUSH) {
			// something to stop: a lift or crusher already running on the tagged room
			line_s starter = *line;
			// The starter is a copy of the line, which carries the tag without putting the line
			// under test through a trigger first.
			if (row.effect == STOP_PLAT) {
				EXPECT_EQ(EV_DoPlat(&starter, platPerpetual, 0), 1);
			} else {
				EXPECT_EQ(EV_DoCeiling(&starter, ceilingCrushAndRaise), 1);
			}
		}
		return line;
	}
	sector_t* Tagged() { return &g->sectorArray[TAGGED]; }

	// Whether the row's effect happened; movers are looked for on sector.
	bool Happened(const row_t& row, sector_t* sector, mobj_t* thing) {
		// The cast relies on movers beginning with their thinker, so the function can be read
		// before the mover's type is known. It is compared before each cast to a mover type, and
		// the test on mover itself covers a sector with none. The busy thinker has a null function
		// and so matches no mover.
		const thinker_s* mover = (const thinker_s*)sector->specialData;
		switch (row.effect) {
			case DOOR:
				return mover && mover->function == T_VerticalDoor && ((const vldoor_t*)mover)->type == row.kind;
			case FLOOR:
				return mover && mover->function == T_MoveFloor && ((const floormove_t*)mover)->type == row.kind;
			case STAIRS:
				return mover && mover->function == T_MoveFloor;
			case CEILING:
				return mover && mover->function == T_MoveCeiling && ((const ceiling_t*)mover)->type == row.kind;
			case PLAT:
				return mover && mover->function == T_PlatRaise && ((const plat_t*)mover)->type == row.kind;
			case LIGHT: {
				const int level = row.kind == 0 ? 220 : row.kind == -1 ? 60 : row.kind;
				return sector->lightLevel == level;
			}
			case STROBE:
				// A strobe is not stored in specialData, so the thinker ring is walked until it
				// comes back round to thinkerCap.
				for (thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap; th = th->next) {
					if (th->function == T_StrobeFlash && ((strobe_t*)th)->sector == sector) {
						return true;
					}
				}
				return false;
			case TELEPORT:
				return thing->x == destination->x && thing->y == destination->y;
			case EXIT:
				return g->gameAction == ga_completed && g->secretExit == 0;
			case SECRET_EXIT:
				return g->gameAction == ga_completed && g->secretExit == 1;
			case STOP_PLAT:
				// Arm started this lift on a fresh level, so it is looked for in slot 0. A stopped
				// lift stays in the list in stasis, and a stopped crusher stays with direction 0.
				return g->activePlats[0] && g->activePlats[0]->status == plat_in_stasis;
			case STOP_CRUSH:
				return g->activeCeilings[0] && g->activeCeilings[0]->direction == 0;
		}
		return false;
	}
	bool Flipped(const line_s* line) {
		return g->sideArray[line->sideNum[0]].midTexture == R_TextureNumForName("SW2BRCOM");
	}
	bool ButtonWaiting(const line_s* line) {
		for (const button_t& b : g->buttonSlots) {
			// A timer still at BUTTONTIME means the button was set by this very use, as no tic has
			// run since. The remembered texture must be the old picture, the one that is put back.
			if (b.timer == BUTTONTIME && b.line == line && b.where == bw_middle &&
			    b.texture == R_TextureNumForName("SW1BRCOM")) {
				return true;
			}
		}
		return false;
	}

	// Arm sets both pointers anew for each row; they belong to the current level and must not be
	// kept across a restart.
	mobj_t* destination = nullptr;
	mobj_t* monster = nullptr;
	// Its address in specialData makes a sector look busy. It has no function to run, so it is
	// never linked among the thinkers.
	thinker_s busy = {};
};

TEST_F(LineSpecialTest, WalkOverSpecialsStartTheirActionForWhoMayTriggerThem) {
	for (const row_t& row : walkRows) {
		SCOPED_TRACE(Name(row));
		struct crosser_t {
			const char* name;
			bool player;
		};
		for (const crosser_t& crosser : {crosser_t{"player", true}, crosser_t{"monster", false}}) {
			SCOPED_TRACE(crosser.name);
			line_s* line = Arm(row);
			mobj_t* thing = crosser.player ? player->mo : monster;
			// Special 125 shows both ways: the player crosses it without effect and it stays 125,
			// while the monster is teleported and the line goes to 0.
			const bool allowed = crosser.player ? row.who != MONSTERS_ONLY : row.who != PLAYERS;
			P_CrossSpecialLine(JoinLine(ROOMS, TAGGED), 0, thing);
			EXPECT_EQ(Happened(row, Tagged(), thing), allowed);
			EXPECT_EQ(line->special, allowed && row.trigger == W1 ? 0 : row.special);
		}
		// a rocket never triggers anything
		line_s* line = Arm(row);
		// The line was armed afresh because the monster may just have spent it; a dead line would
		// pass this check for the wrong reason.
		mobj_t* rocket = Spawn(MT_ROCKET, 300, 64);
		P_CrossSpecialLine(JoinLine(ROOMS, TAGGED), 0, rocket);
		EXPECT_FALSE(Happened(row, Tagged(), rocket));
		EXPECT_EQ(line->special, row.special);
	}
}

TEST_F(LineSpecialTest, OnceOnlyWalkOverLinesAreSpentEvenWhenTheirSectorsAreBusy) {
	for (const row_t& row : walkRows) {
		// The comparison leans on effect_e listing the movers first, up to PLAT; another effect
		// inserted before PLAT would be taken for a mover.
		if (row.effect > PLAT || row.trigger == W) {
			continue;  // only movers look at a busy sector
		}
		SCOPED_TRACE(Name(row));
		line_s* line = Arm(row);
		Tagged()->specialData = &busy;
		P_CrossSpecialLine(JoinLine(ROOMS, TAGGED), 0, player->mo);
		EXPECT_EQ(Tagged()->specialData, &busy);
		// The special is cleared even though the crossing started nothing, unlike a pressed
		// switch, which keeps its special when its sector is busy.
		EXPECT_EQ(line->special, row.trigger == W1 ? 0 : row.special);
	}
}

TEST_F(LineSpecialTest, ExitLinesDoNothingInDeathmatchOrWhileTheLevelEnds) {
	for (const row_t& row : {Row(walkRows, 52), Row(walkRows, 124)}) {
		SCOPED_TRACE(Name(row));
		line_s* line = Arm(row);
		g->deathmatch = 1;
		P_CrossSpecialLine(JoinLine(ROOMS, TAGGED), 0, player->mo);
		EXPECT_EQ(g->gameAction, ga_nothing);
		g->deathmatch = 0;
		g->gameAction = ga_completed;
		// An exit would write 0 or 1, so a surviving 7 shows that the second crossing did not set
		// the exit again.
		g->secretExit = 7;
		P_CrossSpecialLine(JoinLine(ROOMS, TAGGED), 0, player->mo);
		EXPECT_EQ(g->secretExit, 7);  // not asked again
		EXPECT_EQ(line->special, row.special);
	}
}

TEST_F(LineSpecialTest, SwitchesStartTheirActionFlipAndAreSpentOrPopBack) {
	for (const row_t& row : useRows) {
		SCOPED_TRACE(Name(row));
		line_s* line = Arm(row);
		// Manual doors take no notice of the tag and flip no picture, even though Arm gave the
		// line a switch texture.
		const bool manual = row.trigger == M;
		// manual doors work on the sector behind the line
		sector_t* target = manual ? line->backSector : Tagged();
		EXPECT_EQ(P_UseSpecialLine(player->mo, line, 0), 1);
		EXPECT_TRUE(Happened(row, target, player->mo));
		if (manual) {
			// Doors that open and stay have nothing left to do, so they lose their special; a door
			// that comes down again keeps it and can be used again.
			const bool spent = row.kind == doorOpen || row.kind == doorBlazeOpen;
			EXPECT_EQ(line->special, spent ? 0 : row.special);
			EXPECT_FALSE(Flipped(line));
		} else {
			EXPECT_TRUE(Flipped(line));
			EXPECT_EQ(line->special, row.trigger == S1 ? 0 : row.special);
			// Only a repeatable switch has to pop back; a spent one keeps the pressed picture.
			EXPECT_EQ(ButtonWaiting(line), row.trigger == SR);
		}
	}
}

TEST_F(LineSpecialTest, SwitchesWhoseSectorsAreBusyNeitherFlipNorSpend) {
	for (const row_t& row : useRows) {
		if (row.trigger == M || row.effect > PLAT) {
			continue;
		}
		SCOPED_TRACE(Name(row));
		line_s* line = Arm(row);
		Tagged()->specialData = &busy;
		// The result is 1 though nothing started: the line counts as used even when the action is
		// refused.
		EXPECT_EQ(P_UseSpecialLine(player->mo, line, 0), 1);
		EXPECT_EQ(Tagged()->specialData, &busy);
		EXPECT_FALSE(Flipped(line));
		EXPECT_EQ(line->special, row.special);
	}
	// the light switches flip whatever happened
	for (const row_t& row : {Row(useRows, 138), Row(useRows, 139)}) {
		SCOPED_TRACE(Name(row));
		line_s* line = Arm(row);
		line->tag = 99;  // no sector to light
		EXPECT_EQ(P_UseSpecialLine(player->mo, line, 0), 1);
		EXPECT_TRUE(Flipped(line));
		EXPECT_TRUE(ButtonWaiting(line));
	}
}

TEST_F(LineSpecialTest, MonstersUseOnlyPlainDoorsAndNothingFromBehind) {
	struct useCase_t {
		int special;
		int flags;
		int side;
		bool monster;
		int result;
		bool opens;
	};
	// The last two values are what the call returns and whether a door starts. They can differ: a
	// monster at special 32 gets 1, yet the door stays shut.
	const useCase_t cases[] = {
	    {1, 0, 0, true, 1, true},           // a plain door
	    {1, ML_SECRET, 0, true, 0, false},  // a door that looks like a wall
	    {32, 0, 0, true, 1, false},         // locked: taken, but a monster holds no key
	    {31, 0, 0, true, 0, false},         // open-and-stay is for players
	    {29, 0, 0, true, 0, false},         // switches too
	    {11, 0, 0, true, 0, false},
	    {1, 0, 1, false, 0, false},  // the back side
	    {29, 0, 1, false, 0, false},
	    {124, 0, 1, false, 1, false},  // the secret exit line stops the use trace from behind
	    {124, 0, 1, true, 0, false},
	    {48, 0, 0, false, 1, false},  // a player's use is taken even without a use action
	};
	for (const useCase_t& c : cases) {
		SCOPED_TRACE(std::to_string(c.special) + (c.monster ? " by a monster" : " by the player") + " from side " +
		             std::to_string(c.side));
		// Arm reads only the row's special and effect. DOOR keeps it from starting a mover
		// beforehand, which would spoil the checks on specialData.
		line_s* line = Arm({c.special, M, PLAYERS, DOOR, doorRaise});
		line->flags |= (int16_t)c.flags;
		mobj_t* user = c.monster ? monster : player->mo;
		EXPECT_EQ(P_UseSpecialLine(user, line, c.side), c.result);
		// A manual door moves the back sector, which is not the tagged room, so an effect that
		// followed the tag by mistake would show up on the next line.
		EXPECT_EQ(line->backSector->specialData != nullptr, c.opens);
		EXPECT_EQ(Tagged()->specialData, nullptr);
		EXPECT_FALSE(Flipped(line));
		EXPECT_EQ(g->gameAction, ga_nothing);
	}
}

TEST_F(LineSpecialTest, LockedSwitchesWithoutTheKeyDoNothing) {
	struct lockCase_t {
		int special;
		int card;  // index of the key that opens it in cards: 0 blue, 1 yellow, 2 red; +3 the skull
		const char* message;
	};
	// Each colour appears twice, once per key form, so both card numbers are tried: for blue, 99
	// with card 0 and 133 with card 3.
	const lockCase_t cases[] = {
	    {99, 0, "You need a blue key to activate this object"},
	    {133, 3, "You need a blue key to activate this object"},
	    {134, 2, "You need a red key to activate this object"},
	    {135, 5, "You need a red key to activate this object"},
	    {136, 1, "You need a yellow key to activate this object"},
	    {137, 4, "You need a yellow key to activate this object"},
	};
	for (const lockCase_t& c : cases) {
		SCOPED_TRACE(c.special);
		line_s* line = Arm({c.special, S1, PLAYERS, DOOR, doorBlazeOpen});
		for (int& card : player->cards) {
			card = 0;
		}
		EXPECT_EQ(P_UseSpecialLine(player->mo, line, 0), 1);
		EXPECT_EQ(Tagged()->specialData, nullptr);
		EXPECT_FALSE(Flipped(line));
		EXPECT_EQ(line->special, c.special);
		EXPECT_STREQ(player->message, c.message);
		// either form of the key opens it
		player->cards[c.card] = 1;
		// The line is not armed again, so this second press works only if the refusal left the
		// special and the picture as they were.
		EXPECT_EQ(P_UseSpecialLine(player->mo, line, 0), 1);
		EXPECT_NE(Tagged()->specialData, nullptr);
		EXPECT_TRUE(Flipped(line));
	}
}

TEST_F(LineSpecialTest, ShotSwitchesFlipWhetherOrNotTheyStartSomething) {
	for (const row_t& row : shootRows) {
		SCOPED_TRACE(Name(row));
		// A shot switch differs from a pressed one: the picture flips and a G1 line is spent even
		// when the sector is busy.
		for (bool busySector : {false, true}) {
			SCOPED_TRACE(busySector ? "busy" : "free");
			line_s* line = Arm(row);
			if (busySector) {
				Tagged()->specialData = &busy;
			}
			P_ShootSpecialLine(player->mo, line);
			EXPECT_EQ(Happened(row, Tagged(), player->mo), !busySector);
			EXPECT_TRUE(Flipped(line));
			EXPECT_EQ(line->special, row.trigger == G1 ? 0 : row.special);
			EXPECT_EQ(ButtonWaiting(line), row.trigger == GR);
		}
		// monsters shoot open only the repeatable door
		line_s* line = Arm(row);
		// Special 46 is the only row a monster can set off; for 24 and 47 the picture must stay as
		// well.
		P_ShootSpecialLine(monster, line);
		EXPECT_EQ(Happened(row, Tagged(), monster), row.who == MONSTERS_TOO);
		EXPECT_EQ(Flipped(line), row.who == MONSTERS_TOO);
	}
}

TEST_F(LineSpecialTest, AWalkOverDoorOpensAsThePlayerWalksAcross) {
	line_s* line = Arm({86, WR, PLAYERS, DOOR, doorOpen});
	// lower the tagged room's ceiling, so the door has somewhere to go
	Tagged()->ceilingHeight = 72 * U;
	// x 500 is 12 units short of the join at 512, so at 24 units a tic the player's centre crosses
	// within the first few moves. Only P_XYMovement runs, so the crossing is found by the movement
	// itself and not by a direct call.
	P_TeleportMove(player->mo, 500 * U, 128 * U);
	player->mo->momX = 24 * U;
	for (int tic = 0; tic < 4 && line->special == 86 && Tagged()->specialData == nullptr; tic++) {
		P_XYMovement(player->mo);
	}
	ASSERT_NE(Tagged()->specialData, nullptr);
	// From 72 the ceiling has 52 units to climb to 128 - 4 = 124, which must fit in these 100
	// tics.
	for (int tic = 0; tic < 100; tic++) {
		P_RunThinkers();
	}
	// top: the lowest ceiling around, less 4
	EXPECT_EQ(Tagged()->ceilingHeight, 124 * U);
	// At the top the door lets go of the sector, so another mover can start there.
	EXPECT_EQ(Tagged()->specialData, nullptr);
}

}  // namespace
