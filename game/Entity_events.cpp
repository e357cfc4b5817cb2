// The events scripts and game code send to entities, and the handlers of the
// entity base and the animated entity. Arguments come from map scripts:
// indexes and GUI numbers are checked here before use.

#include <cstring>

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/anim/Anim_Blend.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_AF.h"
#include "game/physics/Physics_Parametric.h"
#include "game/script/Script_Thread.h"
#include "game/world/Fx.h"
#include "kulib/math/Angles.h"
#include "kulib/math/Matrix.h"
#include "renderer/world/RenderWorld.h"
#include "sound/sound.h"
#include "ui/UserInterface.h"

// Made in the order scripts and the game know them: their numbers follow this order.
extern const kuEventDef EV_FindTargets;
// A const at namespace scope has internal linkage in C++ unless an earlier declaration says
// extern. Without these lines the definitions below would be private to this file, and code
// elsewhere could not refer to the same event objects.
extern const kuEventDef EV_UpdateCameraTarget;
extern const kuEventDef EV_SpawnBind;
extern const kuEventDef EV_Hide;
extern const kuEventDef EV_Show;
extern const kuEventDef EV_PostSpawn;
// Within one source file, objects are constructed in the order of their definitions, so moving,
// inserting or deleting a line here shifts the number of each event made after it. The first
// argument is the event's name, the second holds one letter per argument and the third is the type
// returned, if there is one.
const kuEventDef EV_PostSpawn("<postspawn>", nullptr);
const kuEventDef EV_FindTargets("<findTargets>", nullptr);
const kuEventDef EV_Touch("<touch>", "Et");
const kuEventDef EV_GetName("getName", nullptr, 's');
const kuEventDef EV_SetName("setName", "s");
const kuEventDef EV_Activate("activate", "E");
const kuEventDef EV_ActivateTargets("activateTargets", "E");
const kuEventDef EV_NumTargets("numTargets", nullptr, 'f');
const kuEventDef EV_GetTarget("getTarget", "f", 'e');
const kuEventDef EV_RandomTarget("randomTarget", "s", 'e');
const kuEventDef EV_Bind("bind", "E");
const kuEventDef EV_BindPosition("bindPosition", "E");
// The letters have to agree with the handler's parameters: E, s and f here are the kuEntity
// pointer, the string and the float that Event_BindToJoint takes. The orientated switch therefore
// arrives as a number, not as a bool.
const kuEventDef EV_BindToJoint("bindToJoint", "Esf");
const kuEventDef EV_Unbind("unbind", nullptr);
const kuEventDef EV_RemoveBinds("removeBinds");
const kuEventDef EV_SpawnBind("<spawnbind>", nullptr);
const kuEventDef EV_SetOwner("setOwner", "E");
const kuEventDef EV_SetModel("setModel", "s");
const kuEventDef EV_SetSkin("setSkin", "s");
const kuEventDef EV_GetWorldOrigin("getWorldOrigin", nullptr, 'v');
const kuEventDef EV_SetWorldOrigin("setWorldOrigin", "v");
const kuEventDef EV_GetOrigin("getOrigin", nullptr, 'v');
const kuEventDef EV_SetOrigin("setOrigin", "v");
const kuEventDef EV_GetAngles("getAngles", nullptr, 'v');
const kuEventDef EV_SetAngles("setAngles", "v");
const kuEventDef EV_GetLinearVelocity("getLinearVelocity", nullptr, 'v');
const kuEventDef EV_SetLinearVelocity("setLinearVelocity", "v");
const kuEventDef EV_GetAngularVelocity("getAngularVelocity", nullptr, 'v');
const kuEventDef EV_SetAngularVelocity("setAngularVelocity", "v");
const kuEventDef EV_GetSize("getSize", nullptr, 'v');
const kuEventDef EV_SetSize("setSize", "vv");
const kuEventDef EV_GetMins("getMins", nullptr, 'v');
const kuEventDef EV_GetMaxs("getMaxs", nullptr, 'v');
const kuEventDef EV_IsHidden("isHidden", nullptr, 'd');
const kuEventDef EV_Hide("hide", nullptr);
const kuEventDef EV_Show("show", nullptr);
const kuEventDef EV_Touches("touches", "e", 'd');
const kuEventDef EV_ClearSignal("clearSignal", "d");
const kuEventDef EV_GetShaderParm("getShaderParm", "d", 'f');
const kuEventDef EV_SetShaderParm("setShaderParm", "df");
const kuEventDef EV_SetShaderParms("setShaderParms", "ffff");
const kuEventDef EV_SetColor("setColor", "fff");
const kuEventDef EV_GetColor("getColor", nullptr, 'v');
const kuEventDef EV_CacheSoundShader("cacheSoundShader", "s");
const kuEventDef EV_StartSoundShader("startSoundShader", "sd", 'f');
const kuEventDef EV_StartSound("startSound", "sdd", 'f');
const kuEventDef EV_StopSound("stopSound", "dd");
const kuEventDef EV_FadeSound("fadeSound", "dff");
const kuEventDef EV_SetGuiParm("setGuiParm", "ss");
const kuEventDef EV_SetGuiFloat("setGuiFloat", "sf");
const kuEventDef EV_GetNextKey("getNextKey", "ss", 's');
const kuEventDef EV_SetKey("setKey", "ss");
const kuEventDef EV_GetKey("getKey", "s", 's');
const kuEventDef EV_GetIntKey("getIntKey", "s", 'f');
const kuEventDef EV_GetFloatKey("getFloatKey", "s", 'f');
const kuEventDef EV_GetVectorKey("getVectorKey", "s", 'v');
const kuEventDef EV_GetEntityKey("getEntityKey", "s", 'e');
const kuEventDef EV_RestorePosition("restorePosition");
const kuEventDef EV_UpdateCameraTarget("<updateCameraTarget>", nullptr);
const kuEventDef EV_DistanceTo("distanceTo", "e", 'f');
const kuEventDef EV_DistanceToPoint("distanceToPoint", "v", 'f');
const kuEventDef EV_StartFx("startFx", "s");
const kuEventDef EV_HasFunction("hasFunction", "s", 'd');
const kuEventDef EV_CallFunction("callFunction", "s");
const kuEventDef EV_SetNeverDormant("setNeverDormant", "d");
const kuEventDef EV_SetGui("setGui", "ds");
const kuEventDef EV_PrecacheGui("precacheGui", "s");
const kuEventDef EV_GetGuiParm("getGuiParm", "ds", 's');
const kuEventDef EV_GetGuiParmFloat("getGuiParmFloat", "ds", 'f');
const kuEventDef EV_MotionBlurOn("motionBlurOn");
const kuEventDef EV_MotionBlurOff("motionBlurOff");
const kuEventDef EV_GuiNamedEvent("guiNamedEvent", "ds");

// the animated entity's joints
const kuEventDef EV_GetJointHandle("getJointHandle", "s", 'd');
const kuEventDef EV_ClearAllJoints("clearAllJoints");
const kuEventDef EV_ClearJoint("clearJoint", "d");
// The two d arguments are the joint number, as getJointHandle returns it, and the transform type;
// v is the position, or the angles in setJointAngle.
const kuEventDef EV_SetJointPos("setJointPos", "ddv");
const kuEventDef EV_SetJointAngle("setJointAngle", "ddv");
const kuEventDef EV_GetJointPos("getJointPos", "d", 'v');
const kuEventDef EV_GetJointAngle("getJointAngle", "d", 'v');

// Ties each event to the method that handles it. EV_Touch is defined above but has no entry in
// this table, which is why TouchTriggers asks RespondsTo before it counts an entity as touched.
CLASS_DECLARATION(kuClass, kuEntity)
EVENT(EV_GetName, kuEntity::Event_GetName)
EVENT(EV_SetName, kuEntity::Event_SetName)
EVENT(EV_FindTargets, kuEntity::Event_FindTargets)
EVENT(EV_ActivateTargets, kuEntity::Event_ActivateTargets)
EVENT(EV_NumTargets, kuEntity::Event_NumTargets)
EVENT(EV_GetTarget, kuEntity::Event_GetTarget)
EVENT(EV_RandomTarget, kuEntity::Event_RandomTarget)
EVENT(EV_BindToJoint, kuEntity::Event_BindToJoint)
EVENT(EV_RemoveBinds, kuEntity::Event_RemoveBinds)
EVENT(EV_Bind, kuEntity::Event_Bind)
EVENT(EV_BindPosition, kuEntity::Event_BindPosition)
EVENT(EV_Unbind, kuEntity::Event_Unbind)
EVENT(EV_SpawnBind, kuEntity::Event_SpawnBind)
EVENT(EV_SetOwner, kuEntity::Event_SetOwner)
EVENT(EV_SetModel, kuEntity::Event_SetModel)
EVENT(EV_SetSkin, kuEntity::Event_SetSkin)
EVENT(EV_GetShaderParm, kuEntity::Event_GetShaderParm)
EVENT(EV_SetShaderParm, kuEntity::Event_SetShaderParm)
EVENT(EV_SetShaderParms, kuEntity::Event_SetShaderParms)
EVENT(EV_SetColor, kuEntity::Event_SetColor)
EVENT(EV_GetColor, kuEntity::Event_GetColor)
EVENT(EV_IsHidden, kuEntity::Event_IsHidden)
EVENT(EV_Hide, kuEntity::Event_Hide)
EVENT(EV_Show, kuEntity::Event_Show)
EVENT(EV_CacheSoundShader, kuEntity::Event_CacheSoundShader)
EVENT(EV_StartSoundShader, kuEntity::Event_StartSoundShader)
EVENT(EV_StartSound, kuEntity::Event_StartSound)
EVENT(EV_StopSound, kuEntity::Event_StopSound)
EVENT(EV_FadeSound, kuEntity::Event_FadeSound)
EVENT(EV_GetWorldOrigin, kuEntity::Event_GetWorldOrigin)
EVENT(EV_SetWorldOrigin, kuEntity::Event_SetWorldOrigin)
EVENT(EV_GetOrigin, kuEntity::Event_GetOrigin)
EVENT(EV_SetOrigin, kuEntity::Event_SetOrigin)
EVENT(EV_GetAngles, kuEntity::Event_GetAngles)
EVENT(EV_SetAngles, kuEntity::Event_SetAngles)
EVENT(EV_GetLinearVelocity, kuEntity::Event_GetLinearVelocity)
EVENT(EV_SetLinearVelocity, kuEntity::Event_SetLinearVelocity)
EVENT(EV_GetAngularVelocity, kuEntity::Event_GetAngularVelocity)
EVENT(EV_SetAngularVelocity, kuEntity::Event_SetAngularVelocity)
EVENT(EV_GetSize, kuEntity::Event_GetSize)
EVENT(EV_SetSize, kuEntity::Event_SetSize)
EVENT(EV_GetMins, kuEntity::Event_GetMins)
EVENT(EV_GetMaxs, kuEntity::Event_GetMaxs)
EVENT(EV_Touches, kuEntity::Event_Touches)
EVENT(EV_SetGuiParm, kuEntity::Event_SetGuiParm)
EVENT(EV_SetGuiFloat, kuEntity::Event_SetGuiFloat)
EVENT(EV_GetNextKey, kuEntity::Event_GetNextKey)
EVENT(EV_SetKey, kuEntity::Event_SetKey)
EVENT(EV_GetKey, kuEntity::Event_GetKey)
EVENT(EV_GetIntKey, kuEntity::Event_GetIntKey)
EVENT(EV_GetFloatKey, kuEntity::Event_GetFloatKey)
EVENT(EV_GetVectorKey, kuEntity::Event_GetVectorKey)
EVENT(EV_GetEntityKey, kuEntity::Event_GetEntityKey)
EVENT(EV_RestorePosition, kuEntity::Event_RestorePosition)
EVENT(EV_UpdateCameraTarget, kuEntity::Event_UpdateCameraTarget)
EVENT(EV_DistanceTo, kuEntity::Event_DistanceTo)
EVENT(EV_DistanceToPoint, kuEntity::Event_DistanceToPoint)
EVENT(EV_StartFx, kuEntity::Event_StartFx)
EVENT(EV_Thread_WaitFrame, kuEntity::Event_WaitFrame)
EVENT(EV_Thread_Wait, kuEntity::Event_Wait)
EVENT(EV_HasFunction, kuEntity::Event_HasFunction)
EVENT(EV_CallFunction, kuEntity::Event_CallFunction)
EVENT(EV_SetNeverDormant, kuEntity::Event_SetNeverDormant)
EVENT(EV_SetGui, kuEntity::Event_SetGui)
EVENT(EV_PrecacheGui, kuEntity::Event_PrecacheGui)
EVENT(EV_GetGuiParm, kuEntity::Event_GetGuiParm)
EVENT(EV_GetGuiParmFloat, kuEntity::Event_GetGuiParmFloat)
EVENT(EV_GuiNamedEvent, kuEntity::Event_GuiNamedEvent)
END_CLASS

CLASS_DECLARATION(kuEntity, kuAnimatedEntity)
EVENT(EV_GetJointHandle, kuAnimatedEntity::Event_GetJointHandle)
EVENT(EV_ClearAllJoints, kuAnimatedEntity::Event_ClearAllJoints)
EVENT(EV_ClearJoint, kuAnimatedEntity::Event_ClearJoint)
EVENT(EV_SetJointPos, kuAnimatedEntity::Event_SetJointPos)
EVENT(EV_SetJointAngle, kuAnimatedEntity::Event_SetJointAngle)
EVENT(EV_GetJointPos, kuAnimatedEntity::Event_GetJointPos)
EVENT(EV_GetJointAngle, kuAnimatedEntity::Event_GetJointAngle)
END_CLASS

namespace {

// Packs angles into a vector for scripts, with pitch in x, yaw in y and roll in z. Event_SetAngles
// unpacks in the same order, so a yaw of 90 degrees reads as (0, 90, 0) and can be passed back
// unchanged.
kuVec3 AnglesVector(const kuAngles& a) {
	return kuVec3(a.pitch, a.yaw, a.roll);
}

// The render GUI of a script's GUI number 1..3, or none.
kuUserInterface* GuiOfNumber(renderEntity_s& re, int guiNum) {
	// Scripts count from 1 and the array from 0, so GUI 1 is guis[0]. A number out of range and an
	// empty slot both give null, so callers need only one test.
	return (guiNum >= 1 && guiNum <= MAX_RENDERENTITY_GUI) ? re.guis[guiNum - 1] : nullptr;
}

}  // namespace

// ---- naming -------------------------------------------------------------------------------------------

void kuEntity::Event_GetName() {
	kuThread::ReturnString(name.c_str());
}

void kuEntity::Event_SetName(const char* newname) {
	SetName(newname);
}

// ---- binding ------------------------------------------------------------------------------------------

void kuEntity::Event_Bind(kuEntity* master) {
	// A null master is no error: InitBind drops the current bind and returns false, so bind with
	// the null entity works as an unbind. The world as master ends the same way for an entity that
	// is not a figure.
	Bind(master, true);
}

void kuEntity::Event_BindPosition(kuEntity* master) {
	// Differs from bind only in the orientated flag, which FinishBind hands to the physics
	// together with the master.
	Bind(master, false);
}

void kuEntity::Event_BindToJoint(kuEntity* master, const char* jointname, float orientated) {
	// Any value but 0 counts as orientated. InitBind releases the old bind before the joint is
	// looked up, so a master without an animator leaves this entity unbound. An unknown joint name
	// only warns: the bind is made with joint -1, and GetMasterPosition then uses the master's own
	// origin and axis.
	BindToJoint(master, jointname, orientated != 0.0f);
}

void kuEntity::Event_Unbind() {
	// Entities bound to this one are not released. They leave the old team with it and form a new
	// team that it heads.
	Unbind();
}

void kuEntity::Event_RemoveBinds() {
	// This does more than detach: RemoveBinds unbinds each entity bound directly to this one and
	// also posts EV_Remove to it. An entity bound to one of those is not sent the event here.
	RemoveBinds();
}

void kuEntity::Event_SetOwner(kuEntity* owner) {
	// The owner is recorded on the clip models, not on the entity, so an entity whose physics has
	// none is left unchanged. The slots are tested one by one because a slot may hold no model.
	for (int i = 0; i < GetPhysics()->GetNumClipModels(); i++) {
		if (kuClipModel* clip = GetPhysics()->GetClipModel(i)) {
			clip->SetOwner(owner);
		}
	}
}

// ---- model and look -----------------------------------------------------------------------------------

void kuEntity::Event_SetModel(const char* modelname) {
	SetModel(modelname);
}

void kuEntity::Event_SetSkin(const char* skinname) {
	// The skin is written straight into renderEntity, so UpdateVisuals has to follow the write;
	// the handlers below that change renderEntity or the physics origin directly keep the same
	// order.
	renderEntity.customSkin = gameLocal.FindSkin(skinname);
	UpdateVisuals();
}

void kuEntity::Event_GetShaderParm(int parmnum) {
	// Valid indexes run from 0 to MAX_ENTITY_SHADER_PARMS - 1. The read below relies on Error not
	// returning.
	if (parmnum < 0 || parmnum >= MAX_ENTITY_SHADER_PARMS) {
		gameLocal.Error("shader parm index (%d) out of range", parmnum);
	}
	kuThread::ReturnFloat(renderEntity.materialParms[parmnum]);
}

void kuEntity::Event_SetShaderParm(int parmnum, float value) {
	SetShaderParm(parmnum, value);
}

void kuEntity::Event_SetShaderParms(float parm0, float parm1, float parm2, float parm3) {
	// Sets parms 0 to 3 together, with a single UpdateVisuals after the last write instead of one
	// for each parm.
	renderEntity.materialParms[0] = parm0;
	renderEntity.materialParms[1] = parm1;
	renderEntity.materialParms[2] = parm2;
	renderEntity.materialParms[3] = parm3;
	UpdateVisuals();
}

void kuEntity::Event_SetColor(float red, float green, float blue) {
	SetColor(red, green, blue);
}

void kuEntity::Event_GetColor() {
	kuVec3 out;
	GetColor(out);
	kuThread::ReturnVector(out);
}

void kuEntity::Event_IsHidden() {
	kuThread::ReturnInt(flags.hidden ? 1 : 0);
}

void kuEntity::Event_Show() {
	Show();
}

// ---- sounds -------------------------------------------------------------------------------------------

void kuEntity::Event_CacheSoundShader(const char* soundName) {
	// The result is dropped on purpose: the lookup itself is all this event is for.
	gameLocal.FindSound(soundName);
}

void kuEntity::Event_StartSoundShader(const char* soundName, int channel) {
	// An empty name is a request for silence: it stops the channel, though only while newFrame is
	// set, and reports a length of 0.
	if (soundName == nullptr || soundName[0] == '\0') {
		if (gameLocal.newFrame) {
			StopSound(channel, false);
		}
		kuThread::ReturnFloat(0.0f);
		return;
	}
	int length = 0;
	StartSoundShader(gameLocal.FindSound(soundName), channel, 0, false, &length);
	// The length is in milliseconds and scripts get seconds, so 2500 comes back as 2.5. It stays 0
	// if StartSoundShader does not fill it in.
	kuThread::ReturnFloat(kuMath::M_MS2SEC * static_cast<float>(length));
}

void kuEntity::Event_StartSound(const char* soundName, int channel, int netSync) {
	int length = 0;
	// The name is a key into the spawn arguments, not a sound shader: the shader to play is that
	// key's value. This is the difference from startSoundShader, which takes the shader's name
	// directly.
	const char* sound = spawnArgs.GetString(soundName, "");
	// If the key is missing, or newFrame is not set, nothing is started and the script receives a
	// length of 0.
	if (sound[0] != '\0' && gameLocal.newFrame) {
		StartSoundShader(gameLocal.FindSound(sound), channel, 0, netSync != 0, &length);
	}
	kuThread::ReturnFloat(kuMath::M_MS2SEC * static_cast<float>(length));
}

void kuEntity::Event_StopSound(int channel, int netSync) {
	StopSound(channel, netSync != 0);
}

void kuEntity::Event_FadeSound(int channel, float to, float over) {
	// An entity without a sound emitter has nothing to fade, and the call is then silently
	// ignored.
	if (refSound.referenceSound != nullptr) {
		refSound.referenceSound->FadeSound(channel, to, over);
	}
}

// ---- physics and placement ----------------------------------------------------------------------------

void kuEntity::Event_GetWorldOrigin() {
	kuThread::ReturnVector(GetPhysics()->GetOrigin());
}

void kuEntity::Event_SetWorldOrigin(const kuVec3& org) {
	// The physics of a bound entity takes its origin in the master's frame, so the world position
	// is converted first. With the master at (100, 0, 0) and axis rows (0, 1, 0), (-1, 0, 0), (0,
	// 0, 1), the world point (130, 0, 0) becomes (0, -30, 0). Unbound, GetMasterPosition gives a
	// zero origin and the identity axis, and the point is unchanged.
	const kuVec3 neworg = GetLocalCoordinates(org);
	GetPhysics()->SetOrigin(neworg, -1);
	UpdateVisuals();
}

void kuEntity::Event_GetOrigin() {
	// The physics reports a world origin, which is brought into the master's frame here. The
	// result is therefore in the frame that setOrigin expects, while getWorldOrigin pairs with
	// setWorldOrigin.
	kuThread::ReturnVector(GetLocalCoordinates(GetPhysics()->GetOrigin()));
}

void kuEntity::Event_SetOrigin(const kuVec3& org) {
	// Passed on without conversion: for a bound entity org is an offset in the master's frame, and
	// for an unbound one it is a world position.
	GetPhysics()->SetOrigin(org, -1);
	UpdateVisuals();
}

void kuEntity::Event_GetAngles() {
	// Unlike getOrigin, this does not convert to the master's frame; the axis is reported as the
	// physics gives it.
	kuThread::ReturnVector(AnglesVector(GetPhysics()->GetAxis().ToAngles()));
}

void kuEntity::Event_SetAngles(const kuVec3& ang) {
	SetAngles(kuAngles(ang.x, ang.y, ang.z));
}

void kuEntity::Event_GetLinearVelocity() {
	// Reads body 0 only. For a bound entity the value is relative to the master:
	// GetWorldVelocities turns it by the master's axis and adds the master's own motion to get the
	// world velocity.
	kuThread::ReturnVector(GetPhysics()->GetLinearVelocity(0));
}

void kuEntity::Event_SetLinearVelocity(const kuVec3& velocity) {
	GetPhysics()->SetLinearVelocity(velocity, 0);
}

void kuEntity::Event_GetAngularVelocity() {
	kuThread::ReturnVector(GetPhysics()->GetAngularVelocity(0));
}

void kuEntity::Event_SetAngularVelocity(const kuVec3& velocity) {
	GetPhysics()->SetAngularVelocity(velocity, 0);
}

void kuEntity::Event_GetSize() {
	const kuBounds& bounds = GetPhysics()->GetBounds(-1);
	// Corner 1 holds the maxs and corner 0 the mins, so a box from (-16, -16, 0) to (16, 16, 72)
	// gives (32, 32, 72). Both corners are read before any other bounds call, since the physics
	// may hand out one shared record.
	kuThread::ReturnVector(bounds[1] - bounds[0]);
}

void kuEntity::Event_SetSize(const kuVec3& mins, const kuVec3& maxs) {
	GetPhysics()->SetClipBox(kuBounds(mins, maxs), 1.0f);
}

void kuEntity::Event_GetMins() {
	kuThread::ReturnVector(GetPhysics()->GetBounds(-1)[0]);
}

void kuEntity::Event_GetMaxs() {
	kuThread::ReturnVector(GetPhysics()->GetBounds(-1)[1]);
}

void kuEntity::Event_DistanceTo(kuEntity* ent) {
	if (ent == nullptr) {
		// far away, as the null entity has no place
		kuThread::ReturnFloat(262144.0f);
		return;
	}
	// Measured between the two origins, not between surfaces: origins at (0, 0, 0) and (30, 40, 0)
	// give 50 however large the entities are.
	kuThread::ReturnFloat((ent->GetPhysics()->GetOrigin() - GetPhysics()->GetOrigin()).Length());
}

void kuEntity::Event_DistanceToPoint(const kuVec3& point) {
	kuThread::ReturnFloat((GetPhysics()->GetOrigin() - point).Length());
}

void kuEntity::Event_RestorePosition() {
	kuVec3 org;
	spawnArgs.GetVector("origin", "0 0 0", org);
	kuAngles angles;
	kuMat3 axis;
	// A rotation matrix in the spawn arguments takes precedence. Only without one is angle read,
	// and it sets the yaw alone: an angle of 90 gives (0, 90, 0).
	if (spawnArgs.GetMatrix("rotation", "1 0 0 0 1 0 0 0 1", axis)) {
		angles = axis.ToAngles();
	} else {
		angles.Set(0.0f, spawnArgs.GetFloat("angle"), 0.0f);
	}
	Teleport(org, angles, nullptr);
	// This pass only warns; the teleport above has already happened and is not undone. It starts
	// behind this entity because what is bound to it follows it in the chain.
	for (kuEntity* part = teamChain; part != nullptr; part = part->teamChain) {
		// The chain also holds entities bound to other members of the team, whether carried at one
		// remove or not carried by this entity at all. Only those bound directly to it are
		// reported.
		if (part->bindMaster != this) {
			continue;
		}
		if (part->GetPhysics()->IsType(kuPhysics_AF::Type)) {
			gameLocal.Warning("teleported '%s' which has the articulated figure '%s' bound to it\n", GetName(),
			                  part->GetName());
		} else if (part->GetPhysics()->IsType(kuPhysics_Parametric::Type) &&
		           static_cast<kuPhysics_Parametric*>(part->GetPhysics())->IsPusher()) {
			// IsPusher belongs to the parametric physics, so the type test has to come first in
			// the condition to make the cast valid.
			gameLocal.Warning("teleported '%s' which has the pushing mover '%s' bound to it\n", GetName(),
			                  part->GetName());
		}
	}
}

void kuEntity::Event_UpdateCameraTarget() {
	// Looked up afresh on each call, so a name that no longer matches an entity clears the old
	// camera target.
	cameraTarget = gameLocal.FindEntity(spawnArgs.GetString("cameraTarget"));
	if (cameraTarget != nullptr) {
		// Passing the previous match back in continues the search after it, so the loop visits
		// each key that begins with target, until one names a target_null entity.
		for (const kuKeyValue* kv = cameraTarget->spawnArgs.MatchPrefix("target", nullptr); kv != nullptr;
		     kv = cameraTarget->spawnArgs.MatchPrefix("target", kv)) {
			kuEntity* ent = gameLocal.FindEntity(kv->GetValue().c_str());
			if (ent != nullptr && kuStr::Icmp(ent->GetEntityDefName(), "target_null") == 0) {
				// Points from the camera target to the target_null entity, and is normalized
				// before an axis is built from it: from (0, 0, 64) to (100, 0, 64) it becomes (1,
				// 0, 0).
				kuVec3 dir = ent->GetPhysics()->GetOrigin() - cameraTarget->GetPhysics()->GetOrigin();
				dir.Normalize();
				cameraTarget->SetAxis(dir.ToMat3());
				// This entity takes the same axis as its camera target, so both face the
				// target_null entity. The first such entity found decides, and later target keys
				// are not read.
				SetAxis(dir.ToMat3());
				break;
			}
		}
	}
	// Runs even if no target was found, because cameraTarget itself may have changed above.
	UpdateVisuals();
}

// ---- GUIs ---------------------------------------------------------------------------------------------

void kuEntity::Event_SetGuiParm(const char* key, const char* val) {
	for (int i = 0; i < MAX_RENDERENTITY_GUI; i++) {
		if (renderEntity.guis[i] == nullptr) {
			continue;
		}
		// Keys that begin with gui_, in upper or lower case, are also kept in the spawn arguments,
		// which Event_SetGui hands to UpdateGuiParms for a GUI set later. Any other key lives only
		// in the state of the GUIs present now.
		if (kuStr::Icmpn(key, "gui_", 4) == 0) {
			spawnArgs.Set(key, val);
		}
		renderEntity.guis[i]->SetStateString(key, val);
		// Has to come after the new value is stored, so that the GUI reacts to the current state
		// and not the previous one.
		renderEntity.guis[i]->StateChanged(gameLocal.time);
	}
}

void kuEntity::Event_SetGuiFloat(const char* key, float f) {
	for (int i = 0; i < MAX_RENDERENTITY_GUI; i++) {
		if (renderEntity.guis[i] != nullptr) {
			// GUI state is stored as text, and %f writes six decimals: 0.5 is stored as 0.500000.
			// Nothing is copied to the spawn arguments here, whatever the key.
			renderEntity.guis[i]->SetStateString(key, va("%f", f));
			renderEntity.guis[i]->StateChanged(gameLocal.time);
		}
	}
}

void kuEntity::Event_SetGui(int guiNum, const char* guiName) {
	// A bad number is an error here, whereas the GUI getters below answer it with an empty string
	// or 0. The check must precede the subtraction of 1, as GUI 0 would index slot -1.
	if (guiNum < 1 || guiNum > MAX_RENDERENTITY_GUI) {
		gameLocal.Error("Entity '%s' doesn't have a GUI %d", name.c_str(), guiNum);
	}
	// A reference to the slot itself, so the assignment below changes renderEntity and not a local
	// copy of the pointer.
	kuUserInterface*& gui = renderEntity.guis[guiNum - 1];
	gui = uiManager->FindGui(guiName, true, false, false);
	UpdateGuiParms(gui, &spawnArgs);
	UpdateChangeableSpawnArgs(nullptr);
	// The changed renderEntity is sent to the render world at once. A handle of -1 means this
	// entity has no definition there yet, so there is nothing to update.
	if (gameLocal.gameRenderWorld != nullptr && modelDefHandle != -1) {
		gameLocal.gameRenderWorld->UpdateEntityDef(modelDefHandle, &renderEntity);
	}
}

void kuEntity::Event_PrecacheGui(const char* guiName) {
	uiManager->FindGui(guiName, true, true, false);
}

void kuEntity::Event_GetGuiParm(int guiNum, const char* key) {
	kuUserInterface* gui = GuiOfNumber(renderEntity, guiNum);
	// A script cannot tell a bad GUI number or an empty slot from a value that is itself empty.
	kuThread::ReturnString(gui != nullptr ? gui->GetStateString(key) : "");
}

void kuEntity::Event_GetGuiParmFloat(int guiNum, const char* key) {
	kuUserInterface* gui = GuiOfNumber(renderEntity, guiNum);
	kuThread::ReturnFloat(gui != nullptr ? gui->GetStateFloat(key) : 0.0f);
}

void kuEntity::Event_GuiNamedEvent(int guiNum, const char* event) {
	if (kuUserInterface* gui = GuiOfNumber(renderEntity, guiNum)) {
		gui->HandleNamedEvent(event);
	}
}

// ---- spawn arguments ----------------------------------------------------------------------------------

void kuEntity::Event_GetNextKey(const char* prefix, const char* lastMatch) {
	const kuKeyValue* kv = nullptr;
	// Lets a script walk the keys by passing back the last one it got. With target0 and target1
	// present, an empty lastMatch gives target0, target0 gives target1, and target1 gives the
	// empty string that ends the walk. A lastMatch that is not among the keys starts the walk from
	// the beginning again.
	if (lastMatch != nullptr && lastMatch[0] != '\0') {
		kv = spawnArgs.FindKey(lastMatch);
	}
	kv = spawnArgs.MatchPrefix(prefix, kv);
	kuThread::ReturnString(kv != nullptr ? kv->GetKey().c_str() : "");
}

void kuEntity::Event_SetKey(const char* key, const char* value) {
	spawnArgs.Set(key, value);
	// Called after the write, so that it finds the new value in the spawn arguments.
	UpdateChangeableSpawnArgs(nullptr);
}

void kuEntity::Event_GetKey(const char* key) {
	kuThread::ReturnString(spawnArgs.GetString(key, ""));
}

void kuEntity::Event_GetIntKey(const char* key) {
	int value = 0;
	spawnArgs.GetInt(key, "0", value);
	// The event is declared to return a float, so the integer is converted. Whole numbers up to
	// 16777216 survive exactly; 16777217 would come back as 16777216.
	kuThread::ReturnFloat(static_cast<float>(value));
}

void kuEntity::Event_GetFloatKey(const char* key) {
	float value = 0.0f;
	spawnArgs.GetFloat(key, "0", value);
	kuThread::ReturnFloat(value);
}

void kuEntity::Event_GetVectorKey(const char* key) {
	kuVec3 value;
	spawnArgs.GetVector(key, "0 0 0", value);
	kuThread::ReturnVector(value);
}

void kuEntity::Event_GetEntityKey(const char* key) {
	const char* entname = nullptr;
	// A missing key quietly returns the null entity. A key that is present but names no existing
	// entity returns null as well, but with a warning, since that points to a mistake in the map.
	if (!spawnArgs.GetString(key, nullptr, &entname)) {
		kuThread::ReturnEntity(nullptr);
		return;
	}
	kuEntity* ent = gameLocal.FindEntity(entname);
	if (ent == nullptr) {
		gameLocal.Warning("Couldn't find entity '%s' specified in '%s' key in entity '%s'", entname, key, name.c_str());
	}
	kuThread::ReturnEntity(ent);
}

// ---- effects, dormancy and the calling thread ---------------------------------------------------------

void kuEntity::Event_StartFx(const char* fx) {
	kuEntityFx::StartFx(fx, nullptr, nullptr, this, true);
}

void kuEntity::Event_SetNeverDormant(int enable) {
	flags.neverDormant = enable != 0;
	// Cleared whichever way the switch is set, so a start time recorded before the call does not
	// carry over.
	dormantStart = 0;
}

void kuEntity::Event_WaitFrame() {
	// Outside a script thread there is nothing to suspend and the call does nothing, unlike wait
	// below, which treats that as an error.
	if (kuThread* thread = kuThread::CurrentThread()) {
		thread->WaitFrame();
	}
}

void kuEntity::Event_Wait(float time) {
	kuThread* thread = kuThread::CurrentThread();
	// The thread is used right after this test, which relies on Error not returning.
	if (thread == nullptr) {
		gameLocal.Error("Event 'wait' called from outside thread");
	}
	thread->WaitSec(time);
}

// ---- the animated entity's joints ---------------------------------------------------------------------

void kuAnimatedEntity::Event_GetJointHandle(const char* jointname) {
	// Without an animator the answer is -1, the same handle BindToJoint treats as a joint not
	// found.
	kuThread::ReturnInt(animator != nullptr ? animator->GetJointHandle(jointname) : -1);
}

void kuAnimatedEntity::Event_ClearAllJoints() {
	if (animator != nullptr) {
		animator->ClearAllJoints();
	}
}

void kuAnimatedEntity::Event_ClearJoint(int jointnum) {
	if (animator != nullptr) {
		animator->ClearJoint(jointnum);
	}
}

void kuAnimatedEntity::Event_SetJointPos(int jointnum, int transform_type, const kuVec3& pos) {
	if (animator != nullptr) {
		animator->SetJointPos(jointnum, static_cast<jointModTransform_t>(transform_type), pos);
	}
}

void kuAnimatedEntity::Event_SetJointAngle(int jointnum, int transform_type, const kuVec3& angles) {
	if (animator != nullptr) {
		// The script's vector is read as pitch, yaw and roll, the order AnglesVector writes, and
		// turned into the matrix that SetJointAxis takes.
		const kuMat3 mat = kuAngles(angles.x, angles.y, angles.z).ToMat3();
		animator->SetJointAxis(jointnum, static_cast<jointModTransform_t>(transform_type), mat);
	}
}

void kuAnimatedEntity::Event_GetJointPos(int jointnum) {
	kuVec3 offset;
	kuMat3 axis;
	// The animator is tested first, so the lookup is never made through a null pointer. On failure
	// the script gets a warning and the zero vector, which by itself looks the same as a joint at
	// the world origin.
	if (animator == nullptr || !animator->GetJointTransform(jointnum, gameLocal.time, offset, axis)) {
		gameLocal.Warning("Joint # %d out of range on entity '%s'", jointnum, name.c_str());
		kuThread::ReturnVector(vec3_origin);
		return;
	}
	// Brings the render origin and axis up to date before they are read below; otherwise the joint
	// could be placed by an outdated transform.
	UpdateModelTransform();
	// The offset is in the model's space: it is turned by the entity's axis first and moved by its
	// origin second. With origin (100, 0, 0) and axis rows (0, 1, 0), (-1, 0, 0), (0, 0, 1), the
	// offset (10, 0, 50) turns into (0, 10, 50) and the result is (100, 10, 50).
	kuThread::ReturnVector(renderEntity.origin + offset * renderEntity.axis);
}

void kuAnimatedEntity::Event_GetJointAngle(int jointnum) {
	kuVec3 offset;
	kuMat3 axis;
	if (animator == nullptr || !animator->GetJointTransform(jointnum, gameLocal.time, offset, axis)) {
		gameLocal.Warning("Joint # %d out of range on entity '%s'", jointnum, name.c_str());
		kuThread::ReturnVector(vec3_origin);
		return;
	}
	UpdateModelTransform();
	// Vectors are rows multiplied from the left, so the joint's rotation applies first and the
	// entity's second. GetMasterPosition multiplies in the same order; swapping the factors would
	// give a different angle whenever the two rotations do not commute.
	kuThread::ReturnVector(AnglesVector((axis * renderEntity.axis).ToAngles()));
}
