/*
 * Runs the pickups of a level: an item waits in the world, gives itself to the player who touches
 * or triggers it, hides, and is later respawned or removed by posted events. Touches and
 * activations both end in Pickup, which gives first with feedback and then, except on a client,
 * with the change of state. A client therefore only predicts a pickup, and reading a snapshot
 * shows the item again if the server did not agree. The moveable kind replaces the spinning
 * display with a rigid body and a separate trigger box that must be linked again as the body
 * moves. Its static drop methods spawn such items from another entity's spawn keys.
 */
#include "game/items/Item.h"

#include <cmath>
#include <cstdio>

#include "cm/CollisionModel.h"
#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclParticle.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/anim/Anim_Blend.h"
#include "game/physics/Clip.h"
#include "game/player/Player.h"
#include "game/world/Fx.h"
#include "game/world/SmokeParticles.h"
#include "kulib/BitMsg.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/math/Angles.h"
#include "kulib/math/Math.h"

// The second argument gives the parameter types and has to agree with the handler: the s of EV_Gib
// is the one string that Event_Gib takes.
const kuEventDef EV_DropToFloor("<dropToFloor>", nullptr);
const kuEventDef EV_RespawnItem("respawn", nullptr);
const kuEventDef EV_RespawnFx("<respawnFx>", nullptr);
const kuEventDef EV_GetPlayerPos("<getplayerpos>", nullptr);
const kuEventDef EV_HideObjective("<hideobjective>", "e");
const kuEventDef EV_FlagReturn("flagreturn", "e");
const kuEventDef EV_TakeFlag("takeflag", "e");
const kuEventDef EV_DropFlag("dropflag", "d");
const kuEventDef EV_FlagCapture("flagcapture", nullptr);
const kuEventDef EV_Gib("gib", "s");

namespace {

// The game's signed draw in -1..1.
float RandomDiversity() {
	return (gameLocal.random.RandomFloat() - 0.5f) * 2.0f;
}

bool EmitSmoke(const kuDeclParticle* smoke, int startTime, const kuVec3& origin, const kuMat3& axis, int timeGroup) {
	// Drawn before the null test, so the game's random sequence advances by one step whether or
	// not there is a particle system to draw the smoke.
	const float diversity = RandomDiversity();
	if (gameLocal.smokeParticles == nullptr) {
		return false;
	}
	return gameLocal.smokeParticles->EmitSmoke(smoke, startTime, diversity, origin, axis, timeGroup);
}

// The interface hands snapshots over as const, yet reading moves the read position.
bool ReadHiddenBit(const kuBitMsg& msg) {
	return const_cast<kuBitMsg&>(msg).ReadBits(1) != 0;
}

// Into the range; a value that is no number takes the low end.
float Clamp(float value, float low, float high) {
	// Written as a negated test because a NaN fails every comparison: with value < low it would
	// slip through both tests and be returned.
	if (!(value >= low)) {
		return low;
	}
	return value > high ? high : value;
}

}  // namespace

// ---- kuItem ------------------------------------------------------------------------------------

CLASS_DECLARATION(kuEntity, kuItem)
EVENT(EV_DropToFloor, kuItem::Event_DropToFloor)
EVENT(EV_Touch, kuItem::Event_Touch)
EVENT(EV_Activate, kuItem::Event_Trigger)
EVENT(EV_RespawnItem, kuItem::Event_Respawn)
EVENT(EV_RespawnFx, kuItem::Event_RespawnFx)
END_CLASS

kuItem::kuItem()
    : restOrigin(vec3_origin),
      spinning(false),
      shellPulse(false),
      pickupEnabled(true),
      shellHandle(-1),
      highlightMaterial(nullptr),
      shellInView(false),
      shellViewStartTime(0),
      shellLastCycle(0),
      shellLastViewTime(-1),
      predictedPickupTime(0) {
	flags.networkSync = true;
}

kuItem::~kuItem() {
	FreeShell();
}

// Can be called repeatedly: -1 means no shell. The handle is cleared even when the render world is
// already gone, so a later Present adds a new shell instead of updating a stale one.
void kuItem::FreeShell() {
	if (shellHandle != -1) {
		if (gameLocal.gameRenderWorld != nullptr) {
			gameLocal.gameRenderWorld->FreeEntityDef(shellHandle);
		}
		shellHandle = -1;
	}
}

void kuItem::Spawn() {
	if (spawnArgs.GetInt("dropToFloor") != 0) {
		PostEventMS(&EV_DropToFloor, 0);
	}

	float tsize;
	if (spawnArgs.GetFloat("triggersize", "0", tsize)) {
		const kuTraceModel trm(kuBounds(vec3_origin).Expand(tsize));
		// An existing clip model takes the new shape in place and is linked again; only an item
		// without one gets a new model.
		if (kuClipModel* clip = GetPhysics()->GetClipModel()) {
			clip->LoadModel(trm);
			clip->Link(gameLocal.clip);
		} else {
			GetPhysics()->SetClipModel(new kuClipModel(trm), 1.0f);
		}
	}

	// An item that starts off has no contents and is hidden, the same state Pickup leaves behind,
	// so Event_Respawn can bring it into play.
	if (spawnArgs.GetInt("start_off") != 0) {
		GetPhysics()->SetContents(0);
		Hide();
	} else {
		GetPhysics()->SetContents(CONTENTS_PICKUP);
	}

	// The item is handed to its owner through the ordinary touch path. The event is posted, not
	// called, so it sees pickupEnabled as set further down: an item with no_touch or triggerFirst
	// is not given this way. An owner that cannot be found is an error.
	const char* ownerName = spawnArgs.GetString("owner");
	if (ownerName[0] != '\0') {
		kuEntity* owner = gameLocal.FindEntity(ownerName);
		if (owner == nullptr) {
			gameLocal.Error("Item couldn't find owner '%s'", ownerName);
		}
		PostEventMS(&EV_Touch, 0, owner, static_cast<const trace_s*>(nullptr));
	}

	// In multiplayer all items but the team ones spin, whatever their key says.
	if (spawnArgs.GetInt("spin") != 0 || (common->IsMultiplayer() && !IsType(kuItemTeam::Type))) {
		spinning = true;
		BecomeActive(TF_THINK);
	}

	shellPulse = false;
	restOrigin = GetPhysics()->GetOrigin();
	// triggerFirst wins over no_touch. With triggerFirst the first activation sets pickupEnabled;
	// with no_touch alone touches stay ignored, but a player who activates the item still gets it.
	if (spawnArgs.GetInt("triggerFirst") != 0) {
		pickupEnabled = false;
	} else {
		pickupEnabled = spawnArgs.GetInt("no_touch") == 0;
	}
	// Makes the first look start a pulse: at time 0 the cycle is (0 + 1000) / 2000 = 0.5, already
	// above the last cycle of -1.
	shellViewStartTime = -1000;
	shellLastCycle = -1;
	shellHandle = -1;
	highlightMaterial = declManager->FindMaterial("itemHighlightShell");
}

// Restore reads the same fields in the same order, so a change here needs its counterpart there.
// The shell handle is left out, as it means something only to the running render world; Restore
// sets it to -1 and Present adds the shell anew.
void kuItem::Save(kuSaveGame* savefile) const {
	savefile->WriteVec3(restOrigin);
	savefile->WriteBool(spinning);
	savefile->WriteBool(shellPulse);
	savefile->WriteBool(pickupEnabled);
	savefile->WriteMaterial(highlightMaterial);
	savefile->WriteBool(shellInView);
	savefile->WriteInt(shellViewStartTime);
	savefile->WriteInt(shellLastCycle);
	savefile->WriteInt(shellLastViewTime);
}

void kuItem::Restore(kuRestoreGame* savefile) {
	savefile->ReadVec3(restOrigin);
	savefile->ReadBool(spinning);
	savefile->ReadBool(shellPulse);
	savefile->ReadBool(pickupEnabled);
	savefile->ReadMaterial(highlightMaterial);
	bool inView;
	savefile->ReadBool(inView);
	shellInView = inView;
	int value;
	savefile->ReadInt(value);
	shellViewStartTime = value;
	savefile->ReadInt(value);
	shellLastCycle = value;
	savefile->ReadInt(value);
	shellLastViewTime = value;
	shellHandle = -1;
}

void kuItem::Think() {
	if ((thinkFlags & TF_THINK) != 0 && spinning) {
		const int t = gameLocal.time;
		// One turn takes 4096 ms: at t = 1024 the yaw is -90 degrees. The mask wraps the time
		// exactly at a full turn, so there is no jump.
		SetAxis(kuAngles(0.0f, -static_cast<float>(t & 4095) * 360.0f / 4096.0f, 0.0f).ToMat3());
		// The bobbing speed depends on the entity number, so neighbouring items drift out of step:
		// entity 0 takes about 1257 ms a cycle, entity 100 about 1047 ms.
		const float scale = 0.005f + static_cast<float>(entityNumber) * 0.00001f;
		kuVec3 org = restOrigin;
		// Between 0 and 8 units above the rest position. Starting from restOrigin each time, not
		// from the current origin, keeps the movement from adding up.
		org.z += 4.0f + 4.0f * std::cos((static_cast<float>(t) + 2000.0f) * scale);
		SetOrigin(org);
	}
	Present();
}

void kuItem::Present() {
	kuEntity::Present();
	if (IsHidden() || !shellPulse || gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	// The shell is a second render entity, copied afresh from the item's own at each call so that
	// it keeps the same place and model. The entity number lets ModelCallback find its way back to
	// the item.
	renderEntity_s shell = renderEntity;
	shell.customMaterial = highlightMaterial;
	shell.updateCallback = ModelCallback;
	shell.entityNumber = entityNumber;
	if (shellHandle == -1) {
		shellHandle = gameLocal.gameRenderWorld->AddEntityDef(&shell);
	} else {
		gameLocal.gameRenderWorld->UpdateEntityDef(shellHandle, &shell);
	}
}

bool kuItem::ModelCallback(renderEntity_s* renderEntity, const renderView_s* renderView) {
	if (renderView == nullptr) {
		return false;
	}
	const int num = renderEntity->entityNumber;
	kuEntity* ent = num >= 0 && num < MAX_GENTITIES ? gameLocal.entities[num] : nullptr;
	if (ent == nullptr) {
		gameLocal.Error("kuItem::ModelCallback: callback with NULL game entity");
	}
	// a slot reused by another class holds no shell state to pulse
	if (!ent->IsType(kuItem::Type)) {
		return false;
	}
	return static_cast<const kuItem*>(ent)->UpdateRenderEntity(renderEntity, renderView);
}

bool kuItem::UpdateRenderEntity(renderEntity_s* renderEntity, const renderView_s* renderView) const {
	// Every time group other than 0 reads the second of the view's clocks.
	const int group = renderEntity->timeGroupNumber != 0 ? 1 : 0;
	const int t = renderView->times[group];
	// The pulse advances once per view time; a further call at the same time leaves the parameter
	// as it stands.
	if (t == shellLastViewTime) {
		return false;
	}
	shellLastViewTime = t;

	kuVec3 dir = renderEntity->origin - renderView->viewOrigin;
	dir.Normalize();
	// wide: a saved start time and any view time give any difference
	float cycle = static_cast<float>((static_cast<double>(t) - shellViewStartTime) / 2000.0);

	// The item counts as looked at while it lies within about 20 degrees of the view's forward
	// direction (the cosine of 20 degrees is roughly 0.94).
	if (dir * renderView->viewAxis[0] > 0.94f) {
		if (!shellInView) {
			shellInView = true;
			// Coming into view starts a fresh pulse only when the previous one has run out;
			// otherwise the running cycle goes on below without a jump.
			if (cycle > shellLastCycle) {
				shellViewStartTime = t;
				renderEntity->materialParms[4] = 0.0f;
				return true;
			}
		}
	} else {
		if (shellInView) {
			shellInView = false;
			// Rounding up lets the current cycle finish out of view. Leaving at cycle 2.3 stores
			// 3: a look back at 2.7 continues the old pulse, while after 3 the shell stays dark
			// until the next look restarts it.
			shellLastCycle = static_cast<int>(std::ceil(cycle));
		}
		if (cycle > shellLastCycle) {
			renderEntity->materialParms[4] = 0.0f;
			return true;
		}
	}

	// Within each 2000 ms cycle the shell brightens for 200 ms, holds for 200, fades for 200 and
	// is dark for the rest. At a fraction of 0.25 the value is 1 - 0.05 * 10 = 0.5.
	const float frac = cycle - std::trunc(cycle);
	float parm;
	if (frac < 0.1f) {
		parm = frac * 10.0f;
	} else if (frac < 0.2f) {
		parm = 1.0f;
	} else if (frac < 0.3f) {
		parm = 1.0f - (frac - 0.2f) * 10.0f;
	} else {
		parm = 0.0f;
	}
	renderEntity->materialParms[4] = parm;
	return true;
}

// Copies the inv_ keys without their prefix, so inv_name arrives in attr as name; an entry of that
// name already there is overwritten.
void kuItem::GetAttributes(kuDict& attr) const {
	for (int i = 0; i < spawnArgs.GetNumKeyVals(); i++) {
		const kuKeyValue* kv = spawnArgs.GetKeyVal(i);
		if (kv->GetKey().Cmpn("inv_", 4) == 0) {
			attr.Set(kv->GetKey().c_str() + 4, kv->GetValue().c_str());
		}
	}
}

// Items with inv_carry go into the inventory as their spawn arguments; others are given as the
// entity itself. giveFlags selects the pass, so Pickup calls this twice for one item.
bool kuItem::GiveToPlayer(kuPlayer* player, unsigned int giveFlags) {
	if (player == nullptr) {
		return false;
	}
	if (spawnArgs.GetBool("inv_carry")) {
		return player->GiveInventoryItem(&spawnArgs, giveFlags);
	}
	return player->GiveItem(this, giveFlags);
}

// Gives in two passes. The feedback pass decides whether the player can take the item at all, and
// a refusal there changes nothing in the item. A client stops after hiding it; elsewhere the
// second pass changes the player's state, and only its success fires the targets and schedules a
// respawn or removal.
bool kuItem::Pickup(kuPlayer* player) {
	if (!GiveToPlayer(player, GIVE_FEEDBACK)) {
		return false;
	}
	// Zero stands for no prediction. Only the local player's pickups are stamped, so
	// PickupNotConfirmed ignores items taken by others.
	predictedPickupTime = player->entityNumber == gameLocal.GetLocalClientNum() ? gameLocal.time : 0;

	StartSound("snd_acquire", SND_CHANNEL_ITEM, 0, false, nullptr);
	// Without contents the hidden item can no longer be found as a pickup.
	GetPhysics()->SetContents(0);
	Hide();
	FreeShell();

	if (common->IsClient()) {
		return true;
	}

	// The item is already hidden at this point, so a refusal has to put it back before returning.
	// No targets fire and no event is posted.
	if (!GiveToPlayer(player, GIVE_UPDATE_STATE)) {
		UndoPickup();
		return false;
	}

	ActivateTargets(player);

	float respawn = spawnArgs.GetFloat("respawn");
	const bool noTime = respawn == 0.0f;
	const bool dropped = spawnArgs.GetBool("dropped");
	const bool noRespawn = spawnArgs.GetBool("no_respawn");
	bool removed;
	// In multiplayer an item without a respawn time returns after 20 s, unless it was dropped. In
	// single player a missing or zero time means it does not come back.
	if (common->IsMultiplayer() && noTime) {
		respawn = 20.0f;
		removed = dropped;
	} else {
		removed = dropped || noTime;
	}
	if (removed || noRespawn) {
		// Objective, carried and no_respawn items stay in the level hidden, neither removed nor
		// respawned; the others are removed after 5 s.
		if (!spawnArgs.GetBool("inv_objective") && !noRespawn && !spawnArgs.GetBool("inv_carry")) {
			PostEventMS(&EV_Remove, 5000);
		}
	} else {
		if (spawnArgs.GetString("fxRespawn")[0] != '\0') {
			// The effect leads the item by half a second: with respawn at 30 it plays after 29.5
			// s.
			PostEventSec(&EV_RespawnFx, respawn - 0.5f);
		}
		PostEventSec(&EV_RespawnItem, respawn);
	}

	// A hidden item needs no spin; Event_Respawn turns thinking on again.
	BecomeInactive(TF_THINK);
	return true;
}

// Reverses the contents and hiding set by Pickup. The freed shell needs no work here, as Present
// adds it again when it is wanted.
void kuItem::UndoPickup() {
	GetPhysics()->SetContents(CONTENTS_PICKUP);
	Show();
}

void kuItem::Event_DropToFloor() {
	// A bound item takes its place from its master, so it is not moved.
	if (GetBindMaster() != nullptr) {
		return;
	}
	trace_s trace;
	const kuVec3 start = renderEntity.origin;
	// Sweeps the item's bounds down by at most 64 units, ignoring the item itself. With no floor
	// in that range it ends 64 units lower, in the air.
	gameLocal.clip.TraceBounds(trace, start, start - kuVec3(0.0f, 0.0f, 64.0f), renderEntity.bounds, 0x401, this);
	SetOrigin(trace.endPos);
}

void kuItem::Event_Touch(kuEntity* other, trace_s*) {
	if (other == nullptr || !other->IsType(kuPlayer::Type) || !pickupEnabled) {
		return;
	}
	Pickup(static_cast<kuPlayer*>(other));
}

void kuItem::Event_Trigger(kuEntity* activator) {
	// The first activation of a triggerFirst item only arms it and gives nothing, even when a
	// player caused it. DropItem relies on this for its activation delay.
	if (!pickupEnabled && spawnArgs.GetInt("triggerFirst") != 0) {
		pickupEnabled = true;
		return;
	}
	if (activator != nullptr && activator->IsType(kuPlayer::Type)) {
		Pickup(static_cast<kuPlayer*>(activator));
	}
}

void kuItem::Event_Respawn() {
	// A client that receives the event runs this same method; the server test keeps it from
	// sending the event on.
	if (common->IsServer()) {
		ServerSendEvent(ITEM_NETEVENT_RESPAWN, nullptr, false, -1);
	}
	BecomeActive(TF_THINK);
	Show();
	// The same values as in Spawn, so the respawned item pulses at the first look.
	shellViewStartTime = -1000;
	shellLastCycle = -1;
	GetPhysics()->SetContents(CONTENTS_PICKUP);
	SetOrigin(restOrigin);
	StartSound("snd_respawn", SND_CHANNEL_ITEM, 0, false, nullptr);
	// The event can also arrive by another way than Pickup's timer, such as the network; dropping
	// any pending one prevents a second respawn.
	CancelEvents(&EV_RespawnItem);
}

void kuItem::Event_RespawnFx() {
	if (common->IsServer()) {
		ServerSendEvent(ITEM_NETEVENT_RESPAWNFX, nullptr, false, -1);
	}
	const char* fx = spawnArgs.GetString("fxRespawn");
	if (fx[0] != '\0') {
		kuEntityFx::StartFx(fx, nullptr, nullptr, this, true);
	}
}

bool kuItem::ClientReceiveEvent(int event, int time, const kuBitMsg& msg) {
	switch (event) {
		case ITEM_NETEVENT_RESPAWN:
			Event_Respawn();
			return true;
		case ITEM_NETEVENT_RESPAWNFX:
			Event_RespawnFx();
			return true;
		default:
			return kuEntity::ClientReceiveEvent(event, time, msg);
	}
}

void kuItem::ClientThink(const int, const float, const bool) {
	// Think places the item from the game time alone, so calls outside a new frame can be skipped
	// without losing any movement.
	if (gameLocal.newFrame) {
		Think();
	}
}

void kuItem::ClientPredictionThink() {
	if (gameLocal.newFrame) {
		Think();
	}
}

void kuItem::WriteToSnapshot(kuBitMsg& msg) const {
	msg.WriteBits(IsHidden() ? 1 : 0, 1);
}

// Tells whether the server has turned down a predicted pickup. With a pickup predicted at 5000, a
// visible item proves nothing while the client's usercmdClientTime is 4990; once that reaches 5000
// and the hidden bit is still clear, the pickup did not happen. Without this wait the item would
// flicker back after each pickup.
bool kuItem::PickupNotConfirmed(bool hiddenBit) const {
	if (hiddenBit || predictedPickupTime == 0) {
		return false;
	}
	const int client = gameLocal.GetLocalClientNum();
	return client >= 0 && client < MAX_CLIENTS && gameLocal.usercmdClientTime[client] >= predictedPickupTime;
}

void kuItem::ReadFromSnapshot(const kuBitMsg& msg) {
	const bool hiddenBit = ReadHiddenBit(msg);
	if (hiddenBit) {
		// A hidden bit is obeyed at once, but a clear bit alone does not show the item: that takes
		// a refused prediction here or the respawn event.
		Hide();
	} else if (PickupNotConfirmed(hiddenBit)) {
		if (GetPhysics()->GetContents() == 0) {
			GetPhysics()->SetContents(CONTENTS_PICKUP);
		}
		Show();
	}
}

// ---- kuMoveableItem ----------------------------------------------------------------------------

CLASS_DECLARATION(kuItem, kuMoveableItem)
EVENT(EV_DropToFloor, kuMoveableItem::Event_DropToFloor)
EVENT(EV_Gib, kuMoveableItem::Event_Gib)
END_CLASS

kuMoveableItem::kuMoveableItem()
    : pickupTrigger(nullptr), smokeTrail(nullptr), smokeTrailStart(0), bounceSoundReadyTime(0), smokeRepeats(false) {}

kuMoveableItem::~kuMoveableItem() {
	delete pickupTrigger;
	// the entity base still reaches its physics while it is destroyed, after this body is gone
	SetPhysics(nullptr);
}

void kuMoveableItem::Spawn() {
	SetTimeState ts(timeGroup);

	// triggersize is half the box's width: the default 16 gives a cube of 32 units. The box
	// carries the pickup contents, while the rigid body below has contents and a shape of its own
	// for colliding.
	const float size = spawnArgs.GetFloat("triggersize", "16.0");
	pickupTrigger = new kuClipModel(kuTraceModel(kuBounds(kuVec3(-size, -size, -size), kuVec3(size, size, size))));
	pickupTrigger->Link(gameLocal.clip, this, 0, GetPhysics()->GetOrigin(), GetPhysics()->GetAxis());
	pickupTrigger->SetContents(CONTENTS_PICKUP);

	// Without a clipmodel key the collision shape is taken from the visible model; if neither
	// yields one, the spawn ends in an error.
	kuStr clipModelName = spawnArgs.GetString("clipmodel");
	if (clipModelName.Length() == 0) {
		clipModelName = spawnArgs.GetString("model");
	}
	kuTraceModel trm;
	if (!collisionModelManager->TrmFromModel(clipModelName.c_str(), trm)) {
		gameLocal.Error("kuMoveableItem '%s': cannot load collision model %s", name.c_str(), clipModelName.c_str());
	}
	if (spawnArgs.GetInt("clipshrink") != 0) {
		trm.Shrink(0.25f);
	}

	// The density is kept above zero so that the body has mass, whatever the key holds.
	const float density = Clamp(spawnArgs.GetFloat("density", "0.5"), 0.001f, 1000.0f);
	const float friction = Clamp(spawnArgs.GetFloat("friction", "0.05"), 0.0f, 1.0f);
	const float bouncyness = Clamp(spawnArgs.GetFloat("bouncyness", "0.6"), 0.0f, 1.0f);

	rigidBody.SetSelf(this);
	rigidBody.SetClipModel(new kuClipModel(trm), density);
	// Origin and axis are copied while GetPhysics still returns the previous physics object.
	// SetPhysics therefore comes last; called earlier, the body would be copying its own unset
	// placement.
	rigidBody.SetOrigin(GetPhysics()->GetOrigin());
	rigidBody.SetAxis(GetPhysics()->GetAxis());
	rigidBody.SetBouncyness(bouncyness);
	rigidBody.SetFriction(0.6f, 0.6f, friction);
	rigidBody.SetGravity(gameLocal.GetGravity());
	rigidBody.SetContents(CONTENTS_BODY);
	rigidBody.SetClipMask(CLIPMASK_MOVEABLE);
	SetPhysics(&rigidBody);

	// The body stays where it was placed until something wakes it.
	if (spawnArgs.GetInt("nodrop") != 0) {
		rigidBody.PutToRest();
	}

	smokeTrail = nullptr;
	smokeTrailStart = 0;
	const char* smokeName = spawnArgs.GetString("smoke_trail");
	if (smokeName[0] != '\0') {
		smokeTrail = static_cast<const kuDeclParticle*>(declManager->FindType(DECL_PARTICLE, smokeName));
		smokeTrailStart = gameLocal.time;
		// Only an item with a named trail gets this flag, and Think emits smoke only under it.
		BecomeActive(TF_PARTICLE);
	}
	smokeRepeats = spawnArgs.GetInt("repeatSmoke", "0") != 0;
}

void kuMoveableItem::Save(kuSaveGame* savefile) const {
	savefile->WriteStaticObject(rigidBody);
	savefile->WriteClipModel(pickupTrigger);
	savefile->WriteParticle(smokeTrail);
	savefile->WriteInt(smokeTrailStart);
	savefile->WriteInt(bounceSoundReadyTime);
}

void kuMoveableItem::Restore(kuRestoreGame* savefile) {
	// The body is a member, so its state is read into it in place and the entity's physics is then
	// pointed at it again.
	savefile->ReadStaticObject(rigidBody);
	RestorePhysics(&rigidBody);
	savefile->ReadClipModel(pickupTrigger);
	savefile->ReadParticle(smokeTrail);
	savefile->ReadInt(smokeTrailStart);
	savefile->ReadInt(bounceSoundReadyTime);
	// not in the record: a repeating trail would stop after a load
	smokeRepeats = spawnArgs.GetInt("repeatSmoke", "0") != 0;
}

void kuMoveableItem::LinkTrigger() {
	if (pickupTrigger != nullptr) {
		// the box never turns with the body
		pickupTrigger->Link(gameLocal.clip, this, 0, GetPhysics()->GetOrigin(), mat3_identity);
	}
}

// Does not go through the base item's Think, so a moveable item neither spins nor bobs. The
// trigger is linked again only while physics is active, as a resting body does not move.
void kuMoveableItem::Think() {
	RunPhysics();
	if ((thinkFlags & TF_PHYSICS) != 0) {
		LinkTrigger();
	}
	if ((thinkFlags & TF_PARTICLE) != 0) {
		// A false return ends the trail: a repeating one starts over from the current time, any
		// other stops asking for particles.
		if (!EmitSmoke(smokeTrail, smokeTrailStart, GetPhysics()->GetOrigin(), GetPhysics()->GetAxis(), timeGroup)) {
			if (smokeRepeats) {
				smokeTrailStart = gameLocal.time;
			} else {
				smokeTrailStart = 0;
				BecomeInactive(TF_PARTICLE);
			}
		}
	}
	Present();
}

void kuMoveableItem::ClientThink(const int, const float fraction, const bool) {
	// The client follows the body by interpolation instead of simulating it, but the trigger still
	// has to move along for pickups to be predicted at the right place.
	InterpolatePhysicsOnly(fraction, false);
	if ((thinkFlags & TF_PHYSICS) != 0) {
		LinkTrigger();
	}
	Present();
}

bool kuMoveableItem::Collide(const trace_s& collision, const kuVec3& velocity) {
	// Negative when moving into the surface. Impacts of 80 units per second or less stay silent,
	// as do those before the ready time set by the last bounce.
	const float v = velocity * collision.contact.normal;
	if (v >= -80.0f || gameLocal.time <= bounceSoundReadyTime) {
		return false;
	}
	// The volume grows with the square root of the speed above 80: 100 gives 0.091 * sqrt(20),
	// about 0.41, and 200 gives about 1, so it meets the full volume used beyond that without a
	// step.
	const float volume = v < -200.0f ? 1.0f : 0.091f * kuMath::Sqrt(-80.0f - v);
	if (StartSound("snd_bounce", 0, 0, false, nullptr)) {
		SetSoundVolume(volume);
	}
	bounceSoundReadyTime = gameLocal.time + BOUNCE_SOUND_GAP;
	return false;
}

bool kuMoveableItem::Pickup(kuPlayer* player) {
	const bool ok = kuItem::Pickup(player);
	// The base pickup clears only the contents of the body. The trigger has its own and would go
	// on attracting touches to a hidden item.
	if (ok && pickupTrigger != nullptr) {
		pickupTrigger->SetContents(0);
	}
	return ok;
}

void kuMoveableItem::UndoPickup() {
	kuItem::UndoPickup();
	if (pickupTrigger != nullptr) {
		pickupTrigger->SetContents(CONTENTS_PICKUP);
	}
}

// The body's state comes first and the hidden bit after it; ReadFromSnapshot must consume them in
// this order or it misreads the message.
void kuMoveableItem::WriteToSnapshot(kuBitMsg& msg) const {
	rigidBody.WriteToSnapshot(msg);
	msg.WriteBits(IsHidden() ? 1 : 0, 1);
}

void kuMoveableItem::ReadFromSnapshot(const kuBitMsg& msg) {
	rigidBody.ReadFromSnapshot(msg);
	const bool hiddenBit = ReadHiddenBit(msg);
	if (hiddenBit) {
		Hide();
	} else if (PickupNotConfirmed(hiddenBit)) {
		// Here it is the trigger that makes the item available, so its contents are tested and
		// restored, not the body's.
		if (pickupTrigger != nullptr && pickupTrigger->GetContents() == 0) {
			pickupTrigger->SetContents(CONTENTS_PICKUP);
		}
		Show();
	}
	UpdateVisuals();
}

void kuMoveableItem::Gib(const kuVec3&, const char*) {
	const char* smokeName = spawnArgs.GetString("smoke_gib");
	if (smokeName[0] != '\0') {
		const kuDeclParticle* smoke =
		    static_cast<const kuDeclParticle*>(declManager->FindType(DECL_PARTICLE, smokeName));
		EmitSmoke(smoke, gameLocal.time, renderEntity.origin, renderEntity.axis, timeGroup);
	}
	// Posted, not deleted on the spot, so the item still exists when control returns to the
	// caller.
	PostEventMS(&EV_Remove, 0);
}

void kuMoveableItem::Event_Gib(const char* damageDefName) {
	Gib(vec3_origin, damageDefName);
}

kuEntity* kuMoveableItem::DropItem(const char* classname, const kuVec3& origin, const kuMat3& axis,
                                   const kuVec3& velocity, int activateDelay, int removeDelay) {
	kuDict args;
	args.Set("classname", classname);
	args.Set("dropped", "1");
	// the velocity below wakes the body again, so it falls from where it is put
	args.Set("nodrop", "1");
	// With a delay the item spawns unarmed and cannot be taken; the activation posted below arms
	// it. A delay of 500 keeps it out of reach for half a second.
	if (activateDelay != 0) {
		args.Set("triggerFirst", "1");
	}
	kuEntity* item = nullptr;
	gameLocal.SpawnEntityDef(args, &item);
	if (item == nullptr) {
		return nullptr;
	}
	// Placed after spawning, so this overrides whatever position Spawn gave the item.
	item->GetPhysics()->SetOrigin(origin);
	item->GetPhysics()->SetAxis(axis);
	item->GetPhysics()->SetLinearVelocity(velocity);
	item->UpdateVisuals();
	if (activateDelay != 0) {
		item->PostEventMS(&EV_Activate, activateDelay, item);
	}
	// A removeDelay of 0 selects the default life; it does not keep the item for ever.
	item->PostEventMS(&EV_Remove, removeDelay != 0 ? removeDelay : DEFAULT_DROP_LIFE);
	return item;
}

// Drops one item for every matching spawn key. For type Head, def_dropHeadItem2 names the item to
// spawn, and dropHeadItem2Joint, dropHeadItem2Rotation and dropHeadItem2Offset say where it
// appears.
void kuMoveableItem::DropItems(kuAnimatedEntity* ent, const char* type, kuList<kuEntity*>* list) {
	if (ent == nullptr) {
		return;
	}
	const kuStr prefix = kuStr("def_drop") + type + "Item";
	for (const kuKeyValue* kv = ent->spawnArgs.MatchPrefix(prefix.c_str()); kv != nullptr;
	     kv = ent->spawnArgs.MatchPrefix(prefix.c_str(), kv)) {
		const kuStr& key = kv->GetKey();
		const int len = key.Length();
		// Keys ending in Joint or Rotation can match the prefix too, but their values are no item
		// names.
		if ((len >= 5 && kuStr::Icmp(key.c_str() + len - 5, "Joint") == 0) ||
		    (len >= 8 && kuStr::Icmp(key.c_str() + len - 8, "Rotation") == 0)) {
			continue;
		}
		// Skips the four characters of def_, leaving the stem of the placement keys.
		const kuStr base = key.c_str() + 4;

		kuVec3 origin;
		kuMat3 axis;
		const kuStr jointKey = base + "Joint";
		const char* jointName = ent->spawnArgs.GetString(jointKey.c_str());
		const jointHandle_t joint = ent->GetAnimator()->GetJointHandle(jointName);
		// A missing or misspelt joint does not lose the item: it is warned about and dropped at
		// the entity's own origin.
		if (!ent->GetJointWorldTransform(joint, gameLocal.time, origin, axis)) {
			gameLocal.Warning("%s refers to invalid joint '%s' on entity '%s'\n", jointKey.c_str(), jointName,
			                  ent->GetName());
			origin = ent->GetPhysics()->GetOrigin();
			axis = ent->GetPhysics()->GetAxis();
		}

		kuAngles angles(0.0f, 0.0f, 0.0f);
		if (g_dropItemRotation.GetString()[0] != '\0') {
			float pitch = 0.0f;
			float yaw = 0.0f;
			float roll = 0.0f;
			// The cvar overrides the rotation keys of all items. Numbers it leaves out stay 0, so
			// 90 alone means a pitch of 90 with no yaw or roll.
			sscanf(g_dropItemRotation.GetString(), "%f %f %f", &pitch, &yaw, &roll);
			angles = kuAngles(pitch, yaw, roll);
		} else {
			ent->spawnArgs.GetAngles((base + "Rotation").c_str(), "0 0 0", angles);
		}
		// The rotation is applied within the joint's frame, so the product's order matters.
		axis = angles.ToMat3() * axis;

		// The offset is added along the world axes; it does not turn with the joint.
		origin += ent->spawnArgs.GetVector((base + "Offset").c_str(), "0 0 0");

		kuEntity* item = DropItem(kv->GetValue().c_str(), origin, axis, vec3_origin, 0, 0);
		// The list is optional and is only appended to, so entries already there remain; items
		// that failed to spawn are left out.
		if (list != nullptr && item != nullptr) {
			list->Append(item);
		}
	}

	// Applies even when no item key matched, so an entity can change its skin without dropping
	// anything.
	const char* skinName = ent->spawnArgs.GetString(va("skin_drop%s", type));
	if (skinName[0] != '\0') {
		ent->SetSkin(declManager->FindSkin(skinName));
	}
}
