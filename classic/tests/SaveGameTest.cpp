// Saved games: a game saved mid-level and loaded in a fresh instance goes on
// exactly as the saved one does (player, map objects and their links, moving
// sectors, a stopped lift, lights); the file's header and its byte orders; a
// failed write leaves the slot's old file and is reported; the image never
// grows past its room; a table of damaged saves is refused with a clear
// error and nothing read outside the file; a failed allocation while
// loading is the out-of-memory error.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/g_game.h"
#include "classic/i_system.h"
#include "classic/m_menu.h"
#include "classic/m_misc.h"
#include "classic/p_movers.h"
#include "classic/p_saveg.h"
#include "classic/p_setup.h"
#include "classic/r_data.h"
#include "classic/r_view.h"
#include "classic/s_sound.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/v_video.h"
#include "classic/w_wad.h"
#include "framework/ClassicGame.h"
#include "framework/GameSwitch.h"
#include "framework/files/FileSystem.h"
#include "kulib/Heap.h"
#include "tests/support/TestCommon.h"

namespace {

// A file that cannot be opened gives an empty vector rather than an error, so callers check for
// emptiness where it matters.
std::vector<uint8_t> ReadWhole(const std::string& path) {
	std::ifstream in(path, std::ios::binary);
	return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The parent folder is made first because a test may write a slot before any save has created it.
// Truncating matters when a shorter damaged image follows a longer one in the same slot: the old
// tail must not survive.
void WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
	std::filesystem::create_directories(std::filesystem::path(path).parent_path());
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

// The text may stand anywhere in a warning, so the cases need to name only the telling part. The
// list grows until a test clears it, so clear it before the action whose warning is wanted.
bool WarnedWith(const std::string& text) {
	for (const std::string& w : testCommon.warnings) {
		if (w.find(text) != std::string::npos) {
			return true;
		}
	}
	return false;
}

// Four rooms in a row: the player, two monsters, two barrels (one over the edge of the next room) and two
// items in the first; the second rises, the third's ceiling crushes, the fourth lies low for a lift.
kuWadWriter::map_t TestMap() {
	kuWadWriter::map_t map = kuWadWriter::Rooms(4);
	map.sectors[3].floor = -64;
	map.things = {
	    {48, 128, 0, 1, 7},                               // player 1
	    {200, 128, 180, 3004, 7}, {200, 200, 180, 9, 7},  // two monsters ahead of the player
	    {220, 40, 0, 2035, 7},                            // a barrel
	    {250, 230, 0, 2035, 7},  // a barrel over the edge of the rising floor, which carries it up
	    {100, 60, 0, 2007, 7},    {100, 200, 0, 2011, 7},  // a clip and a stimpack
	};
	return map;
}

// The line of a tag, as the specials hand the movers one.
line_s TagLine(int tag) {
	line_s line = {};
	line.tag = int16_t(tag);
	// Both sides are marked absent with -1, the same value the layout walks below test for. Left
	// at 0, they would name side 0 of the level.
	line.sideNum[0] = line.sideNum[1] = -1;
	return line;
}

// The n-th tic's command of a scripted walk: forward, sideways, turning, firing now and then.
ticcmd_t ScriptedCmd(int n) {
	// The command depends on n alone, so the saved and the loaded game get the same walk when
	// given the same numbers. For n = 45: 45 % 50 is 45, so back by 20; 45 % 23 is 22, so sideways
	// by -10; 45 % 40 is 5, so a turn of 120; 45 % 9 is 0, so it fires.
	ticcmd_t cmd = {};
	cmd.forwardMove = int8_t(n % 50 < 30 ? 25 : -20);
	cmd.sideMove = int8_t(n % 23 < 11 ? 10 : -10);
	cmd.angleTurn = int16_t(n % 40 < 20 ? 120 : -140);
	cmd.buttons = uint8_t(n % 9 == 0 ? BT_ATTACK : 0);
	return cmd;
}

// The command must be in its ring slot before G_Ticker runs. The slot is the tic number divided by
// ticDup, modulo BACKUPTICS, and a ticDup of 0 counts as 1 to avoid dividing by zero. No engine
// loop runs in these tests, so gameTic is advanced here, which moves the next command on to its
// own slot.
void RunTic(const ticcmd_t& cmd) {
	g->netCmds[0][(g->gameTic / (g->ticDup > 0 ? g->ticDup : 1)) % BACKUPTICS] = cmd;
	G_Ticker();
	g->gameTic++;
}

// Position of a map object among the map objects of the list, 1-based, as an independent count.
int Number(const mobj_t* mobj) {
	// Thinkers of other kinds are passed over without being counted. A null pointer matches no
	// node and gives 0, the same number the save file uses for no link, so results can be compared
	// with file bytes directly. The cast relies on the thinker being the first member of mobj_t.
	int n = 0;
	for (thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap; th = th->next) {
		if (th->function == P_MobjThinker) {
			n++;
			if ((mobj_t*)th == mobj) {
				return n;
			}
		}
	}
	return 0;
}

// Everything the simulation goes on from, as text: a difference names its field.
std::string Snapshot() {
	// Addresses differ between two instances, so no pointer is printed as such. Map objects appear
	// as their Number, states and sectors as offsets into their tables, and a sector's mover only
	// as present or not. A field left out here can differ after a load without a test noticing, so
	// new simulation state belongs in this text.
	std::ostringstream out;
	out << "levelTime " << g->levelTime << " random " << g->prndIndex << "\n";
	for (int i = 0; i < MAXPLAYERS; i++) {
		if (!g->playerInGame[i]) {
			continue;
		}
		const player_s& p = g->players[i];
		out << "player " << i << " state " << p.playerState << " viewZ " << p.viewZ << " height " << p.viewHeight
		    << " delta " << p.deltaViewHeight << " bob " << p.bob << " health " << p.health << " armour "
		    << p.armorPoints << "/" << p.armorType << " ready " << p.readyWeapon << " pending " << p.pendingWeapon
		    << " attackDown " << p.attackDown << " refire " << p.refire << " kills " << p.killCount << " items "
		    << p.itemCount << " bonus " << p.bonusCount << " damage " << p.damageCount << " body " << Number(p.mo);
		for (int a = 0; a < 4; a++) {
			out << " ammo" << a << " " << p.ammo[a] << "/" << p.maxAmmo[a];
		}
		for (const pspdef_t& ps : p.psprites) {
			// A weapon sprite may have no state; -1 keeps that apart from state 0.
			out << " psprite " << (ps.state ? ps.state - g->states : -1) << " " << ps.tics << " " << ps.sx << " "
			    << ps.sy;
		}
		out << "\n";
	}
	for (int i = 0; i < g->sectorCount; i++) {
		const sector_t& s = g->sectorArray[i];
		out << "sector " << i << " floor " << s.floorHeight << " ceiling " << s.ceilingHeight << " light "
		    << s.lightLevel << " pics " << s.floorPic << "/" << s.ceilingPic << " special " << s.special << " mover "
		    << (s.specialData != nullptr) << " list";
		// The chain is printed in its own order, so a load that puts the right objects into a
		// sector in the wrong order shows up as a difference too. The block lists below are
		// treated the same way.
		for (const mobj_t* m = s.thingList; m; m = m->sectorNext) {
			out << " " << Number(m);
		}
		out << " noise " << Number(s.soundTarget) << "\n";
	}
	for (int i = 0; i < g->blockmapColumns * g->blockmapRows; i++) {
		out << "block " << i;
		for (const mobj_t* m = g->blockThingLinks[i]; m; m = m->blockNext) {
			out << " " << Number(m);
		}
		out << "\n";
	}
	// This counts as Number does, so the number after "mobj" is the one that targets and lists use
	// for that object.
	int n = 0;
	for (thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap; th = th->next) {
		if (th->function == P_MobjThinker) {
			const mobj_t* m = (const mobj_t*)th;
			out << "mobj " << ++n << " type " << m->type << " at " << m->x << "," << m->y << "," << m->z << " mom "
			    << m->momX << "," << m->momY << "," << m->momZ << " angle " << m->angle << " state "
			    << (m->state - g->states) << " tics " << m->tics << " health " << m->health << " flags " << m->flags
			    << " floor " << m->floorZ << " ceiling " << m->ceilingZ << " target " << Number(m->target) << " seek "
			    << Number(m->seekTarget) << " player " << (m->player ? m->player - g->players + 1 : 0) << " dir "
			    << m->moveDir << "/" << m->moveCount << " reaction " << m->reactionTime << " sprite " << m->sprite
			    << "/" << m->frame << "\n";
		} else if (th->function == T_MoveFloor) {
			const floormove_t* f = (const floormove_t*)th;
			out << "floor " << (f->sector - g->sectorArray) << " " << f->type << " " << f->direction << " "
			    << f->floorDestHeight << " " << f->speed << "\n";
		} else if (th->function == T_MoveCeiling) {
			const ceiling_t* c = (const ceiling_t*)th;
			out << "ceiling " << (c->sector - g->sectorArray) << " " << c->type << " " << c->direction << " "
			    << c->speed << " " << c->bottomHeight << " " << c->topHeight << "\n";
		} else if (th->function == T_PlatRaise || th->function == nullptr) {
			// A thinker without a routine is read as a lift, which is how EV_StopPlat leaves one.
			// The first figure tells the two apart: 1 for a running lift, 0 for a stopped one.
			const plat_t* p = (const plat_t*)th;
			out << "lift " << (th->function != nullptr) << " " << (p->sector - g->sectorArray) << " " << p->status
			    << "/" << p->oldStatus << " " << p->count << " " << p->low << " " << p->high << "\n";
		} else if (th->function == T_LightFlash) {
			const lightflash_t* l = (const lightflash_t*)th;
			out << "flash " << (l->sector - g->sectorArray) << " " << l->count << "\n";
		} else if (th->function == T_StrobeFlash) {
			const strobe_t* l = (const strobe_t*)th;
			out << "strobe " << (l->sector - g->sectorArray) << " " << l->count << "\n";
		} else if (th->function == T_Glow) {
			const glow_t* l = (const glow_t*)th;
			out << "glow " << (l->sector - g->sectorArray) << " " << l->direction << "\n";
		} else if (th->function == T_FireFlicker) {
			const fireflicker_t* l = (const fireflicker_t*)th;
			out << "flicker " << (l->sector - g->sectorArray) << " " << l->count << "\n";
		} else {
			// Kinds not named above still leave a line, so their count and their place in the list
			// are compared, though their fields are not.
			out << "other thinker\n";
		}
	}
	// Slots are printed in order with -1 for an empty one, so a lift or ceiling that comes back in
	// another slot counts as a difference.
	for (const plat_t* p : g->activePlats) {
		out << "listed lift " << (p ? p->sector - g->sectorArray : -1) << "\n";
	}
	for (const ceiling_t* c : g->activeCeilings) {
		out << "listed ceiling " << (c ? c->sector - g->sectorArray : -1) << "\n";
	}
	return out.str();
}

// The first line where two snapshots differ, for the failure message.
std::string FirstDifference(const std::string& a, const std::string& b) {
	// The texts are read in step, line by line. When one ends first, its line is empty and ga !=
	// gb reports the difference even if the other text's line is blank as well. An empty result
	// means that the texts agree.
	std::istringstream ia(a), ib(b);
	std::string la, lb;
	while (true) {
		const bool ga = bool(std::getline(ia, la));
		const bool gb = bool(std::getline(ib, lb));
		if (!ga && !gb) {
			return "";
		}
		if (la != lb || ga != gb) {
			return "saved game:  " + la + "\nloaded game: " + lb;
		}
	}
}

// A new instance with fresh globals and zone, the data file read and the first game selected.
void StartInstance(std::unique_ptr<kuTestInstance>& instance, const char* wad) {
	// The old instance is destroyed before the new one is built. With make_unique alone the second
	// would be constructed while the first still existed.
	instance.reset();
	instance = std::make_unique<kuTestInstance>();
	// The list of files ends at the null pointer.
	const char* names[] = {wad, nullptr};
	// The data file has to be open before the steps below, which look up their data in it.
	W_InitMultipleFiles(names);
	R_InitData();
	V_Init();
	M_LoadDefaults();
	S_Init(15, 8);         // shots and movers start sounds
	g->screenblocks = 11;  // a full-screen view has no border to draw behind it
	R_SetViewSize(g->screenblocks, 0);
	R_ExecuteSetViewSize();
	g->playerInGame[0] = 1;
	// A lookup of a missing name gives a negative number, so the presence of MAP01 decides between
	// the two game modes.
	g->gameMode = W_CheckNumForName("MAP01") >= 0 ? GM_COMMERCIAL : GM_RETAIL;
	VorkLib::SetCurrentExpansion(0);
}

class SaveGameTest : public testing::Test {
protected:
	SaveGameTest() {
		// The data file is written once per test, outside any instance, so FreshInstance can open
		// the same file again after throwing the first world away.
		kuWadWriter wad = kuWadWriter::GameData();
		wad.AddMap("E1M1", TestMap());
		harness.WriteBaseFile("S.WAD", wad.Bytes());
		FreshInstance();
	}
	// The selection is kept in VorkLib and not in g, so it is set back for whichever test runs
	// next.
	~SaveGameTest() override { VorkLib::SetCurrentExpansion(0); }

	void FreshInstance() {
		StartInstance(instance, "S.WAD");
		g->gameMode = GM_RETAIL;  // the test map is E1M1, though the file holds both games' maps
	}

	// The test level mid-play: every kind of special running, a lift stopped, the player walked and fired.
	void StartLevel(int tics) {
		// The level must exist before movers and lights are given its sectors. The ASSERTs here
		// end only this helper, not the test that called it.
		G_InitNew(2, 1, 1);
		ASSERT_EQ(g->gameState, GS_LEVEL);
		// Tags 2, 3 and 4 belong to the second, third and fourth rooms, which are sectorArray[1],
		// [2] and [3]. The movers return 1 when they started in a sector with that tag.
		line_s rising = TagLine(2), crusher = TagLine(3), lift = TagLine(4);
		ASSERT_EQ(EV_DoFloor(&rising, floorRaiseToCeiling), 1);
		ASSERT_EQ(EV_DoCeiling(&crusher, ceilingCrushAndRaise), 1);
		ASSERT_EQ(EV_DoPlat(&lift, platPerpetual, 0), 1);
		// One kind of light goes to each of the four sectors. The order of all these calls is the
		// order in the thinker list, which the test of the older special stream expects to find in
		// its records.
		P_SpawnLightFlash(&g->sectorArray[0]);
		P_SpawnStrobeFlash(&g->sectorArray[1], FASTDARK, 0);
		P_SpawnGlowingLight(&g->sectorArray[2]);
		P_SpawnFireFlicker(&g->sectorArray[3]);
		for (int n = 0; n < tics; n++) {
			RunTic(ScriptedCmd(n));
			// The lift is stopped part-way so that a save meets both running movers and one in
			// stasis. With 60 tics it stops after the tic of n = 30 and stands still for the
			// remaining 29.
			if (n == tics / 2) {
				EV_StopPlat(&lift);
			}
		}
	}

	// Saves into the slot through the game action; the file's bytes.
	std::vector<uint8_t> Save(int slot, const char* description) {
		// G_SaveGame only asks for a save; in the running engine the next tic carries it out as a
		// game action. Calling G_DoSaveGame directly does it at once. EXPECT is used because
		// ASSERT cannot stand in a function that returns a value.
		G_SaveGame(slot, description);
		EXPECT_EQ(G_DoSaveGame(), 1);
		return ReadWhole(SlotPath(slot));
	}

	// The path follows the currently selected expansion, so it has to be asked for under the same
	// selection as the save itself.
	std::string SlotPath(int slot) const {
		char name[260];
		P_SaveGameName(VorkLib::expansionSelected, slot, name, sizeof(name));
		return fileSystem->RelativePathToOSPath(name, "fs_savepath").c_str();
	}

	// Loads the bytes as slot 5's file; the fatal error's text, or "" when it loaded; result holds the return.
	std::string Load(const std::vector<uint8_t>& bytes, int* result = nullptr) {
		// Slot 5 is used for loading only, so the files that tests save into lower slots stay as
		// they were.
		WriteWhole(SlotPath(5), bytes);
		char name[260];
		P_SaveGameName(VorkLib::expansionSelected, 5, name, sizeof(name));
		G_LoadGame(name);
		try {
			// The return value reaches result only when no error is thrown; a caller that starts
			// it at -1 can tell "returned 0" from "never returned". Errors other than
			// kuClassicError pass through to the test.
			const int r = G_DoLoadGame();
			if (result) {
				*result = r;
			}
		} catch (const kuClassicError& e) {
			return e.GetError();
		}
		return "";
	}

	kuClassicHarness harness;
	std::unique_ptr<kuTestInstance> instance;
};

TEST_F(SaveGameTest, AGameLoadedInAFreshInstanceGoesOnAsTheSavedOne) {
	StartLevel(60);
	const plat_t* stopped = g->activePlats[0];
	ASSERT_NE(stopped, nullptr);
	ASSERT_EQ(stopped->thinker.function, nullptr) << "the lift is in stasis when saved";
	const std::vector<uint8_t> file = Save(0, "MID LEVEL");
	ASSERT_FALSE(file.empty());

	// the random index is not part of a save: both games go on from the one a load leaves
	g->prndIndex = 0;
	std::vector<std::string> saved;
	// The first snapshot is taken before any tic, so index 0 compares the state as loaded and
	// index t the state after t further tics.
	saved.push_back(Snapshot());
	line_s lift = TagLine(4);
	for (int n = 0; n < 140; n++) {
		// The restart falls on the same tic in both runs. It makes the comparison cover a lift
		// that moves on from what was stored about it, not just the stored fields at rest.
		if (n == 30) {
			EV_DoPlat(&lift, platPerpetual, 0);  // the stopped lift goes on where it stood
		}
		// Starting at 1000 only shifts the script's phase. The first shot comes at n = 8, since
		// 1008 is divisible by 9.
		RunTic(ScriptedCmd(1000 + n));
		saved.push_back(Snapshot());
	}

	// The first world is gone from here on; what is carried over is the file's bytes and the
	// snapshot texts, both free of pointers into it.
	FreshInstance();
	ASSERT_EQ(Load(file), "");
	bool stasis = false;
	for (const plat_t* p : g->activePlats) {
		stasis |= p != nullptr && p->thinker.function == nullptr && p->status == plat_in_stasis;
	}
	EXPECT_TRUE(stasis) << "the stopped lift is listed again, still without its routine";
	EXPECT_EQ(g->loadingGame, 0);
	EXPECT_TRUE(waitingForWipe) << "the loaded game waits for the wipe into it";
	// No frame loop runs here to end the wipe, so the flag is cleared by hand before it can reach
	// a later check.
	waitingForWipe = false;
	g->prndIndex = 0;
	std::vector<std::string> loaded;
	loaded.push_back(Snapshot());
	for (int n = 0; n < 140; n++) {
		if (n == 30) {
			EV_DoPlat(&lift, platPerpetual, 0);
		}
		RunTic(ScriptedCmd(1000 + n));
		loaded.push_back(Snapshot());
	}
	for (size_t t = 0; t < saved.size(); t++) {
		// ASSERT stops at the first tic that differs. The tics after it would differ as a
		// consequence and only hide the cause.
		ASSERT_EQ(saved[t], loaded[t]) << "tic " << t << " after the load\n" << FirstDifference(saved[t], loaded[t]);
	}
	// the comparison is worth something only if the world changed meanwhile
	EXPECT_NE(saved.front(), saved.back());
	EXPECT_NE(g->sectorArray[1].floorHeight, 0) << "the rising floor rose";
	bool carried = false;
	for (thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap; th = th->next) {
		const mobj_t* m = (const mobj_t*)th;
		// The routine is tested first, so the fields of a mobj_t are read only from thinkers that
		// really are map objects. The barrels start in the first room, whose own floor has no
		// mover, so a height above 0 can only come from the neighbouring floor.
		carried |= th->function == P_MobjThinker && m->type == MT_BARREL && m->z > 0;
	}
	EXPECT_TRUE(carried) << "the barrel over the edge rode up with the floor";
	EXPECT_NE(g->sectorArray[2].ceilingHeight, 128 << FRACBITS) << "the crusher moved";
	bool shots = false;
	for (const std::string& s : saved) {
		shots |= s.find("mobj 7 ") != std::string::npos;
	}
	EXPECT_TRUE(shots) << "shots spawned puffs or blood";
}

TEST_F(SaveGameTest, TheFileHoldsItsHeaderAndLinksInTheirByteOrders) {
	StartLevel(20);
	// 70000 is 0x011170, which makes the three stored bytes 0x01, 0x11 and 0x70. All three differ,
	// so any other byte order would be noticed.
	g->levelTime = 70000;
	for (int i = 0; i < g->sectorCount; i++) {
		// The shots fired on the walk may have set noise makers; clearing them makes the end of
		// the file predictable.
		g->sectorArray[i].soundTarget = nullptr;
	}
	const std::vector<uint8_t> file = Save(2, "HEADER CHECK");
	// The header takes 91 bytes and is padded to 92; the record of the one player takes another
	// 328.
	ASSERT_GT(file.size(), 92u + 328u);
	EXPECT_STREQ((const char*)file.data(), "HEADER CHECK");
	// The initializer fills the array up to 16 with zeros, so comparing all 16 bytes checks the
	// padding as well as the text.
	const char version[16] = "version 111";
	EXPECT_EQ(memcmp(file.data() + 64, version, 16), 0) << "the version text, zero-filled";
	EXPECT_EQ(file[80], 2) << "skill";
	EXPECT_EQ(file[81], 1) << "episode";
	EXPECT_EQ(file[82], 0) << "variant";
	EXPECT_EQ(file[83], 1) << "map";
	EXPECT_EQ(std::vector<uint8_t>(file.begin() + 84, file.begin() + 91),
	          (std::vector<uint8_t>{1, 0, 0, 0, 1, 0x11, 0x70}))
	    << "players in the game, then 70000 tics most significant byte first";
	// no sector has a noise maker: a zero number for each, a zero byte, the end marker
	std::vector<uint8_t> tail(2 * 4 + 2, 0);
	tail.back() = 0x1D;
	EXPECT_EQ(std::vector<uint8_t>(file.end() - tail.size(), file.end()), tail);

	// the link bytes of every map object are most significant byte first
	size_t at = 91;
	// Rounding up to a multiple of 4 counts from the start of the file: 91 becomes 92.
	at = (at + 3) & ~size_t(3);
	at += 328;
	at += 4 * 14;  // the sectors
	for (int i = 0; i < g->lineCount; i++) {
		// A line takes 6 bytes and each side it has takes 10 more, so 16 for a one-sided line and
		// 26 for a two-sided one.
		at += 6 + 10 * ((g->lineArray[i].sideNum[0] != -1) + (g->lineArray[i].sideNum[1] != -1));
	}
	at += 4;  // the boss brain
	int checked = 0;
	for (thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap && at < file.size(); th = th->next) {
		if (th->function != P_MobjThinker) {
			break;  // the map objects come first, in spawn order
		}
		const mobj_t* m = (const mobj_t*)th;
		ASSERT_EQ(file[at], tc_mobj);
		// The record starts at the next multiple of 4 after the class byte. A class byte at 100 or
		// at 103 is followed by a record at 104.
		at = (at + 1 + 3) & ~size_t(3);
		int64_t state;
		// The number is copied out because a record is aligned to 4 bytes only, not to the 8 of an
		// int64_t. It is in the machine's own byte order, unlike the link bytes behind the record.
		memcpy(&state, file.data() + at + 152, 8);
		EXPECT_EQ(state, m->state - g->states) << "the state row number";
		// The 224 bytes of the object are followed by 14 link bytes. Bytes 4 and 5 hold the number
		// of the next object in the sector, and byte 8 is 1 for the head of the sector's list.
		at += 224;
		const int next = Number(m->sectorNext);
		EXPECT_EQ(file[at + 4], next >> 8);
		EXPECT_EQ(file[at + 5], next & 0xFF);
		EXPECT_EQ(file[at + 8], m->subsector->sector->thingList == m);
		// With no neighbour anywhere, the checks above would compare zeros only and prove nothing
		// about the byte order.
		checked += next != 0;
		at += 14;
	}
	EXPECT_GT(checked, 0) << "some object had a sector neighbour";

	// the load page reads the description back from the slot's file
	M_ReadSaveStrings();
	EXPECT_STREQ(g->saveDescriptions[2], "HEADER CHECK");
}

TEST_F(SaveGameTest, AnotherVersionLoadsNothing) {
	StartLevel(10);
	std::vector<uint8_t> file = Save(1, "VERSIONS");
	// The texts cover a lower number, a change of case, a longer text that begins with the right
	// one, and no text. "version 1110" would slip through a comparison that stopped after the
	// expected eleven characters.
	for (const char* other : {"version 110", "Version 111", "version 1110", ""}) {
		std::vector<uint8_t> bytes = file;
		// The field is cleared first so that a shorter text does not keep the end of the real one.
		memset(bytes.data() + 64, 0, 16);
		memcpy(bytes.data() + 64, other, strlen(other));
		const std::string before = Snapshot();
		int result = -1;
		EXPECT_EQ(Load(bytes, &result), "") << other;
		EXPECT_EQ(result, 0) << other;
		EXPECT_EQ(Snapshot(), before) << other << ": the running game is left as it was";
		EXPECT_EQ(g->loadingGame, 0);
		EXPECT_FALSE(waitingForWipe);
	}
	// the bytes after the version's terminator are not part of it
	file[64 + 15] = 'x';
	int result = -1;
	EXPECT_EQ(Load(file, &result), "");
	EXPECT_EQ(result, 1);
	waitingForWipe = false;
}

TEST_F(SaveGameTest, AFailedWriteLeavesTheOldFileAndIsReported) {
	StartLevel(10);
	const std::vector<uint8_t> old = Save(0, "OLD GAME");
	ASSERT_FALSE(old.empty());
	const std::string path = SlotPath(0);
	const std::string temporary = path + ".tmp";
	// One more tic makes the level differ from the old file, so a slot that was overwritten could
	// not pass for an untouched one.
	RunTic(ScriptedCmd(0));

	struct {
		const char* name;
		std::function<bool()> arrange;  // false: the case cannot be made here
		const char* warning;
	} cases[] = {
	    {"the temporary file cannot be made", [&] { return std::filesystem::create_directory(temporary); },
	     "couldn't write"},
	    {"the disk is full",
	     [&] { return access("/dev/full", W_OK) == 0 && symlink("/dev/full", temporary.c_str()) == 0; },
	     "couldn't write"},
	    {"the level holds more map objects than a save keeps",
	     [&] {
		     // The level's own objects come on top of these, so the count is sure to pass the
		     // limit. This case stands last because its objects stay in the level until they are
		     // removed below; earlier they would replace the warning that the other cases look
		     // for.
		     for (int i = 0; i < SAVEGAME_MAX_OBJECTS; i++) {
			     P_SpawnMobj(64 << FRACBITS, 64 << FRACBITS, SPAWN_ON_FLOOR, MT_TELEPORTSPOT);
		     }
		     return true;
	     },
	     "more than a save keeps"},
	};
	for (const auto& c : cases) {
		// Two cases expect the same text, so a warning left over from the first could satisfy the
		// second.
		testCommon.warnings.clear();
		if (!c.arrange()) {
			printf("skipped: %s (cannot be arranged here)\n", c.name);
			continue;
		}
		G_SaveGame(0, "NEW GAME");
		EXPECT_EQ(G_DoSaveGame(), 0) << c.name;
		// The request is dropped after a failure, so the save is not tried again on the next tic.
		EXPECT_EQ(g->gameAction, ga_nothing) << c.name;
		EXPECT_TRUE(WarnedWith(c.warning)) << c.name;
		EXPECT_EQ(ReadWhole(path), old) << c.name << ": the slot keeps its game";
		// The obstacle may be a directory or a symbolic link. remove_all deletes the link itself
		// and leaves its target alone.
		std::filesystem::remove_all(temporary);
	}
	// and once the way is clear the slot takes the new game
	for (thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap; th = th->next) {
		if (th->function == P_MobjThinker && ((mobj_t*)th)->type == MT_TELEPORTSPOT) {
			// The loop reads th->next after removing th, so it relies on the node staying linked
			// and readable until a tic next runs the thinkers, as RunTic does below.
			P_RemoveMobj((mobj_t*)th);
		}
	}
	RunTic(ScriptedCmd(1));
	G_SaveGame(0, "NEW GAME");
	EXPECT_EQ(G_DoSaveGame(), 1);
	EXPECT_STREQ((const char*)ReadWhole(path).data(), "NEW GAME");
	EXPECT_FALSE(std::filesystem::exists(temporary));

	// a file that cannot take the slot's name is reported too
	testCommon.warnings.clear();
	std::filesystem::remove(path);
	// A file cannot replace a directory, and having something inside keeps this one from being
	// removed as an empty one. The temporary file can be written this time, so the failure comes
	// at the last step, and the temporary must still be cleared away.
	std::filesystem::create_directories(path + "/inside");
	G_SaveGame(0, "BLOCKED");
	EXPECT_EQ(G_DoSaveGame(), 0);
	EXPECT_TRUE(WarnedWith("couldn't write"));
	EXPECT_FALSE(std::filesystem::exists(temporary));
}

TEST_F(SaveGameTest, SavingOutsideALevelDoesNothing) {
	g->gameState = GS_DEMOSCREEN;
	G_SaveGame(3, "NOWHERE");
	EXPECT_EQ(G_DoSaveGame(), 0);
	EXPECT_EQ(g->gameAction, ga_nothing);
	EXPECT_FALSE(std::filesystem::exists(SlotPath(3)));
}

TEST_F(SaveGameTest, TheImageNeverGrowsPastItsRoom) {
	StartLevel(10);
	// the whole image, measured in a room that holds it
	std::vector<byte> room(SAVEGAMESIZE);
	// The archive calls write one after the other into this buffer, and P_SaveLength tells how far
	// they got. The order of players, world and thinkers is the order in the file.
	P_SetSaveBuffer(room.data(), (int)room.size());
	P_ArchivePlayers();
	P_ArchiveWorld();
	P_ArchiveThinkers();
	const int whole = P_SaveLength();
	ASSERT_EQ(g->saveOverrun, 0);
	// The sizes stop the writers in different places: before the first byte, within the first few,
	// inside the 328-byte player record, one byte into the sectors (329), midway, and one byte
	// short of the whole.
	for (int size : {0, 1, 3, 100, 329, whole / 2, whole - 1}) {
		// The 64 extra bytes lie behind the room that the writers are told about. They hold a
		// pattern, so a write past the end shows without leaving the vector.
		std::vector<byte> small(size + 64, 0xA5);
		P_SetSaveBuffer(small.data(), size);
		P_ArchivePlayers();
		P_ArchiveWorld();
		P_ArchiveThinkers();
		EXPECT_EQ(g->saveOverrun, 1) << size;
		EXPECT_LE(P_SaveLength(), size) << size;
		for (int i = size; i < size + 64; i++) {
			ASSERT_EQ(small[i], 0xA5) << "room " << size << ": byte " << i << " was written";
		}
	}
}

// Offsets of the parts of a save of the test level, found by walking it as the loader does.
struct layout_t {
	// Offsets count from the start of the file. For the test level with its four sectors, player
	// is 92, world is 420 and the lines begin at 476.
	size_t player = 0;
	size_t world = 0;
	size_t brain = 0;
	std::vector<size_t> mobjs;                     // each record's first byte (after the class and alignment)
	std::vector<std::pair<int, size_t>> specials;  // class, record
	size_t end = 0;                                // the class-0 byte
	size_t soundTargets = 0;
	size_t marker = 0;
};

layout_t Layout(const std::vector<uint8_t>& file) {
	// Record sizes by thinker class. Map objects are handled apart because their link bytes follow
	// the record. A class that is not listed makes at() throw, so the walk cannot go on from a
	// wrong offset.
	static const std::map<int, size_t> sizes = {{2, 72}, {3, 64}, {4, 64}, {5, 72},
	                                            {6, 56}, {7, 56}, {8, 48}, {10, 48}};
	layout_t l;
	l.player = 92;
	l.world = l.player + 328;
	size_t at = l.world + 14 * g->sectorCount;
	// The sides are counted in the running level, so g must still hold the map that the file was
	// saved from.
	for (int i = 0; i < g->lineCount; i++) {
		at += 6 + 10 * ((g->lineArray[i].sideNum[0] != -1) + (g->lineArray[i].sideNum[1] != -1));
	}
	l.brain = at;
	at += 4;
	while (at < file.size() && file[at] != 0) {
		const int c = file[at];
		at = (at + 1 + 3) & ~size_t(3);
		if (c == 1) {
			l.mobjs.push_back(at);
			at += 224 + 14;
		} else {
			l.specials.push_back({c, at});
			at += sizes.at(c);
		}
	}
	l.end = at;
	l.soundTargets = at + 1;
	// Two bytes per sector and the zero byte lie before the marker, which puts it 9 bytes after
	// soundTargets for four sectors.
	l.marker = l.soundTargets + 2 * g->sectorCount + 1;
	return l;
}

// The type argument sets how many bytes are overwritten, so it must match the width of the stored
// field. Copying bytes allows offsets that are not aligned for the type. The caller keeps the
// offset inside the vector.
template <typename T>
void Put(std::vector<uint8_t>& bytes, size_t at, T value) {
	memcpy(bytes.data() + at, &value, sizeof(T));
}

TEST_F(SaveGameTest, DamagedSavesAreRefusedWithAClearError) {
	StartLevel(40);
	const std::vector<uint8_t> good = Save(0, "GOOD");
	const layout_t l = Layout(good);
	// The marker landing exactly on the last byte confirms the whole walk, and with it the offsets
	// that the cases below are built on.
	ASSERT_EQ(l.marker, good.size() - 1);
	ASSERT_GE(l.mobjs.size(), 6u);
	size_t floorRecord = 0, doorlessSpecial = 0;
	for (const auto& [c, at] : l.specials) {
		if (c == tc_floor) {
			floorRecord = at;
		}
		if (c == tc_glow) {
			// The glowing light's record; its sector number stands at offset 24, while a floor's
			// stands at offset 32.
			doorlessSpecial = at;
		}
	}
	ASSERT_NE(floorRecord, 0u);
	ASSERT_NE(doorlessSpecial, 0u);
	const size_t first = l.mobjs[0];
	const size_t second = l.mobjs[1];

	typedef std::function<void(std::vector<uint8_t>&)> damage_t;
	// The offset is captured by value because the damage runs later, from the table.
	auto cut = [](size_t at) { return damage_t([at](std::vector<uint8_t>& b) { b.resize(at); }); };
	// Each entry damages its own copy of the good file and names a part of the error text it must
	// cause. Offsets add up from the layout: the side texture lies at world + 14 * 4 + 6 + 4,
	// which is past the four sectors, past the first line's 6 bytes and 4 bytes into its first
	// side.
	struct {
		const char* name;
		damage_t damage;
		const char* error;
	} cases[] = {
	    {"cut inside the header", cut(85), "ends inside its header"},
	    {"cut inside the player", cut(l.player + 100), "ends inside a player"},
	    {"cut inside the world", cut(l.world + 30), "ends inside the sectors"},
	    {"cut inside a map object", cut(first + 100), "ends inside a map object"},
	    {"cut before the thinkers end", cut(l.end), "ends inside the thinkers"},
	    {"cut inside the sound targets", cut(l.soundTargets + 3), "ends inside the sector sound targets"},
	    {"no end marker", cut(l.marker), "Bad savegame"},
	    {"a wrong end marker", [&](auto& b) { b[l.marker] = 0x1E; }, "Bad savegame"},
	    {"skill out of range", [](auto& b) { b[80] = 5; }, "out of range"},
	    {"variant out of range", [](auto& b) { b[82] = 6; }, "out of range"},
	    {"episode 0", [](auto& b) { b[81] = 0; }, "out of range"},
	    {"player 1 not in the game", [](auto& b) { b[84] = 0; }, "out of range"},
	    {"an in-game flag of 2", [](auto& b) { b[85] = 2; }, "out of range"},
	    {"a weapon state past the table", [&](auto& b) { Put<int64_t>(b, l.player + 272, NUMSTATES); }, "no state"},
	    {"a flash state below the table", [&](auto& b) { Put<int64_t>(b, l.player + 296, -1); }, "no state"},
	    {"a ready weapon past the weapons", [&](auto& b) { Put<int32_t>(b, l.player + 116, 9); }, "no weapon"},
	    {"a pending weapon past the weapons", [&](auto& b) { Put<int32_t>(b, l.player + 120, 11); }, "no weapon"},
	    {"a player's health below 0", [&](auto& b) { Put<int32_t>(b, l.player + 36, -1); }, "out of range"},
	    {"a negative red tint", [&](auto& b) { Put<int32_t>(b, l.player + 240, -100); }, "out of range"},
	    {"a colour map past the table", [&](auto& b) { Put<int32_t>(b, l.player + 260, 33); }, "out of range"},
	    {"a sector flat past the flats", [&](auto& b) { Put<int16_t>(b, l.world + 4, 9999); }, "names flat"},
	    {"a negative ceiling flat", [&](auto& b) { Put<int16_t>(b, l.world + 6, -1); }, "names flat"},
	    {"a side texture past the textures", [&](auto& b) { Put<int16_t>(b, l.world + 14 * 4 + 6 + 4, 999); },
	     "names texture"},
	    {"a boss brain spot that is not there", [&](auto& b) { Put<int16_t>(b, l.brain, 3); }, "boss brain"},
	    {"an unknown thinker class", [&](auto& b) { b[l.end] = 11; }, "Unknown tclass 11 in savegame"},
	    {"the old streams' end class", [&](auto& b) { b[l.end] = 9; }, "Unknown tclass 9 in savegame"},
	    {"a map object state past the table", [&](auto& b) { Put<int64_t>(b, first + 152, 5000); }, "no state"},
	    {"a map object of no kind", [&](auto& b) { Put<int32_t>(b, first + 128, NUMMOBJTYPES); }, "no kind"},
	    {"the body of a player not in the game", [&](auto& b) { Put<int64_t>(b, second + 192, 3); }, "not in the game"},
	    {"a player number past the players", [&](auto& b) { Put<int64_t>(b, second + 192, 5); }, "not in the game"},
	    {"the player without a body", [&](auto& b) { Put<int64_t>(b, first + 192, 0); }, "has no body"},
	    {"a direction past the directions", [&](auto& b) { Put<int32_t>(b, second + 168, 9); }, "direction"},
	    {"a look start past the players", [&](auto& b) { Put<int32_t>(b, second + 200, 4); }, "direction"},
	    {"a target past the objects", [&](auto& b) { b[second + 224] = 0x03; }, "does not hold"},
	    {"a sector neighbour that does not point back", [&](auto& b) { b[first + 224 + 5] = b[first + 224 + 5] ^ 2; },
	     "hold together"},
	    {"a sector list without its head",
	     [&](auto& b) {
		     for (size_t at : l.mobjs) {
			     // Link byte 8 marks the head of a sector list, so clearing it in each object
			     // leaves lists with no beginning.
			     b[at + 224 + 8] = 0;
		     }
	     },
	     "hold together"},
	    {"a sector list that points at itself",
	     [&](auto& b) {
		     // The first object has number 1, so a next number of 1 makes it its own neighbour,
		     // and a walk along that list would never end.
		     b[first + 224 + 4] = 0;
		     b[first + 224 + 5] = 1;
	     },
	     "hold together"},
	    {"a block list with two heads",
	     [&](auto& b) {
		     for (size_t at : l.mobjs) {
			     // Link byte 13, the last one, marks the head of a block list. Setting it in each
			     // object gives a block that holds two of them two heads.
			     b[at + 224 + 13] = 1;
		     }
	     },
	     "hold together"},
	    {"a special in a sector past the map", [&](auto& b) { Put<int64_t>(b, doorlessSpecial + 24, 4); },
	     "names sector 4 of 4"},
	    {"a special in a negative sector", [&](auto& b) { Put<int64_t>(b, floorRecord + 32, -1); }, "names sector"},
	    {"a floor of no kind", [&](auto& b) { Put<int32_t>(b, floorRecord + 24, 13); }, "a floor of kind 13"},
	    {"a floor that ends on no flat", [&](auto& b) { Put<int16_t>(b, floorRecord + 48, -3); }, "names flat"},
	    {"a noise maker past the objects", [&](auto& b) { Put<int16_t>(b, l.soundTargets, 900); }, "noise maker"},
	    {"a byte after the sound targets", [&](auto& b) { b[l.marker - 1] = 1; },
	     "Savegame error after loading sector soundtargets."},
	    {"more map objects than a save may hold",
	     [&](auto& b) {
		     // copies of the second object with no links; the count stops the file before links are looked at
		     std::vector<uint8_t> out(b.begin(), b.begin() + l.end);
		     // The good objects are kept in front, so adding the full limit is certain to exceed
		     // it.
		     for (int i = 0; i < SAVEGAME_MAX_OBJECTS; i++) {
			     out.push_back(tc_mobj);
			     // Zeros up to the next multiple of 4 put the record where the reader looks for it
			     // after the class byte.
			     while (out.size() % 4 != 0) {
				     out.push_back(0);
			     }
			     out.insert(out.end(), b.begin() + second, b.begin() + second + 224);
			     out.insert(out.end(), 14, 0);
		     }
		     // The end of the thinkers, the sound targets and the marker follow unchanged, so
		     // nothing but the number of objects is wrong.
		     out.insert(out.end(), b.begin() + l.end, b.end());
		     b = out;
	     },
	     "more map objects"},
	};
	for (const auto& c : cases) {
		std::vector<uint8_t> bytes = good;
		c.damage(bytes);
		// All cases run in the same instance, so a refusal also has to leave it fit to take the
		// next load, including the good file at the end.
		const std::string error = Load(bytes);
		EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
		EXPECT_EQ(g->loadingGame, 0) << c.name;
		EXPECT_FALSE(waitingForWipe) << c.name;
	}
	// the undamaged file still loads after all that
	EXPECT_EQ(Load(good), "");
	waitingForWipe = false;
}

TEST_F(SaveGameTest, TheOlderSpecialStreamHasNoFireFlickersAndEndsWithClass9) {
	StartLevel(5);
	std::vector<byte> room(4096);
	P_SetSaveBuffer(room.data(), (int)room.size());
	P_ArchiveSpecials();
	const int length = P_SaveLength();
	ASSERT_EQ(g->saveOverrun, 0);
	static const std::map<int, size_t> sizes = {{2, 72}, {3, 64}, {4, 64}, {5, 72}, {6, 56}, {7, 56}, {8, 48}};
	std::vector<int> classes;
	size_t at = 0;
	while (at < (size_t)length && room[at] != tc_endspecials) {
		classes.push_back(room[at]);
		// The class is checked before its size is looked up, so an unexpected one fails here with
		// its number instead of as an exception from at().
		ASSERT_TRUE(sizes.count(room[at])) << "class " << int(room[at]);
		at = ((at + 1 + 3) & ~size_t(3)) + sizes.at(room[at]);
	}
	// The loop also ends when it runs out of bytes; stopping one short of the length shows that it
	// was the end class that stopped it.
	EXPECT_EQ(at, size_t(length - 1)) << "class 9 ends the stream";
	EXPECT_EQ(classes, (std::vector<int>{tc_floor, tc_ceiling, tc_plat, tc_flash, tc_strobe, tc_glow}))
	    << "every running special but the fire flicker, in list order";

	// read back into the same level: each record comes back as a running special of its sector
	P_SetSaveBuffer(room.data(), length);
	P_UnArchiveSpecials();
	EXPECT_EQ(P_SaveLength(), length);
	int flashes = 0;
	for (thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap; th = th->next) {
		flashes += th->function == T_LightFlash;
	}
	// The records are added to what is running already: one flash from StartLevel and one read
	// back make two.
	EXPECT_EQ(flashes, 2);
}

TEST_F(SaveGameTest, EveryFailedAllocationWhileLoadingIsTheOutOfMemoryError) {
	StartLevel(20);
	const std::vector<uint8_t> good = Save(0, "MEMORY");
	bool finished = false;
	// Each round lets a later allocation fail: the first, then the second, and so on. The rounds
	// end with the first load that completes before reaching its n-th allocation; the bound of
	// 2000 only keeps the loop from running on without end.
	for (int n = 1; n < 2000 && !finished; n++) {
		SCOPED_TRACE(n);
		WriteWhole(SlotPath(5), good);
		char name[260];
		P_SaveGameName(VorkLib::expansionSelected, 5, name, sizeof(name));
		G_LoadGame(name);
		// The failure is armed after the file and its name are ready, so the count begins with the
		// load.
		Mem_TestFailAllocation(n);
		try {
			EXPECT_EQ(G_DoLoadGame(), 1);
			finished = !Mem_TestAllocationFailed();
		} catch (const kuTestFatalError& e) {
			EXPECT_NE(e.text.find("out of memory"), std::string::npos) << e.text;
		} catch (const kuClassicError& e) {
			// A kuClassicError here would mean that the lack of memory was taken for a damaged
			// file.
			ADD_FAILURE() << e.GetError();
		}
		// Disarmed before anything else, so that a failure not yet reached cannot hit the checks
		// or the next round's preparations.
		Mem_TestFailAllocation(0);
		EXPECT_EQ(g->loadingGame, 0);
		waitingForWipe = false;
	}
	EXPECT_TRUE(finished);
}

TEST_F(SaveGameTest, AMissingFileIsFatal) {
	G_LoadGame("VORK/vorksav9.dsg");
	try {
		G_DoLoadGame();
		ADD_FAILURE() << "a missing file loaded";
	} catch (const kuClassicError& e) {
		EXPECT_NE(std::string(e.GetError()).find("Couldn't read file VORK/vorksav9.dsg"), std::string::npos);
	}
	// The flag must be cleared even though the load was left by an exception.
	EXPECT_EQ(g->loadingGame, 0);
}

TEST(SaveGameEngine, ASaveAndALoadRunAsGameActionsAndTheGameGoesOnAfterTheWipe) {
	kuClassicHarness harness;
	kuWadWriter wad = kuWadWriter::GameData();
	wad.AddMap("E1M1", TestMap());
	harness.WriteBaseFile("wads/VORK.WAD", wad.Bytes());
	harness.SwitchTo(CLASSIC_GAME_1);
	harness.Frames(3);
	// This pointer lets the test read the first player's globals between frames, while no player
	// is selected. Direct calls into the game need SetPlayer(0) before them and SetPlayer(-1)
	// before the next frame.
	Globals* block = VorkLib::GetGlobalData(0);
	ASSERT_NE(block, nullptr);
	VorkLib::SetPlayer(0);
	G_DeferedInitNew(2, 1, 1);
	block->menuActive = 0;  // the main menu opens at start-up and would pause the game
	VorkLib::SetPlayer(-1);
	// The level starts some frames after the request, so the loop waits for its time to advance;
	// the frame limit turns a level that never starts into a failure instead of a hang.
	for (int f = 0; f < 200 && block->levelTime < 40; f++) {
		harness.Frame();
	}
	ASSERT_GE(block->levelTime, 40);

	VorkLib::SetPlayer(0);
	G_SaveGame(1, "ENGINE");
	char name[260];
	P_SaveGameName(VorkLib::expansionSelected, 1, name, sizeof(name));
	const std::string path = fileSystem->RelativePathToOSPath(name, "fs_savepath").c_str();
	VorkLib::SetPlayer(-1);
	harness.Frame();
	ASSERT_TRUE(std::filesystem::exists(path)) << "the save ran as the next tic's game action";
	EXPECT_STREQ((const char*)ReadWhole(path).data(), "ENGINE");
	EXPECT_EQ(std::string(name).substr(0, 5), "VORK/") << "the first game's folder";
	const int savedTime = block->levelTime;
	// The game has to run well past the save, or the return to the saved time after the load could
	// not be told from simply playing on.
	for (int f = 0; f < 60; f++) {
		harness.Frame();
	}
	ASSERT_GT(block->levelTime, savedTime);
	EXPECT_STREQ((const char*)ReadWhole(path).data(), "ENGINE") << "saved once, under its own description";

	VorkLib::SetPlayer(0);
	G_LoadGame(name);
	VorkLib::SetPlayer(-1);
	harness.Frame();
	// One tic of room is left because the frame that loads may already advance the loaded game.
	EXPECT_LE(block->levelTime, savedTime + 1) << "the saved level time came back";
	for (int f = 0; f < 400 && waitingForWipe; f++) {
		harness.Frame();
	}
	EXPECT_FALSE(waitingForWipe) << "the wipe into the loaded game ended";
	const int loadedTime = block->levelTime;
	harness.Frames(10);
	EXPECT_GT(block->levelTime, loadedTime) << "the loaded game runs";
	EXPECT_EQ(block->gameState, GS_LEVEL);
	EXPECT_TRUE(harness.Prints().find("VORK Classic error") == std::string::npos) << harness.Prints();
}

// A real data set, when CLASSIC_DATA_FILE names one: every map, played a while, saved and loaded into a fresh
// instance, goes on as the saved game does.
TEST(SaveGameDataSet, EveryMapGoesOnAfterALoad) {
	const char* path = getenv("CLASSIC_DATA_FILE");
	// A variable that is set but empty counts as not set.
	if (!path || !*path) {
		GTEST_SKIP() << "CLASSIC_DATA_FILE names no data file";
	}
	kuClassicHarness harness;
	const std::vector<uint8_t> data = ReadWhole(path);
	ASSERT_FALSE(data.empty()) << path;
	harness.WriteBaseFile("D.WAD", data);
	std::unique_ptr<kuTestInstance> instance;
	// This first instance serves only to find out which kind of game the data holds.
	StartInstance(instance, "D.WAD");
	const bool commercial = g->gameMode == GM_COMMERCIAL;
	int maps = 0;
	// The loops cover the largest layout of either kind, one run of 32 maps or four episodes of
	// nine. Maps that the data lacks are skipped by the marker lookup below.
	for (int episode = 1; episode <= (commercial ? 1 : 4); episode++) {
		for (int map = 1; map <= (commercial ? 32 : 9); map++) {
			// Room for a name of eight characters and its terminator.
			char marker[9];
			StartInstance(instance, "D.WAD");
			P_MapMarkerName(episode, map, marker);
			if (W_CheckNumForName(marker) < 0) {
				continue;
			}
			SCOPED_TRACE(marker);
			try {
				G_InitNew(2, episode, map);
				for (int n = 0; n < 105; n++) {
					RunTic(ScriptedCmd(n));
				}
				if (g->gameState != GS_LEVEL) {
					continue;  // the level ended under the scripted walk
				}
				G_SaveGame(0, marker);
				ASSERT_EQ(G_DoSaveGame(), 1);
				char name[260];
				P_SaveGameName(VorkLib::expansionSelected, 0, name, sizeof(name));
				const std::vector<uint8_t> file =
				    ReadWhole(fileSystem->RelativePathToOSPath(name, "fs_savepath").c_str());
				g->prndIndex = 0;
				std::vector<std::string> saved = {Snapshot()};
				for (int n = 0; n < 35; n++) {
					RunTic(ScriptedCmd(500 + n));
					saved.push_back(Snapshot());
				}

				StartInstance(instance, "D.WAD");
				// The file goes under another folder and slot than it was saved in, so the load
				// has to follow the name it is given and not the current selection.
				WriteWhole(fileSystem->RelativePathToOSPath("VORK2_TVANE/vorksav5.dsg", "fs_savepath").c_str(), file);
				G_LoadGame("VORK2_TVANE/vorksav5.dsg");
				ASSERT_EQ(G_DoLoadGame(), 1);
				waitingForWipe = false;
				g->prndIndex = 0;
				// Each round compares first and then runs a tic, so the state as loaded meets
				// saved[0] and the tic with command 500 + t leads to saved[t + 1].
				for (size_t t = 0; t < saved.size(); t++) {
					const std::string now = Snapshot();
					ASSERT_EQ(saved[t], now) << "tic " << t << "\n" << FirstDifference(saved[t], now);
					RunTic(ScriptedCmd(500 + int(t)));
				}
				maps++;
			} catch (const kuClassicError& e) {
				FAIL() << e.GetError();
			}
		}
	}
	// Without this, data in which no map was found would pass with nothing compared.
	EXPECT_GT(maps, 0);
}

// The folder belongs to the game and not to the single expansion number: 2 and 5 give the same
// folder, 1 gives another. The slot number goes into the file name unchanged.
TEST(SaveGameNames, OneFolderPerGameJoinedWithASlash) {
	char name[64];
	P_SaveGameName(1, 4, name, sizeof(name));
	EXPECT_STREQ(name, "VORK2/vorksav4.dsg");
	P_SaveGameName(5, 0, name, sizeof(name));
	EXPECT_STREQ(name, "VORK2_TVANE/vorksav0.dsg");
	P_SaveGameName(2, 3, name, sizeof(name));
	EXPECT_STREQ(name, "VORK2_TVANE/vorksav3.dsg");
}

}  // namespace
