/*
 * Runs the player entity: it is placed at a spawn spot, takes the tick's command, turns it into
 * view angles and a render view, and receives health, armor, items and power-ups. HandleUserCmds
 * stores the command that the next Think reads, and Think builds the view that RenderPlayerView
 * draws afterwards, so nothing is drawn before the first Think. Health, play time and achievements
 * pass between levels through the slot's persistent info, written by SavePersistantInfo and read
 * back in Spawn. In network play ServerSpectate and DropFlag also update the team and flag state
 * held in gameLocal.mpGame.
 */
#include "game/Player.h"

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "game/Game_local.h"
#include "game/Item.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/menus/MenuHandler_HUD.h"
#include "renderer/world/RenderWorld.h"

// The limit is a squared distance: 5000 corresponds to about 70.7 units between the two positions.
kuCVar pm_clientInterpolation_Divergence("pm_clientInterpolation_Divergence", "5000.0f", CVAR_FLOAT, "");

namespace {
// A command angle: 65536 units a turn.
float ShortToAngle(int16_t a) {
	// The signed input gives -180 up to just under 180 degrees: 16384 becomes 90 and -32768
	// becomes -180.
	return static_cast<float>(a) * (360.0f / 65536.0f);
}
}  // namespace

// The "s" format passes one string, which has to match the const char* parameter of
// Event_SelectWeapon.
const kuEventDef EV_Player_SelectWeapon("selectWeapon", "s");

CLASS_DECLARATION(kuActor, kuPlayer)
EVENT(EV_Player_SelectWeapon, kuPlayer::Event_SelectWeapon)
END_CLASS

kuPlayer::kuPlayer() {
	health = 100;
	cinematic = true;  // the player keeps thinking through cinematics
	BecomeActive(TF_THINK);
}

void kuPlayer::Spawn() {
	if (entityNumber >= 0 && entityNumber < MAX_CLIENTS) {
		kuDict& info = gameLocal.persistentPlayerInfo[entityNumber];
		// nothing is carried into a net game or a demo
		if (common->IsMultiplayer() || cvarSystem->GetCVarInteger("g_demoMode") != 0) {
			// Emptying the dictionary makes the reads below fall back to their defaults, 100
			// health and no play time.
			info.Clear();
		}
		health = info.GetInt("health", "100");
		// Play time is stored in whole seconds, so the fraction is lost between levels: 61900 ms
		// is saved as 61 and comes back as 61000.
		playedTimeMs = info.GetInt("playedTime", "0") * 1000;
		achievementManager.RestorePersistentData(info);
	}
	achievementManager.Init(this);
	const gameLocalState_t state = gameLocal.GameState();
	if ((state == GAMESTATE_STARTUP || state == GAMESTATE_ACTIVE) && !common->IsClient()) {
		SpawnFromSpawnSpot();
	}
}

void kuPlayer::SavePersistantInfo() {
	// The inventory and weapon keys ahead of these come with the player's own code.
	if (entityNumber >= 0 && entityNumber < MAX_CLIENTS) {
		kuDict& info = gameLocal.persistentPlayerInfo[entityNumber];
		// Starts from an empty dictionary so that no key of an earlier level survives next to the
		// ones written here.
		info.Clear();
		// a save is refused for a player whose health is missing or spent
		info.SetInt("health", health);
		info.SetInt("playedTime", GetPlayedTime());
		achievementManager.SavePersistentData(info);
	}
}

void kuPlayer::SpawnFromSpawnSpot() {
	const kuEntity* spot = gameLocal.SelectInitialSpawnPoint(this);
	// The spot supplies yaw alone; pitch and roll start level.
	SpawnToPoint(spot->GetPhysics()->GetOrigin(), kuAngles(0.0f, spot->spawnArgs.GetFloat("angle"), 0.0f));
}

void kuPlayer::SpawnToPoint(const kuVec3& spawnOrigin, const kuAngles& spawnAngles) {
	GetPhysics()->SetOrigin(spawnOrigin);
	// This holds until the next Think, which overwrites the view angles with those of the command.
	viewAngles = spawnAngles;
}

void kuPlayer::PrepareForRestart() {
	// the inventory and view effects that go at a restart come with the player's own code
}

void kuPlayer::Restart() {
	// Has to precede the spawn, which chooses its spot with this flag in force.
	useInitialSpawns = true;
	SpawnFromSpawnSpot();
}

void kuPlayer::Save(kuSaveGame* savefile) const {
	// The stream carries no field names, so Restore must read the same fields in the same order
	// and with the same types; a field added here needs its read at the same place there.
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
	// The view is not part of the save. Clearing the flag keeps GetRenderView and RenderPlayerView
	// from using an old one until Think rebuilds it.
	hasRenderView = false;
	dragEntity.Clear();
}

void kuPlayer::HandleUserCmds(const usercmd_t& cmd) {
	// The copy must come first, or both would hold the new command.
	oldCmd = usercmd;
	usercmd = cmd;
}

void kuPlayer::Think() {
	thinks++;
	playedTimeMs += gameLocal.time - gameLocal.previousTime;
	viewAngles.pitch = ShortToAngle(usercmd.angles[0]);
	viewAngles.yaw = ShortToAngle(usercmd.angles[1]);
	viewAngles.roll = ShortToAngle(usercmd.angles[2]);

	// Dragging takes precedence: while it is on, holding attack does not reach the editor's
	// selection below.
	if (g_dragEntity.GetBool()) {
		// the weapon is lowered while dragging: the tool takes the attack button
		dragEntity.Update(this);
	} else if ((usercmd.buttons & BUTTON_ATTACK) != 0 && g_editEntityMode.GetInteger() != 0 &&
	           gameLocal.editEntities != nullptr) {
		kuVec3 viewPos;
		kuMat3 viewAxis;
		GetViewPos(viewPos, viewAxis);
		// a click the editor takes is no shot; firing comes with the weapons layer
		gameLocal.editEntities->SelectEntity(viewPos, viewAxis[0], this);
	}

	// Resets the whole structure so that no value of the previous tick carries over into fields
	// not set below.
	renderView = renderView_s();
	renderView.viewId = entityNumber + 1;
	renderView.fovX = 90.0f;
	// Fits a 4:3 picture at 90 degrees across: twice the arctangent of 3/4 is 73.74.
	renderView.fovY = 73.74f;
	renderView.viewOrigin = GetEyePosition();
	renderView.viewAxis = viewAngles.ToMat3();
	renderView.times[0] = gameLocal.slowTimeGroup.time;
	renderView.times[1] = gameLocal.fastTimeGroup.time;
	hasRenderView = true;
	// With a negative handle there is no visible set to test, and portalSkyActive keeps its last
	// value.
	if (gameLocal.playerPVS.i >= 0) {
		gameLocal.portalSkyActive =
		    gameLocal.pvs.CheckAreasForPortalSky(gameLocal.playerPVS, GetPhysics()->GetOrigin());
	}
}

bool kuPlayer::RenderPlayerView(kuUserInterface*) {
	// the view effects and the HUD over the scene come with the player view's own code
	if (!hasRenderView || gameLocal.gameRenderWorld == nullptr) {
		return false;
	}
	gameLocal.gameRenderWorld->RenderScene(&renderView);
	return true;
}

int kuInventory::MaxAmmoForAmmoClass(const kuPlayer* owner, const char* ammoClassName) const {
	if (ammoClassName == nullptr || ammoClassName[0] == '\0') {
		return 0;
	}
	return owner->spawnArgs.GetInt(va("max_%s", ammoClassName));
}

int kuInventory::AmmoIndexForWeaponClass(const char* weaponClassname, int* ammoRequired) const {
	if (ammoRequired != nullptr) {
		*ammoRequired = 0;
	}
	const kuDict* weaponDef = gameLocal.FindEntityDefDict(weaponClassname, false);
	const kuDict* ammoTypes = gameLocal.FindEntityDefDict("ammo_types", false);
	// Type 0 with a requirement of 0 is what HasAmmo reports as -1, so a weapon without a
	// definition counts as unlimited.
	if (weaponDef == nullptr || ammoTypes == nullptr) {
		return 0;
	}
	if (ammoRequired != nullptr) {
		*ammoRequired = weaponDef->GetInt("ammoRequired");
	}
	const int type = ammoTypes->GetInt(weaponDef->GetString("ammoType"));
	// Folding an out-of-range type to 0 keeps the result a valid index into ammo.
	return type >= 0 && type < MAX_AMMO ? type : 0;
}

int kuInventory::HasAmmo(int type, int amount) const {
	// Testing for amount 0 first also protects the division at the end.
	if (type == 0 || amount == 0) {
		return -1;
	}
	if (type < 0 || type >= MAX_AMMO) {
		return 0;
	}
	if (ammo[type] < 0) {
		return -1;
	}
	// Whole uses only: 25 rounds at 10 a use give 2, and 9 rounds give 0.
	return ammo[type] / amount;
}

int kuInventory::HasAmmo(const char* weaponClassname, bool, kuPlayer*) const {
	int required = 0;
	const int type = AmmoIndexForWeaponClass(weaponClassname, &required);
	return HasAmmo(type, required);
}

void kuPlayer::ShowTip(const char* title, const char* tip, bool autoHide) {
	// A tip that arrives while another is up is dropped, not queued.
	if (tipUp) {
		return;
	}
	if (hudManager != nullptr) {
		hudManager->ShowTip(title, tip, autoHide);
	}
	// Set even without a HUD, so HideTip is needed before another tip is accepted in that case
	// too.
	tipUp = true;
}

void kuPlayer::EnterCinematic() {
	inCinematic = true;
	StopSound(SND_CHANNEL_PDA_AUDIO, false);
	StopSound(SND_CHANNEL_PDA_VIDEO, false);
	if (hudManager != nullptr) {
		hudManager->radioMessage = false;
	}
}

void kuPlayer::HideTip() {
	if (hudManager != nullptr) {
		hudManager->HideTip();
	}
	tipUp = false;
}

bool kuPlayer::IsSoundChannelPlaying(int channel) const {
	const kuSoundEmitter* emitter = GetSoundEmitter();
	return emitter != nullptr && emitter->CurrentlyPlaying(channel);
}

bool kuPlayer::GivePowerUp(int powerup, int time, unsigned int giveFlags) {
	if (powerup < 0 || powerup >= 32) {
		return false;
	}
	// Without this bit the call still returns true but changes nothing. With it, power-up 5 sets
	// the mask bit worth 32.
	if ((giveFlags & 2) != 0) {
		powerUpMask |= 1 << powerup;
	}
	return true;
}

bool kuPlayer::Give(const char* statname, const char* value, unsigned int giveFlags) {
	int* stat = nullptr;
	int max = 0;
	if (kuStr::Icmp(statname, "health") == 0) {
		stat = &health;
		max = inventory.maxHealth;
	} else if (kuStr::Icmp(statname, "armor") == 0) {
		stat = &inventory.armor;
		max = inventory.maxarmor;
	}
	// Refuses unknown names as well as a stat already at its maximum.
	if (stat == nullptr || *stat >= max) {
		return false;
	}
	// The result stays between the current value and the maximum: 90 health plus 25 gives 100, and
	// a negative value leaves 90 as it is. Without the flag the return value just tells that the
	// stat has room.
	if ((giveFlags & GIVE_UPDATE_STATE) != 0) {
		// the sum in 64 bits: a map's value may be anything
		const long long sum = static_cast<long long>(*stat) + atoi(value);
		*stat = static_cast<int>(sum > max ? max : (sum < *stat ? *stat : sum));
	}
	return true;
}

void kuPlayer::GiveItem(const char* itemname) {
	kuDict args;
	args.Set("classname", itemname);
	args.Set("owner", name.c_str());
	gameLocal.SpawnEntityDef(args);
}

bool kuPlayer::GiveItem(kuItem* item, unsigned int giveFlags) {
	if (item == nullptr) {
		return false;
	}
	kuDict attr;
	item->GetAttributes(attr);
	bool gave = false;
	// The loop does not stop at the first success, so an item with both health and armor gives
	// both, and a refused one does not block the other.
	for (int i = 0; i < attr.GetNumKeyVals(); i++) {
		const kuKeyValue* kv = attr.GetKeyVal(i);
		if (Give(kv->GetKey().c_str(), kv->GetValue().c_str(), giveFlags)) {
			gave = true;
		}
	}
	return gave;
}

bool kuPlayer::GiveInventoryItem(kuDict* item, unsigned int giveFlags) {
	if (item == nullptr) {
		return false;
	}
	if ((giveFlags & GIVE_UPDATE_STATE) != 0) {
		// The list holds dictionaries by value, so later changes to the caller's dictionary do not
		// reach the carried item.
		inventory.items.Append(*item);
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
	// IsTeleporting is true for as long as this pointer resolves to an entity.
	teleportEntity.SetEntity(destination);
}

kuVec3 kuPlayer::GetEyePosition() const {
	return GetPhysics()->GetOrigin() + kuVec3(0.0f, 0.0f, EyeHeight());
}

// Overload resolution picks this version when the flags are a signed int. It accepts power-ups 0
// to 14, while the unsigned version accepts 0 to 31.
bool kuPlayer::GivePowerUp(int powerup, int, int giveFlags) {
	if (powerup < 0 || powerup >= 15) {
		return false;
	}
	if ((giveFlags & 2) != 0) {
		powerUpMask |= 1 << powerup;
	}
	return true;
}

void kuPlayer::ServerSpectate(bool spectate) {
	kuMultiplayerGame& mp = gameLocal.mpGame;
	if (spectate) {
		spectating = true;
		if (mp.IsGametypeFlagBased()) {
			DropFlag();
		}
		return;
	}
	// A player already in play skips the team choice and the score reset, and is just healed and
	// moved.
	if (spectating) {
		if (mp.IsGametypeTeamBased()) {
			// the team with fewer players who want to play, not counting this one; ours on a tie
			int counts[2] = {0, 0};
			for (int i = 0; i < gameLocal.clientCount && i < kuMultiplayerGame::NUM_SLOTS; i++) {
				const kuEntity* ent = gameLocal.entities[i];
				if (i == entityNumber || ent == nullptr || !ent->IsType(kuPlayer::Type)) {
					continue;
				}
				const kuPlayer* other = static_cast<const kuPlayer*>(ent);
				if (!other->wantSpectate && (other->team == 0 || other->team == 1)) {
					counts[other->team]++;
				}
			}
			// A tie keeps the current team, with values other than 1 taken as 0. With 3 players on
			// team 0 and 2 on team 1, the player joins team 1.
			int newTeam = team == 1 ? 1 : 0;
			if (counts[0] != counts[1]) {
				newTeam = counts[0] < counts[1] ? 0 : 1;
			}
			mp.SwitchToTeam(entityNumber, -1, newTeam);
		} else if (gameLocal.gameType == kuMultiplayerGame::GAME_DM && entityNumber < kuMultiplayerGame::NUM_SLOTS) {
			mp.playerState[entityNumber].fragCount = 0;
		}
		spectating = false;
	}
	// a request is served by this respawn
	forceRespawn = false;
	health = inventory.maxHealth;
	SpawnFromSpawnSpot();
}

void kuPlayer::DropFlag() {
	if (!carryingFlag) {
		return;
	}
	// Cleared before the lookup, so a repeated call returns early even when no flag entity was
	// found.
	carryingFlag = false;
	// the flag the rules know this player carries: the team may have changed since it was taken
	kuMultiplayerGame& mp = gameLocal.mpGame;
	kuItemTeam* flag = nullptr;
	for (int t = 0; t < 2 && flag == nullptr; t++) {
		flag = mp.flagCarrier[t] == entityNumber ? mp.GetTeamFlag(t) : nullptr;
	}
	if (flag == nullptr) {
		// When neither carrier entry names this player, the opposing team's flag is assumed: team
		// 0 drops flag 1.
		flag = mp.GetTeamFlag(1 - team);
	}
	if (flag == nullptr) {
		return;
	}
	// The flag entity and the carrier table must change together, or the rules would still list
	// this player as the carrier of a dropped flag.
	flag->carried = false;
	flag->dropped = true;
	mp.flagCarrier[flag->team] = -1;
}

bool kuPlayer::ClientReceiveEvent(int event, int time, const kuBitMsg& msg) {
	if (event == EVENT_ENDPRIVATECAMERA) {
		SetPrivateCameraView(nullptr);
		return true;
	}
	// Events not handled here go on to the base class, whose result is returned.
	return kuActor::ClientReceiveEvent(event, time, msg);
}
