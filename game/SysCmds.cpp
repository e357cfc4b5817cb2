/*
 * Implements the game's console commands: test models, effects and lights, entity listing and
 * spawning, player cheats, script runs, debug lines, chat, and writing live entities back to the
 * map file. Many handlers first fetch the local player and ask CheatsOk, then act on the world
 * through gameLocal. The gameCommands table binds names to handlers; InitConsoleCommands registers
 * its rows and ShutdownConsoleCommands drops them again by their CMD_GAME flag. What must last
 * between calls sits partly in gameLocal (testModel, testFx, lastGUIEnt, lastGUI) and partly here,
 * in the debug line table and the console function counter. D_DrawDebugLines reads the debug line
 * table to draw it.
 */
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "cm/CollisionModel.h"
#include "framework/Common.h"
#include "framework/console/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclPDA.h"
#include "game/Class.h"
#include "game/GameEdit.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/ViewNotes.h"
#include "game/ai/AAS.h"
#include "game/ai/AI.h"
#include "game/ai/Actor.h"
#include "game/anim/AFEntity.h"
#include "game/anim/Anim.h"
#include "game/anim/Anim_Blend.h"
#include "game/anim/Anim_Testmodel.h"
#include "game/items/Moveable.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "game/weapons/Projectile.h"
#include "game/weapons/Weapon.h"
#include "game/world/Fx.h"
#include "game/world/Light.h"
#include "game/world/Misc.h"
#include "kulib/CmdSystem.h"
#include "kulib/FileSystem.h"
#include "kulib/LangDict.h"
#include "kulib/MapFile.h"
#include "kulib/Str.h"
#include "kulib/math/Math.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/world/TriSurf.h"

namespace {

// ---- the test model ----------------------------------------------------------------

void TestModel_f(const kuCmdArgs& args) {
	// The name is tried as an entity definition, then as a model definition, then as a model file,
	// so a definition hides a file of the same name. Whichever matches ends up in one spawn
	// dictionary for a kuTestModel.
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr || !gameLocal.CheatsOk(true)) {
		return;
	}
	// The old model goes before the argument check, so testModel without a name just clears it.
	// Resetting the pointer keeps the early returns below from leaving it on a deleted entity.
	if (gameLocal.testModel != nullptr) {
		delete gameLocal.testModel;
		gameLocal.testModel = nullptr;
	}
	if (args.Argc() < 2) {
		return;
	}

	kuStr name = args.Argv(1);
	kuDict dict;
	if (const kuDict* entityDef = gameLocal.FindEntityDefDict(name.c_str(), false)) {
		dict = *entityDef;
	} else if (declManager->FindType(DECL_MODELDEF, name.c_str(), false) != nullptr) {
		dict.Set("model", name.c_str());
	} else {
		// a leading '_' names a model made in code, which has no file
		if (name[0] != '_') {
			name.DefaultFileExtension(".ase");
		}
		// A name that yields no model ends here, before anything is spawned; the previous test
		// model is already gone by then.
		if (renderModelManager->CheckModel(name.c_str()) == nullptr) {
			gameLocal.Printf("Can't register model\n");
			return;
		}
		dict.Set("model", name.c_str());
	}

	// The spot lies 100 units along the full view direction, pitch included, so looking up or down
	// puts the model above or below the player's origin.
	const kuVec3 origin = player->GetPhysics()->GetOrigin() + player->viewAngles.ToForward() * 100.0f;
	dict.Set("origin", origin.ToString());
	// Half a turn from the player's yaw makes the model face back at the player. The sum is not
	// wrapped: yaw 90 gives 270, yaw 270 gives 450.
	dict.Set("angle", va("%f", player->viewAngles.yaw + 180.0f));
	gameLocal.CacheDictionaryMedia(&dict);
	kuEntity* ent = gameLocal.SpawnEntityType(kuTestModel::Type, &dict);
	gameLocal.testModel = ent;
	if (ent != nullptr) {
		// The negated game time in seconds: at 12500 ms the parm is -12.5, the same value
		// testShaderParm sets for the word "time".
		ent->SetShaderParm(4, gameLocal.time * -0.001f);
	}
}

// The current test model, or null after the message of the commands that need one.
kuTestModel* CurrentTestModel(const char* missing) {
	kuEntity* ent = gameLocal.testModel;
	// gameLocal.testModel is read as a plain kuEntity; this type test is what makes the cast below
	// valid.
	if (ent == nullptr || !ent->IsType(kuTestModel::Type)) {
		gameLocal.Printf("%s", missing);
		return nullptr;
	}
	return static_cast<kuTestModel*>(ent);
}

// With a name it sets that skin on the test model, without one it passes null, which takes the
// skin off. Any entity held in testModel will do here, as SetSkin needs no kuTestModel.
void TestSkin_f(const kuCmdArgs& args) {
	if (gameLocal.GetLocalPlayer() == nullptr || !gameLocal.CheatsOk(true)) {
		return;
	}
	kuEntity* ent = gameLocal.testModel;
	if (ent == nullptr) {
		common->Printf("No active testModel\n");
		return;
	}
	if (args.Argc() > 1) {
		ent->SetSkin(declManager->FindSkin(args.Argv(1)));
	} else {
		common->Printf("removing testSkin.\n");
		ent->SetSkin(nullptr);
	}
}

// Sets one shader parm of the test model by its index. The index must lie between 0 and
// MAX_ENTITY_SHADER_PARMS - 1; a text that is no number reads as 0 through atoi and so addresses
// parm 0.
void TestShaderParm_f(const kuCmdArgs& args) {
	if (gameLocal.GetLocalPlayer() == nullptr || !gameLocal.CheatsOk(true)) {
		return;
	}
	kuEntity* ent = gameLocal.testModel;
	if (ent == nullptr) {
		common->Printf("No active testModel\n");
		return;
	}
	if (args.Argc() != 3) {
		common->Printf("USAGE: testShaderParm <parmNum> <float | \"time\">\n");
		return;
	}
	const int parm = atoi(args.Argv(1));
	if (parm < 0 || parm >= MAX_ENTITY_SHADER_PARMS) {
		common->Printf("parmNum %i out of range\n", parm);
		return;
	}
	// The word "time", in any case, stands for the negated game time in seconds, so 4000 ms gives
	// -4. Other texts go through atof, which yields 0 for a word that is no number.
	const float value =
	    kuStr::Icmp(args.Argv(2), "time") == 0 ? gameLocal.time * -0.001f : static_cast<float>(atof(args.Argv(2)));
	ent->SetShaderParm(parm, value);
}

// Gives up the pointer without deleting the entity. TestModel_f then no longer finds it to delete,
// so the model stays in the level and the next testModel puts another one beside it.
void KeepTestModel_f(const kuCmdArgs&) {
	kuEntity* ent = gameLocal.testModel;
	if (ent == nullptr) {
		gameLocal.Printf("No active testModel.\n");
		return;
	}
	gameLocal.Printf("modelDef %p kept\n", static_cast<void*>(ent->GetRenderEntity()->hModel));
	gameLocal.testModel = nullptr;
}

void TestParticleStopTime_f(const kuCmdArgs&) {
	kuEntity* ent = gameLocal.testModel;
	if (ent == nullptr) {
		gameLocal.Printf("No testModel active.\n");
		return;
	}
	// The game time in seconds, positive here where parm 4 gets it negated: at 12500 ms the parm
	// becomes 12.5.
	ent->SetShaderParm(8, gameLocal.time * 0.001f);
	ent->UpdateVisuals();
}

// A test-model command that the model itself carries out, or "No testModel active." without one.
template <void (kuTestModel::*Step)(const kuCmdArgs&)>
void TestModelStep_f(const kuCmdArgs& args) {
	// The member to call is a template argument, so each instantiation is a plain function whose
	// address fits the command table, and nextAnim, prevAnim and the others need no wrapper of
	// their own.
	if (kuTestModel* model = CurrentTestModel("No testModel active.\n")) {
		(model->*Step)(args);
	}
}

// ---- entity listings ---------------------------------------------------------------

void Cmd_EntityList_f(const kuCmdArgs& args) {
	// The arguments are joined and the blanks between them dropped, so a pattern typed in pieces
	// acts as one filter: "mon ster" filters as "monster".
	kuStr match = args.Args(1, -1, false);
	match.Replace(" ", "");
	gameLocal.Printf("%-4s  %-20s %-20s %s\n", " Num", "EntityDef", "Class", "Name");
	gameLocal.Printf("--------------------------------------------------------------------\n");
	int count = 0;
	size_t size = 0;
	// Goes through the slot array rather than the spawned list, so the output is in the order of
	// the entity numbers; empty slots are skipped.
	for (int e = 0; e < MAX_GENTITIES; e++) {
		const kuEntity* check = gameLocal.entities[e];
		if (check == nullptr || !kuStr::Filter(match.c_str(), check->GetName(), true)) {
			continue;
		}
		gameLocal.Printf("%4i: %-20s %-20s %s\n", e, check->GetEntityDefName(), check->GetClassname(),
		                 check->GetName());
		count++;
		size += check->spawnArgs.Allocated();
	}
	gameLocal.Printf("...%d entities\n...%zu bytes of spawnargs\n", count, size);
}

// Follows the activeNode links, so the order is that of the active list and not of the entity
// numbers. A '-' after the colon marks an entity that is on the list but dormant.
void Cmd_ActiveEntityList_f(const kuCmdArgs&) {
	gameLocal.Printf("%-4s  %-20s %-20s %s\n", " Num", "EntityDef", "Class", "Name");
	gameLocal.Printf("--------------------------------------------------------------------\n");
	int count = 0;
	for (kuEntity* check = gameLocal.activeEntities.Next(); check != nullptr; check = check->activeNode.Next()) {
		const char dormant = check->flags.dormant ? '-' : ' ';
		gameLocal.Printf("%4i:%c%-20s %-20s %s\n", check->entityNumber, dormant, check->GetEntityDefName(),
		                 check->GetClassname(), check->GetName());
		count++;
	}
	gameLocal.Printf("...%d active entities\n", count);
}

// Prints the dictionary the live entity holds now, so a key changed after the spawn, such as the
// "model" that playerModel sets, shows its present value.
void Cmd_ListSpawnArgs_f(const kuCmdArgs& args) {
	const kuEntity* ent = gameLocal.FindEntity(args.Argv(1));
	if (ent == nullptr) {
		gameLocal.Printf("entity not found\n");
		return;
	}
	for (int i = 0; i < ent->spawnArgs.GetNumKeyVals(); i++) {
		const kuKeyValue* kv = ent->spawnArgs.GetKeyVal(i);
		gameLocal.Printf("\"%s\"  ^7\"%s\"\n", kv->GetKey().c_str(), kv->GetValue().c_str());
	}
}

// ---- spawning and changing entities --------------------------------------------------

void Cmd_Spawn_f(const kuCmdArgs& args) {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr || !gameLocal.CheatsOk(false)) {
		return;
	}
	if ((args.Argc() & 1) != 0) {  // the command, the class and whole pairs make an even count
		gameLocal.Printf("usage: spawn classname [key/value pairs]\n");
		return;
	}
	const float yaw = player->viewAngles.yaw;
	kuDict dict;
	dict.Set("classname", args.Argv(1));
	dict.Set("angle", va("%f", yaw + 180.0f));
	// Only the yaw goes into the direction, so the spot is 80 units ahead on the level and 1 unit
	// up, wherever the player looks. At yaw 0 and origin (10, 20, 0) that is (90, 20, 1).
	const kuVec3 org =
	    player->GetPhysics()->GetOrigin() + kuAngles(0.0f, yaw, 0.0f).ToForward() * 80.0f + kuVec3(0.0f, 0.0f, 1.0f);
	dict.Set("origin", org.ToString());
	// The typed pairs come after the defaults, so a typed "origin" or "angle" replaces the value
	// set above. "spawn light light 200" has four arguments: the loop runs once, with i at 2.
	for (int i = 2; i < args.Argc() - 1; i += 2) {
		dict.Set(args.Argv(i), args.Argv(i + 1));
	}
	// as a map's entities are: what the keys name is loaded now, not in the ticks that use it
	gameLocal.CacheDictionaryMedia(&dict);
	gameLocal.SpawnEntityDef(dict);
}

// The entity a cheat command names as its first argument, after the cheat check and the usage for any other
// argument count; null (with the message printed) when the command must do nothing.
kuEntity* CheatCommandEntity(const kuCmdArgs& args, int argc, const char* usage, bool playerCheats) {
	if (gameLocal.GetLocalPlayer() == nullptr || !gameLocal.CheatsOk(playerCheats)) {
		return nullptr;
	}
	// argc counts the command word too: a command with one operand passes 2, one with two operands
	// passes 3.
	if (args.Argc() != argc) {
		gameLocal.Printf("%s", usage);
		return nullptr;
	}
	kuEntity* ent = gameLocal.FindEntity(args.Argv(1));
	if (ent == nullptr) {
		gameLocal.Printf("entity not found\n");
	}
	return ent;
}

// Deletes the entity at once, where the kill commands post EV_Remove, so ent must not be used
// after the delete.
void Cmd_Remove_f(const kuCmdArgs& args) {
	kuEntity* ent = CheatCommandEntity(args, 2, "usage: remove <name of entity to remove>\n", false);
	if (ent == nullptr) {
		return;
	}
	// the world refuses through its own removal; deleting it would leave the game pointing at nothing
	if (ent == gameLocal.world) {
		ent->ProcessEvent(&EV_Remove);
		return;
	}
	delete ent;
}

// The amount goes through atoi, so 2.7 counts as 2 and a word as 0. The world is passed for the
// first two arguments, where testDamage passes null.
void Cmd_Damage_f(const kuCmdArgs& args) {
	kuEntity* ent = CheatCommandEntity(args, 3, "usage: damage <name of entity to damage> <damage>\n", false);
	if (ent == nullptr) {
		return;
	}
	ent->Damage(gameLocal.world, gameLocal.world, kuVec3(0, 0, 1), "damage_moverCrush",
	            static_cast<float>(atoi(args.Argv(2))), -1);
}

void Cmd_Trigger_f(const kuCmdArgs& args) {
	kuEntity* ent = CheatCommandEntity(args, 2, "usage: trigger <name of entity to trigger>\n", true);
	if (ent == nullptr) {
		return;
	}
	kuPlayer* player = gameLocal.GetLocalPlayer();
	// The order is signal, activate event, guis. ProcessEvent runs the event at once instead of
	// queueing it, so its handler is done before the guis are triggered; the local player goes
	// along as the event's argument.
	ent->Signal(SIGNAL_TRIGGERED);
	ent->ProcessEvent(&EV_Activate, player);
	ent->TriggerGuis();
}

// Only kuActor and classes derived from it are accepted. The state change is posted with no delay
// rather than run in place, so it happens when the event queue is served and not inside this
// command.
void Cmd_SetActorState_f(const kuCmdArgs& args) {
	if (args.Argc() != 3) {
		gameLocal.Printf("usage: setActorState <entity name> <state>\n");
		return;
	}
	kuEntity* ent = gameLocal.FindEntity(args.Argv(1));
	if (ent == nullptr) {
		gameLocal.Printf("entity not found\n");
		return;
	}
	if (!ent->IsType(kuActor::Type)) {
		gameLocal.Printf("entity not an actor\n");
		return;
	}
	ent->PostEventMS(&AI_SetState, 0, args.Argv(2));
}

// Posts the removal of every entity of the class (or a derived one) not named among the arguments.
void KillEntities(const kuCmdArgs& args, const kuTypeInfo& superClass) {
	if (gameLocal.GetLocalPlayer() == nullptr || !gameLocal.CheatsOk(false)) {
		return;
	}
	// The arguments name what to spare: "killMonsters guard1 guard2" leaves those two entities
	// alone and removes the others.
	kuList<kuStr> ignore;
	for (int i = 1; i < args.Argc(); i++) {
		ignore.Append(args.Argv(i));
	}
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		if (!ent->IsType(superClass)) {
			continue;
		}
		bool spared = false;
		for (int i = 0; i < ignore.Num() && !spared; i++) {
			spared = ignore[i] == ent->GetName();
		}
		if (!spared) {
			// Posted, not deleted: the entity has to stay linked while the loop goes on through
			// its spawnNode, and a delete here would cut the chain.
			ent->PostEventMS(&EV_Remove, 0);
		}
	}
}

// Projectiles go as well, so shots still in flight vanish together with the monsters. The
// arguments are handed to both calls, so a projectile can be spared by name too.
void Cmd_KillMonsters_f(const kuCmdArgs& args) {
	KillEntities(args, kuAI::Type);
	KillEntities(args, kuProjectile::Type);
}

void Cmd_KillMovables_f(const kuCmdArgs& args) {
	if (gameLocal.GetLocalPlayer() == nullptr || !gameLocal.CheatsOk(false)) {
		return;
	}
	KillEntities(args, kuMoveable::Type);
}

void Cmd_KillRagdolls_f(const kuCmdArgs& args) {
	// Asked here first so that a refusal ends the command before the two calls below, each of
	// which would ask again. The two classes are the same pair that IsRagdoll tests when saving.
	if (gameLocal.GetLocalPlayer() == nullptr || !gameLocal.CheatsOk(false)) {
		return;
	}
	KillEntities(args, kuAFEntity_Generic::Type);
	KillEntities(args, kuAFEntity_WithAttachedHead::Type);
}

void Cmd_TestFx_f(const kuCmdArgs& args) {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr || !gameLocal.CheatsOk()) {
		return;
	}
	// The previous effect goes before the argument check, so testFx without a name only removes
	// it. Deleting null does nothing, and the reset keeps the early return from leaving a stale
	// pointer.
	delete gameLocal.testFx;
	gameLocal.testFx = nullptr;
	if (args.Argc() < 2) {
		return;
	}
	const kuVec3 offset = player->GetPhysics()->GetOrigin() + player->viewAngles.ToForward() * 100.0f;
	kuDict dict;
	dict.Set("origin", offset.ToString());
	dict.Set("test", "1");
	dict.Set("fx", args.Argv(1));
	gameLocal.CacheDictionaryMedia(&dict);
	gameLocal.testFx = gameLocal.SpawnEntityType(kuEntityFx::Type, &dict);
}

// ---- player cheats and tests ----------------------------------------------------------

void Cmd_God_f(const kuCmdArgs&) {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr || !gameLocal.CheatsOk()) {
		return;
	}
	// Flipped first, so the message reports the new state.
	player->godmode = !player->godmode;
	gameLocal.Printf(player->godmode ? "godmode ON\n" : "godmode OFF\n");
}

void Cmd_Notarget_f(const kuCmdArgs&) {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr || !gameLocal.CheatsOk()) {
		return;
	}
	// This switch is one of the entity's flags, where god mode and noclip are members of the
	// player itself.
	player->flags.notarget = !player->flags.notarget;
	gameLocal.Printf(player->flags.notarget ? "notarget ON\n" : "notarget OFF\n");
}

void Cmd_Noclip_f(const kuCmdArgs&) {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr || !gameLocal.CheatsOk()) {
		return;
	}
	player->noclip = !player->noclip;
	gameLocal.Printf(player->noclip ? "noclip ON\n" : "noclip OFF\n");
}

// Only the pitch is levelled; yaw and roll stay, so the player keeps facing the same way. It asks
// for no cheats, and its table row has no CMD_CHEAT either.
void Cmd_CenterView_f(const kuCmdArgs&) {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr) {
		return;
	}
	kuAngles ang = player->viewAngles;
	ang.pitch = 0.0f;
	player->SetViewAngles(ang);
}

void Cmd_SetViewpos_f(const kuCmdArgs& args) {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr || !gameLocal.CheatsOk()) {
		return;
	}
	// The count includes the command word: 4 means x, y and z with yaw 0, and 5 adds the yaw.
	if (args.Argc() != 4 && args.Argc() != 5) {
		gameLocal.Printf("usage: setviewpos <x> <y> <z> <yaw>\n");
		return;
	}
	kuVec3 origin;
	for (int i = 0; i < 3; i++) {
		origin[i] = static_cast<float>(atof(args.Argv(i + 1)));
	}
	const kuAngles angles(0.0f, args.Argc() == 5 ? static_cast<float>(atof(args.Argv(4))) : 0.0f, 0.0f);
	// The typed z is the height of the eyes, as getviewpos prints it, while Teleport takes the
	// origin, so the view height comes off. With a view height of 68, a typed z of 100 gives 100 -
	// 67.75 = 32.25; the quarter unit puts the player slightly higher than an exact conversion
	// would.
	origin.z -= pm_normalviewheight.GetFloat() - 0.25f;
	player->Teleport(origin, angles, nullptr);
}

void Cmd_GetViewpos_f(const kuCmdArgs&) {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr) {
		return;
	}
	kuVec3 origin;
	kuMat3 axis;
	// A player that has no render view yet is asked for its view position directly, so the command
	// answers in both cases.
	if (const renderView_s* view = player->GetRenderView()) {
		origin = view->viewOrigin;
		axis = view->viewAxis;
	} else {
		player->GetViewPos(origin, axis);
	}
	// Row 0 of the axis is the forward direction, so its yaw is the heading that setviewpos takes
	// as its fourth value.
	gameLocal.Printf("(%s) %.1f\n", origin.ToString(), axis[0].ToYaw());
}

// A developer's aid for fights: turns the local player's view onto the centre of the named entity, then says what
// a shot fired now would meet (a script test aims with it and fires with the mouse). Prints the entity's health,
// where it is and how far, the rounds in the player's clip and beside it, what the line of fire meets first and the
// game time.
void Cmd_AimAt_f(const kuCmdArgs& args) {
	kuEntity* ent = CheatCommandEntity(args, 2, "usage: aimAt <name of entity to aim at>\n", true);
	if (ent == nullptr) {
		return;
	}
	kuPlayer* player = gameLocal.GetLocalPlayer();
	kuVec3 eye;
	kuMat3 axis;
	player->GetViewPos(eye, axis);
	// The centre of the absolute bounds and not the origin, which may lie at the edge of the body,
	// for instance at its feet.
	const kuVec3 centre = ent->GetPhysics()->GetAbsBounds().GetCenter();
	const kuVec3 dir = centre - eye;
	// Within one unit of the eye the direction is too short to give a meaningful angle, so the
	// view is left as it is; the trace and the printed line still follow.
	if (dir.LengthSqr() > 1.0f) {
		kuAngles angles = dir.ToAngles();
		// Brings the angles into the range around zero: a pitch of 350 becomes -10.
		angles.Normalize180();
		player->SetViewAngles(angles);
	}
	// what the player's shots stop at: the world and the posed bodies
	trace_s tr;
	gameLocal.clip.Translation(tr, eye, centre, nullptr, mat3_identity, CONTENTS_SOLID | CONTENTS_RENDERMODEL, player);
	// A fraction below 1 means the trace stopped early, on the target itself or on something else.
	// A full run reached the centre unhindered and counts as the target. Only when hit differs
	// from ent does the text change to "behind", with the world named when the trace gives no
	// entity.
	const kuEntity* hit = tr.fraction < 1.0f ? gameLocal.GetTraceEntity(tr) : ent;
	kuStr line = "in the line of fire";
	if (hit != ent) {
		line = kuStr("behind ") + (hit != nullptr ? hit->GetName() : "the world");
	}
	// Without a weapon both round counts are printed as 0.
	const kuWeapon* weapon = player->weapon.GetEntity();
	gameLocal.Printf("aimAt %s: health %d at (%s), %.1f away, clip %d and %d more, %s, game time %d\n", ent->GetName(),
	                 ent->health, ent->GetPhysics()->GetOrigin().ToString(), dir.Length(),
	                 weapon != nullptr ? weapon->AmmoInClip() : 0, weapon != nullptr ? weapon->AmmoAvailable() : 0,
	                 line.c_str(), gameLocal.time);
}

void Cmd_Teleport_f(const kuCmdArgs& args) {
	kuEntity* ent = CheatCommandEntity(args, 2, "usage: teleport <name of entity to teleport to>\n", true);
	if (ent == nullptr) {
		return;
	}
	kuPlayer* player = gameLocal.GetLocalPlayer();
	// Only the yaw of the entity's axis is taken, so the player arrives upright even at a tilted
	// entity. The entity itself goes along as Teleport's third argument, where setviewpos passes
	// null.
	const kuAngles angles(0.0f, ent->GetPhysics()->GetAxis()[0].ToYaw(), 0.0f);
	player->Teleport(ent->GetPhysics()->GetOrigin(), angles, ent);
}

void Cmd_TestDamage_f(const kuCmdArgs& args) {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr || !gameLocal.CheatsOk()) {
		return;
	}
	if (args.Argc() < 2 || args.Argc() > 3) {
		gameLocal.Printf("usage: testDamage <damageDefName> [angle]\n");
		return;
	}
	// Without an angle the direction stays the zero vector, so the damage comes from no particular
	// side.
	kuVec3 dir(0.0f, 0.0f, 0.0f);
	if (args.Argc() == 3) {
		// Degrees to radians, 0.017453292 being pi / 180: an angle of 90 becomes about 1.5708 and
		// the direction about (0, 1, 0). It is always level, as z stays 0.
		const float angle = static_cast<float>(atof(args.Argv(2))) * 0.017453292f;
		dir = kuVec3(cosf(angle), sinf(angle), 0.0f);
	}
	// full health before and after: the player feels the damage and lives
	player->health = player->inventory.maxHealth;
	player->Damage(nullptr, nullptr, dir, args.Argv(1), 1.0f, -1);
	player->health = player->inventory.maxHealth;
}

void Cmd_TestDeath_f(const kuCmdArgs& args) {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr || !gameLocal.CheatsOk()) {
		return;
	}
	// A fixed direction of 45 degrees on the level, about (0.707, 0.707, 0), used for both the
	// damage and the gibs.
	const float angle = 45.0f * 0.017453292f;
	const kuVec3 dir(cosf(angle), sinf(angle), 0.0f);
	// Set before the damage so that it already holds when the player is hit. This command does not
	// switch it off again.
	g_testDeath.SetBool(true);
	player->Damage(nullptr, nullptr, dir, "damage_triggerhurt_1000", 1.0f, -1);
	// Any further argument, whatever its text, adds the gibs.
	if (args.Argc() >= 2) {
		player->SpawnGibs(dir, "damage_triggerhurt_1000");
	}
}

void Cmd_PlayerModel_f(const kuCmdArgs& args) {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr || !gameLocal.CheatsOk()) {
		return;
	}
	if (args.Argc() < 2) {
		gameLocal.Printf("usage: playerModel <modelname>\n");
		return;
	}
	player->spawnArgs.Set("model", args.Argv(1));
	const kuVec3 pos = player->GetPhysics()->GetOrigin();
	const kuAngles ang = player->viewAngles;
	// Spawning the player again at the same position, with the same view angles, follows the
	// change of "model" in the spawn arguments; the order matters, since a spawn before the Set
	// could not see the new value.
	player->SpawnToPoint(pos, ang);
}

void Cmd_WeaponSplat_f(const kuCmdArgs&) {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr || !gameLocal.CheatsOk()) {
		return;
	}
	// The weapon is an entity of its own, reached through the player's reference; when that gives
	// null the command does nothing.
	if (kuWeapon* weapon = player->weapon.GetEntity()) {
		weapon->BloodSplat(2.0f);
	}
}

void Cmd_TestBoneFx_f(const kuCmdArgs& args) {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr || !gameLocal.CheatsOk()) {
		return;
	}
	if (args.Argc() < 3 || args.Argc() > 4) {
		gameLocal.Printf("usage: testBoneFx <fxName> <boneName>\n");
		return;
	}
	player->StartFxOnBone(args.Argv(1), args.Argv(2));
}

// Works in two ways. With the name of an entity definition it lists the animations of that
// definition's model; without an argument it lists the animation library and adds up the memory of
// the animators of all spawned entities.
void Cmd_ListAnims_f(const kuCmdArgs& args) {
	if (args.Argc() > 1) {
		const kuDict* dict = gameLocal.FindEntityDefDict(args.Argv(1), false);
		if (dict == nullptr) {
			gameLocal.Printf("Entitydef '%s' not found\n", args.Argv(1));
			return;
		}
		// A local animator is enough to read the model's list: no entity is spawned, and it is
		// gone at the end of the block.
		kuAnimator animator;
		animator.SetModel(dict->GetString("model"));
		gameLocal.Printf("----------------\n");
		const int num = animator.NumAnims();
		for (int i = 0; i < num; i++) {
			gameLocal.Printf("%s\n", animator.AnimFullName(i));
		}
		gameLocal.Printf("%d anims\n", num);
		return;
	}
	animationLib.ListAnims();
	size_t size = 0;
	int num = 0;
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		// Entities without an animator give null and are left out of both the sum and the count.
		if (const kuAnimator* animator = ent->GetAnimator()) {
			size += animator->Allocated();
			num++;
		}
	}
	gameLocal.Printf("%zu memory used in %d entity animators\n", size, num);
}

void Cmd_ReloadAnims_f(const kuCmdArgs&) {
	// a cheat only while someone plays
	if (gameLocal.GetLocalPlayer() != nullptr && !gameLocal.CheatsOk(false)) {
		return;
	}
	animationLib.ReloadAnims();
}

// Collects the surfaces of the entity's model that carry an entity GUI, at most maxSurfs; whether any did.
bool FindEntityGUIs(kuEntity* ent, const modelSurface_t** surfaces, int maxSurfs, int& guiSurfaces) {
	guiSurfaces = 0;
	// The whole array is cleared first, so the slots past guiSurfaces are null even after the
	// early return below.
	for (int i = 0; i < maxSurfs; i++) {
		surfaces[i] = nullptr;
	}
	const renderEntity_s* renderEnt = ent->GetRenderEntity();
	if (renderEnt == nullptr || renderEnt->hModel == nullptr) {
		return false;
	}
	const kuRenderModel* model = renderEnt->hModel;
	// The search ends as soon as the array is full, so guiSurfaces never exceeds maxSurfs and
	// further gui surfaces are ignored.
	for (int i = 0; i < model->NumSurfaces() && guiSurfaces < maxSurfs; i++) {
		const modelSurface_t* surf = model->Surface(i);
		if (surf != nullptr && surf->shader != nullptr && surf->shader->GetEntityGui() > 0) {
			surfaces[guiSurfaces++] = surf;
		}
	}
	return guiSurfaces != 0;
}

// Visits one gui surface per call. lastGUIEnt and lastGUI remember the entity and the index of its
// next surface: an entity with two gui surfaces takes two calls, with the indexes 0 and 1, and the
// third call finds 2 >= 2 and moves on to the next entity with a gui key.
void Cmd_NextGUI_f(const kuCmdArgs& args) {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr || !gameLocal.CheatsOk()) {
		return;
	}
	if (args.Argc() != 1) {
		gameLocal.Printf("usage: nextgui\n");
		return;
	}
	const modelSurface_t* surfaces[MAX_RENDERENTITY_GUI];
	int guiSurfaces = 0;
	kuEntity* ent = gameLocal.lastGUIEnt.GetEntity();
	// A new entity is looked for when none is remembered, when the remembered one has no gui
	// surfaces, or when all of them were visited. The search starts just behind the remembered
	// entity, or at the head of the spawned list without one.
	if (ent == nullptr || !FindEntityGUIs(ent, surfaces, MAX_RENDERENTITY_GUI, guiSurfaces) ||
	    gameLocal.lastGUI >= guiSurfaces) {
		ent = ent != nullptr ? ent->spawnNode.Next() : gameLocal.spawnedEntities.Next();
		for (; ent != nullptr; ent = ent->spawnNode.Next()) {
			gameLocal.lastGUIEnt.SetEntity(ent);
			if (ent->spawnArgs.FindKey("gui") != nullptr || ent->spawnArgs.FindKey("gui2") != nullptr ||
			    ent->spawnArgs.FindKey("gui3") != nullptr) {
				gameLocal.lastGUI = 0;
				break;
			}
		}
		if (ent == nullptr) {
			// Forgetting the entity makes the next call begin at the head of the list again.
			gameLocal.lastGUIEnt.SetEntity(nullptr);
			gameLocal.lastGUI = 0;
			gameLocal.Printf("No more gui entities. Starting over...\n");
			return;
		}
	}
	// Asked again because ent may have changed above, which leaves surfaces and guiSurfaces
	// describing another entity. A gui key does not prove that the model has a gui surface; in
	// that case lastGUIEnt stays on this entity, so the next call moves past it.
	if (!FindEntityGUIs(ent, surfaces, MAX_RENDERENTITY_GUI, guiSurfaces)) {
		gameLocal.Printf("Entity \"%s\" has gui properties but no gui surfaces.\n", ent->GetName());
		gameLocal.Printf("Entity \"%s\" has gui properties but no gui surfaces!\n", ent->GetName());
		return;
	}
	gameLocal.Printf("Teleporting to gui entity \"%s\", gui #%d.\n", ent->GetName(), gameLocal.lastGUI);
	// The index advances before the geometry check below, so a surface that fails the check is not
	// tried again by the next call.
	const int surfNum = gameLocal.lastGUI++;
	const srfTriangles_t* geom = surfaces[surfNum]->geometry;
	// three indexes make the first triangle; fewer are no geometry to face
	if (geom == nullptr || geom->numIndexes < 3 || geom->verts == nullptr) {
		gameLocal.Printf("Entity \"%s\" has gui surface %d without geometry!\n", ent->GetName(), surfNum);
		return;
	}
	const kuVec3& p = geom->verts[geom->indexes[0]].xyz;
	const kuVec3& q = geom->verts[geom->indexes[1]].xyz;
	const kuVec3& r = geom->verts[geom->indexes[2]].xyz;
	// The cross product of two edges that meet in q is at right angles to the triangle. With p (1,
	// 0, 0), q (0, 0, 0) and r (0, 1, 0) it is (0, 0, 1).
	kuVec3 normal = (p - q).Cross(r - q);
	const float sqrLength = normal.LengthSqr();
	// Scales the normal to length 1. A triangle without area would mean a division by zero; the
	// factor 1e30 replaces it and leaves a zero normal at zero.
	normal *= sqrLength > kuMath::FLT_SMALLEST_NON_DENORMAL ? 1.0f / sqrtf(sqrLength) : 1e30f;
	const renderEntity_s* renderEnt = ent->GetRenderEntity();
	kuVec3 center = geom->bounds.GetCenter();
	// From model space to the world: the centre is turned by the entity's axis and moved by its
	// origin. The normal is a direction, so it is turned but not moved.
	kuVec3 origin = renderEnt->origin + center * renderEnt->axis;
	normal = normal * renderEnt->axis;
	// 32 units out from the surface, then down by the eye height, so that the player's eyes and
	// not the feet are level with the middle of the gui.
	origin += normal * 32.0f;
	origin.z -= player->EyeHeight();
	// Turned round, the normal points from the player to the gui, which is the way to look.
	normal = -normal;
	const kuAngles angles = normal.ToAngles();
	// The spot is computed without regard to floors and walls, and noclip lets the player stay
	// there. It remains on after the command.
	player->noclip = true;
	player->Teleport(origin, angles, nullptr);
}

// ---- script and save ------------------------------------------------------------------

int consoleFunctionCount = 0;  // numbers the console's functions for the whole run

void Cmd_Script_f(const kuCmdArgs& args) {
	if (!gameLocal.CheatsOk()) {
		return;
	}
	// The counter goes up even when the text does not compile, so no two calls in a run use the
	// same function name.
	const kuStr funcname = va("ConsoleFunction_%d", consoleFunctionCount++);
	// The typed line becomes the body of a function: for the first call, "script sys.wait(1)"
	// compiles as void ConsoleFunction_0() {sys.wait(1);}. The added semicolon lets the line be
	// typed without one.
	const kuStr text = va("void %s() {%s;}\n", funcname.c_str(), args.Args(1, -1, false));
	if (!gameLocal.program.CompileText(kuProgram::CONSOLE_SOURCE, text.c_str(), true)) {
		return;
	}
	const function_t* func = gameLocal.program.FindFunction(funcname.c_str());
	if (func == nullptr) {
		return;
	}
	// Hands the program every spawned entity under its name before the thread starts, so that the
	// script line can refer to entities by name.
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		gameLocal.program.SetEntity(ent->GetName(), ent);
	}
	kuThread* thread = new kuThread(func);
	thread->Start();
}

void Cmd_TestSave_f(const kuCmdArgs&) {
	kuFile* f = kuLib::fileSystem->OpenFileWrite("test.sav", "fs_savepath");
	if (f == nullptr) {
		return;
	}
	// the writer's close writes the save's strings: they go beside the state
	kuFile* strings = kuLib::fileSystem->OpenFileWrite("test.sav.strings", "fs_savepath");
	// Both files have to stay open until the call returns, as the save is written to them; they
	// are closed here because they were opened here.
	gameLocal.SaveGame(f, strings);
	if (strings != nullptr) {
		kuLib::fileSystem->CloseFile(strings);
	}
	kuLib::fileSystem->CloseFile(f);
}

// ---- chat ---------------------------------------------------------------------------

void Cmd_Say(bool team, const kuCmdArgs& args) {
	const char* cmd = team ? "sayTeam" : "say";
	if (!common->IsMultiplayer()) {
		gameLocal.Printf("%s can only be used in a multiplayer game\n", cmd);
		return;
	}
	if (args.Argc() < 2) {
		gameLocal.Printf("usage: %s <text>\n", cmd);
		return;
	}
	kuStr text = args.Args();
	if (text.Length() == 0) {
		return;
	}
	// One trailing line break is cut off. The length test above has made sure that there is a last
	// character to look at.
	if (text[text.Length() - 1] == '\n') {
		text = text.Left(text.Length() - 1);
	}
	const int localClient = gameLocal.GetLocalClientNum();
	kuLobbyBase* lobby = session != nullptr ? session->GetActingGameStateLobbyBase() : nullptr;
	// The client number is tested against both ends before it indexes clientLobbyUsers. Without a
	// lobby, or with a number out of range, the name is empty and the message still goes its way.
	const char* name = lobby != nullptr && localClient >= 0 && localClient < MAX_CLIENTS
	                       ? lobby->GetLobbyUserName(gameLocal.clientLobbyUsers[localClient])
	                       : "";
	// In flag based games a team message starts with the speaker's location: "need help" said in a
	// place called Lobby becomes "[Lobby] need help". The client number serves as an index into
	// the entities, and the type test guards the cast. A spot without a location entity leaves the
	// text as it is.
	if (team && gameLocal.mpGame.IsGametypeFlagBased()) {
		kuEntity* ent = localClient >= 0 && localClient < MAX_CLIENTS ? gameLocal.entities[localClient] : nullptr;
		if (ent != nullptr && ent->IsType(kuPlayer::Type)) {
			if (kuLocationEntity* where = gameLocal.LocationForPoint(static_cast<kuPlayer*>(ent)->GetEyePosition())) {
				text = kuStr("[") + where->GetLocation() + "] " + text;
			}
		}
	}
	// A client does not show its own message here but sends it to the host; otherwise the message
	// is processed directly. The name is written before the text, and a reader must take them in
	// that order. The kind of message, not its content, tells team chat from general chat. Without
	// a lobby the packed message goes nowhere.
	if (common->IsClient()) {
		byte buffer[256];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		msg.WriteString(name, -1, true);
		msg.WriteString(text.c_str(), -1, false);
		if (lobby != nullptr) {
			lobby->SendReliableToHost(team ? GAME_RELIABLE_MESSAGE_TCHAT : GAME_RELIABLE_MESSAGE_CHAT, msg);
		}
	} else {
		gameLocal.mpGame.ProcessChatMessage(localClient, team, name, text.c_str(), nullptr);
	}
}

// Cmd_Say needs a team flag that a table row cannot pass, so each of the two commands has its own
// wrapper.
void Cmd_Say_f(const kuCmdArgs& args) {
	Cmd_Say(false, args);
}

void Cmd_SayTeam_f(const kuCmdArgs& args) {
	Cmd_Say(true, args);
}

void Cmd_TestId_f(const kuCmdArgs& args) {
	if (args.Argc() == 1) {
		gameLocal.Printf("usage: testid <string id>\n");
		return;
	}
	kuStr id;
	// The arguments are joined without blanks, so an id that arrives in several pieces is put
	// together again: "#str_" and "04000" become "#str_04000".
	for (int i = 1; i < args.Argc(); i++) {
		id += args.Argv(i);
	}
	// The prefix is optional: "testid 04000" and "testid #str_04000" look up the same id. The
	// comparison ignores case, so a prefix in capitals is not doubled.
	if (id.Icmpn("#str_", 5) != 0) {
		id.Insert("#str_", 0);
	}
	kuStr text = kuLocalization::GetString(id.c_str());
	// Shows how a text with parameters would read, by filling up to three "%s" places with a
	// marker; a fourth would stay as it is. The +2 skips the two characters of "%s" itself, so the
	// search goes on with a text that has one place fewer.
	for (int i = 0; i < 3; i++) {
		const int at = text.Find("%s");
		if (at < 0) {
			break;
		}
		text = text.Left(at) + "<nothing>" + (text.c_str() + at + 2);
	}
	// a language text is never a format
	gameLocal.mpGame.AddChatLine("%s", text.c_str());
}

// ---- give ---------------------------------------------------------------------------

const unsigned int GIVE_FLAGS = 3;  // feedback and update the state

// Goes through the ammo numbers, turns each into its name and stores the maximum the inventory
// reports for that name. It covers every type, whether or not the player owns a weapon that uses
// it.
void FillAmmo(kuPlayer* player) {
	for (int i = 0; i < kuInventory::MAX_AMMO; i++) {
		player->inventory.SetInventoryAmmoForType(
		    i, player->inventory.MaxAmmoForAmmoClass(player, kuWeapon::GetAmmoNameForNum(i)));
	}
}

void GiveAllWeapons(kuPlayer* player) {
	player->inventory.weaponMask = -1;  // all 32 bits
	// Follows the change of the mask, so that it works on the new set of weapons.
	player->CacheWeapons();
}

// Goes from special words to general ones, and each branch that handles the word returns. The
// exception is the weapon ban below, which only prepares the map and lets the word travel on. What
// no branch knows is left to the player's own Give at the end.
void Cmd_Give_f(const kuCmdArgs& args) {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr || !gameLocal.CheatsOk()) {
		return;
	}
	const char* name = args.Argv(1);
	const bool give_all = kuStr::Icmp(name, "all") == 0;
	// Six characters match "weapon", "weapons" and any "weapon_" name. Cmpn minds the case here
	// while Icmp does not: "ALL" is accepted as all, but "Weapons" does not lift the ban, although
	// it gives the weapons further down.
	if (give_all || kuStr::Cmpn(name, "weapon", 6) == 0) {
		kuEntity* world = gameLocal.world;
		if (world != nullptr && world->spawnArgs.GetInt("no_Weapons") != 0) {
			// lift the map's weapon ban and have every player take its first weapon
			world->spawnArgs.Set("no_Weapons", "0");
			for (int i = 0; i < gameLocal.clientCount && i < MAX_CLIENTS; i++) {
				if (kuEntity* client = gameLocal.entities[i]) {
					// Each client gets the weapon its own spawn arguments name as "def_weapon1".
					// The event is delayed by half a second, so the rest of this command has run
					// before it arrives.
					client->PostEventSec(&EV_Player_SelectWeapon, 0.5f, client->spawnArgs.GetString("def_weapon1"));
				}
			}
		}
	}
	// These names go to GiveItem as they are. The underscore is part of the comparison, so the
	// plain words "weapons" and "ammo" pass by and reach their own branches below.
	if (kuStr::Cmpn(name, "weapon_", 7) == 0 || kuStr::Cmpn(name, "item_", 5) == 0 ||
	    kuStr::Cmpn(name, "ammo_", 5) == 0) {
		player->GiveItem(name);
		return;
	}
	// Gives health, weapons, ammo and armor, but no power-ups, PDAs or videos.
	if (give_all) {
		player->health = player->inventory.maxHealth;
		GiveAllWeapons(player);
		FillAmmo(player);
		player->inventory.armor = player->inventory.maxArmor;
		return;
	}
	struct powerUp_t {
		const char* word;
		int powerup;
		bool timed;  // takes a duration from the second argument
	};
	// The numbers go to GivePowerUp unchanged and must agree with the power-up numbers it expects;
	// 2 and 3 have no word here.
	static const powerUp_t powerUps[] = {{"berserk", 0, false},
	                                     {"invis", 1, false},
	                                     {"invulnerability", 4, true},
	                                     {"abysstime", 5, true},
	                                     {"envirosuit", 6, true}};
	if (kuStr::Icmp(name, "health") == 0) {
		player->health = player->inventory.maxHealth;
		return;
	}
	if (kuStr::Icmp(name, "weapons") == 0) {
		GiveAllWeapons(player);
		return;
	}
	if (kuStr::Icmp(name, "ammo") == 0) {
		FillAmmo(player);
		return;
	}
	if (kuStr::Icmp(name, "armor") == 0) {
		player->inventory.armor = player->inventory.maxArmor;
		return;
	}
	for (const powerUp_t& p : powerUps) {
		if (kuStr::Icmp(name, p.word) == 0) {
			// Only words marked as timed read a duration: "give envirosuit 5000" passes 5000,
			// while "give berserk 5000" still passes 30000. A timed word without a second argument
			// gets 30000 as well.
			const int duration = p.timed && args.Argc() >= 3 ? atoi(args.Argv(2)) : 30000;
			player->GivePowerUp(p.powerup, duration, GIVE_FLAGS);
			return;
		}
	}
	if (kuStr::Icmp(name, "pda") == 0) {
		// "give pda" alone passes null for the declaration. "give pda all" does the same first and
		// then hands over every declared PDA, and any other word is looked up by name. The casts
		// rely on DECL_PDA look-ups yielding kuDeclPDA objects.
		if (args.Argc() == 2) {
			player->GivePDA(nullptr, nullptr);
		} else if (kuStr::Icmp(args.Argv(2), "all") == 0) {
			player->GivePDA(nullptr, nullptr);
			for (int i = 0; i < declManager->GetNumDecls(DECL_PDA); i++) {
				player->GivePDA(static_cast<const kuDeclPDA*>(declManager->DeclByIndex(DECL_PDA, i, false)), nullptr);
			}
		} else {
			const kuDecl* pda = declManager->FindType(DECL_PDA, args.Argv(2), false);
			if (pda != nullptr) {
				player->GivePDA(static_cast<const kuDeclPDA*>(pda), nullptr);
			} else {
				gameLocal.Printf("Unknown PDA %s\n", args.Argv(2));
			}
		}
		return;
	}
	if (kuStr::Icmp(name, "video") == 0) {
		const kuDecl* video = declManager->FindType(DECL_VIDEO, args.Argv(2), false);
		if (video != nullptr) {
			// The cast gives the null a type, so that overload resolution sees a const char* as
			// the second argument.
			player->GiveVideo(static_cast<const kuDeclVideo*>(video), static_cast<const char*>(nullptr));
		} else {
			gameLocal.Printf("Unknown video %s\n", args.Argv(2));
		}
		return;
	}
	// The player's Give decides whether it knows the word; the message appears when it returns
	// false.
	if (!player->Give(name, args.Argv(2), GIVE_FLAGS)) {
		gameLocal.Printf("unknown item\n");
	}
}

// ---- test lights ----------------------------------------------------------------------

// The first of the names 0 to 4095 no entity carries; the last one tried when all are taken.
kuStr FreeLightName(const char* format) {
	kuStr name;
	for (int i = 0; i < MAX_GENTITIES; i++) {
		// The format must hold exactly one integer place. With "light_%d", and light_0 and light_1
		// taken, the result is light_2.
		name = va(format, i);
		if (gameLocal.FindEntity(name.c_str()) == nullptr) {
			break;
		}
	}
	return name;
}

void Cmd_TestLight_f(const kuCmdArgs& args) {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr || !gameLocal.CheatsOk(false)) {
		return;
	}
	const renderView_s* rv = player->GetRenderView();
	if (rv == nullptr) {
		return;
	}
	// The tangent of half the horizontal view angle: 90 degrees give 1, so the right and up
	// vectors are as long as the target vector. Both use the horizontal angle, which makes the
	// light's cross section square.
	const float fov = tanf(rv->fovX * 0.017453292f * 0.5f);
	kuDict dict;
	// The light vectors below are taken from the view axis and so already point the right way in
	// the world; any other rotation would turn them once more.
	dict.Set("rotation", mat3_identity.ToString());
	dict.Set("origin", rv->viewOrigin.ToString());
	dict.Set("light_target", rv->viewAxis[0].ToString());
	// Row 1 of the view axis points to the left, so the minus sign makes it the right vector.
	dict.Set("light_right", (rv->viewAxis[1] * -fov).ToString());
	dict.Set("light_up", (rv->viewAxis[2] * fov).ToString());
	// The light starts 16 units ahead of the eye and ends at 1000, along the view direction.
	dict.Set("light_start", (rv->viewAxis[0] * 16.0f).ToString());
	dict.Set("light_end", (rv->viewAxis[0] * 1000.0f).ToString());
	if (args.Argc() >= 2) {
		kuStr texture = args.Argv(1);
		texture.DefaultFileExtension(".tga");
		dict.Set("texture", texture.c_str());
	}
	dict.Set("classname", "light");
	// The pairs begin after the texture name and replace what was set above, even the classname.
	// The bound i < Argc - 1 drops a last key without a value: with five arguments i takes only
	// the value 2.
	for (int i = 2; i < args.Argc() - 1; i += 2) {
		dict.Set(args.Argv(i), args.Argv(i + 1));
	}
	// Set after the typed pairs, so a typed "name" is replaced by the generated one, which is what
	// keeps the light's name from clashing with a live entity while a number is free.
	dict.Set("name", FreeLightName("spawned_light_%d").c_str());
	gameLocal.CacheDictionaryMedia(&dict);
	gameLocal.SpawnEntityDef(dict);
	gameLocal.Printf("Created new light\n");
}

void Cmd_TestPointLight_f(const kuCmdArgs& args) {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr || !gameLocal.CheatsOk(false)) {
		return;
	}
	const renderView_s* rv = player->GetRenderView();
	if (rv == nullptr) {
		return;
	}
	kuDict dict;
	dict.Set("origin", rv->viewOrigin.ToString());
	// The first argument is the value of the "light" key, with "300" when it is left out.
	dict.Set("light", args.Argc() >= 2 ? args.Argv(1) : "300");
	dict.Set("classname", "light");
	for (int i = 2; i < args.Argc() - 1; i += 2) {
		dict.Set(args.Argv(i), args.Argv(i + 1));
	}
	// The same order as in testLight: defaults, typed pairs, then the generated name, which a
	// typed pair therefore cannot override.
	dict.Set("name", FreeLightName("light_%d").c_str());
	gameLocal.CacheDictionaryMedia(&dict);
	gameLocal.SpawnEntityDef(dict);
	gameLocal.Printf("Created new point light\n");
}

// With removeFromMap, takes the light's map entity out of the level's map file when it holds one.
void RemoveLightFromMap(const kuEntity* light, bool removeFromMap) {
	if (!removeFromMap) {
		return;
	}
	kuMapFile* mapFile = gameLocal.GetLevelMap();
	if (mapFile == nullptr) {
		return;
	}
	// Only the loaded map file changes, and it is not written here; the saving commands below
	// write it. A light that was never part of the map is not found and leaves it untouched.
	if (kuMapEntity* mapEnt = mapFile->FindEntity(light->GetName())) {
		mapFile->RemoveEntity(mapEnt);
	}
}

void Cmd_PopLight_f(const kuCmdArgs& args) {
	if (!gameLocal.CheatsOk()) {
		return;
	}
	// The light with the highest spawn id counts as the last one created. Starting at -1 lets an
	// id of 0 win too.
	kuLight* lastLight = nullptr;
	int lastSpawnId = -1;
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		if (!ent->IsType(kuLight::Type)) {
			continue;
		}
		const int id = gameLocal.GetSpawnId(ent);
		if (id > lastSpawnId) {
			lastSpawnId = id;
			lastLight = static_cast<kuLight*>(ent);
		}
	}
	if (lastLight == nullptr) {
		gameLocal.Printf("No lights to clear.\n");
		return;
	}
	// The name is needed for the map look-up and the handle for the message, so both come before
	// the delete. Any further argument, whatever its text, also removes the light from the map
	// file.
	RemoveLightFromMap(lastLight, args.Argc() > 1);
	gameLocal.Printf("Removing light %i\n", lastLight->GetLightDefHandle());
	delete lastLight;
}

void Cmd_ClearLights_f(const kuCmdArgs& args) {
	gameLocal.Printf("Clearing all lights.\n");
	kuEntity* next = nullptr;
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = next) {
		// Fetched before the delete, because the entity's own link is gone with it; reading
		// spawnNode afterwards would touch freed memory.
		next = ent->spawnNode.Next();
		if (!ent->IsType(kuLight::Type)) {
			continue;
		}
		RemoveLightFromMap(ent, args.Argc() > 1);
		delete ent;
	}
}

// ---- script reloads -------------------------------------------------------------------

// The map goes, the scripts compile again from the main script and the optional one at the root.
void ReloadScripts() {
	// The map is shut down before the program starts up afresh, so that its entities and threads
	// are not left running on scripts that are being replaced.
	gameLocal.MapShutdown();
	gameLocal.program.Startup("script/vork_main.script");
	// ReadFile without a buffer is used just to ask for the length; a missing or empty file is
	// passed over.
	if (kuLib::fileSystem->ReadFile("vork_main.script", nullptr) > 0) {
		gameLocal.program.CompileFile("vork_main.script");
		gameLocal.program.FinishCompilation();
	}
}

void Cmd_ReloadScript_f(const kuCmdArgs&) {
	ReloadScripts();
	// The map is already shut down, so the command ends in an error that leaves it, rather than
	// returning to a game without a map. reloadScript2 does the same reload and returns normally.
	gameLocal.Error("Exiting map to reload scripts");
}

// ---- debug lines -------------------------------------------------------------------

// The table lives as long as the program: lines survive map changes and are never saved.
struct debugLineEntry_t {
	// False marks a free slot. The other fields then keep their old values until the next line
	// takes the slot.
	bool used;
	kuVec3 start;
	kuVec3 end;
	int color;  // bit 0 red, bit 1 green, bit 2 blue
	// A blinking line is drawn only in every other stretch of 512 ms of game time.
	bool blink;
	bool arrow;
};

const int MAX_DEBUGLINES = 128;
// Static storage starts out zeroed, so every slot is free before the first line is added.
debugLineEntry_t debugLines[MAX_DEBUGLINES];

// The line in use with that number, counted in table order (0 or below: the first), or null.
debugLineEntry_t* DebugLineByNumber(int num) {
	for (debugLineEntry_t& line : debugLines) {
		// num is lowered only for slots in use, because the && skips the decrement for free ones.
		// With slots 0, 2 and 5 in use, number 1 falls to 0 at slot 0 and to -1 at slot 2, which
		// is the answer.
		if (line.used && --num < 0) {
			return &line;
		}
	}
	return nullptr;
}

void Cmd_AddDebugLine_f(const kuCmdArgs& args) {
	if (!gameLocal.CheatsOk()) {
		return;
	}
	if (args.Argc() < 7) {
		gameLocal.Printf("usage: addline <x y z> <x y z> <color>\n");
		return;
	}
	// The first free slot is taken, so a line added after a removal can come before older lines
	// and push their numbers up by one.
	debugLineEntry_t* line = nullptr;
	for (debugLineEntry_t& entry : debugLines) {
		if (!entry.used) {
			line = &entry;
			break;
		}
	}
	if (line == nullptr) {
		gameLocal.Printf("no free debug lines\n");
		return;
	}
	line->used = true;
	line->blink = false;
	// Both commands use this handler; the command word itself, compared without regard to case,
	// decides whether the line gets an arrow head.
	line->arrow = kuStr::Icmp(args.Argv(0), "addarrow") == 0;
	for (int i = 0; i < 3; i++) {
		line->start[i] = static_cast<float>(atof(args.Argv(1 + i)));
		line->end[i] = static_cast<float>(atof(args.Argv(4 + i)));
	}
	// out-of-range colour texts are clamped before the conversion, which would be undefined beyond int
	const double color = atof(args.Argv(7));
	line->color = color >= 2147483647.0 ? 2147483647 : color <= -2147483648.0 ? INT_MIN : static_cast<int>(color);
}

// The debug line a command names by number, after the cheat check and its usage; null (with the message
// printed) when the command must do nothing.
debugLineEntry_t* DebugLineArg(const kuCmdArgs& args, const char* usage) {
	if (!gameLocal.CheatsOk()) {
		return nullptr;
	}
	if (args.Argc() < 2) {
		gameLocal.Printf("%s", usage);
		return nullptr;
	}
	// A text that is no number reads as 0 and so names the first line. The numbers are those
	// listLines shows at the moment, not fixed ids.
	debugLineEntry_t* line = DebugLineByNumber(atoi(args.Argv(1)));
	if (line == nullptr) {
		gameLocal.Printf("line not found\n");
	}
	return line;
}

void Cmd_RemoveDebugLine_f(const kuCmdArgs& args) {
	debugLineEntry_t* line = DebugLineArg(args, "usage: removeline <num>\n");
	if (line == nullptr) {
		return;
	}
	// This frees the slot. Lines further down the table move up by one number, so a second removal
	// needs the new numbers.
	line->used = false;
}

void Cmd_BlinkDebugLine_f(const kuCmdArgs& args) {
	debugLineEntry_t* line = DebugLineArg(args, "usage: blinkline <num>\n");
	if (line == nullptr) {
		return;
	}
	line->blink = !line->blink;
}

void Cmd_ListDebugLines_f(const kuCmdArgs&) {
	if (!gameLocal.CheatsOk()) {
		return;
	}
	int num = 0;
	gameLocal.Printf("line num: x1     y1     z1     x2     y2     z2     c  b  a\n");
	for (const debugLineEntry_t& line : debugLines) {
		if (!line.used) {
			continue;
		}
		// num counts only the lines in use, which gives the same numbers that DebugLineByNumber
		// resolves.
		kuStr text = va("line %3d: ", num);
		for (int i = 0; i < 6; i++) {
			// The inner format rounds to two decimals and the outer one pads to seven characters:
			// 12.5 becomes "12.50" and two blanks. Values 0 to 2 are the start point, 3 to 5 the
			// end point.
			text += va("%-7s", va("%3.2f", i < 3 ? line.start[i] : line.end[i - 3]));
		}
		text += va("%d  %d  %d\n", line.color, line.blink ? 1 : 0, line.arrow ? 1 : 0);
		gameLocal.Printf("%s", text.c_str());
		num++;
	}
	if (num == 0) {
		gameLocal.Printf("no debug lines\n");
	}
}

// Entity definitions, then model definitions, then model files under "models/".
void ArgCompletion_TestModel(const kuCmdArgs& args, void (*callback)(const char*)) {
	for (declType_t type : {DECL_ENTITYDEF, DECL_MODELDEF}) {
		const int num = declManager->GetNumDecls(type);
		for (int i = 0; i < num; i++) {
			// The callback gets the whole command line, command word included, and not just the
			// name to be filled in.
			callback((kuStr(args.Argv(0)) + " " + declManager->DeclByIndex(type, i, false)->GetName()).c_str());
		}
	}
	cmdSystem->ArgCompletion_FolderExtension(args, callback, "models/", 0, ".lwo", ".ase", ".md5mesh", ".ma", ".mb",
	                                         nullptr);
}

// Offers the animations of the current test model, so the choice changes with each testModel.
// Without a test model, or for one without an animator, nothing is offered.
void ArgCompletion_TestAnim(const kuCmdArgs& args, void (*callback)(const char*)) {
	kuEntity* ent = gameLocal.testModel;
	if (ent == nullptr || ent->GetAnimator() == nullptr) {
		return;
	}
	kuAnimator* animator = ent->GetAnimator();
	const int num = animator->NumAnims();
	for (int i = 0; i < num; i++) {
		callback((kuStr(args.Argv(0)) + " " + animator->AnimFullName(i)).c_str());
	}
}

void Cmd_ListCollisionModels_f(const kuCmdArgs&) {
	if (!gameLocal.CheatsOk()) {
		return;
	}
	collisionModelManager->ListModels();
}

void Cmd_CollisionModelInfo_f(const kuCmdArgs& args) {
	if (!gameLocal.CheatsOk()) {
		return;
	}
	if (args.Argc() < 2) {
		gameLocal.Printf(
		    "usage: collisionModelInfo <modelNum>\n"
		    "use 'all' instead of the model number for accumulated info\n");
		return;
	}
	// The word "all" is passed on as -1, which asks for the accumulated figures. Any other word
	// that is no number reads as 0 and so asks for model 0.
	if (kuStr::Icmp(args.Argv(1), "all") == 0) {
		collisionModelManager->ModelInfo(-1);
	} else {
		collisionModelManager->ModelInfo(atoi(args.Argv(1)));
	}
}

void Cmd_AASStats_f(const kuCmdArgs&) {
	if (!gameLocal.CheatsOk()) {
		return;
	}
	// The cvar aas_test picks the AAS, not an argument; a number without a loaded one gives null
	// and the message.
	const int aasNum = aas_test.GetInteger();
	kuAAS* aas = gameLocal.GetAAS(aasNum);
	if (aas == nullptr) {
		gameLocal.Printf("No aas #%d loaded\n", aasNum);
	} else {
		aas->Stats();
	}
}

void Cmd_GameError_f(const kuCmdArgs&) {
	gameLocal.Error("game error");
}

void Cmd_DisasmScript_f(const kuCmdArgs&) {
	gameLocal.program.Disassemble();
}

// ---- the drag tool's selection -------------------------------------------------------

// The local player's drag tool, after the cheat check; null when the command must do nothing.
kuDragEntity* DragTool() {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr || !gameLocal.CheatsOk()) {
		return nullptr;
	}
	// Points into the player, so it is valid only as long as the player is. The callers use it at
	// once and do not keep it.
	return &player->dragEntity;
}

void Cmd_DeleteSelected_f(const kuCmdArgs&) {
	if (kuDragEntity* drag = DragTool()) {
		drag->DeleteSelected();
	}
}

void Cmd_BindRagdoll_f(const kuCmdArgs&) {
	if (kuDragEntity* drag = DragTool()) {
		drag->BindSelected();
	}
}

void Cmd_UnbindRagdoll_f(const kuCmdArgs&) {
	if (kuDragEntity* drag = DragTool()) {
		drag->UnbindSelected();
	}
}

// ---- saving map edits -----------------------------------------------------------------

// The level's map file and the name it is written under: its own, or "maps/" and the argument. Null, with
// nothing to change, without a map file or for a name that would leave the game's folders.
kuMapFile* MapFileToSave(const kuCmdArgs& args, kuStr& mapName) {
	kuMapFile* mapFile = gameLocal.GetLevelMap();
	if (mapFile == nullptr) {
		return nullptr;
	}
	if (args.Argc() > 1) {
		if (!IsSafeEditFileName(args.Argv(1))) {
			gameLocal.Warning("refusing to write map '%s': the name leaves the game's folders", args.Argv(1));
			return nullptr;
		}
		// mapName is filled only on the paths that return a map file, so callers must test the
		// pointer first. "saveLights test" gives "maps/test", and the ".map" is passed to Write
		// separately.
		mapName = "maps/";
		mapName += args.Argv(1);
	} else {
		mapName = mapFile->name;
	}
	return mapFile;
}

// The map entity named like the live entity; without one a new map entity, and the live entity takes a
// fresh name, through its name setter and its "name" spawn argument so that both the name hash and a later
// save find it under that name.
kuMapEntity* FindOrAddMapEntity(kuMapFile* mapFile, kuEntity* ent) {
	// a nameless entity would match the first nameless map entity, the world's
	kuMapEntity* mapEnt = ent->name.Length() > 0 ? mapFile->FindEntity(ent->GetName()) : nullptr;
	if (mapEnt != nullptr) {
		return mapEnt;
	}
	mapEnt = Mem_New<kuMapEntity, TAG_KULIB_MAPFILE>();
	mapFile->AddEntity(mapEnt);
	kuStr name;
	// For an entity of the definition "light" the names tried are light_0, light_1 and so on,
	// until no live entity carries the name.
	for (int i = 0; i < 9999; i++) {
		name = va("%s_%d", ent->GetEntityDefName(), i);
		if (gameLocal.FindEntity(name.c_str()) == nullptr) {
			break;
		}
	}
	ent->SetName(name.c_str());
	ent->spawnArgs.Set("name", name.c_str());
	// Only the class and the name are set here; the position and everything else is up to the
	// caller.
	mapEnt->epairs.Set("classname", ent->GetEntityDefName());
	mapEnt->epairs.Set("name", name.c_str());
	return mapEnt;
}

// Callers cast to kuAFEntity_Base after this test, so a class added here must derive from it.
bool IsRagdoll(const kuEntity* ent) {
	return ent->IsType(kuAFEntity_WithAttachedHead::Type) || ent->IsType(kuAFEntity_Generic::Type);
}

// Sets just the two keys of the pose and leaves the map entity's others alone. The argument 8 asks
// ToString for more digits than the 2 that saveParticles uses.
void SaveMoveablePose(kuMapEntity* mapEnt, const kuEntity* ent) {
	mapEnt->epairs.Set("origin", ent->GetPhysics()->GetOrigin().ToString(8));
	mapEnt->epairs.Set("rotation", ent->GetPhysics()->GetAxis().ToString(8));
}

// Offers every live entity to the save and writes the map file named by the arguments; nothing without one.
void SaveEntitiesToMap(const kuCmdArgs& args, const std::function<void(kuMapFile*, kuEntity*)>& save) {
	kuStr mapName;
	kuMapFile* mapFile = MapFileToSave(args, mapName);
	if (mapFile == nullptr) {
		return;
	}
	for (int i = 0; i < MAX_GENTITIES; i++) {
		if (kuEntity* ent = gameLocal.entities[i]) {
			save(mapFile, ent);
		}
	}
	mapFile->Write(mapName.c_str(), ".map");
}

void Cmd_SaveSelected_f(const kuCmdArgs& args) {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr || !gameLocal.CheatsOk()) {
		return;
	}
	kuEntity* selected = player->dragEntity.GetSelected();
	if (selected == nullptr) {
		gameLocal.Printf("no entity selected, set g_dragShowSelection 1 to show the current selection\n");
		return;
	}
	kuStr mapName;
	kuMapFile* mapFile = MapFileToSave(args, mapName);
	if (mapFile == nullptr) {
		return;
	}
	// Done for an entity of any type. One that is neither a moveable nor a ragdoll gets or keeps
	// its map entity, without a pose being written for it.
	kuMapEntity* mapEnt = FindOrAddMapEntity(mapFile, selected);
	if (selected->IsType(kuMoveable::Type)) {
		SaveMoveablePose(mapEnt, selected);
	} else if (IsRagdoll(selected)) {
		// SaveState fills a scratch dictionary, whose keys are then copied onto the map entity.
		kuDict dict;
		static_cast<kuAFEntity_Base*>(selected)->SaveState(dict);
		mapEnt->epairs.Copy(dict);
	}
	mapFile->Write(mapName.c_str(), ".map");
}

void Cmd_SaveLights_f(const kuCmdArgs& args) {
	if (!gameLocal.CheatsOk()) {
		return;
	}
	SaveEntitiesToMap(args, [](kuMapFile* mapFile, kuEntity* ent) {
		if (!ent->IsType(kuLight::Type)) {
			return;
		}
		kuDict dict;
		kuMapEntity* mapEnt = FindOrAddMapEntity(mapFile, ent);
		// after the renaming, so that the saved "name" is the one the map entity carries
		static_cast<kuLight*>(ent)->SaveState(dict);
		mapEnt->epairs.Copy(dict);
	});
}

void Cmd_SaveRagdolls_f(const kuCmdArgs& args) {
	if (!gameLocal.CheatsOk()) {
		return;
	}
	SaveEntitiesToMap(args, [](kuMapFile* mapFile, kuEntity* ent) {
		if (!IsRagdoll(ent) || ent->IsBound()) {
			return;
		}
		// Only a warning: the ragdoll is saved in the pose it has right now, while a moving
		// moveable makes saveMoveables give up.
		if (!ent->IsAtRest()) {
			gameLocal.Warning("the articulated figure for entity %s is not at rest", ent->GetName());
		}
		kuDict dict;
		static_cast<kuAFEntity_Base*>(ent)->SaveState(dict);
		FindOrAddMapEntity(mapFile, ent)->epairs.Copy(dict);
	});
}

void Cmd_SaveMoveables_f(const kuCmdArgs& args) {
	if (!gameLocal.CheatsOk()) {
		return;
	}
	// A pass of its own before anything is changed: one moveable still in motion ends the command
	// with the map file untouched. In a single pass, those visited earlier would already have been
	// altered. Bound moveables are ignored in both passes.
	for (int i = 0; i < MAX_GENTITIES; i++) {
		const kuEntity* ent = gameLocal.entities[i];
		if (ent != nullptr && ent->IsType(kuMoveable::Type) && !ent->IsBound() && !ent->IsAtRest()) {
			gameLocal.Warning("map not saved because the moveable entity %s is not at rest", ent->GetName());
			return;
		}
	}
	SaveEntitiesToMap(args, [](kuMapFile* mapFile, kuEntity* ent) {
		if (ent->IsType(kuMoveable::Type) && !ent->IsBound()) {
			SaveMoveablePose(FindOrAddMapEntity(mapFile, ent), ent);
		}
	});
}

void Cmd_SaveParticles_f(const kuCmdArgs& args) {
	if (!gameLocal.CheatsOk()) {
		return;
	}
	SaveEntitiesToMap(args, [](kuMapFile* mapFile, const kuEntity* ent) {
		const char* model = ent->spawnArgs.GetString("model");
		// FindText gives a position, so <= 0 drops a model without ".prt" as well as one that
		// begins with it; in "fx/smoke.prt" it is found at 8. Nameless entities are left out
		// because the map entity is looked up by name.
		if (model[0] == '\0' || kuStr::FindText(model, ".prt") <= 0 || ent->name.Length() == 0) {
			return;
		}
		kuDict dict;
		dict.Set("model", model);
		dict.Set("origin", ent->GetPhysics()->GetOrigin().ToString(2));
		// Uses a plain look-up and not FindOrAddMapEntity, so an emitter without a map entity is
		// skipped instead of being added and renamed.
		if (kuMapEntity* mapEnt = mapFile->FindEntity(ent->GetName())) {
			mapEnt->epairs.Copy(dict);
		}
	});
}

void Cmd_AddChatLine_f(const kuCmdArgs& args) {
	// the text is shown as it is, never read as a format
	gameLocal.mpGame.AddChatLine("%s", args.Argv(1));
}

void reloadScript2_f(const kuCmdArgs&) {
	// this command outlives the game on purpose: without a game there is nothing to reload
	if (gameLocal.GameState() == GAMESTATE_UNINITIALIZED) {
		return;
	}
	// No error follows here, so control returns to the caller with the map shut down and the
	// scripts compiled anew.
	ReloadScripts();
}

// One row of the command table, with its fields in the order in which InitConsoleCommands hands
// them to AddCommand. The completion is null for a command that offers none.
struct gameCommand_t {
	const char* name;
	cmdFunction_t function;
	int flags;
	const char* description;
	argCompletion_t completion;
};

// The rows are initialised by position, so they must follow the field order of gameCommand_t.
// Every row carries CMD_GAME, on which ShutdownConsoleCommands relies: a row without it would stay
// registered. CMD_CHEAT is set per row and is separate from the CheatsOk call inside a handler.
// Two names may share one handler, as addline and addarrow do.
const gameCommand_t gameCommands[] = {
    {"game_memory", kuClass::DisplayInfo_f, CMD_GAME, "displays game class info", nullptr},
    {"listClasses", kuClass::ListClasses_f, CMD_GAME, "lists game classes", nullptr},
    {"listThreads", kuThread::ListThreads_f, CMD_GAME | CMD_CHEAT, "lists script threads", nullptr},
    {"listEntities", Cmd_EntityList_f, CMD_GAME | CMD_CHEAT, "lists game entities", nullptr},
    {"listActiveEntities", Cmd_ActiveEntityList_f, CMD_GAME | CMD_CHEAT, "lists active game entities", nullptr},
    {"listMonsters", kuAI::List_f, CMD_GAME | CMD_CHEAT, "lists monsters", nullptr},
    {"listSpawnArgs", Cmd_ListSpawnArgs_f, CMD_GAME | CMD_CHEAT, "list the spawn args of an entity",
     kuGameLocal::ArgCompletion_EntityName},
    {"say", Cmd_Say_f, CMD_GAME, "text chat", nullptr},
    {"sayTeam", Cmd_SayTeam_f, CMD_GAME, "team text chat", nullptr},
    {"addChatLine", Cmd_AddChatLine_f, CMD_GAME, "internal use - core to game chat lines", nullptr},
    {"give", Cmd_Give_f, CMD_GAME | CMD_CHEAT, "gives one or more items", nullptr},
    {"centerview", Cmd_CenterView_f, CMD_GAME, "centers the view", nullptr},
    {"god", Cmd_God_f, CMD_GAME | CMD_CHEAT, "enables god mode", nullptr},
    {"notarget", Cmd_Notarget_f, CMD_GAME | CMD_CHEAT, "disables the player as a target", nullptr},
    {"noclip", Cmd_Noclip_f, CMD_GAME | CMD_CHEAT, "disables collision detection for the player", nullptr},
    {"where", Cmd_GetViewpos_f, CMD_GAME | CMD_CHEAT, "prints the current view position", nullptr},
    {"getviewpos", Cmd_GetViewpos_f, CMD_GAME | CMD_CHEAT, "prints the current view position", nullptr},
    {"setviewpos", Cmd_SetViewpos_f, CMD_GAME | CMD_CHEAT, "sets the current view position", nullptr},
    {"teleport", Cmd_Teleport_f, CMD_GAME | CMD_CHEAT, "teleports the player to an entity location",
     kuGameLocal::ArgCompletion_EntityName},
    {"trigger", Cmd_Trigger_f, CMD_GAME | CMD_CHEAT, "triggers an entity", kuGameLocal::ArgCompletion_EntityName},
    {"spawn", Cmd_Spawn_f, CMD_GAME | CMD_CHEAT, "spawns a game entity",
     kuCmdSystem::ArgCompletion_Decl<DECL_ENTITYDEF>},
    {"damage", Cmd_Damage_f, CMD_GAME | CMD_CHEAT, "apply damage to an entity", kuGameLocal::ArgCompletion_EntityName},
    {"remove", Cmd_Remove_f, CMD_GAME | CMD_CHEAT, "removes an entity", kuGameLocal::ArgCompletion_EntityName},
    {"killMonsters", Cmd_KillMonsters_f, CMD_GAME | CMD_CHEAT, "removes all monsters", nullptr},
    {"killMoveables", Cmd_KillMovables_f, CMD_GAME | CMD_CHEAT, "removes all moveables", nullptr},
    {"killRagdolls", Cmd_KillRagdolls_f, CMD_GAME | CMD_CHEAT, "removes all ragdolls", nullptr},
    {"addline", Cmd_AddDebugLine_f, CMD_GAME | CMD_CHEAT, "adds a debug line", nullptr},
    {"addarrow", Cmd_AddDebugLine_f, CMD_GAME | CMD_CHEAT, "adds a debug arrow", nullptr},
    {"removeline", Cmd_RemoveDebugLine_f, CMD_GAME | CMD_CHEAT, "removes a debug line", nullptr},
    {"blinkline", Cmd_BlinkDebugLine_f, CMD_GAME | CMD_CHEAT, "blinks a debug line", nullptr},
    {"listLines", Cmd_ListDebugLines_f, CMD_GAME | CMD_CHEAT, "lists all debug lines", nullptr},
    {"playerModel", Cmd_PlayerModel_f, CMD_GAME | CMD_CHEAT, "sets the given model on the player",
     kuCmdSystem::ArgCompletion_Decl<DECL_MODELDEF>},
    {"testFx", Cmd_TestFx_f, CMD_GAME | CMD_CHEAT, "tests an FX system", kuCmdSystem::ArgCompletion_Decl<DECL_FX>},
    {"testBoneFx", Cmd_TestBoneFx_f, CMD_GAME | CMD_CHEAT, "tests an FX system bound to a joint",
     kuCmdSystem::ArgCompletion_Decl<DECL_FX>},
    {"testLight", Cmd_TestLight_f, CMD_GAME | CMD_CHEAT, "tests a light", nullptr},
    {"testPointLight", Cmd_TestPointLight_f, CMD_GAME | CMD_CHEAT, "tests a point light", nullptr},
    {"popLight", Cmd_PopLight_f, CMD_GAME | CMD_CHEAT, "removes the last created light", nullptr},
    {"testDeath", Cmd_TestDeath_f, CMD_GAME | CMD_CHEAT, "tests death", nullptr},
    {"testSave", Cmd_TestSave_f, CMD_GAME | CMD_CHEAT, "writes out a test savegame", nullptr},
    {"testModel", TestModel_f, CMD_GAME | CMD_CHEAT, "tests a model", ArgCompletion_TestModel},
    {"testSkin", TestSkin_f, CMD_GAME | CMD_CHEAT, "tests a skin on an existing testModel",
     kuCmdSystem::ArgCompletion_Decl<DECL_SKIN>},
    {"testShaderParm", TestShaderParm_f, CMD_GAME | CMD_CHEAT, "sets a shaderParm on an existing testModel", nullptr},
    {"keepTestModel", KeepTestModel_f, CMD_GAME | CMD_CHEAT, "keeps the last test model in the game", nullptr},
    {"testAnim", TestModelStep_f<&kuTestModel::TestAnim>, CMD_GAME | CMD_CHEAT, "tests an animation",
     ArgCompletion_TestAnim},
    {"testParticleStopTime", TestParticleStopTime_f, CMD_GAME | CMD_CHEAT, "tests particle stop time on a test model",
     nullptr},
    {"nextAnim", TestModelStep_f<&kuTestModel::NextAnim>, CMD_GAME | CMD_CHEAT, "shows next animation on test model",
     nullptr},
    {"prevAnim", TestModelStep_f<&kuTestModel::PrevAnim>, CMD_GAME | CMD_CHEAT,
     "shows previous animation on test model", nullptr},
    {"nextFrame", TestModelStep_f<&kuTestModel::NextFrame>, CMD_GAME | CMD_CHEAT,
     "shows next animation frame on test model", nullptr},
    {"prevFrame", TestModelStep_f<&kuTestModel::PrevFrame>, CMD_GAME | CMD_CHEAT,
     "shows previous animation frame on test model", nullptr},
    {"testBlend", TestModelStep_f<&kuTestModel::BlendAnim>, CMD_GAME | CMD_CHEAT, "tests animation blending", nullptr},
    {"reloadScript", Cmd_ReloadScript_f, CMD_GAME | CMD_CHEAT, "reloads scripts", nullptr},
    {"script", Cmd_Script_f, CMD_GAME | CMD_CHEAT, "executes a line of script", nullptr},
    {"listCollisionModels", Cmd_ListCollisionModels_f, CMD_GAME, "lists collision models", nullptr},
    {"collisionModelInfo", Cmd_CollisionModelInfo_f, CMD_GAME, "shows collision model info", nullptr},
    {"reloadanims", Cmd_ReloadAnims_f, CMD_GAME | CMD_CHEAT, "reloads animations", nullptr},
    {"listAnims", Cmd_ListAnims_f, CMD_GAME, "lists all animations", nullptr},
    {"aasStats", Cmd_AASStats_f, CMD_GAME, "shows AAS stats", nullptr},
    {"testDamage", Cmd_TestDamage_f, CMD_GAME | CMD_CHEAT, "tests a damage def",
     kuCmdSystem::ArgCompletion_Decl<DECL_ENTITYDEF>},
    {"weaponSplat", Cmd_WeaponSplat_f, CMD_GAME | CMD_CHEAT, "projects a blood splat on the player weapon", nullptr},
    {"saveSelected", Cmd_SaveSelected_f, CMD_GAME | CMD_CHEAT, "saves the selected entity to the .map file", nullptr},
    {"deleteSelected", Cmd_DeleteSelected_f, CMD_GAME | CMD_CHEAT, "deletes selected entity", nullptr},
    {"saveMoveables", Cmd_SaveMoveables_f, CMD_GAME | CMD_CHEAT, "save all moveables to the .map file", nullptr},
    {"saveRagdolls", Cmd_SaveRagdolls_f, CMD_GAME | CMD_CHEAT, "save all ragdoll poses to the .map file", nullptr},
    {"bindRagdoll", Cmd_BindRagdoll_f, CMD_GAME | CMD_CHEAT, "binds ragdoll at the current drag position", nullptr},
    {"unbindRagdoll", Cmd_UnbindRagdoll_f, CMD_GAME | CMD_CHEAT, "unbinds the selected ragdoll", nullptr},
    {"saveLights", Cmd_SaveLights_f, CMD_GAME | CMD_CHEAT, "saves all lights to the .map file", nullptr},
    {"saveParticles", Cmd_SaveParticles_f, CMD_GAME | CMD_CHEAT, "saves all lights to the .map file", nullptr},
    {"clearLights", Cmd_ClearLights_f, CMD_GAME | CMD_CHEAT, "clears all lights", nullptr},
    {"gameError", Cmd_GameError_f, CMD_GAME | CMD_CHEAT, "causes a game error", nullptr},
    {"disasmScript", Cmd_DisasmScript_f, CMD_GAME | CMD_CHEAT, "disassembles script", nullptr},
    {"recordViewNotes", Cmd_RecordViewNotes_f, CMD_GAME | CMD_CHEAT, "record the current view position with notes",
     nullptr},
    {"showViewNotes", Cmd_ShowViewNotes_f, CMD_GAME | CMD_CHEAT,
     "show any view notes for the current map, successive calls will cycle to the next note", nullptr},
    {"closeViewNotes", Cmd_CloseViewNotes_f, CMD_GAME | CMD_CHEAT, "close the view showing any notes for this map",
     nullptr},
    {"clientMessageMode", kuMultiplayerGame::MessageMode_f, CMD_GAME, "ingame gui message mode", nullptr},
    {"clientVoiceChat", kuMultiplayerGame::VoiceChat_f, CMD_GAME, "voice chats: clientVoiceChat <sound shader>",
     nullptr},
    {"clientVoiceChatTeam", kuMultiplayerGame::VoiceChatTeam_f, CMD_GAME,
     "team voice chats: clientVoiceChat <sound shader>", nullptr},
    {"serverMapRestart", kuGameLocal::MapRestart_f, CMD_GAME, "restart the current game", nullptr},
    {"nextGUI", Cmd_NextGUI_f, CMD_GAME | CMD_CHEAT, "teleport the player to the next func_static with a gui", nullptr},
    {"testid", Cmd_TestId_f, CMD_GAME | CMD_CHEAT, "output the string for the specified id.", nullptr},
    {"setActorState", Cmd_SetActorState_f, CMD_GAME | CMD_CHEAT, "Manually sets an actors script state",
     kuGameLocal::ArgCompletion_EntityName},
};

}  // namespace

// Hands every line that is due to the render world anew on each call, so the lines show as long as
// the function keeps being called. Without a render world it does nothing.
void D_DrawDebugLines() {
	kuRenderWorld* rw = gameLocal.gameRenderWorld;
	if (rw == nullptr) {
		return;
	}
	for (const debugLineEntry_t& line : debugLines) {
		// 1 << 9 is 512, so a blinking line is hidden for 512 ms and then shown for 512 ms. At
		// game time 600 the bit is set and the line is drawn; at 1100 it is clear again and the
		// line is skipped.
		if (!line.used || (line.blink && (gameLocal.time & (1 << 9)) == 0)) {
			continue;
		}
		// Each of the three low bits switches one channel fully on: 6 gives green and blue, (0, 1,
		// 1). Higher bits have no effect, so 8 draws black.
		const kuVec4 color(static_cast<float>(line.color & 1), static_cast<float>((line.color >> 1) & 1),
		                   static_cast<float>((line.color >> 2) & 1), 1.0f);
		rw->DebugLine(color, line.start, line.end, 0, false);
		if (!line.arrow) {
			continue;
		}
		kuVec3 forward = line.end - line.start;
		const float sqrLength = forward.LengthSqr();
		const float length = sqrtf(sqrLength);
		// Makes forward a unit vector. When start and end coincide, the factor 1e30 stands in for
		// a division by zero and forward stays zero.
		forward *= sqrLength > kuMath::FLT_SMALLEST_NON_DENORMAL ? 1.0f / length : 1e30f;
		// The head is a fifth of the line long, but at most 3 units, and its half width is 0.4 of
		// that. A line of 10 units gets a head of 2 and a half width of 0.8; a line of 100 units
		// gets 3 and 1.2.
		float headLength = 0.2f * length;
		float halfWidth = 0.4f * headLength;
		if (headLength > 3.0f) {
			headLength = 3.0f;
			halfWidth = 1.2f;
		}
		// A level direction at right angles to the line: forward (0.6, 0.8, 0) gives (-0.8, 0.6,
		// 0). A vertical line has no x or y part to build it from, so the x axis stays in use.
		kuVec3 side(1.0f, 0.0f, 0.0f);
		const float sqrXY = forward.x * forward.x + forward.y * forward.y;
		if (sqrXY != 0.0f) {
			side = kuVec3(-forward.y, forward.x, 0.0f) *
			       (sqrXY > kuMath::FLT_SMALLEST_NON_DENORMAL ? 1.0f / sqrtf(sqrXY) : 1e30f);
		}
		// The middle of the head's base, set back from the end point along the line; p1 and p2 lie
		// to either side of it, and three strokes join them and the tip into a triangle.
		const kuVec3 base = line.end - forward * headLength;
		const kuVec3 p1 = base + side * halfWidth;
		const kuVec3 p2 = base - side * halfWidth;
		rw->DebugLine(color, line.end, p1, 0, false);
		rw->DebugLine(color, line.end, p2, 0, false);
		rw->DebugLine(color, p1, p2, 0, false);
	}
}

// Registered by this static object and not by the table, so it does not depend on
// InitConsoleCommands having run.
kuCommandLink reloadScript2_v("reloadScript2", reloadScript2_f,
                              "Doesn't thow an error...  Use this when switching game modes");

// Registers the rows in table order. aimAt is added with the same CMD_GAME flag, so it is removed
// together with them.
void kuGameLocal::InitConsoleCommands() {
	for (const gameCommand_t& cmd : gameCommands) {
		cmdSystem->AddCommand(cmd.name, cmd.function, cmd.flags, cmd.description, cmd.completion);
	}
	// after the table, which keeps its rows and their order
	cmdSystem->AddCommand("aimAt", Cmd_AimAt_f, CMD_GAME | CMD_CHEAT,
	                      "turns the view onto an entity's centre and says what the line of fire meets",
	                      kuGameLocal::ArgCompletion_EntityName);
}

// Removes by flag and not by name, so the table and aimAt need no list of their own here.
void kuGameLocal::ShutdownConsoleCommands() {
	cmdSystem->RemoveFlaggedCommands(CMD_GAME);
}
