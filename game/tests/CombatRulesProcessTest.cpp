// The engine program on the shipped box map, its script followed by the
// test's own functions (a copy under the save path), which the console runs
// with "script": entity arguments that must be there, the melee saving throw,
// the berserk power-up's punch and rocket, a monster's harvest body and a
// solid projectile shooter. Each wait ends on a line the engine or a script
// prints.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/tests/support/ConsoleMapProcess.h"
#include "tests/support/TestPaths.h"

namespace {

class CombatRulesProcessTest : public kuConsoleMapProcessTest {
protected:
	// The box map with its script and then functions, and the entity definitions defs, both under the save path.
	void Start(const std::string& settings, const std::string& functions, const std::string& defs = "") {
		const std::string script =
		    kuReadWholeFile(std::string(kuTestSourceDir()) + "/base/maps/game/testbox.script") + "\n" + functions;
		ASSERT_EQ(system(("mkdir -p '" + SaveBase() + "/maps/game' '" + SaveBase() + "/def'").c_str()), 0);
		std::ofstream(SaveBase() + "/maps/game/testbox.script") << script;
		if (!defs.empty()) {
			std::ofstream(SaveBase() + "/def/combat_rules_test.def") << defs;
		}
		kuConsoleMapProcessTest::Start("game/testbox", "+set g_debugDamage 1 " + settings,
		                               "testbox: the script starts at");
	}

	// Quits; a failure for each error, and for each warning that is not one of expected (nor the session's
	// notice of a long load).
	void QuitExpecting(const std::vector<std::string>& expected = {}) {
		Command("quit");
		if (pid > 0) {
			kuWaitProgram(pid);
			pid = -1;
		}
		const std::string out = Out();
		EXPECT_EQ(out.find("Error"), std::string::npos) << out;
		for (size_t at = out.find("WARNING"); at != std::string::npos; at = out.find("WARNING", at + 1)) {
			const size_t begin = out.rfind('\n', at) + 1;
			const std::string warning = out.substr(begin, out.find('\n', at) - begin);
			bool known = warning.find("kuSessionLocal::Pump was not called for ") != std::string::npos;
			for (const std::string& e : expected) {
				known = known || warning.find(e) != std::string::npos;
			}
			if (!known) {
				ADD_FAILURE() << warning;
			}
		}
	}

	// The number printed right after text, waited for from from on.
	float Number(const std::string& text, size_t& from) {
		const float n = NumberAfter(text, from);
		EXPECT_FALSE(std::isnan(n)) << text << "\n" << Out();
		return n;
	}
};

int Count(const std::string& text, const std::string& what) {
	int n = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
		n++;
	}
	return n;
}

// ---- entity arguments that must be there

struct tableEvent_t {
	std::string name, args, result, section;
};

// The game's event tables as the data file holds them: "e" an entity that must be there, "E" one that may be
// none.
std::vector<tableEvent_t> TableEvents() {
	std::vector<tableEvent_t> events;
	std::ifstream in("game/tests/data/event_letters.txt");
	EXPECT_TRUE(in.is_open());
	std::string section;
	for (std::string line; std::getline(in, line);) {
		if (line.rfind("# ", 0) == 0) {
			section = line.substr(2);
			continue;
		}
		std::istringstream words(line);
		tableEvent_t ev;
		if (words >> ev.name >> ev.args >> ev.result) {
			ev.section = section;
			events.push_back(ev);
		}
	}
	return events;
}

const char* ScriptType(char letter) {
	switch (letter) {
		case 'e':
		case 'E':
			return "entity";
		case 's':
			return "string";
		case 'v':
			return "vector";
		case '-':
			return "void";
		default:
			return "float";
	}
}

TEST_F(CombatRulesProcessTest, NoEntityForAnArgumentThatMustBeThereEndsTheScriptsThreadWithAWarning) {
	// every event a script can call (its name no "<...>") with an argument that must be there, on an entity
	// that answers it: the thread's own, the monster's and the actors', the teleporter's, and the lamp (a light)
	// for the entity base's; a call for each such argument, the others that must be there given the player
	std::string functions;
	std::vector<std::string> names;  // an event's name once for each call
	for (const tableEvent_t& ev : TableEvents()) {
		if (ev.name[0] == '<' || ev.args.find('e') == std::string::npos) {
			continue;
		}
		const bool thread = ev.section == "the script thread";
		const bool monster = ev.section.rfind("monsters", 0) == 0 || ev.section == "actors";
		const std::string receiver = thread ? "sys" : monster ? "$imp" : ev.name == "_fxAction" ? "$tele" : "$lamp";
		std::string params;
		for (size_t i = 0; i < ev.args.size(); i++) {
			params += std::string(i ? ", " : "") + ScriptType(ev.args[i]) + " p" + std::to_string(i);
		}
		functions += std::string("scriptEvent ") + ScriptType(ev.result[0]) + " " + ev.name + "(" + params + ");\n";
		for (size_t none = 0; none < ev.args.size(); none++) {
			if (ev.args[none] != 'e') {
				continue;
			}
			std::string call;
			for (size_t i = 0; i < ev.args.size(); i++) {
				const char c = ev.args[i];
				call += i ? ", " : "";
				call += c == 'e' && i != none  ? "$player1"
				        : c == 'e' || c == 'E' ? "$null_entity"
				        : c == 's'             ? "\"\""
				        : c == 'v'             ? "'0 0 0'"
				                               : "0";
			}
			functions += "void null_" + std::to_string(names.size()) + "() {\n\t" + receiver + "." + ev.name + "(" +
			             call + ");\n\tsys.println(\"null: went on after " + ev.name + "\");\n}\n";
			names.push_back(ev.name);
		}
	}
	ASSERT_GT(names.size(), 20u);
	functions += "void null_done() {\n\tsys.println(\"null: every call made\");\n}\n";
	ASSERT_NO_FATAL_FAILURE(Start("", functions));
	Command("spawn monster_test name imp origin \"300 0 -127\"");
	Command("spawn func_teleporter name tele origin \"200 0 -100\"");
	for (size_t i = 0; i < names.size(); i++) {
		Command("script null_" + std::to_string(i) + "()");
	}
	Command("script null_done()");
	ASSERT_NE(WaitFor("null: every call made"), std::string::npos) << Out();
	const std::string out = Out();
	std::map<std::string, int> calls;
	for (const std::string& name : names) {
		calls[name]++;
	}
	for (const auto& [name, n] : calls) {
		EXPECT_EQ(Count(out, "Entity not found for event '" + name + "'. Terminating thread."), n) << name;
		EXPECT_EQ(Count(out, "null: went on after " + name + "\n"), 0) << name;
	}
	QuitExpecting({"Entity not found for event '"});
}

// ---- melee, berserk and harvest

const char* const monsterEvents =
    "scriptEvent float attackMelee(string meleeDefName);\n"
    "scriptEvent float getHealth();\n"
    "scriptEvent void setEnemy(entity enemy);\n";

// On skills 0 and 1 a blow that would kill the player misses when the last saving throw is over five seconds old
// and for the second after it; between one and five seconds after it the blow lands. At skill 1 a blow of 15 at
// health 5 once killed the player.
TEST_F(CombatRulesProcessTest, AtSkillOneAKillingMeleeBlowMissesWithASavingThrowAndThePlayerLives) {
	// the blows timed by the game's own clock: two at once, one half a second later, one 1.5 seconds after
	// the first; a blow at no enemy before them, while the console's call runs, reads the blow's definition
	ASSERT_NO_FATAL_FAILURE(
	    Start("+set g_skill 1 +set g_useDynamicProtection 0",
	          std::string(monsterEvents) +
	              "void blow() {\n"
	              "\tsys.println(\"blow: \" + $imp.attackMelee(\"melee_quiet_test\") + \" at \" + sys.getTime());\n}\n"
	              "void blows() {\n"
	              "\t$imp.clearEnemy();\n"
	              "\t$imp.attackMelee(\"melee_quiet_test\");\n"
	              "\t$imp.setEnemy($player1);\n"
	              "\twhile (sys.getTime() < 5.5) {\n\t\tsys.waitFrame();\n\t}\n"
	              "\tblow();\n\tblow();\n\tsys.wait(0.5);\n\tblow();\n\tsys.wait(1);\n\tblow();\n}\n",
	          // the box map's test blow of 15, without its sounds
	          "entityDef melee_quiet_test {\n\t\"damage\" \"15\"\n\t\"kickDir\" \"1 0 0.5\"\n}\n"));
	// away from the medkits by the start
	Command("setviewpos 200 -60 -60 0");
	Command("spawn monster_test name imp origin \"246 -60 -127\" angle 180");
	// 19 times the crush damage of 5: health 5
	Command("damage player1 19");
	size_t at = WaitFor("health:100\tdamage:095");
	ASSERT_NE(at, std::string::npos) << Out();
	Command("script blows()");
	for (const float landed : {0.0f, 0.0f, 0.0f, 1.0f}) {
		EXPECT_EQ(Number("blow: ", at), landed) << Out();
	}
	// one throw, three misses by it, and the blow that lands finds the player alive at 5
	ASSERT_NE(WaitFor("damage type:melee_quiet_test\t\thealth:005"), std::string::npos) << Out();
	const std::string out = Out();
	EXPECT_EQ(Count(out, "Saving throw.\n"), 3) << out;
	EXPECT_EQ(Count(out, "damage type:melee_quiet_test"), 1) << out;
	QuitExpecting();
}

// The berserk power-up once did nothing to a punch or a rocket: a punch scales by 30, a projectile's direct hit
// on an actor by 2, and what a berserk player deals by 1.7 (its damage feedback, the power-up's speed modifier).
TEST_F(CombatRulesProcessTest, ABerserkPunchAndABerserkRocketDoTheirModifiedDamageToAMonster) {
	ASSERT_NO_FATAL_FAILURE(Start(
	    "+set ui_showGun 1 +set g_debugWeapon 1 +set pm_normalviewheight 40",
	    std::string(monsterEvents) +
	        "scriptEvent entity getWeaponEntity();\n"
	        "scriptEvent string getCurrentWeapon();\n"
	        "scriptEvent void selectWeapon(string weaponName);\n"
	        "scriptEvent float melee();\n"
	        "scriptEvent void launchProjectiles(float num, float spread, float fuseOffset, float power, float dmg);\n"
	        "void take(string weapon) {\n"
	        "\t$player1.selectWeapon(weapon);\n"
	        "\twhile ($player1.getCurrentWeapon() != weapon) {\n\t\tsys.waitFrame();\n\t}\n"
	        "\tsys.wait(1);\n\tsys.println(\"holding \" + weapon);\n}\n"
	        "void take_fists() {\n\ttake(\"weapon_fists\");\n}\n"
	        "void take_rockets() {\n\ttake(\"weapon_rocketlauncher\");\n}\n"
	        "void punch() {\n"
	        "\tfloat before = $imp.getHealth();\n"
	        "\tfloat hit = $player1.getWeaponEntity().melee();\n"
	        "\tsys.println(\"punch: \" + hit + \" took \" + (before - $imp.getHealth()));\n}\n"
	        "void rocket() {\n"
	        "\tfloat before = $far.getHealth();\n"
	        "\t$player1.getWeaponEntity().launchProjectiles(1, 0, 0, 1, 1);\n"
	        "\twhile ($far.getHealth() == before) {\n\t\tsys.waitFrame();\n\t}\n"
	        "\tsys.wait(0.5);\n"
	        "\tsys.println(\"rocket: took \" + (before - $far.getHealth()));\n}\n"));
	// the view low enough to meet the monster's box (its test mesh is thin), away from the medkits by the start;
	// health to spare
	Command("setviewpos 200 -60 -88 0");
	Command("spawn monster_test name imp origin \"246 -60 -127\" angle 180 health 10000 use_combat_bbox 1");
	Command("script take_fists()");
	size_t at = WaitFor("holding weapon_fists");
	ASSERT_NE(at, std::string::npos) << Out();
	Command("script punch()");
	EXPECT_EQ(Number("punch: ", at), 1.0f) << Out();
	EXPECT_EQ(Number("took ", at), 20.0f) << "a plain punch";
	Command("give berserk");
	Command("script punch()");
	EXPECT_EQ(Number("punch: ", at), 1.0f);
	EXPECT_EQ(Number("took ", at), 1020.0f) << "a berserk punch: 20 by 30 and 1.7";

	// the rocket's direct hit of 100, doubled (and by 1.7); its splash passes the monster it hit
	Command("remove imp");
	Command("spawn monster_test name far origin \"400 -60 -127\" angle 180 health 10000 use_combat_bbox 1");
	Command("give all");
	Command("script take_rockets()");
	ASSERT_NE((at = WaitFor("holding weapon_rocketlauncher", at)), std::string::npos) << Out();
	Command("script rocket()");
	EXPECT_EQ(Number("rocket: took ", at), 340.0f) << "100 by 2 and 1.7\n" << Out();
	QuitExpecting();
}

// The harvesting monster dies in a script's thread after a wait, as in play; the plain one by the console.
TEST_F(CombatRulesProcessTest, AMonsterThatHarvestsOnDeathLeavesItsBody) {
	ASSERT_NO_FATAL_FAILURE(Start("",
	                              "scriptEvent void kill();\n"
	                              "void reap() {\n\tsys.wait(0.1);\n\t$reaped.kill();\n\tsys.println(\"reaped at \" + "
	                              "sys.getTime());\n}\n",
	                              "entityDef harvest_body_test {\n\t\"spawnclass\" \"kuHarvestable\"\n}\n"
	                              "entityDef monster_test_harvest {\n\t\"inherit\" \"monster_test\"\n"
	                              "\t\"harvest_on_death\" \"1\"\n\t\"def_harvest_type\" \"harvest_body_test\"\n}\n"
	                              "entityDef monster_test_plain {\n\t\"inherit\" \"monster_test\"\n}\n"));
	Command("spawn monster_test_harvest name reaped origin \"300 0 -127\"");
	Command("spawn monster_test_plain name plain origin \"300 100 -127\"");
	Command("script reap()");
	Command("damage plain 100");
	ASSERT_NE(WaitFor("reaped at "), std::string::npos) << Out();
	Command("listEntities");
	ASSERT_NE(WaitFor(" bytes of spawnargs"), std::string::npos) << Out();
	EXPECT_EQ(Count(Out(), " kuHarvestable "), 1) << "one body, for the monster that harvests\n" << Out();
	QuitExpecting();
}

// The shooter once took no "solid": a trace passed through it.
TEST_F(CombatRulesProcessTest, ASpawnedShooterWithSolidBlocksATrace) {
	ASSERT_NO_FATAL_FAILURE(Start("",
	                              "void traceAcross(float x) {\n"
	                              "\tfloat fraction = sys.tracePoint('0 -100 -100' + x * '1 0 0', "
	                              "'0 100 -100' + x * '1 0 0', 1, $player1);\n"
	                              "\tentity hit = sys.getTraceEntity();\n"
	                              "\tsys.println(\"trace at \" + x + \": \" + fraction + \" \" + (hit == $gun) + "
	                              "\" \" + (hit == $open));\n}\n"));
	Command("spawn func_shootProjectile name gun solid 1 size \"32 32 32\" origin \"200 0 -116\"");
	Command("spawn func_shootProjectile name open size \"32 32 32\" origin \"250 0 -116\"");
	Command("script traceAcross(200)");
	size_t at = WaitFor("trace at 200: ");
	ASSERT_NE(at, std::string::npos) << Out();
	EXPECT_LT(Number("", at), 1.0f);
	EXPECT_EQ(Number(" ", at), 1.0f) << "the solid shooter is hit";
	Command("script traceAcross(250)");
	at = WaitFor("trace at 250: ", at);
	ASSERT_NE(at, std::string::npos) << Out();
	EXPECT_EQ(Number("", at), 1.0f) << "one without solid is not";
	QuitExpecting();
}

}  // namespace
