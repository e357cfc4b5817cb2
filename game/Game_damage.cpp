// Area effects around a point: telefrags where an entity arrives, splash
// damage that falls off from each target's edge, pushes, and decals and blood
// projected onto the world. Scales and the order of calls decide who dies in
// an explosion, so they follow the damage definition exactly.

#include <cmath>

#include "cm/CollisionModel.h"
#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/ai/Actor.h"
#include "game/anim/AFEntity.h"
#include "game/player/Player.h"
#include "game/weapons/Projectile.h"
#include "kulib/Lib.h"
#include "kulib/containers/List.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/geometry/Winding.h"
#include "kulib/math/Math.h"
#include "renderer/materials/Material.h"
#include "renderer/world/RenderWorld.h"

namespace {

// Passed to Damage by the area effects, whose hits belong to no particular joint.
const int INVALID_JOINT = -1;

// An attachment stands for the body it is attached to.
const kuEntity* BodyOf(const kuEntity* ent) {
	if (ent != nullptr && ent->IsType(kuAFAttachment::Type)) {
		return static_cast<const kuAFAttachment*>(ent)->GetBody();
	}
	return ent;
}
// Casting to const picks the overload above; the cast back lets callers holding a mutable entity
// get a mutable body. Null passes through, so optional arguments need no check first.
kuEntity* BodyOf(kuEntity* ent) {
	return const_cast<kuEntity*>(BodyOf(static_cast<const kuEntity*>(ent)));
}

// Whether the candidate is that entity or an attachment of its body.
bool CountsAs(const kuEntity* candidate, const kuEntity* ent) {
	// Without this check a null ent would match an attachment whose GetBody gives null.
	if (ent == nullptr) {
		return false;
	}
	return candidate == ent ||
	       (candidate->IsType(kuAFAttachment::Type) && static_cast<const kuAFAttachment*>(candidate)->GetBody() == ent);
}

// Scales to unit length; a vector too short to scale stays (close to) zero.
void NormalizeZeroSafe(kuVec3& v) {
	const float sqrLength = v.LengthSqr();
	// The fallback factor avoids a division by zero: a zero vector times 1e30 is still exactly
	// zero.
	const float invLength = sqrLength > kuMath::FLT_SMALLEST_NON_DENORMAL ? 1.0f / sqrtf(sqrLength) : 1e30f;
	v *= invLength;
}

}  // namespace

// Kills what ent overlaps where it now stands. With catch_teleport set, only players still
// teleporting die and everything else is spared.
void kuGameLocal::KillBox(kuEntity* ent, bool catch_teleport) {
	kuPhysics* phys = ent->GetPhysics();
	if (phys->GetNumClipModels() == 0) {
		return;
	}
	kuList<kuClipModel*> clipModels;
	clipModels.SetNum(MAX_GENTITIES);
	const int num =
	    clip.ClipModelsTouchingBounds(phys->GetAbsBounds(), phys->GetClipMask(), clipModels.Ptr(), MAX_GENTITIES);
	for (int i = 0; i < num; i++) {
		const kuClipModel* cm = clipModels[i];
		if (cm->IsRenderModel()) {
			continue;
		}
		kuEntity* hit = cm->GetEntity();
		if (hit == nullptr || hit == ent || !hit->flags.takeDamage) {
			continue;
		}
		// The query above goes by bounds alone; here the physics object tests the clip model
		// itself, and 0 contents leaves its entity unharmed.
		if (phys->ClipContents(cm) == 0) {
			continue;
		}
		if (hit->IsType(kuPlayer::Type) && static_cast<kuPlayer*>(hit)->IsTeleporting()) {
			static_cast<kuPlayer*>(hit)->TeleportDeath(ent->entityNumber);
		} else if (!catch_teleport) {
			hit->Damage(ent, ent, vec3_origin, "damage_telefrag", 1.0f, INVALID_JOINT);
		}
	}
}

// Damages entities first, then hands the push to RadiusPush. dmgPower scales both.
void kuGameLocal::RadiusDamage(const kuVec3& origin, kuEntity* inflictor, kuEntity* attacker, kuEntity* ignoreDamage,
                               kuEntity* ignorePush, const char* damageDefName, float dmgPower) {
	bool late = false;
	const kuDict* damageDef = FindEntityDefDict(damageDefName, false, &late);
	if (damageDef == nullptr) {
		if (!late) {  // a late one has said so
			Warning("Unknown damageDef '%s'", damageDefName);
		}
		return;
	}
	const int damage = damageDef->GetInt("damage", "20");
	int radius = damageDef->GetInt("radius", "50");
	// The default depends on the damage: without a "push" key, damage 20 gives a push of 2000.
	const int push = damageDef->GetInt("push", va("%d", damage * 100));
	const float attackerDamageScale = damageDef->GetFloat("attackerDamageScale", "0.5");
	const float attackerPushScale = damageDef->GetFloat("attackerPushScale", "0");
	// Keeps the falloff division by fradius below finite for a zero or negative radius.
	if (radius < 1) {
		radius = 1;
	}
	const float fradius = static_cast<float>(radius);
	const kuBounds bounds = kuBounds(origin).Expand(fradius);

	// on the heap: a damaged entity may set off another explosion inside this one
	kuList<kuEntity*> entityList;
	entityList.SetNum(MAX_GENTITIES);
	const int numListedEntities = clip.EntitiesTouchingBounds(bounds, -1, entityList.Ptr(), MAX_GENTITIES);

	// Resolved once, so a weapon or head attachment passed in is credited and compared as its
	// body. ignorePush is left alone because RadiusPush resolves it itself.
	inflictor = BodyOf(inflictor);
	attacker = BodyOf(attacker);
	ignoreDamage = BodyOf(ignoreDamage);

	const bool multiplayer = common->IsMultiplayer();
	for (int e = 0; e < numListedEntities; e++) {
		kuEntity* ent = entityList[e];
		if (!ent->flags.takeDamage || CountsAs(ent, inflictor) || CountsAs(ent, ignoreDamage)) {
			continue;
		}
		if (multiplayer && ent->IsType(kuPlayer::Type) && ent->entityNumber < MAX_CLIENTS && ent->health < 0) {
			continue;
		}
		// the distance is from the edge of the entity's bounds, not its origin
		const kuBounds& abs = ent->GetPhysics()->GetAbsBounds();
		kuVec3 v;
		// Measures the gap on each axis, 0 where origin lies between the two faces. With bounds
		// from 0 to 10 on x, an origin at -5 gives 5 and one at 4 gives 0. Only the length is
		// used, so the sign is dropped.
		for (int i = 0; i < 3; i++) {
			if (origin[i] < abs[0][i]) {
				v[i] = abs[0][i] - origin[i];
			} else if (origin[i] > abs[1][i]) {
				v[i] = origin[i] - abs[1][i];
			} else {
				v[i] = 0.0f;
			}
		}
		const float dist = v.Length();
		// The query covered a box, this cuts it to a sphere: with radius 100, gaps of 80 on two
		// axes make about 113 and are skipped. It also keeps the falloff from going negative.
		if (dist >= fradius) {
			continue;
		}
		kuVec3 damagePoint;
		if (!ent->CanDamage(origin, damagePoint)) {
			continue;
		}
		kuVec3 dir = ent->GetPhysics()->GetOrigin() - origin;
		dir[2] += 24.0f;
		// Linear falloff: radius 100, distance 25 and power 1 give 0.75, and the default attacker
		// scale of 0.5 halves that to 0.375 for the attacker.
		float damageScale = dmgPower * (1.0f - dist / fradius);
		if (CountsAs(ent, attacker)) {
			damageScale *= attackerDamageScale;
		}
		// Read before Damage changes it, so that hitting something already dead is not counted as
		// a projectile kill.
		const bool wasAlive = ent->health > 0;
		ent->Damage(inflictor, attacker, dir, damageDefName, damageScale, INVALID_JOINT);
		if (!multiplayer && ent->entityNumber == GetLocalClientNum() && ent->IsType(kuPlayer::Type)) {
			// The shake gets the definition's full damage, not the amount scaled by distance.
			static_cast<kuPlayer*>(ent)->ControllerShakeFromDamage(damage);
		}
		if (ent->health <= 0 && wasAlive && inflictor != nullptr && inflictor->IsType(kuProjectile::Type) &&
		    attacker != nullptr && attacker->IsType(kuPlayer::Type) && ent->IsType(kuActor::Type) && ent != attacker) {
			static_cast<kuPlayer*>(attacker)->numProjectileKills++;
		}
	}

	// Comes after the damage loop, and RadiusPush runs its own query, so it pushes the clip models
	// as the damage left them.
	if (push != 0) {
		RadiusPush(origin, fradius, static_cast<float>(push) * dmgPower, attacker, ignorePush, attackerPushScale,
		           false);
	}
}

// Works per clip model, so an entity with several is pushed on each one in range. The strength
// does not fall off with distance inside the bounds.
void kuGameLocal::RadiusPush(const kuVec3& origin, const float radius, const float push, const kuEntity* inflictor,
                             const kuEntity* ignore, float inflictorScale, const bool quake) {
	const kuBounds bounds = kuBounds(origin).Expand(radius);
	kuList<kuClipModel*> clipModelList;
	clipModelList.SetNum(MAX_GENTITIES);
	const int numListedClipModels = clip.ClipModelsTouchingBounds(bounds, -1, clipModelList.Ptr(), MAX_GENTITIES);

	inflictor = BodyOf(inflictor);
	ignore = BodyOf(ignore);

	for (int i = 0; i < numListedClipModels; i++) {
		const kuClipModel* clipModel = clipModelList[i];
		kuEntity* ent = clipModel->GetEntity();
		if (clipModel->IsRenderModel() || ent == nullptr || ent->IsType(kuProjectile::Type)) {
			continue;
		}
		if (!quake && ent->IsType(kuPlayer::Type)) {
			continue;
		}
		if (CountsAs(ent, ignore)) {
			continue;
		}
		modelTrace_s result;
		// World geometry between origin and the clip model's origin shields it; without a render
		// world nothing is shielded.
		if (gameRenderWorld != nullptr && gameRenderWorld->FastWorldTrace(result, origin, clipModel->GetOrigin())) {
			continue;
		}
		const float amount = CountsAs(ent, inflictor) ? push * inflictorScale : push;
		// A quake lifts straight up wherever the origin is, and it is the only mode that moves
		// players.
		if (quake) {
			ent->ApplyImpulse(world, clipModel->GetId(), clipModel->GetOrigin(), kuVec3(0.0f, 0.0f, amount));
		} else {
			RadiusPushClipModel(origin, amount, clipModel);
		}
	}
}

void kuGameLocal::RadiusPushClipModel(const kuVec3& origin, const float push, const kuClipModel* clipModel) {
	if (clipModel->GetEntity() == nullptr) {
		return;
	}
	kuVec3 dir = clipModel->GetAbsBounds().GetCenter() - origin;
	NormalizeZeroSafe(dir);
	// Added after normalizing, so the push leans upward: a target level with the origin gets (1,
	// 0, 1), one straight above (0, 0, 2), and one straight below no push.
	dir[2] += 1.0f;
	clipModel->GetEntity()->ApplyImpulse(world, clipModel->GetId(), clipModel->GetOrigin(), dir * push);
}

void kuGameLocal::ProjectDecal(const kuVec3& origin, const kuVec3& dir, float depth, bool parallel, float size,
                               const char* material, float angle) {
	if (!g_decals.GetBool()) {
		return;
	}
	// Zero asks for a random turn, so repeated decals do not look alike.
	if (angle == 0.0f) {
		angle = random.RandomFloat() * kuMath::TWO_PI;
	}
	float s, c;
	kuMath::SinCos16(angle, s, c);

	kuVec3 axis[3];
	axis[2] = dir;
	NormalizeZeroSafe(axis[2]);
	kuVec3 left;
	const float sqrXY = axis[2].x * axis[2].x + axis[2].y * axis[2].y;
	// A vertical direction has no horizontal perpendicular to derive, so the x axis stands in.
	if (sqrXY != 0.0f) {
		const float inv = sqrXY > kuMath::FLT_SMALLEST_NON_DENORMAL ? 1.0f / sqrtf(sqrXY) : 1e30f;
		left = kuVec3(-axis[2].y * inv, axis[2].x * inv, 0.0f);
	} else {
		left = kuVec3(1.0f, 0.0f, 0.0f);
	}
	const kuVec3 down = left.Cross(axis[2]);
	// Turns the decal's square about the projection direction; at angle 0 axis[0] would be left
	// and axis[1] the opposite of down.
	axis[0] = left * c - down * s;
	axis[1] = -left * s - down * c;

	const kuVec3 windingOrigin = origin + depth * axis[2];
	// A parallel projection starts as far behind origin as the winding lies ahead: depth 8 spans
	// 16 units around it. Otherwise it spreads from origin itself.
	const kuVec3 projectionOrigin = parallel ? origin - depth * axis[2] : origin;

	const float half = size * 0.5f;
	// Each row holds the signs along axis[0] and axis[1], then the texture coordinates, which run
	// from 0 on the negative side to 1 on the positive.
	static const float corners[4][4] = {{1, 1, 1, 1}, {-1, 1, 0, 1}, {-1, -1, 0, 0}, {1, -1, 1, 0}};
	kuFixedWinding winding;
	for (const float* corner : corners) {
		const kuVec3 p = windingOrigin + (axis[0] * corner[0] + axis[1] * corner[1]) * half;
		winding.AddPoint(kuVec5(p, kuVec2(corner[2], corner[3])));
	}
	if (gameRenderWorld != nullptr) {
		gameRenderWorld->ProjectDecalOntoWorld(winding, projectionOrigin, parallel, depth * 0.5f,
		                                       declManager->FindMaterial(material, true), GetTimeGroupTime(0));
	}
}

void kuGameLocal::BloodSplat(const kuVec3& origin, const kuVec3& dir, float size, const char* material) {
	if (!g_bloodEffects.GetBool()) {
		return;
	}
	const float halfSize = size * 0.5f;
	// Picks between half and full size: 32 gives a splat from 16 to 32 wide.
	const float decalSize = halfSize + random.RandomFloat() * halfSize;
	const kuVec3 verts[4] = {kuVec3(0.0f, +halfSize, +halfSize), kuVec3(0.0f, +halfSize, -halfSize),
	                         kuVec3(0.0f, -halfSize, -halfSize), kuVec3(0.0f, -halfSize, +halfSize)};
	kuTraceModel trm;
	trm.SetupPolygon(verts, 4);
	kuClipModel mdl;
	mdl.LoadModel(trm, false);
	trace_s results;
	// Sweeps a square of the full size, kept unrotated, along dir for 64 times its length. endPos
	// is the stopping point, or the far end if nothing solid was met.
	clip.Translation(results, origin, origin + dir * 64.0f, &mdl, mat3_identity, CONTENTS_SOLID, nullptr);
	// The depth reaches two decal sizes to either side of the stopping point, and angle 0 makes
	// ProjectDecal choose a random one.
	ProjectDecal(results.endPos, dir, 2.0f * decalSize, true, decalSize, material, 0.0f);
}
