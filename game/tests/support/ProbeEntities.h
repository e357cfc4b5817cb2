/*
 * Turns what game code does to entities, the render world and the collision models into lines of
 * text a test can compare. Placing a probe links a box into gameLocal.clip; code under test finds
 * the probe through that box, and what it then does to it goes into Calls(), in one sequence with
 * the calls on the navigation sets. World and Collision fill lists of their own, so order between
 * those lists and Calls() is not kept. Answers the game reads back come from public fields, which
 * a test sets before running the code. The fixture empties the call logs at the end of its SetUp,
 * so spawning noise does not reach a test.
 */
#ifndef GAME_TESTS_SUPPORT_PROBEENTITIES_H
#define GAME_TESTS_SUPPORT_PROBEENTITIES_H

// Probe entities and doubles for the world-query, area damage and debug tests
// and the radius-damage benchmark. Each probe class (plain, actor, projectile,
// attachment, player) records the damage, impulse, telefrag and shake calls it
// gets into one shared log and carries physics whose one clip model is linked
// into the game's clip world with the bounds it is placed at. The render
// world, collision model manager and navigation sets are doubles that record
// their debug, decal and obstacle calls. Include it from one source file of a
// program: it defines the probe classes.

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cm/CollisionModel.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/ai/AAS.h"
#include "game/ai/Actor.h"
#include "game/anim/AFEntity.h"
#include "game/player/Player.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"
#include "game/weapons/Projectile.h"
#include "game/weapons/Weapon.h"
#include "kulib/geometry/Box.h"
#include "kulib/geometry/Winding.h"
#include "renderer/materials/Material.h"

namespace kuProbe {

// Every recorded call, in order.
inline std::vector<std::string>& Calls() {
	// A function-local static in an inline function is one object for the whole program and is
	// built on first use, so probes may log however early they run.
	static std::vector<std::string> log;
	return log;
}

inline std::string V(const kuVec3& v) {
	char text[128];
	// %g keeps six significant digits and drops trailing zeros: (0.5, 100, 1234567) becomes "0.5
	// 100 1.23457e+06". Expected strings have to be written in that form, and a negative zero
	// shows as "-0".
	snprintf(text, sizeof(text), "%g %g %g", v.x, v.y, v.z);
	return text;
}
inline std::string C(const kuVec4& c) {
	char text[128];
	snprintf(text, sizeof(text), "%g %g %g %g", c.x, c.y, c.z, c.w);
	return text;
}
inline std::string N(const kuEntity* ent) {
	// Returns a string of its own, so the c_str() pointers that Damage passes to snprintf stay
	// valid until that call ends.
	return ent == nullptr ? "-" : ent->GetName();
}

// Physics with one clip model of the test's bounds, linked while it is placed.
class Physics : public kuPhysics_Static {
public:
	kuClipModel clipModel;
	bool hasClipModel = false;
	// All bits set, so by default the mask shares a bit with any nonzero contents.
	int clipMask = -1;
	std::vector<const kuClipModel*> apart;  // clip models it touches without overlapping
	kuBounds placed = bounds_zero;          // the bounds it was placed at (the clip model's grow by the epsilon)

	// A box trace model of the bounds about their centre, linked there for the owner.
	void Place(kuEntity* owner, const kuBounds& abs, int contents) {
		// The trace model is built around its own origin and then linked at the centre. Bounds (10
		// 0 0)-(30 20 20) give centre (20 10 10) and a local box from (-10 -10 -10) to (10 10 10).
		// Without the shift the link would add the offset twice.
		const kuVec3 center = abs.GetCenter();
		// Written here and not by SetOrigin, so moving a probe so that GetAbsBounds follows takes
		// another Place.
		placed = abs;
		clipModel.LoadModel(kuTraceModel(abs.Translate(-center)), true);
		clipModel.SetContents(contents);
		SetOrigin(center);
		hasClipModel = true;
		// Linked last, once model, contents and origin are set, so that world queries find the box
		// complete.
		clipModel.Link(gameLocal.clip, owner, 0, center, mat3_identity);
	}
	int GetNumClipModels() const override { return hasClipModel ? 1 : 0; }
	// The interface hands out a mutable model from a const method, hence the cast. The model is a
	// member of this object, so the pointer lives no longer than the physics does. The id is
	// ignored, as there is at most one model.
	kuClipModel* GetClipModel(int) const override {
		return hasClipModel ? const_cast<kuClipModel*>(&clipModel) : nullptr;
	}
	int GetClipMask(int) const override { return clipMask; }
	int GetContents(int) const override { return hasClipModel ? clipModel.GetContents() : 0; }
	// Local bounds, around the origin; GetAbsBounds gives the world ones. Before Place both fall
	// back to the static physics.
	const kuBounds& GetBounds(int id) const override {
		return hasClipModel ? clipModel.GetBounds() : kuPhysics_Static::GetBounds(id);
	}
	const kuBounds& GetAbsBounds(int id) const override {
		return hasClipModel ? placed : kuPhysics_Static::GetAbsBounds(id);
	}
	int ClipContents(const kuClipModel* model) const override {
		// Checked before the overlap test because linked bounds are slightly larger than placed
		// ones: two boxes sharing the face x=10 would otherwise count as overlapping. Listing the
		// other model here makes them merely touch.
		for (const kuClipModel* other : apart) {
			if (other == model) {
				return 0;
			}
		}
		// Answers with the other model's full contents, not filtered by clipMask. A probe does not
		// clip against itself, and one that is not placed clips against nothing.
		return hasClipModel && model != &clipModel && clipModel.GetAbsBounds().IntersectsBounds(model->GetAbsBounds())
		           ? model->GetContents()
		           : 0;
	}
};

}  // namespace kuProbe

// What every probe class records and how it answers.
#define KU_PROBE_MEMBERS                                                                                              \
	kuProbe::Physics probePhysics;                                                                                    \
	bool canDamage = true;                                                                                            \
	int damageTaken = 0; /* health lost per Damage call */                                                            \
	void Spawn() {}                                                                                                   \
	void Place(const kuBounds& abs, int contents = CONTENTS_SOLID) {                                                  \
		SetPhysics(&probePhysics);                                                                                    \
		probePhysics.Place(this, abs, contents);                                                                      \
	}                                                                                                                 \
	void Damage(kuEntity* inflictor, kuEntity* attacker, const kuVec3& dir, const char* damageDefName,                \
	            const float damageScale, const int location) override {                                               \
		char text[512];                                                                                               \
		snprintf(text, sizeof(text), "Damage %s inflictor=%s attacker=%s dir=%s def=%s scale=%g loc=%d", GetName(),   \
		         kuProbe::N(inflictor).c_str(), kuProbe::N(attacker).c_str(), kuProbe::V(dir).c_str(), damageDefName, \
		         damageScale, location);                                                                              \
		kuProbe::Calls().push_back(text);                                                                             \
		health -= damageTaken;                                                                                        \
	}                                                                                                                 \
	bool CanDamage(const kuVec3& origin, kuVec3& damagePoint) const override {                                        \
		damagePoint = origin;                                                                                         \
		return canDamage;                                                                                             \
	}                                                                                                                 \
	void ApplyImpulse(kuEntity* ent, int id, const kuVec3& point, const kuVec3& impulse) override {                   \
		kuProbe::Calls().push_back(std::string("Impulse ") + GetName() + " by=" + kuProbe::N(ent) +                   \
		                           " id=" + std::to_string(id) + " point=" + kuProbe::V(point) +                      \
		                           " impulse=" + kuProbe::V(impulse));                                                \
	}                                                                                                                 \
	void Signal(signalNum_t signalNum) override {                                                                     \
		kuProbe::Calls().push_back(std::string("Signal ") + GetName() + " " + std::to_string(signalNum));             \
	}                                                                                                                 \
	void TriggerGuis() override {                                                                                     \
		kuProbe::Calls().push_back(std::string("TriggerGuis ") + GetName());                                          \
	}                                                                                                                 \
	void Event_Activate(kuEntity* activator) {                                                                        \
		kuProbe::Calls().push_back(std::string("Activate ") + GetName() + " by=" + kuProbe::N(activator));            \
	}

// The shared members come from a macro because each probe class overrides virtuals of a different
// base. Damage logs the call and takes damageTaken off health, not an amount from the damage
// definition, so with the default 0 a probe survives any number of hits. CanDamage reports the
// origin it was given as the damage point and answers with canDamage.
class kuProbeEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(kuProbeEntity);
	KU_PROBE_MEMBERS
};
class kuProbeActor : public kuActor {
public:
	CLASS_PROTOTYPE(kuProbeActor);
	KU_PROBE_MEMBERS
	void Event_SetState(const char* state) {
		// Reached through the AI_SetState entry in the class's event table, not by a virtual call.
		kuProbe::Calls().push_back(std::string("SetState ") + GetName() + " " + state);
	}
};
class kuProbeProjectile : public kuProjectile {
public:
	CLASS_PROTOTYPE(kuProbeProjectile);
	KU_PROBE_MEMBERS
};
class kuProbeAttachment : public kuAFAttachment {
public:
	CLASS_PROTOTYPE(kuProbeAttachment);
	KU_PROBE_MEMBERS
};
// The overrides log and do not pass the call on to kuPlayer, so giving or removing something
// changes no inventory. What the game can look up is whatever the test puts in items.
class kuProbePlayer : public kuPlayer {
public:
	CLASS_PROTOTYPE(kuProbePlayer);
	KU_PROBE_MEMBERS
	std::vector<kuDict> items;  // the inventory items
	void TeleportDeath(int killer) override {
		kuProbe::Calls().push_back(std::string("TeleportDeath ") + GetName() + " killer=" + std::to_string(killer));
	}
	void ControllerShakeFromDamage(int damage) override {
		kuProbe::Calls().push_back(std::string("Shake ") + GetName() + " " + std::to_string(damage));
	}
	kuDict* FindInventoryItem(const char* itemName) override {
		for (kuDict& item : items) {
			// Icmp ignores case, so "Key_Red" finds an item named "key_red". With duplicate names
			// the first one wins.
			if (kuStr::Icmp(item.GetString("inv_name"), itemName) == 0) {
				// Points into the vector: adding to or erasing from items can leave it dangling.
				return &item;
			}
		}
		return nullptr;
	}
	bool Give(const char* statname, const char* value, unsigned int giveFlags) override {
		kuProbe::Calls().push_back(std::string("Give ") + statname + " " + value + " " + std::to_string(giveFlags));
		// Logged either way, but only "stamina", in any case, counts as taken. Give("health",
		// "10", 1) logs "Give health 10 1" and returns false, which lets a test see both outcomes.
		return kuStr::Icmp(statname, "stamina") == 0;
	}
	using kuPlayer::GiveItem;
	// Declaring this overload would hide the others of kuPlayer; the using declaration above keeps
	// them callable.
	void GiveItem(const char* itemname) override { kuProbe::Calls().push_back(std::string("GiveItem ") + itemname); }
	bool GivePowerUp(int powerup, int time, unsigned int giveFlags) override {
		kuProbe::Calls().push_back("GivePowerUp " + std::to_string(powerup) + " " + std::to_string(time) + " " +
		                           std::to_string(giveFlags));
		return true;
	}
	void GivePDA(const kuDeclPDA* pda, const char*) override {
		// reinterpret_cast does not adjust the pointer, so this relies on the kuDecl part lying at
		// the start of the object. A null pda is a valid argument and is logged as "own".
		kuProbe::Calls().push_back(std::string("GivePDA ") +
		                           (pda != nullptr ? reinterpret_cast<const kuDecl*>(pda)->GetName() : "own"));
	}
	void GiveVideo(const kuDeclVideo* video, const kuDict*) override {
		// Uses the same cast as GivePDA but has no null case: video must point to a declaration.
		kuProbe::Calls().push_back(std::string("GiveVideo ") + reinterpret_cast<const kuDecl*>(video)->GetName());
	}
	void CacheWeapons() override { kuProbe::Calls().push_back("CacheWeapons"); }
	// Bound to EV_Player_SelectWeapon by the class's event table, so it runs when that event is
	// processed.
	void Event_ProbeSelectWeapon(const char* weaponName) {
		kuProbe::Calls().push_back(std::string("SelectWeapon ") + weaponName);
	}
	void SpawnGibs(const kuVec3& dir, const char* damageDefName) override {
		kuProbe::Calls().push_back(std::string("SpawnGibs ") + GetName() + " dir=" + kuProbe::V(dir) +
		                           " def=" + damageDefName);
	}
	void RemoveInventoryItem(kuDict* item) override {
		// Only logs: the item stays in items, and a later FindInventoryItem still returns it. The
		// item must not be null, as its name is read here.
		kuProbe::Calls().push_back(std::string("RemoveItem ") + item->GetString("inv_name"));
	}
};

// A weapon that records the blood put on it.
class kuProbeWeapon : public kuWeapon {
public:
	CLASS_PROTOTYPE(kuProbeWeapon);
	void Spawn() {}
	void BloodSplat(float size) override {
		char text[64];
		// Cut at 63 characters, so a very long entity name would push the size out of the line.
		snprintf(text, sizeof(text), "BloodSplat %s %g", GetName(), size);
		kuProbe::Calls().push_back(text);
	}
};

// Each declaration names the base, then the class, and lists the events the class handles itself.
// Event_Activate comes with the macro in every probe class that uses it, but only kuProbeEntity
// and kuProbeActor map EV_Activate to it; another probe needs its own EVENT line before activation
// shows up in the log.
CLASS_DECLARATION(kuWeapon, kuProbeWeapon)
END_CLASS
CLASS_DECLARATION(kuEntity, kuProbeEntity)
EVENT(EV_Activate, kuProbeEntity::Event_Activate)
END_CLASS
CLASS_DECLARATION(kuActor, kuProbeActor)
EVENT(EV_Activate, kuProbeActor::Event_Activate)
EVENT(AI_SetState, kuProbeActor::Event_SetState)
END_CLASS
CLASS_DECLARATION(kuProjectile, kuProbeProjectile)
END_CLASS
CLASS_DECLARATION(kuAFAttachment, kuProbeAttachment)
END_CLASS
CLASS_DECLARATION(kuPlayer, kuProbePlayer)
EVENT(EV_Player_SelectWeapon, kuProbePlayer::Event_ProbeSelectWeapon)
END_CLASS

namespace kuProbe {

// A room world that records the debug primitives and decals, and answers the world trace and area
// connections the test sets.
class World : public kuRoomWorld {
public:
	std::vector<std::string> draws;  // bounds, text and arrows, in call order
	std::vector<int> groups;         // per area: areas of one group are connected for locations
	// Decides whether a trace from the first point to the second hits the world. Left empty, no
	// trace hits.
	std::function<bool(const kuVec3&, const kuVec3&)> worldHits;
	// ProjectDecalOntoWorld fills this by position, so the order of the fields has to match its
	// initializer. Winding and material name are held by value and outlast the call.
	struct decal_t {
		kuFixedWinding winding;
		kuVec3 projectionOrigin;
		bool parallel;
		float fadeDepth;
		std::string material;
		int startTime;
	};
	std::vector<decal_t> decals;
	std::vector<std::string> portals;  // SetPortalState calls
	int forcedArea = -2;               // the area every point is in, when not -2

	int PointInArea(const kuVec3& point) const override {
		// Because -2 means unset, a test can force -1 as well as any real area number.
		return forcedArea != -2 ? forcedArea : kuRoomWorld::PointInArea(point);
	}
	void SetPortalState(int portal, int blockingBits) override {
		portals.push_back(std::to_string(portal) + " " + std::to_string(blockingBits));
	}

	void DebugBounds(const kuVec4& color, const kuBounds& b, const kuVec3& org, const int lifetime) override {
		draws.push_back("bounds " + C(color) + " | " + V(b[0]) + " | " + V(b[1]) + " | " + V(org) + " | " +
		                std::to_string(lifetime));
	}
	void DrawTextA(const char* text, const kuVec3& origin, float scale, const kuVec4& color, const kuMat3&,
	               const int align, const int lifetime, bool depthTest) override {
		// Holds just the numbers; the text itself is joined as a std::string and so is not cut,
		// whatever its length. The axis is not recorded.
		char extra[64];
		snprintf(extra, sizeof(extra), " | %g | %d %d %d", scale, align, lifetime, depthTest ? 1 : 0);
		draws.push_back(std::string("text ") + text + " | " + V(origin) + " | " + C(color) + extra);
	}
	void DebugBox(const kuVec4& color, const kuBox& box, const int lifeTime) override {
		// The box's axis is left out, so two boxes differing only in rotation give the same line.
		draws.push_back("box " + C(color) + " | " + V(box.center) + " | " + V(box.extents) + " | " +
		                std::to_string(lifeTime));
	}
	void DebugArrow(const kuVec4& color, const kuVec3& start, const kuVec3& end, int size,
	                const int lifeTime) override {
		draws.push_back("arrow " + C(color) + " | " + V(start) + " | " + V(end) + " | " + std::to_string(size) + " | " +
		                std::to_string(lifeTime));
	}
	bool AreasAreConnected(int a, int b, portalConnection_t connection) override {
		// With groups {0, 0, 1}, areas 0 and 1 are connected and 0 and 2 are not. Area 3 has no
		// group and is connected to nothing, itself included. Other connection kinds get false
		// even within one group.
		if (connection != PORTAL_BLOCKS_LOCATION || a < 0 || b < 0 || a >= static_cast<int>(groups.size()) ||
		    b >= static_cast<int>(groups.size())) {
			return false;
		}
		return groups[a] == groups[b];
	}
	bool FastWorldTrace(modelTrace_s& result, const kuVec3& start, const kuVec3& end) const override {
		// The result is reset to a full-length trace and stays so on a hit: only the return value
		// tells a hit from a miss.
		result = modelTrace_s{};
		result.fraction = 1.0f;
		// Calling an empty std::function throws, hence the test before the call.
		return worldHits && worldHits(start, end);
	}
	void ProjectDecalOntoWorld(const kuFixedWinding& winding, const kuVec3& projectionOrigin, const bool parallel,
	                           const float fadeDepth, const kuMaterial* material, const int startTime) override {
		decals.push_back({winding, projectionOrigin, parallel, fadeDepth,
		                  material != nullptr ? material->GetName() : "<none>", startTime});
	}
};

// Records the collision debug calls and the sweeps, answering a sweep with the fraction a test sets.
class Collision : public kuRecording::CollisionModels {
public:
	std::vector<std::string> calls;
	// Applies to sweeps against models other than the trace model handle; those against the handle
	// are computed from the boxes.
	float sweepFraction = 1.0f;

	kuBounds trmBounds = bounds_zero;  // of the last trace model set up
	// The world model's bounds, for tests whose bodies fly further than the empty world's margin.
	bool worldHasBounds = false;
	kuBounds worldBounds = bounds_zero;
	bool GetModelBounds(int model, kuBounds& bounds) const override {
		// Model 0 is the world. When the answer is false, bounds is left as the caller had it.
		if (model != 0 || !worldHasBounds) {
			return false;
		}
		bounds = worldBounds;
		return true;
	}

	int SetupTrmModel(const kuTraceModel& trm, const kuMaterial*) override {
		// There is one slot and one handle: each setup replaces the last, so a sweep against the
		// handle meets the box set up most recently. Set up the model right before sweeping
		// against it.
		trmBounds = trm.bounds;
		return CM_TRACE_MODEL_HANDLE;
	}
	// The world's model records the sweep; a trace model set up for a clip model is hit as its box.
	void Translation(trace_s* results, const kuVec3& start, const kuVec3& end, const kuTraceModel* trm, const kuMat3&,
	                 int contentMask, int model, const kuVec3& modelOrigin, const kuMat3&) override {
		if (model == CM_TRACE_MODEL_HANDLE) {
			// No trace model means a point, swept as a box of zero size. This branch adds nothing
			// to calls, so that list shows only the other sweeps.
			const kuBounds moving = trm != nullptr ? trm->bounds : bounds_zero;
			SweepBox(results, start, end, moving, trmBounds.Translate(modelOrigin));
			return;
		}
		calls.push_back("Translation " + V(start) + " | " + V(end) + " | " +
		                (trm != nullptr ? V(trm->bounds[0]) + " " + V(trm->bounds[1]) : std::string("point")) + " | " +
		                std::to_string(contentMask) + " | " + std::to_string(model));
		// From (0 0 0) to (100 0 0) with sweepFraction 0.25 the end position is (25 0 0). Only
		// these two fields are written; the rest of results stays as the caller passed it.
		results->fraction = sweepFraction;
		results->endPos = start + (end - start) * sweepFraction;
	}
	void DrawModel(int model, const kuVec3& origin, const kuMat3&, const kuVec3& viewOrigin,
	               const float radius) override {
		// The radius is truncated to a whole number: 63.9 is logged as 63.
		calls.push_back("DrawModel " + std::to_string(model) + " | " + V(origin) + " | " + V(viewOrigin) + " | " +
		                std::to_string(static_cast<int>(radius)));
	}
	void DebugOutput(const kuVec3& origin) override { calls.push_back("DebugOutput " + V(origin)); }
	void ModelInfo(int model) override { calls.push_back("ModelInfo " + std::to_string(model)); }
	void ListModels() override { calls.push_back("ListModels"); }

	// Where a box of extent moving going from start to end first touches target.
	static void SweepBox(trace_s* results, const kuVec3& start, const kuVec3& end, const kuBounds& moving,
	                     const kuBounds& target) {
		// Starts from a miss, with fraction 1 and the end point reached, so that the early returns
		// below need to set nothing.
		memset(results, 0, sizeof(*results));
		results->fraction = 1.0f;
		results->endPos = end;
		// Growing the target by the moving box lets the sweep be solved for a single point. A
		// target spanning 50 to 60 on an axis and a mover of -5 to 5 give 45 to 65; a point at 45
		// is the mover's face touching 50.
		const kuBounds grown(target[0] - moving[1], target[1] - moving[0]);
		float enter = 0.0f;
		float leave = 1.0f;
		for (int i = 0; i < 3; i++) {
			const float d = end[i] - start[i];
			// No motion on this axis, and dividing by d would fail. The point has to lie between
			// the two faces already, edges included, or the boxes cannot meet.
			if (d == 0.0f) {
				if (start[i] < grown[0][i] || start[i] > grown[1][i]) {
					return;
				}
				continue;
			}
			// Fractions of the path at which the point crosses the two faces. Against 45 to 65,
			// going from 0 to 100 gives 0.45 and 0.65; going from 100 to 0 gives 0.55 and 0.35,
			// which the swap puts in order.
			float t0 = (grown[0][i] - start[i]) / d;
			float t1 = (grown[1][i] - start[i]) / d;
			if (t0 > t1) {
				std::swap(t0, t1);
			}
			// Keeps the latest entry and earliest exit over the axes. Starting from 0 and 1 limits
			// the hit to the path: going from 0 to 40 towards a face at 45 enters at 1.125, past
			// leave, and is a miss.
			enter = t0 > enter ? t0 : enter;
			leave = t1 < leave ? t1 : leave;
			// Strictly greater, so boxes that only graze at an edge still count as touching.
			if (enter > leave) {
				return;
			}
		}
		// A mover that starts inside the target has enter still at 0 and is stopped at its start.
		results->fraction = enter;
		results->endPos = start + (end - start) * enter;
		results->contact.type = CONTACT_TRM_VERTEX;
		// The position of the mover's origin at the touch, not a point on the target's surface.
		// Contact fields not set here stay zero from the memset.
		results->contact.point = results->endPos;
		results->contact.contents = CONTENTS_SOLID;
	}
};

// A navigation set that records what the game asks of it.
class AAS : public kuAAS {
public:
	// Starts each line this set logs, which tells several sets apart in the shared log.
	std::string label;
	// False makes Init and SetAreaState fail, GetSettings return null and AddObstacle return -1.
	// The calls are logged all the same.
	bool hasFile = true;
	// The handle the next obstacle gets: 0, 1, 2 and so on. Removing obstacles does not turn it
	// back, so a handle is not given out twice.
	int nextObstacle = 0;
	kuAASSettings settings;

	// In the initializers label means the parameter, which is moved into the member of the same
	// name.
	explicit AAS(std::string label, bool hasFile = true) : label(std::move(label)), hasFile(hasFile) {}
	bool Init(const kuStr&, unsigned int) override { return hasFile; }
	void Shutdown() override {}
	void Stats() const override {}
	const kuAASSettings* GetSettings() const override { return hasFile ? &settings : nullptr; }
	void Test(const kuVec3& origin) override { Calls().push_back(label + " Test " + V(origin)); }
	bool SetAreaState(const kuBounds& b, const int areaContents, bool disabled) override {
		Calls().push_back(label + " SetAreaState " + V(b[0]) + " " + V(b[1]) + " " + std::to_string(areaContents) +
		                  " " + std::to_string(disabled ? 1 : 0));
		return hasFile;
	}
	int AddObstacle(const kuBounds& b) override {
		Calls().push_back(label + " AddObstacle " + V(b[0]) + " " + V(b[1]));
		return hasFile ? nextObstacle++ : -1;
	}
	void RemoveObstacle(const int handle) override {
		Calls().push_back(label + " RemoveObstacle " + std::to_string(handle));
	}
	void RemoveAllObstacles() override { Calls().push_back(label + " RemoveAllObstacles"); }

	// the area and route queries answer as a set without a file
	int PointAreaNum(const kuVec3&) const override { return 0; }
	int PointReachableAreaNum(const kuVec3&, const kuBounds&, const int) const override { return 0; }
	int BoundsReachableAreaNum(const kuBounds&, const int) const override { return 0; }
	void PushPointIntoAreaNum(int, kuVec3&) const override {}
	kuVec3 AreaCenter(int) const override { return vec3_origin; }
	int AreaFlags(int) const override { return 0; }
	int AreaTravelFlags(int) const override { return 0; }
	// Reports a trace stopped at its start, having crossed no areas.
	bool Trace(aasTrace_s& trace, const kuVec3&, const kuVec3&) const override {
		trace.fraction = 0.0f;
		trace.lastAreaNum = trace.numAreas = 0;
		return true;
	}
	const kuPlane& GetPlane(int) const override {
		// Static because the method returns a reference, which must outlive the call.
		static const kuPlane zero(0.0f, 0.0f, 0.0f, 0.0f);
		return zero;
	}
	int GetWallEdges(int, const kuBounds&, int, int*, int) const override { return 0; }
	void SortWallEdges(int*, int) const override {}
	void GetEdgeVertexNumbers(int, int verts[2]) const override { verts[0] = verts[1] = 0; }
	void GetEdge(int, kuVec3& start, kuVec3& end) const override { start = end = vec3_origin; }
	int TravelTimeToGoalArea(int, const kuVec3&, int, int) const override { return 0; }
	bool RouteToGoalArea(int, const kuVec3, int, int, int& travelTime, const kuReachability** reach) const override {
		// Both outputs are set although no route is found, so a caller reading them gets zero and
		// null, not leftovers.
		travelTime = 0;
		*reach = nullptr;
		return false;
	}
	// Claims success without touching the path, so the caller's own path values stay in place.
	bool WalkPathToGoal(aasPath_s&, int, const kuVec3&, int, const kuVec3&, int) const override { return true; }
	bool WalkPathValid(int, const kuVec3&, int, const kuVec3& goal, int, kuVec3& endPos, int& endArea) const override {
		// Treats the straight way to the goal as clear and puts its end at the goal itself, in
		// area 0.
		endPos = goal;
		endArea = 0;
		return true;
	}
	bool FlyPathToGoal(aasPath_s&, int, const kuVec3&, int, const kuVec3&, int) const override { return true; }
	bool FlyPathValid(int, const kuVec3&, int, const kuVec3& goal, int, kuVec3& endPos, int& endArea) const override {
		endPos = goal;
		endArea = 0;
		return true;
	}
	void ShowWalkPath(const kuVec3&, int, const kuVec3&) const override {}
	void ShowFlyPath(const kuVec3&, int, const kuVec3&) const override {}
	bool FindNearestGoal(aasGoal_s&, int, const kuVec3, const kuVec3&, int, aasObstacle_s*, int,
	                     kuAASCallback&) const override {
		// Finds nothing, without asking the callback or writing to the goal.
		return false;
	}
};

}  // namespace kuProbe

#endif
