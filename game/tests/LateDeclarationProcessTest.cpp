// Declarations first needed during play, with the game on a thread of its own (com_smp 1) as players have it:
// a tick cannot parse one, so the main thread parses it before the next tick. The map goes on, and each
// declaration that came late says so once. The box map's own script is replaced by the test's, which declares
// the monster events the shipped scripts do not and calls each event that names a declaration in a tick.

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "game/tests/support/ConsoleMapProcess.h"
#include "tests/support/TestPaths.h"

namespace {

// Every entity definition the program ships, in the order of its files and of the lines in them.
std::vector<std::string> ShippedEntityDefs() {
	std::vector<std::string> names;
	const std::string folder = std::string(kuTestShippedBase()) + "/def";
	std::vector<std::string> files;
	DIR* d = opendir(folder.c_str());
	if (d == nullptr) {
		return names;
	}
	for (dirent* e = readdir(d); e != nullptr; e = readdir(d)) {
		const std::string file = e->d_name;
		if (file.size() > 4 && file.compare(file.size() - 4, 4, ".def") == 0) {
			files.push_back(folder + "/" + file);
		}
	}
	closedir(d);
	std::sort(files.begin(), files.end());
	for (const std::string& file : files) {
		std::istringstream in(kuReadWholeFile(file));
		for (std::string line; std::getline(in, line);) {
			std::istringstream words(line);
			std::string keyword, name;
			words >> keyword >> name;
			if (keyword == "entityDef" && !name.empty()) {
				names.push_back(name);
			}
		}
	}
	return names;
}

// The lines of out that are warnings naming the text.
int WarningsNaming(const std::string& out, const std::string& text) {
	int n = 0;
	std::istringstream in(out);
	for (std::string line; std::getline(in, line);) {
		n += line.find("WARNING") != std::string::npos && line.find(text) != std::string::npos;
	}
	return n;
}

// The box map's script for these tests: the shipped actor's script object, so that the shipped actors spawn,
// and the monster events that no shipped script declares.
const char* const BOX_SCRIPT =
    "#include \"script/actor_test.script\"\n"
    "scriptEvent float attackMelee(string meleeDef);\n"
    "scriptEvent void directDamage(entity damageTarget, string damageDef);\n"
    "scriptEvent void launchProjectile(string entityDefName);\n"
    "scriptEvent void triggerFX(string joint, string fx);\n"
    "scriptEvent entity startEmitter(string name, string joint, string particle);\n"
    "void main() { sys.println(\"late: the box map runs\"); }\n"
    "void setup() {}\n";

class LateDeclarationProcessTest : public kuConsoleMapProcessTest {
protected:
	void StartOnTheBox(const std::string& script, const std::string& settings = "") {
		ASSERT_EQ(system(("mkdir -p '" + SaveBase() + "/maps/game'").c_str()), 0);
		std::ofstream(SaveBase() + "/maps/game/testbox.script") << BOX_SCRIPT << script;
		kuConsoleMapProcessTest::Start("game/testbox", settings, "late: the box map runs");
	}

	// Fails for each line that tells of the map's end or of an error.
	void ExpectTheMapRan(const std::string& out) {
		EXPECT_EQ(out.find("from game thread"), std::string::npos) << out;
		EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
		const size_t init = out.find("Game Map Init");
		EXPECT_EQ(out.find("Game Map Init", init + 1), std::string::npos) << "the map started twice: " << out;
		EXPECT_EQ(out.find("Game Map Shutdown"), std::string::npos) << "the map ended: " << out;
	}
};

// The game names these damage definitions itself, where a missing one ends the map (crushing pushes and falls
// gib a figure with "damage_gib", a thrown figure hits with "damage_thrown_ragdoll"), as a mover crushing a
// figure did while every definition was spawned.
TEST(ShippedDamage, EveryDefinitionTheGameNamesItselfIsShipped) {
	const std::vector<std::string> defs = ShippedEntityDefs();
	for (const char* name : {"damage_gib", "damage_thrown_ragdoll", "damage_crush", "damage_moverCrush",
	                         "damage_explosion", "damage_painTrigger", "damage_telefrag", "damage_suicide",
	                         "damage_softfall", "damage_hardfall", "damage_fatalfall", "damage_noair"}) {
		EXPECT_NE(std::find(defs.begin(), defs.end(), name), defs.end()) << name;
	}
}

// A quake looked its sound up at each quake, in a tick, where nothing had loaded it: the first one ended the map.
TEST_F(LateDeclarationProcessTest, AConsoleSpawnedEarthquakeQuakesAgainAndAgain) {
	ASSERT_NO_FATAL_FAILURE(StartOnTheBox("", "+set s_showStartSound 1"));
	// no sound named: the default one plays
	Command("spawn func_earthquake name quake wait 1 random 0");
	size_t at = 0;
	for (int quake = 0; quake < 3; quake++) {
		at = WaitFor(": _emptyname: ", at);
		ASSERT_NE(at, std::string::npos) << "quake " << quake << ": " << Out();
	}
	const std::string out = Out();
	ExpectTheMapRan(out);
	EXPECT_EQ(WarningsNaming(out, "was not loaded with the map"), 0) << "it looked its sound up in a tick: " << out;
	Command("quit");
	EXPECT_EQ(kuWaitProgram(pid), 0);
	pid = -1;
}

// Definitions whose keys a map gives them; the console gives them here.
struct consoleKeys_t {
	const char* def;
	const char* keys;
};
const consoleKeys_t CONSOLE_KEYS[] = {
    {"func_cameraanim", "anim fly \"anim fly\" cameras/camtest.md5camera"},
    {"moveable_test_crate", "model models/moveables/crate.ase"},
    {"trigger_entityname", "entityname player1"},
};
// Definitions that a running map cannot take a second of: the world's own and the players', which only a
// client's slot takes; spawning them ends the map, as it should.
const char* const NOT_FROM_THE_CONSOLE[] = {"worldspawn", "player_vorkmarine", "player_vorkmarine_mp",
                                            "player_vorkmarine_ctf"};

TEST_F(LateDeclarationProcessTest, EveryShippedDefinitionSpawnsFromTheConsoleAndTheMapGoesOn) {
	const std::vector<std::string> defs = ShippedEntityDefs();
	ASSERT_GT(defs.size(), 100u) << kuTestShippedBase();
	ASSERT_NO_FATAL_FAILURE(StartOnTheBox(""));
	size_t at = 0;
	int spawned = 0;
	std::string last;
	for (const std::string& def : defs) {
		if (std::find(std::begin(NOT_FROM_THE_CONSOLE), std::end(NOT_FROM_THE_CONSOLE), def) !=
		    std::end(NOT_FROM_THE_CONSOLE)) {
			continue;
		}
		std::string keys;
		for (const consoleKeys_t& k : CONSOLE_KEYS) {
			if (def == k.def) {
				keys = std::string(" ") + k.keys;
			}
		}
		// each spawns in front of the player, has half a second of play to use what it looked up and goes, so that
		// what one does never meets what another does (one that removed itself is not found)
		const std::string name = "late_" + std::to_string(spawned++);
		Command("spawn " + def + " name " + name + keys);
		Command("wait 30");
		Command("remove " + name);
		Command("echo late: spawned " + def);
		last = def;
		// a dozen at a time; what each prints shows where the map would have ended
		if (spawned % 12 == 0) {
			at = WaitFor("late: spawned " + def + "\n", at);
			ASSERT_NE(at, std::string::npos) << def << ": " << Out();
		}
	}
	ASSERT_NE(WaitFor("late: spawned " + last + "\n", at), std::string::npos) << last << ": " << Out();
	EXPECT_EQ(spawned, static_cast<int>(defs.size() - std::size(NOT_FROM_THE_CONSOLE)));
	const std::string out = Out();
	ExpectTheMapRan(out);
	// the console's spawn loads what the keys name, and each entity what it uses when it spawns: nothing comes late
	EXPECT_EQ(WarningsNaming(out, "was not loaded with the map"), 0) << out;
	Command("quit");
	EXPECT_EQ(kuWaitProgram(pid), 0);
	pid = -1;
}

// A script event that names a declaration, called in a tick with a shipped name that nothing on the map
// names, and the warning it gives once.
struct lateEvent_t {
	const char* call;     // the script statement
	const char* warning;  // what the one warning names
	bool again;           // called a second time once loaded: the event does its work then
};
const lateEvent_t LATE_EVENTS[] = {
    {"sys.spawn(\"path_corner\")", "entityDef 'path_corner'", true},
    // the media its keys name, as a map's entity precaches them; then a quake spawned in a tick
    {"sys.setSpawnArg(\"skin\", \"skins/anim/blue\"); sys.spawn(\"target_null\")", "skin 'skins/anim/blue'", true},
    {"sys.spawn(\"func_earthquake\")", "entityDef 'func_earthquake'", true},
    {"sys.cacheSoundShader(\"glass_shatter\")", "sound 'glass_shatter'", true},
    {"$m.cacheSoundShader(\"door_open\")", "sound 'door_open'", true},
    {"$m.startSoundShader(\"glass_bullethole\", 0)", "sound 'glass_bullethole'", true},
    {"sys.music(\"hudrooms_log\")", "sound 'hudrooms_log'", true},
    {"$m.setSkin(\"skins/anim/red\")", "skin 'skins/anim/red'", true},
    {"$m.startFx(\"fxtest/short\")", "fx 'fxtest/short'", true},
    {"sys.radiusDamage('0 0 -4000', $m, $m, $m, \"damage_blast\", 1)", "entityDef 'damage_blast'", true},
    {"$m.attackMelee(\"melee_test\")", "entityDef 'melee_test'", true},
    {"$m.directDamage($m, \"damage_test\")", "entityDef 'damage_test'", true},
    // once only: the test monster has no "pistol" joint to fire it from
    {"$m.launchProjectile(\"projectile_test\")", "entityDef 'projectile_test'", false},
    {"$m.triggerFX(\"head\", \"anim/spark\")", "fx 'anim/spark'", true},
    {"$m.startEmitter(\"puff\", \"head\", \"anim/puff\")", "entityDef 'func_emitter'", true},
    {"$a.setModel(\"monster_test_fighter\")", "model 'monster_test_fighter'", true},
};

TEST_F(LateDeclarationProcessTest, ScriptEventsNamingDeclarationsNoKeyListsLoadThemForTheNextTick) {
	std::string script;
	for (size_t i = 0; i < std::size(LATE_EVENTS); i++) {
		// a frame's wait first: the console's thread starts on the main thread, the event must come in a tick
		script += "void late" + std::to_string(i) + "() { sys.waitFrame(); " + LATE_EVENTS[i].call +
		          "; sys.println(\"late: event " + std::to_string(i) + " ran\"); }\n";
	}
	ASSERT_NO_FATAL_FAILURE(StartOnTheBox(script));
	Command("spawn monster_test name m");
	Command("spawn func_animated name a");
	size_t at = 0;
	for (int pass = 0; pass < 2; pass++) {
		for (size_t i = 0; i < std::size(LATE_EVENTS); i++) {
			if (pass == 1 && !LATE_EVENTS[i].again) {
				continue;
			}
			const std::string ran = "late: event " + std::to_string(i) + " ran\n";
			Command("script late" + std::to_string(i) + "()");
			at = WaitFor(ran, at);
			ASSERT_NE(at, std::string::npos) << LATE_EVENTS[i].call << ": " << Out();
		}
	}
	const std::string out = Out();
	ExpectTheMapRan(out);
	for (const lateEvent_t& e : LATE_EVENTS) {
		EXPECT_EQ(WarningsNaming(out, std::string(e.warning) + " was not loaded with the map"), 1)
		    << e.call << ": " << out;
	}
	Command("quit");
	EXPECT_EQ(kuWaitProgram(pid), 0);
	pid = -1;
}

}  // namespace
