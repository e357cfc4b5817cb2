// The monster's script events against a table written out apart from the code (name, argument format, result
// and handler of every row, in order); the results and errors of events over tables of cases; joint smoke from
// spawn keys, the emitter and chatter rules and their refusals; head alignment, and the head and eyes frame by
// frame against tools/monster_look_model.py; the object thrower's throw.

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "game/ai/AI.h"
#include "game/items/Moveable.h"
#include "game/physics/tests/PythonTool.h"
#include "game/physics/tests/SaveReaderTool.h"
#include "game/tests/support/ActorFixture.h"
#include "game/tests/support/MonsterData.h"
#include "game/weapons/Projectile.h"
#include "game/world/Misc.h"

// Puts a spawned monster through its script events and look code, and compares what comes back
// with values written by hand or computed by Python tools outside the game code. One table of
// expected events serves twice: it is matched against the class's bindings, and a script that
// calls the events is generated from it. The two functions below hand over the text of definitions
// and scripts that the monsters here are spawned with. Tests send an event, then read its result
// from the program's return slot, which the next event may overwrite. Time moves when a test sets
// the clocks itself, so random draws and timed steps can be repeated exactly.
const char* ActorTestDefs() {
	kuWriteMonsterData();
	// the emitters' definition, as the shipped world definitions give it
	return "entityDef func_emitter {\n\t\"spawnclass\" \"kuFuncEmitter\"\n}\n"
	       // a monster's missile that steers where the monster says
	       "entityDef projectile_test_homing { \"spawnclass\" \"kuHomingProjectile\" \"mass\" \"1\" "
	       "\"velocity\" \"300 0 0\" \"fuse\" \"5\" }\n";
}

// Declared ahead because the script text below needs it, while its body depends on the event table
// further down.
std::string EveryEventScript(const std::string& declared);

const char* ActorTestScript() {
	// Static, so that the pointer returned by c_str() outlives the call. The text is built afresh
	// on each call, which makes a pointer from an earlier call stale.
	static std::string text;
	text = kuMonsterTestScript();
	// The generator gets the script so far in order to leave out events it already declares. It
	// reads the same string that is then extended, which works because it has returned its own
	// string before the append begins.
	text += EveryEventScript(text);
	return text.c_str();
}

// A monster with no state or behaviour of its own: it makes the inherited members that the tests
// set or read public, so what runs is kuAI's own code. Tests spawn it by its Type, and a further
// member that a test needs has to be added to this list.
class kuEventMonster : public kuAI {
public:
	CLASS_PROTOTYPE(kuEventMonster);
	using kuAI::AI_DEAD;
	using kuAI::AI_ENEMY_VISIBLE;
	using kuAI::alignHeadTime;
	using kuAI::currentCinematic;
	using kuAI::currentFocusPos;
	using kuAI::currentYaw;
	using kuAI::destLookAngles;
	using kuAI::eyeAngles;
	using kuAI::focusEntity;
	using kuAI::focusTime;
	using kuAI::forceAlignHeadTime;
	using kuAI::ignoreObstacles;
	using kuAI::lookAngles;
	using kuAI::lookMax;
	using kuAI::lookMin;
	using kuAI::move;
	using kuAI::particles;
	using kuAI::talkState;
	using kuAI::travelFlags;
	// Reads a flag shared with the monster's script object, such as AI_DEAD, through the class's
	// own accessor.
	bool Link(scriptLink_t which) const { return GetLink(which); }
	// Lets a test set a flag by hand where no thinking frame has done so, as the hit tests do with
	// AI_ENEMY_VISIBLE.
	void SetLinkTo(scriptLink_t which, bool v) { SetLink(which, v); }
};

// The empty body binds no events, so an event sent to this class ends up in the handlers inherited
// from kuAI.
CLASS_DECLARATION(kuAI, kuEventMonster)
END_CLASS

namespace {

// One expected binding. The format has one letter per argument and the result is a single letter
// of the same alphabet, so "ed" with 'd' means an entity and a number in, a number out.
struct EventRow {
	const char* name;
	const char* format;  // null for none
	char result;         // 0 for none
	eventCallback_t handler;
};

// Converts the member function to the common callback type, so that it can be compared directly
// with the pointer in the class's binding table. A handler that is renamed or removed stops the
// build here instead of failing a test.
#define ROW(n, f, r, h) \
	{ n, f, r, kuEventCallback(&kuAI::h) }

// Written from the monster's documented event list, not from its event source.
const std::vector<EventRow>& DocumentedTable() {
	// The order is part of the expectation, since the binding test compares by index: a row
	// missing at index 2 would make that row and those after it mismatch. The generated script
	// calls events in this order too, which is why getHealth can see the value that setHealth gave
	// a row earlier.
	static const std::vector<EventRow> rows = {
	    ROW("activate", "E", 0, Event_Activate),
	    ROW("<touch>", "Et", 0, Event_Touch),
	    ROW("findEnemy", "d", 'e', Event_FindEnemy),
	    ROW("findEnemyAI", "d", 'e', Event_FindEnemyAI),
	    ROW("findEnemyInCombatNodes", nullptr, 'e', Event_FindEnemyInCombatNodes),
	    ROW("closestReachableEnemyOfEntity", "e", 'e', Event_ClosestReachableEnemyOfEntity),
	    ROW("heardSound", "d", 'e', Event_HeardSound),
	    ROW("setEnemy", "e", 0, Event_SetEnemy),
	    ROW("clearEnemy", nullptr, 0, Event_ClearEnemy),
	    ROW("muzzleFlash", "s", 0, Event_MuzzleFlash),
	    ROW("createMissile", "s", 'e', Event_CreateMissile),
	    ROW("attackMissile", "s", 'e', Event_AttackMissile),
	    ROW("fireMissileAtTarget", "ss", 'e', Event_FireMissileAtTarget),
	    ROW("launchMissile", "vv", 'e', Event_LaunchMissile),
	    ROW("launchHomingMissile", nullptr, 0, Event_LaunchHomingMissile),
	    ROW("setHomingMissileGoal", nullptr, 0, Event_SetHomingMissileGoal),
	    ROW("launchProjectile", "s", 0, Event_LaunchProjectile),
	    ROW("attackMelee", "s", 'd', Event_AttackMelee),
	    ROW("directDamage", "Es", 0, Event_DirectDamage),
	    ROW("radiusDamageFromJoint", "ss", 0, Event_RadiusDamageFromJoint),
	    ROW("attackBegin", "s", 0, Event_BeginAttack),
	    ROW("attackEnd", nullptr, 0, Event_EndAttack),
	    ROW("meleeAttackToJoint", "ss", 'd', Event_MeleeAttackToJoint),
	    ROW("randomPath", nullptr, 'e', Event_RandomPath),
	    ROW("canBecomeSolid", nullptr, 'f', Event_CanBecomeSolid),
	    ROW("becomeSolid", nullptr, 0, Event_BecomeSolid),
	    ROW("becomeNonSolid", nullptr, 0, Event_BecomeNonSolid),
	    ROW("becomeRagdoll", nullptr, 'd', Event_BecomeRagdoll),
	    ROW("stopRagdoll", nullptr, 0, Event_StopRagdoll),
	    ROW("setHealth", "f", 0, Event_SetHealth),
	    ROW("getHealth", nullptr, 'f', Event_GetHealth),
	    ROW("allowDamage", nullptr, 0, Event_AllowDamage),
	    ROW("ignoreDamage", nullptr, 0, Event_IgnoreDamage),
	    ROW("getCurrentYaw", nullptr, 'f', Event_GetCurrentYaw),
	    ROW("turnTo", "f", 0, Event_TurnTo),
	    ROW("turnToPos", "v", 0, Event_TurnToPos),
	    ROW("turnToEntity", "e", 0, Event_TurnToEntity),
	    ROW("moveStatus", nullptr, 'd', Event_MoveStatus),
	    ROW("stopMove", nullptr, 0, Event_StopMove),
	    ROW("moveToCover", nullptr, 0, Event_MoveToCover),
	    ROW("moveToEnemy", nullptr, 0, Event_MoveToEnemy),
	    ROW("moveToEnemyHeight", nullptr, 0, Event_MoveToEnemyHeight),
	    ROW("moveOutOfRange", "Ef", 0, Event_MoveOutOfRange),
	    ROW("moveToAttackPosition", "Es", 0, Event_MoveToAttackPosition),
	    ROW("wander", nullptr, 0, Event_Wander),
	    ROW("moveToEntity", "E", 0, Event_MoveToEntity),
	    ROW("moveToPosition", "v", 0, Event_MoveToPosition),
	    ROW("slideTo", "vf", 0, Event_SlideTo),
	    ROW("facingIdeal", nullptr, 'd', Event_FacingIdeal),
	    ROW("faceEnemy", nullptr, 0, Event_FaceEnemy),
	    ROW("faceEntity", "e", 0, Event_FaceEntity),
	    ROW("waitAction", "s", 0, Event_WaitAction),
	    ROW("getCombatNode", nullptr, 'e', Event_GetCombatNode),
	    ROW("enemyInCombatCone", "ed", 'd', Event_EnemyInCombatCone),
	    ROW("waitMove", nullptr, 0, Event_WaitMove),
	    ROW("getJumpVelocity", "vff", 'v', Event_GetJumpVelocity),
	    ROW("getTrajectoryToPlayer", nullptr, 'v', Event_GetTrajectoryToPlayer),
	    ROW("entityInAttackCone", "e", 'd', Event_EntityInAttackCone),
	    ROW("canSee", "e", 'd', Event_CanSeeEntity),
	    ROW("setTalkTarget", "e", 0, Event_SetTalkTarget),
	    ROW("getTalkTarget", nullptr, 'e', Event_GetTalkTarget),
	    ROW("setTalkState", "d", 0, Event_SetTalkState),
	    ROW("enemyRange", nullptr, 'f', Event_EnemyRange),
	    ROW("enemyRange2D", nullptr, 'f', Event_EnemyRange2D),
	    ROW("getEnemy", nullptr, 'e', Event_GetEnemy),
	    ROW("getEnemyPos", nullptr, 'v', Event_GetEnemyPos),
	    ROW("getEnemyEyePos", nullptr, 'v', Event_GetEnemyEyePos),
	    ROW("predictEnemyPos", "f", 'v', Event_PredictEnemyPos),
	    ROW("canHitEnemy", nullptr, 'd', Event_CanHitEnemy),
	    ROW("canHitEnemyFromAnim", "s", 'd', Event_CanHitEnemyFromAnim),
	    ROW("canHitEnemyFromJoint", "s", 'd', Event_CanHitEnemyFromJoint),
	    ROW("enemyPositionValid", nullptr, 'd', Event_EnemyPositionValid),
	    ROW("chargeAttack", "s", 0, Event_ChargeAttack),
	    ROW("testChargeAttack", nullptr, 'f', Event_TestChargeAttack),
	    ROW("testAnimMoveTowardEnemy", "s", 'd', Event_TestAnimMoveTowardEnemy),
	    ROW("testAnimMove", "s", 'd', Event_TestAnimMove),
	    ROW("testMoveToPosition", "v", 'd', Event_TestMoveToPosition),
	    ROW("testMeleeAttack", nullptr, 'd', Event_TestMeleeAttack),
	    ROW("testAnimAttack", "s", 'd', Event_TestAnimAttack),
	    ROW("burn", nullptr, 0, Event_Burn),
	    ROW("preBurn", nullptr, 0, Event_PreBurn),
	    ROW("setSmokeVisibility", "dd", 0, Event_SetSmokeVisibility),
	    ROW("numSmokeEmitters", nullptr, 'd', Event_NumSmokeEmitters),
	    ROW("clearBurn", nullptr, 0, Event_ClearBurn),
	    ROW("stopThinking", nullptr, 0, Event_StopThinking),
	    ROW("getTurnDelta", nullptr, 'f', Event_GetTurnDelta),
	    ROW("getMoveType", nullptr, 'd', Event_GetMoveType),
	    ROW("setMoveType", "d", 0, Event_SetMoveType),
	    ROW("saveMove", nullptr, 0, Event_SaveMove),
	    ROW("restoreMove", nullptr, 0, Event_RestoreMove),
	    ROW("allowMovement", "f", 0, Event_AllowMovement),
	    ROW("<jumpframe>", nullptr, 0, Event_JumpFrame),
	    ROW("enableClip", nullptr, 0, Event_EnableClip),
	    ROW("disableClip", nullptr, 0, Event_DisableClip),
	    ROW("enableGravity", nullptr, 0, Event_EnableGravity),
	    ROW("disableGravity", nullptr, 0, Event_DisableGravity),
	    ROW("enableAFPush", nullptr, 0, Event_EnableAFPush),
	    ROW("disableAFPush", nullptr, 0, Event_DisableAFPush),
	    ROW("setFlySpeed", "f", 0, Event_SetFlySpeed),
	    ROW("setFlyOffset", "d", 0, Event_SetFlyOffset),
	    ROW("clearFlyOffset", nullptr, 0, Event_ClearFlyOffset),
	    ROW("getClosestHiddenTarget", "s", 'e', Event_GetClosestHiddenTarget),
	    ROW("getRandomTarget", "s", 'e', Event_GetRandomTarget),
	    ROW("travelDistanceToPoint", "v", 'f', Event_TravelDistanceToPoint),
	    ROW("travelDistanceToEntity", "E", 'f', Event_TravelDistanceToEntity),
	    ROW("travelDistanceBetweenPoints", "vv", 'f', Event_TravelDistanceBetweenPoints),
	    ROW("travelDistanceBetweenEntities", "EE", 'f', Event_TravelDistanceBetweenEntities),
	    ROW("lookAt", "ef", 0, Event_LookAtEntity),
	    ROW("lookAtEnemy", "f", 0, Event_LookAtEnemy),
	    ROW("setBoneMod", "d", 0, Event_SetJointMod),
	    ROW("throwMoveable", nullptr, 0, Event_ThrowMoveable),
	    ROW("throwAF", nullptr, 0, Event_ThrowAF),
	    ROW("getAngles", nullptr, 'v', Event_GetAngles),
	    ROW("setAngles", "v", 0, Event_SetAngles),
	    ROW("<kill>", nullptr, 0, Event_RealKill),
	    ROW("kill", nullptr, 0, Event_Kill),
	    ROW("wakeOnFlashlight", "d", 0, Event_WakeOnFlashlight),
	    ROW("locateEnemy", nullptr, 0, Event_LocateEnemy),
	    ROW("kickObstacles", "ef", 0, Event_KickObstacles),
	    ROW("getObstacle", nullptr, 'e', Event_GetObstacle),
	    ROW("pushPointIntoAAS", "v", 'v', Event_PushPointIntoAAS),
	    ROW("getTurnRate", nullptr, 'f', Event_GetTurnRate),
	    ROW("setTurnRate", "f", 0, Event_SetTurnRate),
	    ROW("animTurn", "f", 0, Event_AnimTurn),
	    ROW("allowHiddenMovement", "d", 0, Event_AllowHiddenMovement),
	    ROW("triggerParticles", "s", 0, Event_TriggerParticles),
	    ROW("findActorsInBounds", "vv", 'e', Event_FindActorsInBounds),
	    ROW("canReachPosition", "v", 'd', Event_CanReachPosition),
	    ROW("canReachEntity", "e", 'd', Event_CanReachEntity),
	    ROW("canReachEnemy", nullptr, 'd', Event_CanReachEnemy),
	    ROW("getReachableEntityPosition", "E", 'v', Event_GetReachableEntityPosition),
	    ROW("moveToPositionDirect", "v", 0, Event_MoveToPositionDirect),
	    ROW("avoidObstacles", "d", 0, Event_AvoidObstacles),
	    ROW("triggerFX", "ss", 0, Event_TriggerFX),
	    ROW("startEmitter", "sss", 'e', Event_StartEmitter),
	    ROW("getEmitter", "s", 'e', Event_GetEmitter),
	    ROW("stopEmitter", "s", 0, Event_StopEmitter),
	};
	return rows;
}

#undef ROW

// Turns a format letter into the type name used in script declarations. Numbers of both kinds, 'd'
// and 'f', fall to the default and become float, and both entity letters become entity, so the
// script side does not tell an entity that may be missing from one that must exist.
std::string ScriptType(char c) {
	switch (c) {
		case 's':
			return "string";
		case 'v':
			return "vector";
		case 'e':
		case 'E':
			return "entity";
		case 0:
			return "void";
		default:
			return "float";
	}
}

// The arguments an event is called with where the plain ones by type (1, the target, '300 0 0', "") would not
// do: names of joints, definitions and animations the test monster has.
const std::vector<std::pair<const char*, const char*>>& EventArguments() {
	// Keyed by the exact event name; an event without an entry gets plain arguments by type. Some
	// values are read back later: 42 health, a distance from '0 0 0' to '30 40 0' that must be 50,
	// and a box around x = 300 where the victim stands. Changing one of these means changing the
	// expectation in the generated script's test.
	static const std::vector<std::pair<const char*, const char*>> args = {
	    {"muzzleFlash", "\"flash\""},
	    {"createMissile", "\"flash\""},
	    {"attackMissile", "\"flash\""},
	    {"fireMissileAtTarget", "\"flash\", \"victim\""},
	    {"launchMissile", "'0 0 40', '0 0 0'"},
	    {"launchProjectile", "\"projectile_test\""},
	    {"attackMelee", "\"melee_test\""},
	    {"directDamage", "target, \"damage_test\""},
	    {"radiusDamageFromJoint", "\"flash\", \"damage_test\""},
	    {"attackBegin", "\"melee_test\""},
	    {"meleeAttackToJoint", "\"flash\", \"melee_test\""},
	    {"setHealth", "42"},
	    {"turnTo", "30"},
	    {"moveOutOfRange", "target, 400"},
	    {"moveToAttackPosition", "target, \"range_attack\""},
	    {"waitAction", "\"\""},
	    {"getJumpVelocity", "'300 0 0', 300, 200"},
	    {"setTalkState", "2"},
	    {"predictEnemyPos", "0.5"},
	    {"canHitEnemyFromAnim", "\"range_attack\""},
	    {"canHitEnemyFromJoint", "\"flash\""},
	    {"chargeAttack", "\"melee_test\""},
	    {"testAnimMoveTowardEnemy", "\"walk\""},
	    {"testAnimMove", "\"walk\""},
	    {"testAnimAttack", "\"range_attack\""},
	    {"setSmokeVisibility", "0, 1"},
	    {"setMoveType", "0"},
	    {"allowMovement", "1"},
	    {"setFlySpeed", "150"},
	    {"setFlyOffset", "24"},
	    {"getClosestHiddenTarget", "\"monster_test\""},
	    {"getRandomTarget", "\"monster_test\""},
	    {"travelDistanceToPoint", "'0 400 0'"},
	    {"travelDistanceBetweenPoints", "'0 0 0', '30 40 0'"},
	    {"lookAt", "target, 2"},
	    {"lookAtEnemy", "2"},
	    {"setAngles", "'0 30 0'"},
	    {"wakeOnFlashlight", "1"},
	    {"kickObstacles", "$null_entity, 10"},
	    {"setTurnRate", "45"},
	    {"animTurn", "0"},
	    {"allowHiddenMovement", "1"},
	    {"triggerParticles", "\"flash\""},
	    {"findActorsInBounds", "'250 -50 -50', '350 50 100'"},
	    {"triggerFX", "\"flash\", \"\""},
	    {"startEmitter", "\"puff\", \"flash\", \"monster_test/smoke.prt\""},
	    {"getEmitter", "\"puff\""},
	    {"stopEmitter", "\"puff\""},
	};
	return args;
}

// The events that end the monster's life go last, in this order (the last of them ends the frame's script), and
// after them the one that fails on the test body, which has no "pistol" joint to fire from.
const std::vector<std::string> LAST_EVENTS = {"becomeRagdoll", "kill", "stopThinking", "launchProjectile"};

}  // namespace

// The declarations of every event a script can name (the engine's own, in angle brackets, it cannot) that the
// monster script does not declare already, and an object whose state calls them all, each result kept in a
// variable named after its event, then sets "done".
std::string EveryEventScript(const std::string& declared) {
	// The pieces are gathered separately because the script needs them in a fixed order: event
	// declarations, then the object with its result fields, then the ordinary calls, then the
	// calls that end the monster's life.
	std::string decls, fields, calls, last;
	for (const EventRow& row : DocumentedTable()) {
		const std::string name = row.name;
		if (name[0] == '<') {
			continue;
		}
		const std::string format = row.format != nullptr ? row.format : "";
		// The space and the parenthesis make this a match of the whole name: "lookAt" is not taken
		// as declared because of "lookAtEnemy(", nor a short name because it ends a longer one.
		if (declared.find(" " + name + "(") == std::string::npos) {
			// For enemyInCombatCone, with format "ed" and result 'd', this writes "scriptEvent
			// float enemyInCombatCone(entity a0, float a1);". The parameter names are numbered
			// just to be distinct.
			decls += "scriptEvent " + ScriptType(row.result) + " " + name + "(";
			for (size_t i = 0; i < format.size(); i++) {
				decls += (i > 0 ? ", " : "") + ScriptType(format[i]) + " a" + std::to_string(i);
			}
			decls += ");\n";
		}
		std::string args;
		// Remembers that the table had an entry, so that the defaults below are not appended to
		// arguments that are already complete.
		bool given = false;
		for (const auto& [event, text] : EventArguments()) {
			if (name == event) {
				args = text;
				given = true;
			}
		}
		// Builds the plain arguments letter by letter; travelDistanceBetweenEntities with "EE"
		// gets "target, target". Nothing is added for an event without arguments or for one whose
		// arguments were given.
		for (size_t i = 0; i < format.size() && !given; i++) {
			const char c = format[i];
			args += (i > 0 ? ", " : "") + std::string(c == 'e' || c == 'E' ? "target"
			                                          : c == 'v'           ? "'300 0 0'"
			                                          : c == 's'           ? "\"\""
			                                                               : "1");
		}
		// waiting for a move returns at once only with no move under way
		std::string call = name == "waitMove" ? "\tstopMove();\n\t" : "\t";
		// An event with a result gets a field named after it, for example "float r_moveStatus",
		// and its call becomes an assignment, so the test can look the answer up by name
		// afterwards. Events without a result are called as plain statements.
		if (row.result != 0) {
			fields += "\t" + ScriptType(row.result) + "\tr_" + name + ";\n";
			call += "r_" + name + " = ";
		}
		call += name + "(" + args + ");\n";
		// the events after it ask about an enemy
		if (name == "clearEnemy") {
			call += "\tsetEnemy(target);\n";
		}
		// Checked after the declaration and the result field have been written: becomeRagdoll
		// returns a number and still needs its field r_becomeRagdoll. Just the call is held back
		// for the pass below.
		if (std::find(LAST_EVENTS.begin(), LAST_EVENTS.end(), name) != LAST_EVENTS.end()) {
			continue;
		}
		calls += call;
	}
	// Goes by the order of the list and not of the table, where launchProjectile stands long
	// before becomeRagdoll. Of these four just launchProjectile takes an argument, and it comes
	// from the argument table; the others are called with empty parentheses.
	for (const std::string& name : LAST_EVENTS) {
		for (const EventRow& row : DocumentedTable()) {
			if (name == row.name) {
				std::string args;
				for (const auto& [event, text] : EventArguments()) {
					if (name == event) {
						args = text;
					}
				}
				last += std::string("\t") + (row.result != 0 ? "r_" + name + " = " : "") + name + "(" + args + ");\n";
			}
		}
	}
	// The state sets an enemy before anything else because many of the calls ask about one. "done"
	// is set before the last group, so the test can tell that the ordinary calls all went through
	// even though the monster stops thinking soon after. The endless wait at the end keeps the
	// state from returning and starting over.
	return decls + "object monster_test_every : monster_test {\n" + fields +
	       "\tentity\ttarget;\n\tfloat\tdone;\n\tvoid\tstate_idle();\n};\n"
	       "void monster_test_every::state_idle() {\n\tsetEnemy(target);\n" +
	       calls + "\tdone = 1;\n" + last + "\twhile (1) {\n\t\tsys.waitFrame();\n\t}\n}\n";
}

namespace {

std::string Format(const char* f) {
	// Makes a null format and an empty one compare equal, and keeps a null pointer out of
	// std::string, whose constructor does not accept one.
	return f != nullptr ? f : "";
}

class EventsTest : public ActorTest {
protected:
	void SetUp() override {
		ActorTest::SetUp();
		// Sets the previous frame 16 ms back, so that code measuring the length of the current
		// frame finds an ordinary step.
		gameLocal.previousTime = gameLocal.time - 16;
	}
	// Spawns a test monster from a named definition. The class comes from the Type passed at the
	// end, so the result is a kuEventMonster and the cast holds for a spawn that succeeds. The
	// definition must exist, since its dictionary is dereferenced unchecked.
	kuEventMonster* Monster(const char* name, std::initializer_list<std::pair<const char*, const char*>> keys = {},
	                        const char* def = "monster_test") {
		kuDict args = *gameLocal.FindEntityDefDict(def, false);
		args.Set("classname", def);
		args.Set("name", name);
		args.Set("gravityDir", "0 0 0");
		args.Set("neverDormant", "1");
		// The caller's keys go in last and replace both the definition's values and the ones set
		// just above.
		for (const auto& [k, v] : keys) {
			args.Set(k, v);
		}
		return static_cast<kuEventMonster*>(gameLocal.SpawnEntityType(kuEventMonster::Type, &args));
	}
	// These readers look at the same return slot through different types. They must be called
	// straight after the event and match its result type, or they show another event's value or
	// the wrong reading of the bytes.
	static float ReturnedFloat() { return *gameLocal.program.ReturnDef()->value.floatPtr; }
	static kuVec3 ReturnedVector() { return *gameLocal.program.ReturnDef()->value.vectorPtr; }
	// Entities come back as their number plus one, so 0 means none. A test subtracts one before
	// indexing gameLocal.entities.
	static int ReturnedEntity() { return *gameLocal.program.ReturnDef()->value.entityNumberPtr; }
};

// ---- the table

TEST_F(EventsTest, EveryBindingMatchesTheDocumentedTableInOrder) {
	const std::vector<EventRow>& rows = DocumentedTable();
	// Kept outside the loop because its final value matters: the assertion in the loop stops at a
	// binding the table lacks, and the comparison after it finds rows for which the class has no
	// binding.
	size_t i = 0;
	// The class's table ends with an entry whose event is null, so its length is not known
	// beforehand.
	for (; kuAI::eventCallbacks[i].event != nullptr; i++) {
		ASSERT_LT(i, rows.size()) << "extra binding " << kuAI::eventCallbacks[i].event->GetName();
		const kuEventDef* ev = kuAI::eventCallbacks[i].event;
		EXPECT_STREQ(ev->GetName(), rows[i].name) << "row " << i;
		EXPECT_EQ(Format(ev->GetArgFormat()), Format(rows[i].format)) << rows[i].name;
		EXPECT_EQ(ev->GetReturnType(), rows[i].result) << rows[i].name;
		EXPECT_TRUE(kuAI::eventCallbacks[i].function == rows[i].handler) << rows[i].name;
	}
	EXPECT_EQ(i, rows.size());
	// every definition is the one the script compiler finds by that name
	for (const EventRow& row : rows) {
		const kuEventDef* found = kuEventDef::FindEvent(row.name);
		ASSERT_NE(found, nullptr) << row.name;
		EXPECT_EQ(Format(found->GetArgFormat()), Format(row.format)) << row.name;
	}
}

TEST_F(EventsTest, TheThrowerAddsItsTwoEvents) {
	// These two events belong to the thrower's own class and so have no row in the kuAI table;
	// they are looked up by their names instead. The superclass check at the end ties the thrower
	// to the rest of the monster events.
	const kuEventDef* choose = kuEventDef::FindEvent("vessra_ChooseObjectToThrow");
	const kuEventDef* hurl = kuEventDef::FindEvent("vessra_ThrowObjectAtEnemy");
	ASSERT_NE(choose, nullptr);
	ASSERT_NE(hurl, nullptr);
	EXPECT_EQ(Format(choose->GetArgFormat()), "vvfff");
	EXPECT_EQ(choose->GetReturnType(), 'e');
	EXPECT_EQ(Format(hurl->GetArgFormat()), "Ef");
	EXPECT_EQ(hurl->GetReturnType(), 0);
	EXPECT_STREQ(kuAI_Vessra::Type.superclass, "kuAI");
}

// ---- from script

TEST_F(EventsTest, AScriptAsksAndOrdersThroughTheEvents) {
	// The key picks the script object whose idle state sends the events. The test itself fills one
	// script variable, the target, and then reads answers out of the others.
	kuEventMonster* m = Monster("scripted", {{"scriptobject", "monster_test_events"}});
	kuEventMonster* victim = Monster("victim", {{"team", "2"}});
	m->GetPhysics()->SetOrigin(vec3_origin);
	victim->GetPhysics()->SetOrigin(kuVec3(300, 0, 0));
	victim->Present();
	unsigned char* target = m->scriptObject.GetVariable("target", etype_entity);
	ASSERT_NE(target, nullptr);
	// A script variable holds an entity as its number plus one, so entity 5 is stored as 6 and 0
	// stays free for none. The value is copied byte by byte because GetVariable gives a raw
	// pointer into the object's storage.
	const int number = victim->entityNumber + 1;
	memcpy(target, &number, sizeof(number));
	// the idle state runs the events once and rests
	for (int i = 0; i < 3; i++) {
		// The old time is saved before the clock moves, which gives the frame a length of 16 ms.
		// The slow time group is kept equal to the main clock so that code using either sees the
		// same moment.
		gameLocal.previousTime = gameLocal.time;
		gameLocal.time += 16;
		gameLocal.slowTimeGroup.time = gameLocal.time;
		m->Think();
	}
	// Three frames were run but the count is 1, so the answers below come from a single pass and
	// were not overwritten by a second one.
	ASSERT_EQ(Var(m, "eventRuns"), 1.0f);
	const auto entityVar = [&](const char* name) {
		// Stays -1 if the object has no such variable. That differs from 0, which stands for no
		// entity, so a misspelled name cannot pass as an empty answer.
		int n = -1;
		const unsigned char* v = m->scriptObject.GetVariable(name, etype_entity);
		if (v != nullptr) {
			memcpy(&n, v, sizeof(n));
		}
		return n;
	};
	// The names ending in "Without" were filled before the script set an enemy and those ending in
	// "With" afterwards. A missing enemy reads as entity 0 and as a range of 1e30, so a script
	// comparing ranges sees it as very far away.
	EXPECT_EQ(entityVar("enemyWithout"), 0);
	EXPECT_EQ(Var(m, "rangeWithout"), 1e30f);
	EXPECT_EQ(Var(m, "sawNothing"), 0.0f);
	EXPECT_EQ(entityVar("enemyWith"), number);
	EXPECT_NEAR(Var(m, "rangeWith"), 300.0f, 1e-2f);
	EXPECT_EQ(m->focusEntity.GetEntity(), victim);
	EXPECT_EQ(Var(m, "turnRate"), 45.0f);
	EXPECT_EQ(Var(m, "moveType"), static_cast<float>(MOVETYPE_STATIC));
	EXPECT_EQ(Var(m, "smokes"), 0.0f);
	EXPECT_EQ(Var(m, "health"), 42.0f);
	const unsigned char* angles = m->scriptObject.GetVariable("angles", etype_vector);
	ASSERT_NE(angles, nullptr);
	kuVec3 a;
	memcpy(&a, angles, sizeof(a));
	EXPECT_EQ(a, kuVec3(0, 30, 0));
	EXPECT_EQ(entityVar("noEmitter"), 0);
	EXPECT_EQ(entityVar("found"), number);
	// The script had an enemy in the middle of its run, as enemyWith shows, and has none at the
	// end.
	EXPECT_EQ(m->GetEnemy(), nullptr);
}

// ---- results and errors

TEST_F(EventsTest, EventsWithoutAnEnemyGiveTheirNeutralValues) {
	kuEventMonster* m = Monster("alone");
	m->GetPhysics()->SetOrigin(kuVec3(10, 20, 30));
	m->ProcessEvent(&AI_EnemyRange);
	EXPECT_EQ(ReturnedFloat(), 1e30f);
	m->ProcessEvent(&AI_EnemyRange2D);
	EXPECT_EQ(ReturnedFloat(), 1e30f);
	// With no enemy to predict, the answer is the monster's own origin. That is why the monster
	// was put at 10 20 30: at the world origin this result could not be told from a plain zero
	// vector.
	m->ProcessEvent(&AI_PredictEnemyPos, 1.0f);
	EXPECT_EQ(ReturnedVector(), kuVec3(10, 20, 30));
	m->ProcessEvent(&AI_GetTrajectoryToPlayer);
	EXPECT_EQ(ReturnedVector(), vec3_origin);
	m->ProcessEvent(&AI_GetEnemy);
	EXPECT_EQ(ReturnedEntity(), 0);
	m->ProcessEvent(&AI_CanHitEnemy);
	EXPECT_EQ(Returned(), 0);
	m->ProcessEvent(&AI_TestChargeAttack);
	EXPECT_EQ(ReturnedFloat(), 0.0f);
}

// An enemy exactly overhead gives no horizontal direction, so x and y of the trajectory must come
// out as 0 and the whole velocity must point up. The enemy is then moved aside to tell the two
// range events apart.
TEST_F(EventsTest, RangesAndTheTrajectoryToAnEnemyStraightAbove) {
	kuEventMonster* m = Monster("hunter");
	kuEventMonster* target = Monster("prey", {{"team", "2"}});
	m->GetPhysics()->SetOrigin(kuVec3(0, 0, 0));
	target->GetPhysics()->SetOrigin(kuVec3(0, 0, 300));
	m->Event_SetEnemy(target);
	ASSERT_EQ(m->GetEnemy(), target);
	m->ProcessEvent(&AI_GetTrajectoryToPlayer);
	const kuVec3 v = ReturnedVector();
	EXPECT_NEAR(v.x, 0.0f, 1e-3f);
	EXPECT_NEAR(v.y, 0.0f, 1e-3f);
	EXPECT_NEAR(v.z, 400.0f, 1e-3f);
	// The offset 30, 40 makes the flat distance exactly 50. The full range also takes in the
	// height, sqrt(2500 + 90000), about 304.1, so an event that mixed the two up would fail.
	target->GetPhysics()->SetOrigin(kuVec3(30, 40, 300));
	m->ProcessEvent(&AI_EnemyRange2D);
	EXPECT_NEAR(ReturnedFloat(), 50.0f, 1e-3f);
	m->ProcessEvent(&AI_EnemyRange);
	EXPECT_NEAR(ReturnedFloat(), sqrtf(50.0f * 50.0f + 300.0f * 300.0f), 1e-2f);
	m->ProcessEvent(&AI_ClearEnemy);
	EXPECT_EQ(m->GetEnemy(), nullptr);
}

TEST_F(EventsTest, ScriptErrorsByTheirTexts) {
	kuEventMonster* m = Monster("strict");
	// An entity that is not an actor, used wherever a case needs an existing target of the wrong
	// kind.
	kuProbeEntity* thing = Spawn<kuProbeEntity>("thing", kuBounds(kuVec3(-1, -1, -1), kuVec3(1, 1, 1)), 0, false);
	struct Case {
		// The call is a closure because the cases reach the monster in different ways, some by a
		// method and some through ProcessEvent. The closures hold references to the local
		// variables, so they must run before the test returns.
		const char* what;
		std::function<void()> call;
		const char* error;
	};
	// The numeric switches are tried past both ends of their range: a check of the upper end alone
	// would let -1 through. The texts are compared whole, including the name of the entity, joint
	// or animation, because they tell a script's author where to look.
	const std::vector<Case> cases = {
	    {"enemy", [&] { m->Event_SetEnemy(thing); }, "'thing' is not an kuActor (player or ai controlled character)"},
	    {"talk target", [&] { m->Event_SetTalkTarget(thing); },
	     "Cannot set talk target to 'thing'.  Not a character or player."},
	    {"talk state", [&] { m->ProcessEvent(&AI_SetTalkState, 4); }, "Invalid talk state (4)"},
	    {"negative talk state", [&] { m->ProcessEvent(&AI_SetTalkState, -1); }, "Invalid talk state (-1)"},
	    {"move type", [&] { m->ProcessEvent(&AI_SetMoveType, 5); }, "Invalid movetype 5"},
	    {"negative move type", [&] { m->ProcessEvent(&AI_SetMoveType, -1); }, "Invalid movetype -1"},
	    {"mate", [&] { m->Event_ClosestReachableEnemyOfEntity(thing); },
	     "Entity 'thing' is not an AI character or player"},
	    {"attack anim",
	     [&] {
		     // an entity that must exist: game code tags it as such
		     kuEventArg target(thing);
		     target.type = D_EVENT_ENTITY;
		     m->ProcessEvent(&AI_MoveToAttackPosition, target, "nothing");
	     },
	     "Unknown anim 'nothing'"},
	    {"melee joint", [&] { m->ProcessEvent(&AI_MeleeAttackToJoint, "nowhere", "damage_test"); },
	     "Unknown joint 'nowhere' on monster_test"},
	    {"radius joint", [&] { m->ProcessEvent(&AI_RadiusDamageFromJoint, "nowhere", "damage_test"); },
	     "Unknown joint 'nowhere' on monster_test"},
	};
	// ErrorOf runs the call and gives back the text of the error it raised, or an empty string if
	// there was none, so a case that is silently accepted fails here too.
	for (const Case& c : cases) {
		EXPECT_EQ(ErrorOf(c.call), c.error) << c.what;
	}
}

TEST_F(EventsTest, SwitchesSetTheirFields) {
	kuEventMonster* m = Monster("switches");
	m->ProcessEvent(&AI_SetMoveType, static_cast<int>(MOVETYPE_FLY));
	EXPECT_EQ(m->move.moveType, MOVETYPE_FLY);
	// The two expected values differ in the bit 0x800: it is set for flying, and the next change
	// to a static move type must take it away again while the other flags stay as they were.
	EXPECT_EQ(m->travelFlags, 0x400802);
	m->ProcessEvent(&AI_SetMoveType, static_cast<int>(MOVETYPE_STATIC));
	EXPECT_EQ(m->travelFlags, 0x400002);
	// only 1 turns obstacle avoidance on
	for (const auto& [value, ignored] : std::vector<std::pair<int, bool>>{{0, true}, {1, false}, {2, true}}) {
		m->ProcessEvent(&AI_AvoidObstacles, value);
		EXPECT_EQ(m->ignoreObstacles, ignored) << value;
	}
	m->ProcessEvent(&AI_SetTalkState, static_cast<int>(TALK_BUSY));
	EXPECT_EQ(m->talkState, TALK_BUSY);
	m->ProcessEvent(&AI_SetTurnRate, 90.0f);
	m->ProcessEvent(&AI_GetTurnRate);
	EXPECT_EQ(ReturnedFloat(), 90.0f);
	// Pitch and roll are given on purpose: reading back 0 45 0 shows that the event keeps just the
	// yaw of the angles it gets.
	m->ProcessEvent(&AI_SetAngles, kuVec3(30, 45, 10));
	m->ProcessEvent(&AI_GetAngles);
	EXPECT_EQ(ReturnedVector(), kuVec3(0, 45, 0));
}

// Setting health to 0 changes the number and the dead flag but does not run a death: the monster
// still takes damage. A positive health later clears the flag again, so a script can take a
// monster to zero and back.
TEST_F(EventsTest, SetHealthZeroMarksDeadWithoutKillingAndKillIsDeferred) {
	kuEventMonster* m = Monster("mortal");
	m->ProcessEvent(&AI_SetHealth, 0.0f);
	EXPECT_TRUE(m->Link(kuEventMonster::AI_DEAD));
	EXPECT_EQ(m->health, 0);
	EXPECT_TRUE(m->flags.takeDamage);
	// The fraction is cut off and not rounded, 55.9 becoming 55 and not 56.
	m->ProcessEvent(&AI_SetHealth, 55.9f);
	EXPECT_EQ(m->health, 55);
	EXPECT_FALSE(m->Link(kuEventMonster::AI_DEAD));
	m->ProcessEvent(&AI_GetHealth);
	EXPECT_EQ(ReturnedFloat(), 55.0f);
	m->ProcessEvent(&AI_Kill);
	// posted, not run inside the calling script
	EXPECT_EQ(m->health, 55);
}

TEST_F(EventsTest, AHomingLaunchOfAPlainProjectileWarnsAndFliesUnguided) {
	kuEventMonster* m = Monster("launcher", {}, "monster_test_ranged");
	kuEventMonster* target = Monster("goal", {{"team", "2"}});
	m->GetPhysics()->SetOrigin(vec3_origin);
	target->GetPhysics()->SetOrigin(kuVec3(500, 0, 0));
	m->Event_SetEnemy(target);
	// Drops what spawning may have printed, so that the first warning found below belongs to the
	// launch.
	testCommon.Clear();
	m->ProcessEvent(&AI_LaunchHomingMissile);
	// the first warning is the launch's; the real projectile may go on to fly out of the test's small world
	ASSERT_GE(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0],
	          "launcher (monster_test_ranged): projectile 'projectile_test' is not a homing projectile; it flies "
	          "unguided");
	const int num = ReturnedEntity();
	ASSERT_GT(num, 0);
	// The event's answer is the number plus one, hence the subtraction to get the index.
	kuEntity* ent = gameLocal.entities[num - 1];
	ASSERT_NE(ent, nullptr);
	ASSERT_TRUE(ent->IsType(kuProjectile::Type));
	EXPECT_TRUE(static_cast<kuProjectile*>(ent)->IsLaunched());
	// The launch uses up the prepared projectile; one left behind would mean the monster still
	// held the missile that is already flying.
	EXPECT_EQ(m->GetPreparedProjectile(), nullptr);
	// without an enemy nothing is launched
	m->ProcessEvent(&AI_ClearEnemy);
	// Cleared again, so that the empty list below speaks for the second launch alone: having no
	// enemy is an ordinary case and gives entity 0 without a warning.
	testCommon.Clear();
	m->ProcessEvent(&AI_LaunchHomingMissile);
	EXPECT_EQ(ReturnedEntity(), 0);
	EXPECT_TRUE(testCommon.warnings.empty());
}

// Each case first makes the monster non-solid, which takes away its contents, its link into the
// world and its damage, and then checks what becoming solid gives back. A big monster gets no
// contents and a noDamage monster stays unhurt, and neither key affects the other's result.
TEST_F(EventsTest, SolidityFollowsTheBigMonsterAndNoDamageKeys) {
	struct Case {
		const char* big;
		const char* noDamage;
		int contents;
		bool takeDamage;
	};
	const std::vector<Case> cases = {
	    {"0", "0", CONTENTS_BODY, true},
	    {"1", "0", 0, true},
	    {"0", "1", CONTENTS_BODY, false},
	};
	int n = 0;
	for (const Case& c : cases) {
		// The counter gives each monster its own name, since those of the earlier cases are still
		// in the world.
		kuEventMonster* m = Monster(va("solid%d", n++), {{"big_monster", c.big}, {"noDamage", c.noDamage}});
		m->ProcessEvent(&EV_BecomeNonSolid);
		EXPECT_FALSE(m->flags.takeDamage);
		EXPECT_EQ(m->GetPhysics()->GetContents(), 0);
		EXPECT_FALSE(m->GetPhysics()->GetClipModel()->IsLinked());
		m->ProcessEvent(&AI_BecomeSolid);
		EXPECT_EQ(m->GetPhysics()->GetContents(), c.contents) << c.big << c.noDamage;
		// linked also when it has no contents
		EXPECT_TRUE(m->GetPhysics()->GetClipModel()->IsLinked()) << c.big << c.noDamage;
		EXPECT_EQ(m->flags.takeDamage, c.takeDamage) << c.big << c.noDamage;
	}
}

TEST_F(EventsTest, OneHitTestAGameTimeSharedByTheWholeAndTheJointTests) {
	kuEventMonster* m = Monster("shooter");
	kuEventMonster* target = Monster("mark", {{"team", "2"}});
	m->GetPhysics()->SetOrigin(vec3_origin);
	target->GetPhysics()->SetOrigin(kuVec3(300, 0, 0));
	target->Present();
	m->Event_SetEnemy(target);
	// The flag is set by hand because the monster does not think in this test, and without it the
	// event answers 0 with no trace at all.
	m->SetLinkTo(kuEventMonster::AI_ENEMY_VISIBLE, true);
	m->ProcessEvent(&AI_CanHitEnemy);
	EXPECT_EQ(Returned(), 1);
	// a wall in between changes nothing until the next game time, and the joint test gives the stored answer
	// without looking its joint up
	Spawn<kuProbeEntity>("wall", kuBounds(kuVec3(140, -64, -64), kuVec3(160, 64, 256)), CONTENTS_SOLID, false);
	m->ProcessEvent(&AI_CanHitEnemy);
	EXPECT_EQ(Returned(), 1);
	EXPECT_EQ(ErrorOf([&] { m->ProcessEvent(&AI_CanHitEnemyFromJoint, "nowhere"); }), "");
	EXPECT_EQ(Returned(), 1);
	// A new game time makes the stored answer stale. The trace is run again and now meets the wall
	// that was spawned above.
	SetTime(gameLocal.time + 16);
	m->ProcessEvent(&AI_CanHitEnemy);
	EXPECT_EQ(Returned(), 0);
	// At a time that has no stored answer the joint must be looked up, and the bad name raises its
	// error. This shows that the silence earlier came from the stored result and not from the
	// joint being accepted.
	SetTime(gameLocal.time + 16);
	EXPECT_EQ(ErrorOf([&] { m->ProcessEvent(&AI_CanHitEnemyFromJoint, "nowhere"); }),
	          "Unknown joint 'nowhere' on monster_test");
	// not visible: no test at all
	m->SetLinkTo(kuEventMonster::AI_ENEMY_VISIBLE, false);
	// The return slot is filled with 7 before the event, so the 0 read afterwards must have been
	// written by it and cannot be left over from an earlier call.
	SetTime(gameLocal.time + 16);
	*gameLocal.program.ReturnDef()->value.floatPtr = 7.0f;
	m->ProcessEvent(&AI_CanHitEnemy);
	EXPECT_EQ(Returned(), 0);
}

// The generator's seed must be the same before and after. A draw made with nothing to choose from
// would shift the random results that follow, and runs that depend on a given seed would drift
// apart.
TEST_F(EventsTest, ARandomTargetWithoutAMatchLeavesTheGeneratorAlone) {
	kuEventMonster* m = Monster("picker");
	const int seed = gameLocal.random.GetSeed();
	m->ProcessEvent(&AI_GetRandomTarget, "monster_test");
	EXPECT_EQ(ReturnedEntity(), 0);
	EXPECT_EQ(gameLocal.random.GetSeed(), seed);
}

// ---- effects

TEST_F(EventsTest, SmokeKeysNameParticleAndJointWithOrWithoutADash) {
	// Cleared before the spawn, because the warnings under test are raised while the monster reads
	// its smoke keys.
	testCommon.Clear();
	kuEventMonster* m = Monster("smoker", {}, "monster_test_effects");
	const kuList<particleEmitter_s>& p = m->GetParticles();
	ASSERT_EQ(p.Num(), 3);
	// "monster_test/smoke-head": the particle before the dash, the joint after it
	EXPECT_NE(p[0].particle, nullptr);
	EXPECT_EQ(p[0].joint, m->GetAnimator()->GetJointHandle("head"));
	// The time a smoke records is the start of its emission, and 0 marks one that is off. The two
	// entries below that name no usable joint therefore stay at 0.
	EXPECT_EQ(p[0].time, gameLocal.time);
	// no dash: both names are the whole text, and the model has no such joint
	EXPECT_EQ(p[1].particle, nullptr);
	EXPECT_EQ(p[1].time, 0);
	EXPECT_EQ(p[2].particle, nullptr);
	const std::vector<std::string> expected = {"Unknown particleJoint 'monster_test/smoke' on 'smoker'",
	                                           "Unknown particleJoint '' on 'smoker'"};
	EXPECT_EQ(testCommon.warnings, expected);
	EXPECT_TRUE((m->thinkFlags & TF_PARTICLES) != 0);
	// The count takes in entries that could not be started, so the indexes scripts use do not
	// shift when one of the keys is bad.
	m->ProcessEvent(&AI_NumSmokeEmitters);
	EXPECT_EQ(Returned(), 3);
}

// Since 0 means off, a smoke started when the game clock itself is 0 has to record another value,
// and 1 is the nearest one.
TEST_F(EventsTest, ASmokeStartedAtTimeZeroRecordsTimeOne) {
	SetTime(0);
	kuEventMonster* m = Monster("early", {}, "monster_test_effects");
	ASSERT_GT(m->GetParticles().Num(), 0);
	EXPECT_EQ(m->GetParticles()[0].time, 1);
}

TEST_F(EventsTest, SmokeVisibilityAndTriggeringRestartTheEmission) {
	kuEventMonster* m = Monster("smoker", {}, "monster_test_effects");
	SetTime(5000);
	// An index of -1 applies to the whole list, here switching all the smokes off.
	m->ProcessEvent(&AI_SetSmokeVisibility, -1, 0);
	for (const particleEmitter_s& pe : m->GetParticles()) {
		EXPECT_EQ(pe.time, 0);
	}
	// Index 0 alone is switched on and starts from the present time, 5000, while its neighbour
	// keeps 0. Triggering by joint name at 6000 then restarts the smoke at "head" with that later
	// time.
	m->ProcessEvent(&AI_SetSmokeVisibility, 0, 1);
	EXPECT_EQ(m->GetParticles()[0].time, 5000);
	EXPECT_EQ(m->GetParticles()[1].time, 0);
	SetTime(6000);
	m->ProcessEvent(&AI_TriggerParticles, "head");
	EXPECT_EQ(m->GetParticles()[0].time, 6000);
	testCommon.Clear();
	// With three particles the valid indexes are 0 to 2, so 3 is the first one past the end. It
	// gives a warning, and the script goes on.
	m->ProcessEvent(&AI_SetSmokeVisibility, 3, 1);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "Particle #3 out of range (3 particles) on entity 'smoker'");
}

TEST_F(EventsTest, EmittersRefuseALongNameOrAMissingJointAndStopByName) {
	kuEventMonster* m = Monster("emitting");
	// One character more than the 63 that are allowed. The name of exactly 63 further down pins
	// the limit from the other side.
	const std::string longName(64, 'e');
	struct Case {
		std::string name;
		const char* joint;
		const char* warning;
	};
	const std::vector<Case> cases = {
	    {longName, "head",
	     "emitter name '"
	     "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"
	     "' on 'emitting' is longer than 63 characters"},
	    {"fire", "nowhere", "Unknown emitter joint 'nowhere' on 'emitting'"},
	};
	for (const Case& c : cases) {
		testCommon.Clear();
		// A refusal returns null and must also leave no record under the name, otherwise a later
		// start with that name would be taken for a repeat.
		EXPECT_EQ(m->StartEmitter(c.name.c_str(), c.joint, "monster_test/smoke"), nullptr) << c.name;
		ASSERT_EQ(testCommon.warnings.size(), 1u) << c.name;
		EXPECT_EQ(testCommon.warnings[0], c.warning);
		EXPECT_EQ(m->GetEmitter(c.name.c_str()), nullptr);
	}
	// a name of 63 characters is kept
	const std::string longest(63, 'f');
	kuEntity* ent = m->StartEmitter(longest.c_str(), "head", "monster_test/smoke");
	ASSERT_NE(ent, nullptr) << testCommon.warnings.size();
	EXPECT_TRUE(ent->IsType(kuFuncEmitter::Type));
	EXPECT_EQ(m->GetEmitter(longest.c_str()), ent);
	EXPECT_EQ(ent->GetBindMaster(), m);
	// the same name again gives the same entity
	EXPECT_EQ(m->StartEmitter(longest.c_str(), "spine", "other"), ent);
	// Stopping takes the name off the monster's list and unbinds the emitter. The entity itself
	// still exists at this point, which is why it can be asked for its bind master.
	m->ProcessEvent(&AI_StopEmitter, longest.c_str());
	EXPECT_EQ(m->GetEmitter(longest.c_str()), nullptr);
	EXPECT_EQ(ent->GetBindMaster(), nullptr);
}

// The independent reader reads the joint smoke and the emitters of the monster's record.
TEST_F(EventsTest, TheIndependentReaderReadsSmokeAndEmitters) {
	kuEventMonster* m = Monster("recorded", {}, "monster_test_effects");
	kuEntity* ent = m->StartEmitter("fire", "spine", "monster_test/smoke");
	ASSERT_NE(ent, nullptr);
	SaveFiles files;
	// The object list is written first and the monster's record after it. The qualified call saves
	// the kuAI part without virtual dispatch, so the reader meets exactly the layout of that
	// class.
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		m->kuAI::Save(&save);
	});
	const std::string out = kuPythonTool::ReadSave(files, "--monster", "monster_effects");
	const int head = m->GetAnimator()->GetJointHandle("head");
	const int spine = m->GetAnimator()->GetJointHandle("spine");
	// The expected line shows the time and joint of the working smoke, and "-@0:-1" for each of
	// the two that name no usable particle and joint. The strings are copied out of va's result at
	// once, so one formatted line cannot disturb another.
	for (const std::string& line : {std::string(va("particles monster_test/smoke@1000:%d -@0:-1 -@0:-1\n", head)),
	                                std::string(va("emitters fire:%d:", spine)), std::string("end")}) {
		EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
	}
}

TEST_F(EventsTest, AnEffectAtAJointTheModelLacksWarnsAndStartsNothing) {
	kuEventMonster* m = Monster("effects");
	testCommon.Clear();
	m->ProcessEvent(&AI_TriggerFX, "nowhere", "fx/none");
	// Exactly one warning is expected: the missing joint ends the matter before the effect's name,
	// which is also made up, could bring a second one.
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "Unknown fx joint 'nowhere' on entity effects");
}

TEST_F(EventsTest, ChatterWaitsAtLeastTheMinimumAndNotPastTheMaximum) {
	kuEventMonster* m = Monster("talker", {}, "monster_test_effects");
	ASSERT_NE(m->GetChatSound(), nullptr);
	// The next chatter is drawn between 2000 ms and 4000 ms ahead, the upper end excluded. Because
	// the wait is random, the test checks the interval and takes the drawn time from the monster.
	const int spawnTime = gameLocal.time;
	EXPECT_GE(m->GetChatTime(), spawnTime + 2000);
	EXPECT_LT(m->GetChatTime(), spawnTime + 4000);
	const int first = m->GetChatTime();
	// One millisecond early nothing happens and the time stays. At exactly the drawn time the
	// monster speaks and draws the next wait, counted from that moment.
	SetTime(first - 1);
	m->PlayChatter();
	EXPECT_EQ(m->GetChatTime(), first);
	SetTime(first);
	m->PlayChatter();
	EXPECT_GE(m->GetChatTime(), first + 2000);
	EXPECT_LT(m->GetChatTime(), first + 4000);
	// the dead say nothing, and the monster cannot chatter then
	m->ProcessEvent(&AI_SetHealth, 0.0f);
	const int next = m->GetChatTime();
	// Ten seconds past the due time a living monster would have spoken and drawn a new time, so an
	// unchanged time shows that the call did nothing.
	SetTime(next + 10000);
	m->PlayChatter();
	EXPECT_EQ(m->GetChatTime(), next);
	EXPECT_FALSE(m->CanPlayChatterSounds());
}

TEST_F(EventsTest, CinematicsPlayInOrderAndTheMonsterHidesAfterTheLast) {
	// This monster starts hidden and appears when it is activated, which also starts the first
	// animation. currentCinematic counts from 1 and is expected to return to 0 after the last one.
	kuEventMonster* m = Monster("actor", {}, "monster_test_cinematic");
	EXPECT_TRUE(m->IsHidden());
	m->Activate(nullptr);
	EXPECT_FALSE(m->IsHidden());
	EXPECT_EQ(m->currentCinematic, 1);
	std::vector<int> seen = {1};
	// each animation's end starts the next one; the end of the last hides the monster
	for (int i = 0; i < 200 && !m->IsHidden(); i++) {
		gameLocal.previousTime = gameLocal.time;
		gameLocal.time += 16;
		gameLocal.slowTimeGroup.time = gameLocal.time;
		m->Think();
		// Records changes and not frames, so the sequence does not depend on how long the
		// animations are. The loop around it gives up after 200 frames, so a cinematic that does
		// not finish fails the test and does not hang it.
		if (m->currentCinematic != seen.back()) {
			seen.push_back(m->currentCinematic);
		}
	}
	const std::vector<int> expected = {1, 2, 0};
	EXPECT_EQ(seen, expected);
	EXPECT_TRUE(m->IsHidden());
}

// One generated script calls every event a script can name, each once, in the table's order with those that end
// the monster's life last; its results are read back.
TEST_F(EventsTest, AGeneratedScriptCallsEveryEvent) {
	kuEventMonster* m = Monster("every", {{"scriptobject", "monster_test_every"}});
	kuEventMonster* victim = Monster("victim", {{"team", "2"}});
	m->GetPhysics()->SetOrigin(vec3_origin);
	victim->GetPhysics()->SetOrigin(kuVec3(300, 0, 0));
	victim->Present();
	unsigned char* target = m->scriptObject.GetVariable("target", etype_entity);
	ASSERT_NE(target, nullptr);
	const int number = victim->entityNumber + 1;
	memcpy(target, &number, sizeof(number));
	std::string error;
	// Stops as soon as the script has set "done", so the error kept is that of the frame that
	// finished the ordinary calls. ErrorOf keeps a script error from ending the test before its
	// text can be shown.
	for (int i = 0; i < 3 && Var(m, "done") == 0.0f; i++) {
		gameLocal.previousTime = gameLocal.time;
		gameLocal.time += 16;
		gameLocal.slowTimeGroup.time = gameLocal.time;
		error = ErrorOf([&] { m->Think(); });
	}
	ASSERT_EQ(Var(m, "done"), 1.0f) << error << testCommon.prints;
	EXPECT_EQ(error, "");
	// stopThinking was among the last calls and cleared this flag, which is why the script is held
	// just before the projectile launch until the test wakes the monster again.
	EXPECT_EQ(m->thinkFlags & TF_THINK, 0) << "it stopped thinking";
	// thinking again, its script goes on to the launch the body has no joint for
	m->BecomeActive(TF_THINK);
	gameLocal.time += 16;
	gameLocal.slowTimeGroup.time = gameLocal.time;
	error = ErrorOf([&] { m->Think(); });
	EXPECT_NE(error.find("Unknown joint 'pistol' on monster_test"), std::string::npos) << error;
	// The kill event is posted and not run inside the calling script, so it takes effect when the
	// queue is served. The dead move type checked at the end depends on this call.
	kuEvent::ServiceEvents();
	const auto entityVar = [&](const char* name) {
		int n = -1;
		const unsigned char* v = m->scriptObject.GetVariable(name, etype_entity);
		if (v != nullptr) {
			memcpy(&n, v, sizeof(n));
		}
		return n;
	};
	// The values follow from the order of the calls: health is 42 because setHealth came before
	// getHealth, while the turn rate is still 360 because getTurnRate came before the call that
	// sets 45. The yaw was read before the first turn order.
	const struct {
		const char* var;
		float value;
	} floats[] = {
	    {"r_getHealth", 42.0f},    {"r_getTurnRate", 360.0f},
	    {"r_getCurrentYaw", 0.0f}, {"r_numSmokeEmitters", 0},
	    {"r_enemyRange", 300.0f},  {"r_enemyRange2D", 300.0f},
	    {"r_canSee", 1.0f},        {"r_travelDistanceBetweenPoints", 50.0f},
	};
	for (const auto& f : floats) {
		EXPECT_NEAR(Var(m, f.var), f.value, 0.01f) << f.var;
	}
	EXPECT_EQ(entityVar("r_getEnemy"), number);
	EXPECT_EQ(entityVar("r_getTalkTarget"), number);
	EXPECT_EQ(entityVar("r_findActorsInBounds"), number);
	EXPECT_EQ(m->talkState, TALK_OK);
	EXPECT_EQ(m->move.moveType, MOVETYPE_DEAD) << "the kill came last";
}

// ---- look and focus

TEST_F(EventsTest, LookingAtAnEntityAlignsTheHeadAtOnceForASecond) {
	kuEventMonster* m = Monster("looker");
	kuEventMonster* other = Monster("seen");
	m->Event_LookAtEntity(other, 2.0f);
	EXPECT_EQ(m->focusEntity.GetEntity(), other);
	// Two seconds of focus are counted from now. A new focus also makes the head due to align at
	// once and keeps it aligning for the next 1000 ms.
	EXPECT_EQ(m->focusTime, gameLocal.time + 2000);
	EXPECT_EQ(m->alignHeadTime, gameLocal.time);
	EXPECT_EQ(m->forceAlignHeadTime, gameLocal.time + 1000);
	// the same focus again only lengthens it
	const int align = m->alignHeadTime;
	SetTime(gameLocal.time + 100);
	// The end of the focus is counted anew from this call: with T as the time of the first look, T
	// + 1100 replaces T + 2000. The alignment time is not touched, because the entity is the same
	// one.
	m->Event_LookAtEntity(other, 1.0f);
	EXPECT_EQ(m->alignHeadTime, align);
	EXPECT_EQ(m->focusTime, gameLocal.time + 1000);
	// the monster itself is no focus
	m->Event_LookAtEntity(m, 1.0f);
	EXPECT_EQ(m->focusEntity.GetEntity(), nullptr);
}

TEST_F(EventsTest, WithoutEyeFocusTheMonsterLooksStraightAhead) {
	kuEventMonster* m = Monster("ahead");
	kuEventMonster* other = Monster("aside");
	m->GetPhysics()->SetOrigin(vec3_origin);
	other->GetPhysics()->SetOrigin(kuVec3(0, 200, 0));
	// The other entity stands 90 degrees to the left, so with joint changes allowed the eyes would
	// turn. That they stay at 0 over ten frames shows that the switch overrides the focus.
	m->ProcessEvent(&AI_SetJointMod, 0);
	m->Event_LookAtEntity(other, 5.0f);
	for (int i = 0; i < 10; i++) {
		m->UpdateAnimationControllers();
	}
	EXPECT_NEAR(m->lookAngles.yaw, 0.0f, 1e-3f);
	EXPECT_NEAR(m->eyeAngles.yaw, 0.0f, 1e-3f);
	// with joint changes allowed the head turns toward the entity on the left, the eyes first up to their limit
	m->ProcessEvent(&AI_SetJointMod, 1);
	m->UpdateAnimationControllers();
	// The bearing of 90 degrees is cut to the limit of each part: the eyes stop at 30 and the
	// head's goal at 75. The head itself moves a part of the way per frame, so after one frame its
	// yaw is merely above 0.
	EXPECT_NEAR(m->eyeAngles.yaw, 30.0f, 1e-3f);
	EXPECT_NEAR(m->destLookAngles.yaw, 75.0f, 1e-3f);
	EXPECT_GT(m->lookAngles.yaw, 0.0f);
}

TEST_F(EventsTest, WithFullLookLimitsTheHeadTurnsTheShortWayRound) {
	struct Case {
		const char* limitMin;
		const char* limitMax;
		float expectedYaw;  // after one frame from 170 toward a goal 10 degrees left of straight behind
	};
	// A frame takes the head a tenth of the way. With full limits the way from 170 to -170 is +20
	// through 180, which gives 172. With the default limits the goal is -75 and the difference of
	// -245 gives 145.5, as going through 180 would pass angles the head may not take.
	const std::vector<Case> cases = {
	    // the goal -170 is 20 degrees away through 180
	    {"-180 -180 0", "180 180 0", 172.0f},
	    // the default limits hold the goal at -75 and the head swings back through 0
	    {"-80 -75 0", "80 75 0", 170.0f + (-75.0f - 170.0f) * 0.1f},
	};
	for (const Case& c : cases) {
		const std::string name = std::string("turner ") + c.limitMin;
		kuEventMonster* m = Monster(name.c_str(), {{"look_min", c.limitMin}, {"look_max", c.limitMax}});
		m->GetPhysics()->SetOrigin(vec3_origin);
		const kuVec3 eye = m->GetEyePosition();
		// The spot lies 200 units out at a bearing of -170 degrees and at the height of the eyes,
		// so the pitch stays out of the result.
		const float rad = -170.0f * kuMath::M_DEG2RAD;
		kuProbeEntity* spot =
		    Spawn<kuProbeEntity>((name + " spot").c_str(),
		                         kuBounds(kuVec3(-1, -1, -1), kuVec3(1, 1, 1))
		                             .Translate(kuVec3(cosf(rad) * 200.0f, sinf(rad) * 200.0f, eye.z)),
		                         0, false);
		m->lookAngles.yaw = 170.0f;
		m->Event_LookAtEntity(spot, 5.0f);
		m->UpdateAnimationControllers();
		EXPECT_NEAR(m->lookAngles.yaw, c.expectedYaw, 1e-2f) << c.limitMin;
		// the eyes lead the head by as much as they may
		EXPECT_NEAR(m->eyeAngles.yaw, -30.0f, 1e-3f) << c.limitMin;
	}
}

TEST_F(EventsTest, AVanishedFocusLeavesTheGazeWhereItWas) {
	kuEventMonster* m = Monster("watcher");
	m->GetPhysics()->SetOrigin(vec3_origin);
	const kuVec3 eye = m->GetEyePosition();
	kuProbeEntity* spot = Spawn<kuProbeEntity>(
	    "spot", kuBounds(kuVec3(-1, -1, -1), kuVec3(1, 1, 1)).Translate(kuVec3(0, 200, eye.z)), 0, false);
	m->Event_LookAtEntity(spot, 5.0f);
	for (int i = 0; i < 5; i++) {
		m->UpdateAnimationControllers();
	}
	const kuAngles before = m->destLookAngles;
	EXPECT_GT(before.yaw, 0.0f);
	// Deleting the entity also empties the monster's reference to it, as the last check shows, so
	// later frames work from the remembered position instead of the entity.
	delete spot;
	for (int i = 0; i < 5; i++) {
		m->UpdateAnimationControllers();
	}
	// the smoothed focus point stays, so the goal only follows it further along
	EXPECT_GT(m->destLookAngles.yaw, 0.0f);
	EXPECT_EQ(m->focusEntity.GetEntity(), nullptr);
}

// Frame by frame against the reference: the eyes within their limits and the head at its random times, the
// eyes at their limits turning the head at once, the head's own limits up and to the side, the short way round
// with full limits, a forced alignment renewing the goal each frame, and a focus that vanishes.
TEST_F(EventsTest, TheHeadAndEyesFollowTheReferenceFrameByFrame) {
	// Start values of one run. They are set on the monster and also written into the model's
	// input, so a new column has to be handed to both sides to have the same effect.
	struct Case {
		const char* what;
		float yaw;      // the monster's facing
		float bearing;  // of the focus from the facing
		float height;   // of the focus over the eyes
		kuVec3 step;    // the focus's move each frame
		float lookYaw;  // the head's yaw at the start
		int forceMs;    // forced alignment for this long from the start
		int gone;       // the frame from which the focus is gone, -1 never
		bool full;      // the head's limits -180..180, else the default ones
		bool atOnce;    // the head starts turning within three frames
	};
	const Case cases[] = {
	    {"within the eye limits", 30, 20, 0, kuVec3(0, 0, 0), 0, 0, -1, false, false},
	    {"beyond the eye limits", 30, 60, 0, kuVec3(0, 0, 0), 0, 0, -1, false, true},
	    {"beyond the head's limits, above", -45, 120, 400, kuVec3(0, 0, 0), 0, 0, -1, false, true},
	    {"the short way round", 0, -170, 0, kuVec3(0, 0, 0), 170, 0, -1, true, true},
	    {"the short way round the other way", 0, 170, 0, kuVec3(0, 0, 0), -170, 0, -1, true, true},
	    {"forced alignment on a moving focus", 90, 10, -30, kuVec3(0, 4, 0), 0, 400, -1, false, true},
	    {"a focus that vanishes", 10, 15, 20, kuVec3(0, 6, 1), 0, 0, 20, false, false},
	};
	// The 90 frames cover 1440 ms, enough to pass the head's first alignment time at 500 ms: frame
	// 31 is at 496 ms and frame 32 at 512 ms. The focus lasts 10 seconds, so it does not run out
	// during a case.
	const int tick = 16, frames = 90, start = 2000, seed = 4321;
	int n = 0;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		const std::string name = "focuser" + std::to_string(n++);
		kuEventMonster* m = Monster(name.c_str(), {{"look_min", c.full ? "-180 -180 0" : "-80 -75 0"},
		                                           {"look_max", c.full ? "180 180 0" : "80 75 0"}});
		m->GetPhysics()->SetOrigin(vec3_origin);
		// The facing is set in the yaw and in the view axis together; with one of them left
		// behind, the monster's idea of its facing would contradict the axis its look is measured
		// from.
		m->currentYaw = c.yaw;
		m->viewAxis = kuAngles(0, c.yaw, 0).ToMat3();
		const kuVec3 eye = m->GetEyePosition();
		// The model is given just the height of the eyes, so the comparison holds only if they are
		// straight above the origin.
		ASSERT_FLOAT_EQ(eye.x, 0.0f);
		ASSERT_FLOAT_EQ(eye.y, 0.0f);
		// The bearing is relative to the facing: a yaw of 30 and a bearing of 60 put the focus at
		// 90 degrees in the world, at about 0, 200.
		const float rad = (c.yaw + c.bearing) * kuMath::M_DEG2RAD;
		kuVec3 at(cosf(rad) * 200.0f, sinf(rad) * 200.0f, eye.z + c.height);
		kuProbeEntity* spot =
		    Spawn<kuProbeEntity>((name + " spot").c_str(), kuBounds(kuVec3(-1, -1, -1), kuVec3(1, 1, 1)), 0, false);
		spot->GetPhysics()->SetOrigin(at);

		SetTime(start);
		// The same seed goes to the model, whose draws for the head's waiting times must match the
		// game's one by one.
		gameLocal.random.SetSeed(seed);
		// This must come before the assignments below. Looking at a new entity sets the head to
		// align at once, and the case replaces that with its own times and starting angles.
		m->Event_LookAtEntity(spot, 10.0f);
		m->lookAngles = kuAngles(0, c.lookYaw, 0);
		m->eyeAngles = ang_zero;
		m->destLookAngles = ang_zero;
		m->currentFocusPos = vec3_origin;
		m->alignHeadTime = start + 500;
		m->forceAlignHeadTime = start + c.forceMs;

		std::ostringstream json;
		// Nine significant digits are enough to carry a float through text and back unchanged, so
		// the model starts from the same numbers as the game.
		json.precision(9);
		json << "{\"seed\": " << seed << ", \"tick_ms\": " << tick << ", \"frames\": " << frames
		     << ", \"start_ms\": " << start << ", \"yaw\": " << c.yaw << ", \"eye_z\": " << eye.z << ", \"look_min\": ["
		     << m->lookMin.pitch << ", " << m->lookMin.yaw << ", 0], \"look_max\": [" << m->lookMax.pitch << ", "
		     << m->lookMax.yaw << ", 0], \"eye_min\": [-10, -30, 0], \"eye_max\": [10, 30, 0]"
		     << ", \"eye_focus_rate\": 0.5, \"head_focus_rate\": 0.1, \"focus_align_ms\": 1000, \"look\": [0, "
		     << c.lookYaw << ", 0], \"align_ms\": " << start + 500 << ", \"force_align_ms\": " << start + c.forceMs
		     << ", \"focus\": [" << at.x << ", " << at.y << ", " << at.z << "], \"step\": [" << c.step.x << ", "
		     << c.step.y << ", " << c.step.z << "], \"gone\": " << c.gone << ", \"focus_ms\": " << start + 10000 << "}";
		// The model computes all the frames in one run and prints a row for each. The input can
		// stand between single quotes in the shell because the JSON contains none.
		const std::string model =
		    kuPythonTool::Shell("/usr/bin/python3 tools/monster_look_model.py '" + json.str() + "'");
		std::istringstream rows(model);

		bool turnedEarly = false;
		for (int frame = 0; frame < frames; frame++) {
			if (frame == c.gone) {
				// The pointer is cleared along with the entity, so the moves further down skip it
				// and the delete at the end of the case has nothing left to do.
				delete spot;
				spot = nullptr;
			}
			m->UpdateAnimationControllers();
			std::string line;
			ASSERT_TRUE(std::getline(rows, line)) << "frame " << frame << ": " << model;
			std::istringstream fields(line);
			int time = 0, align = 0, rseed = 0;
			float lp = 0, ly = 0, ep = 0, ey = 0, dp = 0, dy = 0;
			// A row holds the time, then pitch and yaw of the head, of the eyes and of the head's
			// goal, then the next alignment time and the generator's seed. The time is asserted
			// first, since rows that are out of step would make the other comparisons meaningless.
			fields >> time >> lp >> ly >> ep >> ey >> dp >> dy >> align >> rseed;
			ASSERT_EQ(time, gameLocal.time);
			EXPECT_NEAR(m->lookAngles.pitch, lp, 0.01f) << "frame " << frame;
			EXPECT_NEAR(m->lookAngles.yaw, ly, 0.01f) << "frame " << frame;
			EXPECT_NEAR(m->eyeAngles.pitch, ep, 0.01f) << "frame " << frame;
			EXPECT_NEAR(m->eyeAngles.yaw, ey, 0.01f) << "frame " << frame;
			EXPECT_NEAR(m->destLookAngles.pitch, dp, 0.01f) << "frame " << frame;
			EXPECT_NEAR(m->destLookAngles.yaw, dy, 0.01f) << "frame " << frame;
			EXPECT_EQ(m->alignHeadTime, align) << "frame " << frame;
			// Equal seeds mean that the game has drawn as often as the model up to this frame. An
			// extra or missing draw shows here at once, even while the angles still agree.
			EXPECT_EQ(gameLocal.random.GetSeed(), rseed) << "frame " << frame << ": the same draws";
			// Notes a head that has moved more than half a degree within the first three frames,
			// long before the alignment time at 500 ms.
			turnedEarly = turnedEarly || (frame < 3 && fabsf(m->lookAngles.yaw - c.lookYaw) > 0.5f);
			SetTime(gameLocal.time + tick);
			at += c.step;
			if (spot != nullptr) {
				spot->GetPhysics()->SetOrigin(at);
			}
		}
		// the head waits for its time while the eyes can take the turn, unless forced
		EXPECT_EQ(turnedEarly, c.atOnce);
		// Removes this case's focus from the world before the next one starts. Deleting a null
		// pointer does nothing, which covers the case where the focus has already vanished.
		delete spot;
	}
}

// ---- the thrower

class ThrowTest : public EventsTest {
protected:
	// Spawns the thrower with its own class and not as a kuEventMonster, so tests can use just
	// what that class makes public.
	kuAI_Vessra* Thrower() {
		kuDict args = *gameLocal.FindEntityDefDict("monster_test_thrower", false);
		args.Set("classname", "monster_test_thrower");
		args.Set("name", "thrower");
		args.Set("gravityDir", "0 0 0");
		args.Set("neverDormant", "1");
		return static_cast<kuAI_Vessra*>(gameLocal.SpawnEntityType(kuAI_Vessra::Type, &args));
	}
	kuMoveable* Crate(const char* name, const kuVec3& origin) {
		kuDict args = *gameLocal.FindEntityDefDict("moveable_test_crate", false);
		args.Set("classname", "moveable_test_crate");
		args.Set("name", name);
		// The place is given as a spawn key, written with two decimals, so the crate starts out
		// there and is not moved afterwards.
		args.Set("origin", origin.ToString(2));
		return static_cast<kuMoveable*>(gameLocal.SpawnEntityType(kuMoveable::Type, &args));
	}
};

TEST_F(ThrowTest, TheChoiceSkipsObjectsBehindTheMonsterAndNearTheEnemysEyes) {
	kuAI_Vessra* thrower = Thrower();
	ASSERT_NE(thrower, nullptr);
	kuEventMonster* target = Monster("victim", {{"team", "2"}});
	thrower->GetPhysics()->SetOrigin(vec3_origin);
	target->GetPhysics()->SetOrigin(kuVec3(400, 0, 60));
	thrower->Event_SetEnemy(target);
	ASSERT_EQ(thrower->GetEnemy(), target);
	const kuVec3 mins(-512, -512, -64);
	const kuVec3 maxs(512, 512, 128);
	// a throw of 1000 units a second reaches the enemy 400 units away under the gravity of 1066
	kuMoveable* behind = Crate("behind", kuVec3(-64, 0, 40));
	kuMoveable* nearEyes = Crate("near", kuVec3(380, 0, 60));
	ASSERT_NE(behind, nullptr);
	ASSERT_NE(nearEyes, nullptr);
	// Repeated because the search may start at a different entry each time, and one call could
	// miss the object that is wrongly accepted.
	for (int draw = 0; draw < 4; draw++) {
		EXPECT_EQ(thrower->ChooseObjectToThrow(mins, maxs, 1000, 100, 0), nullptr) << draw;
	}
	// Straight to the side, neither behind the monster nor close to the enemy, so it is the one
	// candidate of the three.
	kuMoveable* aside = Crate("aside", kuVec3(0, 96, 40));
	ASSERT_NE(aside, nullptr);
	// whichever entry the search starts at, it visits every one
	for (int draw = 0; draw < 4; draw++) {
		EXPECT_EQ(thrower->ChooseObjectToThrow(mins, maxs, 1000, 100, 0), aside) << draw;
	}
	// Hiding the crate leaves it in place, so the null answer comes from its being hidden and not
	// from its position.
	aside->Hide();
	EXPECT_EQ(thrower->ChooseObjectToThrow(mins, maxs, 1000, 100, 0), nullptr);
	// The enemy is dropped before the crate is shown again. The only usable object is back, so the
	// refusal that follows is due to the missing enemy.
	thrower->Event_ClearEnemy();
	aside->Show();
	EXPECT_EQ(thrower->ChooseObjectToThrow(mins, maxs, 1000, 100, 0), nullptr);
}

TEST_F(EventsTest, WithoutAnEnemyTheThrowerSendsTheObjectAlongItsFacing) {
	kuDict args = *gameLocal.FindEntityDefDict("monster_test_thrower", false);
	args.Set("classname", "monster_test_thrower");
	args.Set("name", "thrower");
	args.Set("gravityDir", "0 0 0");
	// A facing along the y axis: the throw is then expected to go that way, and code that used the
	// world's x axis would be found out.
	args.Set("angle", "90");
	auto* thrower = static_cast<kuAI_Vessra*>(gameLocal.SpawnEntityType(kuAI_Vessra::Type, &args));
	ASSERT_NE(thrower, nullptr);
	kuDict crateArgs = *gameLocal.FindEntityDefDict("moveable_test_crate", false);
	crateArgs.Set("classname", "moveable_test_crate");
	crateArgs.Set("name", "crate");
	crateArgs.Set("origin", "0 64 16");
	auto* crate = static_cast<kuMoveable*>(gameLocal.SpawnEntityType(kuMoveable::Type, &crateArgs));
	ASSERT_NE(crate, nullptr);
	// The crate lies well inside the box, yet nothing is chosen without an enemy. Throwing takes
	// the crate directly and so still works.
	EXPECT_EQ(thrower->ChooseObjectToThrow(kuVec3(-128, -128, -64), kuVec3(128, 128, 64), 400, 0, 0), nullptr);
	thrower->ThrowObjectAtEnemy(crate, 400.0f);
	const kuVec3 v = crate->GetPhysics()->GetLinearVelocity();
	// The first row of the view axis is the forward direction, so with the angle of 90 the crate
	// should leave at about 0 400 0.
	const kuVec3 facing = thrower->viewAxis[0] * 400.0f;
	EXPECT_NEAR(v.x, facing.x, 1e-2f);
	EXPECT_NEAR(v.y, facing.y, 1e-2f);
	EXPECT_NEAR(v.z, facing.z, 1e-2f);
	EXPECT_TRUE(crate->DamageEnabled());
}

TEST_F(EventsTest, AHomingLaunchGivesTheMissileTheEnemyAndItsPositionToSeek) {
	// The key replaces the plain projectile of the ranged monster's definition with the homing one
	// defined at the top, so the launch can hand over its target.
	kuEventMonster* m = Monster("launcher", {{"def_projectile", "projectile_test_homing"}}, "monster_test_ranged");
	kuEventMonster* target = Monster("goal", {{"team", "2"}});
	m->GetPhysics()->SetOrigin(vec3_origin);
	target->GetPhysics()->SetOrigin(kuVec3(500, 40, 0));
	m->Event_SetEnemy(target);
	testCommon.Clear();
	m->ProcessEvent(&AI_LaunchHomingMissile);
	// The first warning is read just when the check fails, and then the list has at least one
	// entry.
	EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];
	const int num = ReturnedEntity();
	ASSERT_GT(num, 0);
	kuEntity* ent = gameLocal.entities[num - 1];
	ASSERT_TRUE(ent != nullptr && ent->IsType(kuHomingProjectile::Type));
	auto* missile = static_cast<kuHomingProjectile*>(ent);
	EXPECT_TRUE(missile->IsLaunched());
	EXPECT_EQ(missile->GetEnemy(), target);
	// The position to seek is the enemy's origin at the launch. The sideways 40 makes sure that it
	// is the real position and not merely a point straight ahead.
	EXPECT_EQ(missile->GetSeekPosition(), kuVec3(500, 40, 0));
}

}  // namespace
namespace {

// A ragdoll started where the monster stands falls under its weight from the first step, whether or not it takes
// the animation's velocity, and comes to rest once down.
TEST_F(EventsTest, AStartedRagdollFallsFromWhereTheMonsterStood) {
	for (const char* velocityTime : {"0", "100"}) {
		SCOPED_TRACE(velocityTime);
		const std::string name = std::string("faller") + velocityTime;
		kuEventMonster* m = Monster(name.c_str(), {{"ragdoll", "actor_test"}, {"velocityTime", velocityTime}});
		m->GetPhysics()->SetOrigin(vec3_origin);
		m->Present();
		const jointHandle_t head = m->GetAnimator()->GetJointHandle("head");
		kuVec3 standing, now;
		kuMat3 axis;
		// Taken before the ragdoll starts, since afterwards the joints follow the falling body and
		// the standing height of the head can no longer be asked for.
		m->GetJointWorldTransform(head, gameLocal.time, standing, axis);
		ASSERT_TRUE(m->StartRagdoll());
		// Asked for after the start, so that it is the physics the monster uses as a ragdoll and
		// not the one it stood with.
		const kuPhysics* figure = m->GetPhysics();
		const float start = figure->GetOrigin().z;
		gameLocal.previousTime = gameLocal.time;
		gameLocal.time += 16;
		gameLocal.slowTimeGroup.time = gameLocal.time;
		m->Think();
		EXPECT_LT(figure->GetOrigin().z, start) << "the first step falls";
		EXPECT_FALSE(figure->IsAtRest());
		// Allows up to 60 further frames, a little under a second, and stops early once the figure
		// is at rest. A figure that keeps twitching runs out of frames and fails the last check.
		for (int i = 0; i < 60 && !figure->IsAtRest(); i++) {
			gameLocal.previousTime = gameLocal.time;
			gameLocal.time += 16;
			gameLocal.slowTimeGroup.time = gameLocal.time;
			m->Think();
		}
		m->GetJointWorldTransform(head, gameLocal.time, now, axis);
		// The joint is read from the animated model and not from the physics, so this also shows
		// that the visible body follows the figure down by more than 50 units.
		EXPECT_LT(now.z, standing.z - 50.0f) << "the head has come down with the body";
		EXPECT_TRUE(figure->IsAtRest()) << "and lies still";
	}
}

}  // namespace
