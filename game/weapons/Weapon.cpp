/*
 * Runs a weapon in a player's hands: it turns an entity definition into a view model, a world
 * model, lights, a clip and a script object, and lets that script decide what the weapon does.
 * GetWeaponDef clears the old weapon, reads the new one and sets isLinked near the end; script
 * requests are turned away while that flag is false. Calls such as Raise, Reload and BeginAttack
 * just set booleans that the script reads. The script answers through events that change status,
 * animations and effects or ask for another state in idealState, which UpdateScript then starts.
 * The world model is a separate entity, reached by its spawn id.
 */
#include "game/weapons/Weapon.h"

#include "cm/CollisionModel.h"
#include "framework/Common.h"
#include "framework/decls/DeclEntityDef.h"
#include "framework/decls/DeclParticle.h"
#include "framework/decls/DeclSkin.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/ai/Actor.h"
#include "game/anim/Anim_Blend.h"
#include "game/items/Item.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "game/weapons/Projectile.h"
#include "kulib/LangDict.h"
#include "sound/sound.h"
#include "sys/Session.h"
#include "ui/UserInterface.h"

kuCVar g_weaponShadows("g_weaponShadows", "0", CVAR_BOOL | CVAR_ARCHIVE, "Cast shadows from weapons");
kuCVar g_useWeaponDepthHack("g_useWeaponDepthHack", "1", CVAR_BOOL, "Crunch z depth on weapons");
kuCVar cg_projectile_clientAuthoritative_maxCatchup("cg_projectile_clientAuthoritative_maxCatchup", "500", CVAR_INTEGER,
                                                    "");

const kuEventDef EV_Weapon_Clear("<clear>");
const kuEventDef EV_Weapon_GetOwner("getOwner", nullptr, 'e');
const kuEventDef EV_Weapon_Next("nextWeapon");
// The letters must match the handler's parameters: "sd" goes with Event_WeaponState(const char*,
// int), and 'f' stands for a float. The separate last character is the return type, so a handler
// declared with 'f' answers through ReturnFloat, one with 'd' through ReturnInt and one with 'e'
// through ReturnEntity.
const kuEventDef EV_Weapon_State("weaponState", "sd");
const kuEventDef EV_Weapon_UseAmmo("useAmmo", "d");
const kuEventDef EV_Weapon_AddToClip("addToClip", "d");
const kuEventDef EV_Weapon_AmmoInClip("ammoInClip", nullptr, 'f');
const kuEventDef EV_Weapon_AmmoAvailable("ammoAvailable", nullptr, 'f');
const kuEventDef EV_Weapon_TotalAmmoCount("totalAmmoCount", nullptr, 'f');
const kuEventDef EV_Weapon_ClipSize("clipSize", nullptr, 'f');
const kuEventDef EV_Weapon_WeaponOutOfAmmo("weaponOutOfAmmo");
const kuEventDef EV_Weapon_WeaponReady("weaponReady");
const kuEventDef EV_Weapon_WeaponReloading("weaponReloading");
const kuEventDef EV_Weapon_WeaponHolstered("weaponHolstered");
const kuEventDef EV_Weapon_WeaponRising("weaponRising");
const kuEventDef EV_Weapon_WeaponLowering("weaponLowering");
const kuEventDef EV_Weapon_Flashlight("flashlight", "d");
const kuEventDef EV_Weapon_LaunchProjectiles("launchProjectiles", "dffff");
const kuEventDef EV_Weapon_CreateProjectile("createProjectile", nullptr, 'e');
const kuEventDef EV_Weapon_EjectBrass("ejectBrass");
const kuEventDef EV_Weapon_Melee("melee", nullptr, 'd');
const kuEventDef EV_Weapon_GetWorldModel("getWorldModel", nullptr, 'e');
const kuEventDef EV_Weapon_AllowDrop("allowDrop", "d");
const kuEventDef EV_Weapon_AutoReload("autoReload", nullptr, 'f');
const kuEventDef EV_Weapon_NetReload("netReload");
const kuEventDef EV_Weapon_IsInvisible("isInvisible", nullptr, 'f');
const kuEventDef EV_Weapon_NetEndReload("netEndReload");
const kuEventDef EV_Weapon_GrabberHasTarget("grabberHasTarget", nullptr, 'd');
const kuEventDef EV_Weapon_Grabber("grabber", "d");
const kuEventDef EV_Weapon_Grabber_SetGrabDistance("grabberGrabDistance", "f");
const kuEventDef EV_Weapon_LaunchProjectilesEllipse("launchProjectilesEllipse", "dffff");
const kuEventDef EV_Weapon_LaunchPowerup("launchPowerup", "sfd");
const kuEventDef EV_Weapon_StartWeaponSmoke("startWeaponSmoke");
const kuEventDef EV_Weapon_StopWeaponSmoke("stopWeaponSmoke");
const kuEventDef EV_Weapon_StartWeaponParticle("startWeaponParticle", "s");
const kuEventDef EV_Weapon_StopWeaponParticle("stopWeaponParticle", "s");
const kuEventDef EV_Weapon_StartWeaponLight("startWeaponLight", "s");
const kuEventDef EV_Weapon_StopWeaponLight("stopWeaponLight", "s");

// Events of the actor, entity and light classes the weapon answers too; one definition per name is shared.
const kuEventDef EV_Weapon_SetBlendFrames("setBlendFrames", "dd");
const kuEventDef EV_Weapon_GetBlendFrames("getBlendFrames", "d", 'd');
const kuEventDef EV_Weapon_AnimDone("animDone", "dd", 'd');
const kuEventDef EV_Weapon_GetLightParm("getLightParm", "d", 'f');
const kuEventDef EV_Weapon_SetLightParm("setLightParm", "df");
const kuEventDef EV_Weapon_SetLightParms("setLightParms", "ffff");
const kuEventDef EV_Weapon_SetSkin("setSkin", "s");

CLASS_DECLARATION(kuAnimatedEntity, kuWeapon)
EVENT(EV_Weapon_Clear, kuWeapon::Event_Clear)
EVENT(EV_Weapon_GetOwner, kuWeapon::Event_GetOwner)
EVENT(EV_Weapon_State, kuWeapon::Event_WeaponState)
EVENT(EV_Weapon_WeaponReady, kuWeapon::Event_WeaponReady)
EVENT(EV_Weapon_WeaponOutOfAmmo, kuWeapon::Event_WeaponOutOfAmmo)
EVENT(EV_Weapon_WeaponReloading, kuWeapon::Event_WeaponReloading)
EVENT(EV_Weapon_WeaponHolstered, kuWeapon::Event_WeaponHolstered)
EVENT(EV_Weapon_WeaponRising, kuWeapon::Event_WeaponRising)
EVENT(EV_Weapon_WeaponLowering, kuWeapon::Event_WeaponLowering)
EVENT(EV_Weapon_UseAmmo, kuWeapon::Event_UseAmmo)
EVENT(EV_Weapon_AddToClip, kuWeapon::Event_AddToClip)
EVENT(EV_Weapon_AmmoInClip, kuWeapon::Event_AmmoInClip)
EVENT(EV_Weapon_AmmoAvailable, kuWeapon::Event_AmmoAvailable)
EVENT(EV_Weapon_TotalAmmoCount, kuWeapon::Event_TotalAmmoCount)
EVENT(EV_Weapon_ClipSize, kuWeapon::Event_ClipSize)
EVENT(AI_PlayAnim, kuWeapon::Event_PlayAnim)
EVENT(AI_PlayCycle, kuWeapon::Event_PlayCycle)
EVENT(EV_Weapon_SetBlendFrames, kuWeapon::Event_SetBlendFrames)
EVENT(EV_Weapon_GetBlendFrames, kuWeapon::Event_GetBlendFrames)
EVENT(EV_Weapon_AnimDone, kuWeapon::Event_AnimDone)
EVENT(EV_Weapon_Next, kuWeapon::Event_Next)
EVENT(EV_Weapon_SetSkin, kuWeapon::Event_SetSkin)
EVENT(EV_Weapon_Flashlight, kuWeapon::Event_Flashlight)
EVENT(EV_Weapon_GetLightParm, kuWeapon::Event_GetLightParm)
EVENT(EV_Weapon_SetLightParm, kuWeapon::Event_SetLightParm)
EVENT(EV_Weapon_SetLightParms, kuWeapon::Event_SetLightParms)
EVENT(EV_Weapon_LaunchProjectiles, kuWeapon::Event_LaunchProjectiles)
EVENT(EV_Weapon_CreateProjectile, kuWeapon::Event_CreateProjectile)
EVENT(EV_Weapon_EjectBrass, kuWeapon::Event_EjectBrass)
EVENT(EV_Weapon_Melee, kuWeapon::Event_Melee)
EVENT(EV_Weapon_GetWorldModel, kuWeapon::Event_GetWorldModel)
EVENT(EV_Weapon_AllowDrop, kuWeapon::Event_AllowDrop)
EVENT(EV_Weapon_AutoReload, kuWeapon::Event_AutoReload)
EVENT(EV_Weapon_NetReload, kuWeapon::Event_NetReload)
EVENT(EV_Weapon_IsInvisible, kuWeapon::Event_IsInvisible)
EVENT(EV_Weapon_NetEndReload, kuWeapon::Event_NetEndReload)
EVENT(EV_Weapon_Grabber, kuWeapon::Event_Grabber)
EVENT(EV_Weapon_GrabberHasTarget, kuWeapon::Event_GrabberHasTarget)
EVENT(EV_Weapon_Grabber_SetGrabDistance, kuWeapon::Event_GrabberSetGrabDistance)
EVENT(EV_Weapon_LaunchProjectilesEllipse, kuWeapon::Event_LaunchProjectilesEllipse)
EVENT(EV_Weapon_LaunchPowerup, kuWeapon::Event_LaunchPowerup)
EVENT(EV_Weapon_StartWeaponSmoke, kuWeapon::Event_StartWeaponSmoke)
EVENT(EV_Weapon_StopWeaponSmoke, kuWeapon::Event_StopWeaponSmoke)
EVENT(EV_Weapon_StartWeaponParticle, kuWeapon::Event_StartWeaponParticle)
EVENT(EV_Weapon_StopWeaponParticle, kuWeapon::Event_StopWeaponParticle)
EVENT(EV_Weapon_StartWeaponLight, kuWeapon::Event_StartWeaponLight)
EVENT(EV_Weapon_StopWeaponLight, kuWeapon::Event_StopWeaponLight)
END_CLASS

const char* const kuWeapon::scriptBoolNames[NUM_SCRIPT_BOOLS] = {
    "WEAPON_ATTACK",    "WEAPON_RELOAD",      "WEAPON_NETRELOAD",   "WEAPON_NETENDRELOAD",
    "WEAPON_NETFIRING", "WEAPON_RAISEWEAPON", "WEAPON_LOWERWEAPON",
};

namespace {

const jointHandle_t NO_JOINT = -1;

// Sound channels the weapon uses: every channel, the hum, the item channel a drop stops.
const int SND_CHANNEL_ANY = 0;
const int SND_CHANNEL_BODY3 = 3;
const int SND_CHANNEL_ITEM = 5;

// Definitions give these times in seconds while the code counts in ms: the default "0.3" for
// hide_time becomes 300, the value that Clear sets as well.
int SecondsToMs(const kuDict& dict, const char* key, const char* defaultValue) {
	return kuMath::SecondsToMs(dict.GetFloat(key, defaultValue));
}

// Zeroing the struct also zeroes the axis, and a zero matrix would collapse whatever is turned by
// it, so the identity is put back.
void ClearLight(renderLight_s& light) {
	memset(&light, 0, sizeof(light));
	light.axis = mat3_identity;
}

// The script's own name for a joint key: missing gives -1.
jointHandle_t ViewJoint(kuAnimator* animator, const char* name) {
	return animator->GetJointHandle(name);
}

}  // namespace

// ---- construction ----------------------------------------------------------------------------

kuWeapon::kuWeapon() {
	for (int i = 0; i < NUM_SCRIPT_BOOLS; i++) {
		scriptBools[i] = nullptr;
	}
	thread = nullptr;
	isLinked = false;
	animBlendFrames = 0;
	animDoneTime = 0;
	status = WP_HOLSTERED;
	owner = nullptr;
	isFlashlight = false;
	worldModelId = 0;
	projectileEnt = nullptr;
	weaponDef = nullptr;
	meleeDef = nullptr;
	ClearLight(guiLight);
	ClearLight(muzzleFlash);
	ClearLight(worldMuzzleFlash);
	ClearLight(nozzleGlow);
	guiLightHandle = -1;
	muzzleFlashHandle = -1;
	worldMuzzleFlashHandle = -1;
	nozzleGlowHandle = -1;
	modelDefHandle = -1;
	grabberState = -1;
	berserk = 2;
	brassDelay = 0;
	allowDrop = true;
	flashColor.Zero();
	muzzleFlashEnd = 0;
	flashlightSwayA = 0.0f;
	flashlightSwayB = 0.0f;
	sndHum = nullptr;
	ammoClip = 0;
	clipChangeTime = 0;
	// Clear frees the lights whose handles aren't -1 and ends the script if there is a thread, so
	// the members above need their empty values before this first call. It leaves the owner, the
	// thread and the world model's id alone, which is why they are set here.
	Clear();
	flags.networkSync = true;
}

// Clear goes first because it runs the script's destructor on the thread, which must still exist.
// The thread was set to manual deletion, so the weapon deletes it itself, and the world model goes
// with the weapon too.
kuWeapon::~kuWeapon() {
	Clear();
	if (kuEntity* worldModel = GetWorldModel()) {
		delete worldModel;
	}
	worldModelId = 0;
	delete thread;
	thread = nullptr;
	weaponParticles.Clear();
	weaponLights.Clear();
}

// The world model is created by the host or in single player, and it is marked for replication so
// that clients receive it.
void kuWeapon::Spawn() {
	if (!common->IsClient()) {
		kuEntity* worldModel = gameLocal.SpawnEntityType(kuAnimatedEntity::Type, nullptr);
		if (worldModel != nullptr) {
			worldModelId = gameLocal.GetSpawnId(worldModel);
			worldModel->flags.networkSync = true;
		}
	}
	grabber.Initialize();
	ScriptThread();
}

// Creates the thread on first use. Under manual control it runs when this code calls Execute. It
// is given the address of the member, which can become null when scripts restart, so callers
// should ask here instead of relying on an earlier pointer.
kuThread* kuWeapon::ScriptThread() {
	if (thread == nullptr) {
		thread = new kuThread();
		thread->ManualDelete();
		thread->ManualControl();
		thread->SetOwnerReference(&thread);
	}
	return thread;
}

// The spawn id is looked up on each call instead of a pointer being kept. An id of 0 means no
// world model, and callers have to be ready for null.
kuEntity* kuWeapon::GetWorldModel() const {
	return worldModelId != 0 ? gameLocal.EntityForSpawnId(worldModelId) : nullptr;
}

namespace {

const char* OwnerRole(bool asFlashlight) {
	return asFlashlight ? "weapon_flashlight" : "weapon";
}

// "<owner>_<role>", and with worldModel "<owner>_<role>_worldmodel"
const char* OwnedName(const kuPlayer* owner, const char* role, bool worldModel) {
	return va(worldModel ? "%s_%s_worldmodel" : "%s_%s", owner->name.c_str(), role);
}

// A name already held by the taker itself counts as free, so giving a weapon to its present owner
// again passes the check.
bool NameFree(const char* name, const kuEntity* taker) {
	const kuEntity* holder = gameLocal.FindEntity(name);
	return holder == nullptr || holder == taker;
}

}  // namespace

// For an owner called "p1" the weapon becomes "p1_weapon" and its world model
// "p1_weapon_worldmodel", while a flashlight becomes "p1_weapon_flashlight", so one player can
// hold both without a clash. Nothing is checked here; OwnerNamesFree is the test to make
// beforehand.
void kuWeapon::TakeOwner(kuPlayer* newOwner, const char* role) {
	owner = newOwner;
	SetName(OwnedName(owner, role, false));
	if (kuEntity* worldModel = GetWorldModel()) {
		worldModel->SetName(OwnedName(owner, role, true));
	}
}

void kuWeapon::SetOwner(kuPlayer* newOwner) {
	TakeOwner(newOwner, OwnerRole(false));
}

void kuWeapon::SetFlashlightOwner(kuPlayer* newOwner) {
	TakeOwner(newOwner, OwnerRole(true));
}

// Both names have to be free, since TakeOwner renames both entities. Without a world model the
// weapon's own name decides.
bool kuWeapon::OwnerNamesFree(const kuPlayer* newOwner, bool asFlashlight) const {
	const char* role = OwnerRole(asFlashlight);
	if (!NameFree(OwnedName(newOwner, role, false), this)) {
		return false;
	}
	const kuEntity* worldModel = GetWorldModel();
	return worldModel == nullptr || NameFree(OwnedName(newOwner, role, true), worldModel);
}

// Decals lie on the surfaces of the old model, so they are removed before the model changes. If no
// model results, the joint pointer and count are cleared too, or the renderer would be left with
// joints of the model before.
void kuWeapon::SetModel(const char* modelname) {
	if (modelDefHandle != -1 && gameLocal.gameRenderWorld != nullptr) {
		gameLocal.gameRenderWorld->RemoveDecals(modelDefHandle);
	}
	renderEntity.hModel = animator->SetModel(modelname);
	if (renderEntity.hModel != nullptr) {
		renderEntity.customSkin = animator->ModelDef()->GetDefaultSkin();
		animator->GetJoints(&renderEntity.jointCount, &renderEntity.jointMats);
	} else {
		renderEntity.customSkin = nullptr;
		renderEntity.updateCallback = nullptr;
		renderEntity.jointCount = 0;
		renderEntity.jointMats = nullptr;
	}
	// shown by the owner's presentation and the script
	Hide();
}

// ---- clearing and loading --------------------------------------------------------------------

void kuWeapon::FreeLight(int& handle) {
	// The handle is taken by reference and set to -1, so a second call does nothing. Without a
	// render world there is nothing to free, and the handle is just forgotten.
	if (handle != -1) {
		if (gameLocal.gameRenderWorld != nullptr) {
			gameLocal.gameRenderWorld->FreeLightDef(handle);
		}
		handle = -1;
	}
}

// Keeps the count and its time stamp together. Code that wrote ammoClip directly would leave
// clipChangeTime telling of an older change.
void kuWeapon::ClipChanged(int value) {
	ammoClip = value;
	kuPredictionStampTime(clipChangeTime);
}

// Returns the weapon to an unloaded state but keeps its owner and world model. A clear still
// waiting in the event queue, such as the one OwnerDied posts, is cancelled first; otherwise it
// would fire later and wipe a weapon loaded in the meantime.
void kuWeapon::Clear() {
	CancelEvents(&EV_Weapon_Clear);
	// The script's destructor has to run while the object still has its type and variables, so
	// Free comes after it. The boolean pointers lead into that object and are dropped along with
	// it.
	DeconstructScriptObject();
	scriptObject.Free();
	for (int i = 0; i < NUM_SCRIPT_BOOLS; i++) {
		scriptBools[i] = nullptr;
	}

	FreeLight(muzzleFlashHandle);
	FreeLight(worldMuzzleFlashHandle);
	FreeLight(guiLightHandle);
	FreeLight(nozzleGlowHandle);

	memset(&renderEntity, 0, sizeof(renderEntity));
	renderEntity.axis = mat3_identity;
	renderEntity.entityNumber = entityNumber;
	renderEntity.noShadowCasting = true;
	renderEntity.noSelfShadowing = true;
	for (int i = 0; i < 4; i++) {
		renderEntity.materialParms[i] = 1.0f;
	}
	FreeSoundEmitter(true);
	refSound.referenceSound = nullptr;
	refSound.diversity = -1.0f;
	if (owner != nullptr) {
		refSound.listenerId = owner->GetListenerId();
	}

	// the sounds of the last weapon go with it
	for (const kuKeyValue* kv = spawnArgs.MatchPrefix("snd_"); kv != nullptr; kv = spawnArgs.MatchPrefix("snd_")) {
		// The search starts from the beginning on each round, because the pair that was just found
		// is deleted and can't serve as the place to continue from.
		spawnArgs.Delete(kv->GetKey().c_str());
	}

	hideTime = 300;
	hideDistance = -15.0f;
	// Dating the start back by hideTime makes the transition count as finished: the elapsed time
	// is 300, which is not less than 300, so the next one starts fresh.
	hideStartTime = gameLocal.time - hideTime;
	hideStart = 0.0f;
	hideEnd = 0.0f;
	hideOffset = 0.0f;
	hide = false;
	disabled = false;

	weaponSmoke = nullptr;
	weaponSmokeStartTime = 0;
	continuousSmoke = false;
	strikeSmoke = nullptr;
	strikeSmokeStartTime = 0;
	strikePos.Zero();
	strikeAxis = mat3_identity;
	nextStrikeFx = 0;

	icon = "";
	pdaIcon = "";
	displayName = "";
	itemDesc = "";
	playerViewOrigin.Zero();
	playerViewAxis = mat3_identity;
	viewWeaponOrigin.Zero();
	viewWeaponAxis = mat3_identity;
	muzzleOrigin.Zero();
	muzzleAxis = mat3_identity;
	pushVelocity.Zero();

	status = WP_HOLSTERED;
	state = "";
	idealState = "";
	animBlendFrames = 0;
	animDoneTime = 0;

	projectileDict.Clear();
	meleeDef = nullptr;
	meleeDefName = "";
	meleeDistance = 0.0f;
	brassDict.Clear();

	flashTime = 250;
	lightOn = false;
	silent_fire = false;
	grabberState = -1;
	grabber.Update(owner, true);

	ammoType = 0;
	ammoRequired = 0;
	ClipChanged(0);
	clipSize = 0;
	lowAmmo = 0;
	powerAmmo = false;
	muzzle_kick_angles.Zero();
	muzzle_kick_offset.Zero();
	kick_endtime = 0;
	muzzle_kick_time = 0;
	muzzle_kick_maxtime = 0;
	zoomFov = 90;
	barrelJointView = NO_JOINT;
	flashJointView = NO_JOINT;
	ejectJointView = NO_JOINT;
	guiLightJointView = NO_JOINT;
	ventLightJointView = NO_JOINT;
	smokeJointView = NO_JOINT;
	flashJointWorld = NO_JOINT;
	barrelJointWorld = NO_JOINT;
	ejectJointWorld = NO_JOINT;

	// Records that aren't smoke own an emitter entity in the world. Emptying the table alone would
	// leave those entities behind with nothing pointing to them.
	for (int i = 0; i < weaponParticles.Num(); i++) {
		weaponParticle_t* part = weaponParticles.GetIndex(i);
		if (!part->smoke && part->emitter != nullptr) {
			part->emitter->PostEventMS(&EV_Remove, 0);
		}
	}
	weaponParticles.Clear();
	// The table holds the handles of these lights, so they are freed before it is emptied.
	for (int i = 0; i < weaponLights.Num(); i++) {
		FreeLight(weaponLights.GetIndex(i)->lightHandle);
	}
	weaponLights.Clear();

	nozzleGlowHandle = -1;
	allowDrop = true;
	hasBloodSplat = false;
	nozzleFx = false;
	nozzleFxFade = 1500;
	lastAttack = 0;
	nozzleGlowColor.Zero();
	nozzleGlowShader = nullptr;
	nozzleGlowRadius = 10.0f;
	weaponAngleOffsetAverages = 0;
	weaponAngleOffsetScale = 0.0f;
	weaponAngleOffsetMax = 0.0f;
	weaponOffsetTime = 0.0f;
	weaponOffsetScale = 0.0f;

	animator->ClearAllAnims(gameLocal.time, 0);
	FreeModelDef();
	// From here until GetWeaponDef links a new script, SetState, UpdateScript and the request
	// calls such as Reload have no effect on the script.
	isLinked = false;
	sndHum = nullptr;
	projectileEnt = nullptr;
	isFiring = false;
}

// Needs both "model_world" and "joint_attach"; with either one missing the entity is kept but
// emptied and hidden, ready for the next weapon.
void kuWeapon::InitWorldModel(const kuDeclEntityDef* def) {
	kuEntity* ent = GetWorldModel();
	// a client learns its world model from a later snapshot
	if (ent == nullptr || def == nullptr) {
		return;
	}
	const char* model = def->dict.GetString("model_world");
	const char* attach = def->dict.GetString("joint_attach");
	ent->SetSkin(nullptr);
	if (model[0] != '\0' && attach[0] != '\0') {
		ent->Show();
		ent->SetModel(model);
		if (ent->GetAnimator()->ModelDef() != nullptr) {
			ent->SetSkin(ent->GetAnimator()->ModelDef()->GetDefaultSkin());
		}
		// With no contents and no clip model, the weapon in a player's hand can't block movement
		// or stop shots.
		ent->GetPhysics()->SetContents(0);
		ent->GetPhysics()->SetClipModel(nullptr, 1.0f);
		if (owner != nullptr) {
			ent->BindToJoint(owner, attach, true);
		}
		// These follow the bind on purpose: once bound they are relative to the joint, so a zero
		// origin and the identity place the model exactly on it.
		ent->GetPhysics()->SetOrigin(vec3_origin);
		ent->GetPhysics()->SetAxis(mat3_identity);
		ent->useClientInterpolation = false;
		// View ids are the entity number plus one, which leaves 0 to mean no view. An owner with
		// entity number 2 gets view 3, where the model and its shadow are hidden, and the light
		// number below becomes LIGHTID_VIEW_MUZZLE_FLASH + 2, the number GetWeaponDef gives to
		// that owner's view flash.
		const int ownerView = owner != nullptr ? owner->entityNumber + 1 : 0;
		renderEntity_s* worldModelRenderEntity = ent->GetRenderEntity();
		worldModelRenderEntity->hideInViewId = ownerView;
		worldModelRenderEntity->hideShadowInViewId = ownerView;
		worldModelRenderEntity->hideShadowFromLightNumber = LIGHTID_VIEW_MUZZLE_FLASH + ownerView - 1;
	} else {
		ent->SetModel("");
		ent->Hide();
	}
	// The joint that serves as the barrel is called "muzzle" in the world model but "barrel" in
	// the view model. The lookup follows both branches so that no joint number of an earlier model
	// is kept.
	flashJointWorld = ent->GetAnimator()->GetJointHandle("flash");
	barrelJointWorld = ent->GetAnimator()->GetJointHandle("muzzle");
	ejectJointWorld = ent->GetAnimator()->GetJointHandle("eject");
}

// An empty or null name unloads the weapon and stops there. Otherwise the definition must exist.
// The fields are filled before the script starts, since the script's constructor can already ask
// for them through events.
void kuWeapon::GetWeaponDef(const char* objectname, int ammoinclip) {
	Clear();
	if (objectname == nullptr || objectname[0] == '\0') {
		return;
	}
	weaponDef = gameLocal.FindEntityDef(objectname);
	const kuDict& dict = weaponDef->dict;

	ammoType = GetAmmoNumForName(dict.GetString("ammoType"));
	ammoRequired = dict.GetInt("ammoRequired");
	clipSize = dict.GetInt("clipSize");
	if (common->IsMultiplayer() && clipSize > MAX_NET_CLIP) {
		// the clip travels in a signed 7-bit field: a larger one would end the server
		gameLocal.Warning("Clip size %d of weapon '%s' is more than %d; %d is used.", clipSize, objectname,
		                  MAX_NET_CLIP, MAX_NET_CLIP);
		clipSize = MAX_NET_CLIP;
	}
	lowAmmo = dict.GetInt("lowAmmo");
	icon = dict.GetString("icon");
	pdaIcon = dict.GetString("pdaIcon");
	displayName = dict.GetString("display_name");
	itemDesc = dict.GetString("inv_desc");
	silent_fire = dict.GetBool("silent_fire");
	powerAmmo = dict.GetBool("powerAmmo");
	muzzle_kick_time = SecondsToMs(dict, "muzzle_kick_time", "0");
	muzzle_kick_maxtime = SecondsToMs(dict, "muzzle_kick_maxtime", "0");
	muzzle_kick_angles = dict.GetAngles("muzzle_kick_angles");
	muzzle_kick_offset = dict.GetVector("muzzle_kick_offset");
	hideTime = SecondsToMs(dict, "hide_time", "0.3");
	hideDistance = dict.GetFloat("hide_distance", "-15");

	const char* smokeName = dict.GetString("smoke_muzzle");
	if (smokeName[0] != '\0') {
		weaponSmoke = static_cast<const kuDeclParticle*>(declManager->FindType(DECL_PARTICLE, smokeName));
	}
	continuousSmoke = dict.GetBool("continuousSmoke");
	// A start time of 0 means that the smoke is off, as in Event_StopWeaponSmoke, so continuous
	// smoke needs the present time here to be running from the start.
	weaponSmokeStartTime = continuousSmoke ? gameLocal.time : 0;
	const char* strikeName = dict.GetString("smoke_strike");
	if (strikeName[0] != '\0') {
		strikeSmoke = static_cast<const kuDeclParticle*>(declManager->FindType(DECL_PARTICLE, strikeName));
	}

	const char* guiLightShader = dict.GetString("mtr_guiLightShader");
	if (guiLightShader[0] != '\0') {
		guiLight.material = declManager->FindMaterial(guiLightShader, false);
		guiLight.isPointLight = true;
		guiLight.pointRadius = kuVec3(3.0f, 3.0f, 3.0f);
		guiLight.materialParms[0] = 1.0f;
		guiLight.materialParms[1] = 1.0f;
		guiLight.materialParms[2] = 1.0f;
		guiLight.materialParms[3] = 1.0f;
	}

	// The models come before the joint lookups, which search the model the animator has at that
	// moment.
	SetModel(dict.GetString("model_view"));
	InitWorldModel(weaponDef);

	barrelJointView = ViewJoint(animator, "barrel");
	flashJointView = ViewJoint(animator, "flash");
	ejectJointView = ViewJoint(animator, "eject");
	guiLightJointView = ViewJoint(animator, "guiLight");
	ventLightJointView = ViewJoint(animator, "ventLight");
	const char* smokeJoint = dict.GetString("smoke_joint");
	if (smokeJoint[0] != '\0') {
		smokeJointView = ViewJoint(animator, smokeJoint);
	}

	// An unknown projectile, or one whose class doesn't derive from kuProjectile, leaves a warning
	// and an empty projectileDict, as Clear made it. The rest of the weapon still loads.
	const char* projectileName = dict.GetString("def_projectile");
	if (projectileName[0] != '\0') {
		const kuDeclEntityDef* projectileDef = gameLocal.FindEntityDef(projectileName, false);
		if (projectileDef == nullptr) {
			gameLocal.Warning("Unknown projectile '%s' in weapon '%s'", projectileName, objectname);
		} else {
			const char* spawnclass = projectileDef->dict.GetString("spawnclass");
			const kuTypeInfo* cls = kuClass::GetClass(spawnclass);
			if (cls == nullptr || !cls->IsType(kuProjectile::Type)) {
				gameLocal.Warning("Invalid spawnclass '%s' on projectile '%s' (used by weapon '%s')", spawnclass,
				                  projectileName, objectname);
			} else {
				projectileDict = projectileDef->dict;
			}
		}
	}

	ClearLight(muzzleFlash);
	const char* flashShader = dict.GetString("mtr_flashShader");
	muzzleFlash.material = flashShader[0] != '\0' ? declManager->FindMaterial(flashShader, false) : nullptr;
	const bool flashPointLight = dict.GetBool("flashPointLight", "1");
	flashColor = dict.GetVector("flashColor", "0 0 0");
	const float flashRadius = static_cast<float>(dict.GetInt("flashRadius"));
	flashTime = SecondsToMs(dict, "flashTime", "0.25");
	muzzleFlash.isPointLight = flashPointLight;
	muzzleFlash.materialParms[0] = flashColor.x;
	muzzleFlash.materialParms[1] = flashColor.y;
	muzzleFlash.materialParms[2] = flashColor.z;
	muzzleFlash.materialParms[3] = 1.0f;
	muzzleFlash.pointRadius = kuVec3(flashRadius, flashRadius, flashRadius);
	// A light that isn't a point light shines as a projection and needs its target, up and right
	// vectors; it ends at the target.
	if (!flashPointLight) {
		muzzleFlash.projTarget = dict.GetVector("flashTarget");
		muzzleFlash.projUp = dict.GetVector("flashUp");
		muzzleFlash.projRight = dict.GetVector("flashRight");
		muzzleFlash.projEnd = muzzleFlash.projTarget;
	}
	const int ownerNumber = owner != nullptr ? owner->entityNumber : 0;
	muzzleFlash.lightNumber = LIGHTID_VIEW_MUZZLE_FLASH + ownerNumber;
	muzzleFlash.onlyInViewId = ownerNumber + 1;
	guiLight.onlyInViewId = ownerNumber + 1;
	nozzleGlow.onlyInViewId = ownerNumber + 1;
	// Copied once the view flash is complete, and then given the opposite visibility: the view
	// flash appears just in the owner's view, and the world flash is hidden there. Without that,
	// the owner would be lit by both. Fields added to muzzleFlash after this line wouldn't reach
	// the copy.
	worldMuzzleFlash = muzzleFlash;
	worldMuzzleFlash.onlyInViewId = 0;
	worldMuzzleFlash.hideInViewId = ownerNumber + 1;
	worldMuzzleFlash.lightNumber = LIGHTID_WORLD_MUZZLE_FLASH + ownerNumber;

	nozzleFx = dict.GetBool("nozzleFx");
	nozzleFxFade = dict.GetInt("nozzleFxFade", "1500");
	nozzleGlowColor = dict.GetVector("nozzleGlowColor", "1 1 1");
	nozzleGlowRadius = dict.GetFloat("nozzleGlowRadius", "10");
	const char* glowShader = dict.GetString("mtr_nozzleGlowShader");
	nozzleGlowShader = glowShader[0] != '\0' ? declManager->FindMaterial(glowShader, false) : nullptr;

	// Unlike the projectile and the brass, a melee definition that is named but can't be found is
	// an error, not a warning.
	meleeDistance = dict.GetFloat("melee_distance");
	meleeDefName = dict.GetString("def_melee");
	if (meleeDefName.Length() > 0) {
		meleeDef = gameLocal.FindEntityDef(meleeDefName.c_str(), false);
		if (meleeDef == nullptr) {
			gameLocal.Error("Unknown melee '%s'", meleeDefName.c_str());
		}
	}

	brassDelay = dict.GetInt("ejectBrassDelay", "0");
	const char* brassName = dict.GetString("def_ejectBrass");
	if (brassName[0] != '\0') {
		if (const kuDeclEntityDef* brassDef = gameLocal.FindEntityDef(brassName, false)) {
			brassDict = brassDef->dict;
		} else {
			gameLocal.Warning("Unknown brass '%s'", brassName);
		}
	}

	// The arguments match those in CacheWeapon, so both ask the manager for the interface in the
	// same way.
	const char* guiName = dict.GetString("gui");
	if (guiName[0] != '\0' && uiManager != nullptr) {
		renderEntity.guis[0] = uiManager->FindGui(guiName, true, false, true);
	}

	zoomFov = dict.GetInt("zoomFov", "70");
	berserk = dict.GetInt("berserk", "2");
	weaponAngleOffsetAverages = dict.GetInt("weaponAngleOffsetAverages", "10");
	weaponAngleOffsetScale = dict.GetFloat("weaponAngleOffsetScale", "0.25");
	weaponAngleOffsetMax = dict.GetFloat("weaponAngleOffsetMax", "10");
	weaponOffsetTime = dict.GetFloat("weaponOffsetTime", "400");
	weaponOffsetScale = dict.GetFloat("weaponOffsetScale", "0.005");

	// the clip: a valid count stands; any other fills it from what the owner carries
	ClipChanged(ammoinclip);
	// ResetAmmoClip's -1 is one of the counts that lead here. With a clip size of 12 the clip is
	// first set to 12; if AmmoAvailable gives 5 it is cut to 5, and 5 * ammoRequired is then taken
	// from the owner. A negative answer cuts nothing. A count from 0 to clipSize skips all this
	// and costs the owner nothing.
	if (ammoClip < 0 || ammoClip > clipSize) {
		ClipChanged(clipSize);
		const int held = AmmoAvailable();
		if (held >= 0 && held < ammoClip) {
			ClipChanged(held);
		}
		if (owner != nullptr) {
			owner->inventory.UseAmmo(ammoType, ammoClip * ammoRequired);
		}
	}

	const char* objectType = nullptr;
	if (!dict.GetString("weapon_scriptobject", nullptr, &objectType)) {
		gameLocal.Error("No 'weapon_scriptobject' set on '%s'.", objectname);
	}
	if (!scriptObject.SetType(objectType)) {
		gameLocal.Error("Script object '%s' not found on weapon '%s'.", objectType, objectname);
	}
	// Ties the entries of scriptBools to variables inside the script object, so both sides read
	// and write the same values. If one is missing, the pointers already found are dropped before
	// the error, and no half-linked set stays behind.
	for (int i = 0; i < NUM_SCRIPT_BOOLS; i++) {
		scriptBools[i] = scriptObject.GetVariable(scriptBoolNames[i], etype_boolean);
		if (scriptBools[i] == nullptr) {
			const kuStr typeName = scriptObject.GetTypeName();
			for (int j = 0; j < NUM_SCRIPT_BOOLS; j++) {
				scriptBools[j] = nullptr;
			}
			gameLocal.Error("Missing '%s' field in script object '%s'", scriptBoolNames[i], typeName.c_str());
		}
	}

	spawnArgs = dict;
	const char* humName = dict.GetString("snd_hum");
	if (humName[0] != '\0') {
		sndHum = declManager->FindSound(humName);
		StartSoundShader(sndHum, SND_CHANNEL_BODY3, 0, false, nullptr);
	}

	// Set before the constructor runs, because SetState refuses to work while it is false. It is
	// tested again afterwards, as the script code that ran in between may have unlinked the
	// weapon.
	isLinked = true;
	ConstructScriptObject();
	if (isLinked) {
		UpdateSkin();
	}

	// The world model takes the weapon's time group too, so that both models keep to the same
	// clock.
	timeGroup = dict.GetBool("slowmo", "0") ? 0 : 1;
	if (kuEntity* worldModel = GetWorldModel()) {
		worldModel->timeGroup = timeGroup;
	}

	// In multiplayer the tables stay empty, so the events that start and stop particles and lights
	// find no record and return.
	if (!common->IsMultiplayer()) {
		SetupRecords(dict);
	}
}

// The value of a "weapon_particle" or "weapon_light" key names a record, and the record's settings
// have that name as their prefix. A value "steam" leads to "steam_particle", "steam_joint" and
// "steam_smoke".
void kuWeapon::SetupRecords(const kuDict& dict) {
	for (const kuKeyValue* kv = dict.MatchPrefix("weapon_particle"); kv != nullptr;
	     kv = dict.MatchPrefix("weapon_particle", kv)) {
		const char* recordName = kv->GetValue().c_str();
		const char* particleName = dict.GetString(va("%s_particle", recordName));
		// names past their fields would be cut to another record's name
		if (strlen(recordName) >= weaponParticle_t::NAME_LEN) {
			gameLocal.Warning("Weapon particle '%s' on '%s': the name is longer than %d characters; skipped.",
			                  recordName, GetEntityDefName(), weaponParticle_t::NAME_LEN - 1);
			continue;
		}
		if (strlen(particleName) >= weaponParticle_t::PARTICLE_NAME_LEN) {
			gameLocal.Warning("Weapon particle '%s' on '%s': the particle name is longer than %d characters; skipped.",
			                  recordName, GetEntityDefName(), weaponParticle_t::PARTICLE_NAME_LEN - 1);
			continue;
		}
		weaponParticle_t part = {};
		kuStr::Copynz(part.name, recordName, sizeof(part.name));
		kuStr::Copynz(part.particlename, particleName, sizeof(part.particlename));
		part.active = false;
		part.startTime = 0;
		part.joint = animator->GetJointHandle(dict.GetString(va("%s_joint", recordName)));
		part.smoke = dict.GetBool(va("%s_smoke", recordName));
		part.particle = nullptr;
		part.emitter = nullptr;
		weaponParticle_t* old = nullptr;
		// Two keys may name the same record. The later one replaces the earlier, whose emitter has
		// to be removed here because Set would overwrite the pointer to it.
		if (weaponParticles.Get(part.name, &old) && !old->smoke && old->emitter != nullptr) {
			old->emitter->PostEventMS(&EV_Remove, 0);
		}
		// in the table before its emitter spawns, so that a clear always finds the emitter
		weaponParticles.Set(part.name, part);
		// The record is fetched back so that the particle or emitter goes into the table's own
		// entry; writing to the local copy would be lost.
		weaponParticle_t* record = nullptr;
		weaponParticles.Get(part.name, &record);
		if (record->smoke) {
			record->particle = static_cast<const kuDeclParticle*>(declManager->FindType(DECL_PARTICLE, particleName));
		} else if (const kuDeclEntityDef* emitterDef = gameLocal.FindEntityDef("func_emitter", false)) {
			// Works on a copy of the definition, so the shared one keeps its own model. With
			// "start_off" the emitter waits for Event_StartWeaponParticle.
			kuDict args = emitterDef->dict;
			args.Set("model", particleName);
			args.SetBool("start_off", true);
			gameLocal.SpawnEntityDef(args, &record->emitter, false);
			if (record->emitter != nullptr) {
				record->emitter->BecomeActive(TF_THINK);
			}
		}
	}

	for (const kuKeyValue* kv = dict.MatchPrefix("weapon_light"); kv != nullptr;
	     kv = dict.MatchPrefix("weapon_light", kv)) {
		const char* recordName = kv->GetValue().c_str();
		// The limit includes the closing zero, so a name of exactly NAME_LEN characters is already
		// too long.
		if (strlen(recordName) >= weaponLight_t::NAME_LEN) {
			gameLocal.Warning("Weapon light '%s' on '%s': the name is longer than %d characters; skipped.", recordName,
			                  GetEntityDefName(), weaponLight_t::NAME_LEN - 1);
			continue;
		}
		weaponLight_t light = {};
		kuStr::Copynz(light.name, recordName, sizeof(light.name));
		light.active = false;
		light.startTime = 0;
		light.lightHandle = -1;
		light.joint = animator->GetJointHandle(dict.GetString(va("%s_joint", recordName)));
		ClearLight(light.light);
		const char* shader = dict.GetString(va("%s_shader", recordName));
		light.light.material = shader[0] != '\0' ? declManager->FindMaterial(shader, false) : nullptr;
		const float radius = dict.GetFloat(va("%s_radius", recordName));
		light.light.isPointLight = true;
		light.light.noShadowCasting = true;
		light.light.pointRadius = kuVec3(radius, radius, radius);
		light.light.materialParms[0] = 1.0f;
		light.light.materialParms[1] = 1.0f;
		light.light.materialParms[2] = 1.0f;
		light.light.materialParms[3] = 1.0f;
		light.light.onlyInViewId = (owner != nullptr ? owner->entityNumber : 0) + 1;
		weaponLight_t* old = nullptr;
		// As with the particles, a repeated name replaces the record, and the old light is freed
		// while its handle can still be read.
		if (weaponLights.Get(light.name, &old)) {
			FreeLight(old->lightHandle);
		}
		weaponLights.Set(light.name, light);
	}
}

// Loads things ahead of their use: the collision model of the ejected brass and the weapon's
// interface. Both results are dropped here, as the point is that the managers have met them. Brass
// without a "clipmodel" falls back on its "model". An unknown weapon is passed over silently.
void kuWeapon::CacheWeapon(const char* weaponName) {
	const kuDeclEntityDef* def = gameLocal.FindEntityDef(weaponName, false);
	if (def == nullptr) {
		return;
	}
	const char* brassName = def->dict.GetString("def_ejectBrass");
	if (brassName[0] != '\0') {
		if (const kuDeclEntityDef* brassDef = gameLocal.FindEntityDef(brassName, false)) {
			const char* clipModelName = brassDef->dict.GetString("clipmodel");
			if (clipModelName[0] == '\0') {
				clipModelName = brassDef->dict.GetString("model");
			}
			kuTraceModel trm;
			if (collisionModelManager != nullptr && clipModelName[0] != '\0') {
				collisionModelManager->TrmFromModel(clipModelName, trm);
			}
		}
	}
	const char* guiName = def->dict.GetString("gui");
	if (guiName[0] != '\0' && uiManager != nullptr) {
		uiManager->FindGui(guiName, true, false, true);
	}
}

// Ends whatever the thread was running, clears the object's variables and runs the constructor at
// once. Clearing has to come before the call, or it would wipe what the constructor sets.
kuThread* kuWeapon::ConstructScriptObject() {
	ScriptThread()->End();
	const function_t* constructor = scriptObject.GetConstructor();
	if (constructor == nullptr) {
		gameLocal.Error("Missing constructor on '%s' for weapon", scriptObject.GetTypeName());
	}
	scriptObject.ClearObject();
	thread->CallFunction(this, constructor, true);
	thread->Execute();
	return thread;
}

// Stops the running state first, then runs the destructor immediately rather than in a later
// frame, since Clear frees the object right after this. During shutdown no script is run.
void kuWeapon::DeconstructScriptObject() {
	if (thread == nullptr || gameLocal.GameState() == GAMESTATE_SHUTDOWN) {
		return;
	}
	thread->End();
	if (const function_t* destructor = scriptObject.GetDestructor()) {
		thread->CallFunction(this, destructor, true);
		thread->Execute();
		thread->End();
	}
	scriptObject.ClearObject();
}

void kuWeapon::ClientThink(const int, const float, const bool) {
	UpdateAnimation();
}

void kuWeapon::ClientPredictionThink() {
	UpdateAnimation();
}

// ---- accessors -------------------------------------------------------------------------------

const char* kuWeapon::DisplayName() const {
	return kuLocalization::GetString(displayName.c_str());
}

const char* kuWeapon::Description() const {
	return kuLocalization::GetString(itemDesc.c_str());
}

void kuWeapon::GetWeaponAngleOffsets(int* average, float* scale, float* max) const {
	*average = weaponAngleOffsetAverages;
	*scale = weaponAngleOffsetScale;
	*max = weaponAngleOffsetMax;
}

void kuWeapon::GetWeaponTimeOffsets(float* time, float* scale) const {
	*time = weaponOffsetTime;
	*scale = weaponOffsetScale;
}

// Asks the inventory with what one shot requires, while AmmoCount asks with a requirement of 1. A
// weapon without an owner has 10 under infinite ammunition and otherwise 0.
int kuWeapon::AmmoAvailable() const {
	if (owner != nullptr) {
		return owner->inventory.HasAmmo(ammoType, ammoRequired);
	}
	return g_infiniteAmmo.GetBool() ? 10 : 0;
}

int kuWeapon::AmmoCount() const {
	return owner != nullptr ? owner->inventory.HasAmmo(ammoType, 1) : 0;
}

// A count of -1 lies outside the range GetWeaponDef accepts, so handing it back there fills the
// clip anew from the inventory.
void kuWeapon::ResetAmmoClip() {
	ClipChanged(-1);
}

void kuWeapon::ForceAmmoInClip() {
	ClipChanged(clipSize);
}

// allowDrop is not looked at here but in DropItem, so a true result is no promise that an item
// will appear.
bool kuWeapon::CanDrop() const {
	return weaponDef != nullptr && GetWorldModel() != nullptr && weaponDef->dict.GetString("def_dropItem")[0] != '\0';
}

// The item takes the position and axis of the world model, so a weapon without one drops nothing
// and returns null. The hum and the item sound are stopped once the checks have passed; a refused
// drop leaves them playing.
kuEntity* kuWeapon::DropItem(const kuVec3& velocity, int activateDelay, int removeDelay, bool) {
	kuEntity* worldModel = GetWorldModel();
	if (weaponDef == nullptr || worldModel == nullptr || !allowDrop) {
		return nullptr;
	}
	const char* classname = weaponDef->dict.GetString("def_dropItem");
	if (classname[0] == '\0') {
		return nullptr;
	}
	StopSound(SND_CHANNEL_BODY3, true);
	StopSound(SND_CHANNEL_ITEM, true);
	return kuMoveableItem::DropItem(classname, worldModel->GetPhysics()->GetOrigin(),
	                                worldModel->GetPhysics()->GetAxis(), velocity, activateDelay, removeDelay);
}

// ---- ammunition names ------------------------------------------------------------------------

const char* kuWeapon::GetAmmoNameForNum(int num) {
	const kuDict* ammoDict = gameLocal.FindEntityDefDict("ammo_types", false);
	// games without ammunition restore their players through here: no name, no error
	if (ammoDict == nullptr) {
		return nullptr;
	}
	char text[32];
	// The number is compared as text with the dictionary's values, so 3 matches a value "3" but
	// not "03".
	snprintf(text, sizeof(text), "%d", num);
	for (int i = 0; i < ammoDict->GetNumKeyVals(); i++) {
		const kuKeyValue* kv = ammoDict->GetKeyVal(i);
		if (kv->GetValue() == text) {
			return kv->GetKey().c_str();
		}
	}
	return nullptr;
}

// Returns 0 for an empty name and also, with a warning, for a name that is missing or lies outside
// 0 to MAX_AMMO_TYPES - 1. The default of "-1" makes a missing key fail the range test as well.
int kuWeapon::GetAmmoNumForName(const char* ammoname) {
	const kuDict* ammoDict = gameLocal.FindEntityDefDict("ammo_types", false);
	if (ammoDict == nullptr) {
		gameLocal.Error("Could not find entity definition for 'ammo_types'\n");
	}
	if (ammoname == nullptr || ammoname[0] == '\0') {
		return 0;
	}
	int num = 0;
	if (!ammoDict->GetInt(ammoname, "-1", num) || num < 0 || num >= MAX_AMMO_TYPES) {
		gameLocal.Warning("Ammo type '%s' value out of range.  Maximum ammo types is %d.\n", ammoname, MAX_AMMO_TYPES);
		return 0;
	}
	return num;
}

// Goes through two dictionaries: the number gives a name in "ammo_types", and that name, compared
// without regard to case, is the key in "ammo_names". A failed lookup gives an empty string, not
// null.
const char* kuWeapon::GetAmmoPickupNameForNum(int num) {
	const kuDict* namesDict = gameLocal.FindEntityDefDict("ammo_names", false);
	if (namesDict == nullptr) {
		gameLocal.Error("Could not find entity definition for 'ammo_names'\n");
	}
	const char* name = GetAmmoNameForNum(num);
	if (name == nullptr || name[0] == '\0') {
		return "";
	}
	for (int i = 0; i < namesDict->GetNumKeyVals(); i++) {
		const kuKeyValue* kv = namesDict->GetKeyVal(i);
		if (kv->GetKey().Icmp(name) == 0) {
			return kv->GetValue().c_str();
		}
	}
	return "";
}

// ---- script states ---------------------------------------------------------------------------

void kuWeapon::SetState(const char* statename, int blendFrames) {
	// Puts the state's function on the thread but doesn't run it; it starts with the next Execute,
	// from UpdateScript or RunStateOnce.
	if (!isLinked) {
		return;
	}
	const function_t* func = scriptObject.GetFunction(statename);
	if (func == nullptr) {
		gameLocal.Error("Can't find function '%s' in object '%s'", statename, scriptObject.GetTypeName());
	}
	ScriptThread()->CallFunction(this, func, true);
	state = statename;
	animBlendFrames = blendFrames;
	if (g_debugWeapon.GetBool()) {
		gameLocal.Printf("%d: weapon state : %s\n", gameLocal.time, statename);
	}
	// Cleared last because UpdateScript passes idealState's own text as statename. Clearing it
	// earlier would change the name before it had been looked up and stored.
	idealState = "";
}

void kuWeapon::UpdateScript() {
	// Script states advance once per new game frame, however often this is called within it.
	if (!isLinked || !gameLocal.newFrame) {
		return;
	}
	// a restart of the scripts took the thread the state ran on: it starts over on a new one
	if (thread == nullptr && idealState.Length() == 0) {
		idealState = state;
	}
	if (idealState.Length() > 0) {
		SetState(idealState.c_str(), animBlendFrames);
	}
	// a state that keeps switching stops after eleven runs in one frame
	for (int count = 10; count >= 0; count--) {
		// A state that pauses makes Execute return false, and with no request waiting the loop
		// ends after one run. If the state asked for another, the new one is set up and runs in
		// the same frame. A request still open after the last run stays in idealState and is taken
		// up next frame.
		const bool ended = ScriptThread()->Execute();
		if (!ended && idealState.Length() == 0) {
			break;
		}
		if (count == 0) {
			break;
		}
		if (isLinked && idealState.Length() > 0) {
			SetState(idealState.c_str(), animBlendFrames);
		}
	}
	// A reload request lasts for one update. If the running state didn't look at it, it is dropped
	// rather than kept for later.
	SetScriptBool(WEAPON_RELOAD, false);
}

// Runs a state straight away, outside the frame's update. It replaces the state that was on the
// thread, so the weapon doesn't return to that one by itself.
void kuWeapon::RunStateOnce(const char* statename) {
	SetState(statename, 0);
	ScriptThread()->Execute();
}

// Calls the function through the game's frame commands and not through ScriptThread(), so state
// and idealState are untouched. A missing function is a warning here, while SetState treats it as
// an error.
bool kuWeapon::CallScriptFunction(const char* funcName) {
	const function_t* func = scriptObject.GetFunction(funcName);
	if (func == nullptr) {
		common->Warning("Can't find function '%s' in object '%s'", funcName, scriptObject.GetTypeName());
		return false;
	}
	gameLocal.CallFrameCommand(this, func);
	return true;
}

bool kuWeapon::UpdateSkin() {
	return isLinked && CallScriptFunction("UpdateSkin");
}

bool kuWeapon::FlashlightOn() {
	return isLinked && CallScriptFunction("TurnOn");
}

bool kuWeapon::FlashlightOff() {
	return isLinked && CallScriptFunction("TurnOff");
}

// Just raises a flag: the script does the work and reports back, and the request is taken down by
// Event_WeaponReady, Event_WeaponOutOfAmmo or Event_WeaponLowering.
void kuWeapon::Raise() {
	if (isLinked) {
		SetScriptBool(WEAPON_RAISEWEAPON, true);
	}
}

// The counterpart of Raise. Event_WeaponHolstered or Event_WeaponRising takes the request down.
void kuWeapon::PutAway() {
	hasBloodSplat = false;
	if (isLinked) {
		SetScriptBool(WEAPON_LOWERWEAPON, true);
	}
}

void kuWeapon::Reload() {
	if (isLinked) {
		SetScriptBool(WEAPON_RELOAD, true);
	}
}

void kuWeapon::StartHideTransition() {
	// a transition that begins during another starts where that one has got to
	const int elapsed = gameLocal.time - hideStartTime;
	// With hideTime 300, a lowering begun at 1000 and reversed at 1100 has run for 100 ms. The new
	// start is 1100 - 200 = 900, so the raise counts as 200 ms old. On a linear path from 0 to
	// -15, both put the weapon at -5, and it turns round without a jump.
	if (elapsed < hideTime) {
		hideStartTime = gameLocal.time - (hideTime - elapsed);
	} else {
		hideStartTime = gameLocal.time;
	}
}

// Slides the view weapon out of sight without telling the script, unlike PutAway. The hide flag
// keeps repeated calls from starting the slide again.
void kuWeapon::LowerWeapon() {
	if (!hide) {
		hideStart = 0.0f;
		hideEnd = hideDistance;
		StartHideTransition();
		hide = true;
	}
}

void kuWeapon::RaiseWeapon() {
	Show();
	if (hide) {
		hideStart = hideDistance;
		hideEnd = 0.0f;
		StartHideTransition();
		hide = false;
	}
}

// Hides both models at once, with no slide. lightOn is left as it is, so that ShowWeapon can tell
// whether the light has to come back.
void kuWeapon::HideWeapon() {
	Hide();
	if (kuEntity* worldModel = GetWorldModel()) {
		worldModel->Hide();
	}
	muzzleFlashEnd = 0;
}

void kuWeapon::ShowWeapon() {
	Show();
	if (kuEntity* worldModel = GetWorldModel()) {
		worldModel->Show();
	}
	if (lightOn && flashJointView != NO_JOINT) {
		MuzzleFlashLight();
	}
}

void kuWeapon::HideWorldModel() {
	if (kuEntity* worldModel = GetWorldModel()) {
		worldModel->Hide();
	}
}

void kuWeapon::ShowWorldModel() {
	if (kuEntity* worldModel = GetWorldModel()) {
		worldModel->Show();
	}
}

// May be called on each frame the button is held. The hum is stopped on the change from not
// attacking to attacking, which is why the boolean is tested before it is set. With the grabber
// enabled the hum is left alone.
void kuWeapon::BeginAttack() {
	if (status != WP_OUTOFAMMO) {
		lastAttack = gameLocal.time;
	}
	if (!isLinked) {
		return;
	}
	if (!GetScriptBool(WEAPON_ATTACK) && sndHum != nullptr && grabberState == -1) {
		StopSound(SND_CHANNEL_BODY3, false);
	}
	SetScriptBool(WEAPON_ATTACK, true);
}

// Does nothing unless an attack was under way, so the hum isn't started again by repeated calls.
void kuWeapon::EndAttack() {
	if (!GetScriptBool(WEAPON_ATTACK)) {
		return;
	}
	SetScriptBool(WEAPON_ATTACK, false);
	if (sndHum != nullptr && grabberState == -1) {
		StartSoundShader(sndHum, SND_CHANNEL_BODY3, 0, false, nullptr);
	}
}

// Being out of ammunition or reloading still counts as ready. A weapon that is holstered, rising,
// lowering or hidden doesn't.
bool kuWeapon::IsReady() const {
	return !hide && !IsHidden() && (status == WP_READY || status == WP_OUTOFAMMO || status == WP_RELOAD);
}

// The clear is posted and so takes place after this call has returned. If another weapon is loaded
// first, Clear cancels it.
void kuWeapon::OwnerDied() {
	if (isLinked) {
		RunStateOnce("OwnerDied");
		if (grabberState != -1) {
			grabber.Update(owner, hide);
		}
	}
	Hide();
	HideWorldModel();
	PostEventMS(&EV_Weapon_Clear, 0);
}

// The script state runs while projectileEnt is still set, and the pointer is dropped afterwards.
// Without a projectile entity the state is skipped, but the weapon is holstered and hidden all the
// same.
void kuWeapon::WeaponStolen() {
	if (projectileEnt != nullptr) {
		if (isLinked) {
			RunStateOnce("WeaponStolen");
		}
		projectileEnt = nullptr;
	}
	status = WP_HOLSTERED;
	Hide();
	HideWorldModel();
	muzzleFlashEnd = 0;
}

// The booleans are lowered after the state has run, so an attack or reload that was requested
// before the cinematic doesn't go on through it. ExitCinematic doesn't bring them back; they have
// to be requested again.
void kuWeapon::EnterCinematic() {
	StopSound(SND_CHANNEL_ANY, false);
	if (isLinked) {
		RunStateOnce("EnterCinematic");
		for (int i = 0; i < NUM_SCRIPT_BOOLS; i++) {
			SetScriptBool(static_cast<scriptBool_t>(i), false);
		}
		grabber.Update(owner, true);
	}
	disabled = true;
	LowerWeapon();
}

void kuWeapon::ExitCinematic() {
	disabled = false;
	if (isLinked) {
		RunStateOnce("ExitCinematic");
	}
	RaiseWeapon();
}

void kuWeapon::NetCatchup() {
	if (isLinked) {
		RunStateOnce("NetCatchup");
	}
}

// ---- script events ---------------------------------------------------------------------------

void kuWeapon::Event_Clear() {
	Clear();
}

void kuWeapon::Event_GetOwner() {
	kuThread::ReturnEntity(owner);
}

// Records the request and leaves the switch to UpdateScript, since the thread is in the middle of
// running the caller. An unknown name is reported here, while the state that asked for it is still
// running.
void kuWeapon::Event_WeaponState(const char* statename, int blendFrames) {
	if (scriptObject.GetFunction(statename) == nullptr) {
		gameLocal.Error("Can't find function '%s' in object '%s'", statename, scriptObject.GetTypeName());
	}
	idealState = statename;
	if (common->IsMultiplayer() && weaponDef != nullptr &&
	    strcmp(weaponDef->GetName(), "weapon_shotgun_double_mp") == 0 && strcmp(statename, "Reload") != 0 &&
	    status == WP_RELOAD) {
		status = WP_READY;
	}
	isFiring = idealState.Icmp("Fire") == 0;
	animBlendFrames = blendFrames;
	// Ends this run of the interpreter, so Execute returns and the loop in UpdateScript can change
	// the state.
	ScriptThread()->GetInterpreter().DoneProcessing();
}

// Reached when the weapon is up: the raise request is done, and the idle hum starts.
// Event_WeaponOutOfAmmo ends the request as well but starts no hum.
void kuWeapon::Event_WeaponReady() {
	status = WP_READY;
	if (g_debugWeapon.GetBool()) {
		gameLocal.Printf("Weapon Status WP_READY \n");
	}
	SetScriptBool(WEAPON_RAISEWEAPON, false);
	if (sndHum != nullptr) {
		StartSoundShader(sndHum, SND_CHANNEL_BODY3, 0, false, nullptr);
	}
}

void kuWeapon::Event_WeaponOutOfAmmo() {
	status = WP_OUTOFAMMO;
	if (g_debugWeapon.GetBool()) {
		gameLocal.Printf("Weapon Status WP_OUTOFAMMO \n");
	}
	SetScriptBool(WEAPON_RAISEWEAPON, false);
}

void kuWeapon::Event_WeaponReloading() {
	status = WP_RELOAD;
	if (g_debugWeapon.GetBool()) {
		gameLocal.Printf("Weapon Status WP_RELOAD \n");
	}
}

void kuWeapon::Event_WeaponHolstered() {
	status = WP_HOLSTERED;
	if (g_debugWeapon.GetBool()) {
		gameLocal.Printf("Weapon Status WP_HOLSTERED \n");
	}
	SetScriptBool(WEAPON_LOWERWEAPON, false);
}

// Rising withdraws a request to lower, and Event_WeaponLowering withdraws one to raise, so a
// leftover request can't turn the weapon round again.
void kuWeapon::Event_WeaponRising() {
	status = WP_RISING;
	if (g_debugWeapon.GetBool()) {
		gameLocal.Printf("Weapon Status WP_RISING \n");
	}
	SetScriptBool(WEAPON_LOWERWEAPON, false);
	if (owner != nullptr) {
		owner->WeaponRisingCallback();
	}
}

void kuWeapon::Event_WeaponLowering() {
	status = WP_LOWERING;
	if (g_debugWeapon.GetBool()) {
		gameLocal.Printf("Weapon Status WP_LOWERING \n");
	}
	SetScriptBool(WEAPON_RAISEWEAPON, false);
	if (owner != nullptr) {
		owner->WeaponLoweringCallback();
	}
}

void kuWeapon::Event_AmmoInClip() {
	kuThread::ReturnFloat(static_cast<float>(ammoClip));
}

// Adds the clip to what the owner carries. GetWeaponDef takes the rounds it loads out of the
// inventory, so they aren't counted twice.
void kuWeapon::Event_AmmoAvailable() {
	const int held = owner != nullptr ? owner->inventory.HasAmmo(ammoType, ammoRequired) : 0;
	kuThread::ReturnFloat(static_cast<float>(held + ammoClip));
}

void kuWeapon::Event_TotalAmmoCount() {
	kuThread::ReturnFloat(static_cast<float>(AmmoCount()));
}

void kuWeapon::Event_ClipSize() {
	kuThread::ReturnFloat(static_cast<float>(clipSize));
}

// Plays the animation on the view model and, if the world model has one of the same name, there
// too. The end time comes from the view model alone. Starting an animation also shows the weapon,
// unless the owner is under an influence level.
void kuWeapon::StartAnim(int channel, const char* animname, bool cycle) {
	const int blendTime = FRAME2MS(animBlendFrames);
	const int anim = animator->GetAnim(animname);
	if (anim != 0) {
		if (owner == nullptr || owner->GetInfluenceLevel() == 0) {
			Show();
		}
		if (cycle) {
			animator->CycleAnim(channel, anim, gameLocal.time, blendTime);
		} else {
			animator->PlayAnim(channel, anim, gameLocal.time, blendTime);
		}
		animDoneTime = animator->CurrentAnim(channel)->GetEndTime();
		if (kuEntity* worldModel = GetWorldModel()) {
			kuAnimator* worldAnimator = worldModel->GetAnimator();
			const int worldAnim = worldAnimator->GetAnim(animname);
			if (worldAnim != 0) {
				if (cycle) {
					worldAnimator->CycleAnim(channel, worldAnim, gameLocal.time, blendTime);
				} else {
					worldAnimator->PlayAnim(channel, worldAnim, gameLocal.time, blendTime);
				}
			}
		}
	} else {
		gameLocal.Warning("missing '%s' animation on '%s' (%s)", animname, name.c_str(), GetEntityDefName());
		animator->Clear(channel, gameLocal.time, blendTime);
		// With an end time of 0, Event_AnimDone reports true straight away, so a script waiting
		// for a missing animation doesn't hang.
		animDoneTime = 0;
	}
	// The blend applies to one animation, so a script sets the frames anew before each one it
	// wants blended.
	animBlendFrames = 0;
	kuThread::ReturnInt(0);
}

void kuWeapon::Event_PlayAnim(int channel, const char* animname) {
	StartAnim(channel, animname, false);
}

void kuWeapon::Event_PlayCycle(int channel, const char* animname) {
	StartAnim(channel, animname, true);
}

void kuWeapon::Event_SetBlendFrames(int, int blendFrames) {
	animBlendFrames = blendFrames;
}

void kuWeapon::Event_GetBlendFrames(int) {
	kuThread::ReturnInt(animBlendFrames);
}

// True a little before the end, to leave time for the next blend: with an end at 2000 and a blend
// worth 66 ms, from 1934 on. The channel isn't used, so the answer is about the animation started
// last.
void kuWeapon::Event_AnimDone(int, int blendFrames) {
	kuThread::ReturnInt(gameLocal.time >= animDoneTime - FRAME2MS(blendFrames) ? 1 : 0);
}

void kuWeapon::Event_Next() {
	if (owner != nullptr) {
		owner->NextBestWeapon();
	}
}

// An empty or null name removes the custom skin. If both models already wear the skin nothing
// happens, so a script may repeat the call without sending more network events. The index goes out
// as -1 for no skin, and a flashlight sends nothing.
void kuWeapon::Event_SetSkin(const char* skinname) {
	const kuDeclSkin* skinDecl = skinname != nullptr && skinname[0] != '\0' ? declManager->FindSkin(skinname) : nullptr;
	kuEntity* worldModel = GetWorldModel();
	if (skinDecl == renderEntity.customSkin && worldModel != nullptr &&
	    worldModel->GetRenderEntity()->customSkin == skinDecl) {
		return;
	}
	renderEntity.customSkin = skinDecl;
	UpdateVisuals();
	if (worldModel != nullptr) {
		worldModel->SetSkin(skinDecl);
	}
	if (common->IsServer() && !isFlashlight) {
		kuBitMsg msg;
		byte msgBuf[MAX_EVENT_PARAM_SIZE];
		msg.InitWrite(msgBuf, sizeof(msgBuf));
		msg.WriteLong(skinDecl != nullptr ? skinDecl->Index() : -1);
		ServerSendEvent(kuWeapon::EVENT_CHANGESKIN, &msg, false, -1);
	}
}

// Turning the light off sets muzzleFlashEnd to 0 and frees nothing here. lightOn is kept even
// without a flash joint.
void kuWeapon::Event_Flashlight(int enable) {
	if (enable != 0) {
		lightOn = true;
		if (flashJointView != NO_JOINT) {
			MuzzleFlashLight();
		}
	} else {
		lightOn = false;
		muzzleFlashEnd = 0;
	}
}

void kuWeapon::Event_GetLightParm(int parmnum) {
	if (parmnum < 0 || parmnum >= MAX_ENTITY_SHADER_PARMS) {
		gameLocal.Error("shader parm index (%d) out of range", parmnum);
	}
	kuThread::ReturnFloat(muzzleFlash.materialParms[parmnum]);
}

// The two flashes are separate copies, so both are written; Event_GetLightParm can then read the
// view one for either. The range test keeps the index inside materialParms.
void kuWeapon::Event_SetLightParm(int parmnum, float value) {
	if (parmnum < 0 || parmnum >= MAX_ENTITY_SHADER_PARMS) {
		gameLocal.Error("shader parm index (%d) out of range", parmnum);
	}
	muzzleFlash.materialParms[parmnum] = value;
	worldMuzzleFlash.materialParms[parmnum] = value;
	UpdateVisuals();
}

void kuWeapon::Event_SetLightParms(float parm0, float parm1, float parm2, float parm3) {
	const float parms[4] = {parm0, parm1, parm2, parm3};
	for (int i = 0; i < 4; i++) {
		muzzleFlash.materialParms[i] = parms[i];
		worldMuzzleFlash.materialParms[i] = parms[i];
	}
	UpdateVisuals();
}

void kuWeapon::Event_GetWorldModel() {
	kuThread::ReturnEntity(GetWorldModel());
}

void kuWeapon::Event_AllowDrop(int allow) {
	allowDrop = allow != 0;
}

// On a client, another player's weapon gets 0, whatever that player prefers. Otherwise the owner's
// lobby setting decides, and without a lobby or an owner the answer is yes.
void kuWeapon::Event_AutoReload() {
	if (common->IsClient() && owner != nullptr && owner != gameLocal.GetLocalPlayer()) {
		kuThread::ReturnFloat(0.0f);
		return;
	}
	const kuLobbyBase* lobby = session != nullptr ? session->GetActingGameStateLobbyBase() : nullptr;
	const bool autoReload = lobby == nullptr || owner == nullptr ||
	                        lobby->GetLobbyUserWeaponAutoReload(gameLocal.clientLobbyUsers[owner->entityNumber]);
	kuThread::ReturnFloat(autoReload ? 1.0f : 0.0f);
}

// The event carries no data, so the message is null. Away from the server the call does nothing.
void kuWeapon::Event_NetReload() {
	if (common->IsServer()) {
		ServerSendEvent(kuWeapon::EVENT_RELOAD, nullptr, false, -1);
	}
}

void kuWeapon::Event_IsInvisible() {
	kuThread::ReturnFloat(owner != nullptr && owner->PowerUpActive(1) ? 1.0f : 0.0f);
}

void kuWeapon::Event_NetEndReload() {
	if (common->IsServer()) {
		ServerSendEvent(kuWeapon::EVENT_ENDRELOAD, nullptr, false, -1);
	}
}

// A value of -1 means that the grabber is off and 0 that it is enabled. BeginAttack, EndAttack and
// OwnerDied test for -1, so other values have to stay distinct from it.
void kuWeapon::Event_Grabber(int enable) {
	grabberState = enable != 0 ? 0 : -1;
}

void kuWeapon::Event_GrabberHasTarget() {
	kuThread::ReturnInt(grabberState);
}

void kuWeapon::Event_GrabberSetGrabDistance(float dist) {
	grabber.SetDragDistance(dist);
}

void kuWeapon::Event_StartWeaponSmoke() {
	weaponSmokeStartTime = gameLocal.time;
}

void kuWeapon::Event_StopWeaponSmoke() {
	weaponSmokeStartTime = 0;
}

// A smoke record just gets its flag and start time. Other records show their emitter and activate
// it with the weapon as activator. Stopping posts the same event but hides the emitter.
void kuWeapon::Event_StartWeaponParticle(const char* recordName) {
	weaponParticle_t* part = nullptr;
	if (!weaponParticles.Get(recordName, &part)) {
		return;
	}
	part->active = true;
	part->startTime = gameLocal.time;
	if (!part->smoke && part->emitter != nullptr) {
		part->emitter->Show();
		part->emitter->PostEventMS(&EV_Activate, 0, this);
	}
}

void kuWeapon::Event_StopWeaponParticle(const char* recordName) {
	weaponParticle_t* part = nullptr;
	if (!weaponParticles.Get(recordName, &part)) {
		return;
	}
	part->active = false;
	part->startTime = 0;
	if (!part->smoke && part->emitter != nullptr) {
		part->emitter->Hide();
		part->emitter->PostEventMS(&EV_Activate, 0, this);
	}
}

// Marks the record and its time but adds no light here. Stopping frees the light at once, and
// FreeLight accepts a handle that is still -1.
void kuWeapon::Event_StartWeaponLight(const char* recordName) {
	weaponLight_t* light = nullptr;
	if (!weaponLights.Get(recordName, &light)) {
		return;
	}
	light->active = true;
	light->startTime = gameLocal.time;
}

void kuWeapon::Event_StopWeaponLight(const char* recordName) {
	weaponLight_t* light = nullptr;
	if (!weaponLights.Get(recordName, &light)) {
		return;
	}
	light->active = false;
	light->startTime = 0;
	FreeLight(light->lightHandle);
}
