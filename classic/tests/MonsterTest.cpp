// Monsters on small levels of our own: noise through sound-blocking lines, looking, direction choice,
// the melee or missile decision, pain, deaths, the raiser, boss deaths, the spawner orb and the boss brain.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/g_game.h"
#include "classic/i_system.h"
#include "classic/info.h"
#include "classic/m_random.h"
#include "classic/p_enemy.h"
#include "classic/p_inter.h"
#include "classic/p_mobj.h"
#include "classic/p_movers.h"
#include "classic/p_setup.h"
#include "classic/p_tick.h"
#include "classic/r_data.h"
#include "classic/r_view.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/LevelSetup.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/w_wad.h"

namespace {

// One map unit in 16.16 fixed point. Coordinates in the tests are whole map units, so they are
// multiplied by U wherever they meet a field or a spawn call that takes fixed point.
const fixed16_t U = FRACUNIT;

// Each test goes through the same steps: Write puts its maps into one data file, Load sets one of
// them up with a fresh player, Spawn adds monsters, and then the action function under test is
// called directly. Mostly no tics run in between, so the outcome depends on the fields set by hand
// and not on animation timing. Everything is read back through the global g, which the level setup
// and the code under test share.
class MonsterTest : public testing::Test {
protected:
	// Writes the maps under their markers and loads none yet.
	void Write(const std::vector<std::pair<std::string, kuWadWriter::map_t>>& maps) {
		// All maps of a test go into one file before it is put to use, so a test can call Load
		// again for each table row and start from an untouched level without writing anything
		// again.
		kuWadWriter wad = kuWadWriter::StartupData();
		for (const auto& m : maps) {
			wad.AddMap(m.first, m.second);
		}
		kuUseDataFile(harness, wad);
	}
	// Sets up a written map and puts player 1 at x, y.
	void Load(int episode, int map, int px = 128, int py = 128, int mode = GM_REGISTERED) {
		// Mode, skill, episode and map are set before P_SetupLevel runs. The skill is put back to
		// 2 on every call, so a test that wants another skill has to set it after Load, and the
		// same goes for fields of the player, who is spawned anew below.
		g->gameMode = mode;
		g->gameSkill = 2;
		g->gameEpisode = episode;
		g->gameMap = map;
		g->gameAction = ga_nothing;
		P_SetupLevel(episode, map, 1, g->gameSkill);
		player = Player(0, px, py);
	}
	// Shortcut for tests with a single map. It writes a new data file holding just E1M1, so maps
	// given to an earlier Write cannot be loaded afterwards.
	void Load(const kuWadWriter::map_t& map, int px = 128, int py = 128) {
		Write({{"E1M1", map}});
		Load(1, 1, px, py);
	}
	player_s* Player(int n, int x, int y) { return kuSpawnNewPlayer(n, x, y); }
	// Takes whole map units and stands the thing on the floor at that point. Angle 0 faces east,
	// which is why monsters that should face a player to their west are given ANG180.
	mobj_t* Spawn(mobjtype_t type, int x, int y, angle32_t angle = 0) {
		mobj_t* mo = P_SpawnMobj(x * U, y * U, SPAWN_ON_FLOOR, type);
		mo->angle = angle;
		return mo;
	}
	// The next P_Random draw gives a value within [lo, hi].
	static void NextRandom(int lo, int hi) {
		for (int i = 0; i < 256; i++) {
			// P_Random advances the index before it reads, so storing i makes the next draw
			// rndtable[i + 1]. The mask covers the wrap: with i = 255 the next draw is entry 0.
			const int v = rndtable[(i + 1) & 0xff];
			if (v >= lo && v <= hi) {
				g->prndIndex = i;
				return;
			}
		}
		FAIL() << "no table value in " << lo << ".." << hi;
	}
	// Walks the circular thinker list until it is back at its head. The function has to be
	// compared before the cast, since doors and floors are thinkers in the same list but not
	// mobj_t. A removed thing has another function, so it drops out of the count at once, even
	// while it is still linked.
	static int Count(mobjtype_t type) {
		int n = 0;
		for (thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap; th = th->next) {
			if (th->function == P_MobjThinker && reinterpret_cast<mobj_t*>(th)->type == type) {
				n++;
			}
		}
		return n;
	}
	// Returns the things in list order, which is the order they were spawned in; tests rely on
	// this when they take back() as the newest or compare by index. As the result is a separate
	// vector, callers can remove things while going through it.
	static std::vector<mobj_t*> All(mobjtype_t type) {
		std::vector<mobj_t*> out;
		for (thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap; th = th->next) {
			if (th->function == P_MobjThinker && reinterpret_cast<mobj_t*>(th)->type == type) {
				out.push_back(reinterpret_cast<mobj_t*>(th));
			}
		}
		return out;
	}
	static int StateOf(const mobj_t* mo) { return (int)(mo->state - g->states); }
	static bool Removed(const mobj_t* mo) { return mo->thinker.function == ThinkRemoved(); }
	// Kills the monster and plays its death to the last, lying frame.
	static void KillToCorpse(mobj_t* mo) {
		P_DamageMobj(mo, nullptr, nullptr, 10000);
		for (int i = 0; i < 20 && mo->tics != -1; i++) {
			P_SetMobjState(mo, mo->state->nextState);
		}
		ASSERT_EQ(mo->tics, -1);
	}

	// googletest builds a new fixture object for each test, so these are fresh every time. Members
	// are constructed in this order and destroyed in reverse, so the harness outlives the
	// instance.
	kuClassicHarness harness;
	kuTestInstance instance;
	// Player 1 of the level loaded last. Each Load replaces it, so a copy of this pointer should
	// not be kept across a Load.
	player_s* player = nullptr;
};

// soundTraversed is one more than the number of blocking lines crossed on the way, so 2 is the
// deepest value that a reached room can have. With joins 1 and 3 blocking, room 0 has 1, rooms 1
// and 2 have 2, and room 3 would need a second crossing, so it stays silent.
TEST_F(MonsterTest, NoiseCrossesOneSoundBlockingLineButNotTwo) {
	struct noiseCase_t {
		const char* what;
		std::vector<int> blockingJoins;  // joins k (between room k - 1 and k) that block sound
		int closedRoom;                  // a room whose floor meets its ceiling, or -1
		std::vector<bool> reached;       // rooms 0 .. 3
		std::vector<int> depth;          // soundTraversed of the reached rooms
	};
	const noiseCase_t cases[] = {
	    {"open rooms", {}, -1, {true, true, true, true}, {1, 1, 1, 1}},
	    {"one blocking line", {2}, -1, {true, true, true, true}, {1, 1, 2, 2}},
	    {"two blocking lines", {1, 3}, -1, {true, true, true, false}, {1, 2, 2, 0}},
	    {"two in a row", {1, 2}, -1, {true, true, false, false}, {1, 2, 0, 0}},
	    {"a shut room", {}, 2, {true, true, false, false}, {1, 1, 0, 0}},
	};
	std::vector<std::pair<std::string, kuWadWriter::map_t>> maps;
	for (size_t i = 0; i < std::size(cases); i++) {
		kuWadWriter::map_t map = kuWadWriter::Rooms(4);
		for (int k : cases[i].blockingJoins) {
			// Bit 64 of a line's flags is the one that blocks sound. It is added to the flags the
			// join already has, so the line otherwise remains an ordinary passage.
			map.lines[kuWadWriter::JoinIndex(map, k)].flags |= 64;
		}
		if (cases[i].closedRoom >= 0) {
			map.sectors[cases[i].closedRoom].ceiling = 0;
		}
		// Row i gets the map E1M(i + 1), so the five rows use E1M1 to E1M5. The loop below loads
		// them by the same rule.
		maps.push_back({"E1M" + std::to_string(i + 1), map});
	}
	Write(maps);
	for (size_t i = 0; i < std::size(cases); i++) {
		const noiseCase_t& c = cases[i];
		SCOPED_TRACE(c.what);
		Load(1, (int)i + 1);
		// an imp in the far room facing away from the player, who is too far behind it to be noticed
		mobj_t* imp = Spawn(MT_IMP, 900, 128, 0);
		P_NoiseAlert(player->mo, player->mo);
		for (int k = 0; k < 4; k++) {
			EXPECT_EQ(g->sectorArray[k].soundTarget == player->mo, c.reached[k]) << "room " << k;
			if (c.reached[k]) {
				// Depth is compared for reached rooms alone; the zeros in the table just fill the
				// places of rooms the noise did not get to.
				EXPECT_EQ(g->sectorArray[k].soundTraversed, c.depth[k]) << "room " << k;
			}
		}
		// At x = 900 the imp is in room 3, as each room is 256 wide, so it should wake exactly
		// when the noise reached that room. Leaving the spawn state shows that it has started
		// after the player.
		A_Look(imp, nullptr);
		EXPECT_EQ(imp->target == player->mo, c.reached[3]);
		EXPECT_EQ(StateOf(imp) != imp->info->spawnState, c.reached[3]);
	}
}

TEST_F(MonsterTest, AmbushersWakeOnNoiseOnlyWhenTheySeeWhoMadeIt) {
	kuWadWriter::map_t open = kuWadWriter::Rooms(4);
	// The copy differs from the open map in its reject table alone, so any difference in the
	// result comes from sight. Bit 3 * 4 + 0 = 12 is bit 4 of the second byte, hence 1 << 4 there.
	kuWadWriter::map_t hidden = open;
	// room 3 cannot see room 0: bit 3 * 4 + 0 of the reject table
	hidden.reject = {0, 1 << 4};
	Write({{"E1M1", open}, {"E1M2", hidden}});
	for (int map = 1; map <= 2; map++) {
		SCOPED_TRACE(map == 1 ? "in sight" : "out of sight");
		Load(1, map);
		mobj_t* imp = Spawn(MT_IMP, 900, 128, 0);
		// With this flag a noise is not enough: the imp must also have a line of sight to whoever
		// made it. It faces away from a distant player, so plain looking cannot wake it in either
		// map.
		imp->flags |= MOF_SIGHTONLY;
		P_NoiseAlert(player->mo, player->mo);
		A_Look(imp, nullptr);
		EXPECT_EQ(StateOf(imp) != imp->info->spawnState, map == 1);
	}
}

// Without allAround a player behind the monster is noticed within 64 units. At x = 350 the player
// is 50 behind and found; at (360, 200) he is 40 back and 72 to the side, which is behind and
// beyond 64, so he is missed.
TEST_F(MonsterTest, LookingSeesAheadAndCloseBehindButNotTheDead) {
	struct lookCase_t {
		const char* what;
		int playerX, playerY;
		int allAround;
		int health;
		bool found;
	};
	// the imp stands at (400, 128) facing east
	const lookCase_t cases[] = {
	    {"ahead", 700, 128, 0, 100, true},
	    {"far behind", 128, 128, 0, 100, false},
	    {"within 64 behind", 350, 128, 0, 100, true},
	    {"beside, just behind", 400 - 40, 200, 0, 100, false},
	    {"far behind, all around", 128, 128, 1, 100, true},
	    {"ahead but dead", 700, 128, 0, 0, false},
	};
	Write({{"E1M1", kuWadWriter::Rooms(3)}});
	for (const lookCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		Load(1, 1, c.playerX, c.playerY);
		// Set on the player and not on the player's mobj, since looking takes a player for dead by
		// this field.
		player->health = c.health;
		mobj_t* imp = Spawn(MT_IMP, 400, 128, 0);
		imp->lookStart = 0;  // from the start, player 1 is not the one before it
		EXPECT_EQ(P_LookForPlayers(imp, c.allAround) == 1, c.found);
		EXPECT_EQ(imp->target == player->mo, c.found);
	}
}

TEST_F(MonsterTest, LookingExaminesAtMostTwoPlayersACall) {
	Load(kuWadWriter::Rooms(3));
	for (int n = 1; n < MAXPLAYERS; n++) {
		Player(n, 128, 64 + 40 * n);
	}
	// Three dead players followed by a living one show where each call stops. The first examines
	// players 0 and 1 and leaves lookStart at 2; the second goes on from there, passes over player
	// 2 and finds player 3.
	g->players[0].health = g->players[1].health = g->players[2].health = 0;
	mobj_t* imp = Spawn(MT_IMP, 600, 128);
	imp->lookStart = 0;
	EXPECT_EQ(P_LookForPlayers(imp, 1), 0) << "the third player in the game is not examined";
	EXPECT_EQ(imp->lookStart, 2);
	EXPECT_EQ(P_LookForPlayers(imp, 1), 1);
	EXPECT_EQ(imp->target, g->players[3].mo);
	EXPECT_EQ(imp->lookStart, 3) << "stays on the player found";
	// nobody in the game: no player is found, and the search ends
	for (int n = 0; n < MAXPLAYERS; n++) {
		g->playerInGame[n] = 0;
	}
	imp->target = nullptr;
	EXPECT_EQ(P_LookForPlayers(imp, 1), 0);
	EXPECT_EQ(imp->target, nullptr);
}

// A direction that leads straight back is not considered. In the last row the target is due east
// of a demon walking west: east is ruled out as the way back, there is no north or south offset to
// offer another choice, and so the old direction is kept.
TEST_F(MonsterTest, ChaseDirectionHeadsForTheTargetAndNeverStraightBack) {
	struct dirCase_t {
		const char* what;
		int targetX, targetY;
		int oldDir;
		int expected;
	};
	// the demon stands at (384, 128) in the middle room of three
	const dirCase_t cases[] = {
	    {"north-east", 480, 220, DI_NODIR, DI_NORTHEAST},
	    {"south-west", 290, 40, DI_NODIR, DI_SOUTHWEST},
	    {"south-east", 480, 40, DI_NODIR, DI_SOUTHEAST},
	    {"east", 600, 128, DI_NODIR, DI_EAST},
	    {"north", 384, 230, DI_NODIR, DI_NORTH},
	    {"east, walking west: keeps walking", 600, 128, DI_WEST, DI_WEST},
	};
	Write({{"E1M1", kuWadWriter::Rooms(3)}});
	for (const dirCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		Load(1, 1);
		mobj_t* demon = Spawn(MT_DEMON, 384, 128);
		// A pickup serves as the target, as choosing a direction needs no more from it than a
		// position. For example, (480, 220) is 96 east and 92 north of the demon, which gives
		// north-east.
		mobj_t* target = Spawn(MT_HEALTHBONUS, c.targetX, c.targetY);
		demon->target = target;
		demon->moveDir = c.oldDir;
		P_NewChaseDir(demon);
		EXPECT_EQ(demon->moveDir, c.expected);
		EXPECT_GE(demon->moveCount, 0);
		EXPECT_LE(demon->moveCount, 15);
		const int step = demon->info->speed;
		// Choosing a direction includes trying it, so by the time P_NewChaseDir returns the demon
		// has already made its first step that way.
		EXPECT_NE(demon->x != 384 * U || demon->y != 128 * U, false) << "a step of " << step << " was taken";
	}
}

TEST_F(MonsterTest, WalkingFailsOnBadDirectionsAndAgainstWalls) {
	Load(kuWadWriter::Rooms(1));
	// Its centre is 31 units from the wall at y = 256, which leaves no room for a step north. A
	// refused move has to leave the position as it was.
	mobj_t* demon = Spawn(MT_DEMON, 128, 256 - 31);
	demon->moveDir = DI_NORTH;
	EXPECT_EQ(P_Move(demon), 0) << "the wall is in the way";
	EXPECT_EQ(demon->y, (256 - 31) * U);
	demon->moveDir = DI_NODIR;
	EXPECT_EQ(P_Move(demon), 0);
	// One past DI_NODIR. DI_NODIR is a legal value that simply means no move, while anything
	// beyond it raises an error. Errors arrive as kuClassicError, so the test can catch one and
	// carry on with the same level.
	demon->moveDir = 9;
	try {
		P_Move(demon);
		ADD_FAILURE() << "no error";
	} catch (const kuClassicError& e) {
		EXPECT_STREQ(e.GetError(), "Weird actor->movedir!");
	}
	demon->target = nullptr;
	try {
		P_NewChaseDir(demon);
		ADD_FAILURE() << "no error";
	} catch (const kuClassicError& e) {
		EXPECT_STREQ(e.GetError(), "P_NewChaseDir: called with no target");
	}
}

// Blocked at the join into room 1: a floater rises toward the higher floor, and a walker that touched a special
// line stops to use it (the door's own behaviour belongs to the line specials).
TEST_F(MonsterTest, BlockedWalkersFloatUpOrUseTheLinesTheyTouched) {
	kuWadWriter::map_t step = kuWadWriter::Rooms(2);
	// The floor of 64 is too high to step onto, while the ceiling of 256 leaves plenty of room
	// above it, so height is the one thing that stops the floater.
	step.sectors[1].floor = 64;
	step.sectors[1].ceiling = 256;
	kuWadWriter::map_t door = kuWadWriter::Rooms(2);
	door.sectors[1].ceiling = 0;
	door.lines[kuWadWriter::JoinIndex(door, 1)].special = 1;
	kuWadWriter::map_t wall = kuWadWriter::Rooms(2);
	wall.sectors[1].ceiling = 0;
	Write({{"E1M1", step}, {"E1M2", door}, {"E1M3", wall}});

	Load(1, 1, 40, 40);
	mobj_t* floater = Spawn(MT_FLOATER, 256 - 32, 128);
	floater->moveDir = DI_EAST;
	// Rising counts as a successful move although x does not change. One call lifts the floater by
	// 4 units and sets MOF_FLOATMOVE.
	EXPECT_EQ(P_Move(floater), 1);
	EXPECT_EQ(floater->z, 4 * U);
	EXPECT_TRUE(floater->flags & MOF_FLOATMOVE);
	EXPECT_EQ(floater->x, (256 - 32) * U);

	Load(1, 2, 40, 40);
	mobj_t* demon = Spawn(MT_DEMON, 256 - 31, 128);
	demon->moveDir = DI_EAST;
	P_Move(demon);
	EXPECT_EQ(demon->moveDir, DI_NODIR) << "it waits for the door";
	EXPECT_EQ(demon->x, (256 - 31) * U);
	// The lines touched during the failed move have been worked off, so none is left over to be
	// used again by the next move.
	EXPECT_EQ(g->crossedSpecialCount, 0);

	// The same shut room as before, but its join has no special. This shows that it was the
	// special line, and not merely being blocked, that cleared the direction.
	Load(1, 3, 40, 40);
	demon = Spawn(MT_DEMON, 256 - 31, 128);
	demon->moveDir = DI_EAST;
	EXPECT_EQ(P_Move(demon), 0);
	EXPECT_EQ(demon->moveDir, DI_EAST) << "nothing to use: the direction stays for the chooser";
}

// A nonzero moveCount holds missiles back below skill 4, and a nonzero reactionTime means the
// monster is not ready to fire. MOF_HITBACK, set on a monster that was just hurt, overrides the
// latter and is used up by the shot.
TEST_F(MonsterTest, ChasingChoosesMeleeOrMissile) {
	struct attackCase_t {
		const char* what;
		mobjtype_t kind;
		int x;
		int skill;
		int moveCount;
		int reactionTime;
		bool hitBack;
		int expected;  // 0 melee state, 1 missile state, 2 neither
	};
	// the player stands at (128, 128); the monster on the same line, facing it
	const attackCase_t cases[] = {
	    {"demon in reach", MT_DEMON, 128 + 50, 2, 0, 0, false, 0},
	    {"demon far: no missile", MT_DEMON, 600, 2, 0, 0, false, 2},
	    {"zombieman in range", MT_ZOMBIEMAN, 400, 2, 0, 0, false, 1},
	    {"zombieman still walking", MT_ZOMBIEMAN, 400, 2, 3, 0, false, 2},
	    {"zombieman still walking, skill 4", MT_ZOMBIEMAN, 400, 4, 3, 0, false, 1},
	    {"zombieman not ready", MT_ZOMBIEMAN, 400, 2, 0, 5, false, 2},
	    {"zombieman not ready but just hurt", MT_ZOMBIEMAN, 400, 2, 0, 5, true, 1},
	};
	Write({{"E1M1", kuWadWriter::Rooms(3)}});
	for (const attackCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		Load(1, 1);
		// Must follow Load, which sets the skill to 2 again.
		g->gameSkill = c.skill;
		mobj_t* mo = Spawn(c.kind, c.x, 128, ANG180);
		mo->target = player->mo;
		mo->moveCount = c.moveCount;
		mo->reactionTime = c.reactionTime;
		if (c.hitBack) {
			mo->flags |= MOF_HITBACK;
		}
		NextRandom(255, 255);  // the missile decision, if it is asked, says yes
		const int missileBefore = mo->info->missileState;
		A_Chase(mo, nullptr);
		const int state = StateOf(mo);
		if (c.expected == 0) {
			EXPECT_EQ(state, mo->info->meleeState);
		} else if (c.expected == 1) {
			EXPECT_EQ(state, missileBefore);
			EXPECT_TRUE(mo->flags & MOF_STEPFIRST) << "the next chase step only picks a direction";
			EXPECT_FALSE(mo->flags & MOF_HITBACK);
		} else {
			EXPECT_NE(state, mo->info->meleeState);
			EXPECT_NE(state, mo->info->missileState);
		}
	}
}

// After an attack the next chase step normally only picks a new direction; on skill 4 or with fast monsters it
// does not even do that, so the monster can fire again at once.
TEST_F(MonsterTest, AfterAnAttackFastMonstersNeedNoStep) {
	struct fastCase_t {
		const char* what;
		int skill, fast;
		bool newDirection;
	};
	const fastCase_t cases[] = {
	    {"skill 2", 2, 0, true},
	    {"skill 4", 4, 0, false},
	    {"fast monsters", 2, 1, false},
	};
	Write({{"E1M1", kuWadWriter::Rooms(3)}});
	for (const fastCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		Load(1, 1);
		g->gameSkill = c.skill;
		g->fastParm = c.fast;
		mobj_t* mo = Spawn(MT_ZOMBIEMAN, 500, 200, ANG180);
		mo->target = player->mo;
		mo->flags |= MOF_STEPFIRST;
		// Starting without a direction makes the choice visible: any other value after A_Chase
		// means a new one was picked. In the fast cases the step ends once MOF_STEPFIRST is
		// cleared, and the direction remains DI_NODIR.
		mo->moveDir = DI_NODIR;
		A_Chase(mo, nullptr);
		EXPECT_FALSE(mo->flags & MOF_STEPFIRST);
		EXPECT_EQ(mo->moveDir != DI_NODIR, c.newDirection);
		EXPECT_NE(StateOf(mo), mo->info->missileState) << "no attack on this step";
		// Load does not touch this setting, so it has to be cleared here or it would carry over
		// into whatever is set up next.
		g->fastParm = 0;
	}
}

// Distance turns into a threshold that the random draw must reach. The threshold has a ceiling, so
// even at 1500 units a zombieman fires on a draw of 200 and a colossus on 160. Up close the
// threshold falls so low that a draw of 0 is enough. The raiser also has a farthest reach, and the
// bonewalker a nearest one.
TEST_F(MonsterTest, MissileRangeByKindAndDistance) {
	struct rangeCase_t {
		const char* what;
		mobjtype_t kind;
		int distance;
		int randomLo, randomHi;
		int expected;
	};
	const rangeCase_t cases[] = {
	    {"far zombieman, draw 200", MT_ZOMBIEMAN, 1500, 200, 200, 1},
	    {"far zombieman, draw below 200", MT_ZOMBIEMAN, 1500, 190, 198, 0},
	    {"far colossus, draw 160 or a little more", MT_COLOSSUS, 1500, 160, 165, 1},
	    {"far colossus, draw below 160", MT_COLOSSUS, 1500, 150, 158, 0},
	    {"raiser beyond its reach", MT_RAISER, 1300, 255, 255, 0},
	    {"raiser within its reach", MT_RAISER, 900, 255, 255, 1},
	    {"bonewalker too close", MT_BONEWALKER, 200, 255, 255, 0},
	    {"bonewalker far enough", MT_BONEWALKER, 600, 255, 255, 1},
	    {"close zombieman, low draw", MT_ZOMBIEMAN, 150, 0, 0, 1},
	};
	Write({{"E1M1", kuWadWriter::Rooms(7)}});
	for (const rangeCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		Load(1, 1, 100, 128);
		// Monster and player share the same y, so the gap along x is the whole distance. Seven
		// rooms are 1792 units long, enough for the farthest monster at x = 1600.
		mobj_t* mo = Spawn(c.kind, 100 + c.distance, 128, ANG180);
		mo->target = player->mo;
		// Cleared because a monster that is not ready yet is refused before distance or luck are
		// looked at.
		mo->reactionTime = 0;
		NextRandom(c.randomLo, c.randomHi);
		EXPECT_EQ(P_CheckMissileRange(mo), c.expected);
	}
}

// Pain follows when the draw is below the kind's chance. The rows test both sides of that limit:
// 199 and 200 for the imp, 9 and 10 for the raiser. One point of damage keeps the monster alive,
// so its state shows pain and not death.
TEST_F(MonsterTest, PainComesByTheKindsChance) {
	Load(kuWadWriter::Rooms(2));
	struct painCase_t {
		mobjtype_t kind;
		int lo, hi;
		bool pain;
	};
	const painCase_t cases[] = {
	    {MT_IMP, 0, 199, true},
	    {MT_IMP, 200, 255, false},
	    {MT_RAISER, 0, 9, true},
	    {MT_RAISER, 10, 255, false},
	};
	for (const painCase_t& c : cases) {
		SCOPED_TRACE(std::to_string(c.kind) + " draw " + std::to_string(c.lo));
		mobj_t* mo = Spawn(c.kind, 400, 128);
		NextRandom(c.lo, c.hi);
		P_DamageMobj(mo, nullptr, nullptr, 1);
		EXPECT_EQ(StateOf(mo) == mo->info->painState, c.pain);
		P_RemoveMobj(mo);
	}
}

TEST_F(MonsterTest, DeathsFallIntoCorpsesThatDoNotBlock) {
	Load(kuWadWriter::Rooms(2));
	mobj_t* zombie = Spawn(MT_ZOMBIEMAN, 400, 128);
	EXPECT_TRUE(zombie->flags & MOF_SOLID);
	P_DamageMobj(zombie, player->mo, player->mo, 1000);
	EXPECT_EQ(Count(MT_CLIP), 1) << "its clip drops";
	// Two seconds at 35 tics each, enough for the death frames to play out. Here real tics run,
	// since it is those frames that make the body passable.
	for (int tic = 0; tic < 70; tic++) {
		P_Ticker();
	}
	EXPECT_EQ(zombie->tics, -1);
	EXPECT_TRUE(zombie->flags & MOF_CORPSE);
	EXPECT_FALSE(zombie->flags & MOF_SOLID) << "the body can be walked over";
}

TEST_F(MonsterTest, TheRaiserRaisesACorpseThatFitsStanding) {
	// the corpse lies in room 1; the raiser walks east toward it from room 0
	Write({{"E1M1", kuWadWriter::Rooms(2)}});
	for (int blocked = 0; blocked <= 1; blocked++) {
		SCOPED_TRACE(blocked ? "a demon stands over it" : "room to stand");
		Load(1, 1, 40, 40);
		// Room 1 begins at x = 256, so the corpse lies just past the join and the raiser, 50 units
		// away, just before it. The raiser looks for bodies around the point its next step leads
		// to, hence the eastward moveDir below.
		mobj_t* imp = Spawn(MT_IMP, 275, 128);
		KillToCorpse(imp);
		if (blocked) {
			// At 45 units from the corpse the two bodies would overlap if the imp stood up. Lying
			// things do not block, so the demon can be there until then.
			Spawn(MT_DEMON, 320, 128);
		}
		mobj_t* raiser = Spawn(MT_RAISER, 225, 128);
		raiser->target = player->mo;
		raiser->moveDir = DI_EAST;
		A_VileChase(raiser, nullptr);
		if (!blocked) {
			EXPECT_EQ(StateOf(raiser), S_VILE_HEAL1);
			EXPECT_EQ(StateOf(imp), imp->info->raiseState);
			EXPECT_EQ(imp->health, imp->info->spawnHealth);
			// Equality with the kind's own flags means that the corpse flag is gone and the imp is
			// solid again, along with everything else death had changed.
			EXPECT_EQ(imp->flags, imp->info->flags);
			EXPECT_EQ(imp->height, imp->info->height);
			EXPECT_EQ(imp->target, nullptr);
			EXPECT_EQ(raiser->target, player->mo) << "its own target is kept";
		} else {
			EXPECT_NE(StateOf(raiser), S_VILE_HEAL1);
			EXPECT_TRUE(imp->flags & MOF_CORPSE);
			EXPECT_EQ(imp->tics, -1);
			// Whether the imp fits is tried at its standing height, so a failed attempt has to
			// bring back the quarter height of a corpse.
			EXPECT_EQ(imp->height, imp->info->height >> 2) << "its lying height is restored";
		}
	}
}

// Whether anything happens depends on game mode, episode, map and kind together. On top of that
// some player must be alive and no other monster of the same kind may be.
TEST_F(MonsterTest, TheLastBossToDieStartsTheLevelsSpecial) {
	enum { NOTHING, EXIT, FLOOR666, FLOOR667, DOOR666 };
	struct bossCase_t {
		const char* what;
		int mode, episode, map;
		mobjtype_t kind;
		bool another, playersDead;
		int expected;
	};
	const bossCase_t cases[] = {
	    {"baron, episode 1 map 8", GM_REGISTERED, 1, 8, MT_BARON, false, false, FLOOR666},
	    {"baron while another lives", GM_REGISTERED, 1, 8, MT_BARON, true, false, NOTHING},
	    {"baron with every player dead", GM_REGISTERED, 1, 8, MT_BARON, false, true, NOTHING},
	    {"imp, episode 1 map 8", GM_REGISTERED, 1, 8, MT_IMP, false, false, NOTHING},
	    {"baron, episode 1 map 1", GM_REGISTERED, 1, 1, MT_BARON, false, false, NOTHING},
	    {"colossus, episode 2 map 8", GM_REGISTERED, 2, 8, MT_COLOSSUS, false, false, EXIT},
	    {"spider boss, episode 3 map 8", GM_REGISTERED, 3, 8, MT_SPIDERBOSS, false, false, EXIT},
	    {"colossus, episode 4 map 6", GM_REGISTERED, 4, 6, MT_COLOSSUS, false, false, DOOR666},
	    {"spider boss, episode 4 map 8", GM_REGISTERED, 4, 8, MT_SPIDERBOSS, false, false, FLOOR666},
	    {"bloater, map 7", GM_COMMERCIAL, 1, 7, MT_BLOATER, false, false, FLOOR666},
	    {"arachnid, map 7", GM_COMMERCIAL, 1, 7, MT_ARACHNID, false, false, FLOOR667},
	    {"baron, map 7", GM_COMMERCIAL, 1, 7, MT_BARON, false, false, NOTHING},
	};
	// room 1 (tag 666) and room 2 (tag 667) stand raised above their neighbours
	kuWadWriter::map_t map = kuWadWriter::Rooms(4);
	map.sectors[1] = {64, 192, "FLOOR1", "FLOOR1", 160, 0, 666};
	map.sectors[2] = {64, 192, "FLOOR1", "FLOOR1", 160, 0, 667};
	map.sectors[3].ceiling = 192;
	map.sides[0].lower = "WALLTEX";
	// The same layout is stored under every marker the table needs. The commercial rows load
	// MAP07, because in that mode levels are named by map number alone.
	Write({{"E1M8", map}, {"E2M8", map}, {"E3M8", map}, {"E4M6", map}, {"E4M8", map}, {"E1M1", map}, {"MAP07", map}});
	for (const bossCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		Load(c.episode, c.map, 128, 128, c.mode);
		if (c.playersDead) {
			player->health = 0;
		}
		mobj_t* boss = Spawn(c.kind, 896, 128);
		if (c.another) {
			Spawn(c.kind, 896, 40);
		}
		P_DamageMobj(boss, nullptr, nullptr, 100000);
		// Called right after the kill rather than by playing the death frames, so the check runs
		// once and at a known moment.
		A_BossDeath(boss, nullptr);
		EXPECT_EQ(g->gameAction == ga_completed, c.expected == EXIT);
		sector_t* s666 = &g->sectorArray[1];
		sector_t* s667 = &g->sectorArray[2];
		// A sector's specialData is set while a floor or door is moving it, so a null here shows
		// that nothing was started.
		EXPECT_EQ(s666->specialData != nullptr, c.expected == FLOOR666 || c.expected == DOOR666);
		EXPECT_EQ(s667->specialData != nullptr, c.expected == FLOOR667);
		if (c.expected == FLOOR666) {
			const floormove_t* floor = static_cast<const floormove_t*>(s666->specialData);
			ASSERT_NE(floor, nullptr);
			EXPECT_EQ(floor->thinker.function, T_MoveFloor);
			EXPECT_EQ(floor->type, floorLowerToLowest);
			// Room 1 stands at 64 between room 0 at 0 and room 2 at 64; the lowest neighbour is 0,
			// so that is where the floor goes.
			EXPECT_EQ(floor->floorDestHeight, 0);
		} else if (c.expected == FLOOR667) {
			const floormove_t* floor = static_cast<const floormove_t*>(s667->specialData);
			ASSERT_NE(floor, nullptr);
			EXPECT_EQ(floor->thinker.function, T_MoveFloor);
			EXPECT_EQ(floor->type, floorRaiseByTexture);
		} else if (c.expected == DOOR666) {
			const vldoor_t* door = static_cast<const vldoor_t*>(s666->specialData);
			ASSERT_NE(door, nullptr);
			EXPECT_EQ(door->thinker.function, T_VerticalDoor);
			EXPECT_EQ(door->type, doorBlazeOpen);
		}
	}
}

TEST_F(MonsterTest, TheLastKoblToDieOpensTheDoorsTaggedSixSixSixForGood) {
	kuWadWriter::map_t map = kuWadWriter::Rooms(3);
	map.sectors[1] = {0, 0, "FLOOR1", "FLOOR1", 160, 0, 666};
	// A door opens up to the ceilings around it, so the neighbours of the shut sector are given a
	// height for it to rise to.
	map.sectors[0].ceiling = map.sectors[2].ceiling = 128;
	Load(map);
	mobj_t* first = Spawn(MT_KOBL, 600, 60);
	mobj_t* second = Spawn(MT_KOBL, 600, 200);
	P_DamageMobj(first, nullptr, nullptr, 100000);
	A_KoblDie(first, nullptr);
	EXPECT_FALSE(first->flags & MOF_SOLID);
	// The check counts living things of the same kind, so the first death must not start the door.
	// Whether the second one does is tested below.
	EXPECT_EQ(g->sectorArray[1].specialData, nullptr) << "another still lives";
	P_DamageMobj(second, nullptr, nullptr, 100000);
	A_KoblDie(second, nullptr);
	const vldoor_t* door = static_cast<const vldoor_t*>(g->sectorArray[1].specialData);
	ASSERT_NE(door, nullptr);
	EXPECT_EQ(door->thinker.function, T_VerticalDoor);
	EXPECT_EQ(door->type, doorOpen);
}

TEST_F(MonsterTest, TheSpawnerOrbStopsAtTwentyOneSkullsAndASkullInAWallDies) {
	Load(kuWadWriter::Rooms(3), 700, 128);
	mobj_t* orb = Spawn(MT_SPAWNERORB, 400, 128, 0);
	orb->target = player->mo;
	for (int i = 0; i < 20; i++) {
		Spawn(MT_SKULL, 300 + 20 * (i % 5), 40 + 40 * (i / 5));
	}
	// The limit is tested on both sides: with twenty skulls about, one more is made; with
	// twenty-one, the second call makes none.
	A_PainAttack(orb, nullptr);
	ASSERT_EQ(Count(MT_SKULL), 21) << "twenty leave room for one more";
	mobj_t* newest = All(MT_SKULL).back();
	EXPECT_TRUE(newest->flags & MOF_CHARGING);
	EXPECT_EQ(newest->target, player->mo);
	EXPECT_GT(newest->momX, 0) << "it charges at the player";
	A_PainAttack(orb, nullptr);
	EXPECT_EQ(Count(MT_SKULL), 21) << "with twenty-one about, none is made";

	// a skull thrown west from beside the room's west wall is born straddling it
	for (mobj_t* skull : All(MT_SKULL)) {
		P_RemoveMobj(skull);
	}
	mobj_t* walled = Spawn(MT_SPAWNERORB, 74, 128, ANG180);
	walled->target = player->mo;
	// Called directly with an angle, which skips the aiming done by A_PainAttack. A skull that
	// does not fit where it appears is killed at once instead of being sent charging, so it still
	// counts as one thing but has no health left.
	A_PainShootSkull(walled, ANG180);
	const std::vector<mobj_t*> skulls = All(MT_SKULL);
	ASSERT_EQ(skulls.size(), 1u);
	EXPECT_LE(skulls[0]->health, 0);
	EXPECT_FALSE(skulls[0]->flags & MOF_CHARGING);
}

// The bloater at x = 300 and the player at x = 700 share y = 128, so the straight aim is 0 and
// each shot's angle equals its spread. Angles are unsigned and wrap around the full circle: 0 -
// ANG90 / 4 is 0xF0000000, or 22.5 degrees clockwise of east.
TEST_F(MonsterTest, TheBloaterFiresOnlyWithATarget) {
	Load(kuWadWriter::Rooms(3), 700, 128);
	struct volley_t {
		actionf_t action;
		angle32_t spreadFirst, spreadSecond;  // added to the straight aim
	};
	const volley_t volleys[] = {
	    {A_FatAttack1, 0, ANG90 / 8},
	    {A_FatAttack2, 0, 0 - ANG90 / 4},
	    {A_FatAttack3, 0 - ANG90 / 16, ANG90 / 16},
	};
	for (const volley_t& v : volleys) {
		mobj_t* bloater = Spawn(MT_BLOATER, 300, 128);
		v.action(bloater, nullptr);
		EXPECT_EQ(Count(MT_BLOATERSHOT), 0) << "nothing to aim at";
		bloater->target = player->mo;
		v.action(bloater, nullptr);
		const std::vector<mobj_t*> shots = All(MT_BLOATERSHOT);
		ASSERT_EQ(shots.size(), 2u);
		EXPECT_EQ(shots[0]->angle, 0 + v.spreadFirst);
		EXPECT_EQ(shots[1]->angle, 0 + v.spreadSecond);
		// The shots must go before the next row, which begins by expecting none at all.
		for (mobj_t* shot : shots) {
			P_RemoveMobj(shot);
		}
		P_RemoveMobj(bloater);
		P_RunThinkers();
	}
}

TEST_F(MonsterTest, ChasingTurnsTheFacingOneEighthTowardTheWalk) {
	struct turnCase_t {
		int moveDir;
		angle32_t angle, expected;
	};
	// The facing is first cut down to a multiple of 45 degrees, then moved one such step by the
	// shorter way. In the first row 0x41000000 becomes 0x40000000 (north), and a step toward east
	// gives 0x20000000, which is ANG45.
	const turnCase_t cases[] = {
	    {DI_EAST, ANG90 + 0x1000000, ANG45},               // snapped to north, a step toward east
	    {DI_EAST, ANG270, ANG270 + ANG45},                 // from south, up through the wrap
	    {DI_NORTH, ANG90 + 0x1000000, ANG90},              // already there once snapped
	    {DI_WEST, ANG45, ANG90},                           // counter-clockwise
	    {DI_NODIR, ANG90 + 0x1000000, ANG90 + 0x1000000},  // standing still keeps the facing
	};
	Load(kuWadWriter::Rooms(2));
	g->playerInGame[0] = 0;  // nobody to find: the chase only turns, then goes back to waiting
	for (const turnCase_t& c : cases) {
		SCOPED_TRACE(c.moveDir);
		mobj_t* imp = Spawn(MT_IMP, 400, 128, c.angle);
		imp->moveDir = c.moveDir;
		A_Chase(imp, nullptr);
		EXPECT_EQ(imp->angle, c.expected);
		EXPECT_EQ(StateOf(imp), imp->info->spawnState);
	}
}

TEST_F(MonsterTest, TheHomingMissileTurnsEveryFourthTic) {
	Load(kuWadWriter::Rooms(2), 300, 228);
	mobj_t* missile = P_SpawnMobj(300 * U, 128 * U, 0, MT_BONEMISSILE);
	missile->angle = 0;
	missile->seekTarget = player->mo;
	// The missile steers when the level time is a multiple of four. At 5 the call does nothing,
	// not even leave smoke; at 8 it does both.
	g->levelTime = 5;
	A_Tracer(missile, nullptr);
	EXPECT_EQ(missile->angle, 0u);
	EXPECT_EQ(Count(MT_BONESMOKE), 0);
	g->levelTime = 8;
	A_Tracer(missile, nullptr);
	EXPECT_EQ(missile->angle, g->tracerTurn) << "a turn toward the target to the north";
	EXPECT_GT(missile->momY, 0);
	EXPECT_EQ(missile->momZ, FRACUNIT / 8) << "climbing toward the target's chest";
	EXPECT_EQ(Count(MT_BONESMOKE), 1);
	// close to the target's bearing the turn snaps onto it rather than overshooting
	missile->angle = ANG90 - 0x100000;
	A_Tracer(missile, nullptr);
	// Compared with the computed bearing and not with ANG90, because the angle tables need not
	// give exactly north.
	EXPECT_EQ(missile->angle, R_PointToAngle2(missile->x, missile->y, player->mo->x, player->mo->y));
	// a dead target is no longer followed
	player->mo->health = 0;
	missile->angle = 0;
	A_Tracer(missile, nullptr);
	EXPECT_EQ(missile->angle, 0u);
}

TEST_F(MonsterTest, TheRaisersFireFollowsTheVictimAndBurns) {
	Load(kuWadWriter::Rooms(3), 500, 128);
	mobj_t* raiser = Spawn(MT_RAISER, 250, 128);
	raiser->target = player->mo;
	// Builds the chain the attack needs: the raiser's seekTarget is the fire, the fire's target is
	// the raiser, and its seekTarget is the victim. A_VileAttack finds the fire through the
	// raiser, so this call has to come first.
	A_VileTarget(raiser, nullptr);
	mobj_t* fire = raiser->seekTarget;
	ASSERT_NE(fire, nullptr);
	EXPECT_EQ(fire->type, MT_RAISERFIRE);
	EXPECT_EQ(fire->target, raiser);
	EXPECT_EQ(fire->seekTarget, player->mo);
	// in front of the victim, who faces east
	EXPECT_NEAR(fire->x, player->mo->x + 24 * U, 64);  // the trigonometric tables are not exact
	EXPECT_NEAR(fire->y, player->mo->y, 1024);
	A_VileAttack(raiser, nullptr);
	EXPECT_EQ(player->mo->momZ, 1000 * U / player->mo->info->mass) << "thrown up";
	EXPECT_NEAR(fire->x, player->mo->x - 24 * U, 64) << "burst between the raiser and the victim";
	// The direct hit costs 20, so a health below 80 shows that the burst of the fire did harm as
	// well.
	EXPECT_LT(player->health, 100 - 20) << "the hit and the burst";
}

class BrainTest : public MonsterTest {
protected:
	// Runs before each test, so the brain tests start with a level in place at skill 2 and do not
	// call Load. The player waits in the last room.
	void SetUp() override { Load(kuWadWriter::Rooms(4), 900, 128); }
	// The spitter in room 0 at y, facing east.
	mobj_t* Spitter(int y = 128) { return Spawn(MT_BRAINSPITTER, 100, y); }
};

TEST_F(BrainTest, AwakeningRemembersAtMostThirtyTwoSpots) {
	for (int i = 0; i < 40; i++) {
		// Two rows of twenty, which is eight spots more than can be remembered. The first 32 in
		// list order are kept, and the rest are never aimed at.
		Spawn(MT_BRAINSPOT, 300 + 16 * (i % 20), 60 + 100 * (i / 20));
	}
	mobj_t* brain = Spawn(MT_BRAIN, 200, 128);
	A_BrainAwake(brain, nullptr);
	EXPECT_EQ(g->brainTargetCount, MAX_BRAIN_TARGETS);
	EXPECT_EQ(g->brainTargetNext, 0);
	const std::vector<mobj_t*> spots = All(MT_BRAINSPOT);
	for (int i = 0; i < MAX_BRAIN_TARGETS; i++) {
		EXPECT_EQ(g->brainTargets[i], spots[i]);
	}
	// cubes go to the spots in turn
	mobj_t* spitter = Spitter();
	A_BrainSpit(spitter, nullptr);
	A_BrainSpit(spitter, nullptr);
	const std::vector<mobj_t*> cubes = All(MT_SPAWNCUBE);
	ASSERT_EQ(cubes.size(), 2u);
	EXPECT_EQ(cubes[0]->target, spots[0]);
	EXPECT_EQ(cubes[1]->target, spots[1]);
	EXPECT_EQ(g->brainTargetNext, 2);
}

TEST_F(BrainTest, WithoutSpotsNothingIsSpat) {
	mobj_t* brain = Spawn(MT_BRAIN, 200, 128);
	A_BrainAwake(brain, nullptr);
	EXPECT_EQ(g->brainTargetCount, 0);
	mobj_t* spitter = Spitter();
	// With no spots there is no next one to choose, so each call has to return before it picks a
	// target.
	for (int i = 0; i < 4; i++) {
		A_BrainSpit(spitter, nullptr);
	}
	EXPECT_EQ(Count(MT_SPAWNCUBE), 0);
}

TEST_F(BrainTest, ACubeTravelsToItsSpotAndBecomesAMonster) {
	struct cubeCase_t {
		const char* what;
		int spotX, spotY, spitterY;
		bool level;
	};
	const cubeCase_t cases[] = {
	    {"spot level with the spitter", 700, 128, 128, true},
	    {"spot north-east", 700, 220, 30, false},
	};
	for (const cubeCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		mobj_t* spot = Spawn(MT_BRAINSPOT, c.spotX, c.spotY);
		mobj_t* brain = Spawn(MT_BRAIN, 200, 128);
		A_BrainAwake(brain, nullptr);
		mobj_t* spitter = Spitter(c.spitterY);
		A_BrainSpit(spitter, nullptr);
		std::vector<mobj_t*> cubes = All(MT_SPAWNCUBE);
		ASSERT_EQ(cubes.size(), 1u);
		mobj_t* cube = cubes[0];
		EXPECT_EQ(cube->target, spot);
		if (c.level) {
			// no way north to cover: no whole frame of travel, yet it must still arrive
			EXPECT_EQ(cube->reactionTime, 1) << "arrives on its next frame";
		} else {
			ASSERT_GT(cube->momY, 0);
			EXPECT_EQ(cube->reactionTime, ((spot->y - spitter->y) / cube->momY) / cube->state->tics);
			EXPECT_GT(cube->reactionTime, 1);
		}
		// Read before the loop, because A_SpawnFly counts this field down. The cube has to survive
		// until the last call and be gone after it.
		const int frames = cube->reactionTime;
		int monstersBefore = 0;
		// The cube may turn into any of several kinds, so the whole range is counted. The monster
		// from the first row is still around in the second, which is why the comparison is with
		// the count taken before the flight.
		for (int k = MT_ZOMBIEMAN; k <= MT_SOLDIER; k++) {
			monstersBefore += Count((mobjtype_t)k);
		}
		for (int i = 0; i < frames; i++) {
			EXPECT_FALSE(Removed(cube)) << "frame " << i;
			A_SpawnFly(cube, nullptr);
		}
		EXPECT_TRUE(Removed(cube));
		int monsters = 0;
		for (int k = MT_ZOMBIEMAN; k <= MT_SOLDIER; k++) {
			monsters += Count((mobjtype_t)k);
		}
		EXPECT_EQ(monsters, monstersBefore + 1);
		EXPECT_EQ(Count(MT_SPAWNFIRE), 1);
		for (mobj_t* mo : All(MT_SPAWNFIRE)) {
			P_RemoveMobj(mo);
		}
		// The spot must go, or the next awakening would remember it and the cube would be sent
		// there first.
		P_RemoveMobj(spot);
		P_RemoveMobj(spitter);
		P_RemoveMobj(brain);
		P_RunThinkers();
	}
}

TEST_F(BrainTest, EasySkillsSpitEverySecondCall) {
	Spawn(MT_BRAINSPOT, 700, 128);
	A_BrainAwake(Spawn(MT_BRAIN, 200, 128), nullptr);
	mobj_t* spitter = Spitter();
	g->gameSkill = 1;
	// The toggle flips on each call. Starting from 0, the first and third calls spit and the
	// second is skipped.
	g->brainSkipToggle = 0;
	A_BrainSpit(spitter, nullptr);
	EXPECT_EQ(Count(MT_SPAWNCUBE), 1);
	A_BrainSpit(spitter, nullptr);
	EXPECT_EQ(Count(MT_SPAWNCUBE), 1);
	A_BrainSpit(spitter, nullptr);
	EXPECT_EQ(Count(MT_SPAWNCUBE), 2);
}

TEST_F(BrainTest, CrowdedLevelsLoseCorpsesButKeepPlayersBodies) {
	Spawn(MT_BRAINSPOT, 700, 128);
	A_BrainAwake(Spawn(MT_BRAIN, 200, 128), nullptr);
	// the player's body lies first in the list, then two bodies of the queue and forty-seven imps
	player->health = player->mo->health = 0;
	player->mo->flags |= MOF_CORPSE;
	std::vector<mobj_t*> bodies = {player->mo};
	for (int i = 0; i < 2; i++) {
		// These are bare MT_PLAYER things with no player behind them, like bodies left from
		// earlier lives, and they have to be kept just as the current player's body is.
		mobj_t* body = Spawn(MT_PLAYER, 500, 40 + 60 * i);
		body->flags |= MOF_CORPSE;
		bodies.push_back(body);
	}
	std::vector<mobj_t*> imps;
	for (int i = 0; i < 47; i++) {
		mobj_t* imp = Spawn(MT_IMP, 300 + 8 * (i % 40), 40 + 100 * (i / 40));
		imp->flags |= MOF_CORPSE;
		imps.push_back(imp);
	}
	A_BrainSpit(Spitter(), nullptr);
	for (mobj_t* body : bodies) {
		EXPECT_FALSE(Removed(body));
	}
	int removed = 0;
	for (size_t i = 0; i < imps.size(); i++) {
		if (Removed(imps[i])) {
			removed++;
			// The imps were spawned in this order, so the first twelve entries are also the first
			// in the thinker list. Although three players' bodies come before them, twelve imps
			// still go: a body that is passed over does not use up a removal.
			EXPECT_LT(i, 12u) << "the first corpses in the list go";
		}
	}
	EXPECT_EQ(removed, 12);
	EXPECT_EQ(Count(MT_SPAWNCUBE), 1);
}

}  // namespace
