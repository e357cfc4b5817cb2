/*
 * Gives the game's entities their articulated figures: breakable ones, ones with a separate head,
 * and chains built link by link. A figure entity loads its figure in LoadAF from its spawn args,
 * then TakeFigurePhysics makes that figure the entity's physics. Each Think runs physics, then
 * animation, then presents and relinks the combat model if the visuals changed. A head is an
 * entity of its own holding a plain pointer to its body, and it passes hits on to that body under
 * its joint's number. Gibbing swaps in a skeleton model, throws pieces and posts the removal.
 */
#include "game/anim/AFEntity.h"

#include <memory>

#include "framework/decls/DeclManager.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/items/Item.h"
#include "game/physics/Clip.h"
#include "game/player/Player.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/math/Angles.h"
#include "renderer/materials/Material.h"
#include "renderer/models/ModelManager.h"
#include "renderer/world/RenderWorld.h"

namespace {

const kuEventDef EV_SetConstraintPosition("SetConstraintPosition", "sv");
// Posted by Gib with a four second delay and mapped to Event_Remove, so a gibbed figure stays in
// the world for that time before it goes.
const kuEventDef EV_Gibbed("<gibbed>", nullptr);

// Joint j travels as the clip-model number -1 - j.
int ClipModelIdForJoint(jointHandle_t joint) {
	// Joint 0 becomes -1 and joint 5 becomes -6, so joint numbers stay negative and cannot be
	// confused with body numbers, which start at 0. The same formula turns the number back: -1 -
	// (-6) is 5, as Collide of the gibbable figure does.
	return -1 - joint;
}

void LinkCombatModel(kuEntity* ent, kuClipModel* combatModel) {
	// A hidden entity is never linked here, so callers that show an entity must clear its hidden
	// state before they link.
	if (ent->IsHidden() || combatModel == nullptr) {
		return;
	}
	const renderEntity_s* re = ent->GetRenderEntity();
	combatModel->Link(gameLocal.clip, ent, 0, re->origin, re->axis, ent->GetModelDefHandle());
}

// Reloads the clip model from the entity's render entity, or makes a new one.
void MakeCombatModel(kuEntity* ent, kuClipModel*& combatModel) {
	if (combatModel != nullptr) {
		// The model is taken out of the clip world before its shape is replaced. It stays unlinked
		// afterwards, here and in the new case alike: whoever calls this must link it through
		// LinkCombat.
		combatModel->Unlink();
		combatModel->LoadModel(ent->GetModelDefHandle());
	} else {
		combatModel = new kuClipModel(ent->GetModelDefHandle());
	}
}

}  // namespace

// ---- attachments

CLASS_DECLARATION(kuAnimatedEntity, kuAFAttachment)
END_CLASS

kuAFAttachment::~kuAFAttachment() {
	StopSound(0, false);
	delete combatModel;
	combatModel = nullptr;
}

void kuAFAttachment::Spawn() {
	idleAnim = animator->GetAnim("idle");
}

void kuAFAttachment::SetBody(kuEntity* bodyEnt, const char* headModel, jointHandle_t attachJoint) {
	// The body is kept as a plain pointer, so the owner must call ClearBody before it is
	// destroyed. SetCombatModel reads it as the owner of the clip model and therefore has to come
	// after this call.
	body = bodyEnt;
	bodyJoint = attachJoint;
	SetModel(headModel);
	flags.takeDamage = true;
	// The body's "bleed" setting is copied to the head's own spawn args, as 1 or 0, so that both
	// answer alike when asked for it. Without a body it becomes 0.
	const bool bleed = body != nullptr && body->spawnArgs.GetBool("bleed");
	spawnArgs.Set("bleed", va("%i", bleed ? 1 : 0));
}

void kuAFAttachment::ClearBody() {
	body = nullptr;
	bodyJoint = -1;
	Hide();
}

void kuAFAttachment::PlayIdleAnim(int blendTime) {
	// Animation number 0 means that Spawn found no "idle" animation. The check below leaves an
	// idle cycle that is already current running, so repeated calls do not restart it.
	if (idleAnim == 0) {
		return;
	}
	kuAnimBlend* current = animator->CurrentAnim(0);
	if (current != nullptr && current->AnimNum() == idleAnim) {
		return;
	}
	animator->CycleAnim(0, idleAnim, gameLocal.time, blendTime);
}

void kuAFAttachment::Think() {
	kuAnimatedEntity::Think();
}

void kuAFAttachment::Hide() {
	kuEntity::Hide();
	UnlinkCombat();
}

void kuAFAttachment::Show() {
	kuEntity::Show();
	LinkCombat();
}

void kuAFAttachment::GetImpactInfo(kuEntity* ent, int id, const kuVec3& point, impactInfo_s* info) {
	if (body != nullptr) {
		// The id passed in names a part of the head, which means nothing to the body. It is
		// replaced by the number of the joint the head sits on, so the body can find the part that
		// carries it. ApplyImpulse and AddForce do the same.
		body->GetImpactInfo(ent, ClipModelIdForJoint(bodyJoint), point, info);
	} else {
		kuEntity::GetImpactInfo(ent, id, point, info);
	}
}

void kuAFAttachment::ApplyImpulse(kuEntity* ent, int id, const kuVec3& point, const kuVec3& impulse) {
	if (body != nullptr) {
		body->ApplyImpulse(ent, ClipModelIdForJoint(bodyJoint), point, impulse);
	} else {
		kuEntity::ApplyImpulse(ent, id, point, impulse);
	}
}

void kuAFAttachment::AddForce(kuEntity* ent, int id, const kuVec3& point, const kuVec3& force) {
	if (body != nullptr) {
		body->AddForce(ent, ClipModelIdForJoint(bodyJoint), point, force);
	} else {
		kuEntity::AddForce(ent, id, point, force);
	}
}

void kuAFAttachment::Damage(kuEntity* inflictor, kuEntity* attacker, const kuVec3& dir, const char* damageDefName,
                            const float damageScale, const int location) {
	if (body != nullptr) {
		// The caller's location is dropped in favour of the head's joint, so damage to the head
		// counts against that joint. Once ClearBody has run, damage has no effect here.
		body->Damage(inflictor, attacker, dir, damageDefName, damageScale, bodyJoint);
	}
}

void kuAFAttachment::AddDamageEffect(const trace_s& collision, const kuVec3& velocity, const char* damageDefName) {
	if (body != nullptr) {
		// The trace is const and belongs to the caller, so the joint's number goes into a copy.
		trace_s c = collision;
		c.contact.clipModelId = ClipModelIdForJoint(bodyJoint);
		body->AddDamageEffect(c, velocity, damageDefName);
	}
}

void kuAFAttachment::SetCombatModel() {
	MakeCombatModel(this, combatModel);
	// With the body as owner, the head's clip model is treated as part of the body and not as a
	// separate obstacle to it.
	combatModel->SetOwner(body);
}

void kuAFAttachment::LinkCombat() {
	LinkCombatModel(this, combatModel);
}

void kuAFAttachment::UnlinkCombat() {
	if (combatModel != nullptr) {
		combatModel->Unlink();
	}
}

void kuAFAttachment::Save(kuSaveGame* savefile) const {
	savefile->WriteObject(body);
	savefile->WriteInt(idleAnim);
	savefile->WriteJoint(bodyJoint);
}

void kuAFAttachment::Restore(kuRestoreGame* savefile) {
	kuClass* owner = nullptr;
	savefile->ReadObject(owner);
	// The saved object is cast only after its type is checked; anything else leaves the head
	// without a body. The combat model is not in the save, so it is rebuilt further down, after
	// the body has been read because it becomes the owner.
	body = owner != nullptr && owner->IsType(kuEntity::Type) ? static_cast<kuEntity*>(owner) : nullptr;
	savefile->ReadInt(idleAnim);
	savefile->ReadJoint(bodyJoint);
	SetCombatModel();
	LinkCombat();
}

// ---- the figure entity base

CLASS_DECLARATION(kuAnimatedEntity, kuAFEntity_Base)
EVENT(EV_SetConstraintPosition, kuAFEntity_Base::Event_SetConstraintPosition)
END_CLASS

kuAFEntity_Base::kuAFEntity_Base() {
	af.SetAnimator(animator);
}

kuAFEntity_Base::~kuAFEntity_Base() {
	delete combatModel;
	combatModel = nullptr;
	// the entity must not reach the figure's physics once the figure is gone
	if (GetPhysics() == af.GetPhysics()) {
		SetPhysics(nullptr);
	}
}

void kuAFEntity_Base::Spawn() {
	// LoadAF reads these two to place the figure, so they must be recorded first, while the entity
	// still has the physics it was spawned with.
	originAtSpawn = GetPhysics()->GetOrigin();
	axisAtSpawn = GetPhysics()->GetAxis();
	nextBounceSoundTime = 0;
}

bool kuAFEntity_Base::LoadAF() {
	kuStr fileName;
	// Only a missing "articulatedFigure" key gives false, and the callers decide what that means.
	// A figure that is named but fails to load is an error raised here.
	if (!spawnArgs.GetString("articulatedFigure", "*unknown*", fileName)) {
		return false;
	}
	af.SetAnimator(GetAnimator());
	if (!af.Load(this, fileName.c_str())) {
		gameLocal.Error("kuAFEntity_Base::LoadAF: Couldn't load af file '%s' on entity '%s'", fileName.c_str(),
		                name.c_str());
	}
	const float mass = spawnArgs.GetFloat("mass", "-1");
	// The default of -1 keeps the masses from the figure declaration; only a positive value
	// replaces the total.
	if (mass > 0.0f) {
		af.GetPhysics()->SetMass(mass, -1);
	}
	// from rest, so that starting gives the first step its weight: a figure that never rested would take
	// that step without gravity, find itself still and rest in the air
	af.GetPhysics()->PutToRest();
	af.Start();
	// The turn comes before the move, so the spawn offset itself is not rotated. Body poses found
	// in the spawn args are applied after both and so have the last word. Only then is the
	// skeleton rebuilt from the bodies and a frame forced, so the first picture already shows the
	// final pose.
	af.GetPhysics()->Rotate(axisAtSpawn.ToRotation(), -1);
	af.GetPhysics()->Translate(originAtSpawn, -1);
	af.LoadState(spawnArgs);
	af.UpdateAnimation();
	animator->CreateFrame(gameLocal.time, true);
	UpdateVisuals();
	return true;
}

void kuAFEntity_Base::SetCombatModel() {
	MakeCombatModel(this, combatModel);
}

void kuAFEntity_Base::SetCombatContents(bool enable) {
	// nothing to turn on or off before the combat model exists
	if (combatModel == nullptr) {
		return;
	}
	// The contents are stored only while they are not 0, so disabling twice does not overwrite the
	// stored value with 0. Enabling restores them once and clears the store; enabling a model that
	// was never disabled changes nothing.
	if (!enable && combatModel->GetContents() != 0) {
		savedCombatContents = combatModel->GetContents();
		combatModel->SetContents(0);
	} else if (enable && savedCombatContents != 0) {
		combatModel->SetContents(savedCombatContents);
		savedCombatContents = 0;
	}
}

void kuAFEntity_Base::LinkCombat() {
	LinkCombatModel(this, combatModel);
}

void kuAFEntity_Base::UnlinkCombat() {
	if (combatModel != nullptr) {
		combatModel->Unlink();
	}
}

void kuAFEntity_Base::Think() {
	RunPhysics();
	// the animated entity's: the frame commands run, and the model follows a changed frame
	UpdateAnimation();
	// Physics and animation have both run by now, so the flag covers changes from either. The
	// combat model is linked at the render entity's origin and axis, which is why it follows
	// Present.
	if ((thinkFlags & TF_VISUALS) != 0) {
		Present();
		LinkCombat();
	}
}

void kuAFEntity_Base::FreeModelDef() {
	// The combat model was made from the model's handle, so it leaves the clip world before that
	// handle is freed.
	UnlinkCombat();
	kuEntity::FreeModelDef();
}

bool kuAFEntity_Base::UpdateAnimationControllers() {
	if (af.IsActive()) {
		return af.UpdateAnimation();
	}
	return false;
}

bool kuAFEntity_Base::GetPhysicsToVisualTransform(kuVec3& origin, kuMat3& axis) {
	if (af.IsActive()) {
		af.GetPhysicsToVisualTransform(origin, axis);
		return true;
	}
	return kuEntity::GetPhysicsToVisualTransform(origin, axis);
}

bool kuAFEntity_Base::Collide(const trace_s& collision, const kuVec3& velocity) {
	if (!af.IsActive()) {
		return false;
	}
	// The speed into the surface: the normal points away from it, so an approaching body gives a
	// positive value and a departing one a negative value.
	const float v = -(velocity * collision.contact.normal);
	if (v > 80.0f && gameLocal.time > nextBounceSoundTime) {
		// Volume rises with the square root of the speed between 80 and 200. At 110 it is sqrt(30)
		// / sqrt(120) = 0.5, and from 200 on it stays at 1. The next bounce sound has to wait 500
		// milliseconds, which keeps a tumbling figure from sounding at every contact.
		const float f = v > 200.0f ? 1.0f : kuMath::Sqrt(v - 80.0f) * (1.0f / kuMath::Sqrt(120.0f));
		if (StartSound("snd_bounce", 0, 0, false, nullptr)) {
			SetSoundVolume(f);
		}
		nextBounceSoundTime = gameLocal.time + 500;
	}
	return false;
}

void kuAFEntity_Base::GetImpactInfo(kuEntity* ent, int id, const kuVec3& point, impactInfo_s* info) {
	if (af.IsActive()) {
		af.GetImpactInfo(ent, id, point, info);
	} else {
		kuEntity::GetImpactInfo(ent, id, point, info);
	}
}

void kuAFEntity_Base::ApplyImpulse(kuEntity* ent, int id, const kuVec3& point, const kuVec3& impulse) {
	// An active figure takes the push alone and an unloaded one leaves it to the entity. A loaded
	// but inactive figure gets it as well as the entity. AddForce follows the same scheme.
	if (af.IsLoaded()) {
		af.ApplyImpulse(ent, id, point, impulse);
	}
	if (!af.IsActive()) {
		kuEntity::ApplyImpulse(ent, id, point, impulse);
	}
}

void kuAFEntity_Base::AddForce(kuEntity* ent, int id, const kuVec3& point, const kuVec3& force) {
	if (af.IsLoaded()) {
		af.AddForce(ent, id, point, force);
	}
	if (!af.IsActive()) {
		kuEntity::AddForce(ent, id, point, force);
	}
}

void kuAFEntity_Base::Event_SetConstraintPosition(const char* constraintName, const kuVec3& pos) {
	af.SetConstraintPosition(constraintName, pos);
}

void kuAFEntity_Base::DropAFs(kuEntity* ent, const char* type, kuList<kuEntity*>* list) {
	// The prefix lets one definition drop several figures: for type "gib", both "def_dropgibAF"
	// and "def_dropgibAF2" match. Each value is the class name to spawn.
	const kuStr prefix = va("def_drop%sAF", type);
	for (const kuKeyValue* kv = ent->spawnArgs.MatchPrefix(prefix.c_str(), nullptr); kv != nullptr;
	     kv = ent->spawnArgs.MatchPrefix(prefix.c_str(), kv)) {
		kuDict args;
		args.Set("classname", kv->GetValue().c_str());
		kuEntity* newEnt = nullptr;
		gameLocal.SpawnEntityDef(args, &newEnt);
		if (newEnt != nullptr && newEnt->IsType(kuAFEntity_Base::Type)) {
			kuAFEntity_Base* af = static_cast<kuAFEntity_Base*>(newEnt);
			af->GetPhysics()->SetOrigin(ent->GetPhysics()->GetOrigin());
			af->GetPhysics()->SetAxis(ent->GetPhysics()->GetAxis());
			// The new figure takes its body poses from the animation of the entity that drops it,
			// so the pieces appear where the matching parts were. The origin and axis are set
			// beforehand.
			af->af.SetupPose(ent, gameLocal.time);
			if (list != nullptr) {
				list->Append(af);
			}
		}
	}
	kuStr skinName;
	if (ent->spawnArgs.GetString(va("skin_drop%s", type), "", skinName) && skinName.Length() > 0) {
		// The skin goes on the entity that drops the figures, not on the dropped ones, for example
		// to hide the parts that have just come off.
		ent->SetSkin(declManager->FindSkin(skinName.c_str()));
	}
}

void kuAFEntity_Base::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(savedCombatContents);
	savefile->WriteClipModel(combatModel);
	savefile->WriteVec3(originAtSpawn);
	savefile->WriteMat3(axisAtSpawn);
	savefile->WriteInt(nextBounceSoundTime);
	af.Save(savefile);
}

void kuAFEntity_Base::Restore(kuRestoreGame* savefile) {
	savefile->ReadInt(savedCombatContents);
	// The old model is deleted first because the read overwrites the pointer. The reads follow the
	// order of the writes in Save exactly; a field added to one must be added at the same place in
	// the other.
	delete combatModel;
	combatModel = nullptr;
	savefile->ReadClipModel(combatModel);
	savefile->ReadVec3(originAtSpawn);
	savefile->ReadMat3(axisAtSpawn);
	savefile->ReadInt(nextBounceSoundTime);
	LinkCombat();
	af.Restore(savefile);
}

int kuAFEntity_Base::BodyForClipModelId(int id) const {
	if (af.IsLoaded()) {
		return af.BodyForClipModelId(id);
	}
	// Without a loaded figure there is no joint table to consult, so a valid body number is used
	// as it is, and everything else, including the negative joint numbers, falls back to body 0.
	return id >= 0 && id < af.GetPhysics()->GetNumBodies() ? id : 0;
}

void kuAFEntity_Base::SaveState(kuDict& args) const {
	const kuPhysics_AF* afPhysics = af.GetPhysics();
	if (af.IsLoaded()) {
		af.SaveState(args);
	}
	// Bodies can exist without a loaded figure, when they were built in code. Each is then written
	// as "body <name>" with its origin followed by its angles. A loaded figure writes its own
	// state above, and this loop does not run.
	for (int i = 0; !af.IsLoaded() && i < afPhysics->GetNumBodies(); i++) {
		const kuAFBody* body = afPhysics->GetBody(i);
		kuStr pose = body->GetWorldOrigin().ToString(8);
		pose += " ";
		pose += body->GetWorldAxis().ToAngles().ToString(8);
		args.Set(va("body %s", body->GetName().c_str()), pose.c_str());
	}
	// The binding is not part of the figure's pose, so its keys are copied from the spawn args;
	// otherwise the saved state would lose what the figure was attached to.
	for (const kuKeyValue* kv = spawnArgs.MatchPrefix("bindConstraint ", nullptr); kv != nullptr;
	     kv = spawnArgs.MatchPrefix("bindConstraint ", kv)) {
		args.Set(kv->GetKey().c_str(), kv->GetValue().c_str());
	}
	for (const char* key : {"bind", "bindToJoint", "bindToBody"}) {
		if (const kuKeyValue* kv = spawnArgs.FindKey(key)) {
			args.Set(key, kv->GetValue().c_str());
		}
	}
}

// ---- gibbable figures

CLASS_DECLARATION(kuAFEntity_Base, kuAFEntity_Gibbable)
EVENT(EV_Gib, kuAFEntity_Gibbable::Event_Gib)
EVENT(EV_Gibbed, kuAFEntity_Gibbable::Event_Remove)
END_CLASS

kuAFEntity_Gibbable::~kuAFEntity_Gibbable() {
	if (skeletonDefHandle != -1 && gameLocal.gameRenderWorld != nullptr) {
		gameLocal.gameRenderWorld->FreeEntityDef(skeletonDefHandle);
	}
	skeletonDefHandle = -1;
}

void kuAFEntity_Gibbable::Spawn() {
	InitSkeletonModel();
	gibbed = false;
	thrown = false;
}

void kuAFEntity_Gibbable::InitSkeletonModel() {
	skeletonModel = nullptr;
	skeletonDefHandle = -1;
	kuStr modelName;
	if (!spawnArgs.GetString("model_gib", "", modelName) || modelName.Length() == 0) {
		return;
	}
	const kuDecl* decl = declManager->IsRegistered(DECL_MODELDEF)
	                         ? declManager->FindType(DECL_MODELDEF, modelName.c_str(), false)
	                         : nullptr;
	if (decl != nullptr) {
		skeletonModel = static_cast<const kuDeclModelDef*>(decl)->ModelHandle();
	} else {
		skeletonModel = renderModelManager->FindModel(modelName.c_str());
	}
	// The skeleton is drawn with a copy of the entity's render data, joints included, so both
	// models must have the same number of joints.
	if (skeletonModel != nullptr && renderEntity.hModel != nullptr &&
	    skeletonModel->NumJoints() != renderEntity.hModel->NumJoints()) {
		gameLocal.Error("gib model '%s' has different number of joints than model '%s'", skeletonModel->Name(),
		                renderEntity.hModel->Name());
	}
}

void kuAFEntity_Gibbable::Present() {
	if ((thinkFlags & TF_VISUALS) == 0) {
		return;
	}
	if (gibbed && !IsHidden() && skeletonModel != nullptr && gameLocal.gameRenderWorld != nullptr) {
		// A copy with only the model changed, so the skeleton stands exactly where the body does.
		// It is added to the render world on the first call after gibbing and updated through its
		// handle from then on.
		renderEntity_s skeleton = renderEntity;
		skeleton.hModel = skeletonModel;
		if (skeletonDefHandle == -1) {
			skeletonDefHandle = gameLocal.gameRenderWorld->AddEntityDef(&skeleton);
		} else {
			gameLocal.gameRenderWorld->UpdateEntityDef(skeletonDefHandle, &skeleton);
		}
	}
	kuEntity::Present();
}

void kuAFEntity_Gibbable::Damage(kuEntity* inflictor, kuEntity* attacker, const kuVec3& dir, const char* damageDefName,
                                 const float damageScale, const int location) {
	if (!flags.takeDamage) {
		return;
	}
	kuEntity::Damage(inflictor, attacker, dir, damageDefName, damageScale, location);
	// Health is read after the base class has handled the blow, so the blow that takes it below
	// -20 can gib at once. At exactly -20 the figure stays whole.
	if (health < -20 && spawnArgs.GetBool("gib")) {
		Gib(dir, damageDefName);
	}
}

void kuAFEntity_Gibbable::SetThrown(bool isThrown) {
	if (isThrown) {
		kuPhysics_AF* physics = af.GetPhysics();
		for (int i = 0; i < physics->GetNumBodies(); i++) {
			// A thrown figure also has to hit characters and other bodies, or Collide would never
			// see a victim to hurt. Passing false clears only the flag and leaves the masks as
			// they are.
			physics->GetBody(i)->SetClipMask(CONTENTS_SOLID | CONTENTS_MONSTERCLIP | CONTENTS_BODY);
		}
	}
	thrown = isThrown;
}

bool kuAFEntity_Gibbable::Collide(const trace_s& collision, const kuVec3& velocity) {
	if (!gibbed && thrown && spawnArgs.GetBool("gib")) {
		const int num = collision.contact.entityNum;
		// The entity number comes from the trace and may lie outside the table, so it is checked
		// before it is used as an index.
		kuEntity* hit = num >= 0 && num < MAX_GENTITIES ? gameLocal.entities[num] : nullptr;
		if (hit != nullptr && hit->flags.takeDamage) {
			// Negative clip model numbers stand for joints: -6 gives joint 5. Any other number
			// names no joint and is passed on as -1.
			const int location = collision.contact.clipModelId < 0 ? -1 - collision.contact.clipModelId : -1;
			hit->Damage(this, gameLocal.GetLocalPlayer(), collision.contact.normal, "damage_thrown_ragdoll", 1.0f,
			            location);
		}
		kuVec3 dir = velocity;
		dir.Normalize();
		Gib(dir, "damage_gib");
	}
	return kuAFEntity_Base::Collide(collision, velocity);
}

void kuAFEntity_Gibbable::Gib(const kuVec3& dir, const char* damageDefName) {
	if (gibbed) {
		return;
	}
	noGrab = true;
	const kuDict* damageDef = gameLocal.FindEntityDefDict(damageDefName, false);
	if (damageDef == nullptr) {
		gameLocal.Error("Unknown damageDef '%s'", damageDefName);
	}
	kuPhysics_AF* physics = af.GetPhysics();
	// With "gibNonSolid" the remains leave the collision world and stop moving. Otherwise they
	// become a corpse that still rests on solid geometry but no longer collides with characters.
	if (damageDef->GetBool("gibNonSolid")) {
		physics->SetContents(0);
		physics->SetClipMask(0);
		physics->UnlinkClip();
		physics->PutToRest();
	} else {
		physics->SetContents(CONTENTS_CORPSE);
		physics->SetClipMask(CONTENTS_SOLID);
	}
	UnlinkCombat();
	if (g_bloodEffects.GetBool()) {
		// The time is shared by the whole game, so when many figures burst together, pieces are
		// spawned for one of them at most every 200 milliseconds.
		if (gameLocal.time > gameLocal.nextGibTime) {
			gameLocal.nextGibTime = gameLocal.time + 200;
			SpawnGibs(dir, damageDefName);
			renderEntity.noShadowCasting = true;
			renderEntity.materialParms[7] = gameLocal.time * 0.001f;
			StartSound("snd_gibbed", 0, 0, false, nullptr);
			gibbed = true;
		}
	} else {
		gibbed = true;
	}
	PostEventSec(&EV_Gibbed, 4.0f);
}

void kuAFEntity_Gibbable::SpawnGibs(const kuVec3& dir, const char* damageDefName) {
	const kuDict* damageDef = gameLocal.FindEntityDefDict(damageDefName, false);
	if (damageDef == nullptr) {
		gameLocal.Error("Unknown damageDef '%s'", damageDefName);
	}
	kuList<kuEntity*> list;
	DropAFs(this, "gib", &list);
	kuMoveableItem::DropItems(this, "gib", &list);
	const kuVec3 entityCenter = GetPhysics()->GetAbsBounds().GetCenter();
	const bool nonSolid = damageDef->GetBool("gibNonSolid");
	for (int i = 0; i < list.Num(); i++) {
		kuPhysics* physics = list[i]->GetPhysics();
		if (nonSolid) {
			physics->SetContents(0);
			physics->SetClipMask(0);
			physics->UnlinkClip();
			physics->PutToRest();
		} else {
			physics->SetContents(0);
			physics->SetClipMask(CONTENTS_SOLID);
			kuVec3 velocity = physics->GetAbsBounds().GetCenter() - entityCenter;
			velocity.Normalize();
			// Pieces fly outward from the centre, and are pushed alternately along and against the
			// blow. With dir (0, 0, 1) and an outward direction of (1, 0, 0), piece 0 gets (75, 0,
			// -75) and piece 1 gets (75, 0, 75).
			velocity += (i & 1) ? dir : -dir;
			physics->SetLinearVelocity(velocity * 75.0f);
		}
		list[i]->noGrab = true;
		list[i]->GetRenderEntity()->noShadowCasting = true;
		list[i]->GetRenderEntity()->materialParms[7] = gameLocal.time * 0.001f;
		list[i]->PostEventSec(&EV_Remove, 4.0f);
	}
}

void kuAFEntity_Gibbable::Event_Gib(const char* damageDefName) {
	Gib(kuVec3(0, 0, 1), damageDefName);
}

void kuAFEntity_Gibbable::Save(kuSaveGame* savefile) const {
	savefile->WriteBool(gibbed);
	savefile->WriteBool(combatModel != nullptr);
	savefile->WriteBool(thrown);
}

void kuAFEntity_Gibbable::Restore(kuRestoreGame* savefile) {
	bool hasCombatModel = false;
	savefile->ReadBool(gibbed);
	savefile->ReadBool(hasCombatModel);
	savefile->ReadBool(thrown);
	// Neither the skeleton model nor its render handle is saved. The model is found again from the
	// spawn args, and the handle of -1 makes Present add a new render entry.
	InitSkeletonModel();
	if (hasCombatModel) {
		SetCombatModel();
		LinkCombat();
	}
}

// ---- generic figures

namespace {

// The generic and the headed figure wake alike.
void ActivateFigure(kuAFEntity_Base* ent) {
	ent->Show();
	ent->GetAFPhysics()->EnableImpact();
	ent->GetAFPhysics()->Activate();
	const kuVec3 velocity = ent->spawnArgs.GetVector("init_velocity", "0 0 0");
	const kuVec3 avelocity = ent->spawnArgs.GetVector("init_avelocity", "0 0 0");
	const float delay = ent->spawnArgs.GetFloat("init_velocityDelay", "0");
	// Without a delay the velocity is set at once; otherwise an event sets it after that many
	// seconds. The linear and the angular velocity have separate delays.
	if (delay == 0.0f) {
		ent->GetAFPhysics()->SetLinearVelocity(velocity);
	} else {
		ent->PostEventSec(&EV_SetLinearVelocity, delay, velocity);
	}
	const float adelay = ent->spawnArgs.GetFloat("init_avelocityDelay", "0");
	if (adelay == 0.0f) {
		ent->GetAFPhysics()->SetAngularVelocity(avelocity);
	} else {
		ent->PostEventSec(&EV_SetAngularVelocity, adelay, avelocity);
	}
}

// Steps the generic and the headed spawn share once the figure is loaded.
void TakeFigurePhysics(kuAFEntity_Base* ent) {
	ent->SetCombatModel();
	ent->SetPhysics(ent->GetAFPhysics());
	// The figure is put to rest before it may be woken, so "nodrop" leaves it hanging in its
	// loaded pose until something activates it.
	ent->GetAFPhysics()->PutToRest();
	if (!ent->spawnArgs.GetBool("nodrop", "0")) {
		ent->GetAFPhysics()->Activate();
	}
	ent->flags.takeDamage = true;
}

}  // namespace

CLASS_DECLARATION(kuAFEntity_Gibbable, kuAFEntity_Generic)
EVENT(EV_Activate, kuAFEntity_Generic::Event_Activate)
END_CLASS

void kuAFEntity_Generic::Spawn() {
	if (!LoadAF()) {
		gameLocal.Error("Couldn't load af file on entity '%s'", name.c_str());
	}
	TakeFigurePhysics(this);
}

void kuAFEntity_Generic::Think() {
	kuAFEntity_Base::Think();
	if (keepPhysicsActive) {
		// Asks for physics again after every think, so a figure that has come to rest keeps being
		// simulated while the flag is set.
		BecomeActive(TF_PHYSICS);
	}
}

void kuAFEntity_Generic::Event_Activate(kuEntity* activator) {
	ActivateFigure(this);
}

void kuAFEntity_Generic::Save(kuSaveGame* savefile) const {
	savefile->WriteBool(keepPhysicsActive);
}

void kuAFEntity_Generic::Restore(kuRestoreGame* savefile) {
	savefile->ReadBool(keepPhysicsActive);
}

// ---- figures with a head

CLASS_DECLARATION(kuAFEntity_Gibbable, kuAFEntity_WithAttachedHead)
EVENT(EV_Gib, kuAFEntity_WithAttachedHead::Event_Gib)
EVENT(EV_Activate, kuAFEntity_WithAttachedHead::Event_Activate)
END_CLASS

kuAFEntity_WithAttachedHead::~kuAFEntity_WithAttachedHead() {
	if (kuAFAttachment* h = head.GetEntity()) {
		// The head outlives this entity until its removal event runs, so its pointer to the body
		// is cleared first. Hits that reach it in between then no longer lead to a destroyed
		// entity.
		h->ClearBody();
		h->PostEventMS(&EV_Remove, 0);
	}
}

void kuAFEntity_WithAttachedHead::Spawn() {
	SetupHead();
	// an unloaded figure has no bodies for the physics below to work on
	if (!LoadAF()) {
		gameLocal.Error("Couldn't load af file on entity '%s'", name.c_str());
	}
	TakeFigurePhysics(this);
	kuAFAttachment* h = head.GetEntity();
	if (h != nullptr) {
		const int anim = h->GetAnimator()->GetAnim("dead");
		if (anim != 0) {
			h->GetAnimator()->SetFrame(0, anim, 0, gameLocal.time, 0);
		}
	}
}

void kuAFEntity_WithAttachedHead::SetupHead() {
	kuStr headModel = spawnArgs.GetString("def_head", "");
	if (headModel.Length() == 0) {
		return;
	}
	kuStr jointName = spawnArgs.GetString("head_joint");
	const jointHandle_t joint = animator->GetJointHandle(jointName.c_str());
	if (joint == -1) {
		gameLocal.Error("Joint '%s' not found for 'head_joint' on '%s'", jointName.c_str(), name.c_str());
	}
	kuEntity* spawned = gameLocal.SpawnEntityType(kuAFAttachment::Type, nullptr);
	// the factory gives null when the allocation fails
	if (spawned == nullptr) {
		Mem_OutOfMemory("the head of a figure", sizeof(kuAFAttachment));
	}
	kuAFAttachment* headEnt = static_cast<kuAFAttachment*>(spawned);
	headEnt->SetName(va("%s_head", name.c_str()));
	headEnt->SetBody(this, headModel.c_str(), joint);
	headEnt->SetCombatModel();
	head.SetEntity(headEnt);
	kuStr xray;
	if (spawnArgs.GetString("skin_head_xray", "", xray)) {
		headEnt->xraySkin = declManager->FindSkin(xray.c_str());
		headEnt->UpdateVisuals();
	}
	kuVec3 origin;
	kuMat3 axis;
	animator->GetJointTransform(joint, gameLocal.time, origin, axis);
	// The joint's position is relative to the model, so it is turned by the model's axis and moved
	// to its origin to get a world position. The head is placed there before it is bound to the
	// joint.
	origin = renderEntity.origin + origin * renderEntity.axis;
	headEnt->SetOrigin(origin);
	headEnt->SetAxis(renderEntity.axis);
	headEnt->BindToJoint(this, joint, true);
}

void kuAFEntity_WithAttachedHead::Think() {
	kuAFEntity_Base::Think();
}

void kuAFEntity_WithAttachedHead::LinkCombat() {
	kuAFEntity_Base::LinkCombat();
	if (kuAFAttachment* h = head.GetEntity()) {
		h->LinkCombat();
	}
}

void kuAFEntity_WithAttachedHead::UnlinkCombat() {
	kuAFEntity_Base::UnlinkCombat();
	if (kuAFAttachment* h = head.GetEntity()) {
		h->UnlinkCombat();
	}
}

void kuAFEntity_WithAttachedHead::Hide() {
	kuEntity::Hide();
	if (kuAFAttachment* h = head.GetEntity()) {
		h->Hide();
	}
	// Reaches the head's combat model too, through the override above. Show works in the opposite
	// sense: both entities must be visible before LinkCombat, which skips hidden ones.
	UnlinkCombat();
}

void kuAFEntity_WithAttachedHead::Show() {
	kuEntity::Show();
	if (kuAFAttachment* h = head.GetEntity()) {
		h->Show();
	}
	LinkCombat();
}

void kuAFEntity_WithAttachedHead::ProjectOverlay(const kuVec3& origin, const kuVec3& dir, float size,
                                                 const char* material) {
	kuEntity::ProjectOverlay(origin, dir, size, material);
	if (kuAFAttachment* h = head.GetEntity()) {
		h->ProjectOverlay(origin, dir, size, material);
	}
}

void kuAFEntity_WithAttachedHead::Gib(const kuVec3& dir, const char* damageDefName) {
	// Checked here as well as in the base class, so a second call does not go on to the head.
	if (gibbed) {
		return;
	}
	kuAFEntity_Gibbable::Gib(dir, damageDefName);
	if (kuAFAttachment* h = head.GetEntity()) {
		h->Hide();
	}
}

void kuAFEntity_WithAttachedHead::Event_Gib(const char* damageDefName) {
	Gib(kuVec3(0, 0, 1), damageDefName);
}

void kuAFEntity_WithAttachedHead::Event_Activate(kuEntity* activator) {
	ActivateFigure(this);
}

void kuAFEntity_WithAttachedHead::Save(kuSaveGame* savefile) const {
	// The spawn id is saved instead of a pointer, and the head is looked up through it when
	// needed, so the order in which the two entities are restored does not matter.
	savefile->WriteInt(head.GetSpawnId());
}

void kuAFEntity_WithAttachedHead::Restore(kuRestoreGame* savefile) {
	int id = 0;
	savefile->ReadInt(id);
	head.SetSpawnId(id);
}

// ---- figures of one model per body

CLASS_DECLARATION(kuEntity, kuMultiModelAF)
END_CLASS

kuMultiModelAF::~kuMultiModelAF() {
	for (int& handle : bodyModelDefHandles) {
		if (handle != -1 && gameLocal.gameRenderWorld != nullptr) {
			gameLocal.gameRenderWorld->FreeEntityDef(handle);
		}
		handle = -1;
	}
	// the entity must not reach the figure once it is gone
	SetPhysics(nullptr);
}

void kuMultiModelAF::Spawn() {
	figurePhysics.SetSelf(this);
}

void kuMultiModelAF::Restore(kuRestoreGame* savefile) {
	figurePhysics.SetSelf(this);
}

void kuMultiModelAF::SetModelForId(int id, const kuStr& modelName) {
	// Both lists grow together up to the given id, and the gaps are filled with no model and no
	// handle. Setting id 2 on empty lists adds three entries to each.
	for (int i = bodyModels.Num(); i <= id; i++) {
		bodyModels.Append(nullptr);
	}
	for (int i = bodyModelDefHandles.Num(); i <= id; i++) {
		bodyModelDefHandles.Append(-1);
	}
	bodyModels[id] = modelName.Length() > 0 ? renderModelManager->FindModel(modelName.c_str()) : nullptr;
}

void kuMultiModelAF::Think() {
	RunPhysics();
	Present();
}

void kuMultiModelAF::Present() {
	if ((thinkFlags & TF_VISUALS) == 0) {
		return;
	}
	// The flag is cleared even when there is no render world, so the bodies are submitted once for
	// each visual change.
	BecomeInactive(TF_VISUALS);
	if (gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	for (int i = 0; i < bodyModels.Num(); i++) {
		if (bodyModels[i] == nullptr || i >= figurePhysics.GetNumBodies()) {
			continue;
		}
		// One render entity serves all the bodies in turn, so it must be filled in completely
		// before each submission. After the loop it holds the values of the last body drawn.
		renderEntity.origin = figurePhysics.GetOrigin(i);
		renderEntity.axis = figurePhysics.GetAxis(i);
		renderEntity.hModel = bodyModels[i];
		renderEntity.bodyNumber = i;
		if (bodyModelDefHandles[i] == -1) {
			bodyModelDefHandles[i] = gameLocal.gameRenderWorld->AddEntityDef(&renderEntity);
		} else {
			gameLocal.gameRenderWorld->UpdateEntityDef(bodyModelDefHandles[i], &renderEntity);
		}
	}
}

CLASS_DECLARATION(kuMultiModelAF, kuChain)
END_CLASS

void kuChain::Spawn() {
	BuildFromSpawnArgs(GetPhysics()->GetOrigin());
}

void kuChain::Restore(kuRestoreGame* savefile) {
	// A chain that already has its bodies must not be built again, or every link would exist
	// twice.
	if (figurePhysics.GetNumBodies() == 0) {
		BuildFromSpawnArgs(spawnArgs.GetVector("origin", "0 0 0"));
	}
}

void kuChain::BuildFromSpawnArgs(const kuVec3& origin) {
	const bool drop = spawnArgs.GetBool("drop", "0");
	const int numLinks = spawnArgs.GetInt("links", "3");
	// The default length is 32 units a link, so the usual three links make a chain of 96.
	kuStr defaultLength = va("%f", numLinks * 32.0f);
	defaultLength.StripTrailing('0');
	defaultLength.StripTrailing('.');
	const float length = spawnArgs.GetFloat("length", defaultLength.c_str());
	const float width = spawnArgs.GetFloat("width", "8");
	const float density = spawnArgs.GetFloat("density", "0.2");
	// no links, no bodies: the division would give nothing usable
	const float linkLength = numLinks > 0 ? length / numLinks : 0.0f;

	figurePhysics.SetSelf(this);
	figurePhysics.SetGravity(gameLocal.GetGravity());
	figurePhysics.SetClipMask(CONTENTS_SOLID | CONTENTS_BODY);
	SetPhysics(&figurePhysics);
	BuildChain("link", origin, linkLength, width, density, numLinks, !drop);
	// from rest, so that waking gives the first step its weight: a hanging chain rests where it was built
	// until pushed, a dropped one falls at once
	figurePhysics.PutToRest();
	if (drop) {
		figurePhysics.Activate();
	}
}

void kuChain::BuildChain(const kuStr& name, const kuVec3& origin, float linkLength, float linkWidth, float density,
                         int numLinks, bool bindToWorld) {
	kuTraceModel trm;
	trm.InitBone();
	trm.SetupBone(linkLength, linkWidth);
	// Moves the shape so that its middle lies at the origin, since each body below is placed by
	// the centre of its link.
	trm.Translate(-trm.offset);

	// The chain hangs down from the origin. With the origin at height 100 and links of 32, the
	// first link is centred at 84 with its top at 100, the second at 52 with its top at 68. Each
	// joint sits at the top of its link, where it meets the one above.
	kuVec3 center = origin - kuVec3(0.0f, 0.0f, linkLength * 0.5f);
	kuAFBody* lastBody = nullptr;
	for (int i = 0; i < numLinks; i++) {
		// held until the figure owns them
		std::unique_ptr<kuClipModel> clip(new kuClipModel(trm));
		clip->SetContents(CONTENTS_SOLID);
		clip->Link(gameLocal.clip, this, 0, center, mat3_identity);
		std::unique_ptr<kuAFBody> fresh(new kuAFBody(name + va("%d", i), nullptr, density));
		fresh->SetClipModel(clip.release());
		fresh->SetDensity(density);
		fresh->SetWorldOrigin(center);
		fresh->SetWorldAxis(mat3_identity);
		figurePhysics.AddBody(fresh.get());
		kuAFBody* body = fresh.release();
		SetModelForId(figurePhysics.GetBodyId(body), spawnArgs.GetString("model"));

		const kuVec3 top = center + kuVec3(0.0f, 0.0f, linkLength * 0.5f);
		if (bindToWorld) {
			kuAFConstraint_UniversalJoint* uj;
			// The first link of a bound chain is joined to the world, since no second body is
			// given; the later ones are joined to the link above. A dropped chain leaves its first
			// link free, so it has one joint fewer than it has links.
			if (lastBody == nullptr) {
				uj = new kuAFConstraint_UniversalJoint(name + va("%d", i), body, nullptr);
				uj->SetShafts(kuVec3(0, 0, -1), kuVec3(0, 0, 1));
			} else {
				uj = new kuAFConstraint_UniversalJoint(name + va("%d", i), lastBody, body);
				uj->SetShafts(kuVec3(0, 0, 1), kuVec3(0, 0, -1));
			}
			uj->SetAnchor(top);
			uj->SetFriction(0.9f);
			figurePhysics.AddConstraint(uj);
		} else if (lastBody != nullptr) {
			kuAFConstraint_BallAndSocketJoint* bsj =
			    new kuAFConstraint_BallAndSocketJoint(kuStr("joint") + va("%d", i), lastBody, body);
			bsj->SetAnchor(top);
			bsj->SetConeLimit(kuVec3(0, 0, 1), 60.0f, kuVec3(0, 0, 1));
			figurePhysics.AddConstraint(bsj);
		}
		center -= kuVec3(0.0f, 0.0f, linkLength);
		lastBody = body;
	}
}
