// A weapon loaded from arbitrary definition text on a one-room map, then run
// for a few frames of its script and cleared. The input's first line is the
// clip argument; the rest is the body of the definition "weapon_fuzz" (what
// stands between its braces). A load either links the weapon's script object
// or ends in one of the load's own game errors; either way the cleared weapon
// holds no record, and what the load spawned is gone once the posted removals
// have run.

#include <cstdlib>
#include <string>

#include "framework/decls/DeclManager.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameErrors.h"
#include "fuzz/support/GameInput.h"
#include "fuzz/support/OneRoomGame.h"
#include "game/Class.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/weapons/Weapon.h"

namespace {

// Three script objects for the input's definition to name. weapon_fuzz is complete: its init
// enters Raise, which moves to Idle when the animation is done, and the endless loop in Idle
// yields each frame through waitFrame. weapon_short declares just the first of the seven booleans,
// and weapon_noinit declares all seven but no init, so incomplete objects are reachable too.
const char* const script = KU_FUZZ_MAIN_SCRIPT
    "scriptEvent void waitFrame();\n"
    "scriptEvent void weaponState(string stateFunction, float blendFrames);\n"
    "scriptEvent void weaponReady();\n"
    "scriptEvent void weaponRising();\n"
    "scriptEvent float playAnim(float channel, string animName);\n"
    "scriptEvent float animDone(float channel, float blendFrames);\n"
    "scriptEvent void startWeaponParticle(string name);\n"
    "scriptEvent void startWeaponLight(string name);\n"
    "object weapon_fuzz {\n"
    "\tboolean WEAPON_ATTACK; boolean WEAPON_RELOAD; boolean WEAPON_NETRELOAD; boolean WEAPON_NETENDRELOAD;\n"
    "\tboolean WEAPON_NETFIRING; boolean WEAPON_RAISEWEAPON; boolean WEAPON_LOWERWEAPON;\n"
    "\tvoid init(); void Raise(); void Idle(); void UpdateSkin();\n};\n"
    "void weapon_fuzz::init() { weaponState(\"Raise\", 0); }\n"
    "void weapon_fuzz::Raise() {\n\tweaponRising();\n\tplayAnim(0, \"raise\");\n"
    "\twhile (!animDone(0, 0)) { sys.waitFrame(); }\n\tweaponState(\"Idle\", 0);\n}\n"
    "void weapon_fuzz::Idle() {\n\tweaponReady();\n\tstartWeaponParticle(\"spark\");\n"
    "\tstartWeaponLight(\"vent\");\n\twhile (1) { sys.waitFrame(); }\n}\n"
    "void weapon_fuzz::UpdateSkin() { }\n"
    "object weapon_short { boolean WEAPON_ATTACK; };\n"
    "object weapon_noinit {\n"
    "\tboolean WEAPON_ATTACK; boolean WEAPON_RELOAD; boolean WEAPON_NETRELOAD; boolean WEAPON_NETENDRELOAD;\n"
    "\tboolean WEAPON_NETFIRING; boolean WEAPON_RAISEWEAPON; boolean WEAPON_LOWERWEAPON;\n\tvoid Idle();\n};\n"
    "void weapon_noinit::Idle() { }\n";

// Both are set by the started callback and reused by later inputs, so each run has to leave them
// fit for the next.
kuWeapon* weapon = nullptr;
kuDecl* decl = nullptr;

void StartOnce() {
	KuFuzzGameSetup setup;
	setup.script = script;
	// ammo_bullets has both a number and a display name, while ammo_bad has the number 99 and no
	// entry in ammo_names.
	setup.defs =
	    "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	    "entityDef func_emitter { \"spawnclass\" \"kuFuncEmitter\" }\n"
	    "entityDef projectile_fuzz { \"spawnclass\" \"kuProjectile\" }\n"
	    "entityDef damage_fuzz { \"damage\" \"1\" }\n"
	    "entityDef ammo_types { \"ammo_none\" \"0\" \"ammo_bullets\" \"1\" \"ammo_bad\" \"99\" }\n"
	    "entityDef ammo_names { \"ammo_bullets\" \"Bullets\" }\n";
	setup.mapName = "maps/fuzzweapon.map";
	setup.started = [] {
		weapon = static_cast<kuWeapon*>(gameLocal.SpawnEntityType(kuWeapon::Type, nullptr));
		decl = declManager->CreateNewDecl(DECL_ENTITYDEF, "weapon_fuzz", "def/weapon_fuzz.def");
	};
	setup.stopping = [] { delete weapon; };
	KuFuzzStartGame(setup);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	if (size > (1 << 14)) {
		return 0;
	}
	StartOnce();
	KuFuzzSetBackClocks();
	// Counted after StartOnce, so the lasting weapon is part of the baseline and only what this
	// input spawns can change the number.
	const int baseSpawned = gameLocal.spawnedEntities.Num();

	const std::string text(reinterpret_cast<const char*>(data), size);
	// For "5", a newline and a body, clip is 5 and the body is what follows. Without a newline the
	// whole input is the clip text and the body is empty; text that doesn't start with a number
	// gives 0.
	const size_t firstEnd = text.find('\n');
	const int clip = atoi(text.substr(0, firstEnd).c_str());
	const std::string body = firstEnd == std::string::npos ? "" : text.substr(firstEnd + 1);
	// Passed as a C string, so a NUL byte in the body ends the definition there, before its
	// closing brace.
	decl->SetText(("entityDef weapon_fuzz {\n" + body + "\n}\n").c_str());
	// The same decl serves every input, so what was parsed from the previous text must be dropped.
	decl->Invalidate();

	try {
		weapon->GetWeaponDef("weapon_fuzz", clip);
		// Three frames of 16 ms let the script get past its waitFrame calls.
		for (int i = 0; i < 3; i++) {
			gameLocal.time += 16;
			gameLocal.newFrame = true;
			weapon->UpdateScript();
		}
		weapon->Raise();
		weapon->PutAway();
		weapon->BeginAttack();
		weapon->EndAttack();
		weapon->EnterCinematic();
		weapon->ExitCinematic();
	} catch (const kuException& e) {
		KuFuzzAcceptError(
		    e, {"No 'weapon_scriptobject' set on '", "Script object '", "Missing '", "Missing constructor on '",
		        "Unknown melee '", "Can't find function '", "Entity '", "Cannot name entity '"});
	}
	// These checks run after a failed load as well, so an error halfway must still leave the ammo
	// type in range and the link state matching the first script boolean.
	KuFuzzCheck(weapon->GetAmmoType() >= 0 && weapon->GetAmmoType() < kuWeapon::MAX_AMMO_TYPES);
	KuFuzzCheck(weapon->IsLinked() == (weapon->scriptBools[0] != nullptr));
	weapon->Clear();
	KuFuzzCheck(weapon->weaponParticles.Num() == 0 && weapon->weaponLights.Num() == 0);
	KuFuzzCheck(!weapon->IsLinked());
	// Removals are posted as events, so they must run before the count is compared with the
	// baseline.
	kuEvent::ServiceEvents();
	KuFuzzCheck(gameLocal.spawnedEntities.Num() == baseSpawned);
	return 0;
}
