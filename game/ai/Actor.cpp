/*
 * Gives a fighting, animated entity its script events, sight tests, enemy queries, attached parts
 * and save record. Scripts reach the handlers through the event table. Sight tests start from the
 * eye position, which follows gravity rather than a fixed up axis. Enemies hang on this actor's
 * enemyList through their own enemyNode, and the queries walk that list past hidden ones. Showing,
 * hiding and combat linking are passed on to the head, which is a separate entity. Save and
 * Restore must handle the same fields in the same order.
 */
#include "game/ai/Actor.h"

#include <cfloat>
#include <cmath>

#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/ai/AAS.h"
#include "game/script/Script_Thread.h"
#include "game/world/Light.h"
#include "kulib/Lexer.h"
#include "renderer/materials/Material.h"

// The quoted name is what the event is known by, so renaming one cuts off whatever raises it by
// that name.
const kuEventDef AI_SetState("setState", "s");
const kuEventDef AI_SetNextState("setNextState", "s");
const kuEventDef AI_AnimState("animState", "dsd");
const kuEventDef AI_PlayAnim("playAnim", "ds", 'd');
const kuEventDef AI_PlayCycle("playCycle", "ds", 'd');
const kuEventDef AI_IdleAnim("idleAnim", "ds", 'd');
const kuEventDef AI_OverrideAnim("overrideAnim", "d");
const kuEventDef AI_EnableAnim("enableAnim", "dd");
const kuEventDef AI_SetSyncedAnimWeight("setSyncedAnimWeight", "ddf");
const kuEventDef EV_Footstep("footstep");
const kuEventDef EV_FootstepLeft("leftFoot");
const kuEventDef EV_FootstepRight("rightFoot");
const kuEventDef EV_EnableWalkIK("EnableWalkIK");
const kuEventDef EV_DisableWalkIK("DisableWalkIK");
const kuEventDef EV_EnableLegIK("EnableLegIK", "d");
const kuEventDef EV_DisableLegIK("DisableLegIK", "d");

// Ties each event to its member function. The plain, left and right footstep events share one
// handler.
CLASS_DECLARATION(kuAFEntity_Gibbable, kuActor)
EVENT(AI_SetState, kuActor::Event_SetState)
EVENT(AI_SetNextState, kuActor::Event_SetNextState)
EVENT(AI_AnimState, kuActor::Event_AnimState)
EVENT(AI_PlayAnim, kuActor::Event_PlayAnim)
EVENT(AI_PlayCycle, kuActor::Event_PlayCycle)
EVENT(AI_IdleAnim, kuActor::Event_IdleAnim)
EVENT(AI_OverrideAnim, kuActor::Event_OverrideAnim)
EVENT(AI_EnableAnim, kuActor::Event_EnableAnim)
EVENT(AI_SetSyncedAnimWeight, kuActor::Event_SetSyncedAnimWeight)
EVENT(EV_Footstep, kuActor::Event_Footstep)
EVENT(EV_FootstepLeft, kuActor::Event_Footstep)
EVENT(EV_FootstepRight, kuActor::Event_Footstep)
EVENT(AI_EnableEyeFocus, kuActor::Event_EnableEyeFocus)
EVENT(AI_DisableEyeFocus, kuActor::Event_DisableEyeFocus)
EVENT(EV_EnableWalkIK, kuActor::Event_EnableWalkIK)
EVENT(EV_DisableWalkIK, kuActor::Event_DisableWalkIK)
EVENT(EV_EnableLegIK, kuActor::Event_EnableLegIK)
EVENT(EV_DisableLegIK, kuActor::Event_DisableLegIK)
EVENT(AI_PreventPain, kuActor::Event_PreventPain)
EVENT(AI_DisablePain, kuActor::Event_DisablePain)
EVENT(AI_EnablePain, kuActor::Event_EnablePain)
EVENT(AI_GetPainAnim, kuActor::Event_GetPainAnim)
EVENT(EV_SetDamageGroupScale, kuActor::Event_SetDamageGroupScale)
EVENT(EV_SetDamageGroupScaleAll, kuActor::Event_SetDamageGroupScaleAll)
EVENT(EV_GetDamageGroupScale, kuActor::Event_GetDamageGroupScale)
EVENT(EV_SetDamageCap, kuActor::Event_SetDamageCap)
EVENT(AI_SetAnimPrefix, kuActor::Event_SetAnimPrefix)
EVENT(AI_StopAnim, kuActor::Event_StopAnim)
EVENT(AI_SetBlendFrames, kuActor::Event_SetBlendFrames)
EVENT(AI_GetBlendFrames, kuActor::Event_GetBlendFrames)
EVENT(AI_AnimDone, kuActor::Event_AnimDone)
EVENT(AI_HasAnim, kuActor::Event_HasAnim)
EVENT(AI_CheckAnim, kuActor::Event_CheckAnim)
EVENT(AI_ChooseAnim, kuActor::Event_ChooseAnim)
EVENT(AI_AnimLength, kuActor::Event_AnimLength)
EVENT(AI_AnimDistance, kuActor::Event_AnimDistance)
EVENT(AI_GetAnimState, kuActor::Event_GetAnimState)
EVENT(AI_InAnimState, kuActor::Event_InAnimState)
EVENT(AI_FinishAction, kuActor::Event_FinishAction)
EVENT(EV_SetWaitState, kuActor::Event_SetWaitState)
EVENT(EV_GetWaitState, kuActor::Event_GetWaitState)
EVENT(AI_GetState, kuActor::Event_GetState)
EVENT(AI_HasEnemies, kuActor::Event_HasEnemies)
EVENT(AI_NextEnemy, kuActor::Event_NextEnemy)
EVENT(AI_ClosestEnemyToPoint, kuActor::Event_ClosestEnemyToPoint)
EVENT(AI_GetHead, kuActor::Event_GetHead)
EVENT(EV_StopSound, kuActor::Event_StopSound)
END_CLASS

// ---- construction

kuActor::kuActor() {
	// The list nodes need their owner before use, since walking a list yields owners, not nodes.
	enemyNode.SetOwner(this);
	enemyList.SetOwner(this);
	attachments.SetGranularity(1);
	aimAssistNode.SetOwner(this);
	// Puts the actor among the aim assist candidates for its whole life; the destructor takes it
	// out again.
	aimAssistNode.AddToEnd(gameLocal.aimAssistCandidates);
}

// The script object is torn down first, while the rest of the actor is still intact.
kuActor::~kuActor() {
	DeconstructScriptObject();
	scriptObject.Free();
	StopSound(0, false);

	if (kuAFAttachment* headEnt = head.GetEntity()) {
		// Removal is only posted, so the head outlives this destructor for a while. It has to let
		// go of the body before that.
		headEnt->ClearBody();
		headEnt->PostEventMS(&EV_Remove, 0);
	}
	for (int i = 0; i < attachments.Num(); i++) {
		// An attachment may already have been removed, in which case its reference yields null and
		// is skipped.
		if (kuEntity* ent = attachments[i].ent.GetEntity()) {
			ent->PostEventMS(&EV_Remove, 0);
		}
	}
	aimAssistNode.Remove();
	ShutdownThreads();
}

// ---- eye and view

kuVec3 kuActor::EyeOffset() const {
	// Uses just the z part of eyeOffset, measured against gravity. With gravity along -z and a z
	// of 64, the eyes are 64 units up.
	return GetPhysics()->GetGravityNormal() * -eyeOffset.z;
}

kuVec3 kuActor::GetEyePosition() const {
	return GetPhysics()->GetOrigin() + EyeOffset();
}

void kuActor::GetViewPos(kuVec3& origin, kuMat3& axis) const {
	origin = GetEyePosition();
	axis = viewAxis;
}

renderView_s* kuActor::GetRenderView() {
	// The base class fills in the view first, then its origin and axis are replaced by the actor's
	// eyes and facing.
	renderView_s* rv = kuEntity::GetRenderView();
	rv->viewAxis = viewAxis;
	rv->viewOrigin = GetEyePosition();
	return rv;
}

void kuActor::SetFOV(float fov) {
	// Stores the cosine of half the angle, so CheckFOV needs no trigonometry. A field of 90
	// degrees gives about 0.707.
	fovDot = kuMath::Cos(fov * 0.5f * kuMath::M_DEG2RAD);
}

bool kuActor::CheckFOV(const kuVec3& pos) const {
	// A cosine of exactly 1, which a field of 0 produces, means unlimited sight rather than none.
	if (fovDot == 1.0f) {
		return true;
	}
	kuVec3 delta = pos - GetEyePosition();
	// vision is not limited vertically
	const kuVec3& gravityDir = GetPhysics()->GetGravityNormal();
	delta -= gravityDir * (gravityDir * delta);
	const float lengthSqr = delta * delta;
	// Guards the division when the point is straight above or below the eyes. An exactly zero
	// delta stays zero, so it passes only if fovDot is zero or less, as with a field of 180
	// degrees or more.
	delta *= lengthSqr > FLT_MIN ? std::sqrt(1.0f / lengthSqr) : 1e30f;
	return delta * viewAxis[0] >= fovDot;
}

// Looks at the eyes of an actor but at the origin of other entities. The hidden and field of view
// tests come first because they can spare the trace.
bool kuActor::CanSee(kuEntity* ent, bool useFov) const {
	if (ent->IsHidden()) {
		return false;
	}
	const kuVec3 toPos =
	    ent->IsType(kuActor::Type) ? static_cast<kuActor*>(ent)->GetEyePosition() : ent->GetPhysics()->GetOrigin();
	if (useFov && !CheckFOV(toPos)) {
		return false;
	}
	trace_s tr;
	gameLocal.clip.Translation(tr, GetEyePosition(), toPos, nullptr, mat3_identity, CONTENTS_OPAQUE, this);
	// Hitting the entity itself counts as seeing it; another opaque obstacle in between does not.
	return tr.fraction >= 1.0f || gameLocal.GetTraceEntity(tr) == ent;
}

// Ignores the field of view, and whatever the trace hits blocks the sight.
bool kuActor::PointVisible(const kuVec3& point) const {
	trace_s tr;
	// Aims one unit higher, so that a point lying on the floor is not hidden by the floor itself.
	const kuVec3 end(point.x, point.y, point.z + 1.0f);
	gameLocal.clip.Translation(tr, GetEyePosition(), end, nullptr, mat3_identity, CONTENTS_OPAQUE, this);
	return tr.fraction >= 1.0f;
}

bool kuActor::GetPhysicsToVisualTransform(kuVec3& origin, kuMat3& axis) {
	// While the articulated figure is active its bodies place the model; otherwise the model
	// offset and facing do.
	if (af.IsActive()) {
		af.GetPhysicsToVisualTransform(origin, axis);
		return true;
	}
	origin = modelOffset;
	axis = viewAxis;
	return true;
}

bool kuActor::GetPhysicsToSoundTransform(kuVec3& origin, kuMat3& axis) {
	if (soundJoint != -1) {
		animator->GetJointTransform(soundJoint, gameLocal.time, origin, axis);
		// The joint supplies the position alone; its axis is replaced by the facing.
		origin += modelOffset;
		axis = viewAxis;
	} else {
		// Without a sound joint, sound comes from the eyes.
		origin = EyeOffset();
		axis = mat3_identity;
	}
	return true;
}

void kuActor::GetAIAimTargets(const kuVec3& lastSightPos, kuVec3& headPos, kuVec3& chestPos) {
	headPos = lastSightPos + EyeOffset();
	// headPos already contains lastSightPos, so the sum holds it twice. Halving leaves it once,
	// plus the mean of the eye offset and the box centre: eyes at 64 and a centre at 36 put the
	// chest at 50.
	chestPos = (headPos + lastSightPos + GetPhysics()->GetBounds(-1).GetCenter()) * 0.5f;
}

// Finds the floor position and its walkable navigation area. An areaNum of 0 means none was found,
// and pos then stays at the floor position.
void kuActor::GetAASLocation(kuAAS* aas, kuVec3& pos, int& areaNum) const {
	GetFloorPos(64.0f, pos);
	const kuAASSettings* settings = aas != nullptr ? aas->GetSettings() : nullptr;
	if (settings == nullptr) {
		areaNum = 0;
		return;
	}
	const kuVec3 size = settings->boundingBoxes[0][1];
	// The search box mirrors the first bounding box's upper corner for its lower one, but limits
	// the top to 32 units.
	const kuBounds bounds(-size, kuVec3(size.x, size.y, 32.0f));
	areaNum = aas->PointReachableAreaNum(pos, bounds, AREA_REACHABLE_WALK);
	if (areaNum != 0) {
		// Moves the point into the area found, so that pos and areaNum agree.
		aas->PushPointIntoAreaNum(areaNum, pos);
	}
}

// ---- enemies

bool kuActor::HasEnemies() const {
	for (kuActor* ent = enemyList.Next(); ent != nullptr; ent = ent->enemyNode.Next()) {
		if (!ent->IsHidden()) {
			return true;
		}
	}
	return false;
}

// Returns null when no visible enemy is listed. Squared distances are enough to rank them, and on
// a tie the earlier one in the list wins.
kuActor* kuActor::ClosestEnemyToPoint(const kuVec3& pos) {
	float bestDistSquared = 1e30f;
	kuActor* bestEnt = nullptr;
	for (kuActor* ent = enemyList.Next(); ent != nullptr; ent = ent->enemyNode.Next()) {
		if (ent->IsHidden()) {
			continue;
		}
		const float distSquared = (ent->GetPhysics()->GetOrigin() - pos).LengthSqr();
		if (distSquared < bestDistSquared) {
			bestDistSquared = distSquared;
			bestEnt = ent;
		}
	}
	return bestEnt;
}

kuActor* kuActor::EnemyWithMostHealth() {
	// Starts far below zero so that an enemy with zero or negative health can still be chosen.
	int most = -9999;
	kuActor* bestEnt = nullptr;
	for (kuActor* ent = enemyList.Next(); ent != nullptr; ent = ent->enemyNode.Next()) {
		if (!ent->IsHidden() && ent->health > most) {
			bestEnt = ent;
			most = ent->health;
		}
	}
	return bestEnt;
}

// ---- combat model

void kuActor::SetCombatModel() {
	// Actors that are hit by their bounding box get no separate combat model, and neither does
	// their head.
	if (useCombatBBox) {
		return;
	}
	kuAFEntity_Base::SetCombatModel();
	if (kuAFAttachment* headEnt = head.GetEntity()) {
		headEnt->SetCombatModel();
	}
}

void kuActor::LinkCombat() {
	if (IsHidden() || useCombatBBox) {
		return;
	}
	kuAFEntity_Base::LinkCombat();
	if (kuAFAttachment* headEnt = head.GetEntity()) {
		headEnt->LinkCombat();
	}
}

// Unlike linking, this has no conditions, so it also works for an actor that is already hidden, as
// Hide needs.
void kuActor::UnlinkCombat() {
	kuAFEntity_Base::UnlinkCombat();
	if (kuAFAttachment* headEnt = head.GetEntity()) {
		headEnt->UnlinkCombat();
	}
}

// ---- head and attachments

void kuActor::AddAttachment(kuEntity* ent, int channel) {
	// Alloc adds the entry and returns a reference to it, which is filled in place.
	attachInfo_t& attach = attachments.Alloc();
	attach.ent.SetEntity(ent);
	attach.channel = channel;
}

void kuActor::AddCopyJoint(jointModTransform_t mod, jointHandle_t from, jointHandle_t to) {
	copyJoints.Append(copyJoint_t{mod, from, to});
}

// ---- visibility and decals

void kuActor::Hide() {
	kuEntity::Hide();
	if (kuAFAttachment* headEnt = head.GetEntity()) {
		headEnt->Hide();
	}
	for (kuEntity* ent = GetNextTeamEntity(); ent != nullptr; ent = ent->GetNextTeamEntity()) {
		// The team can include entities bound to other members; just those bound directly to this
		// actor are hidden here.
		if (ent->GetBindMaster() == this) {
			ent->Hide();
			if (ent->IsType(kuLight::Type)) {
				// Hiding a light entity is not enough, it has to be switched off as well.
				static_cast<kuLight*>(ent)->Off();
			}
		}
	}
	UnlinkCombat();
}

void kuActor::Show() {
	kuEntity::Show();
	if (kuAFAttachment* headEnt = head.GetEntity()) {
		headEnt->Show();
	}
	for (kuEntity* ent = GetNextTeamEntity(); ent != nullptr; ent = ent->GetNextTeamEntity()) {
		if (ent->GetBindMaster() == this) {
			ent->Show();
			// The lights_off spawn argument keeps bound lights dark when the actor reappears.
			if (ent->IsType(kuLight::Type) && !spawnArgs.GetBool("lights_off", "0")) {
				static_cast<kuLight*>(ent)->On();
			}
		}
	}
	// Must come after the actor is shown, because LinkCombat does nothing while it is hidden.
	LinkCombat();
}

void kuActor::ProjectOverlay(const kuVec3& origin, const kuVec3& dir, float size, const char* material) {
	kuEntity::ProjectOverlay(origin, dir, size, material);
	for (kuEntity* ent = GetNextTeamEntity(); ent != nullptr; ent = ent->GetNextTeamEntity()) {
		// The decal spreads to directly bound parts that take damage and ask for it with the bleed
		// spawn argument.
		if (ent->GetBindMaster() == this && ent->flags.takeDamage && ent->spawnArgs.GetBool("bleed")) {
			ent->ProjectOverlay(origin, dir, size, material);
		}
	}
}

bool kuActor::UpdateAnimationControllers() {
	// An active articulated figure takes over the pose entirely. Otherwise its old pose is cleared
	// before walk IK adjusts the legs, so the two do not mix.
	if (af.IsActive()) {
		return kuAFEntity_Base::UpdateAnimationControllers();
	}
	animator->ClearAFPose();
	if (walkIK.IsInitialized()) {
		walkIK.Evaluate();
		return true;
	}
	return false;
}

void kuActor::Teleport(const kuVec3& origin, const kuAngles& angles, kuEntity* destination) {
	// Arrives a quarter unit above the target and without speed, so the body starts clear of the
	// floor.
	GetPhysics()->SetOrigin(origin + kuVec3(0.0f, 0.0f, 0.25f));
	GetPhysics()->SetLinearVelocity(vec3_origin);
	viewAxis = angles.ToMat3();
	UpdateVisuals();
	if (!IsHidden()) {
		// Runs after the move so that it acts on the new spot. A hidden actor does not clear it.
		gameLocal.KillBox(this, false);
	}
}

// ---- save and restore

namespace {

// The part of a state function's name after its object's "::", as saves carry it.
kuStr StateName(const function_t* func) {
	if (func == nullptr) {
		return "";
	}
	const char* name = func->Name();
	const char* scope = strstr(name, "::");
	// Keeps going to the last scope mark, so "a::b::idle" is saved as "idle".
	while (scope != nullptr) {
		name = scope + 2;
		scope = strstr(name, "::");
	}
	return name;
}

}  // namespace

// Writes the fields in the order Restore reads them. Lists are preceded by their length, and a
// field added here needs its counterpart at the same place there.
void kuActor::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(team);
	savefile->WriteInt(rank);
	savefile->WriteMat3(viewAxis);

	savefile->WriteInt(enemyList.Num());
	for (kuActor* ent = enemyList.Next(); ent != nullptr; ent = ent->enemyNode.Next()) {
		savefile->WriteObject(ent);
	}

	savefile->WriteFloat(fovDot);
	savefile->WriteVec3(eyeOffset);
	savefile->WriteVec3(modelOffset);
	savefile->WriteAngles(deltaViewAngles);

	savefile->WriteInt(painDebounceTime);
	savefile->WriteInt(painDelay);
	savefile->WriteInt(painThreshold);

	savefile->WriteInt(damageGroups.Num());
	for (int i = 0; i < damageGroups.Num(); i++) {
		savefile->WriteString(damageGroups[i].c_str());
	}
	savefile->WriteInt(damageScale.Num());
	for (int i = 0; i < damageScale.Num(); i++) {
		savefile->WriteFloat(damageScale[i]);
	}

	savefile->WriteBool(useCombatBBox);
	// Entity references are stored as spawn ids, since pointers mean nothing in a later run.
	savefile->WriteInt(head.GetSpawnId());

	savefile->WriteInt(copyJoints.Num());
	for (int i = 0; i < copyJoints.Num(); i++) {
		savefile->WriteInt(copyJoints[i].mod);
		savefile->WriteJoint(copyJoints[i].from);
		savefile->WriteJoint(copyJoints[i].to);
	}

	savefile->WriteJoint(leftEyeJoint);
	savefile->WriteJoint(rightEyeJoint);
	savefile->WriteJoint(soundJoint);
	walkIK.Save(savefile);

	savefile->WriteString(animPrefix.c_str());
	savefile->WriteString(painAnim.c_str());
	savefile->WriteInt(blinkAnim);
	savefile->WriteInt(blinkTime);
	savefile->WriteInt(blinkMin);
	savefile->WriteInt(blinkMax);

	savefile->WriteObject(scriptThread);
	savefile->WriteString(waitState.c_str());
	headAnim.Save(savefile);
	torsoAnim.Save(savefile);
	legsAnim.Save(savefile);

	savefile->WriteBool(allowPain);
	savefile->WriteBool(allowEyeFocus);
	savefile->WriteInt(preventPainTime);

	savefile->WriteInt(attachments.Num());
	for (int i = 0; i < attachments.Num(); i++) {
		savefile->WriteInt(attachments[i].ent.GetSpawnId());
		savefile->WriteInt(attachments[i].channel);
	}

	savefile->WriteBool(finalBoss);

	// States are stored by name for the same reason, and Restore looks the functions up again.
	savefile->WriteString(StateName(state).c_str());
	savefile->WriteString(StateName(nextState).c_str());

	savefile->WriteInt(damageCap);
}

void kuActor::Restore(kuRestoreGame* savefile) {
	savefile->ReadInt(team);
	savefile->ReadInt(rank);
	savefile->ReadMat3(viewAxis);

	// an object reference is at least one int
	const int numEnemies = savefile->ReadCount(MAX_GENTITIES, 4, "enemies");
	for (int i = 0; i < numEnemies; i++) {
		kuClass* obj = nullptr;
		savefile->ReadObject(obj);
		// The type has to be checked before the cast, because the saved reference could name
		// another kind of object.
		if (obj == nullptr || !obj->IsType(kuActor::Type)) {
			savefile->Error("kuActor::Restore: enemy %d of '%s' is not an actor", i, name.c_str());
		}
		kuActor* ent = static_cast<kuActor*>(obj);
		// Rebuilds the list from this side: the enemy's own node is linked in here. Adding at the
		// end keeps the saved order.
		ent->enemyNode.AddToEnd(enemyList);
	}

	savefile->ReadFloat(fovDot);
	savefile->ReadVec3(eyeOffset);
	savefile->ReadVec3(modelOffset);
	savefile->ReadAngles(deltaViewAngles);

	savefile->ReadInt(painDebounceTime);
	savefile->ReadInt(painDelay);
	savefile->ReadInt(painThreshold);

	// a string is at least its length
	const int numGroups = savefile->ReadCount(INT_MAX, 4, "damage groups");
	// Sized once before the loop, so the strings are read straight into their slots.
	damageGroups.SetNum(numGroups);
	for (int i = 0; i < numGroups; i++) {
		savefile->ReadString(damageGroups[i]);
	}
	const int numScales = savefile->ReadCount(INT_MAX, 4, "damage scales");
	damageScale.SetNum(numScales);
	for (int i = 0; i < numScales; i++) {
		savefile->ReadFloat(damageScale[i]);
	}

	savefile->ReadBool(useCombatBBox);
	int headId = 0;
	savefile->ReadInt(headId);
	// Stores the id alone; the entity is looked up when the reference is used.
	head.SetSpawnId(headId);

	// Three values of four bytes make up an entry, which gives the least size the count is checked
	// against.
	const int numCopyJoints = savefile->ReadCount(INT_MAX, 12, "copy joints");
	copyJoints.SetNum(numCopyJoints);
	for (int i = 0; i < numCopyJoints; i++) {
		int mod = 0;
		savefile->ReadInt(mod);
		copyJoints[i].mod = static_cast<jointModTransform_t>(mod);
		savefile->ReadJoint(copyJoints[i].from);
		savefile->ReadJoint(copyJoints[i].to);
	}

	savefile->ReadJoint(leftEyeJoint);
	savefile->ReadJoint(rightEyeJoint);
	savefile->ReadJoint(soundJoint);
	walkIK.Restore(savefile);

	savefile->ReadString(animPrefix);
	savefile->ReadString(painAnim);
	savefile->ReadInt(blinkAnim);
	savefile->ReadInt(blinkTime);
	savefile->ReadInt(blinkMin);
	savefile->ReadInt(blinkMax);

	kuClass* thread = nullptr;
	savefile->ReadObject(thread);
	// A null thread is accepted; an object of another type is an error.
	if (thread != nullptr && !thread->IsType(kuThread::Type)) {
		savefile->Error("kuActor::Restore: the script thread of '%s' is not a thread", name.c_str());
	}
	scriptThread = static_cast<kuThread*>(thread);
	savefile->ReadString(waitState);
	headAnim.Restore(savefile);
	torsoAnim.Restore(savefile);
	legsAnim.Restore(savefile);

	savefile->ReadBool(allowPain);
	savefile->ReadBool(allowEyeFocus);
	savefile->ReadInt(preventPainTime);

	// an entity reference and a channel
	const int numAttachments = savefile->ReadCount(INT_MAX, 8, "attachments");
	attachments.SetNum(numAttachments);
	for (int i = 0; i < numAttachments; i++) {
		int spawnId = 0;
		savefile->ReadInt(spawnId);
		attachments[i].ent.SetSpawnId(spawnId);
		savefile->ReadInt(attachments[i].channel);
	}

	savefile->ReadBool(finalBoss);

	// Reads the two names in the order they were saved. A name of length zero leaves its pointer
	// null, and others are resolved through GetScriptFunction, so the loaded script must still
	// define them.
	for (const function_t** func : {&state, &nextState}) {
		kuStr text;
		savefile->ReadString(text);
		*func = nullptr;
		if (text.Length() == 0) {
			continue;
		}
		// The lexer's own messages are turned off, so a bad name is reported below together with
		// the entity's name.
		kuLexer src(text.c_str(), text.Length(), "kuAI::Save", LEXER_NOERRORS);
		kuToken token;
		if (!src.ReadToken(&token)) {
			savefile->Error("kuActor::Restore: bad state name '%s' on '%s'", text.c_str(), name.c_str());
		}
		*func = GetScriptFunction(token.c_str());
	}

	savefile->ReadInt(damageCap);
}
