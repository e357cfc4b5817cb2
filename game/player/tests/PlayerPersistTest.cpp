// What a player carries to the next level: the persistent dictionary against
// the independent model (tools/persist_model.py), the rebuild from damaged
// dictionaries, the starting weapons added to the carried ones, the level
// triggers of the level entered, a level change between two maps, net games
// that carry nothing, and the inventory's save record.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "framework/decls/DeclPDA.h"
#include "framework/files/File.h"
#include "game/SaveGame.h"
#include "game/physics/tests/PythonTool.h"
#include "game/player/Player.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/BoxGame.h"

namespace {

using namespace kuBoxGame;

// The numbers in ammo_types are the indices the tests use: ammo[1] is bullets and ammo[2] shells.
// The N of def_weaponN is the weapon's bit in weaponMask, so the two starting weapons give bits 2
// and 3. The rifle in slot 4 is not among them, which lets tests tell a carried weapon from a
// starting one.
const char* const persistDefs = R"(
entityDef ammo_types { "ammo_none" "0" "ammo_bullets" "1" "ammo_shells" "2" }
entityDef player_carry {
	"spawnclass" "kuPlayer"
	"def_weapon0" "weapon_fists"
	"def_weapon2" "weapon_pistol"
	"def_weapon3" "weapon_shotgun"
	"def_weapon4" "weapon_rifle"
	"weapon" "weapon_pistol,weapon_shotgun"
	"health" "90"
}
entityDef activate_log { "spawnclass" "kuActivateLog" }
entityDef player_vorkmarine_mp { "spawnclass" "kuPlayer" "def_weapon4" "weapon_rifle" }
)";

// The definitions are written before the base set-up runs, so that whatever it reads from the disk
// already finds them.
class PersistEnvironment : public kuBoxGame::Environment {
public:
	void SetUp() override {
		WriteFile("def/player_carry.def", persistDefs);
		kuBoxGame::Environment::SetUp();
	}
};
// googletest owns and deletes the environment once it is registered.
const testing::Environment* const persistEnvironment = testing::AddGlobalTestEnvironment(new PersistEnvironment);

// Who was activated, as "<name>@<time>".
std::vector<std::string>& Activations() {
	// A static inside the function is built at its first use and shared by the logging entities
	// and the tests. It outlives each test, so the fixture's tear-down empties it.
	static std::vector<std::string> log;
	return log;
}

// Quotes a string as the model prints it: a"b becomes "a\"b". Just the quote and the backslash are
// escaped.
std::string Q(const std::string& s) {
	std::string out = "\"";
	for (char c : s) {
		if (c == '"' || c == '\\') {
			out += '\\';
		}
		out += c;
	}
	return out + "\"";
}

// The model's output for the input text.
std::string Model(const char* mode, const std::string& input) {
	const std::string path = testing::TempDir() + "persist_model_input.txt";
	// The stream is a temporary, destroyed at the end of this statement, so the file is flushed
	// and closed before the command below reads it.
	std::ofstream(path) << input;
	// The input goes in by redirection, so its quotes need no escaping for the shell. The script's
	// path is relative, so the tests must run from the directory that holds tools.
	return kuPythonTool::Shell(kuPythonTool::Python() + " tools/persist_model.py " + mode + " < '" + path + "'");
}

// An inventory's save record between two markers, after a 128-character string kept in the string table.
struct Record {
	// Find looks for these two values to bound the record, so neither may turn up by chance in the
	// bytes searched ahead of it.
	static constexpr int BEFORE = 0x5eedf00d;
	static constexpr int AFTER = 0x0ddba11;
	std::vector<unsigned char> state;
	std::vector<unsigned char> strings;
	size_t start = 0;  // the record's first byte
	size_t end = 0;    // one past its last
	// The long string's reference as the state file holds it. Written over another string's
	// reference, it makes that one read as 128 characters while the string table stays valid.
	int longNameOffset = 0;

	explicit Record(const kuInventory& inv) {
		kuFile_Memory stateFile("state");
		kuFile_Memory stringFile("strings");
		{
			// The save object has a scope of its own, so it is closed and gone before the bytes of
			// the two files are copied.
			kuSaveGame save(&stateFile, &stringFile, SAVEGAME_VERSION);
			save.WriteInt(BEFORE);
			save.WriteString(std::string(128, 'n').c_str());
			inv.Save(&save);
			save.WriteInt(AFTER);
			save.Close();
		}
		const unsigned char* b = reinterpret_cast<const unsigned char*>(stateFile.GetDataPtr());
		state.assign(b, b + stateFile.Length());
		const unsigned char* t = reinterpret_cast<const unsigned char*>(stringFile.GetDataPtr());
		strings.assign(t, t + stringFile.Length());
		// The search starts at byte 0 but doesn't assume the marker is there, so anything the save
		// object writes first does no harm.
		const size_t before = Find(BEFORE, 0);
		longNameOffset = Get(before + 4);
		// Four bytes of marker and four of string reference come before the record.
		start = before + 8;
		end = Find(AFTER, start);
	}
	int Get(size_t at) const {
		// The most significant byte comes first: 12 34 56 78 reads as 0x12345678. The first byte
		// is made unsigned before its shift, because 0x80 or more shifted by 24 would not fit an
		// int. The caller must leave four bytes from at onward.
		return static_cast<int>((static_cast<unsigned>(state[at]) << 24) | (state[at + 1] << 16) |
		                        (state[at + 2] << 8) | state[at + 3]);
	}
	void Put(size_t at, int v) {
		for (int i = 0; i < 4; i++) {
			// The reverse of Get: the shifts run 24, 16, 8, 0 for i from 0 to 3.
			state[at + i] = static_cast<unsigned char>(static_cast<unsigned>(v) >> (24 - 8 * i));
		}
	}
	size_t Find(int v, size_t from) const {
		// Every byte position is tried, not only multiples of four. The bound adds to at instead
		// of subtracting from the size, which would wrap round for a state shorter than four
		// bytes.
		for (size_t at = from; at + 4 <= state.size(); at++) {
			if (Get(at) == v) {
				return at;
			}
		}
		ADD_FAILURE() << "marker not found";
		// The failure is recorded and a usable position returned, so that the constructor can
		// finish.
		return from;
	}
	// The record read into inv; the error's text, or "<no error>".
	std::string Read(kuInventory& inv) const {
		// Both files are opened afresh over the stored bytes at each call, so one record can be
		// read many times, as the allocation sweep does.
		kuFile_Memory stateIn("stateIn", reinterpret_cast<const char*>(state.data()), static_cast<int>(state.size()));
		kuFile_Memory stringsIn("stringsIn", reinterpret_cast<const char*>(strings.data()),
		                        static_cast<int>(strings.size()));
		kuRestoreGame restore(&stateIn, &stringsIn, SAVEGAME_VERSION);
		// Goes straight to the record's first byte, past the marker and the long string, because
		// the inventory's Restore reads only its own values.
		stateIn.Seek(static_cast<long>(start), FS_FROM_START);
		return Error([&] { inv.Restore(&restore); });
	}
};

class PlayerPersistTest : public GameTest {
protected:
	inline static int maps = 0;

	void TearDown() override {
		// The log is static and would otherwise show one test's activations to the next.
		Activations().clear();
		GameTest::TearDown();
	}
	// A map of its own name with the carrying player's start and two logging entities.
	std::string NewMap(const std::string& name = "") {
		// A fixed name is passed only where the level's name matters, as for level triggers;
		// otherwise the counter gives carry1, carry2 and so on.
		const std::string mapName = name.empty() ? "carry" + std::to_string(++maps) : name;
		return Map(mapName, Ent("\"classname\" \"worldspawn\" \"def_player\" \"player_carry\"") +
		                        Ent("\"classname\" \"info_player_start\" \"origin\" \"0 0 0\"") +
		                        Ent("\"classname\" \"activate_log\" \"name\" \"door_a\"") +
		                        Ent("\"classname\" \"activate_log\" \"name\" \"door_b\""));
	}
	kuPlayer* Enter(const std::string& map) {
		// An error thrown while the level loads or the player spawns becomes a test failure
		// carrying its text, instead of ending the test by an exception.
		try {
			gameLocal.InitFromNewMap(map.c_str(), &room, nullptr, -2, 0);
			gameLocal.SpawnPlayer(0);
		} catch (const kuException& e) {
			ADD_FAILURE() << e.GetError();
		}
		return Player();
	}
	// The lines keep the dictionary's own order, so a comparison covers the order of the keys as
	// well as their values.
	static std::string Lines(const kuDict& dict, bool skipAchievements) {
		std::string out;
		for (int i = 0; i < dict.GetNumKeyVals(); i++) {
			const kuKeyValue* kv = dict.GetKeyVal(i);
			if (skipAchievements && kv->GetKey().Cmpn("ach_", 4) == 0) {
				continue;
			}
			out += std::string(kv->GetKey().c_str()) + "=" + kv->GetValue().c_str() + "\n";
		}
		return out;
	}
	static const kuDeclPDA* Pda(const char* name) {
		return static_cast<const kuDeclPDA*>(declManager->FindType(DECL_PDA, name, true));
	}
	// One entry in each of the inventory's lists, and bullets recharging every half second in the second
	// recharge slot.
	static void FillLists(kuInventory& inv) {
		// The list holds plain pointers, and the test doesn't free the dictionary after appending
		// it.
		kuDict* item = new kuDict;
		item->Set("inv_name", "Card");
		inv.items.Append(item);
		inv.pdas.Append(Pda("pdas/alpha"));
		inv.securityItems.Append("sec_a");
		inv.pickupNames.Append("Shells");
		kuObjectiveEntry& objective = inv.objectives.Alloc();
		objective.title = "Find";
		objective.text = "the door";
		inv.levelTriggers.Alloc() = kuLevelTriggerEntry{"carry9", "door_a"};
		kuStr::Copynz(inv.ammoRecharge[1].ammoName, "ammo_bullets", kuAmmoRecharge::NAME_LEN);
		inv.ammoRecharge[1].interval = 500;
	}
};

TEST_F(PlayerPersistTest, TheCarriedDictionaryIsTheModels) {
	kuPlayer* p = Enter(NewMap());
	kuInventory& inv = p->inventory;
	inv.armor = 35;
	inv.ammo[1] = 40;
	// A negative amount has to be carried as it is: the state below expects -1 for the shells.
	inv.ammo[2] = -1;
	inv.clip[1] = 7;
	inv.clip[31] = 0;
	// the first item shows nothing in the inventory and takes no number
	for (const std::vector<std::pair<const char*, const char*>>& keys :
	     std::vector<std::vector<std::pair<const char*, const char*>>>{
	         {{"classname", "item_hidden"}},
	         {{"inv_name", "Blue Key"}, {"inv_icon", "guis/key"}, {"classname", "item_key"}},
	         {{"inv_name", "Cell"}}}) {
		kuDict* item = new kuDict;
		for (const auto& kv : keys) {
			item->Set(kv.first, kv.second);
		}
		inv.items.Append(item);
	}
	inv.pdasViewed[2] = 5;
	inv.selVideo = 2;
	inv.selAudio = 1;
	inv.pdaOpened = true;
	inv.pdas.Append(Pda("pdas/alpha"));
	inv.pdas.Append(Pda("pdas/beta"));
	inv.videos.Append(static_cast<const kuDeclVideo*>(declManager->FindType(DECL_VIDEO, "videos/one", true)));
	inv.emails.Append(static_cast<const kuDeclEmail*>(declManager->FindType(DECL_EMAIL, "emails/hello", true)));
	// Bits 1 and 2, given to the model as 6.
	inv.weaponMask = 0x6;
	p->SetLevelTrigger("carry2", "door_a");
	p->SetLevelTrigger("", "door_b");  // refused: both names are needed
	p->SetLevelTrigger("Carry3", "door_b");
	p->health = 61;
	p->currentWeapon = 2;
	// Carried in whole seconds with the rest dropped: 125400 ms becomes 125.
	p->playedTimeMs = 125400;

	const kuDict& info = gameLocal.GetPersistentPlayerInfo(0);
	// The same state as set above, written out by hand for the model. Fields the test never
	// touched are listed with their defaults, such as selPDA 0 and -1 for an unused clip.
	const std::string state =
	    "{\"armor\": 35, \"ammo\": [[\"ammo_none\", 0], [\"ammo_bullets\", 40], [\"ammo_shells\", -1]], "
	    "\"clips\": [-1, 7, " +
	    [] {
		    std::string s;
		    // Clips 2 to 30 make 29 entries of -1; with the two before them and the 0 for clip 31
		    // that is 32.
		    for (int i = 2; i < 31; i++) {
			    s += "-1, ";
		    }
		    return s + "0";
	    }() +
	    "], \"items\": [{\"classname\": \"item_hidden\"}, {\"inv_name\": \"Blue Key\", \"inv_icon\": \"guis/key\", "
	    "\"classname\": \"item_key\"}, {\"inv_name\": \"Cell\"}], \"pdasViewed\": [0, 0, 5, 0], \"selPDA\": 0, "
	    "\"selVideo\": 2, \"selEmail\": 0, \"selAudio\": 1, \"pdaOpened\": true, \"pdas\": [\"pdas/alpha\", "
	    "\"pdas/beta\"], \"videos\": [\"videos/one\"], \"emails\": [\"emails/hello\"], \"weaponBits\": 6, "
	    "\"levelTriggers\": [[\"carry2\", \"door_a\"], [\"Carry3\", \"door_b\"]], \"health\": 61, "
	    "\"currentWeapon\": 2, \"playedTime\": 125}";
	// The achievement keys are left out because the state handed to the model says nothing of
	// them.
	EXPECT_EQ(Lines(info, true), Model("save", state));
	EXPECT_NE(info.FindKey("ach_0"), nullptr) << "the achievement counters follow";
}

TEST_F(PlayerPersistTest, ADamagedDictionaryRebuildsAsTheModelBoundByItsKeys) {
	Enter(NewMap());
	const std::vector<std::vector<std::pair<const char*, const char*>>> cases = {
	    // counts far past the keys held
	    {{"items", "2000000000"},
	     {"item_0 inv_name", "A"},
	     {"pdas", "99999999"},
	     {"pda_0", "pdas/alpha"},
	     {"levelTriggers", "1000000000"},
	     {"levelTrigger_Level_0", "x"}},
	    // negative counts, numbers past the count, a key without its blank
	    {{"items", "-5"}, {"videos", "-1"}, {"emails", "2"}, {"item_0inv_name", "B"}, {"levelTriggers", "-3"}},
	    {{"items", "2"},
	     {"item_1 inv_name", "second"},
	     {"item_2 inv_name", "past"},
	     {"item_00 inv_a", "lead"},
	     {"item_x inv_b", "no number"},
	     {"clip3", "9"},
	     {"armor", "12abc"}},
	    // nothing at all: the defaults
	    {},
	};
	for (const auto& keys : cases) {
		kuDict dict;
		std::string input;
		for (const auto& kv : keys) {
			dict.Set(kv.first, kv.second);
			input += std::string(kv.first) + "=" + kv.second + "\n";
		}
		kuInventory inv;
		// The inventory is rebuilt with no owning player, from the dictionary alone.
		inv.RestoreInventory(nullptr, dict);
		std::string got = "items=[";
		for (int i = 0; i < inv.items.Num(); i++) {
			// the model prints each item's keys sorted
			std::vector<std::pair<std::string, std::string>> pairs;
			for (int k = 0; k < inv.items[i]->GetNumKeyVals(); k++) {
				pairs.emplace_back(inv.items[i]->GetKeyVal(k)->GetKey().c_str(),
				                   inv.items[i]->GetKeyVal(k)->GetValue().c_str());
			}
			// The dictionary keeps the order in which keys were set, so it must be sorted to
			// compare with the model's text.
			std::sort(pairs.begin(), pairs.end());
			got += std::string(i > 0 ? ", " : "") + "{";
			for (size_t k = 0; k < pairs.size(); k++) {
				got += (k > 0 ? ", " : "") + Q(pairs[k].first) + ": " + Q(pairs[k].second);
			}
			got += "}";
		}
		got += "]\n";
		// Generic over the list's type, so that one function prints PDAs, videos and e-mails; it
		// needs only elements with a GetName.
		auto names = [](const char* key, auto& list) {
			std::string s = std::string(key) + "=[";
			for (int i = 0; i < list.Num(); i++) {
				s += (i > 0 ? ", " : "") + Q(list[i]->GetName());
			}
			return s + "]\n";
		};
		got += names("pdas", inv.pdas) + names("videos", inv.videos) + names("emails", inv.emails);
		got += "levelTriggers=[";
		for (int i = 0; i < inv.levelTriggers.Num(); i++) {
			got += std::string(i > 0 ? ", " : "") + "[" + Q(inv.levelTriggers[i].levelName.c_str()) + ", " +
			       Q(inv.levelTriggers[i].triggerName.c_str()) + "]";
		}
		got += "]\nclips=[";
		for (int i = 0; i < kuInventory::MAX_WEAPONS; i++) {
			got += (i > 0 ? ", " : "") + std::to_string(inv.clip[i].Get());
		}
		got += "]\narmor=" + std::to_string(inv.armor) + "\n";
		// Health is not part of the inventory, so it is read from the dictionary, with 100 where
		// the key is missing.
		EXPECT_EQ(got + "health=" + std::to_string(dict.GetInt("health", "100")) + "\n", Model("restore", input))
		    << input;
		// Five lists, each allowed at most one entry per key. The first case has six keys, so at
		// most 30 entries may come of counts in the billions; the empty dictionary must give none.
		EXPECT_LE(inv.items.Num() + inv.pdas.Num() + inv.videos.Num() + inv.emails.Num() + inv.levelTriggers.Num(),
		          5 * dict.GetNumKeyVals());
	}
}

TEST_F(PlayerPersistTest, TheDefinitionsWeaponsAreAddedToTheCarriedOnes) {
	const std::string second = NewMap();
	Enter(NewMap());
	// Cleared first, so that the rifle's bit is the only thing carried into the second map.
	gameLocal.persistentPlayerInfo[0].Clear();
	gameLocal.persistentPlayerInfo[0].SetInt("weapon_bits", 1 << 4);
	kuPlayer* p = Enter(second);
	// 4 + 8 + 16 = 28: the carried mask is added to, not replaced.
	EXPECT_EQ(p->inventory.weaponMask, (1 << 2) | (1 << 3) | (1 << 4)) << "pistol, shotgun and the carried rifle";
}

TEST_F(PlayerPersistTest, ALevelChangeCarriesTheInventoryAndFiresTheTriggersOfTheLevelEntered) {
	// The names are fixed because the triggers recorded below refer to the levels by name.
	const std::string first = NewMap("carry_from");
	const std::string second = NewMap("carry_to");
	kuPlayer* p = Enter(first);
	p->inventory.ammo[1] = 33;
	// The rifle is not a starting weapon, so finding it in the next level proves it was carried.
	p->inventory.weaponMask |= 1 << 4;
	p->health = 44;
	p->SetLevelTrigger("carry_to", "door_a");
	// The level's name is compared without regard to case, so this one fires in carry_to as well.
	p->SetLevelTrigger("CARRY_TO", "door_b");
	p->SetLevelTrigger("carry_from", "door_b");
	// No entity has this name: the entry is carried along with the others but activates nothing.
	p->SetLevelTrigger("carry_to", "no_such_door");
	Tick(3);
	EXPECT_TRUE(Activations().empty()) << "recorded in this level, fired when one of its name is entered";

	// as the engine does: the dictionary asked for before the map goes, handed back for the next
	const kuDict carried = gameLocal.GetPersistentPlayerInfo(0);
	gameLocal.MapShutdown();
	gameLocal.SetPersistentPlayerInfo(0, carried);
	p = Enter(second);
	EXPECT_EQ(p->inventory.ammo[1].Get(), 33);
	EXPECT_EQ(p->inventory.weaponMask & (1 << 4), 1 << 4);
	EXPECT_EQ(p->health, 44);
	// All four records are still held after two of them fired, which is why entering the level
	// again below can fire them again.
	EXPECT_EQ(p->inventory.levelTriggers.Num(), 4);
	Tick(3);
	// the latest recorded first, both of this level, each once
	ASSERT_EQ(Activations().size(), 2u);
	// The first seven characters are the name and the "@"; the time after them is not compared.
	EXPECT_EQ(Activations()[0].substr(0, 7), "door_b@");
	EXPECT_EQ(Activations()[1].substr(0, 7), "door_a@");

	// entered again, they fire again
	const kuDict again = gameLocal.GetPersistentPlayerInfo(0);
	gameLocal.MapShutdown();
	gameLocal.SetPersistentPlayerInfo(0, again);
	// Emptied before the level is entered again, so that the two counted below come from that
	// entry alone.
	Activations().clear();
	Enter(second);
	Tick(3);
	EXPECT_EQ(Activations().size(), 2u);
}

TEST_F(PlayerPersistTest, ANetGameSpawnTakesTheDefinitionAlone) {
	Enter(NewMap());
	gameLocal.persistentPlayerInfo[0].Set("health", "12");
	gameLocal.persistentPlayerInfo[0].SetInt("weapon_bits", 1 << 4);
	gameLocal.persistentPlayerInfo[0].Set("bullets", "5");
	// The roles are set before the level is entered, because the spawn itself decides whether
	// carried values are used.
	roles.multiplayer = true;
	roles.server = true;
	kuPlayer* p = Enter(NewMap());
	EXPECT_EQ(p->inventory.weaponMask & (1 << 4), 0);
	// The spawn not only ignores the dictionary but leaves it empty, so nothing reaches a later
	// level either.
	EXPECT_EQ(gameLocal.persistentPlayerInfo[0].GetNumKeyVals(), 0);
	roles.multiplayer = false;
	roles.server = false;
}

TEST_F(PlayerPersistTest, TheSaveRecordComesBackWholeAndRefusesDamage) {
	kuPlayer* p = Enter(NewMap());
	kuInventory& inv = p->inventory;
	inv.armor = 17;
	inv.ammo[2] = 9;
	inv.clip[4] = 3;
	inv.powerupEnd[6] = 1234;
	FillLists(inv);

	Record rec(inv);
	kuInventory back;
	ASSERT_EQ(rec.Read(back), "<no error>");
	EXPECT_EQ(back.armor, 17);
	EXPECT_EQ(back.ammo[2].Get(), 9);
	EXPECT_EQ(back.clip[4].Get(), 3);
	EXPECT_EQ(back.powerupEnd[6], 1234);
	ASSERT_EQ(back.items.Num(), 1);
	EXPECT_STREQ(back.items[0]->GetString("inv_name"), "Card");
	ASSERT_EQ(back.pdas.Num(), 1);
	// The PDA comes back as the very same declaration object, not a copy.
	EXPECT_EQ(back.pdas[0], inv.pdas[0]);
	EXPECT_STREQ(back.securityItems[0].c_str(), "sec_a");
	EXPECT_STREQ(back.pickupNames[0].c_str(), "Shells");
	ASSERT_EQ(back.objectives.Num(), 1);
	EXPECT_STREQ(back.objectives[0].text.c_str(), "the door");
	EXPECT_STREQ(back.objectives[0].title.c_str(), "Find");
	ASSERT_EQ(back.levelTriggers.Num(), 1);
	EXPECT_STREQ(back.levelTriggers[0].triggerName.c_str(), "door_a");
	EXPECT_STREQ(back.ammoRecharge[1].ammoName, "ammo_bullets");
	EXPECT_EQ(back.ammoRecharge[1].interval, 500);

	// a recharge name longer than its field: the second entry's name is made the 128-character string's
	Record longer(inv);
	// The recharge entries close the record, 12 bytes each, with the name's reference in the last
	// four. Stepping back over all but one entry from the end reaches the second; adding 8 reaches
	// its name. For 16 kinds of ammunition that is end - 180 + 8.
	longer.Put(longer.end - (kuInventory::MAX_AMMO - 1) * 12 + 8, longer.longNameOffset);
	kuInventory refused;
	EXPECT_NE(longer.Read(refused).find("ammo recharge name of 128 characters"), std::string::npos);

	// an item count past the bytes left: it follows the 10 header values and the 56 of ammunition, clips and
	// power-ups
	Record counted(inv);
	// 66 values of four bytes put the count 264 bytes into the record. The number written is
	// positive, so it must be refused for its size and not for its sign.
	counted.Put(counted.start + (10 + 16 + 32 + 8) * 4, 0x7f000000);
	kuInventory refusedCount;
	EXPECT_NE(counted.Read(refusedCount).find("bad inventory item count"), std::string::npos);
}

TEST_F(PlayerPersistTest, TheIndependentReaderWalksTheInventoryRecord) {
	kuPlayer* p = Enter(NewMap());
	kuInventory& inv = p->inventory;
	inv.armor = 21;
	inv.maxArmor = 90;
	inv.ammo[1] = 12;
	inv.clip[2] = 4;
	FillLists(inv);
	kuFile_Memory state("state");
	kuFile_Memory strings("strings");
	{
		kuSaveGame save(&state, &strings, SAVEGAME_VERSION);
		save.WriteObjectList();
		inv.Save(&save);
		save.Close();
	}
	const std::string dir = testing::TempDir();
	// The first pair's type is spelled out so that the compiler can deduce the list's type and
	// build the second pair from bare braces.
	for (const auto& [path, file] : {std::pair<std::string, kuFile_Memory*>{dir + "/inventory_state.bin", &state},
	                                 {dir + "/inventory_strings.bin", &strings}}) {
		// Binary mode, so that no byte of the state is translated as a line ending.
		FILE* f = fopen(path.c_str(), "wb");
		ASSERT_NE(f, nullptr);
		fwrite(file->GetDataPtr(), 1, static_cast<size_t>(file->Length()), f);
		fclose(f);
	}
	const std::string out = kuPythonTool::Shell(kuPythonTool::Python() + " tools/read_savegame.py --inventory '" + dir +
	                                            "/inventory_state.bin' '" + dir + "/inventory_strings.bin'");
	// The line breaks around a text tie it to a whole line of the tool's output, so that a longer
	// list would not match. The first text has none and may stand anywhere in a line.
	for (const char* line : {"limits health 100 armor 21/90", "\nitems inv_name=Card\n", "\npdas pdas/alpha\n",
	                         "\nsecurityItems sec_a\n", "\npickupNames Shells\n", "\nobjectives |the door|Find\n",
	                         "\nlevelTriggers carry9>door_a\n", "\nrecharge ammo_bullets:500\n", "\nend\n"}) {
		EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
	}
	// No line break at the end, because the values of the remaining slots follow on the same line.
	EXPECT_NE(out.find("\nammo 0 12 0"), std::string::npos) << out;
	// slot 1 is the spawn's current weapon: its think remembered that weapon's clip, empty
	EXPECT_NE(out.find("\nclip -1 0 4 -1"), std::string::npos) << out;
}

TEST_F(PlayerPersistTest, BothReadersSurviveAllocationFailures) {
	Enter(NewMap());
	kuDict dict;
	dict.Set("items", "2");
	dict.Set("item_0 inv_name", "A");
	dict.Set("item_1 inv_icon", "B");
	dict.Set("pdas", "1");
	dict.Set("pda_0", "pdas/alpha");
	dict.Set("levelTriggers", "1");
	dict.Set("levelTrigger_Level_0", "carry2");
	dict.Set("levelTrigger_Trigger_0", "door_a");
	// The body builds a new inventory at each call, so a run cut short leaves nothing behind for
	// the next. It returns true only when all the lists came back complete.
	const int dictRuns = kuTestSweepAllocationFailures([&] {
		kuInventory inv;
		inv.RestoreInventory(nullptr, dict);
		return inv.items.Num() == 2 && inv.pdas.Num() == 1 && inv.levelTriggers.Num() == 1;
	});
	// More than one run shows that the body really was repeated and did not simply succeed the
	// first time.
	EXPECT_GT(dictRuns, 1);

	kuInventory full;
	full.RestoreInventory(nullptr, dict);
	full.securityItems.Append("sec");
	full.objectives.Alloc().title = "Find";
	// The record is made before the sweep, so that only reading it is put under failing
	// allocations.
	const Record rec(full);
	const int saveRuns = kuTestSweepAllocationFailures([&] {
		kuInventory back;
		// An error raised by the reader counts as an unfinished run, not as a test failure.
		if (rec.Read(back) != "<no error>") {
			return false;
		}
		return back.items.Num() == 2 && back.securityItems.Num() == 1 && back.objectives.Num() == 1;
	});
	EXPECT_GT(saveRuns, 1);
}

}  // namespace

// An entity that logs its activations; a test class of its own.
class kuActivateLog : public kuEntity {
public:
	CLASS_PROTOTYPE(kuActivateLog);
	void Event_Activate(kuEntity*) {
		// The time is added so that a failing check shows when each activation came; the tests
		// compare only the name.
		Activations().push_back(name.c_str() + std::string("@") + std::to_string(gameLocal.time));
	}
};
// Registers the class under its name, which is how "spawnclass" "kuActivateLog" in the definitions
// finds it, and ties the activation event to the logging method.
CLASS_DECLARATION(kuEntity, kuActivateLog)
EVENT(EV_Activate, kuActivateLog::Event_Activate)
END_CLASS
