/*
 * Carries out what a map's target entities do when triggered: each subclass answers EV_Activate,
 * takes its settings from spawnArgs and acts on its listed targets, the players or the game's own
 * state. Many finish within that call. Waiting for a button, fading a colour and changing the
 * field of view instead switch on TF_THINK and end in Think, while tips, sound fades and
 * spawn-time gifts go on through posted events. LivingTargets filters out targets that are gone,
 * and ClientPlayers serves the classes that act on every player. Level changes are only left as
 * text in gameLocal.sessionCommand.
 */
#include "game/movers/Target.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "cm/CollisionModel.h"
#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclPDA.h"
#include "game/AchievementManager.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/items/Item.h"
#include "game/movers/Mover.h"
#include "game/movers/Trigger.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "game/world/Light.h"
#include "kulib/Lib.h"
#include "renderer/models/ModelManager.h"
#include "sound/sound.h"
#include "ui/UserInterface.h"

// the influence target's ("<RestoreInfluece>" is spelt so)
const kuEventDef EV_RestoreInfluence("<RestoreInfluece>");
const kuEventDef EV_GatherEntities("<GatherEntities>");
const kuEventDef EV_Flash("<Flash>", "fd");
const kuEventDef EV_ClearFlash("<ClearFlash>", "f");

namespace {

const kuEventDef EV_Tip_TipOff("<TipOff>");
const kuEventDef EV_Tip_GetPlayerPos("<getplayerpos>");
const kuEventDef EV_Target_RestoreVolume("<RestoreVolume>");

// The keys run from shaderParm0 to shaderParm11.
const int NUM_SHADER_PARMS = 12;
const int SHADERPARM_TIMEOFFSET = 4;

// Every client player, in slot order.
kuList<kuPlayer*> ClientPlayers() {
	kuList<kuPlayer*> players;
	// Client slots lie at the front of the entity array; a slot may be empty or hold something
	// else, hence the type check.
	for (int i = 0; i < gameLocal.clientCount && i < MAX_CLIENTS; i++) {
		kuEntity* ent = gameLocal.entities[i];
		if (ent != nullptr && ent->IsType(kuPlayer::Type)) {
			players.Append(static_cast<kuPlayer*>(ent));
		}
	}
	return players;
}

// Truncated toward zero, saturated to the int range, NaN as 0.
int SaturatedInt(float value) {
	// Tested first because NaN fails both comparisons below and would reach the cast, whose result
	// is then undefined.
	if (std::isnan(value)) {
		return 0;
	}
	// The bound is 2 to the power 31, which a float holds exactly; INT_MAX itself would be rounded
	// up to it. So 3e9 becomes INT_MAX, and the cast below only sees values that fit.
	if (value >= 2147483648.0f) {
		return INT_MAX;
	}
	if (value <= -2147483648.0f) {
		return INT_MIN;
	}
	return static_cast<int>(value);
}

}  // namespace

// Resolves the targets to plain pointers, leaving out entities that no longer exist. The result is
// a snapshot for use within one call: it does not notice an entity removed afterwards, so don't
// store it.
kuList<kuEntity*> kuTarget::LivingTargets() const {
	kuList<kuEntity*> living;
	for (int i = 0; i < targets.Num(); i++) {
		if (kuEntity* ent = targets[i].GetEntity()) {
			living.Append(ent);
		}
	}
	return living;
}

CLASS_DECLARATION(kuEntity, kuTarget)
END_CLASS

// ---- acting on other entities ---------------------------------------------------

CLASS_DECLARATION(kuTarget, kuTarget_Remove)
EVENT(EV_Activate, kuTarget_Remove::Event_Activate)
END_CLASS

void kuTarget_Remove::Event_Activate(kuEntity* activator) {
	for (kuEntity* ent : LivingTargets()) {
		// Removal is posted, not done on the spot, so the pointers in the list stay valid until
		// the loop is over.
		ent->PostEventMS(&EV_Remove, 0);
	}
	// The target goes too, which makes it work once only.
	PostEventMS(&EV_Remove, 0);
}

CLASS_DECLARATION(kuTarget, kuTarget_Show)
EVENT(EV_Activate, kuTarget_Show::Event_Activate)
END_CLASS

void kuTarget_Show::Event_Activate(kuEntity* activator) {
	for (kuEntity* ent : LivingTargets()) {
		ent->Show();
	}
	// Removes the target itself, not the entities it showed, so a second trigger finds nothing to
	// activate.
	PostEventMS(&EV_Remove, 0);
}

CLASS_DECLARATION(kuTarget, kuTarget_Damage)
EVENT(EV_Activate, kuTarget_Damage::Event_Activate)
END_CLASS

void kuTarget_Damage::Event_Activate(kuEntity* activator) {
	const kuStr damage = spawnArgs.GetString("def_damage", "damage_generic");
	// Looks up each target just before its hit, not through LivingTargets: damage to one may
	// remove another, and that one then resolves to null and is skipped.
	for (int i = 0; i < targets.Num(); i++) {
		if (kuEntity* ent = targets[i].GetEntity()) {
			ent->Damage(this, this, vec3_origin, damage.c_str(), 1.0f, -1);
		}
	}
}

// ---- the game's flow ------------------------------------------------------------

CLASS_DECLARATION(kuTarget, kuTarget_SessionCommand)
EVENT(EV_Activate, kuTarget_SessionCommand::Event_Activate)
END_CLASS

void kuTarget_SessionCommand::Event_Activate(kuEntity* activator) {
	// Only stores the command. A later target that writes sessionCommand before it is carried out
	// replaces this one.
	gameLocal.sessionCommand = spawnArgs.GetString("command");
}

CLASS_DECLARATION(kuTarget, kuTarget_EndLevel)
EVENT(EV_Activate, kuTarget_EndLevel::Event_Activate)
END_CLASS

void kuTarget_EndLevel::Event_Activate(kuEntity* activator) {
	// In demo mode the level always ends in a disconnect; achievements, endOfGame and nextMap are
	// not looked at.
	if (cvarSystem->GetCVarInteger("g_demoMode") > 0) {
		gameLocal.sessionCommand = "disconnect";
		return;
	}
	const char* map = gameLocal.GetMapName();
	// Maps whose name contains one of these strings skip the whole block below, endOfGame
	// included, and go straight to nextMap.
	const bool counted = strstr(map, "vori_ruvo1") == nullptr && strstr(map, "dive_dera2") == nullptr &&
	                     strstr(map, "re_daridedezov") == nullptr;
	if (counted) {
		kuPlayer* player = gameLocal.GetLocalPlayer();
		if (player != nullptr) {
			// the manager keeps the player's took-damage mark for the level
			if (!player->achievementManager.damagedThisLevel) {
				player->achievementManager.EventCompletesAchievement(15);
			}
			// Cleared once it has been judged, so damage taken in this level does not count
			// against the next.
			player->achievementManager.damagedThisLevel = false;
		}
		// Ends the game, not just the level: this branch returns without reading nextMap, even
		// when there is no local player.
		if (spawnArgs.GetBool("endOfGame")) {
			if (player != nullptr) {
				static const struct {
					// The achievement for skill 3; those for the lower skills are the three
					// numbers just below it.
					int hardest;
					const char* unlock;
				} campaigns[] = {{4, "g_nightmare"}, {31, "g_mordNightmare"}, {43, "g_keldNightmare"}};
				const int expansion = player->GetExpansionType();
				// Guards the index into the three-entry table.
				if (expansion >= 0 && expansion < 3) {
					const int h = campaigns[expansion].hardest;
					const int skill = g_skill.GetInteger();
					// For expansion 0 the top number is 4: skill 3 completes 4, 3, 2 and 1, skill
					// 1 completes 2 and 1, and skill 0 just 1. Any other skill value completes
					// none.
					if (skill >= 0 && skill <= 3) {
						// skill 3 counts all four, each lower skill one fewer from the top
						for (int a = h - (3 - skill); a >= h - 3; a--) {
							player->achievementManager.EventCompletesAchievement(a);
						}
					}
					if (expansion == 0 && player->GetPlayedTime() <= 36000) {
						player->achievementManager.EventCompletesAchievement(17);
					}
					// The unlock depends only on the expansion, not on the skill played.
					cvarSystem->SetCVarBool(campaigns[expansion].unlock, true);
				}
			}
			gameLocal.Shell_SetGameComplete();
			return;
		}
	}
	const char* nextMap = spawnArgs.GetString("nextMap");
	// sessionCommand is left as it was, so play simply goes on in the current map.
	if (nextMap[0] == '\0') {
		gameLocal.Printf("target_endlevel '%s' has no \"nextMap\" key: the level does not end\n", GetName());
		return;
	}
	gameLocal.sessionCommand = spawnArgs.GetBool("devmap", "0") ? "devmap " : "map ";
	// With nextMap "foo" the command reads "map foo", or "devmap foo" if devmap is set; the blank
	// is already part of the first half.
	gameLocal.sessionCommand += nextMap;
}

CLASS_DECLARATION(kuTarget, kuTarget_WaitForButton)
EVENT(EV_Activate, kuTarget_WaitForButton::Event_Activate)
END_CLASS

void kuTarget_WaitForButton::Event_Activate(kuEntity* activator) {
	// A trigger during the wait calls it off, so every activation toggles.
	if ((thinkFlags & TF_THINK) != 0) {
		BecomeInactive(TF_THINK);
	} else {
		cinematic = true;
		BecomeActive(TF_THINK);
	}
}

void kuTarget_WaitForButton::Think() {
	// The entity may be thinking for another reason than the wait; then the remaining flags are
	// dropped and it goes quiet.
	if ((thinkFlags & TF_THINK) == 0) {
		BecomeInactive(thinkFlags);
		return;
	}
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr) {
		return;
	}
	// Reacts to the press, not to the held button: attack must be up in the previous command and
	// down in this one. A button held since before the activation has to be released first.
	if ((player->oldCmd.buttons & BUTTON_ATTACK) == 0 && (player->usercmd.buttons & BUTTON_ATTACK) != 0) {
		// the press does not also fire the weapon
		player->usercmd.buttons &= static_cast<uint8_t>(~BUTTON_ATTACK);
		// Stops waiting before it fires the targets. In the other order, a target that triggers
		// this one again would find TF_THINK set and cancel instead of starting a new wait.
		BecomeInactive(TF_THINK);
		ActivateTargets(player);
	}
}

// ---- shader parameters and colours ----------------------------------------------

CLASS_DECLARATION(kuTarget, kuTarget_SetGlobalShaderTime)
EVENT(EV_Activate, kuTarget_SetGlobalShaderTime::Event_Activate)
END_CLASS

void kuTarget_SetGlobalShaderTime::Event_Activate(kuEntity* activator) {
	const int parm = spawnArgs.GetInt("globalParm", "0");
	// The key comes from the map and indexes an array, so a number out of range is reported and
	// nothing is written.
	if (parm < 0 || parm >= NUM_GAME_SHADER_PARMS) {
		gameLocal.Warning("'%s' names global shader parameter %d, outside 0..%d", GetName(), parm,
		                  NUM_GAME_SHADER_PARMS - 1);
		return;
	}
	// Minus the current time in seconds: at 12500 ms it stores -12.5, so a material that adds it
	// to its time starts from 0 at this moment.
	gameLocal.globalShaderParms[parm] = -static_cast<float>(gameLocal.time) * 0.001f;
}

CLASS_DECLARATION(kuTarget, kuTarget_SetShaderParm)
EVENT(EV_Activate, kuTarget_SetShaderParm::Event_Activate)
END_CLASS

void kuTarget_SetShaderParm::Event_Activate(kuEntity* activator) {
	const kuList<kuEntity*> living = LivingTargets();
	kuVec3 color;
	// The colour is touched only if the "_color" key exists; the default does not paint targets
	// white.
	if (spawnArgs.GetVector("_color", "1 1 1", color)) {
		for (kuEntity* ent : living) {
			ent->SetColor(color[0], color[1], color[2]);
		}
	}
	for (int i = 0; i < NUM_SHADER_PARMS; i++) {
		const char* key = va("shaderParm%d", i);
		float value;
		// Absent keys are skipped, so parameters the map does not mention keep their values.
		if (!spawnArgs.GetFloat(key, "0", value)) {
			continue;
		}
		for (kuEntity* ent : living) {
			ent->SetShaderParm(i, value);
		}
		// With toggle set, the opposite value is written back for the next activation: a 1 applied
		// now leaves 0 in the key. Values other than 0 and 1 stay as they are.
		if (spawnArgs.GetBool("toggle") && (value == 0.0f || value == 1.0f)) {
			spawnArgs.Set(key, va("%f", value == 0.0f ? 1.0f : 0.0f));
		}
	}
}

CLASS_DECLARATION(kuTarget, kuTarget_SetShaderTime)
EVENT(EV_Activate, kuTarget_SetShaderTime::Event_Activate)
END_CLASS

void kuTarget_SetShaderTime::Event_Activate(kuEntity* activator) {
	const float t = -static_cast<float>(gameLocal.time) * 0.001f;
	for (kuEntity* ent : LivingTargets()) {
		ent->SetShaderParm(SHADERPARM_TIMEOFFSET, t);
		// A light needs the offset through SetLightParm as well, besides the parameter set on it
		// as an entity.
		if (ent->IsType(kuLight::Type)) {
			static_cast<kuLight*>(ent)->SetLightParm(SHADERPARM_TIMEOFFSET, t);
		}
	}
}

CLASS_DECLARATION(kuTarget, kuTarget_FadeEntity)
EVENT(EV_Activate, kuTarget_FadeEntity::Event_Activate)
END_CLASS

void kuTarget_FadeEntity::Save(kuSaveGame* savefile) const {
	// The end colour needs no field of its own, since Think reads it from this entity's colour.
	savefile->WriteVec4(fadeFrom);
	savefile->WriteInt(fadeStart);
	savefile->WriteInt(fadeEnd);
}

void kuTarget_FadeEntity::Restore(kuRestoreGame* savefile) {
	savefile->ReadVec4(fadeFrom);
	savefile->ReadInt(fadeStart);
	savefile->ReadInt(fadeEnd);
}

void kuTarget_FadeEntity::Event_Activate(kuEntity* activator) {
	// Nothing to fade, so the entity does not begin to think.
	if (targets.Num() == 0) {
		return;
	}
	const kuList<kuEntity*> living = LivingTargets();
	cinematic = true;
	BecomeActive(TF_THINK);
	if (living.Num() > 0) {
		// Only the first living target gives the start colour. Think paints all targets with one
		// common blend, so any that began with another colour jump to it at once.
		living[0]->GetColor(fadeFrom);
	}
	fadeStart = gameLocal.time;
	// Added in 64 bits and clamped, because a long fadetime late in a session could exceed the int
	// range.
	const long long end = static_cast<long long>(gameLocal.time) + kuMath::SecondsToMs(spawnArgs.GetFloat("fadetime"));
	fadeEnd = end > INT_MAX ? INT_MAX : (end < INT_MIN ? INT_MIN : static_cast<int>(end));
}

void kuTarget_FadeEntity::Think() {
	if ((thinkFlags & TF_THINK) == 0) {
		BecomeInactive(thinkFlags);
		return;
	}
	kuVec4 fadeTo;
	// The fade ends at the colour set on this target entity itself.
	GetColor(fadeTo);
	kuVec4 color;
	// Inside this branch the end lies after the start, so the division can't be by zero. From 1000
	// to 3000, time 1500 gives 0.25. A fadetime of 0 goes to the other branch on the first Think
	// and sets the end colour.
	if (gameLocal.time < fadeEnd) {
		const float frac = static_cast<float>(gameLocal.time - fadeStart) / static_cast<float>(fadeEnd - fadeStart);
		color = fadeFrom + (fadeTo - fadeFrom) * frac;
	} else {
		color = fadeTo;
		BecomeInactive(TF_THINK);
	}
	// The targets are looked up anew each frame, so one removed during the fade drops out without
	// harm.
	for (kuEntity* ent : LivingTargets()) {
		ent->SetColor(color);
	}
}

// ---- lights and sound classes ---------------------------------------------------

namespace {

// Shared by the two light targets, which differ only in the last argument. A target that is not a
// light is named in the console and skipped, and the others still fade.
void FadeLights(const kuEntity* self, const kuList<kuEntity*>& living, float time, bool in) {
	for (kuEntity* ent : living) {
		if (!ent->IsType(kuLight::Type)) {
			gameLocal.Printf("'%s' targets non-light '%s'", self->GetName(), ent->GetName());
			continue;
		}
		kuLight* light = static_cast<kuLight*>(ent);
		if (in) {
			light->FadeIn(time);
		} else {
			light->FadeOut(time);
		}
	}
}

}  // namespace

CLASS_DECLARATION(kuTarget, kuTarget_LightFadeIn)
EVENT(EV_Activate, kuTarget_LightFadeIn::Event_Activate)
END_CLASS

void kuTarget_LightFadeIn::Event_Activate(kuEntity* activator) {
	if (targets.Num() > 0) {
		FadeLights(this, LivingTargets(), spawnArgs.GetFloat("fadetime", "0"), true);
	}
}

CLASS_DECLARATION(kuTarget, kuTarget_LightFadeOut)
EVENT(EV_Activate, kuTarget_LightFadeOut::Event_Activate)
END_CLASS

void kuTarget_LightFadeOut::Event_Activate(kuEntity* activator) {
	if (targets.Num() > 0) {
		FadeLights(this, LivingTargets(), spawnArgs.GetFloat("fadetime", "0"), false);
	}
}

// ---- giving ---------------------------------------------------------------------

CLASS_DECLARATION(kuTarget, kuTarget_Give)
EVENT(EV_Activate, kuTarget_Give::Event_Activate)
END_CLASS

void kuTarget_Give::Spawn() {
	if (spawnArgs.GetBool("onSpawn")) {
		// Posted so that the gift comes after Spawn has finished; if there is no local player by
		// then, Event_Activate gives nothing. The cast passes the null as an entity argument.
		PostEventMS(&EV_Activate, 50, static_cast<kuEntity*>(nullptr));
	}
}

void kuTarget_Give::Event_Activate(kuEntity* activator) {
	// one counter for the whole run keeps the given items' names unique
	static int giveNum = 0;
	// Marks gifts meant for testing: they are handed out only while the developer variable is on.
	if (spawnArgs.GetBool("development") && cvarSystem->GetCVarInteger("developer") == 0) {
		return;
	}
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr) {
		return;
	}
	// Handles every key that starts with "item", so one target can give several things.
	for (const kuKeyValue* kv = spawnArgs.MatchPrefix("item"); kv != nullptr; kv = spawnArgs.MatchPrefix("item", kv)) {
		const kuDict* dict = gameLocal.FindEntityDefDict(kv->GetValue().c_str(), false);
		if (dict == nullptr) {
			continue;
		}
		// Works on a copy, since writing the name into the definition itself would change it for
		// other spawns.
		kuDict args = *dict;
		args.Set("name", va("givenitem_%i", giveNum++));
		kuEntity* ent = nullptr;
		if (gameLocal.SpawnEntityDef(args, &ent) && ent != nullptr && ent->IsType(kuItem::Type)) {
			static_cast<kuItem*>(ent)->GiveToPlayer(player, 3);
		}
	}
}

CLASS_DECLARATION(kuTarget, kuTarget_GiveEmail)
EVENT(EV_Activate, kuTarget_GiveEmail::Event_Activate)
END_CLASS

void kuTarget_GiveEmail::Event_Activate(kuEntity* activator) {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr) {
		return;
	}
	// An email needs a PDA to be read on; a player without one gets a tip instead.
	if (player->GetPDA() != nullptr) {
		const kuDecl* decl = declManager->FindType(DECL_EMAIL, spawnArgs.GetString("email"), false);
		player->GiveEmail(static_cast<const kuDeclEmail*>(decl));
	} else {
		player->ShowTip(spawnArgs.GetString("text_infoTitle"), spawnArgs.GetString("text_PDANeeded"), true);
	}
}

// ---- models and keys ------------------------------------------------------------

CLASS_DECLARATION(kuTarget, kuTarget_SetModel)
EVENT(EV_Activate, kuTarget_SetModel::Event_Activate)
END_CLASS

void kuTarget_SetModel::Spawn() {
	const char* model = spawnArgs.GetString("newmodel");
	// A model definition is left alone here; any other name is taken as a model file, for which
	// both the visible and the collision model are fetched.
	if (declManager->FindType(DECL_MODELDEF, model, false) == nullptr) {
		// loaded now, before it is needed
		renderModelManager->FindModel(model);
		collisionModelManager->LoadModel(model);
	}
}

void kuTarget_SetModel::Event_Activate(kuEntity* activator) {
	const kuStr model = spawnArgs.GetString("newmodel");
	for (kuEntity* ent : LivingTargets()) {
		ent->SetModel(model.c_str());
	}
}

// registered here, in the family's order; the class lives in Target_influence.cpp
CLASS_DECLARATION(kuTarget, kuTarget_SetInfluence)
EVENT(EV_Activate, kuTarget_SetInfluence::Event_Activate)
EVENT(EV_RestoreInfluence, kuTarget_SetInfluence::Event_RestoreInfluence)
EVENT(EV_GatherEntities, kuTarget_SetInfluence::Event_GatherEntities)
EVENT(EV_Flash, kuTarget_SetInfluence::Event_Flash)
EVENT(EV_ClearFlash, kuTarget_SetInfluence::Event_ClearFlash)
END_CLASS

CLASS_DECLARATION(kuTarget, kuTarget_SetKeyVal)
EVENT(EV_Activate, kuTarget_SetKeyVal::Event_Activate)
END_CLASS

void kuTarget_SetKeyVal::Event_Activate(kuEntity* activator) {
	// Each "keyval" entry packs a key and a value into one string, and every living target
	// receives all of them.
	for (kuEntity* ent : LivingTargets()) {
		for (const kuKeyValue* kv = spawnArgs.MatchPrefix("keyval"); kv != nullptr;
		     kv = spawnArgs.MatchPrefix("keyval", kv)) {
			const kuStr& text = kv->GetValue();
			const int split = text.Find(';');
			// Skips text without a separator, where Find gives a negative index, and text that
			// begins with one, which would mean an empty key.
			if (split <= 0) {
				continue;
			}
			const kuStr key = text.Left(split);
			// Only the first semicolon splits. In "speed;100" it sits at index 5 of 9 characters,
			// which leaves 3 for the value; "gui_a;b;c" gives the value "b;c".
			const kuStr value = text.Right(text.Length() - split - 1);
			ent->spawnArgs.Set(key.c_str(), value.c_str());
			// A changed spawn argument alone does not reach interfaces that already exist, so
			// "gui_" keys are also set on them directly. The prefix matches in any case.
			if (key.Icmpn("gui_", 4) == 0) {
				for (int j = 0; j < MAX_RENDERENTITY_GUI; j++) {
					if (kuUserInterface* gui = ent->GetRenderEntity()->guis[j]) {
						gui->SetStateString(key.c_str(), value.c_str());
						gui->StateChanged(gameLocal.time);
					}
				}
			}
		}
		// Called once after all pairs are stored, so the entity takes over the complete set of new
		// arguments.
		ent->UpdateChangeableSpawnArgs(nullptr);
		ent->UpdateVisuals();
		ent->Present();
	}
}

// ---- the player's view ----------------------------------------------------------

CLASS_DECLARATION(kuTarget, kuTarget_SetFov)
EVENT(EV_Activate, kuTarget_SetFov::Event_Activate)
END_CLASS

void kuTarget_SetFov::Save(kuSaveGame* savefile) const {
	// The two times are stored as floats, and Restore has to read them as such before it converts
	// them back.
	savefile->WriteFloat(static_cast<float>(fovStartTime));
	savefile->WriteFloat(static_cast<float>(fovDuration));
	savefile->WriteFloat(fovStart);
	savefile->WriteFloat(fovEnd);
}

void kuTarget_SetFov::Restore(kuRestoreGame* savefile) {
	float startTime;
	float duration;
	savefile->ReadFloat(startTime);
	savefile->ReadFloat(duration);
	savefile->ReadFloat(fovStart);
	savefile->ReadFloat(fovEnd);
	// a damaged record must not overflow the conversion back
	fovStartTime = SaturatedInt(startTime);
	fovDuration = SaturatedInt(duration);
}

void kuTarget_SetFov::Event_Activate(kuEntity* activator) {
	cinematic = true;
	const kuPlayer* player = gameLocal.GetLocalPlayer();
	// Starts from the player's default field of view, not from one that another influence may have
	// set at the moment.
	fovStart = player != nullptr ? player->DefaultFov() : g_fov.GetFloat();
	fovEnd = spawnArgs.GetFloat("fov", "0");
	fovStartTime = gameLocal.time;
	fovDuration = kuMath::SecondsToMs(spawnArgs.GetFloat("time", "0"));
	BecomeActive(TF_THINK);
}

void kuTarget_SetFov::Think() {
	if ((thinkFlags & TF_THINK) == 0) {
		BecomeInactive(thinkFlags);
		return;
	}
	const int t = gameLocal.time;
	// Summed in 64 bits: after a restore both values can be as large as INT_MAX.
	const long long end = static_cast<long long>(fovStartTime) + fovDuration;
	float fov;
	// The order of the tests keeps the division below to times strictly between start and end,
	// where the duration is above zero. From 90 to 30 over 2000 ms, 500 ms in gives 90 - 60 * 500
	// / 2000 = 75.
	if (t <= fovStartTime) {
		fov = fovStart;
	} else if (t >= end) {
		fov = fovEnd;
	} else {
		fov = fovStart + (fovEnd - fovStart) * static_cast<float>(t - fovStartTime) / static_cast<float>(fovDuration);
	}
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player != nullptr) {
		player->SetInfluenceFov(fov);
	}
	// Once the time is up, the value just set is replaced by 0 and thinking stops, so the
	// influence does not outlast the transition. With a duration of 0 this happens on the first
	// Think.
	if (t >= end) {
		if (player != nullptr) {
			player->SetInfluenceFov(0.0f);
		}
		BecomeInactive(TF_THINK);
	}
}

CLASS_DECLARATION(kuTarget, kuTarget_SetPrimaryObjective)
EVENT(EV_Activate, kuTarget_SetPrimaryObjective::Event_Activate)
END_CLASS

void kuTarget_SetPrimaryObjective::Event_Activate(kuEntity* activator) {
	if (kuPlayer* player = gameLocal.GetLocalPlayer()) {
		// The player refers to this entity as the objective, so a later target of this kind simply
		// takes its place.
		player->primaryObjective.SetEntity(this);
	}
}

// ---- doors and scripts ----------------------------------------------------------

CLASS_DECLARATION(kuTarget, kuTarget_LockDoor)
EVENT(EV_Activate, kuTarget_LockDoor::Event_Activate)
END_CLASS

void kuTarget_LockDoor::Event_Activate(kuEntity* activator) {
	const int lock = spawnArgs.GetInt("locked", "1");
	for (kuEntity* ent : LivingTargets()) {
		if (!ent->IsType(kuDoor::Type)) {
			continue;
		}
		kuDoor* door = static_cast<kuDoor*>(ent);
		// A toggle for each door: a locked one is opened up with 0, an unlocked one gets the
		// "locked" value, 1 by default. Doors in different states therefore swap.
		door->Lock(door->IsLocked() != 0 ? 0 : lock);
	}
}

CLASS_DECLARATION(kuTarget, kuTarget_CallObjectFunction)
EVENT(EV_Activate, kuTarget_CallObjectFunction::Event_Activate)
END_CLASS

void kuTarget_CallObjectFunction::Event_Activate(kuEntity* activator) {
	const kuStr name = spawnArgs.GetString("call");
	for (kuEntity* ent : LivingTargets()) {
		// Targets without a script object are passed over quietly, whereas a missing or unsuitable
		// function on one that has a script is an error.
		if (!ent->scriptObject.HasObject()) {
			continue;
		}
		const function_t* func = ent->scriptObject.GetFunction(name.c_str());
		// The checks build on each other: the function must exist before its type is read, and
		// have exactly one parameter before parameter 0 is asked for. They rely on Error not
		// returning.
		if (func == nullptr) {
			gameLocal.Error("Function '%s' not found on entity '%s' for function call from '%s'", name.c_str(),
			                ent->GetName(), GetName());
		}
		if (func->type->NumParameters() != 1) {
			gameLocal.Error(
			    "Function '%s' on entity '%s' has the wrong number of parameters for function call from '%s'",
			    name.c_str(), ent->GetName(), GetName());
		}
		// The one parameter is the object itself, so the entity's script type must be, or derive
		// from, the type the function expects.
		if (!ent->scriptObject.GetTypeDef()->Inherits(func->type->GetParmType(0))) {
			gameLocal.Error("Function '%s' on entity '%s' is the wrong type for function call from '%s'", name.c_str(),
			                ent->GetName(), GetName());
		}
		// Every target gets a thread of its own, so a function that waits does not hold up the
		// others.
		kuThread* thread = new kuThread();
		thread->CallFunction(ent, func, true);
		thread->Start();
	}
}

// ---- weapons --------------------------------------------------------------------

CLASS_DECLARATION(kuTarget, kuTarget_EnableLevelWeapons)
EVENT(EV_Activate, kuTarget_EnableLevelWeapons::Event_Activate)
END_CLASS

void kuTarget_EnableLevelWeapons::Event_Activate(kuEntity* activator) {
	const bool disable = spawnArgs.GetBool("disable");
	if (gameLocal.world != nullptr) {
		// Written into the world's arguments as well, so the setting is recorded for the level and
		// not only for the players present now.
		gameLocal.world->spawnArgs.SetInt("no_Weapons", disable ? 1 : 0);
	}
	const kuStr weapon = spawnArgs.GetString("weapon");
	// Looked up by name; if no such event is registered the result is null, and only the weapon
	// selection below remains.
	const kuEventDef* ev = kuEventDef::FindEvent(disable ? "disableWeapon" : "enableWeapon");
	for (kuPlayer* player : ClientPlayers()) {
		if (ev != nullptr) {
			player->ProcessEvent(ev);
		}
		// The weapon is chosen only when enabling, and 500 ms later, after the enable event has
		// been processed.
		if (!disable && weapon.Length() > 0) {
			player->PostEventMS(&EV_Player_SelectWeapon, 500, weapon.c_str());
		}
	}
}

// ---- tips -----------------------------------------------------------------------

CLASS_DECLARATION(kuTarget, kuTarget_Tip)
EVENT(EV_Activate, kuTarget_Tip::Event_Activate)
EVENT(EV_Tip_GetPlayerPos, kuTarget_Tip::Event_GetPlayerPos)
EVENT(EV_Tip_TipOff, kuTarget_Tip::Event_TipOff)
END_CLASS

void kuTarget_Tip::Save(kuSaveGame* savefile) const {
	// Needed after loading, because a pending Event_TipOff measures the distance from this point.
	savefile->WriteVec3(playerPos);
}

void kuTarget_Tip::Restore(kuRestoreGame* savefile) {
	savefile->ReadVec3(playerPos);
}

void kuTarget_Tip::Event_Activate(kuEntity* activator) {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr) {
		return;
	}
	// Tries again after 5100 ms for as long as another tip is showing, with the same activator.
	if (player->tipUp) {
		// the tip waits its turn
		PostEventMS(&EV_Activate, 5100, activator);
		return;
	}
	player->ShowTip(spawnArgs.GetString("text_title"), spawnArgs.GetString("text_tip"), false);
	// The reference position is taken only after two seconds, so steps made while the tip is new
	// don't count towards hiding it.
	PostEventMS(&EV_Tip_GetPlayerPos, 2000);
}

void kuTarget_Tip::Event_GetPlayerPos() {
	if (const kuPlayer* player = gameLocal.GetLocalPlayer()) {
		playerPos = player->GetPhysics()->GetOrigin();
		PostEventMS(&EV_Tip_TipOff, 100);
	}
}

void kuTarget_Tip::Event_TipOff() {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr) {
		return;
	}
	// Checked every 100 ms until the player is more than 96 units from the recorded spot; a player
	// who stays near keeps the tip and the polling going.
	if ((player->GetPhysics()->GetOrigin() - playerPos).Length() > 96.0f) {
		player->HideTip();
	} else {
		PostEventMS(&EV_Tip_TipOff, 100);
	}
}

// ---- the player's inventory and the game's settings -----------------------------

CLASS_DECLARATION(kuTarget, kuTarget_GiveSecurity)
EVENT(EV_Activate, kuTarget_GiveSecurity::Event_Activate)
END_CLASS

void kuTarget_GiveSecurity::Event_Activate(kuEntity* activator) {
	if (kuPlayer* player = gameLocal.GetLocalPlayer()) {
		player->GiveSecurity(spawnArgs.GetString("text_security"));
	}
}

CLASS_DECLARATION(kuTarget, kuTarget_RemoveWeapons)
EVENT(EV_Activate, kuTarget_RemoveWeapons::Event_Activate)
END_CLASS

void kuTarget_RemoveWeapons::Event_Activate(kuEntity* activator) {
	for (kuPlayer* player : ClientPlayers()) {
		player->RemoveAllButEssentialWeapons();
		// The weapon in hand may just have been taken away, so the player is switched to the
		// fists.
		player->SelectWeapon(player->SlotForWeapon("weapon_fists"), true);
	}
}

CLASS_DECLARATION(kuTarget, kuTarget_LevelTrigger)
EVENT(EV_Activate, kuTarget_LevelTrigger::Event_Activate)
END_CLASS

void kuTarget_LevelTrigger::Event_Activate(kuEntity* activator) {
	// The names are stored with every client player, not acted on here.
	for (kuPlayer* player : ClientPlayers()) {
		player->SetLevelTrigger(spawnArgs.GetString("levelName"), spawnArgs.GetString("triggerName"));
	}
}

CLASS_DECLARATION(kuTarget, kuTarget_Checkpoint)
EVENT(EV_Activate, kuTarget_Checkpoint::Event_Activate)
END_CLASS

kuCVar g_checkpoints("g_checkpoints", "1", CVAR_BOOL | CVAR_STATIC | CVAR_ARCHIVE, "Enable/Disable checkpoints");

void kuTarget_Checkpoint::Event_Activate(kuEntity* activator) {
	if (g_checkpoints.GetBool() && cvarSystem->GetCVarInteger("g_demoMode") == 0) {
		// Appended to the command buffer, so the save runs after this event and not in the middle
		// of the game frame's activation.
		cmdSystem->AppendCommandText("savegame autosave\n");
	}
}

CLASS_DECLARATION(kuTarget, kuTarget_EnableStamina)
EVENT(EV_Activate, kuTarget_EnableStamina::Event_Activate)
END_CLASS

void kuTarget_EnableStamina::Event_Activate(kuEntity* activator) {
	const bool enable = spawnArgs.GetBool("enable");
	for (kuPlayer* player : ClientPlayers()) {
		// pm_stamina is one setting for the whole game, not one for each player: with several
		// players, the value of the last one in slot order remains. Disabling sets it to 0.
		pm_stamina.SetFloat(enable ? player->spawnArgs.GetFloat("pm_stamina") : 0.0f);
	}
}

CLASS_DECLARATION(kuTarget, kuTarget_FadeSoundClass)
EVENT(EV_Activate, kuTarget_FadeSoundClass::Event_Activate)
EVENT(EV_Target_RestoreVolume, kuTarget_FadeSoundClass::Event_RestoreVolume)
END_CLASS

void kuTarget_FadeSoundClass::Event_Activate(kuEntity* activator) {
	const float fadeTime = spawnArgs.GetFloat("fadeTime");
	// A missing or zero fadeTime turns the target off entirely, restore event included.
	if (fadeTime == 0.0f) {
		return;
	}
	const float fadeDB = spawnArgs.GetFloat("fadeDB");
	const float fadeDuration = spawnArgs.GetFloat("fadeDuration");
	const int fadeClass = spawnArgs.GetInt("fadeClass");
	if (gameLocal.gameSoundWorld != nullptr) {
		// The sign comes from fadeIn: a fadeDB of 20 is passed as 20 with it and as -20 without.
		gameLocal.gameSoundWorld->FadeSoundClasses(fadeClass, spawnArgs.GetBool("fadeIn") ? fadeDB : -fadeDB, fadeTime);
	}
	// The delay counts from the activation, not from the end of the fade, so fadeDuration includes
	// fadeTime. Without it the new volume stays.
	if (fadeDuration != 0.0f) {
		PostEventMS(&EV_Target_RestoreVolume, kuTriggerDelayMs(fadeDuration));
	}
}

void kuTarget_FadeSoundClass::Event_RestoreVolume() {
	if (gameLocal.gameSoundWorld != nullptr) {
		// The event carries no arguments; level and time are read from the keys again when it
		// fires.
		gameLocal.gameSoundWorld->FadeSoundClasses(0, spawnArgs.GetFloat("fadeDB"), spawnArgs.GetFloat("fadeTime"));
	}
}

CLASS_DECLARATION(kuTarget, kuTarget_RumbleJoystick)
EVENT(EV_Activate, kuTarget_RumbleJoystick::Event_Activate)
END_CLASS

void kuTarget_RumbleJoystick::Event_Activate(kuEntity* activator) {
	if (kuPlayer* player = gameLocal.GetLocalPlayer()) {
		player->SetControllerShake(spawnArgs.GetFloat("high_magnitude"), spawnArgs.GetInt("high_duration"),
		                           spawnArgs.GetFloat("low_magnitude"), spawnArgs.GetInt("low_duration"));
	}
}

CLASS_DECLARATION(kuTarget, kuTarget_Achievement)
EVENT(EV_Activate, kuTarget_Achievement::Event_Activate)
END_CLASS

void kuTarget_Achievement::Event_Activate(kuEntity* activator) {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr) {
		return;
	}
	// Read as a float and range-checked before the cast, since casting a value outside the int
	// range is undefined. The negated test also refuses NaN; -0.5 passes and becomes 0.
	const float number = spawnArgs.GetFloat("achievement", "0");
	// truncated toward zero, so anything above -1 counts as achievement 0
	if (!(number > -1.0f && number < static_cast<float>(kuAchievementManager::ACHIEVEMENTS_NUM))) {
		gameLocal.Warning("'%s' names achievement %s, outside 0..%d", GetName(), spawnArgs.GetString("achievement"),
		                  kuAchievementManager::ACHIEVEMENTS_NUM - 1);
		return;
	}
	player->achievementManager.EventCompletesAchievement(static_cast<int>(number));
}
