// How the player enters the world and moves between the states of a match:
// spawning at a start point, respawning, spectating in free flight or
// following another player, kills on request, map restarts, teleporters and
// their exit, the carried team flag and the respawn message.

#include <algorithm>
#include <climits>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/items/Item.h"
#include "game/menus/MenuScreen_HUD.h"
#include "game/physics/Clip.h"
#include "game/player/Player.h"
#include "game/weapons/Weapon.h"
#include "game/world/Fx.h"
#include "kulib/BitMsg.h"
#include "kulib/geometry/TraceModel.h"
#include "sys/Session.h"

// the spot's own event that triggers its targets
const kuEventDef EV_SpotActivateTargets("activateTargets", "E");

namespace {
const int SND_CHANNEL_ANY = 0;

// The lift over a spawn origin that puts a spectator at its flying height.
float SpectatorLift() {
	return pm_normalviewheight.GetFloat() + 25.0f;
}

bool WorldHidesWeapons() {
	return gameLocal.world != nullptr && gameLocal.world->spawnArgs.GetBool("no_Weapons");
}
}  // namespace

void kuPlayer::SelectInitialSpawnPoint(kuVec3& origin, kuAngles& angles) {
	kuEntity* spot = gameLocal.SelectInitialSpawnPoint(this);
	if (const char* spotSkin = spot->spawnArgs.GetString("skin", nullptr); spotSkin != nullptr) {
		spawnArgs.Set("spawn_skin", spotSkin);
	}
	// the spot triggers its targets once the spawn is done
	spot->PostEventMS(&EV_SpotActivateTargets, 0, this);
	// a little over the spot, so that the box starts clear of the floor the spot stands on; it falls back in a few
	// ticks
	origin = spot->GetPhysics()->GetOrigin();
	origin[2] += 5.0f;
	angles = spot->GetPhysics()->GetAxis().ToAngles();
}

void kuPlayer::SpawnFromSpawnSpot() {
	kuVec3 origin;
	kuAngles angles;
	SelectInitialSpawnPoint(origin, angles);
	SpawnToPoint(origin, angles);
}

void kuPlayer::ShowWithWeapons(bool show) {
	kuWeapon* models[2] = {weapon.GetEntity(), flashlight.GetEntity()};
	if (show) {
		Show();
	} else {
		Hide();
	}
	for (kuWeapon* w : models) {
		if (w == nullptr) {
			continue;
		}
		if (show) {
			w->ShowWorldModel();
		} else {
			w->HideWorldModel();
		}
	}
}

void kuPlayer::SpawnToPoint(const kuVec3& spawnOrigin, const kuAngles& angles) {
	respawning = true;
	Init();
	flags.noKnockback = false;

	StopRagdoll();
	SetPhysics(&physicsObj);
	physicsObj.SetClipModelAxis();
	physicsObj.EnableClip();
	if (!spectating) {
		SetCombatContents(true);
	}
	physicsObj.SetLinearVelocity(vec3_origin);

	kuVec3 origin = spawnOrigin;
	if (spectating) {
		origin[2] += pm_normalheight.GetFloat() + 25.0f;
	}
	physicsObj.SetOrigin(origin);

	viewAngles = ang_zero;
	SetDeltaViewAngles(ang_zero);
	SetViewAngles(angles);
	spawnAngles = angles;
	spawnAnglesSet = false;
	idealLegsYaw = 0.0f;
	legsYaw = 0.0f;
	legsForward = true;
	oldViewYaw = angles.yaw;

	ShowWithWeapons(!spectating);

	SetScriptBool(AI_TELEPORT, common->IsMultiplayer());
	// kept apart from the teleport effect's time, which every reset clears
	if (common->IsMultiplayer() && !spectating && gameLocal.time - lastSpawnFxTime > 1000) {
		if (const char* fx = spawnArgs.GetString("fx_spawn", nullptr); fx != nullptr && fx[0] != '\0') {
			kuEntityFx::StartFx(fx, &spawnOrigin, nullptr, this, true);
		}
		lastSpawnFxTime = gameLocal.time;
	}

	if (!spectating) {
		physicsObj.SetClipMask(MASK_PLAYER_MOVE);
		gameLocal.KillBox(this);
	}

	physicsObj.SetKnockBack(100);

	minRespawnTime = gameLocal.time;
	maxRespawnTime = gameLocal.time;
	if (!spectating) {
		forceRespawn = false;
	}

	Respawn_Shared();

	privateCameraView = nullptr;
	BecomeActive(TF_THINK);
	// the first think loads the weapon and settles the view while the spawn is still marked (a multiplayer
	// respawn loads with an empty clip)
	Think();

	respawning = false;
	// the last-man markers stay the match rules': they set them right before the spawn that ends a player's lives
	isTelefragged = false;
}

void kuPlayer::Respawn_Shared() {
	respawnEvent = (respawnEvent + 1) % RESPAWN_EVENTS;
	respawnTime = gameLocal.GetServerGameTimeMs();
	if (entityNumber == gameLocal.GetLocalClientNum() && hud != nullptr) {
		hud->ShowRespawnMessage(false);
	}
	if (kuWeapon* light = flashlight.GetEntity(); light != nullptr && light->lightOn) {
		FlashlightOff();
	}
}

void kuPlayer::Spectate(bool spectate, bool /*force*/) {
	spectating = spectate;
	kuWeapon* w = weapon.GetEntity();
	if (spectating) {
		ClearPowerUps();
		spectator = entityNumber;
		Init();
		StopRagdoll();
		SetPhysics(&physicsObj);
		physicsObj.DisableClip();
		FlashlightOff();
		ShowWithWeapons(false);
		hiddenWeapon = WorldHidesWeapons();
		weaponEnabled = false;
		if (w != nullptr) {
			w->EnterCinematic();
		}
		if (entityNumber == gameLocal.GetLocalClientNum()) {
			SetSpectateOrigin();
			if (hud != nullptr) {
				hud->ShowRespawnMessage(false);
			}
		}
		gameLocal.Printf("DMP _ GENERAL :> Player %d Spectating \n", entityNumber);
	} else {
		currentWeapon = -1;
		ShowWithWeapons(true);
		hiddenWeapon = WorldHidesWeapons();
		weaponEnabled = true;
		if (w != nullptr) {
			w->ExitCinematic();
		}
		gameLocal.Printf("DMP _ GENERAL :> Player %d Not Spectating \n", entityNumber);
		SetEyeHeight(pm_normalviewheight.GetFloat());
	}
	SetClipModel();
}

void kuPlayer::ServerSpectate(bool spectate) {
	const bool wasSpectating = spectating;
	if (spectating != spectate) {
		Spectate(spectate, false);
	}
	kuMultiplayerGame& mp = gameLocal.mpGame;
	if (spectate) {
		if (mp.IsGametypeFlagBased() && carryingFlag) {
			DropFlag();
		}
		return;
	}
	if (mp.IsGametypeTeamBased()) {
		// the team with fewer players once this one is taken off its own; ours on a tie
		int counts[2] = {0, 0};
		mp.NumActualClients(false, counts);
		if (team == 0 || team == 1) {
			counts[team]--;
		}
		int newTeam = team;
		if (counts[0] < counts[1]) {
			newTeam = 0;
		} else if (counts[1] < counts[0]) {
			newTeam = 1;
		}
		mp.SwitchToTeam(entityNumber, -1, newTeam);
	} else if (gameLocal.gameType == kuMultiplayerGame::GAME_DM && entityNumber < kuMultiplayerGame::NUM_SLOTS &&
	           wasSpectating) {
		// a new player's score starts at 0; a killed one respawning this way keeps its frags
		mp.playerState[entityNumber].fragCount = 0;
	}
	SpawnFromSpawnSpot();
}

void kuPlayer::SetSpectateOrigin() {
	kuVec3 origin = physicsObj.GetOrigin();
	origin[2] += SpectatorLift();
	SetOrigin(origin);
}

void kuPlayer::SpectateFreeFly(bool force) {
	if (!force && gameLocal.time <= lastSpectateChange) {
		return;
	}
	kuEntity* followedEnt = gameLocal.GetClientByNum(spectator);
	kuPlayer* followed =
	    followedEnt != nullptr && followedEnt->IsType(kuPlayer::Type) ? static_cast<kuPlayer*>(followedEnt) : nullptr;
	spectator = entityNumber;
	if (followed == nullptr || followed == this || followed->spectating || followed->IsTeleporting()) {
		kuVec3 origin;
		kuAngles angles;
		SelectInitialSpawnPoint(origin, angles);
		origin[2] += SpectatorLift();
		SetOrigin(origin);
		SetViewAngles(angles);
		spawnAngles = angles;
		if (!force && common->IsServer() && followed != nullptr) {
			byte buffer[MAX_EVENT_PARAM_SIZE];
			kuBitMsg msg;
			msg.InitWrite(buffer, sizeof(buffer));
			for (int i = 0; i < 3; i++) {
				msg.WriteFloat(origin[i]);
			}
			for (int i = 0; i < 3; i++) {
				msg.WriteFloat(viewAngles[i]);
			}
			ServerSendEvent(EVENT_SPECTATE_FREEFLY, &msg, false, -1);
		}
	} else {
		const kuVec3 base = followed->GetPhysics()->GetOrigin();
		const bool crouching = followed->physicsObj.IsCrouching();
		kuVec3 target = base;
		target[2] += (crouching ? pm_crouchviewheight.GetFloat() : pm_normalviewheight.GetFloat()) + 25.0f;
		const float half = pm_spectatebbox.GetFloat() * 0.5f;
		kuVec3 start = base;
		start[2] += half;
		const kuClipModel box(kuTraceModel(kuBounds(kuVec3(-half, -half, -half), kuVec3(half, half, half))), false);
		trace_s tr;
		gameLocal.clip.Translation(tr, start, target, &box, mat3_identity, MASK_PLAYER_MOVE, followed);
		SetOrigin(start + tr.fraction * (target - start));
		const kuAngles look(followed->viewAngles.pitch, followed->viewAngles.yaw, 0.0f);
		SetViewAngles(look);
	}
	lastSpectateChange = gameLocal.time + 500;
}

void kuPlayer::SpectateCycle() {
	if (gameLocal.time <= lastSpectateChange) {
		return;
	}
	const int start = spectator;
	int next = start;
	do {
		next = gameLocal.GetNextClientNum(next);
		kuEntity* ent = gameLocal.GetClientByNum(next);
		if (ent != nullptr && ent->IsType(kuPlayer::Type) && !static_cast<kuPlayer*>(ent)->spectating) {
			break;
		}
	} while (next != start && next >= 0);
	spectator = next;
	lastSpectateChange = gameLocal.time + 500;
}

void kuPlayer::UpdateSpectating() {
	if (!common->IsMultiplayer()) {
		return;
	}
	kuEntity* ent = gameLocal.GetClientByNum(spectator);
	const kuPlayer* followed =
	    ent != nullptr && ent->IsType(kuPlayer::Type) ? static_cast<const kuPlayer*>(ent) : nullptr;
	if (followed == nullptr || (followed->spectating && followed != this)) {
		SpectateFreeFly(true);
	} else if ((usercmd.buttons & BUTTON_JUMP) != 0) {
		SpectateFreeFly(false);
	} else if ((usercmd.buttons & BUTTON_USE) != 0) {
		SpectateCycle();
	} else if ((usercmd.buttons & BUTTON_ATTACK) != 0) {
		wantSpectate = false;
	}
}

void kuPlayer::Kill(bool delayRespawn, bool nodamage) {
	if (spectating) {
		SpectateFreeFly(false);
		return;
	}
	if (health <= 0) {
		return;
	}
	godmode = false;
	if (nodamage) {
		ServerSpectate(true);
		gameLocal.Printf("TOURNEY Kill :> Player %d On Deck \n", entityNumber);
		forceRespawn = true;
		return;
	}
	Damage(this, this, vec3_origin, "damage_suicide", 1.0f, -1);
	if (delayRespawn) {
		forceRespawn = false;
		const long long delay = static_cast<long long>(spawnArgs.GetFloat("respawn_delay"));
		const long long minTime = gameLocal.time + delay * 1000;
		minRespawnTime = static_cast<int>(std::clamp(minTime, static_cast<long long>(INT_MIN), 0x7fffffffLL));
		maxRespawnTime =
		    static_cast<int>(std::clamp(minRespawnTime + 10000LL, static_cast<long long>(INT_MIN), 0x7fffffffLL));
	}
}

void kuPlayer::PrepareForRestart() {
	ClearPowerUps();
	// a match's host; a single player's restart keeps it playing
	if (common->IsServer()) {
		ServerSpectate(true);
	}
	forceRespawn = true;
	DropFlag();
	if (hud != nullptr) {
		hud->SetFlagState(0, 0);
		hud->SetFlagState(1, 0);
	}
	// the restart deletes every script thread: the actor's own must not be left pointing at theirs
	ShutdownThreads();
	FreeSoundEmitter(true);
}

void kuPlayer::Restart() {
	kuActor::Restart();
	useInitialSpawns = true;
	if (common->IsClient()) {
		weapon.SetEntity(nullptr);
		flashlight.SetEntity(nullptr);
		enviroSuitLight.SetEntity(nullptr);
		Init();
	} else {
		SpawnFromSpawnSpot();
	}
	restarted = true;
	UpdateSkinSetup();
}

void kuPlayer::Teleport(const kuVec3& origin, const kuAngles& angles, kuEntity* destination) {
	if (kuWeapon* w = weapon.GetEntity()) {
		w->LowerWeapon();
	}
	// clear of the floor under the point; a single player is put down on a floor close under it at once
	kuVec3 org = origin;
	org[2] += 0.25f;
	SetOrigin(org);
	if (!common->IsMultiplayer()) {
		kuVec3 floor;
		if (GetFloorPos(16.0f, floor)) {
			SetOrigin(floor);
		}
	}
	walkIK.EnableAll();
	GetPhysics()->SetLinearVelocity(vec3_origin);
	SetViewAngles(angles);
	idealLegsYaw = 0.0f;
	legsYaw = 0.0f;
	oldViewYaw = angles.yaw;
	if (common->IsMultiplayer()) {
		playerView.Flash(colorWhite, 140);
	}
	UpdateVisuals();
	teleportEntity.SetEntity(destination);
	if (!common->IsClient() && !noclip) {
		// a single player's arrival only marks those inside a teleporter; a net game's clears the spot
		const bool restricted = !common->IsMultiplayer() || destination != nullptr;
		gameLocal.KillBox(this, restricted);
	}
	if (PowerUpActive(ABYSSTIME)) {
		StopAbysstime(true);
	}
}

void kuPlayer::Event_ExitTeleporter() {
	kuEntity* exit = teleportEntity.GetEntity();
	if (exit == nullptr) {
		common->DPrintf("Event_ExitTeleporter player %d while not being teleported\n", entityNumber);
		return;
	}
	const float pushVel = exit->spawnArgs.GetFloat("push", "300");
	if (common->IsServer()) {
		ServerSendEvent(EVENT_EXIT_TELEPORTER, nullptr, false, -1);
	}
	SetPrivateCameraView(nullptr);
	if (!spectating) {
		ShowWithWeapons(true);
	}
	SetOrigin(exit->GetPhysics()->GetOrigin() + kuVec3(0.0f, 0.0f, 0.25f));
	SetViewAngles(exit->GetPhysics()->GetAxis().ToAngles());
	physicsObj.SetLinearVelocity(exit->GetPhysics()->GetAxis()[0] * pushVel);
	physicsObj.ClearPushedVelocity();
	playerView.Flash(colorWhite, 120);
	walkIK.EnableAll();
	UpdateVisuals();
	StartSound("snd_teleport_exit", SND_CHANNEL_ANY, 0, false, nullptr);
	if (teleportKiller == -1) {
		gameLocal.KillBox(this);
	} else {
		kuEntity* killer =
		    teleportKiller >= 0 && teleportKiller < MAX_GENTITIES ? gameLocal.entities[teleportKiller] : nullptr;
		Damage(killer, killer, vec3_origin, "damage_telefrag", 1.0f, -1);
		teleportKiller = -1;
	}
	teleportEntity.SetEntity(nullptr);
}

kuItemTeam* kuPlayer::CarriedEnemyFlag() const {
	if (!carryingFlag || !common->IsMultiplayer() || !gameLocal.mpGame.IsGametypeFlagBased()) {
		return nullptr;
	}
	// the flag the rules know this player carries: the team may have changed since it was taken
	kuMultiplayerGame& mp = gameLocal.mpGame;
	kuItemTeam* flag = nullptr;
	for (int t = 0; t < 2 && flag == nullptr; t++) {
		flag = mp.flagCarrier[t] == entityNumber ? mp.GetTeamFlag(t) : nullptr;
	}
	if (flag == nullptr) {
		flag = mp.GetTeamFlag(1 - team);
	}
	return flag != nullptr && flag->carried && !flag->dropped ? flag : nullptr;
}

void kuPlayer::DropFlag() {
	if (kuItemTeam* flag = CarriedEnemyFlag()) {
		flag->Drop(health <= 0);
		carryingFlag = false;
	}
}

void kuPlayer::ReturnFlag() {
	if (kuItemTeam* flag = CarriedEnemyFlag()) {
		flag->Return(nullptr);
		carryingFlag = false;
	}
}

void kuPlayer::ShowRespawnHudMessage() {
	if (entityNumber == gameLocal.GetLocalClientNum()) {
		if (hud != nullptr) {
			hud->ShowRespawnMessage(true);
		}
		return;
	}
	byte buffer[4];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	msg.WriteByte(0);
	kuLobbyBase* lobby = session != nullptr ? session->GetActingGameStateLobbyBase() : nullptr;
	if (lobby != nullptr && entityNumber >= 0 && entityNumber < MAX_CLIENTS) {
		lobby->SendReliableToLobbyUser(gameLocal.clientLobbyUsers[entityNumber],
		                               GAME_RELIABLE_MESSAGE_RESPAWN_AVAILABLE, msg);
	}
}

void kuPlayer::HideRespawnHudMessage() {
	if (entityNumber == gameLocal.GetLocalClientNum() && hud != nullptr) {
		hud->ShowRespawnMessage(false);
	}
}
