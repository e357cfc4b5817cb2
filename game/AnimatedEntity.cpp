// The animated entity: its animator stepped once a tick, joints in world
// space, and the damage effects of hits (sound, splat, wound and bleeding),
// with the plain entity's sound and decal for a hit surface.

#include <vector>

#include "framework/Common.h"
#include "framework/decls/DeclEntityDef.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclParticle.h"
#include "game/Entity.h"
#include "game/GameEdit.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/anim/Anim.h"
#include "game/anim/Anim_Blend.h"
#include "game/anim/JointMat.h"
#include "game/player/Player.h"
#include "game/world/SmokeParticles.h"
#include "kulib/BitMsg.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"

namespace {

const int DAMAGE_SOUND_CHANNEL = 3;
const float WOUND_SIZE = 20.0f;
const float SPLAT_SIZE = 64.0f;

// The key's value in the spawn arguments, else in the definition's.
const char* KeyOf(const kuDict& spawnArgs, const kuDeclEntityDef* def, const char* key) {
	// An empty value counts as missing, so the entity can override the definition's key but cannot
	// silence it with an empty one.
	const char* value = spawnArgs.GetString(key);
	return value[0] != '\0' || def == nullptr ? value : def->dict.GetString(key);
}

// A random value of the keys with the prefix from the spawn arguments, else from the definition's.
kuStr RandomKeyOf(const kuDict& spawnArgs, const kuDeclEntityDef* def, const char* prefix) {
	kuStr value = spawnArgs.RandomPrefix(prefix, gameLocal.random);
	if (value.Length() == 0 && def != nullptr) {
		value = def->dict.RandomPrefix(prefix, gameLocal.random);
	}
	return value;
}

const kuDeclEntityDef* FindDamageDef(const char* name) {
	if (name == nullptr || name[0] == '\0') {
		return nullptr;
	}
	return static_cast<const kuDeclEntityDef*>(declManager->FindType(DECL_ENTITYDEF, name, false));
}

// The joint's world frame from the render entity's joint array.
void JointWorldFrame(const renderEntity_s& re, jointHandle_t joint, kuVec3& origin, kuMat3& axis) {
	// Vectors multiply as rows: the joint's own axis comes first, the entity's second. Swapped,
	// they would turn the joint in the wrong frame.
	axis = JointAxis(re.jointMats[joint]) * re.axis;
	origin = re.origin + JointOrigin(re.jointMats[joint]) * re.axis;
}

}  // namespace

// ---- the plain entity's damage effect

void kuEntity::AddDamageEffect(const trace_s& collision, const kuVec3& velocity, const char* damageDefName) {
	// Builds each key from a prefix and the name of the surface hit, and looks in the entity's
	// spawn arguments before the damage definition. A hit without a material uses surface type 0.
	const kuDeclEntityDef* def = FindDamageDef(damageDefName);
	if (def == nullptr) {
		return;
	}
	const kuMaterial* material = collision.contact.material;
	const char* surface = surfaceTypeNames[material != nullptr ? material->GetSurfaceType() : 0];
	const char* sound = KeyOf(spawnArgs, def, va("snd_%s", surface));
	if (sound[0] != '\0') {
		StartSoundShader(declManager->FindSound(sound), DAMAGE_SOUND_CHANNEL, 0, false, nullptr);
	}
	if (g_decals.GetBool()) {
		const kuStr decal = RandomKeyOf(spawnArgs, def, va("mtr_wound_%s", surface));
		if (decal.Length() > 0) {
			kuVec3 dir = velocity;
			dir.Normalize();
			ProjectOverlay(collision.contact.point, dir, WOUND_SIZE, decal.c_str());
		}
	}
}

bool kuEntity::ModelCallback(renderEntity_s* renderEntity, const renderView_s* renderView) {
	// The callback receives only the render entity, so the game entity is found by number. The
	// range test comes first because that number indexes the entity table.
	if (renderEntity == nullptr || renderEntity->entityNumber < 0 || renderEntity->entityNumber >= MAX_GENTITIES) {
		return false;
	}
	kuEntity* ent = gameLocal.entities[renderEntity->entityNumber];
	if (ent == nullptr) {
		gameLocal.Error("kuEntity::ModelCallback: callback with NULL game entity");
		return false;
	}
	return ent->UpdateRenderEntity(renderEntity, renderView);
}

bool kuEntity::UpdateRenderEntity(renderEntity_s* renderEntity, const renderView_s*) {
	kuAnimator* animator = GetAnimator();
	if (animator == nullptr) {
		return false;
	}
	// The time the entity's clock shows, read rather than selected: the render world calls this from its
	// parallel jobs, where switching the game's clock would race with every other entity's call. Without a render
	// entity it is the game time, which in single player is the entity's own clock's.
	int time = gameLocal.time;
	if (renderEntity != nullptr) {
		time = gameLocal.GetTimeGroupTime(renderEntity->timeGroupNumber);
	} else if (!common->IsMultiplayer()) {
		time = gameLocal.GetTimeGroupTime(timeGroup);
	}
	return animator->CreateFrame(time, false);
}

// ---- the animated entity (its event table is with the entity's, in Entity_events.cpp)

kuAnimatedEntity::kuAnimatedEntity() : animator(new kuAnimator) {
	// The animator belongs to this entity: made here, deleted in the destructor.
	animator->SetEntity(this);
}

kuAnimatedEntity::~kuAnimatedEntity() {
	// the effects go before the animator they read
	while (damageEffects != nullptr) {
		damageEffect_s* next = damageEffects->next;
		delete damageEffects;
		damageEffects = next;
	}
	delete animator;
}

void kuAnimatedEntity::Save(kuSaveGame* savefile) const {
	animator->Save(savefile);
}

void kuAnimatedEntity::Restore(kuRestoreGame* savefile) {
	animator->Restore(savefile);
	// The model, the callback and the joint array are addresses of the running program, so they
	// are set anew from the restored animator. A handle of -1 means the render world holds no
	// definition to update.
	renderEntity.hModel = animator->ModelHandle();
	if (renderEntity.hModel != nullptr) {
		renderEntity.updateCallback = kuEntity::ModelCallback;
		animator->GetJoints(&renderEntity.jointCount, &renderEntity.jointMats);
		animator->GetBounds(gameLocal.time, renderEntity.bounds);
		if (modelDefHandle != -1 && gameLocal.gameRenderWorld != nullptr) {
			gameLocal.gameRenderWorld->UpdateEntityDef(modelDefHandle, &renderEntity);
		}
	}
}

void kuAnimatedEntity::SetModel(const char* modelname) {
	// The old render definition is released before the model changes. When the animator yields no
	// model for the name, the plain entity's SetModel takes over.
	FreeModelDef();
	renderEntity.hModel = animator->SetModel(modelname);
	if (renderEntity.hModel == nullptr) {
		kuEntity::SetModel(modelname);
		return;
	}
	// A skin already set is kept; the model's default fills only an empty one.
	if (renderEntity.customSkin == nullptr && animator->ModelDef() != nullptr) {
		renderEntity.customSkin = animator->ModelDef()->GetDefaultSkin();
	}
	renderEntity.updateCallback = kuEntity::ModelCallback;
	renderEntity.callbackContext = nullptr;
	animator->GetJoints(&renderEntity.jointCount, &renderEntity.jointMats);
	animator->GetBounds(gameLocal.time, renderEntity.bounds);
	UpdateVisuals();
}

// Physics runs first, so that animation and Present work with this tick's position; damage effects
// come last, because they place their smoke by the render entity's origin and axis.
void kuAnimatedEntity::Think() {
	RunPhysics();
	if ((thinkFlags & TF_ANIMATE) != 0) {
		UpdateAnimation();
	}
	Present();
	UpdateDamageEffects();
}

void kuAnimatedEntity::ClientPredictionThink() {
	RunPhysics();
	if ((thinkFlags & TF_ANIMATE) != 0) {
		UpdateAnimation();
	}
	Present();
}

void kuAnimatedEntity::ClientThink(const int, const float fraction, const bool) {
	// without physics of its own this also wakes the animation when its controllers moved
	InterpolatePhysics(fraction);
	if ((thinkFlags & TF_ANIMATE) != 0) {
		UpdateAnimation();
	}
	Present();
}

// A hidden entity skips ServiceAnims, yet its bounds, model and sound are still refreshed when the
// frame has changed.
void kuAnimatedEntity::UpdateAnimation() {
	if (animator->ModelHandle() == nullptr) {
		return;
	}
	if (!IsHidden()) {
		animator->ServiceAnims(gameLocal.previousTime, gameLocal.time);
	}
	// an idle skeleton costs this one test a tick
	if (!animator->FrameHasChanged(gameLocal.time)) {
		return;
	}
	animator->GetBounds(gameLocal.time, renderEntity.bounds);
	if (renderEntity.bounds[0].x > renderEntity.bounds[1].x && !IsHidden()) {
		gameLocal.DPrintf("%d: inside out bounds\n", gameLocal.time);
	}
	UpdateModel();
	UpdateSound();
	animator->ClearForceUpdate();
}

// Takes the joint in model space, refreshes the entity's transform, then turns and moves the
// result into the world. A joint 10 units ahead on an entity at (100, 0, 0) that faces +y ends at
// (100, 10, 0). Without the refresh the joint could lag behind an entity that has just moved.
bool kuAnimatedEntity::GetJointWorldTransform(jointHandle_t jointHandle, int currentTime, kuVec3& offset,
                                              kuMat3& axis) {
	if (!animator->GetJointTransform(jointHandle, currentTime, offset, axis)) {
		return false;
	}
	UpdateModelTransform();
	offset = renderEntity.origin + offset * renderEntity.axis;
	axis = axis * renderEntity.axis;
	return true;
}

// Poses a chosen animation at a chosen time into a scratch frame, so the live joints stay as they
// are. Offset and axis come back without the entity's transform, unlike those of
// GetJointWorldTransform.
bool kuAnimatedEntity::GetJointTransformForAnim(jointHandle_t jointHandle, int animNum, int frameTime, kuVec3& offset,
                                                kuMat3& axis) const {
	const kuAnim* anim = animator->GetAnim(animNum);
	if (anim == nullptr || animNum < 1 || jointHandle < 0 || jointHandle >= animator->NumJoints() ||
	    renderEntity.jointCount < 1) {
		return false;
	}
	const kuDeclModelDef* modelDef = animator->ModelDef();
	const kuMD5Anim* md5 = anim->MD5Anim(0);
	// The scratch frame has jointCount entries, so the joint is tested against that as well as
	// against the animator's count.
	if (modelDef == nullptr || md5 == nullptr || jointHandle >= renderEntity.jointCount) {
		return false;
	}
	std::vector<kuJointMat> frame(static_cast<size_t>(renderEntity.jointCount));
	// the editing services are the game's own, whether or not the engine was handed them yet
	kuGameEdit local;
	kuGameEdit* edit = gameEdit != nullptr ? gameEdit : &local;
	edit->ANIM_CreateAnimFrame(animator->ModelHandle(), md5, renderEntity.jointCount, frame.data(), frameTime,
	                           modelDef->GetVisualOffset(), animator->RemoveOrigin());
	offset = JointOrigin(frame[static_cast<size_t>(jointHandle)]);
	axis = JointAxis(frame[static_cast<size_t>(jointHandle)]);
	return true;
}

// Converts a world-space hit into the struck joint's frame and leaves the effects to
// AddLocalDamageEffect. Joint-local values let bleeding follow the skeleton as it moves, and let a
// hit received as a network event share the same path.
void kuAnimatedEntity::AddDamageEffect(const trace_s& collision, const kuVec3& velocity, const char* damageDefName) {
	if (!g_bloodEffects.GetBool() || renderEntity.jointCount == 0 || renderEntity.jointMats == nullptr) {
		return;
	}
	const kuDeclEntityDef* def = FindDamageDef(damageDefName);
	if (def == nullptr) {
		return;
	}
	// only hits on a joint: its identifier is the joint's complement
	const int id = collision.contact.clipModelId;
	if (id >= 0) {
		return;
	}
	// The complement of a negative number is never negative, so only the upper bound needs a test:
	// -1 gives joint 0, -6 gives joint 5.
	const jointHandle_t joint = ~id;
	if (joint >= renderEntity.jointCount) {
		return;
	}
	kuVec3 dir = velocity;
	dir.Normalize();
	kuVec3 origin;
	kuMat3 axis;
	JointWorldFrame(renderEntity, joint, origin, axis);
	// For a pure rotation the transpose is the inverse, so multiplying by it undoes the joint's
	// axis. The point also has the origin subtracted; normal and direction are only turned.
	const kuMat3 toJoint = axis.Transpose();
	const kuVec3 localOrigin = (collision.contact.point - origin) * toJoint;
	const kuVec3 localNormal = collision.contact.normal * toJoint;
	const kuVec3 localDir = dir * toJoint;
	AddLocalDamageEffect(joint, localOrigin, localNormal, localDir, def, collision.contact.material);
}

void kuAnimatedEntity::AddLocalDamageEffect(jointHandle_t jointNum, const kuVec3& localOrigin,
                                            const kuVec3& localNormal, const kuVec3& localDir,
                                            const kuDeclEntityDef* def, const kuMaterial* collisionMaterial) {
	if (jointNum < 0 || jointNum >= renderEntity.jointCount || renderEntity.jointMats == nullptr) {
		return;
	}
	const bool singlePlayer = !common->IsMultiplayer();
	const int previousTimeGroup = gameLocal.selectedTimeGroup;
	if (singlePlayer) {
		// In single player the entity may run on a clock of its own, and the effect's start time
		// below must come from it. The previous group is selected again at the end, so a return
		// added in between has to restore it too.
		gameLocal.SelectTimeGroup(timeGroup);
	}
	kuVec3 origin;
	kuMat3 axis;
	JointWorldFrame(renderEntity, jointNum, origin, axis);
	origin = origin + localOrigin * axis;
	const kuVec3 dir = localDir * axis;

	int type = collisionMaterial != nullptr ? collisionMaterial->GetSurfaceType() : 0;
	if (type == 0) {
		// A hit without a material or with type 0 falls back to the entity's own default; the mask
		// keeps the index within 0..15.
		type = GetDefaultSurfaceType() & 15;
	}
	const char* surface = surfaceTypeNames[type];

	const char* sound = KeyOf(spawnArgs, def, va("snd_%s", surface));
	if (sound[0] != '\0') {
		StartSoundShader(declManager->FindSound(sound), DAMAGE_SOUND_CHANNEL, 0, false, nullptr);
	}
	const kuStr splat = RandomKeyOf(spawnArgs, def, va("mtr_splat_%s", surface));
	if (splat.Length() > 0) {
		gameLocal.BloodSplat(origin, dir, SPLAT_SIZE, splat.c_str());
	}
	// the player does not see wounds on its own body in the story
	if (!(singlePlayer && IsType(kuPlayer::Type))) {
		const kuStr wound = RandomKeyOf(spawnArgs, def, va("mtr_wound_%s", surface));
		if (wound.Length() > 0) {
			ProjectOverlay(origin, dir, WOUND_SIZE, wound.c_str());
		}
	}
	const char* bleed = KeyOf(spawnArgs, def, va("smoke_wound_%s", surface));
	if (bleed[0] != '\0') {
		// The list owns the record. It keeps joint-local values so that UpdateDamageEffects can
		// follow the joint tick by tick, and its start time is read while the entity's clock is
		// still selected.
		damageEffect_s* effect = new damageEffect_s;
		effect->jointNum = jointNum;
		effect->localOrigin = localOrigin;
		effect->localNormal = localNormal;
		effect->type = static_cast<const kuDeclParticle*>(declManager->FindType(DECL_PARTICLE, bleed));
		effect->time = gameLocal.time;
		effect->next = damageEffects;
		damageEffects = effect;
	}
	if (singlePlayer) {
		gameLocal.SelectTimeGroup(previousTimeGroup);
	}
}

void kuAnimatedEntity::UpdateDamageEffects() {
	// Frees effects that ended in an earlier pass. Walking by the address of the link lets the
	// first element be removed like any other, and the link moves on only when nothing was
	// removed.
	for (damageEffect_s** link = &damageEffects; *link != nullptr;) {
		damageEffect_s* effect = *link;
		if (effect->time == 0) {
			*link = effect->next;
			delete effect;
		} else {
			link = &effect->next;
		}
	}
	// Turning blood off stops the smoke but not the clean-up above; running effects stay in the
	// list and are tried again when it returns.
	if (!g_bloodEffects.GetBool()) {
		return;
	}
	for (damageEffect_s* effect = damageEffects; effect != nullptr; effect = effect->next) {
		kuVec3 origin;
		kuMat3 axis;
		// A joint that gives no transform is skipped for this tick only; its effect stays.
		if (!animator->GetJointTransform(effect->jointNum, gameLocal.time, origin, axis)) {
			continue;
		}
		axis = axis * renderEntity.axis;
		origin = renderEntity.origin + origin * renderEntity.axis;
		const kuVec3 start = origin + effect->localOrigin * axis;
		// Maps a random number in 0..1 to -1..1: 0.75 gives 0.5.
		const float diversity = 2.0f * (gameLocal.random.RandomFloat() - 0.5f);
		if (gameLocal.smokeParticles == nullptr ||
		    !gameLocal.smokeParticles->EmitSmoke(effect->type, effect->time, diversity, start, axis, timeGroup)) {
			// Time 0 marks the effect as ended, because EmitSmoke returned false or there is no
			// smoke system; the next call frees it.
			effect->time = 0;
		}
	}
}

// Also counts effects marked as ended but not yet freed.
int kuAnimatedEntity::NumDamageEffects() const {
	int count = 0;
	for (const damageEffect_s* effect = damageEffects; effect != nullptr; effect = effect->next) {
		count++;
	}
	return count;
}

bool kuAnimatedEntity::ClientReceiveEvent(int event, int time, const kuBitMsg& message) {
	if (event != EVENT_ADD_DAMAGE_EFFECT) {
		return kuEntity::ClientReceiveEvent(event, time, message);
	}
	// Reading advances the message, so a copy is read and the caller's stays as it was. The reads
	// must keep the sender's order: joint, origin, normal, direction, definition, material.
	kuBitMsg msg = message;
	const jointHandle_t joint = msg.ReadShort();
	kuVec3 localOrigin;
	localOrigin.x = msg.ReadFloat();
	localOrigin.y = msg.ReadFloat();
	localOrigin.z = msg.ReadFloat();
	const kuVec3 localNormal = msg.ReadDir(24);
	const kuVec3 localDir = msg.ReadDir(24);
	// Declaration numbers can differ between host and client, so the host's are translated before
	// use.
	const int damageDefIndex = gameLocal.ClientRemapDecl(DECL_ENTITYDEF, msg.ReadLong());
	const int materialIndex = gameLocal.ClientRemapDecl(DECL_MATERIAL, msg.ReadLong());
	// what the host sends indexes our joints and declarations only once it is known to be in range
	if (msg.IsReadOverflowed() || joint < 0 || joint >= renderEntity.jointCount || damageDefIndex < 0 ||
	    damageDefIndex >= declManager->GetNumDecls(DECL_ENTITYDEF) || materialIndex < 0 ||
	    materialIndex >= declManager->GetNumDecls(DECL_MATERIAL)) {
		// True even when the data is refused: the event's kind was recognised, so it is dropped
		// rather than reported as unhandled.
		return true;
	}
	const kuDecl* def = declManager->DeclByIndex(DECL_ENTITYDEF, damageDefIndex, true);
	const kuDecl* material = declManager->DeclByIndex(DECL_MATERIAL, materialIndex, true);
	AddLocalDamageEffect(joint, localOrigin, localNormal, localDir, static_cast<const kuDeclEntityDef*>(def),
	                     static_cast<const kuMaterial*>(material));
	return true;
}
