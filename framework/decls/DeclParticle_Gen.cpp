// Particle generation: one particle of one stage into vertices, and the
// bounds a stage's particles can reach. Deterministic: everything follows from
// the stage, the generation record and the generator state it carries.

#include <cstring>

#include "framework/Common.h"
#include "framework/decls/DeclParticle.h"
#include "kulib/math/Math.h"
#include "renderer/world/RenderWorld.h"

namespace {

// Trails longer than this would ask the caller for more vertices than an int counts.
const int MAX_TRAIL_SEGMENTS = 1 << 20;
// A stage living longer than this many 16 ms steps is sampled more coarsely, so bounds stay cheap.
const int MAX_BOUNDS_SAMPLES = 1 << 16;

// In [-1, 1).
float CRandom(kuRandom& random) {
	return 2.0f * (random.RandomFloat() - 0.5f);
}

// A spawn factor: drawn when the shape is random, else 1 (every particle on the same point).
float ShapeFactor(const kuParticleStage& stage, kuRandom& random) {
	// No draw is made for a fixed shape, so this flag also changes which random numbers the later
	// direction and speed steps receive.
	return stage.randomDistribution ? CRandom(random) : 1.0f;
}

// The factor that brings a vector to length 1. For a length near zero it returns a large finite
// number instead of dividing by zero, so a zero vector stays zero after the multiplication.
float ScaleToUnit(float lengthSqr) {
	return lengthSqr > kuMath::FLT_SMALLEST_NON_DENORMAL ? 1.0f / sqrtf(lengthSqr) : 1e30f;
}

// A vector of the view (or of the world) in the render entity's space.
kuVec3 IntoEntity(const kuVec3& v, const kuMat3& entityAxis) {
	// Dot products with the axis rows, which undo the entity's rotation as long as those rows are
	// perpendicular unit vectors.
	return kuVec3(v * entityAxis[0], v * entityAxis[1], v * entityAxis[2]);
}

// Both ends of the aimed count agree: a negative count is no trail, a huge one is cut.
int TrailSegments(const kuParticleStage& stage) {
	const int n = ParticleTruncate(stage.orientationArgs[0]);
	return n < 0 ? 0 : (n > MAX_TRAIL_SEGMENTS ? MAX_TRAIL_SEGMENTS : n);
}

// Truncated toward zero into 0 .. 255; not-a-number is 0.
byte ToByte(float value) {
	if (!(value > 0.0f)) {
		return 0;
	}
	return value >= 255.0f ? 255 : (byte)(int)value;
}

}  // namespace

// Callers size their vertex buffer from this, so it must match what CreateParticle writes. An
// aimed stage with 3 segments and an animation gives (3 + 1) * 2 = 8 quads, or 32 vertices.
int kuParticleStage::NumQuadsPerParticle() const {
	int quads = 1;
	if (orientation == ORIENTATION_AIMED) {
		quads = TrailSegments(*this) + 1;
	}
	if (animationFrames > 1) {
		quads *= 2;
	}
	return quads;
}

// The first four vertices serve as a template: colours and texture coordinates go there, and
// ParticleVerts copies them to further trail quads. That is why only four are cleared.
int kuParticleStage::CreateParticle(particleGen_t* g, kuDrawVert* verts) const {
	for (int i = 0; i < 4; i++) {
		verts[i].Clear();
	}
	ParticleColors(g, verts);
	// fully faded: nothing drawn and no draw made
	if (verts[0].color[0] == 0 && verts[0].color[1] == 0 && verts[0].color[2] == 0 && verts[0].color[3] == 0) {
		return 0;
	}
	// The order matters. ParticleOrigin draws from g->random before ParticleVerts does, so
	// swapping them would change every particle's look. Texture coordinates must be in place
	// before ParticleVerts, which copies them along a trail.
	kuVec3 origin;
	ParticleOrigin(g, origin);
	ParticleTexCoords(g, verts);
	const int numVerts = ParticleVerts(g, origin, verts);

	if (animationFrames <= 1) {
		return numVerts;
	}
	// the next frame, blended in over the same quads
	const float width = 1.0f / (float)animationFrames;
	// Set by ParticleTexCoords above. With a blend of 0.25 a colour of 200 becomes 50 on the next
	// frame and 150 on the current one.
	const float blend = g->frameBlend;
	for (int i = 0; i < numVerts; i++) {
		// The second set sits directly behind the first and is copied before the current vertex is
		// dimmed.
		kuDrawVert& next = verts[numVerts + i];
		next = verts[i];
		next.SetTexCoord(next.GetTexCoordS() + width, next.GetTexCoordT());
		for (int c = 0; c < 4; c++) {
			next.color[c] = ToByte((float)next.color[c] * blend);
			verts[i].color[c] = ToByte((float)verts[i].color[c] * (1.0f - blend));
		}
	}
	return numVerts * 2;
}

void kuParticleStage::ParticleColors(particleGen_t* g, kuDrawVert* verts) const {
	float fade = 1.0f;
	const float frac = g->frac;
	// A fadeIn of 0 never gets here, as frac is not negative, so there is no division by zero;
	// fadeOut works the same way at the other end. With fadeIn 0.2 and frac 0.05 the fade is 0.25.
	// Where both ranges overlap the factors multiply.
	if (frac < fadeIn) {
		fade = frac / fadeIn;
	}
	if (1.0f - frac < fadeOut) {
		fade *= (1.0f - frac) / fadeOut;
	}
	if (fadeIndex != 0.0f) {
		// Later particles of a cycle are fainter: with count 10, index 8 and fadeIndex 0.5,
		// indexFrac is 0.2 and the fade is scaled by 0.4.
		const float indexFrac = ((float)count - (float)g->index) / (float)count;  // no int overflow
		if (indexFrac < fadeIndex) {
			fade *= indexFrac / fadeIndex;
		}
	}
	for (int c = 0; c < 4; c++) {
		const float base = entityColor ? g->renderEntity->materialParms[c] : color[c];
		// At fade 1 this is the base colour, at fade 0 the fadeColor.
		const byte value = ToByte((base * fade + fadeColor[c] * (1.0f - fade)) * 255.0f);
		for (int v = 0; v < 4; v++) {
			verts[v].color[c] = value;
		}
	}
}

// Frames lie side by side along S. With 4 frames, no rate and frac 0.6, frame is 2.4: S runs from
// 0.5 to 0.75 and frameBlend is 0.4. With a rate, the frame follows age in seconds instead of the
// life fraction.
void kuParticleStage::ParticleTexCoords(particleGen_t* g, kuDrawVert* verts) const {
	float s = 0.0f;
	float width = 1.0f;
	if (animationFrames > 1) {
		width = 1.0f / (float)animationFrames;
		const float frame = animationRate != 0.0f ? g->age * animationRate : g->frac * (float)animationFrames;
		const int whole = ParticleTruncate(frame);
		g->frameBlend = frame - (float)whole;
		s = width * (float)whole;
	}
	verts[0].SetTexCoord(s, 0.0f);
	verts[1].SetTexCoord(s + width, 0.0f);
	verts[2].SetTexCoord(s, 1.0f);
	verts[3].SetTexCoord(s + width, 1.0f);
}

// The position is computed directly from age, frac and the random draws, with nothing carried over
// from an earlier frame. The same generator state therefore gives the same spawn point and path at
// any age, which the trails in ParticleVerts depend on. Draws must not be made to depend on age.
void kuParticleStage::ParticleOrigin(particleGen_t* g, kuVec3& origin) const {
	kuRandom& random = g->random;
	kuVec3 p(0.0f, 0.0f, 0.0f);
	if (customPathType == CUSTOMPATH_STANDARD) {
		switch (distribution) {
			case DISTRIBUTION_RECT:
				p.x = ShapeFactor(*this, random) * distributionArgs[0];
				p.y = ShapeFactor(*this, random) * distributionArgs[1];
				p.z = ShapeFactor(*this, random) * distributionArgs[2];
				break;
			case DISTRIBUTION_CYLINDER: {
				const float a = ShapeFactor(*this, random) * kuMath::TWO_PI;
				// Sine goes to x and cosine to y, so the fixed shape, with its full turn, sits at
				// x 0, y 1.
				kuMath::SinCos(a, p.x, p.y);
				p.z = ShapeFactor(*this, random);
				const float ring = distributionArgs[3];
				const float lengthSqr = p.x * p.x + p.y * p.y;
				if (ring > 0.0f && lengthSqr < ring * ring) {
					const float d = sqrtf(lengthSqr) / ring;
					const float scale = (ring + d * (1.0f - ring)) / d;
					p.x *= scale;
					p.y *= scale;
				}
				p.x *= distributionArgs[0];
				p.y *= distributionArgs[1];
				p.z *= distributionArgs[2];
				break;
			}
			case DISTRIBUTION_SPHERE: {
				float lengthSqr;
				if (randomDistribution) {
					// Points of the cube outside the unit sphere are thrown away, which keeps the
					// spread even. The number of draws therefore varies from particle to particle.
					do {
						p.x = CRandom(random);
						p.y = CRandom(random);
						p.z = CRandom(random);
						lengthSqr = p.LengthSqr();
					} while (lengthSqr > 1.0f);
				} else {
					p.Set(1.0f, 1.0f, 1.0f);
					lengthSqr = 3.0f;
				}
				const float ring = distributionArgs[3];
				if (ring > 0.0f && lengthSqr < ring * ring) {
					const float d = sqrtf(lengthSqr) / ring;
					p *= (ring + d * (1.0f - ring)) / d;
				}
				p.x *= distributionArgs[0];
				p.y *= distributionArgs[1];
				p.z *= distributionArgs[2];
				break;
			}
			default:
				p.Set(0.0f, 0.0f, 0.0f);
				break;
		}
		// Added before the direction is chosen, so outward means away from the emitter origin and
		// not from the centre of the shape.
		p += offset;

		kuVec3 dir;
		switch (direction) {
			case DIRECTION_CONE: {
				// The angle from the z axis is at most directionArgs[0] degrees and the second
				// angle turns it around z. An argument of 0 sends every particle straight along z.
				const float a1 = CRandom(random) * directionArgs[0] * 0.017453292f;
				const float a2 = CRandom(random) * kuMath::PI;
				float s1, c1, s2, c2;
				kuMath::SinCos(a1, s1, c1);
				kuMath::SinCos(a2, s2, c2);
				dir.Set(s1 * c2, s1 * s2, c1);
				break;
			}
			case DIRECTION_OUTWARD:
				dir = p * ScaleToUnit(p.LengthSqr());
				// Added after scaling to unit length and not rescaled, so the bias changes the
				// speed as well as the direction.
				dir.z += directionArgs[0];
				break;
			default:
				dir.Set(0.0f, 0.0f, 0.0f);
				break;
		}
		// Integrate counts in lives, and time turns that into seconds: a constant speed of 20 at
		// frac 0.5 of a 2 second life gives 10 * 2 = 20 units.
		p += dir * (speed.Integrate(g->frac, random) * time);
	} else {
		const float* args = customPathArgs;
		switch (customPathType) {
			case CUSTOMPATH_HELIX: {
				// Both factors lie in [-1, 1), so particles turn either way and rise or sink, each
				// at its own rate.
				const float q1 = CRandom(random);
				const float q2 = CRandom(random);
				const float a = random.RandomFloat() * kuMath::TWO_PI + args[3] * q1 * g->age;
				float s, c;
				kuMath::SinCos(a, s, c);
				p.x = c * args[0];
				p.y = s * args[1];
				p.z = random.RandomFloat() * args[2] + args[4] * q2 * g->age;
				break;
			}
			case CUSTOMPATH_FLIES: {
				float q1 = CRandom(random);
				// Negative and small draws all become 0.4, so no particle stands still or turns
				// against the others.
				q1 = q1 < 0.4f ? 0.4f : (q1 > 1.0f ? 1.0f : q1);
				// Removing this draw would shift the two start angles below and move every
				// particle of such stages.
				CRandom(random);  // drawn and not used
				const float a1 = random.RandomFloat() * kuMath::TWO_PI + args[0] * q1 * g->age;
				const float a2 = random.RandomFloat() * kuMath::TWO_PI + args[1] * q1 * g->age;
				float s1, c1, s2, c2;
				kuMath::SinCos(a1, s1, c1);
				kuMath::SinCos(a2, s2, c2);
				// Two angles give a point on the unit sphere, which args[2] scales to the wanted
				// radius.
				p.Set(c1 * c2, s1 * c2, -s2);
				p *= args[2];
				break;
			}
			case CUSTOMPATH_ORBIT: {
				const float a = random.RandomFloat() * kuMath::TWO_PI + args[1] * g->age;
				float s, c;
				kuMath::SinCos(a, s, c);
				p.Set(c * args[0], s * args[0], 0.0f);
				p.ProjectSelfOntoSphere(args[0]);
				break;
			}
			case CUSTOMPATH_DRIP:
				p.Set(0.0f, 0.0f, -(g->age * args[0]));
				break;
			default:
				common->Error("kuParticleStage::ParticleOrigin: bad customPathType");
		}
		p += offset;
	}

	// into the emitter's frame, then gravity
	origin = p.x * g->axis[0] + p.y * g->axis[1] + p.z * g->axis[2] + g->origin;
	const float ageSqr = g->age * g->age;
	// Gravity comes after the emitter axis, so turning the emitter does not turn the fall. Without
	// gravityWorld it pulls along the render entity's own z, otherwise along the world's. The drop
	// is gravity * age squared: 10 after 2 seconds is 40 units.
	if (!gravityWorld) {
		origin.z -= gravity * ageSqr;
	} else {
		const kuVec3 down = IntoEntity(kuVec3(0.0f, 0.0f, -gravity), g->renderEntity->axis);
		origin += down * ageSqr;
	}
}

int kuParticleStage::ParticleVerts(particleGen_t* g, const kuVec3 origin, kuDrawVert* verts) const {
	const float sz = size.Eval(g->frac, g->random);
	const float asp = aspect.Eval(g->frac, g->random);

	if (orientation == ORIENTATION_AIMED) {
		const int n = TrailSegments(*this);
		const float trailTime = orientationArgs[1] != 0.0f ? orientationArgs[1] : 0.5f;
		const float height = 1.0f / (float)(n + 1);
		// The loop below rewinds the generator and the clock for each trail point; these copies
		// put the record back afterwards.
		const kuRandom entryRandom = g->random;
		const float entryFrac = g->frac;
		const float entryAge = g->age;
		const kuVec3 forward = IntoEntity(g->renderView->viewAxis[0], g->renderEntity->axis);

		kuVec3 step = origin;
		kuVec3 previousLeft;
		float t = 0.0f;
		for (int i = 0; i <= n; i++) {
			// Back to the starting state, so ParticleOrigin repeats the same spawn point and
			// direction and only the age differs. startRandom must be the state from before the
			// particle's first draw.
			g->random = g->startRandom;
			// With 3 segments and a trailTime of 0.5 the points lie 0.125, 0.25, 0.375 and 0.5
			// seconds back.
			g->age = entryAge - (float)(i + 1) * trailTime / (float)(n + 1);
			g->frac = g->age / time;
			kuVec3 old;
			ParticleOrigin(g, old);

			kuVec3 up = step - old;
			// Takes out the part of the motion along the view, so the quad's width is measured
			// across the screen. A particle that has not moved leaves a zero vector and a quad
			// without width.
			up -= (up * forward) * forward;
			up *= ScaleToUnit(up.LengthSqr());
			const kuVec3 left = up.Cross(forward) * sz;
			// The near edge reuses the far edge of the quad before, so the trail has no gaps where
			// it bends.
			const kuVec3 stepLeft = i == 0 ? left : previousLeft;

			kuDrawVert* quad = verts + 4 * i;
			for (int v = 0; v < 4; v++) {
				quad[v] = verts[v];
			}
			quad[0].xyz = step - stepLeft;
			quad[1].xyz = step + stepLeft;
			quad[2].xyz = old - left;
			quad[3].xyz = old + left;
			// S stays as the template has it, while T runs from 0 to 1 once over the whole trail,
			// not once per quad.
			for (int v = 0; v < 4; v++) {
				quad[v].SetTexCoord(quad[v].GetTexCoordS(), v < 2 ? t : t + height);
			}
			t += height;
			step = old;
			previousLeft = left;
		}
		g->random = entryRandom;
		g->frac = entryFrac;
		g->age = entryAge;
		return 4 * (n + 1);
	}

	// Since 0 means random, a fixed upright quad needs an angle of 360.
	float degrees = angle != 0.0f ? angle : g->random.RandomFloat() * 360.0f;
	const float move = rotation.Integrate(g->frac, g->random) * time;
	// Odd and even particles spin in opposite directions.
	degrees = (g->index & 1) ? degrees + move : degrees - move;
	float s, c;
	kuMath::SinCos(degrees / 180.0f * kuMath::PI, s, c);

	kuVec3 left;
	kuVec3 up;
	switch (orientation) {
		case ORIENTATION_X:
			left.Set(0.0f, c, s);
			up.Set(0.0f, -s, c);
			break;
		case ORIENTATION_Y:
			left.Set(c, 0.0f, s);
			up.Set(-s, 0.0f, c);
			break;
		case ORIENTATION_Z:
			left.Set(s, c, 0.0f);
			up.Set(c, -s, 0.0f);
			break;
		// Any other orientation value also faces the view.
		default: {
			const kuVec3 entityLeft = IntoEntity(g->renderView->viewAxis[1], g->renderEntity->axis);
			const kuVec3 entityUp = IntoEntity(g->renderView->viewAxis[2], g->renderEntity->axis);
			left = entityLeft * c + entityUp * s;
			up = entityUp * c - entityLeft * s;
			break;
		}
	}
	// Size is half the width: size 4 with aspect 2 gives a quad 8 wide and 16 high. Aspect affects
	// only the height.
	left *= sz;
	up *= sz * asp;
	verts[0].xyz = origin - left + up;
	verts[1].xyz = origin + left + up;
	verts[2].xyz = origin - left - up;
	verts[3].xyz = origin + left - up;
	return 4;
}

// Runs ParticleOrigin over one life with identity axes, so the box is relative to the emitter,
// then widens it by the quad size.
void kuDeclParticle::GetStageBounds(kuParticleStage* stage) {
	stage->bounds.Clear();

	renderEntity_s entity;
	memset(&entity, 0, sizeof(entity));
	entity.axis = mat3_identity;
	renderView_s view;
	memset(&view, 0, sizeof(view));
	view.viewAxis = mat3_identity;

	particleGen_t g;
	g.index = 0;
	g.frac = 0.0f;
	g.age = 0.0f;
	g.frameBlend = 0.0f;
	g.renderEntity = &entity;
	g.renderView = &view;
	g.origin.Set(0.0f, 0.0f, 0.0f);
	g.axis = mat3_identity;
	g.random.SetSeed(0);
	g.startRandom.SetSeed(0);

	const int lifeMs = ParticleTruncate(stage->time * 1000.0f);
	// A 2 second life takes 125 samples of 16 ms. At 2,000,000 seconds the step grows to 30518 ms,
	// which keeps the loop near 65536 rounds.
	const int64_t stepMs = lifeMs / 16 > MAX_BOUNDS_SAMPLES ? lifeMs / MAX_BOUNDS_SAMPLES + 1 : 16;
	for (int64_t ms = 0; ms < lifeMs; ms += stepMs) {
		// A last step that would overrun the life is moved to its final millisecond: for 1000 ms
		// the sample at 992 becomes 999.
		const int64_t sampleMs = ms + stepMs > lifeMs ? lifeMs - 1 : ms;
		g.frac = (float)sampleMs / (stage->time * 1000.0f);
		g.age = (float)sampleMs * 0.001f;
		kuVec3 origin;
		// The generator is not reset between samples, so each one tries another random spawn point
		// and direction as well as another age.
		stage->ParticleOrigin(&g, origin);
		stage->bounds.AddPoint(origin);
	}

	float maxSize = 0.0f;
	for (int i = 0; i <= 64; i++) {
		const float f = (float)i / 64.0f;
		float s = stage->size.Eval(f, g.random);
		const float a = stage->aspect.Eval(f, g.random);
		// Only an aspect above 1 makes the height the larger extent; below that the width already
		// covers it.
		if (a > 1.0f) {
			s *= a;
		}
		if (s > maxSize) {
			maxSize = s;
		}
	}
	stage->bounds.ExpandSelf(maxSize + 8.0f + stage->boundsExpansion);
}
