// Looking ahead before a monster acts: where a body walking or flying with a
// velocity would stop, and which launch direction takes a projectile to its
// target clear of obstacles.

#include <cmath>

#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/ai/AI.h"
#include "kulib/Lib.h"
#include "renderer/world/RenderWorld.h"

// PredictPath falls back on this when it has no navigation settings. It is an acceleration in
// units per second squared and points down z, in step with the fallback gravity directions there.
const kuVec3 DEFAULT_GRAVITY_VEC3(0.0f, 0.0f, -1066.0f);

namespace {

// solid, monsterclip and body
const int PREDICT_CLIP_MASK = 0x111;
// Leaves a sliding vector pointing slightly off the surface, so that rounding does not turn it
// back into the plane.
const float OVERCLIP = 1.001f;

// Common result for both kinds of trace PathTrace can run. After a trace that returned false, a
// fraction of 1 goes with a null blocker and a zero normal.
struct pathTrace_s {
	float fraction;
	kuVec3 endPos;
	kuVec3 normal;
	const kuEntity* blocker;
};

// Accepts a null entity or one without physics, so a prediction can run without a body.
const kuClipModel* ClipModelOf(const kuEntity* ent) {
	return ent != nullptr && ent->GetPhysics() != nullptr ? ent->GetPhysics()->GetClipModel() : nullptr;
}

kuMat3 AxisOf(const kuEntity* ent) {
	return ent != nullptr && ent->GetPhysics() != nullptr ? ent->GetPhysics()->GetAxis() : mat3_identity;
}

// The range check must come before the lookup, as the contact number may lie outside the entity
// table. A zeroed record holds entity 0, which is a valid slot; PathTrace therefore clears the
// blocker after a clear move.
const kuEntity* EntityOf(const trace_s& trace) {
	const int num = trace.contact.entityNum;
	return num >= 0 && num < MAX_GENTITIES ? gameLocal.entities[num] : nullptr;
}

// Removes the part of v along the plane normal, a little more when it points into the plane.
void ProjectOntoPlane(kuVec3& v, const kuVec3& normal) {
	float backoff = v * normal;
	// With v at -100 along the normal, backoff becomes -100.1 and v ends at +0.1. With v at +100
	// it becomes about 99.9 and again leaves about +0.1. Both branches thus leave a small motion
	// away from the surface.
	if (backoff < 0.0f) {
		backoff *= OVERCLIP;
	} else {
		backoff /= OVERCLIP;
	}
	v -= normal * backoff;
}

// One trace of a prediction; true when it ended the prediction with a stop event written into path.
bool PathTrace(const kuEntity* ent, const kuAAS* aas, const kuVec3& start, const kuVec3& end, int stopEvent,
               pathTrace_s& trace, predictedPath_s& path) {
	trace = pathTrace_s{0.0f, vec3_origin, vec3_origin, nullptr};
	trace_s clipTrace = {};
	// With navigation data the move is cut by the area trace first and then checked against
	// entities. Without it, one clip trace covers both, and no ledge or obstacle event can arise.
	if (aas != nullptr && aas->GetSettings() != nullptr) {
		aasTrace_s aasTrace;
		aasTrace.traceOutOfSolid = true;
		// Ledges and invalid areas are requested as blockers just when the caller wants those
		// events. Otherwise the prediction is meant to run on through them.
		if (stopEvent & PREDICT_STOP_LEDGE) {
			aasTrace.flags |= AREA_LEDGE;
		}
		if (stopEvent & PREDICT_STOP_OBSTACLE) {
			aasTrace.travelFlags |= TRAVEL_INVALID;
		}
		aas->Trace(aasTrace, start, end);

		clipTrace.fraction = 1.0f;
		clipTrace.endPos = aasTrace.endPos;
		// The entity trace goes no further than the navigation trace reached, so a hit here comes
		// first. It is reported as an ordinary collision, without a ledge or obstacle event.
		gameLocal.clip.TranslationEntities(clipTrace, start, aasTrace.endPos, ClipModelOf(ent), AxisOf(ent),
		                                   PREDICT_CLIP_MASK, ent);
		if (clipTrace.fraction < 1.0f) {
			trace.fraction = clipTrace.fraction;
			trace.endPos = clipTrace.endPos;
			trace.normal = clipTrace.contact.normal;
			trace.blocker = EntityOf(clipTrace);
			return false;
		}
		trace.fraction = aasTrace.fraction;
		trace.endPos = aasTrace.endPos;
		trace.normal = aas->GetPlane(aasTrace.planeNum).Normal();
		trace.blocker = gameLocal.world;

		if (aasTrace.fraction < 1.0f) {
			int event = 0;
			// The blocking area's flags tell a requested event from a plain wall. An area that is
			// both ledge and invalid counts as a ledge. With no match, the function returns false
			// and PredictPath slides or steps as usual.
			if ((stopEvent & PREDICT_STOP_LEDGE) && (aas->AreaFlags(aasTrace.blockingAreaNum) & AREA_LEDGE)) {
				event = PREDICT_STOP_LEDGE;
			} else if ((stopEvent & PREDICT_STOP_OBSTACLE) &&
			           (aas->AreaTravelFlags(aasTrace.blockingAreaNum) & TRAVEL_INVALID)) {
				event = PREDICT_STOP_OBSTACLE;
			}
			if (event != 0) {
				// Velocity and time are not written here; PredictPath has already stored the
				// values of the current frame in path.
				path.endPos = trace.endPos;
				path.endNormal = trace.normal;
				path.stopEvent = event;
				path.blocker = gameLocal.world;
				if (ai_debugMove.GetBool() && gameLocal.gameRenderWorld != nullptr) {
					gameLocal.gameRenderWorld->DebugLine(colorRed, start, aasTrace.endPos);
				}
				return true;
			}
		}
	} else {
		gameLocal.clip.Translation(clipTrace, start, end, ClipModelOf(ent), AxisOf(ent), PREDICT_CLIP_MASK, ent);
		trace.fraction = clipTrace.fraction;
		trace.endPos = clipTrace.endPos;
		trace.normal = clipTrace.contact.normal;
		trace.blocker = EntityOf(clipTrace);
	}
	if (trace.fraction >= 1.0f) {
		// nothing met: no surface either, whatever plane the navigation trace left in its record
		trace.blocker = nullptr;
		trace.normal.Zero();
	}
	return false;
}

}  // namespace

// Moves the body frame by frame under gravity. Within a frame it makes up to five slide passes,
// and a pass may lift the body over a low step before it slides along what it hit. Returns true
// when a requested event ended the move, with path describing that spot, and false when the full
// time ran out with stopEvent 0.
bool kuAI::PredictPath(const kuEntity* ent, const kuAAS* aas, const kuVec3& start, const kuVec3& velocity,
                       int totalTime, int frameTime, int stopEvent, predictedPath_s& path) {
	const kuAASSettings* settings = aas != nullptr ? aas->GetSettings() : nullptr;
	const kuVec3 gravity = settings != nullptr ? settings->gravity : DEFAULT_GRAVITY_VEC3;
	const kuVec3 gravityDir = settings != nullptr ? settings->gravityDir : kuVec3(0.0f, 0.0f, -1.0f);
	const kuVec3 invGravityDir = settings != nullptr ? settings->invGravityDir : kuVec3(0.0f, 0.0f, 1.0f);
	// The settings decide what can be climbed and stood on. The fallbacks allow steps of 14 units
	// and floors tilted up to about 45 degrees, since the cosine of 45.6 degrees is 0.7.
	const float maxStepHeight = settings != nullptr ? settings->maxStepHeight : 14.0f;
	const float minFloorCos = settings != nullptr ? settings->minFloorCos : 0.7f;

	path.endPos = start;
	path.endVelocity = velocity;
	path.endNormal.Zero();
	path.stopEvent = 0;
	path.endTime = 0;
	path.blocker = nullptr;

	kuVec3 curStart = start;
	kuVec3 curVelocity = velocity;
	// The starting velocity without its part along gravity. It is kept for the whole prediction to
	// detect a body turned back by what it hit.
	const kuVec3 startFlat = velocity - gravityDir * (velocity * gravityDir);
	// Rounds up so that a partial last frame is counted. For 1000 ms in frames of 300 ms this
	// gives (1000 + 299) / 300 = 4 frames, the last of them covering 100 ms.
	const int numFrames = frameTime > 0 ? (totalTime + frameTime - 1) / frameTime : totalTime - 1;
	pathTrace_s trace;

	for (int frame = 0; frame < numFrames; frame++) {
		const int curFrameTime = frame == numFrames - 1 ? totalTime - frame * frameTime : frameTime;
		kuVec3 delta = curVelocity * (static_cast<float>(curFrameTime) * 0.001f);
		// Stored before any trace, so an event reports the time and velocity at the start of its
		// frame. A stop in the third 100 ms frame gives endTime 200.
		path.endVelocity = curVelocity;
		path.endTime = frame * frameTime;

		int slide;
		for (slide = 0; slide < 5; slide++) {
			const kuVec3 lineStart = curStart;
			kuVec3 stepUp = vec3_origin;
			kuVec3 lastEnd = curStart;
			// The first try goes straight ahead. If it meets something too steep to stand on, the
			// body is raised, moved ahead again and lowered, and the result is kept only if that
			// gained ground on a floor.
			for (int step = 0; step < 3; step++) {
				if (PathTrace(ent, aas, curStart, curStart + delta, stopEvent, trace, path)) {
					return true;
				}
				if (step > 0) {
					// back down by what the step went up
					pathTrace_s down;
					if (PathTrace(ent, aas, trace.endPos, trace.endPos - stepUp, stopEvent, down, path)) {
						return true;
					}
					trace = down;
					// Squared distances from the start of the prediction are compared: if the
					// plain move got 10 units away (100), the step must reach at least 100.1. A
					// lowering trace that met nothing has a zero normal, which fails the floor
					// test under a positive minFloorCos.
					if ((lastEnd - start).LengthSqr() > (trace.endPos - start).LengthSqr() - 0.1f ||
					    (trace.normal * invGravityDir) < minFloorCos) {
						if (stopEvent & PREDICT_STOP_BLOCKED) {
							// The failed step is discarded and the body stays where the direct
							// move stopped. The normal and blocker in path still come from that
							// earlier hit, since they are updated further down.
							path.endPos = lastEnd;
							path.stopEvent = PREDICT_STOP_BLOCKED;
							if (ai_debugMove.GetBool() && gameLocal.gameRenderWorld != nullptr) {
								gameLocal.gameRenderWorld->DebugLine(colorRed, lineStart, lastEnd);
							}
							return true;
						}
						curStart = lastEnd;
						break;
					}
				}
				// Kept up to date on accepted and blocked moves alike, so a prediction that runs
				// its full time also reports the surface last met, or none after a clear move.
				path.endNormal = trace.normal;
				path.blocker = trace.blocker;
				// A clear move or contact with walkable ground is accepted as it stands; a steeper
				// surface is treated as a possible step.
				if (trace.fraction >= 1.0f || (trace.normal * invGravityDir) > minFloorCos) {
					curStart = trace.endPos;
					break;
				}
				lastEnd = trace.endPos;
				pathTrace_s up;
				if (PathTrace(ent, aas, curStart, curStart + invGravityDir * maxStepHeight, stopEvent, up, path)) {
					return true;
				}
				// A low ceiling can cut the lift short, so the later descent must match the height
				// gained: 14 units at fraction 0.5 gives 7.
				stepUp = invGravityDir * (maxStepHeight * up.fraction);
				curStart = up.endPos;
				if (step == 2) {
					trace = up;
				}
			}

			if (ai_debugMove.GetBool() && gameLocal.gameRenderWorld != nullptr) {
				gameLocal.gameRenderWorld->DebugLine(colorRed, lineStart, curStart);
			}
			if (trace.fraction >= 1.0f) {
				break;
			}
			// The displacement is bent for the next pass of this frame, the velocity for the
			// frames that follow. Changing one without the other would make the body push into the
			// surface again.
			ProjectOntoPlane(delta, trace.normal);
			ProjectOntoPlane(curVelocity, trace.normal);
			if (stopEvent & PREDICT_STOP_BLOCKED) {
				const kuVec3 curFlat = curVelocity - gravityDir * (curVelocity * gravityDir);
				// A negative product means the slide has turned the body against its original
				// heading, as in a tight corner. Purely vertical starts give a zero product and do
				// not trigger this.
				if (curFlat * startFlat < 0.0f) {
					path.endPos = curStart;
					path.stopEvent = PREDICT_STOP_BLOCKED;
					return true;
				}
			}
		}
		// Five passes without a clear move count as being stuck, but end the prediction only if
		// the caller asked for that event.
		if (slide == 5 && (stopEvent & PREDICT_STOP_BLOCKED)) {
			path.endPos = curStart;
			path.stopEvent = PREDICT_STOP_BLOCKED;
			return true;
		}
		curVelocity += gravity * (static_cast<float>(frameTime) * 0.001f);
	}

	path.endTime = totalTime;
	path.endVelocity = curVelocity;
	path.endPos = curStart;
	path.stopEvent = 0;
	return false;
}

// Solves for the launch angles that hit end at a fixed speed; gravity is signed, negative for
// down. The unknown p is one over the flight time squared, which makes the equation quadratic.
// With speed 1000, gravity -1000 and a level target 800 away, p is 1.25 or 0.3125: pitches of
// about 26.6 and 63.4 degrees, lasting about 0.89 and 1.79 seconds.
int Ballistics(const kuVec3& start, const kuVec3& end, float speed, float gravity, ballistics_s bal[2]) {
	const kuVec3 flat(end.x - start.x, end.y - start.y, 0.0f);
	const float x = flat.Length();
	const float y = end.z - start.z;
	const float a = 4.0f * y * y + 4.0f * x * x;
	const float b = -4.0f * speed * speed - 4.0f * y * gravity;
	const float c = gravity * gravity;
	const float d = b * b - 4.0f * a * c;
	// A negative d means the target is out of reach. A target exactly at the limit, such as 1000
	// units in the example above, gives d = 0 and is refused too. A zero a means start and end
	// coincide, and would divide by zero below.
	if (d <= 0.0f || a == 0.0f) {
		return 0;
	}
	const float sqrtD = sqrtf(d);
	const float roots[2] = {(-b + sqrtD) * 0.5f / a, (-b - sqrtD) * 0.5f / a};
	int n = 0;
	for (float p : roots) {
		// Such a root has no real flight time. Solutions are packed from the front, so the
		// returned count bounds the valid entries in bal.
		if (p <= 0.0f) {
			continue;
		}
		const float r = sqrtf(p);
		float pitch = atan2f(0.5f * (2.0f * y * p - gravity) / r, r * x);
		bal[n].flightTime = x / (cosf(pitch) * speed);
		pitch *= kuMath::M_RAD2DEG;
		while (pitch > 180.0f) {
			pitch -= 360.0f;
		}
		while (pitch <= -180.0f) {
			pitch += 360.0f;
		}
		bal[n].pitch = pitch;
		n++;
	}
	return n;
}

// Checks an arc by sweeping the clip model along two or four straight chords between points on it.
// Needs nonzero gravity and time, as both are divisors; the apex arithmetic expects negative
// gravity.
bool kuAI::TestTrajectory(const kuVec3& start, const kuVec3& end, float zVel, float gravity, float time,
                          float max_height, const kuClipModel* clip, int clipmask, const kuEntity* ignore,
                          const kuEntity* targetEntity, int drawtime) {
	const float apexTime = zVel / gravity;
	const float apexHeight = start.z - 0.5f * gravity * apexTime * apexTime;
	const float under = (apexHeight - end.z) / (0.5f * -gravity);
	// Time to fall from the apex to the target's height. For zVel 500, gravity -1000 and a level
	// target, the apex is 125 up and the fall takes 0.5 s. Of a 1 s flight, the points at 0.25,
	// 0.5 and 0.75 s are then sampled.
	const float fallTime = under > 0.0f ? sqrtf(under) : 0.0f;

	auto pointAt = [&](float t) {
		const kuVec3 flat = start + (end - start) * (t / time);
		return kuVec3(flat.x, flat.y, start.z + t * zVel + 0.5f * gravity * t * t);
	};
	kuVec3 points[5];
	int numPoints = 0;
	points[numPoints++] = start;
	if (fallTime < time) {
		points[numPoints++] = pointAt((time - fallTime) * 0.5f);
		points[numPoints++] = pointAt(time - fallTime);
		points[numPoints++] = pointAt(time - fallTime * 0.5f);
	} else {
		// The body is already descending at launch, so there is no peak to catch and one midpoint
		// is enough.
		points[numPoints++] = pointAt(time * 0.5f);
	}
	points[numPoints++] = end;

	kuRenderWorld* rw = gameLocal.gameRenderWorld;
	if (drawtime != 0 && rw != nullptr) {
		for (int i = 0; i < numPoints - 1; i++) {
			rw->DebugLine(colorRed, points[i], points[i + 1], drawtime);
		}
	}
	for (int i = 0; i < numPoints - 1; i++) {
		// Compares world heights at the sampled points, leaving out the target itself. It comes
		// before the sweeps, so an arc that is too high costs no traces.
		if (points[i].z > max_height) {
			return false;
		}
	}

	bool result = true;
	trace_s trace = {};
	trace.endPos = start;
	for (int i = 0; i < numPoints - 1; i++) {
		gameLocal.clip.Translation(trace, points[i], points[i + 1], clip, mat3_identity, clipmask, ignore);
		if (trace.fraction < 1.0f) {
			// The first thing hit decides: reaching the target early is a success, anything else
			// blocks the arc.
			result = gameLocal.GetTraceEntity(trace) == targetEntity;
			break;
		}
	}
	if (drawtime != 0 && rw != nullptr) {
		const kuBounds box = clip != nullptr ? clip->GetBounds().Expand(1.0f) : kuBounds(vec3_origin).Expand(1.0f);
		rw->DebugBounds(result ? colorGreen : colorYellow, box, trace.endPos, drawtime);
	}
	return result;
}

// Tries the cheap cases first, then up to two arcs from Ballistics, each checked by
// TestTrajectory. Except for a null target, aimDir is set even on failure, so the caller still has
// a direction to use.
bool kuAI::PredictTrajectory(const kuVec3& firePos, const kuVec3& target, float projectileSpeed,
                             const kuVec3& projGravity, const kuClipModel* clip, int clipmask, float max_height,
                             const kuEntity* ignore, const kuEntity* targetEntity, int drawtime, kuVec3& aimDir) {
	if (targetEntity == nullptr) {
		return false;
	}
	kuVec3 straight = target - firePos;
	straight.Normalize();
	const kuBounds clipBounds = clip != nullptr ? clip->GetBounds() : kuBounds(vec3_origin);
	// The target already overlaps the projectile's box at the muzzle, so it counts as hit without
	// a trace.
	if (targetEntity->GetPhysics() != nullptr &&
	    targetEntity->GetPhysics()->GetAbsBounds().IntersectsBounds(clipBounds.Translate(firePos))) {
		aimDir = straight;
		return true;
	}
	kuRenderWorld* rw = gameLocal.gameRenderWorld;
	// Without speed or gravity there is no arc to solve, and a straight sweep decides.
	if (projectileSpeed <= 0.0f || projGravity == vec3_origin) {
		aimDir = straight;
		trace_s trace = {};
		gameLocal.clip.Translation(trace, firePos, target, clip, mat3_identity, clipmask, ignore);
		const bool clear = trace.fraction >= 1.0f || gameLocal.GetTraceEntity(trace) == targetEntity;
		if (drawtime != 0 && rw != nullptr) {
			rw->DebugLine(colorRed, firePos, target, drawtime);
			rw->DebugBounds(clear ? colorGreen : colorYellow, clipBounds.Expand(1.0f), trace.endPos, drawtime);
		}
		return clear;
	}

	ballistics_s bal[2];
	const int n = Ballistics(firePos, target, projectileSpeed, projGravity.z, bal);
	if (n == 0) {
		aimDir = straight;
		return false;
	}
	// Puts the lower pitch first, so the flatter arc is preferred and the lob is tried if that one
	// is blocked.
	if (n == 2 && bal[1].pitch < bal[0].pitch) {
		const ballistics_s swap = bal[0];
		bal[0] = bal[1];
		bal[1] = swap;
	}
	kuVec3 flat(target.x - firePos.x, target.y - firePos.y, 0.0f);
	flat.Normalize();
	kuVec3 firstDir;
	for (int i = 0; i < n; i++) {
		const float pitch = bal[i].pitch * kuMath::M_DEG2RAD;
		kuVec3 dir = flat * cosf(pitch);
		dir.z = sinf(pitch);
		// Remembers the flatter arc as the direction to return if none is clear.
		if (i == 0) {
			firstDir = dir;
		}
		if (ai_debugTrajectory.GetBool() && rw != nullptr) {
			const float step = bal[i].flightTime / 100.0f;
			kuVec3 pos = firePos;
			kuVec3 vel = dir * projectileSpeed;
			for (int j = 1; j < 100; j++) {
				const kuVec3 last = pos;
				pos += vel * step;
				vel += projGravity * step;
				rw->DebugLine(colorCyan, last, pos, drawtime);
			}
		}
		if (TestTrajectory(firePos, target, projectileSpeed * dir.z, projGravity.z, bal[i].flightTime,
		                   firePos.z + max_height, clip, clipmask, ignore, targetEntity, drawtime)) {
			aimDir = dir;
			return true;
		}
	}
	aimDir = firstDir;
	return false;
}
