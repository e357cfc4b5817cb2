// Shockwaves: a box around the entity growing from "startsize" to "endsize" over "duration" ms that pushes
// moveables and articulated figures outward as its front passes them and can hurt the player once.

#include <cstdint>

#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/anim/AFEntity.h"
#include "game/items/Moveable.h"
#include "game/physics/Clip.h"
#include "game/player/Player.h"
#include "game/world/Misc.h"

// Activation records a start time and turns thinking on. Each think then works out how far the box
// has grown, gathers the clip models touching it and treats each owning entity once. Moveables and
// figures get a force only when their distance lies between the previous think's size and the
// present one, so currentSize is written last. A player is not pushed here but can be damaged,
// once per activation.
CLASS_DECLARATION(kuEntity, kuShockwave)
EVENT(EV_Activate, kuShockwave::Event_Activate)
END_CLASS

namespace {
const int MAX_WAVE_CLIP_MODELS = 4096;
// The loop at the end of Think gives the full force to each clip model of a figure, though it is
// already scaled by the whole mass. With mass 100 and magnitude 100, ten bodies get 100 each
// instead of 10000.
const float AF_FORCE_SCALE = 0.01f;  // figures weigh many bodies: a gentler push
}  // namespace

void kuShockwave::Spawn() {
	duration = spawnArgs.GetInt("duration", "1000");
	startSize = spawnArgs.GetFloat("startsize", "8");
	endSize = spawnArgs.GetFloat("endsize", "512");
	magnitude = spawnArgs.GetFloat("magnitude", "100");
	height = spawnArgs.GetFloat("height", "0");
	playerDamageSize = spawnArgs.GetFloat("player_damage_size", "20");
	if (spawnArgs.GetBool("start_on")) {
		ProcessEvent(&EV_Activate, this);
	}
}

void kuShockwave::Save(kuSaveGame* savefile) const {
	savefile->WriteBool(isActive);
	savefile->WriteInt(startTime);
	savefile->WriteInt(duration);
	savefile->WriteFloat(startSize);
	savefile->WriteFloat(endSize);
	savefile->WriteFloat(currentSize);
	savefile->WriteFloat(magnitude);
	savefile->WriteFloat(height);
	savefile->WriteBool(playerDamaged);
	savefile->WriteFloat(playerDamageSize);
}

void kuShockwave::Restore(kuRestoreGame* savefile) {
	savefile->ReadBool(isActive);
	savefile->ReadInt(startTime);
	savefile->ReadInt(duration);
	savefile->ReadFloat(startSize);
	savefile->ReadFloat(endSize);
	savefile->ReadFloat(currentSize);
	savefile->ReadFloat(magnitude);
	savefile->ReadFloat(height);
	savefile->ReadBool(playerDamaged);
	savefile->ReadFloat(playerDamageSize);
}

void kuShockwave::Event_Activate(kuEntity*) {
	isActive = true;
	playerDamaged = false;
	startTime = gameLocal.time;
	BecomeActive(TF_THINK);
}

void kuShockwave::Think() {
	// A wave that has run out clears isActive first and drops its think flag here, one think
	// later.
	if (!isActive) {
		BecomeInactive(TF_THINK);
		return;
	}
	// wide: a start time and duration from a save may sum past the int range
	const int64_t elapsed = static_cast<int64_t>(gameLocal.time) - startTime;
	// Leaving here also keeps a duration of zero or less from reaching the division below.
	if (elapsed >= duration) {
		isActive = false;
		return;
	}

	// With the defaults, 500 ms into the wave gives 8 + 0.5 * 504 = 260.
	const float r = startSize + static_cast<float>(elapsed) / static_cast<float>(duration) * (endSize - startSize);
	// The key is a full height, so 64 reaches 32 up and 32 down; 0 makes the box a cube.
	const float h = height != 0.0f ? height * 0.5f : r;
	const kuVec3 center = GetPhysics()->GetOrigin();
	const kuBounds box(center - kuVec3(r, r, h), center + kuVec3(r, r, h));
	if (g_debugShockwave.GetBool() && gameLocal.gameRenderWorld != nullptr) {
		gameLocal.gameRenderWorld->DebugBounds(colorRed, box, vec3_origin, 0);
	}

	kuClipModel* clipModels[MAX_WAVE_CLIP_MODELS];
	const int num = gameLocal.clip.ClipModelsTouchingBounds(box, -1, clipModels, MAX_WAVE_CLIP_MODELS);
	// an entity of several clip models is met once per model: it is pushed once
	kuEntity* seen[MAX_WAVE_CLIP_MODELS];
	int numSeen = 0;
	for (int i = 0; i < num; i++) {
		kuEntity* ent = clipModels[i]->GetEntity();
		if (ent == nullptr || ent->IsHidden()) {
			continue;
		}
		const bool isPlayer = ent->IsType(kuPlayer::Type);
		const bool isFigure = ent->IsType(kuAFEntity_Base::Type);
		if (!isPlayer && !isFigure && !ent->IsType(kuMoveable::Type)) {
			continue;
		}
		bool again = false;
		for (int j = 0; j < numSeen && !again; j++) {
			again = seen[j] == ent;
		}
		if (again) {
			continue;
		}
		seen[numSeen++] = ent;

		kuPhysics* phys = ent->GetPhysics();
		kuVec3 dir = phys->GetOrigin() - center;
		const float dist = dir.Normalize();

		if (isPlayer) {
			const char* damageDef = spawnArgs.GetString("def_player_damage", "");
			// Only a shell behind the front hurts: at r = 200 and a damage size of 20, distances
			// above 180 up to 200.
			if (phys->GetAbsBounds().IntersectsBounds(box) && dist <= r && dist > r - playerDamageSize &&
			    damageDef[0] != '\0' && !playerDamaged) {
				playerDamaged = true;
				ent->Damage(nullptr, nullptr, dir, damageDef, 1.0f, -1);
			}
			continue;
		}
		if (dist <= r && dist > currentSize) {
			// the front passed it since the previous think: outward and upward
			dir.z += 4.0f;
			// The added 4 outweighs the unit direction: a level push ends up about 0.97 upward.
			dir.Normalize();
			kuVec3 force = dir * phys->GetMass() * magnitude;
			if (isFigure) {
				force *= AF_FORCE_SCALE;
			}
			const float radius = phys->GetBounds().GetRadius();
			// Both factors run from -1 to just under 1, so the force lands off the origin and can
			// spin the body.
			const float r1 = (gameLocal.random.RandomFloat() - 0.5f) * 2.0f;
			const float r2 = (gameLocal.random.RandomFloat() - 0.5f) * 2.0f;
			const kuVec3 point = phys->GetOrigin() + kuVec3(r1 * radius, r2 * radius, 0.0f);
			for (int id = 0; id < phys->GetNumClipModels(); id++) {
				ent->AddForce(this, id, point, force);
			}
		}
	}
	currentSize = r;
}
