// Harvestable bodies: the companion entity bound to a dead body that a player
// with the right weapon touches to burn the body, start an effect, receive an
// item after "give_delay" and have the body removed after "remove_delay".

#include <cmath>

#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclSkin.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/ai/Actor.h"
#include "game/anim/AFEntity.h"
#include "game/physics/Clip.h"
#include "game/player/Player.h"
#include "game/weapons/Weapon.h"
#include "game/world/Fx.h"
#include "renderer/materials/Material.h"

namespace {

// Harvesting is set up in two posted steps. A spawned body posts the second event, whose handler
// spawns the harvestable and calls its Init; Init binds it to the body and posts the first event,
// which builds the touch trigger. From then on Event_Touch starts a harvest and Think gives the
// item and removes both entities. startTime is zero while no harvest runs, and given marks the
// item as handled.
const kuEventDef EV_Harvest_SpawnHarvestTrigger("<spawnHarvestTrigger>", nullptr);
const kuEventDef EV_Harvest_SpawnHarvestEntity("<spawnHarvestEntity>", nullptr);

const int BURN_TIME_PARM = 7;
const int TRIGGER_CLIP_ID = 255;

// An actor's head or a headed figure's, when it still exists.
kuEntity* HeadOf(kuEntity* body) {
	if (body->IsType(kuActor::Type)) {
		return static_cast<kuActor*>(body)->GetHeadEntity();
	}
	if (body->IsType(kuAFEntity_WithAttachedHead::Type)) {
		return static_cast<kuAFEntity_WithAttachedHead*>(body)->GetHead();
	}
	return nullptr;
}

void SetSkinKey(kuEntity* ent, const kuDict& keys, const char* key) {
	const char* name = keys.GetString(key);
	// A missing key keeps the skin the entity has.
	if (name[0] != '\0') {
		ent->SetSkin(declManager->FindSkin(name));
	}
}

void Burn(kuEntity* ent, const kuDict& keys, const char* skinKey) {
	// The keys are passed separately from the entity because a head burns with the skins named in
	// its body's spawn arguments.
	SetSkinKey(ent, keys, skinKey);
	ent->GetRenderEntity()->noShadowCasting = true;
	// The start of the burn in seconds: a game time of 12500 is stored as 12.5.
	ent->SetShaderParm(BURN_TIME_PARM, gameLocal.time * 0.001f);
}

// The rows (left, up, d) of a frame around the direction d.
kuMat3 AxisAround(const kuVec3& d) {
	kuVec3 left, up;
	// Choosing the plane by the tilt of d keeps the square root away from zero: for a unit d, l is
	// above 0.49 here and at least 0.51 in the other branch. Straight up, (0,0,1), gives left
	// (1,0,0) and up (0,1,0).
	if (std::fabs(d.z) > 0.7f) {
		const float l = d.y * d.y + d.z * d.z;
		const float s = 1.0f / std::sqrt(l);
		up.Set(0.0f, d.z * s, -d.y * s);
		// both terms signed so that left stays at right angles to a tilted d
		left.Set(l * s, d.x * up.z, -d.x * up.y);
	} else {
		const float l = d.x * d.x + d.y * d.y;
		const float s = 1.0f / std::sqrt(l);
		left.Set(-d.y * s, d.x * s, 0.0f);
		up.Set(-d.z * left.y, d.z * left.x, l * s);
	}
	return kuMat3(left, up, d);
}

}  // namespace

// ---- the harvestable

CLASS_DECLARATION(kuEntity, kuHarvestable)
EVENT(EV_Harvest_SpawnHarvestTrigger, kuHarvestable::Event_SpawnHarvestTrigger)
EVENT(EV_Touch, kuHarvestable::Event_Touch)
END_CLASS

kuHarvestable::~kuHarvestable() {
	// a harvest that ends without its gift lets the player harvest again
	if (startTime != 0 && !given) {
		if (kuPlayer* p = player.GetEntity()) {
			p->isHarvesting = false;
		}
	}
	delete trigger;
	trigger = nullptr;
}

void kuHarvestable::Spawn() {
	startTime = 0;
	triggerSize = spawnArgs.GetFloat("triggersize", "120");
	// Both delays are given in seconds and kept in milliseconds, to be compared with game time.
	giveDelay = spawnArgs.GetFloat("give_delay", "3") * 1000.0f;
	removeDelay = spawnArgs.GetFloat("remove_delay") * 1000.0f;
	fxFollowPlayer = spawnArgs.GetInt("fx_follow_player", "1") != 0;
	fxOrient = spawnArgs.GetString("fx_orient");
	given = false;
}

kuEntityFx* kuHarvestable::GetFx() const {
	return fx.GetEntity();
}

void kuHarvestable::SetParent(kuEntity* newParent) {
	parent.SetEntity(newParent);
}

// Attaches the harvestable to its body. The parent is set first because the posted trigger event
// reads it, and the origin is taken over before Bind so that the two start at the same place.
void kuHarvestable::Init(kuEntity* body) {
	if (body == nullptr) {
		return;
	}
	parent.SetEntity(body);
	SetOrigin(body->GetPhysics()->GetOrigin(0));
	Bind(body, true);

	SetSkinKey(body, body->spawnArgs, "skin_harvest");
	if (kuEntity* head = HeadOf(body)) {
		// The head's skin is named in the body's keys, not its own.
		SetSkinKey(head, body->spawnArgs, "skin_harvest_head");
	}
	const char* sound = body->spawnArgs.GetString("harvest_sound");
	if (sound[0] != '\0') {
		body->StartSound(sound, 0, 0, false, nullptr);
	}
	PostEventMS(&EV_Harvest_SpawnHarvestTrigger, 0);
}

// Gives the body's world bounds, grown by size on every side, relative to its origin. A body at x
// 100 spanning 90 to 110 with size 120 gives -130 to 130. Without a body the bounds stay as passed
// in.
void kuHarvestable::CalcTriggerBounds(float size, kuBounds& bounds) {
	kuEntity* body = parent.GetEntity();
	if (body == nullptr) {
		return;
	}
	bounds = body->GetPhysics()->GetAbsBounds(-1);
	bounds.ExpandSelf(size);
	bounds[0] -= body->GetPhysics()->GetOrigin();
	bounds[1] -= body->GetPhysics()->GetOrigin();
}

void kuHarvestable::Event_SpawnHarvestTrigger() {
	kuEntity* body = parent.GetEntity();
	if (body == nullptr) {
		return;
	}
	kuBounds bounds;
	bounds.Clear();
	CalcTriggerBounds(triggerSize, bounds);
	// An earlier trigger is dropped, so the event may run more than once.
	delete trigger;
	trigger = new kuClipModel(kuTraceModel(bounds));
	// Linked without rotation, since the bounds were measured along the world axes.
	trigger->Link(gameLocal.clip, this, TRIGGER_CLIP_ID, body->GetPhysics()->GetOrigin(), mat3_identity);
	trigger->SetContents(CONTENTS_TRIGGER);
	startTime = 0;
}

// Starts a harvest if a player touches the trigger, the body is not gibbed, no harvest is running
// on either side, the weapon fits and the item can be taken. A refusal leaves startTime at zero,
// so a later touch is tried again.
void kuHarvestable::Event_Touch(kuEntity* other, trace_s*) {
	kuEntity* body = parent.GetEntity();
	if (body == nullptr) {
		return;
	}
	if (body->IsType(kuAFEntity_Gibbable::Type) && static_cast<kuAFEntity_Gibbable*>(body)->IsGibbed()) {
		return;
	}
	if (startTime != 0 || other == nullptr || !other->IsType(kuPlayer::Type)) {
		return;
	}
	kuPlayer* toucher = static_cast<kuPlayer*>(other);
	if (toucher->isHarvesting) {
		return;
	}
	// Stored before the weapon and item checks, so player alone does not mean a harvest is
	// running; startTime does.
	player.SetEntity(toucher);

	const kuStr required = spawnArgs.GetString("required_weapons");
	if (required.Length() > 0) {
		const char* current = toucher->GetCurrentWeapon();
		// The current weapon's name has to occur somewhere in the key's text, in any case, so one
		// key can list several weapons.
		if (current == nullptr || current[0] == '\0' || required.Find(current, false) < 0) {
			return;
		}
	}

	// Asked before anything burns, so a player who cannot take the item does not use up the body.
	if (!toucher->CanGive(spawnArgs.GetString("give_item"), spawnArgs.GetString("give_value"))) {
		return;
	}
	// From here on further touches return early, and Think counts the delays from this time.
	startTime = gameLocal.time;
	toucher->isHarvesting = true;
	if (kuWeapon* w = toucher->weapon.GetEntity()) {
		w->ProcessEvent(&EV_Weapon_State, "Charge", 8);
	}
	BeginBurn();
	BeginFX();
	if (body->spawnArgs.GetString("harvest_sound")[0] != '\0') {
		body->StopSound(0, false);
	}
	// The body stops colliding and its trigger stops reacting while it burns.
	body->GetPhysics()->SetContents(0);
	if (kuClipModel* clip = body->GetPhysics()->GetClipModel()) {
		clip->Unlink();
	}
	if (trigger != nullptr) {
		trigger->SetContents(0);
	}
}

void kuHarvestable::BeginBurn() {
	kuEntity* body = parent.GetEntity();
	// Whether to burn is a key of the harvestable, while the skins come from the body.
	if (body == nullptr || spawnArgs.GetInt("burn") == 0) {
		return;
	}
	Burn(body, body->spawnArgs, "skin_harvest_burn");
	if (kuEntity* head = HeadOf(body)) {
		Burn(head, body->spawnArgs, "skin_harvest_burn_head");
	}
}

void kuHarvestable::BeginFX() {
	const char* name = spawnArgs.GetString("fx");
	if (name[0] == '\0') {
		return;
	}
	kuMat3 axis;
	// Without an orientation a null axis is passed on to StartFx.
	const bool oriented = GetFxOrientationAxis(axis);
	fx.SetEntity(
	    kuEntityFx::StartFx(name, nullptr, oriented ? &axis : nullptr, this, spawnArgs.GetInt("fx_bind") != 0));
}

// Builds the effect's frame from fx_orient: against gravity for "up", towards the weapon for
// "weapon", towards the eyes for "player". Any other value, or a missing body, player or weapon,
// returns false. It serves the start of the effect and also Think, which turns a running one.
bool kuHarvestable::GetFxOrientationAxis(kuMat3& axis) {
	kuEntity* body = parent.GetEntity();
	if (body == nullptr) {
		return false;
	}
	const kuVec3 origin = body->GetPhysics()->GetOrigin();
	kuPlayer* p = player.GetEntity();
	kuVec3 d;
	if (kuStr::Icmp(fxOrient.c_str(), "up") == 0) {
		d = -body->GetPhysics()->GetGravityNormal();
	} else if (kuStr::Icmp(fxOrient.c_str(), "weapon") == 0) {
		kuWeapon* w = p != nullptr ? p->weapon.GetEntity() : nullptr;
		if (w == nullptr) {
			return false;
		}
		// The player's origin is the target when the weapon lacks the named joint.
		kuVec3 to = p->GetPhysics()->GetOrigin();
		const jointHandle_t joint = w->GetAnimator()->GetJointHandle(spawnArgs.GetString("fx_weapon_joint"));
		kuMat3 jointAxis;
		if (joint >= 0) {
			w->GetJointWorldTransform(joint, gameLocal.time, to, jointAxis);
		}
		d = to - origin;
		d.Normalize();
	} else if (kuStr::Icmp(fxOrient.c_str(), "player") == 0) {
		if (p == nullptr) {
			return false;
		}
		d = p->GetEyePosition() - origin;
		d.Normalize();
		const kuVec3 left = d.Cross(kuVec3(0, 1, 0));
		axis = kuMat3(left, left.Cross(d), d);
		return true;
	} else {
		return false;
	}
	axis = AxisAround(d);
	return true;
}

// Posts the removals instead of deleting, because it is called from the harvestable's own Think.
// Ending before the item is given frees the player for another harvest.
void kuHarvestable::RemoveWithBody() {
	if (!given) {
		if (kuPlayer* p = player.GetEntity()) {
			p->isHarvesting = false;
		}
	}
	if (kuEntity* body = parent.GetEntity()) {
		body->PostEventMS(&EV_Remove, 0);
	}
	PostEventMS(&EV_Remove, 0);
}

void kuHarvestable::Think() {
	kuEntity* body = parent.GetEntity();
	if (body == nullptr) {
		return;
	}
	// While the body still moves, the trigger is linked again at its new place.
	if (trigger != nullptr && !body->GetPhysics()->IsAtRest()) {
		trigger->Link(gameLocal.clip, this, 0, body->GetPhysics()->GetOrigin(), body->GetPhysics()->GetAxis());
	}
	if (startTime != 0) {
		const float elapsed = static_cast<float>(gameLocal.time - startTime);
		// A touch at 10000 with a give_delay of 3 gives the item at the first Think later than
		// 13000.
		if (elapsed > giveDelay && !given) {
			if (kuPlayer* p = player.GetEntity()) {
				p->Give(spawnArgs.GetString("give_item"), spawnArgs.GetString("give_value"), 3);
				p->isHarvesting = false;
			}
			// Set even when the player is gone, so the gift is tried once.
			given = true;
			if (elapsed > removeDelay) {
				RemoveWithBody();
			}
		} else if (elapsed > removeDelay) {
			// Reached once the item is given, or earlier when remove_delay is the shorter one;
			// then the harvest ends without the item.
			RemoveWithBody();
		}
	}
	if (fxFollowPlayer) {
		kuMat3 axis;
		if (kuEntityFx* effect = fx.GetEntity(); effect != nullptr && GetFxOrientationAxis(axis)) {
			effect->GetPhysics()->SetAxis(axis);
		}
	}
}

void kuHarvestable::Gib() {
	kuEntity* body = parent.GetEntity();
	if (body != nullptr && body->spawnArgs.GetString("harvest_sound")[0] != '\0') {
		body->StopSound(0, false);
	}
}

void kuHarvestable::Save(kuSaveGame* savefile) const {
	// Restore must read the values in this same order. Entities are written as spawn ids, not
	// pointers.
	savefile->WriteFloat(triggerSize);
	savefile->WriteClipModel(trigger);
	savefile->WriteFloat(giveDelay);
	savefile->WriteFloat(removeDelay);
	savefile->WriteBool(given);
	savefile->WriteInt(player.GetSpawnId());
	savefile->WriteInt(startTime);
	savefile->WriteBool(fxFollowPlayer);
	savefile->WriteInt(fx.GetSpawnId());
	savefile->WriteString(fxOrient.c_str());
	savefile->WriteInt(parent.GetSpawnId());
}

void kuHarvestable::Restore(kuRestoreGame* savefile) {
	int id;
	savefile->ReadFloat(triggerSize);
	// The old trigger is released before the pointer is overwritten by the one from the save.
	delete trigger;
	trigger = nullptr;
	savefile->ReadClipModel(trigger);
	savefile->ReadFloat(giveDelay);
	savefile->ReadFloat(removeDelay);
	savefile->ReadBool(given);
	savefile->ReadInt(id);
	player.SetSpawnId(id);
	savefile->ReadInt(startTime);
	savefile->ReadBool(fxFollowPlayer);
	savefile->ReadInt(id);
	fx.SetSpawnId(id);
	savefile->ReadString(fxOrient);
	savefile->ReadInt(id);
	parent.SetSpawnId(id);
}

// ---- the harvestable body

CLASS_DECLARATION(kuAFEntity_WithAttachedHead, kuAFEntity_Harvest)
EVENT(EV_Harvest_SpawnHarvestEntity, kuAFEntity_Harvest::Event_SpawnHarvestEntity)
END_CLASS

kuAFEntity_Harvest::~kuAFEntity_Harvest() {
	// The harvestable goes with its body; the event is posted, so it is not deleted inside this
	// destructor.
	if (kuHarvestable* h = harvestEnt.GetEntity()) {
		h->PostEventMS(&EV_Remove, 0);
	}
}

void kuAFEntity_Harvest::Spawn() {
	PostEventMS(&EV_Harvest_SpawnHarvestEntity, 0);
}

void kuAFEntity_Harvest::Event_SpawnHarvestEntity() {
	const kuDict* def = gameLocal.FindEntityDefDict(spawnArgs.GetString("def_harvest_type"), false);
	if (def != nullptr) {
		kuEntity* ent = nullptr;
		gameLocal.SpawnEntityDef(*def, &ent);
		// A definition that spawns some other class is not taken as the harvestable, and the
		// reference stays empty.
		harvestEnt.SetEntity(ent != nullptr && ent->IsType(kuHarvestable::Type) ? static_cast<kuHarvestable*>(ent)
		                                                                        : nullptr);
	}
	if (kuHarvestable* h = harvestEnt.GetEntity()) {
		h->Init(this);
		h->BecomeActive(TF_THINK);
	}
}

void kuAFEntity_Harvest::Think() {
	RunPhysics();
	UpdateAnimation();
	if ((thinkFlags & TF_VISUALS) != 0) {
		Present();
		LinkCombat();
	}
}

void kuAFEntity_Harvest::Gib(const kuVec3& dir, const char* damageDefName) {
	// Comes before the gibbed test, so the sound is stopped even when the body was gibbed already.
	if (kuHarvestable* h = harvestEnt.GetEntity()) {
		h->Gib();
	}
	if (gibbed) {
		return;
	}
	kuAFEntity_WithAttachedHead::Gib(dir, damageDefName);
	if (kuAFAttachment* head = GetHead()) {
		// The head is an entity of its own, so it has to be hidden and taken out of hit detection
		// separately.
		head->Hide();
		head->UnlinkCombat();
	}
}

void kuAFEntity_Harvest::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(harvestEnt.GetSpawnId());
}

void kuAFEntity_Harvest::Restore(kuRestoreGame* savefile) {
	int id;
	savefile->ReadInt(id);
	harvestEnt.SetSpawnId(id);
}
