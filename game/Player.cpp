#include "game/Player.h"

#include "framework/Common.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"

namespace {
// A command angle: 65536 units a turn.
float ShortToAngle(int16_t a) {
	return static_cast<float>(a) * (360.0f / 65536.0f);
}
}  // namespace

const kuEventDef EV_Player_SelectWeapon("selectWeapon", "s");

CLASS_DECLARATION(kuActor, kuPlayer)
EVENT(EV_Player_SelectWeapon, kuPlayer::Event_SelectWeapon)
END_CLASS

kuPlayer::kuPlayer() {
	health = 100;
	fl.cinematic = true;  // the player keeps thinking through cinematics
	BecomeActive(TH_THINK);
}

void kuPlayer::Spawn() {
	if (entityNumber >= 0 && entityNumber < MAX_CLIENTS) {
		achievementManager.RestorePersistentData(gameLocal.persistentPlayerInfo[entityNumber]);
	}
	achievementManager.Init(this);
	const gameLocalState_t state = gameLocal.GameState();
	if ((state == GAMESTATE_STARTUP || state == GAMESTATE_ACTIVE) && !common->IsClient()) {
		SpawnFromSpawnSpot();
	}
}

void kuPlayer::SavePersistantInfo() {
	// The inventory that fills it comes with the player's own code.
	if (entityNumber >= 0 && entityNumber < MAX_CLIENTS) {
		achievementManager.SavePersistentData(gameLocal.persistentPlayerInfo[entityNumber]);
	}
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

void kuPlayer::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(health);
	savefile->WriteAngles(viewAngles);
	savefile->WriteBool(scriptDead);
	savefile->WriteUsercmd(usercmd);
	savefile->WriteUsercmd(oldCmd);
	savefile->WriteInt(playedTimeMs);
	savefile->WriteInt(expansionType);
	savefile->WriteInt(powerUpMask);
	savefile->WriteBool(inCinematic);
	achievementManager.Save(savefile);
}

void kuPlayer::Restore(kuRestoreGame* savefile) {
	savefile->ReadInt(health);
	savefile->ReadAngles(viewAngles);
	savefile->ReadBool(scriptDead);
	savefile->ReadUsercmd(usercmd);
	savefile->ReadUsercmd(oldCmd);
	savefile->ReadInt(playedTimeMs);
	savefile->ReadInt(expansionType);
	savefile->ReadInt(powerUpMask);
	savefile->ReadBool(inCinematic);
	achievementManager.Restore(savefile);
	hasRenderView = false;
}

void kuPlayer::HandleUserCmds(const usercmd_t& cmd) {
	oldCmd = usercmd;
	usercmd = cmd;
}

void kuPlayer::Think() {
	thinks++;
	playedTimeMs += gameLocal.time - gameLocal.previousTime;
	viewAngles.pitch = ShortToAngle(usercmd.angles[0]);
	viewAngles.yaw = ShortToAngle(usercmd.angles[1]);
	viewAngles.roll = ShortToAngle(usercmd.angles[2]);

	renderView = renderView_s();
	renderView.viewId = entityNumber + 1;
	renderView.fovX = 90.0f;
	renderView.fovY = 73.74f;
	renderView.viewOrigin = GetEyePosition();
	renderView.viewAxis = viewAngles.ToMat3();
	renderView.times[0] = gameLocal.slowTimeGroup.time;
	renderView.times[1] = gameLocal.fastTimeGroup.time;
	hasRenderView = true;
	if (gameLocal.playerPVS.i >= 0) {
		gameLocal.portalSkyActive =
		    gameLocal.pvs.CheckAreasForPortalSky(gameLocal.playerPVS, GetPhysics()->GetOrigin());
	}
}

bool kuPlayer::RenderPlayerView(kuUserInterface*) {
	// The scene itself goes through the player view once the render world takes scenes.
	return hasRenderView && gameLocal.gameRenderWorld != nullptr;
}

int kuInventory::MaxAmmoForAmmoClass(const kuPlayer* owner, const char* ammoClassName) const {
	if (ammoClassName == nullptr || ammoClassName[0] == '\0') {
		return 0;
	}
	return owner->spawnArgs.GetInt(va("max_%s", ammoClassName));
}

bool kuPlayer::GivePowerUp(int powerup, int time, unsigned int giveFlags) {
	if (powerup < 0 || powerup >= 32) {
		return false;
	}
	if ((giveFlags & 2) != 0) {
		powerUpMask |= 1 << powerup;
	}
	return true;
}

void kuPlayer::StartFxOnBone(const char* fx, const char* bone) {
	// the joints come with the animation layer
	gameLocal.Printf("Cannot find bone %s\n", bone);
}

void kuPlayer::Event_SelectWeapon(const char* weaponName) {
	// selecting comes with the weapons layer
}

void kuPlayer::GetViewPos(kuVec3& origin, kuMat3& axis) const {
	origin = GetEyePosition();
	axis = viewAngles.ToMat3();
}

void kuPlayer::Teleport(const kuVec3& origin, const kuAngles& angles, kuEntity* destination) {
	GetPhysics()->SetOrigin(origin);
	viewAngles = angles;
	teleportEntity.SetEntity(destination);
}

kuVec3 kuPlayer::GetEyePosition() const {
	return GetPhysics()->GetOrigin() + kuVec3(0.0f, 0.0f, EyeHeight());
}

bool kuPlayer::GivePowerUp(int powerup, int, int giveFlags) {
	if (powerup < 0 || powerup >= 15) {
		return false;
	}
	if ((giveFlags & 2) != 0) {
		powerUpMask |= 1 << powerup;
	}
	return true;
}
