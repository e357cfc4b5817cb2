#include "game/Player.h"

#include "framework/Common.h"
#include "game/Game_local.h"

CLASS_DECLARATION(kuEntity, kuPlayer)
END_CLASS

void kuPlayer::Spawn() {
	const gameLocalState_t state = gameLocal.GameState();
	if ((state == GAMESTATE_STARTUP || state == GAMESTATE_ACTIVE) && !common->IsClient()) {
		SpawnFromSpawnSpot();
	}
}

void kuPlayer::SavePersistantInfo() {
	// The inventory that fills it comes with the player's own code.
}

void kuPlayer::SpawnFromSpawnSpot() {
	const kuEntity* spot = gameLocal.SelectInitialSpawnPoint(this);
	SpawnToPoint(spot->GetPhysics()->GetOrigin(), kuAngles(0.0f, spot->spawnArgs.GetFloat("angle"), 0.0f));
}

void kuPlayer::SpawnToPoint(const kuVec3& spawnOrigin, const kuAngles& spawnAngles) {
	GetPhysics()->SetOrigin(spawnOrigin);
	viewAngles = spawnAngles;
}

void kuPlayer::PrepareForRestart() {
	// the inventory and view effects that go at a restart come with the player's own code
}

void kuPlayer::Restart() {
	useInitialSpawns = true;
	SpawnFromSpawnSpot();
}
