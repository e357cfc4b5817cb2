/*
 * Holds the contact bookkeeping and gravity state that moving physics objects share. Contacts are
 * kept on two sides: this object lists the surfaces it touches, and each touched entity is told,
 * so that it can later wake what rests on it. A subclass refreshes them by clearing, adding ground
 * contacts, then registering with the entities found. Listed entities are held by spawn id and may
 * vanish, so the walks that add, remove or wake them drop dead entries on the way.
 */
#include "game/physics/Physics_Base.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/physics/Clip.h"
#include "game/physics/Force.h"
#include "kulib/math/Rotation.h"
#include "renderer/world/RenderWorld.h"

namespace {

// Fixed-size fields of a saved contact, the material's name aside.
const int SAVED_CONTACT_MIN_BYTES = 56;
const float CONTACT_DEPTH = 0.25f;
const float OUTSIDE_WORLD_MARGIN = 128.0f;

// Null stands both for a number outside the entity table and for an empty slot, so callers must
// test the result.
kuEntity* EntityOfContact(const contactInfo_t& contact) {
	if (contact.entityNum < 0 || contact.entityNum >= MAX_GENTITIES) {
		return nullptr;
	}
	return gameLocal.entities[contact.entityNum];
}

}  // namespace

CLASS_DECLARATION(kuPhysics, kuPhysics_Base)
END_CLASS

kuPhysics_Base::kuPhysics_Base() : self(nullptr), clipMask(0) {
	contacts.SetGranularity(16);
	contactEntities.SetGranularity(16);
	// Inside a constructor this runs the base version, whatever the subclass overrides.
	SetGravity(gameLocal.GetGravity());
	ClearContacts();
}

kuPhysics_Base::~kuPhysics_Base() {
	// The owner may already have moved to another physics object, and that one must not be
	// detached. Otherwise its pointer to this object is cleared before the memory goes.
	if (self != nullptr && self->GetPhysics() == this) {
		self->SetPhysics(nullptr);
	}
	kuForce::DeletePhysics(this);
	ClearContacts();
}

void kuPhysics_Base::Save(kuSaveGame* savefile) const {
	savefile->WriteObject(self);
	savefile->WriteInt(clipMask);
	savefile->WriteVec3(gravityVector);
	savefile->WriteVec3(gravityNormal);
	savefile->WriteInt(contacts.Num());
	for (int i = 0; i < contacts.Num(); i++) {
		savefile->WriteContactInfo(contacts[i]);
	}
	savefile->WriteInt(contactEntities.Num());
	for (int i = 0; i < contactEntities.Num(); i++) {
		savefile->WriteInt(contactEntities[i].GetSpawnId());
	}
}

// Reads in the order Save wrote. Gravity is assigned directly, not through SetGravity, so no
// subclass override runs and a subclass must restore whatever it derives from gravity.
void kuPhysics_Base::Restore(kuRestoreGame* savefile) {
	self = savefile->ReadEntity("kuPhysics_Base::Restore: the owner");
	savefile->ReadInt(clipMask);
	savefile->ReadVec3(gravityVector);
	savefile->ReadVec3(gravityNormal);
	// The count is bounded before it sizes the list, so a damaged save cannot demand an arbitrary
	// allocation.
	const int numContacts = savefile->ReadCount(MAX_SAVED_CONTACTS, SAVED_CONTACT_MIN_BYTES, "contacts");
	contacts.SetNum(numContacts);
	for (int i = 0; i < numContacts; i++) {
		savefile->ReadContactInfo(contacts[i]);
	}
	const int numEntities = savefile->ReadCount(MAX_SAVED_CONTACTS, 4, "contact entities");
	contactEntities.SetNum(numEntities);
	for (int i = 0; i < numEntities; i++) {
		int spawnId = 0;
		savefile->ReadInt(spawnId);
		contactEntities[i].SetSpawnId(spawnId);
	}
}

void kuPhysics_Base::SetGravity(const kuVec3& newGravity) {
	gravityVector = newGravity;
	const float lengthSqr = newGravity.LengthSqr();
	// Gravity (0, 0, -800) gives (0, 0, -1). The test keeps a zero vector from dividing by zero.
	gravityNormal = lengthSqr > 0.0f ? newGravity * (1.0f / sqrtf(lengthSqr)) : vec3_origin;
}

void kuPhysics_Base::GetImpactInfo(const int, const kuVec3&, impactInfo_s* info) const {
	memset(info, 0, sizeof(*info));
}

void kuPhysics_Base::ClipTranslation(trace_s& results, const kuVec3&, const kuClipModel*) const {
	memset(&results, 0, sizeof(results));
}

void kuPhysics_Base::ClipRotation(trace_s& results, const kuRotation&, const kuClipModel*) const {
	memset(&results, 0, sizeof(results));
}

void kuPhysics_Base::ClearContacts() {
	// The contacts are the record of which entities were told, so they are walked before being
	// emptied. An entity with several contacts gets one call for each.
	for (int i = 0; i < contacts.Num(); i++) {
		if (kuEntity* ent = EntityOfContact(contacts[i])) {
			ent->RemoveContactEntity(self);
		}
	}
	contacts.SetNum(0);
}

void kuPhysics_Base::AddContactEntity(kuEntity* e) {
	bool found = false;
	for (int i = 0; i < contactEntities.Num();) {
		kuEntity* listed = contactEntities[i].GetEntity();
		if (listed == nullptr) {
			// Removal puts another entry into slot i, so the index stays put and that entry is
			// looked at next.
			contactEntities.RemoveIndex(i);
			continue;
		}
		if (listed == e) {
			// The walk goes on after a match so that dead entries further along are dropped too.
			found = true;
		}
		i++;
	}
	if (!found) {
		contactEntities.Alloc().SetEntity(e);
	}
}

void kuPhysics_Base::RemoveContactEntity(kuEntity* e) {
	for (int i = 0; i < contactEntities.Num();) {
		kuEntity* listed = contactEntities[i].GetEntity();
		if (listed == nullptr) {
			contactEntities.RemoveIndex(i);
			continue;
		}
		if (listed == e) {
			contactEntities.RemoveIndex(i);
			// Stopping at the first match is enough, because AddContactEntity never lists an
			// entity twice.
			return;
		}
		i++;
	}
}

bool kuPhysics_Base::HasGroundContacts() const {
	for (int i = 0; i < contacts.Num(); i++) {
		// With gravity pointing down, a slope normal of (0.8, 0, 0.6) gives 0.6 and counts, while
		// a wall's (1, 0, 0) gives 0 and does not. Without gravity the product is 0, so nothing
		// counts as ground.
		if (contacts[i].normal * -gravityNormal > 0.0f) {
			return true;
		}
	}
	return false;
}

bool kuPhysics_Base::IsGroundEntity(int entityNum) const {
	for (int i = 0; i < contacts.Num(); i++) {
		if (contacts[i].entityNum == entityNum && contacts[i].normal * -gravityNormal > 0.0f) {
			return true;
		}
	}
	return false;
}

bool kuPhysics_Base::IsGroundClipModel(int entityNum, int id) const {
	for (int i = 0; i < contacts.Num(); i++) {
		if (contacts[i].entityNum == entityNum && contacts[i].clipModelId == id &&
		    contacts[i].normal * -gravityNormal > 0.0f) {
			return true;
		}
	}
	return false;
}

void kuPhysics_Base::AddGroundContacts(const kuClipModel* clipModel) {
	const int index = contacts.Num();
	// Room for the maximum is made first, then cut back to what was found: 3 contacts with 4 more
	// found go from 3 to 13 to 7. The address of the first new slot is taken only after this
	// growth, which may move the list's storage.
	contacts.SetNum(index + MAX_GROUND_CONTACTS);
	kuVec6 dir;
	for (int i = 0; i < 3; i++) {
		dir[i] = gravityNormal[i];
		// The last three components are the rotational part, so the search direction is a pure
		// translation along gravity.
		dir[i + 3] = 0.0f;
	}
	const int num = gameLocal.clip.Contacts(&contacts[index], MAX_GROUND_CONTACTS, clipModel->GetOrigin(), dir,
	                                        CONTACT_DEPTH, clipModel, clipModel->GetAxis(), clipMask, self);
	contacts.SetNum(index + num);
}

void kuPhysics_Base::AddContactEntitiesForContacts() {
	for (int i = 0; i < contacts.Num(); i++) {
		kuEntity* ent = EntityOfContact(contacts[i]);
		// An object's contact with its own entity is skipped, so that it never registers as
		// touching itself.
		if (ent != nullptr && ent != self) {
			ent->AddContactEntity(self);
		}
	}
}

void kuPhysics_Base::ActivateContactEntities() {
	for (int i = 0; i < contactEntities.Num();) {
		kuEntity* ent = contactEntities[i].GetEntity();
		if (ent == nullptr) {
			contactEntities.RemoveIndex(i);
			continue;
		}
		ent->ActivatePhysics(self);
		i++;
	}
}

bool kuPhysics_Base::IsOutsideWorld() const {
	// A copy, since ExpandSelf widens it in place and the clip world's own bounds must stay as
	// they are.
	kuBounds world = gameLocal.clip.GetWorldBounds();
	world.ExpandSelf(OUTSIDE_WORLD_MARGIN);
	return !world.IntersectsBounds(GetAbsBounds(-1));
}

void kuPhysics_Base::DrawVelocity(int id, float linearScale, float angularScale) const {
	kuRenderWorld* world = gameLocal.gameRenderWorld;
	if (world == nullptr) {
		return;
	}
	const kuVec3 origin = GetOrigin(id);

	kuVec3 dir = GetLinearVelocity(id) * linearScale;
	if (dir.LengthSqr() > 0.1f * 0.1f) {
		// 100 is the square of the 10 unit cap; longer arrows keep their direction and lose only
		// length.
		if (dir.LengthSqr() > 100.0f) {
			dir.Normalize();
			dir *= 10.0f;
		}
		world->DebugArrow(colorRed, origin, origin + dir, 1);
	}

	dir = GetAngularVelocity(id);
	// The turn rate has to be read before Normalize discards it.
	float angle = dir.Length() * angularScale;
	dir.Normalize();
	// Tested before the clamp below, which would otherwise draw a 60 degree arc for an object that
	// is not turning.
	if (angle <= 0.1f) {
		return;
	}
	// a slow turn still shows as a readable arc, a fast one as at most a full turn
	angle = std::clamp(angle, 60.0f, 360.0f);
	const kuMat3& axis = GetAxis(id);
	// The arc needs a start vector at right angles to the spin axis. The model's up axis serves
	// unless it nearly coincides with the spin axis, where removing the parallel part would leave
	// almost nothing to normalize.
	kuVec3 vec = kuMath::Fabs(dir * axis[2]) > 0.99f ? axis[0] : axis[2];
	vec -= dir * (vec * dir);
	vec.Normalize();
	vec *= 4.0f;
	const auto turned = [&](float degrees) {
		const kuMat3 m = kuRotation(vec3_origin, dir, -degrees).ToMat3();
		return origin + vec.x * m[0] + vec.y * m[1] + vec.z * m[2];
	};
	kuVec3 start = origin + vec;
	// Segments span 20 degrees and the arrow takes the remainder: for 60 degrees, lines end at 20
	// and 40 and the arrow runs from 40 to 60.
	for (float a = 20.0f; a < angle; a += 20.0f) {
		const kuVec3 end = turned(a);
		world->DebugLine(colorBlue, start, end, 1);
		start = end;
	}
	world->DebugArrow(colorBlue, start, turned(angle), 1);
}
