// Smoke entities: a particle declaration emitted through the game's smoke pool, one pass after another until
// activation lets the running pass be the last.

#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclParticle.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/world/Misc.h"
#include "game/world/SmokeParticles.h"

// Each think asks the smoke pool to emit for the pass that began at smokeTime. When the pool
// reports the pass over, restart decides whether a new one begins or the entity stops, and
// activation works mainly by changing that flag.
CLASS_DECLARATION(kuEntity, kuFuncSmoke)
EVENT(EV_Activate, kuFuncSmoke::Event_Activate)
END_CLASS

void kuFuncSmoke::Spawn() {
	const char* name = spawnArgs.GetString("smoke");
	// Without a name the pointer stays null and Think emits nothing, even after an activation.
	smoke = name[0] != '\0' ? static_cast<const kuDeclParticle*>(declManager->FindType(DECL_PARTICLE, name, true))
	                        : nullptr;
	if (spawnArgs.GetBool("start_off")) {
		smokeTime = 0;
		restart = false;
	} else if (smoke != nullptr) {
		smokeTime = gameLocal.time;
		restart = true;
		BecomeActive(TF_PARTICLE);
	}
	GetPhysics()->SetContents(0);
}

void kuFuncSmoke::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(smokeTime);
	savefile->WriteParticle(smoke);
	savefile->WriteBool(restart);
}

void kuFuncSmoke::Restore(kuRestoreGame* savefile) {
	savefile->ReadInt(smokeTime);
	savefile->ReadParticle(smoke);
	savefile->ReadBool(restart);
}

void kuFuncSmoke::Think() {
	if (CheckDormant() || smoke == nullptr || smokeTime == -1) {
		return;
	}
	if ((thinkFlags & TF_PARTICLE) == 0 || IsHidden()) {
		return;
	}
	// from -1 to just under 1
	const float diversity = (gameLocal.random.RandomFloat() - 0.5f) * 2.0f;
	const bool more = gameLocal.smokeParticles != nullptr &&
	                  gameLocal.smokeParticles->EmitSmoke(smoke, smokeTime, diversity, GetPhysics()->GetOrigin(),
	                                                      GetPhysics()->GetAxis(), timeGroup);
	if (!more) {
		// A missing smoke pool ends up here too, as if the pass were over.
		if (restart) {
			smokeTime = gameLocal.time;
		} else {
			smokeTime = 0;
			BecomeInactive(TF_PARTICLE);
		}
	}
}

void kuFuncSmoke::Event_Activate(kuEntity*) {
	// Clearing the flag lets the current pass run out. A further activation before its end changes
	// nothing; only after it does one start the smoke anew.
	if ((thinkFlags & TF_PARTICLE) != 0) {
		restart = false;
		return;
	}
	BecomeActive(TF_PARTICLE);
	restart = true;
	smokeTime = gameLocal.time;
}
