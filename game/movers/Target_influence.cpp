// The influence target: which entities it changes is decided once after the map is populated; activation
// changes them and the player's view, and the restore puts back what it changed.

#include <climits>

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/movers/Mover.h"
#include "game/movers/Target.h"
#include "game/player/Player.h"
#include "game/world/Light.h"
#include "game/world/Misc.h"
#include "game/world/Sound.h"
#include "sound/sound.h"
#include "ui/UserInterface.h"

namespace {

// Entities are sorted into lists of entity numbers, switched on activation to the values of their
// "cursed" keys, and later set back from their ordinary spawn arguments; only GUIs are put back
// from pointers kept in savedGuis. Control runs through events the target posts to itself: Spawn
// posts the gathering, an activation may post itself again to wait out a delay, then posts the
// flash and the timed restore, and a flash posts its own clearing. Gathering has to run before an
// activation, which otherwise finds the lists empty. guiList and savedGuis are paired by index.
// Think blends the field of view and switches itself off at the end.
const int MAX_GATHERED = 4096;
const int OVERLAY_CHANNEL = 11;
const int FLASH_CHANNEL = 1;

// A saved time in ms, read as a float, truncated and held to what an int holds; NaN as 0.
int SavedMs(float ms) {
	// Only NaN compares unequal to itself. It has to be caught first, since it would fail both
	// range tests below and reach the cast, which is undefined for it.
	if (!(ms == ms)) {
		return 0;
	}
	// INT_MAX as a float rounds up to 2147483648, one past what an int holds, so the test needs >=
	// and not >. The next smaller float, 2147483520, fits and goes through the cast.
	return ms >= static_cast<float>(INT_MAX)   ? INT_MAX
	       : ms <= static_cast<float>(INT_MIN) ? INT_MIN
	                                           : static_cast<int>(ms);
}

// Fades sound class 0 to the given level over the given time. The influence calls it with -40 and
// the restore with 0; without a game sound world it does nothing.
void FadeWorldSounds(float to, float over) {
	if (gameLocal.gameSoundWorld != nullptr) {
		gameLocal.gameSoundWorld->FadeSoundClasses(0, to, over);
	}
}

// Turns a listed number back into an entity, or null when the number is out of range or its slot
// is empty. The lists hold numbers rather than pointers, so an entity removed since gathering is
// simply skipped. A slot may also have been taken by another entity, which is why callers check
// the type again before they cast.
kuEntity* EntityAt(int n) {
	return n >= 0 && n < MAX_GENTITIES ? gameLocal.entities[n] : nullptr;
}

}  // namespace

kuTarget_SetInfluence::kuTarget_SetInfluence()
    : flashIn(0.0f),
      flashOut(0.0f),
      delay(0.0f),
      switchToView(nullptr),
      fovStartTime(0),
      fovDuration(0),
      fovStart(0.0f),
      fovEnd(0.0f),
      worldSoundsFaded(false),
      awaitingRestore(false) {
	lightList.SetGranularity(16);
	savedGuis.SetGranularity(16);
}

void kuTarget_SetInfluence::Spawn() {
	// Queued rather than called, so that it runs after this spawn, when the entities it looks for
	// can exist.
	PostEventMS(&EV_GatherEntities, 0);
	flashIn = spawnArgs.GetFloat("flashIn", "0");
	flashOut = spawnArgs.GetFloat("flashOut", "0");
	flashInSound = spawnArgs.GetString("snd_flashin");
	flashOutSound = spawnArgs.GetString("snd_flashout");
	delay = spawnArgs.GetFloat("delay");
	cinematic = true;
	worldSoundsFaded = false;
	awaitingRestore = false;
}

// The order and types of the writes must match the reads in Restore exactly, because nothing in
// the stream names a field. The four lists go out as light, GUI, sound, static, each as a count
// followed by its numbers.
void kuTarget_SetInfluence::Save(kuSaveGame* savefile) const {
	for (const kuList<int>* list : {&lightList, &guiList, &soundList, &staticList}) {
		savefile->WriteInt(list->Num());
		for (int i = 0; i < list->Num(); i++) {
			savefile->WriteInt((*list)[i]);
		}
	}
	savefile->WriteFloat(flashIn);
	savefile->WriteFloat(flashOut);
	savefile->WriteFloat(delay);
	savefile->WriteString(flashInSound.c_str());
	savefile->WriteString(flashOutSound.c_str());
	savefile->WriteObject(switchToView);
	savefile->WriteFloat(static_cast<float>(fovStartTime));
	savefile->WriteFloat(static_cast<float>(fovDuration));
	savefile->WriteFloat(fovStart);
	savefile->WriteFloat(fovEnd);
	savefile->WriteBool(worldSoundsFaded);
	savefile->WriteBool(awaitingRestore);
	savefile->WriteInt(savedGuis.Num());
	for (int i = 0; i < savedGuis.Num(); i++) {
		for (kuUserInterface* gui : savedGuis[i].gui) {
			savefile->WriteUserInterface(gui, gui != nullptr && gui->IsUniqued());
		}
	}
}

void kuTarget_SetInfluence::Restore(kuRestoreGame* savefile) {
	const char* const names[] = {"light", "GUI entity", "speaker", "static model"};
	kuList<int>* const lists[] = {&lightList, &guiList, &soundList, &staticList};
	for (int l = 0; l < 4; l++) {
		const int num = savefile->ReadCount(INT_MAX, 4, names[l]);
		lists[l]->SetNum(0);
		for (int i = 0; i < num; i++) {
			int n;
			savefile->ReadInt(n);
			// a number outside the table names no entity: dropped, not used as an index
			if (n >= 0 && n < MAX_GENTITIES) {
				lists[l]->Append(n);
			}
		}
	}
	savefile->ReadFloat(flashIn);
	savefile->ReadFloat(flashOut);
	savefile->ReadFloat(delay);
	savefile->ReadString(flashInSound);
	savefile->ReadString(flashOutSound);
	kuClass* view = nullptr;
	savefile->ReadObject(view);
	// The object read may be of another class, so the cast is made only after the type check.
	// Anything else becomes null, which the rest of the code takes as no view to switch to.
	switchToView = view != nullptr && view->IsType(kuEntity::Type) ? static_cast<kuEntity*>(view) : nullptr;
	float f;
	savefile->ReadFloat(f);
	fovStartTime = SavedMs(f);
	savefile->ReadFloat(f);
	fovDuration = SavedMs(f);
	savefile->ReadFloat(fovStart);
	savefile->ReadFloat(fovEnd);
	savefile->ReadBool(worldSoundsFaded);
	savefile->ReadBool(awaitingRestore);
	const int num = savefile->ReadCount(INT_MAX, 3, "saved GUI");
	savedGuis.SetNum(0);
	for (int i = 0; i < num; i++) {
		savedGui_t saved;
		for (kuUserInterface*& gui : saved.gui) {
			savefile->ReadUserInterface(gui);
		}
		savedGuis.Append(saved);
	}
}

// Fills the lists from the living targets or from the entities within "radius". The else-if chain
// puts an entity in one list at most, and the first match wins: a static model with both
// "gui_cursed" and "color_cursed" goes to the GUI list when GUIs are on, and its colour is then
// left alone.
void kuTarget_SetInfluence::Event_GatherEntities() {
	bool lights = spawnArgs.GetBool("effect_lights");
	bool sounds = spawnArgs.GetBool("effect_sounds");
	bool guis = spawnArgs.GetBool("effect_guis");
	const bool targetsOnly = spawnArgs.GetBool("targetsOnly");
	lightList.Clear();
	guiList.Clear();
	soundList.Clear();
	savedGuis.Clear();
	if (spawnArgs.GetBool("effect_all")) {
		lights = sounds = guis = true;
	}

	kuList<kuEntity*> candidates;
	if (targetsOnly) {
		candidates = LivingTargets();
	} else {
		// Static to keep an array of 4096 pointers off the stack. All instances share it, so the
		// results are copied into candidates at once.
		static kuEntity* found[MAX_GATHERED];
		const int num = gameLocal.EntitiesWithinRadius(GetPhysics()->GetOrigin(), spawnArgs.GetFloat("radius"), found,
		                                               MAX_GATHERED);
		for (int i = 0; i < num; i++) {
			candidates.Append(found[i]);
		}
	}
	for (int i = 0; i < candidates.Num(); i++) {
		kuEntity* ent = candidates[i];
		if (ent == nullptr) {
			continue;
		}
		if (lights && ent->IsType(kuLight::Type) && ent->spawnArgs.FindKey("color_cursed") != nullptr) {
			lightList.Append(ent->entityNumber);
		} else if (sounds && ent->IsType(kuSound::Type) && ent->spawnArgs.FindKey("snd_cursed") != nullptr) {
			// Tested by the first GUI slot and the plain "gui_cursed" key only: an entity with a
			// GUI or key just for a later slot is not gathered.
			soundList.Append(ent->entityNumber);
		} else if (guis && ent->GetRenderEntity()->guis[0] != nullptr &&
		           ent->spawnArgs.FindKey("gui_cursed") != nullptr) {
			guiList.Append(ent->entityNumber);
			// Appended together with the number above so both lists share an index. The braces set
			// every pointer to null, which the restore reads as a slot that was not changed.
			savedGuis.Append(savedGui_t{});
		} else if (ent->IsType(kuStaticEntity::Type) && ent->spawnArgs.FindKey("color_cursed") != nullptr) {
			staticList.Append(ent->entityNumber);
		}
	}
	const char* view = spawnArgs.GetString("switchToView");
	switchToView = view[0] != '\0' ? gameLocal.FindEntity(view) : nullptr;
}

// Starts the influence, possibly in two passes when a delay is set. With "triggerActivate" the
// target works as a toggle: one activation sets awaitingRestore and the next one restores. Without
// it, awaitingRestore stays false and the restore is posted by time at the end.
void kuTarget_SetInfluence::Event_Activate(kuEntity* activator) {
	if (spawnArgs.GetBool("triggerActivate")) {
		if (awaitingRestore) {
			ProcessEvent(&EV_RestoreInfluence);
			awaitingRestore = false;
			return;
		}
		awaitingRestore = true;
	}

	float fade = 0.0f;
	if (spawnArgs.GetFloat("fadeWorldSounds", "0", fade)) {
		if (delay > 0.0f) {
			// The target activates itself again later, and delay is zeroed so that the second pass
			// goes on instead of waiting again. The sound fade does not wait: with
			// "triggerActivate" off, delay 3 and "fadeWorldSounds" 2, the sounds fade over the
			// first 2 seconds and the rest happens at 3. worldSoundsFaded stops the second pass
			// from starting the fade anew.
			PostEventSec(&EV_Activate, delay, activator);
			delay = 0.0f;
			if (fade != 0.0f) {
				FadeWorldSounds(-40.0f, fade);
				worldSoundsFaded = true;
			}
			return;
		}
		if (fade != 0.0f && !worldSoundsFaded) {
			FadeWorldSounds(-40.0f, fade);
			worldSoundsFaded = true;
		}
	} else if (delay > 0.0f) {
		PostEventSec(&EV_Activate, delay, activator);
		delay = 0.0f;
		return;
	}

	if (spawnArgs.GetBool("triggerTargets")) {
		ActivateTargets(activator);
	}
	if (flashIn != 0.0f) {
		PostEventSec(&EV_Flash, 0.0f, flashIn, 0);
	}
	const char* influenceSound = spawnArgs.GetString("snd_influence");
	if (influenceSound[0] != '\0') {
		// the entity base's "startSoundShader"
		static const kuEventDef* const startSoundShader = kuEventDef::FindEvent("startSoundShader");
		// The sound and the view switch wait for the flash: with flashIn 0.5 the sound is due at
		// 0.5 seconds, about when the flash starts to clear, and the view entity is activated at
		// 0.55.
		PostEventSec(startSoundShader, flashIn, influenceSound, 0);
	}
	if (switchToView != nullptr) {
		switchToView->PostEventSec(&EV_Activate, flashIn + 0.05f, this);
	}

	kuPlayer* player = gameLocal.GetLocalPlayer();
	const int fov = spawnArgs.GetInt("fov");
	if (fov != 0 && player != nullptr) {
		// Only the end points and times are set here; Think does the blending, so the target has
		// to be made active for it to run.
		fovStart = player->DefaultFov();
		fovEnd = static_cast<float>(fov);
		fovStartTime = gameLocal.time;
		fovDuration = kuMoverSecToMs(spawnArgs.GetFloat("fovTime"));
		BecomeActive(TF_THINK);
	}

	const float fadeTime = spawnArgs.GetFloat("fade_time", "0.25");
	for (int i = 0; i < staticList.Num(); i++) {
		kuEntity* ent = EntityAt(staticList[i]);
		if (ent != nullptr && ent->IsType(kuStaticEntity::Type)) {
			const kuVec3 color = ent->spawnArgs.GetVector("color_cursed");
			static_cast<kuStaticEntity*>(ent)->Fade(kuVec4(color.x, color.y, color.z, 1.0f), fadeTime);
		}
	}
	for (int i = 0; i < lightList.Num(); i++) {
		kuEntity* ent = EntityAt(lightList[i]);
		if (ent == nullptr || !ent->IsType(kuLight::Type)) {
			continue;
		}
		kuLight* light = static_cast<kuLight*>(ent);
		const char* mat = light->spawnArgs.GetString("mat_cursed");
		if (mat[0] != '\0') {
			light->SetShader(mat);
		}
		const kuVec3 normal = light->spawnArgs.GetVector("_color");
		// The light's own "_color", written as text, is the default if "color_cursed" is no longer
		// there.
		const kuVec3 color = light->spawnArgs.GetVector("color_cursed", normal.ToString(2));
		light->Fade(kuVec4(color.x, color.y, color.z, 1.0f), fadeTime);
	}
	for (int i = 0; i < soundList.Num(); i++) {
		kuEntity* ent = EntityAt(soundList[i]);
		if (ent == nullptr || !ent->IsType(kuSound::Type)) {
			continue;
		}
		kuSound* speaker = static_cast<kuSound*>(ent);
		const char* cursed = speaker->spawnArgs.GetString("snd_cursed");
		if (cursed[0] == '\0') {
			continue;
		}
		// An overlay plays on a channel of its own beside the speaker's normal sound; otherwise
		// that sound is stopped and replaced. StartSound is given the name of the key, SetSound
		// its value.
		if (speaker->spawnArgs.GetBool("overlayCursed")) {
			speaker->StartSound("snd_cursed", OVERLAY_CHANNEL, 0, false, nullptr);
		} else {
			speaker->StopSound(0, false);
			speaker->SetSound(cursed);
		}
	}
	// The lists are read separately from a save and may differ in length, so the index is held
	// inside both.
	for (int i = 0; i < guiList.Num() && i < savedGuis.Num(); i++) {
		kuEntity* ent = EntityAt(guiList[i]);
		if (ent == nullptr) {
			continue;
		}
		bool changed = false;
		for (int j = 0; j < MAX_RENDERENTITY_GUI; j++) {
			// The first slot has no number and the others count from 2: slot 0 uses "gui_cursed",
			// slot 1 "gui_cursed2", slot 2 "gui_cursed3".
			const char* key = j == 0 ? "gui_cursed" : va("gui_cursed%d", j + 1);
			if (ent->GetRenderEntity()->guis[j] == nullptr || ent->spawnArgs.FindKey(key) == nullptr) {
				continue;
			}
			// The current GUI must be kept before the next line overwrites the slot, as this is
			// the only record the restore has.
			savedGuis[i].gui[j] = ent->GetRenderEntity()->guis[j];
			ent->GetRenderEntity()->guis[j] = uiManager->FindGui(ent->spawnArgs.GetString(key), true, false, false);
			changed = true;
		}
		if (changed) {
			ent->UpdateVisuals();
			ent->Present();
		}
	}

	if (player != nullptr) {
		player->SetInfluenceLevel(spawnArgs.GetInt("influenceLevel"));
		const int snap = spawnArgs.GetInt("snapAngle");
		// Zero means no snap, so a missing key leaves the player's view as it is.
		if (snap != 0) {
			const kuAngles angles(0.0f, static_cast<float>(snap), 0.0f);
			player->SetViewAngles(angles);
			player->SetAngles(angles);
		}
		if (spawnArgs.GetBool("effect_vision")) {
			player->SetInfluenceView(spawnArgs.GetString("mtrVision"), spawnArgs.GetString("skinVision"),
			                         static_cast<float>(spawnArgs.GetInt("visionRadius")), this);
		}
	}
	const char* world = spawnArgs.GetString("mtrWorld");
	if (world[0] != '\0') {
		gameLocal.SetGlobalMaterial(declManager->FindMaterial(world));
	}
	// awaitingRestore is true here only in "triggerActivate" mode, where the next activation ends
	// the influence and no timer may do it.
	if (!awaitingRestore) {
		PostEventMS(&EV_RestoreInfluence, kuMoverSecToMs(spawnArgs.GetFloat("time")));
	}
}

// Undoes an activation, reached by the timer or by the second trigger of a toggle. Colours, light
// shaders and speaker sounds return to what the spawn arguments say, not to what they were just
// before the influence. The view entity is activated a second time.
void kuTarget_SetInfluence::Event_RestoreInfluence() {
	if (flashOut != 0.0f) {
		PostEventSec(&EV_Flash, 0.0f, flashOut, 1);
	}
	if (switchToView != nullptr) {
		switchToView->PostEventMS(&EV_Activate, 0, this);
	}
	const float fadeTime = spawnArgs.GetFloat("fade_time", "0.25");
	for (int i = 0; i < staticList.Num(); i++) {
		kuEntity* ent = EntityAt(staticList[i]);
		if (ent != nullptr && ent->IsType(kuStaticEntity::Type)) {
			const kuVec3 color = ent->spawnArgs.GetVector("_color", "1 1 1");
			static_cast<kuStaticEntity*>(ent)->Fade(kuVec4(color.x, color.y, color.z, 1.0f), fadeTime);
		}
	}
	for (int i = 0; i < lightList.Num(); i++) {
		kuEntity* ent = EntityAt(lightList[i]);
		if (ent == nullptr || !ent->IsType(kuLight::Type)) {
			continue;
		}
		kuLight* light = static_cast<kuLight*>(ent);
		// "leave_cursed_mat" keeps the changed shader for good; the light's colour is faded back
		// all the same.
		if (!light->spawnArgs.GetBool("leave_cursed_mat")) {
			light->SetShader(light->spawnArgs.GetString("texture", "lights/squarelight1"));
		}
		const kuVec3 color = light->spawnArgs.GetVector("_color");
		light->Fade(kuVec4(color.x, color.y, color.z, 1.0f), fadeTime);
	}
	for (int i = 0; i < soundList.Num(); i++) {
		kuEntity* ent = EntityAt(soundList[i]);
		if (ent != nullptr && ent->IsType(kuSound::Type)) {
			kuSound* speaker = static_cast<kuSound*>(ent);
			speaker->StopSound(0, false);
			speaker->SetSound(speaker->spawnArgs.GetString("s_shader"));
		}
	}
	for (int i = 0; i < guiList.Num() && i < savedGuis.Num(); i++) {
		kuEntity* ent = EntityAt(guiList[i]);
		if (ent == nullptr) {
			continue;
		}
		bool changed = false;
		for (int j = 0; j < MAX_RENDERENTITY_GUI; j++) {
			// Null marks a slot the activation left alone, so its present GUI stays.
			if (savedGuis[i].gui[j] != nullptr) {
				ent->GetRenderEntity()->guis[j] = savedGuis[i].gui[j];
				changed = true;
			}
		}
		if (changed) {
			ent->UpdateVisuals();
			ent->Present();
		}
	}
	if (kuPlayer* player = gameLocal.GetLocalPlayer()) {
		player->SetInfluenceLevel(0);
		player->SetInfluenceView(nullptr, nullptr, 0.0f, nullptr);
		player->SetInfluenceFov(0.0f);
	}
	gameLocal.SetGlobalMaterial(nullptr);
	float fade = 0.0f;
	if (spawnArgs.GetFloat("fadeWorldSounds", "0", fade) && fade != 0.0f) {
		// Sounds come back in half the time they took to fade: with "fadeWorldSounds" 2, over 1
		// second.
		FadeWorldSounds(0.0f, fade * 0.5f);
	}
}

void kuTarget_SetInfluence::Event_Flash(float flash, int out) {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr) {
		return;
	}
	// the flash time is taken, whole, as milliseconds
	player->playerView.Fade(kuVec4(1.0f, 1.0f, 1.0f, 1.0f), static_cast<int>(flash));
	const char* sound = nullptr;
	// The closing flash falls back to the opening sound when it has none of its own. The opening
	// flash has no such fallback and stays silent.
	if (!out && flashInSound.Length() != 0) {
		sound = flashInSound.c_str();
	} else if (out && flashOutSound.Length() != 0) {
		sound = flashOutSound.c_str();
	} else if (out && flashInSound.Length() != 0) {
		sound = flashInSound.c_str();
	}
	if (sound != nullptr) {
		player->StartSoundShader(declManager->FindSound(sound), FLASH_CHANNEL, 0, false, nullptr);
	}
	// Here the same number counts as seconds: with flash 0.5 the clearing is due half a second
	// later. It is also passed on as the argument, for the length of the fade back.
	PostEventSec(&EV_ClearFlash, flash, flash);
}

void kuTarget_SetInfluence::Event_ClearFlash(float flash) {
	if (kuPlayer* player = gameLocal.GetLocalPlayer()) {
		player->playerView.Fade(kuVec4(0.0f, 0.0f, 0.0f, 0.0f), static_cast<int>(flash));
	}
}

// Moves the player's field of view from fovStart to fovEnd in a straight line over fovDuration,
// then stops thinking.
void kuTarget_SetInfluence::Think() {
	if ((thinkFlags & TF_THINK) == 0) {
		BecomeInactive(thinkFlags);
		return;
	}
	kuPlayer* player = gameLocal.GetLocalPlayer();
	const int now = gameLocal.time;
	// Summed in 64 bits because both values can be as large as INT_MAX after a restore, and an int
	// sum would overflow.
	const int64_t end = static_cast<int64_t>(fovStartTime) + fovDuration;
	float fov;
	if (now <= fovStartTime) {
		fov = fovStart;
	} else if (now >= end) {
		fov = fovEnd;
	} else {
		// Reached only strictly between start and end, so fovDuration is above zero and the
		// division is sound. From 90 to 60 over 2000 ms, 500 ms in gives 90 - 30 * 500 / 2000 =
		// 82.5.
		fov = fovStart + (fovEnd - fovStart) * static_cast<float>(now - fovStartTime) / static_cast<float>(fovDuration);
	}
	if (player != nullptr) {
		player->SetInfluenceFov(fov);
	}
	if (now >= end) {
		// With "leaveFOV" the last value set stays on the player until the restore event sets it
		// to 0.
		if (player != nullptr && !spawnArgs.GetBool("leaveFOV")) {
			player->SetInfluenceFov(0.0f);
		}
		BecomeInactive(TF_THINK);
	}
}
