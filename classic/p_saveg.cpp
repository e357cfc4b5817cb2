/*
 * Writes a level in play to a byte buffer and reads it back, through one cursor shared in g. The
 * archive and unarchive functions are pairs that must handle the same fields in the same order,
 * since little in the stream marks a position. Records go out as memory images whose pointers are
 * replaced by numbers or zeros. Players and world are read before the thinkers, which give players
 * their bodies and sectors their movers again. A write that does not fit only sets g->saveOverrun,
 * while bad input stops in I_Error.
 */
#include "classic/p_saveg.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/info.h"
#include "classic/p_maputl.h"
#include "classic/p_mobj.h"
#include "classic/p_movers.h"
#include "classic/p_tick.h"
#include "classic/r_view.h"
#include "classic/z_zone.h"
#include "framework/GameSwitch.h"
#include "kulib/Lib.h"

// The file stores these records as they lie in memory.
static_assert(sizeof(player_s) == 328 && offsetof(player_s, playerState) == 8 && offsetof(player_s, cmd) == 12 &&
                  offsetof(player_s, powers) == 48 && offsetof(player_s, readyWeapon) == 116 &&
                  offsetof(player_s, message) == 232 && offsetof(player_s, attacker) == 248 &&
                  offsetof(player_s, extraLight) == 256 && offsetof(player_s, psprites) == 272 &&
                  sizeof(pspdef_t) == 24 && offsetof(player_s, didSecret) == 320,
              "player records are stored in save games as they lie");
static_assert(sizeof(mobj_t) == 224 && offsetof(mobj_t, sectorNext) == 40 && offsetof(mobj_t, sectorPrev) == 48 &&
                  offsetof(mobj_t, blockNext) == 72 && offsetof(mobj_t, blockPrev) == 80 &&
                  offsetof(mobj_t, state) == 152 && offsetof(mobj_t, target) == 176 &&
                  offsetof(mobj_t, player) == 192 && offsetof(mobj_t, seekTarget) == 216,
              "map-object records are stored in save games as they lie");

namespace {

// Six object numbers of two bytes each and two one-byte head flags: 6 * 2 + 2.
const int MOBJ_LINK_BYTES = 14;
const int DI_NODIR_VALUE = 8;            // the last direction a monster may hold: standing still
const int MAPBLOCKSHIFT = FRACBITS + 7;  // blocks of 128 units

// Never returns, so code after a failed check may take the value to be in range.
[[noreturn]] void BadSave(const char* what) {
	I_Error("Bad savegame: %s", what);
}

// Copies instead of casting, because a byte image need not be aligned for a 64-bit read. The value
// comes in the machine's own byte order, as the records do.
int64_t Get64(const byte* record, size_t offset) {
	int64_t v;
	memcpy(&v, record + offset, sizeof(v));
	return v;
}

int32_t Get32(const byte* record, size_t offset) {
	int32_t v;
	memcpy(&v, record + offset, sizeof(v));
	return v;
}

void Put64(byte* record, size_t offset, int64_t v) {
	memcpy(record + offset, &v, sizeof(v));
}

// Keeps the low 16 bits, least significant byte first: 300 is written as 44, 1. Higher bits are
// lost.
void SaveShort(int v) {
	const byte b[2] = {byte(v), byte(v >> 8)};
	P_SaveBytes(b, 2);
}

int LoadShort(const char* what) {
	byte b[2];
	P_LoadBytes(b, 2, what);
	// The cast brings the sign back: bytes 255, 255 become -1 and not 65535.
	return int16_t(b[0] | (b[1] << 8));
}

// Object numbers inside a map-object record's link bytes are most significant byte first.
void PutNumber(byte* at, int n) {
	at[0] = byte(n >> 8);
	at[1] = byte(n);
}

// The result lies between 0 and 65535 and cannot be negative, so the reader of the links only
// tests the upper bound.
int GetNumber(const byte* at) {
	return (at[0] << 8) | at[1];
}

// Null and a pointer outside the table both become 0. Read back, 0 means a hidden overlay for a
// player's weapon, but row 0 of the table for a map object.
int StateNumber(const statedef_t* state) {
	if (state == nullptr) {
		return 0;
	}
	const ptrdiff_t n = state - g->states;
	if (kuNever(n < 0 || n >= NUMSTATES)) {
		return 0;
	}
	return int(n);
}

// A thinker's routine is the only sign of what record it belongs to. Object numbers count just the
// thinkers that pass this test.
bool IsMapObject(const thinker_s* th) {
	return th->function == P_MobjThinker;
}

template <typename T, int N>
bool Listed(T* const (&list)[N], const thinker_s* th) {
	// Empty slots are skipped; a match is by address, so th is not read and may be a record of any
	// kind.
	for (T* entry : list) {
		if (entry != nullptr && &entry->thinker == th) {
			return true;
		}
	}
	return false;
}

int SectorIndex(const sector_t* sector) {
	const ptrdiff_t n = sector - g->sectorArray;
	// A sector outside the array is written as number 0, so that LoadSpecial does not turn the
	// record away.
	if (kuNever(sector == nullptr || n < 0 || n >= g->sectorCount)) {
		return 0;
	}
	return int(n);
}

// A special record: the header's links are not meaningful and its routine is only told apart from none.
template <typename T>
void SaveSpecial(int thinkerClass, const T* record) {
	// The class byte stands before the padding, because the reader needs it to know which record
	// follows. With the cursor at 8, the byte goes to 8, three zeros follow and the record starts
	// at 12.
	P_SaveByte(thinkerClass);
	P_SaveAlign();
	byte image[sizeof(T)];
	memcpy(image, record, sizeof(T));
	// The header offsets are applied straight to the record, so each special type must have its
	// thinker as first member.
	Put64(image, offsetof(thinker_s, prev), 0);
	Put64(image, offsetof(thinker_s, next), 0);
	// LoadSpecialOfClass uses this flag for ceilings and lifts, the two kinds that can be saved
	// while stopped.
	Put64(image, offsetof(thinker_s, function), record->thinker.function != nullptr ? 1 : 0);
	Put64(image, offsetof(T, sector), SectorIndex(record->sector));
	P_SaveBytes(image, sizeof(T));
}

// Both ends are allowed; last is the highest kind the caller knows.
void CheckKind(int kind, int last, const char* what) {
	if (kind < 0 || kind > last) {
		char reason[96];
		snprintf(reason, sizeof(reason), "%s of kind %d", what, kind);
		BadSave(reason);
	}
}

// Unlike CheckKind's last, the count itself is already out of range: with 100 flats, 99 is the
// highest allowed.
void CheckFlat(int flat, const char* what) {
	if (flat < 0 || flat >= g->flatCount) {
		char reason[96];
		snprintf(reason, sizeof(reason), "%s names flat %d of %d", what, flat, g->flatCount);
		BadSave(reason);
	}
}

void CheckTexture(int texture) {
	if (texture < 0 || texture >= g->textureCount) {
		char reason[96];
		snprintf(reason, sizeof(reason), "a side names texture %d of %d", texture, g->textureCount);
		BadSave(reason);
	}
}

// Reads a special record and checks its sector, then the record's own numbers; returns it in a new level
// block with the sector linked, not yet added to the list.
template <typename T, typename Check>
T* LoadSpecial(const char* what, bool* hadRoutine, Check check) {
	// Skips the padding SaveSpecial wrote after the class byte, which the caller has already read.
	P_LoadAlign(what);
	byte image[sizeof(T)];
	P_LoadBytes(image, sizeof(T), what);
	const int64_t sector = Get64(image, offsetof(T, sector));
	if (sector < 0 || sector >= g->sectorCount) {
		char reason[96];
		snprintf(reason, sizeof(reason), "%s names sector %lld of %d", what, (long long)sector, g->sectorCount);
		BadSave(reason);
	}
	*hadRoutine = Get64(image, offsetof(thinker_s, function)) != 0;
	// The field held a number, not an address; clearing it keeps the copies made below from
	// carrying a false pointer.
	Put64(image, offsetof(T, sector), 0);
	T copy;
	memcpy((void*)&copy, image, sizeof(T));
	// The check sees a local copy before memory is taken from the zone, so a rejected record
	// allocates nothing.
	check(copy);
	T* record = (T*)Z_Malloc(sizeof(T), ZTAG_LEVEL, nullptr);
	memcpy((void*)record, image, sizeof(T));
	record->sector = &g->sectorArray[sector];
	record->thinker.prev = record->thinker.next = nullptr;
	// The routine is left empty for the caller, which alone knows the right one for the class.
	record->thinker.function = nullptr;
	return record;
}

// For records with no numbers of their own to check beyond the sector.
template <typename T>
T* LoadSpecial(const char* what, bool* hadRoutine) {
	return LoadSpecial<T>(what, hadRoutine, [](const T&) {});
}

// One special record; false for a class the stream does not hold (the older one has no fire flickers).
bool LoadSpecialOfClass(int thinkerClass, bool withFlickers) {
	bool routine = false;
	switch (thinkerClass) {
		case tc_ceiling: {
			ceiling_t* ceiling = LoadSpecial<ceiling_t>("a ceiling", &routine, [](const ceiling_t& c) {
				CheckKind(c.type, ceilingSilentCrushAndRaise, "a ceiling");
			});
			ceiling->sector->specialData = ceiling;
			// A crusher saved while stopped comes back without a routine. It must still enter the
			// active list, since that list is how a stopped one is recognised when saving.
			ceiling->thinker.function = routine ? T_MoveCeiling : nullptr;
			P_AddThinker(&ceiling->thinker);
			P_AddActiveCeiling(ceiling);
			return true;
		}
		case tc_door: {
			vldoor_t* door = LoadSpecial<vldoor_t>(
			    "a door", &routine, [](const vldoor_t& d) { CheckKind(d.type, doorBlazeClose, "a door"); });
			door->sector->specialData = door;
			// The saved flag is not needed here, because a door without a routine is never
			// written; the same holds for floors.
			door->thinker.function = T_VerticalDoor;
			P_AddThinker(&door->thinker);
			return true;
		}
		case tc_floor: {
			floormove_t* floor = LoadSpecial<floormove_t>("a floor", &routine, [](const floormove_t& f) {
				CheckKind(f.type, floorRaise512, "a floor");
				// The floor record carries a flat number, checked here against the number of flats
				// loaded.
				CheckFlat(f.texture, "a floor");
			});
			floor->sector->specialData = floor;
			floor->thinker.function = T_MoveFloor;
			P_AddThinker(&floor->thinker);
			return true;
		}
		case tc_plat: {
			plat_t* plat = LoadSpecial<plat_t>(
			    "a lift", &routine, [](const plat_t& p) { CheckKind(p.type, platBlazeDownWaitUp, "a lift"); });
			plat->sector->specialData = plat;
			// Same treatment as for ceilings: a stopped lift keeps an empty routine and its place
			// in the active list.
			plat->thinker.function = routine ? T_PlatRaise : nullptr;
			P_AddThinker(&plat->thinker);
			P_AddActivePlat(plat);
			return true;
		}
		case tc_flash: {
			lightflash_t* flash = LoadSpecial<lightflash_t>("a light flash", &routine);
			flash->thinker.function = T_LightFlash;
			P_AddThinker(&flash->thinker);
			return true;
		}
		case tc_strobe: {
			strobe_t* strobe = LoadSpecial<strobe_t>("a strobe", &routine);
			strobe->thinker.function = T_StrobeFlash;
			P_AddThinker(&strobe->thinker);
			return true;
		}
		case tc_glow: {
			glow_t* glow = LoadSpecial<glow_t>("a glow", &routine);
			glow->thinker.function = T_Glow;
			P_AddThinker(&glow->thinker);
			return true;
		}
		case tc_flicker: {
			if (!withFlickers) {
				// The caller then reports the class as unknown and stops.
				return false;
			}
			fireflicker_t* flicker = LoadSpecial<fireflicker_t>("a fire flicker", &routine);
			flicker->thinker.function = T_FireFlicker;
			P_AddThinker(&flicker->thinker);
			return true;
		}
		default:
			return false;
	}
}

// The special record of a thinker, when it is one the file keeps.
void SaveSpecialThinker(const thinker_s* th, bool withFlickers) {
	// Without a routine the record's type can only be told from the list that holds it. A thinker
	// in neither list is left out of the save.
	if (th->function == nullptr) {
		// stopped crushers and lifts are kept while they can be restarted by their tag
		if (Listed(g->activeCeilings, th)) {
			SaveSpecial(tc_ceiling, (const ceiling_t*)th);
		} else if (Listed(g->activePlats, th)) {
			SaveSpecial(tc_plat, (const plat_t*)th);
		}
	} else if (th->function == T_MoveCeiling) {
		SaveSpecial(tc_ceiling, (const ceiling_t*)th);
	} else if (th->function == T_VerticalDoor) {
		SaveSpecial(tc_door, (const vldoor_t*)th);
	} else if (th->function == T_MoveFloor) {
		SaveSpecial(tc_floor, (const floormove_t*)th);
	} else if (th->function == T_PlatRaise) {
		SaveSpecial(tc_plat, (const plat_t*)th);
	} else if (th->function == T_LightFlash) {
		SaveSpecial(tc_flash, (const lightflash_t*)th);
	} else if (th->function == T_StrobeFlash) {
		SaveSpecial(tc_strobe, (const strobe_t*)th);
	} else if (th->function == T_Glow) {
		SaveSpecial(tc_glow, (const glow_t*)th);
	} else if (withFlickers && th->function == T_FireFlicker) {
		SaveSpecial(tc_flicker, (const fireflicker_t*)th);
	}
}

// What a map-object record links to, by object number, while the list is read.
struct links_t {
	// Object numbers start at 1 in the order of the file, so number n is entry n - 1 and 0 means
	// no object.
	mobj_t* mobj;
	int target, seekTarget;
	int sectorNext, sectorPrev, blockNext, blockPrev;
	bool sectorHead, blockHead;
};

// The chain head of the cell under the object, or null off the grid.
mobj_t** CellOf(const mobj_t* mobj) {
	if (g->blockThingLinks == nullptr) {
		return nullptr;
	}
	// Subtracting as unsigned wraps instead of overflowing, and the cast makes a place before the
	// origin negative again. With the origin at -1024 units, x of 200 is 1224 units in, which is
	// column 9.
	const int column = int(uint32_t(mobj->x) - uint32_t(g->blockmapOriginX)) >> MAPBLOCKSHIFT;
	const int row = int(uint32_t(mobj->y) - uint32_t(g->blockmapOriginY)) >> MAPBLOCKSHIFT;
	if (column < 0 || row < 0 || column >= g->blockmapColumns || row >= g->blockmapRows) {
		return nullptr;
	}
	return &g->blockThingLinks[row * g->blockmapColumns + column];
}

// One kind of thing list (sector or blockmap cell) must come back as the set of proper chains it was: every
// linked object in exactly one chain that starts at a marked head, links mutual, all members in one list.
// Anything else would leave loops or strays for the movement code to walk.
template <typename NextOf, typename PrevOf, typename HeadOf, typename ListOf>
bool ChainsHold(const links_t* links, int count, NextOf next, PrevOf prev, HeadOf head, ListOf list) {
	// Every number handed out by next and prev must already be at most count, since n - 1 is used
	// as an index without a test.
	int linked = 0;
	for (int i = 0; i < count; i++) {
		const void* own = list(i);
		if (own == nullptr) {
			// not in any list of this kind: nothing may point here and it points nowhere
			if (next(i) || prev(i) || head(i)) {
				return false;
			}
			continue;
		}
		linked++;
		// An object is a head exactly when nothing comes before it.
		if (head(i) != (prev(i) == 0)) {
			return false;
		}
		const int n = next(i);
		// If object 3 names 5 as its next, object 5 must lie in the same list and name 3 as its
		// previous.
		if (n && (list(n - 1) != own || prev(n - 1) != i + 1)) {
			return false;
		}
		const int p = prev(i);
		if (p && (list(p - 1) != own || next(p - 1) != i + 1)) {
			return false;
		}
	}
	// every list has one head and reaches all its members from there: walk from each head
	int reached = 0;
	for (int i = 0; i < count; i++) {
		if (list(i) == nullptr || !head(i)) {
			continue;
		}
		// A ring has no head and is never entered, which leaves reached below linked. The bound on
		// reached stops the walk even if the links should run on too long.
		for (int at = i + 1; at != 0 && reached <= linked; at = next(at - 1)) {
			reached++;
		}
	}
	if (reached != linked) {
		return false;
	}
	// two heads in one list would make one of them a stray
	for (int i = 0; i < count; i++) {
		// Two separate chains in one sector, 1 to 2 and 3 to 4, pass the count above with four of
		// four reached; only this comparison finds them.
		for (int j = i + 1; j < count && head(i); j++) {
			if (head(j) && list(j) == list(i)) {
				return false;
			}
		}
	}
	return true;
}

}  // namespace

/*
===============================================================================
    Names
===============================================================================
*/

const char* P_SaveGameFolder(int variant) {
	// The first game has one folder whatever the variant. Without a game switch the variant
	// decides, and any value but 1 gives the last name.
	if (gameSwitch != nullptr && gameSwitch->GetCurrentGame() == CLASSIC_GAME_1) {
		return "VORK";
	}
	return variant == 1 ? "VORK2" : "VORK2_TVANE";
}

void P_SaveGameName(int variant, int slot, char* dest, int size) {
	// A path longer than size is cut and still ends in a zero byte.
	snprintf(dest, size, "%s/vorksav%d.dsg", P_SaveGameFolder(variant), slot);
}

void P_SaveGameVersionText(char dest[SAVEGAME_VERSION_TEXT]) {
	// Clears the whole field first, so that the bytes after the text are zeros and not leftovers.
	memset(dest, 0, SAVEGAME_VERSION_TEXT);
	snprintf(dest, SAVEGAME_VERSION_TEXT, "version %i", SAVEGAME_VERSION);
}

/*
===============================================================================
    The cursor
===============================================================================
*/

void P_SetSaveBuffer(byte* start, int length) {
	// Serves writing and reading alike. The buffer stays the caller's and must outlive the calls
	// that use it; a negative length counts as empty.
	g->saveStart = g->saveCursor = start;
	g->saveEnd = start + (length > 0 ? length : 0);
	g->saveOverrun = 0;
}

int P_SaveLength() {
	// Counts bytes read as well as written, so the alignment comes out the same in both
	// directions.
	return int(g->saveCursor - g->saveStart);
}

void P_SaveBytes(const void* data, int length) {
	// Once a block has not fitted, later ones are refused too, even if they are small enough. The
	// stream is therefore cut at one point and never has a gap; callers must look at
	// g->saveOverrun when done.
	if (g->saveOverrun || length > g->saveEnd - g->saveCursor) {
		g->saveOverrun = 1;
		return;
	}
	memcpy(g->saveCursor, data, length);
	g->saveCursor += length;
}

void P_SaveByte(int value) {
	const byte b = byte(value);
	P_SaveBytes(&b, 1);
}

void P_SaveAlign() {
	static const byte zeros[4] = {};
	// Pads to a multiple of four counted from the buffer's start: at 9 the sum is 4 - 1 = 3 bytes,
	// at 8 it is 4, which the outer mask turns into 0.
	P_SaveBytes(zeros, (4 - (P_SaveLength() & 3)) & 3);
}

void P_LoadBytes(void* data, int length, const char* what) {
	// Tested before anything is copied, so a short file never yields a partly filled record.
	if (length > g->saveEnd - g->saveCursor) {
		char reason[96];
		snprintf(reason, sizeof(reason), "the file ends inside %s", what);
		BadSave(reason);
	}
	memcpy(data, g->saveCursor, length);
	g->saveCursor += length;
}

int P_LoadByte(const char* what) {
	byte b;
	P_LoadBytes(&b, 1, what);
	return b;
}

void P_LoadAlign(const char* what) {
	byte skipped[4];
	// The skipped bytes are not compared with zero.
	P_LoadBytes(skipped, (4 - (P_SaveLength() & 3)) & 3, what);
}

/*
===============================================================================
    Players
===============================================================================
*/

void P_ArchivePlayers() {
	for (int i = 0; i < MAXPLAYERS; i++) {
		// Nothing in the stream says which players follow. The reader goes by g->playerInGame too,
		// so that must be set as it was on saving before the players are read.
		if (!g->playerInGame[i]) {
			continue;
		}
		P_SaveAlign();
		const player_s& player = g->players[i];
		byte image[sizeof(player_s)];
		// Works on a copy, so the running game keeps its pointers.
		memcpy(image, &player, sizeof(player_s));
		// pointers mean nothing in a file; the padding is written as zeros
		Put64(image, offsetof(player_s, mo), 0);
		Put64(image, offsetof(player_s, message), 0);
		Put64(image, offsetof(player_s, attacker), 0);
		memset(image + offsetof(player_s, berserkFistKills) + 4, 0, 4);
		memset(image + offsetof(player_s, colormap) + 4, 0, 4);
		memset(image + offsetof(player_s, didSecret) + 4, 0, 4);
		for (int j = 0; j < 2; j++) {
			const size_t at = offsetof(player_s, psprites) + j * sizeof(pspdef_t);
			memset(image + at, 0, sizeof(pspdef_t));
			// The state's table number takes the eight bytes of the pointer. The next 12 bytes
			// hold tics, sx and sy, and the last 4 of the 24 stay zero.
			Put64(image, at + offsetof(pspdef_t, state), StateNumber(player.psprites[j].state));
			memcpy(image + at + offsetof(pspdef_t, tics), &player.psprites[j].tics, 12);
		}
		P_SaveBytes(image, sizeof(player_s));
	}
}

void P_UnArchivePlayers() {
	for (int i = 0; i < MAXPLAYERS; i++) {
		if (!g->playerInGame[i]) {
			continue;
		}
		P_LoadAlign("a player");
		byte image[sizeof(player_s)];
		P_LoadBytes(image, sizeof(player_s), "a player");
		// everything that indexes a table is checked before the record is taken
		const int64_t weapon = Get64(image, offsetof(player_s, psprites));
		const int64_t flash = Get64(image, offsetof(player_s, psprites) + sizeof(pspdef_t));
		const int ready = Get32(image, offsetof(player_s, readyWeapon));
		const int pending = Get32(image, offsetof(player_s, pendingWeapon));
		const int state = Get32(image, offsetof(player_s, playerState));
		const int colormap = Get32(image, offsetof(player_s, fixedColormap));
		if (weapon < 0 || weapon >= NUMSTATES || flash < 0 || flash >= NUMSTATES) {
			BadSave("a player's weapon is in no state of the table");
		}
		// Only the pending weapon may be wp_nochange; the ready one is used as an index into
		// weaponinfo at any time.
		if (ready < 0 || ready >= NUMWEAPONS || ((pending < 0 || pending >= NUMWEAPONS) && pending != wp_nochange)) {
			BadSave("a player holds no weapon of the game");
		}
		// a player's health never goes below 0, and the status bar's face and tint are picked by these
		if (state < PST_LIVE || state > PST_REBORN || colormap < 0 || colormap > 32 ||
		    Get32(image, offsetof(player_s, health)) < 0 || Get32(image, offsetof(player_s, damageCount)) < 0 ||
		    Get32(image, offsetof(player_s, bonusCount)) < 0) {
			BadSave("a player's state, health, colour map or screen tint is out of range");
		}
		player_s& player = g->players[i];
		memcpy((void*)&player, image, sizeof(player_s));
		// Stays null until P_UnArchiveThinkers reads the map object that carries this player's
		// number.
		player.mo = nullptr;
		player.message = nullptr;
		player.attacker = nullptr;
		// Number 0 stands for a hidden overlay, so it becomes null and not the first row of the
		// table.
		player.psprites[0].state = weapon ? &g->states[weapon] : nullptr;
		player.psprites[1].state = flash ? &g->states[flash] : nullptr;
	}
}

/*
===============================================================================
    World
===============================================================================
*/

void P_ArchiveWorld() {
	for (int i = 0; i < g->sectorCount; i++) {
		const sector_t& sector = g->sectorArray[i];
		// Heights keep whole units only: a floor at 72.5 is saved as 72.
		SaveShort(sector.floorHeight >> FRACBITS);
		SaveShort(sector.ceilingHeight >> FRACBITS);
		SaveShort(sector.floorPic);
		SaveShort(sector.ceilingPic);
		SaveShort(sector.lightLevel);
		SaveShort(sector.special);
		SaveShort(sector.tag);
	}
	for (int i = 0; i < g->lineCount; i++) {
		const line_s& line = g->lineArray[i];
		SaveShort(line.flags);
		SaveShort(line.special);
		SaveShort(line.tag);
		for (int j = 0; j < 2; j++) {
			// A missing side writes nothing. The reader skips it by looking at the level's own
			// lines, so the same level must be loaded before the save is read.
			if (line.sideNum[j] == -1) {
				continue;
			}
			const sidedef_t& side = g->sideArray[line.sideNum[j]];
			SaveShort(side.textureOffset >> FRACBITS);
			SaveShort(side.rowOffset >> FRACBITS);
			SaveShort(side.topTexture);
			SaveShort(side.bottomTexture);
			SaveShort(side.midTexture);
		}
	}
	// The boss brain's two numbers close the world part; the reader takes them in this order after
	// the lines.
	SaveShort(g->brainTargetNext);
	SaveShort(g->brainSkipToggle);
}

void P_UnArchiveWorld() {
	for (int i = 0; i < g->sectorCount; i++) {
		sector_t& sector = g->sectorArray[i];
		// Read one per statement, as the order of the calls is the order of the fields in the
		// file.
		const int floor = LoadShort("the sectors");
		const int ceiling = LoadShort("the sectors");
		const int floorPic = LoadShort("the sectors");
		const int ceilingPic = LoadShort("the sectors");
		// Checked before the sector is changed, since both numbers index the flats.
		CheckFlat(floorPic, "a sector");
		CheckFlat(ceilingPic, "a sector");
		// Shifted as unsigned because shifting a negative value left is not defined in every C++
		// standard; -8 becomes 0xFFF80000, which is -8 units in fixed point.
		sector.floorHeight = fixed16_t(uint32_t(floor) << FRACBITS);
		sector.ceilingHeight = fixed16_t(uint32_t(ceiling) << FRACBITS);
		sector.floorPic = int16_t(floorPic);
		sector.ceilingPic = int16_t(ceilingPic);
		sector.lightLevel = int16_t(LoadShort("the sectors"));
		sector.special = int16_t(LoadShort("the sectors"));
		sector.tag = int16_t(LoadShort("the sectors"));
		// These would still point at thinkers that P_UnArchiveThinkers is about to free. The
		// movers and the list of sound targets read there fill them again.
		sector.specialData = nullptr;
		sector.soundTarget = nullptr;
	}
	for (int i = 0; i < g->lineCount; i++) {
		line_s& line = g->lineArray[i];
		line.flags = int16_t(LoadShort("the lines"));
		line.special = int16_t(LoadShort("the lines"));
		line.tag = int16_t(LoadShort("the lines"));
		for (int j = 0; j < 2; j++) {
			if (line.sideNum[j] == -1) {
				continue;
			}
			sidedef_t& side = g->sideArray[line.sideNum[j]];
			side.textureOffset = fixed16_t(uint32_t(LoadShort("the sides")) << FRACBITS);
			side.rowOffset = fixed16_t(uint32_t(LoadShort("the sides")) << FRACBITS);
			const int top = LoadShort("the sides");
			const int bottom = LoadShort("the sides");
			const int middle = LoadShort("the sides");
			// All three are checked before any is stored, as they index the textures.
			CheckTexture(top);
			CheckTexture(bottom);
			CheckTexture(middle);
			side.topTexture = int16_t(top);
			side.bottomTexture = int16_t(bottom);
			side.midTexture = int16_t(middle);
		}
	}
	// checked against the spots there are once the thinkers are read
	g->brainTargetNext = LoadShort("the boss brain");
	g->brainSkipToggle = LoadShort("the boss brain");
}

/*
===============================================================================
    Thinkers
===============================================================================
*/

int P_CountMapObjects() {
	int count = 0;
	for (const thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap; th = th->next) {
		// The test's result counts as 1 or 0.
		count += IsMapObject(th);
	}
	return count;
}

// Gives an object's place among the map objects alone: in a list of a door and two objects, the
// objects are 1 and 2. An object no longer in the list gets 0, the same as null. The numbers hold
// only while the list stays unchanged, and each call walks it from the start.
int GetMOIndex(const mobj_t* mobj) {
	if (mobj == nullptr) {
		return 0;
	}
	int n = 0;
	for (const thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap; th = th->next) {
		if (!IsMapObject(th)) {
			continue;
		}
		n++;
		if ((const mobj_t*)th == mobj) {
			return n;
		}
	}
	return 0;
}

// The reverse of GetMOIndex; a number beyond the last object gives null.
mobj_t* GetMO(int index) {
	if (index <= 0) {
		return nullptr;
	}
	int n = 0;
	for (thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap; th = th->next) {
		if (IsMapObject(th) && ++n == index) {
			return (mobj_t*)th;
		}
	}
	return nullptr;
}

void P_ArchiveThinkers() {
	// The reader has room for this many and no more, so a fuller level is reported as an overrun
	// and nothing of its thinkers is written.
	if (P_CountMapObjects() > SAVEGAME_MAX_OBJECTS) {
		g->saveOverrun = 1;
		return;
	}
	for (const thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap; th = th->next) {
		if (!IsMapObject(th)) {
			// Specials are written between the map objects in list order, so the thinkers run in
			// the same order after loading.
			SaveSpecialThinker(th, true);
			continue;
		}
		const mobj_t* mobj = (const mobj_t*)th;
		P_SaveByte(tc_mobj);
		P_SaveAlign();
		byte image[sizeof(mobj_t)];
		memcpy(image, mobj, sizeof(mobj_t));
		// Addresses mean nothing in a file. The links that matter follow as object numbers; the
		// loader finds the others again from position and type.
		for (size_t at :
		     {offsetof(mobj_t, thinker.prev), offsetof(mobj_t, thinker.next), offsetof(mobj_t, thinker.function),
		      offsetof(mobj_t, sectorNext), offsetof(mobj_t, sectorPrev), offsetof(mobj_t, blockNext),
		      offsetof(mobj_t, blockPrev), offsetof(mobj_t, subsector), offsetof(mobj_t, info),
		      offsetof(mobj_t, target), offsetof(mobj_t, seekTarget)}) {
			Put64(image, at, 0);
		}
		// padding written as zeros
		memset(image + offsetof(mobj_t, frame) + 4, 0, 4);
		memset(image + offsetof(mobj_t, type) + 4, 0, 4);
		memset(image + offsetof(mobj_t, tics) + 4, 0, 4);
		memset(image + offsetof(mobj_t, spawnSpot) + sizeof(mapthing_t), 0,
		       offsetof(mobj_t, seekTarget) - offsetof(mobj_t, spawnSpot) - sizeof(mapthing_t));
		Put64(image, offsetof(mobj_t, state), StateNumber(mobj->state));
		// Players count from 1 here too, so 0 is left for objects that are no player's body.
		const ptrdiff_t player = mobj->player ? mobj->player - g->players + 1 : 0;
		Put64(image, offsetof(mobj_t, player), player >= 0 && player <= MAXPLAYERS ? player : 0);
		P_SaveBytes(image, sizeof(mobj_t));

		byte links[MOBJ_LINK_BYTES];
		PutNumber(links + 0, GetMOIndex(mobj->target));
		PutNumber(links + 2, GetMOIndex(mobj->seekTarget));
		PutNumber(links + 4, GetMOIndex(mobj->sectorNext));
		PutNumber(links + 6, GetMOIndex(mobj->sectorPrev));
		// An object outside the sector lists, or with no subsector yet, can head none.
		const bool linked = !(mobj->flags & MOF_NOSECTORLINK) && mobj->subsector != nullptr;
		links[8] = linked && mobj->subsector->sector->thingList == mobj;
		PutNumber(links + 9, GetMOIndex(mobj->blockNext));
		PutNumber(links + 11, GetMOIndex(mobj->blockPrev));
		// An object outside the blockmap has no cell, so its flag becomes 0.
		mobj_t** cell = !(mobj->flags & MOF_NOBLOCKLINK) ? CellOf(mobj) : nullptr;
		links[13] = cell != nullptr && *cell == mobj;
		P_SaveBytes(links, MOBJ_LINK_BYTES);
	}
	P_SaveByte(tc_end);
	for (int i = 0; i < g->sectorCount; i++) {
		// Written least significant byte first, unlike the object numbers in the link bytes above.
		SaveShort(GetMOIndex(g->sectorArray[i].soundTarget));
	}
	// Closing byte; the reader expects 0 here as a sign that both sides agree on the length.
	P_SaveByte(0);
}

void P_UnArchiveThinkers() {
	// the freshly loaded level's thinkers go: map objects unlinked, everything freed, the list emptied
	for (thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap; th = th->next) {
		// This pass frees nothing itself, because the loop still reads th->next after the removal.
		if (IsMapObject(th)) {
			P_RemoveMobj((mobj_t*)th);
		}
	}
	for (thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap;) {
		// Taken before the record is freed.
		thinker_s* next = th->next;
		Z_Free(th);
		th = next;
	}
	P_InitThinkers();
	// the lists named the freed records; the removal was no pick-up
	memset(g->activeCeilings, 0, sizeof(g->activeCeilings));
	memset(g->activePlats, 0, sizeof(g->activePlats));
	g->itemRespawnHead = g->itemRespawnTail = 0;

	// Static because the table is too large to put on the stack without thought; entries below
	// count are filled anew on each load.
	static links_t links[SAVEGAME_MAX_OBJECTS];
	int count = 0;
	for (;;) {
		const int thinkerClass = P_LoadByte("the thinkers");
		if (thinkerClass == tc_end) {
			break;
		}
		if (thinkerClass != tc_mobj) {
			if (!LoadSpecialOfClass(thinkerClass, true)) {
				I_Error("Unknown tclass %i in savegame", thinkerClass);
			}
			continue;
		}
		// Tested before the record is read, so links is never written past its end.
		if (count == SAVEGAME_MAX_OBJECTS) {
			BadSave("it holds more map objects than a save may");
		}
		P_LoadAlign("a map object");
		byte image[sizeof(mobj_t)];
		P_LoadBytes(image, sizeof(mobj_t), "a map object");
		byte linkBytes[MOBJ_LINK_BYTES];
		P_LoadBytes(linkBytes, MOBJ_LINK_BYTES, "a map object");
		const int64_t state = Get64(image, offsetof(mobj_t, state));
		const int type = Get32(image, offsetof(mobj_t, type));
		const int64_t player = Get64(image, offsetof(mobj_t, player));
		const int moveDir = Get32(image, offsetof(mobj_t, moveDir));
		const int lookStart = Get32(image, offsetof(mobj_t, lookStart));
		if (state < 0 || state >= NUMSTATES) {
			BadSave("a map object is in no state of the table");
		}
		if (type < 0 || type >= NUMMOBJTYPES) {
			BadSave("a map object is of no kind of the game");
		}
		// The number is from 1 up; a body for an absent player would point at a record that was
		// not loaded.
		if (player < 0 || player > MAXPLAYERS || (player && !g->playerInGame[player - 1])) {
			BadSave("a map object is the body of a player not in the game");
		}
		if (moveDir < 0 || moveDir > DI_NODIR_VALUE || lookStart < 0 || lookStart >= MAXPLAYERS) {
			BadSave("a map object's direction or next player to look at is out of range");
		}

		mobj_t* mobj = (mobj_t*)Z_Malloc(sizeof(mobj_t), ZTAG_LEVEL, nullptr);
		// The image brings in saved numbers where pointers belong. Each of those fields must be
		// set before use: most just below, the subsector by P_SetThingPosition and the list links
		// by P_AddThinker.
		memcpy((void*)mobj, image, sizeof(mobj_t));
		mobj->target = mobj->seekTarget = nullptr;
		mobj->sectorNext = mobj->sectorPrev = mobj->blockNext = mobj->blockPrev = nullptr;
		mobj->state = &g->states[state];
		mobj->info = &mobjinfo[type];
		mobj->player = nullptr;
		if (player) {
			mobj->player = &g->players[player - 1];
			// If several objects name the same player, the last one read becomes the body.
			mobj->player->mo = mobj;
		}
		// Finds the subsector, which the sector check below needs. The thing lists it builds are
		// only temporary and are replaced by the saved ones.
		P_SetThingPosition(mobj);
		// floorZ and ceilingZ stay as saved: taken from the object's own sector they would drop a thing
		// standing over the edge of a higher floor
		mobj->thinker.function = P_MobjThinker;
		P_AddThinker(&mobj->thinker);

		// Map objects join the thinker list in file order, so entry i is object number i + 1, as
		// GetMOIndex counted it when saving.
		links_t& l = links[count++];
		l.mobj = mobj;
		l.target = GetNumber(linkBytes + 0);
		l.seekTarget = GetNumber(linkBytes + 2);
		l.sectorNext = GetNumber(linkBytes + 4);
		l.sectorPrev = GetNumber(linkBytes + 6);
		l.sectorHead = linkBytes[8] != 0;
		l.blockNext = GetNumber(linkBytes + 9);
		l.blockPrev = GetNumber(linkBytes + 11);
		l.blockHead = linkBytes[13] != 0;
		// objects outside a list of a kind keep no links of that kind
		if (mobj->flags & MOF_NOSECTORLINK) {
			l.sectorNext = l.sectorPrev = 0;
			l.sectorHead = false;
		}
		if ((mobj->flags & MOF_NOBLOCKLINK) || CellOf(mobj) == nullptr) {
			l.blockNext = l.blockPrev = 0;
			l.blockHead = false;
		}
	}

	// every number names an object of the file, and the lists come back as the proper chains they were
	for (int i = 0; i < count; i++) {
		const links_t& l = links[i];
		// Done after all objects are read, because an object may name one that comes later in the
		// file.
		for (int n : {l.target, l.seekTarget, l.sectorNext, l.sectorPrev, l.blockNext, l.blockPrev}) {
			if (n > count) {
				BadSave("a map object names an object the file does not hold");
			}
		}
	}
	// The address serves only to tell whether two objects share a list; ChainsHold never reads
	// through it.
	auto sectorOf = [&](int i) -> const void* {
		return (links[i].mobj->flags & MOF_NOSECTORLINK) ? nullptr : links[i].mobj->subsector->sector;
	};
	auto cellOf = [&](int i) -> const void* {
		return (links[i].mobj->flags & MOF_NOBLOCKLINK) ? nullptr : CellOf(links[i].mobj);
	};
	// Both kinds are checked before any list is changed.
	if (!ChainsHold(
	        links, count, [&](int i) { return links[i].sectorNext; }, [&](int i) { return links[i].sectorPrev; },
	        [&](int i) { return links[i].sectorHead; }, sectorOf) ||
	    !ChainsHold(
	        links, count, [&](int i) { return links[i].blockNext; }, [&](int i) { return links[i].blockPrev; },
	        [&](int i) { return links[i].blockHead; }, cellOf)) {
		BadSave("its thing lists do not hold together");
	}

	for (int i = 0; i < g->sectorCount; i++) {
		// Empties the lists P_SetThingPosition made, so that only the saved heads and their order
		// remain.
		g->sectorArray[i].thingList = nullptr;
	}
	if (g->blockThingLinks != nullptr) {
		memset(g->blockThingLinks, 0, sizeof(mobj_t*) * g->blockmapColumns * g->blockmapRows);
	}
	auto mo = [&](int n) { return n ? links[n - 1].mobj : nullptr; };
	g->brainTargetCount = 0;
	for (int i = 0; i < count; i++) {
		const links_t& l = links[i];
		mobj_t* mobj = l.mobj;
		mobj->target = mo(l.target);
		mobj->seekTarget = mo(l.seekTarget);
		mobj->sectorNext = mo(l.sectorNext);
		mobj->sectorPrev = mo(l.sectorPrev);
		mobj->blockNext = mo(l.blockNext);
		mobj->blockPrev = mo(l.blockPrev);
		if (l.sectorHead) {
			mobj->subsector->sector->thingList = mobj;
		}
		if (l.blockHead) {
			*CellOf(mobj) = mobj;
		}
		// Spots are gathered again in file order, and any beyond the table's size are left out.
		if (mobj->type == MT_BRAINSPOT && g->brainTargetCount < MAX_BRAIN_TARGETS) {
			g->brainTargets[g->brainTargetCount++] = mobj;
		}
	}
	// 0 is accepted even with no spots, as on a level without a boss brain.
	if (g->brainTargetNext < 0 || (g->brainTargetNext != 0 && g->brainTargetNext >= g->brainTargetCount)) {
		BadSave("the boss brain's next spot is not one of its spots");
	}

	for (int i = 0; i < g->sectorCount; i++) {
		const int n = LoadShort("the sector sound targets");
		// LoadShort is signed, so unlike the link numbers this one can be negative and needs both
		// bounds.
		if (n < 0 || n > count) {
			BadSave("a sector's noise maker is no object of the file");
		}
		g->sectorArray[i].soundTarget = mo(n);
	}
	if (P_LoadByte("the sector sound targets") != 0) {
		I_Error("Savegame error after loading sector soundtargets.");
	}
}

/*
===============================================================================
    The stand-alone stream of special records
===============================================================================
*/

void P_ArchiveSpecials() {
	for (const thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap; th = th->next) {
		// Map objects go through here too, but match none of the routines and so write nothing.
		SaveSpecialThinker(th, false);
	}
	// A different end mark from the one in the full thinker stream, so each reader stops only at
	// its own.
	P_SaveByte(tc_endspecials);
}

// Adds the records to the thinkers already there and clears nothing, unlike P_UnArchiveThinkers.
void P_UnArchiveSpecials() {
	for (;;) {
		const int thinkerClass = P_LoadByte("the specials");
		if (thinkerClass == tc_endspecials) {
			return;
		}
		if (!LoadSpecialOfClass(thinkerClass, false)) {
			I_Error("P_UnarchiveSpecials:Unknown tclass %i in savegame", thinkerClass);
		}
	}
}
