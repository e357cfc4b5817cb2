#include "game/anim/AFEntity.h"

#include "kulib/math/Angles.h"

CLASS_DECLARATION(kuEntity, kuAFAttachment)
END_CLASS

CLASS_DECLARATION(kuEntity, kuAFEntity_Base)
END_CLASS

int kuAFEntity_Base::BodyForClipModelId(int id) const {
	if (af.IsLoaded()) {
		return af.BodyForClipModelId(id);
	}
	return id >= 0 && id < af.GetPhysics()->GetNumBodies() ? id : 0;
}

void kuAFEntity_Base::SaveState(kuDict& args) const {
	const kuPhysics_AF* afPhysics = af.GetPhysics();
	if (af.IsLoaded()) {
		af.SaveState(args);
	}
	for (int i = 0; !af.IsLoaded() && i < afPhysics->GetNumBodies(); i++) {
		const kuAFBody* body = afPhysics->GetBody(i);
		kuStr pose = body->GetWorldOrigin().ToString(8);
		pose += " ";
		pose += body->GetWorldAxis().ToAngles().ToString(8);
		args.Set(va("body %s", body->GetName().c_str()), pose.c_str());
	}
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

CLASS_DECLARATION(kuAFEntity_Base, kuAFEntity_Generic)
END_CLASS

CLASS_DECLARATION(kuAFEntity_Base, kuAFEntity_WithAttachedHead)
END_CLASS
