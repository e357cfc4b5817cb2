// Beams: two entities that draw one beam between them, linked once every map entity exists.

#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/world/Misc.h"
#include "kulib/BitMsg.h"

// Links pairs of beams and keeps the drawn end point current. Spawn hides the beam and posts an
// event; Event_MatchTarget then stores the target, registers this beam as that target's master and
// shows it unless "start_off" is set. From then on the target's Think pushes its own origin into
// the master's shader parameters, so movement at the far end reaches the beam that draws it.
extern const kuEventDef EV_PostSpawn;

CLASS_DECLARATION(kuEntity, kuBeam)
EVENT(EV_PostSpawn, kuBeam::Event_MatchTarget)
EVENT(EV_Activate, kuBeam::Event_Activate)
END_CLASS

namespace {

// Where the beam model reads its far end and its width.
const int BEAM_END_PARM = 8;
const int BEAM_WIDTH_PARM = 11;

}  // namespace

void kuBeam::Spawn() {
	float width = 0.0f;
	if (spawnArgs.GetFloat("width", "0", width)) {
		renderEntity.materialParms[BEAM_WIDTH_PARM] = width;
	}
	SetModel("_BEAM");
	Hide();
	// linked only once every entity of the map exists
	PostEventMS(&EV_PostSpawn, 0);
}

void kuBeam::Save(kuSaveGame* savefile) const {
	// Spawn ids are written instead of pointers, target before master; Restore must read them in
	// that order.
	savefile->WriteInt(target.GetSpawnId());
	savefile->WriteInt(master.GetSpawnId());
}

void kuBeam::Restore(kuRestoreGame* savefile) {
	int id = 0;
	savefile->ReadInt(id);
	target.SetSpawnId(id);
	savefile->ReadInt(id);
	master.SetSpawnId(id);
}

void kuBeam::Think() {
	// A beam whose target has been removed has nothing to be drawn to, so it hides itself.
	if (!IsHidden() && target.GetEntity() == nullptr) {
		Hide();
	}
	RunPhysics();
	if (kuBeam* m = master.GetEntity()) {
		// Runs after RunPhysics so that the master gets this tick's origin, not the previous one.
		m->SetBeamTarget(GetPhysics()->GetOrigin());
	}
	Present();
}

void kuBeam::Show() {
	kuEntity::Show();
	if (kuBeam* t = target.GetEntity()) {
		// Sets the end point at once, without waiting for the target's next think.
		SetBeamTarget(t->GetPhysics()->GetOrigin());
	}
}

void kuBeam::WriteToSnapshot(kuBitMsg& msg) const {
	GetPhysics()->WriteToSnapshot(msg);
	WriteBindToSnapshot(msg);
	WriteColorToSnapshot(msg);
	for (int i = 0; i < 3; i++) {
		msg.WriteFloat(renderEntity.materialParms[BEAM_END_PARM + i]);
	}
}

void kuBeam::ReadFromSnapshot(const kuBitMsg& msg) {
	GetPhysics()->ReadFromSnapshot(msg);
	ReadBindFromSnapshot(msg);
	ReadColorFromSnapshot(msg);
	// Reading advances the message's read position, which a const reference does not allow.
	kuBitMsg& in = const_cast<kuBitMsg&>(msg);
	for (int i = 0; i < 3; i++) {
		renderEntity.materialParms[BEAM_END_PARM + i] = in.ReadFloat();
	}
	if (msg.HasChanged()) {
		UpdateVisuals();
	}
}

void kuBeam::SetBeamTarget(const kuVec3& origin) {
	float* parms = &renderEntity.materialParms[BEAM_END_PARM];
	if (parms[0] != origin.x || parms[1] != origin.y || parms[2] != origin.z) {
		parms[0] = origin.x;
		parms[1] = origin.y;
		parms[2] = origin.z;
		UpdateVisuals();
	}
}

void kuBeam::Event_MatchTarget() {
	if (targets.Num() == 0) {
		return;
	}
	kuBeam* found = nullptr;
	// Takes the first target that is a beam; empty entries and other kinds of entity are passed
	// over.
	for (int i = 0; i < targets.Num() && found == nullptr; i++) {
		kuEntity* ent = targets[i].GetEntity();
		if (ent != nullptr && ent->IsType(kuBeam::Type)) {
			found = static_cast<kuBeam*>(ent);
		}
	}
	if (found == nullptr) {
		gameLocal.Error("Could not find valid beam target for '%s'", name.c_str());
		return;
	}
	target.SetEntity(found);
	// A beam holds one master, so if two beams target it, the one linked later replaces the
	// earlier.
	found->SetMaster(this);
	if (!spawnArgs.GetBool("start_off")) {
		Show();
	}
}

void kuBeam::Event_Activate(kuEntity*) {
	if (IsHidden()) {
		Show();
	} else {
		Hide();
	}
}
