// Debug shapes of the render world, built from lines. Every line goes through the world's own DebugLine, so a
// world that replaces DebugLine receives the shapes too. Game thread only, one thread at a time.

#include "kulib/Lib.h"
#include "kulib/geometry/Box.h"
#include "kulib/geometry/Sphere.h"
#include "kulib/geometry/Winding.h"
#include "kulib/math/Math.h"
#include "renderer/RenderLocal.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

// Arrow-head rotation, rebuilt when r_debugArrowStep changes.
const int MAX_ARROW_STEPS = 40;
// Entry k holds the cosine (arrowSin: the sine) of k steps of arrowStep degrees, followed by one
// closing entry equal to the first. The smallest step that gets here, 11, fills entries 0 to 32
// for 0 to 352 degrees and closes at 33.
float arrowCos[MAX_ARROW_STEPS];
float arrowSin[MAX_ARROW_STEPS];
// Zero matches no step that DebugArrow lets through, so the first arrow with a head builds the
// tables.
int arrowStep = 0;

// Normalised by the library's rule: a vector too short to normalise becomes 1e30 times itself.
kuVec3 Normalized(const kuVec3& v) {
	// A zero vector stays zero, so an arrow or cone of no length still gets finite points.
	return v * kuMath::InvSqrt(v.LengthSqr());
}

// A unit vector across dir in the xy plane, (1, 0, 0) when dir is vertical.
kuVec3 AcrossInXY(const kuVec3& dir) {
	const float xy = dir.x * dir.x + dir.y * dir.y;
	if (xy == 0.0f) {
		return kuVec3(1.0f, 0.0f, 0.0f);
	}
	// A quarter turn of the xy part, scaled to length one: (3, 4, 5) gives (-0.8, 0.6, 0).
	return kuVec3(-dir.y, dir.x, 0.0f) * kuMath::InvSqrt(xy);
}

// The three-line-per-edge walk of eight corners: 0..3 one face, 4..7 the other.
template <typename Line>
void DrawCorners(const kuVec3 v[8], Line line) {
	for (int k = 0; k < 4; k++) {
		// The mask wraps corner 3 back to corner 0, which closes each face; four rounds of three
		// lines make the twelve edges.
		line(v[k], v[(k + 1) & 3]);
		line(v[4 + k], v[4 + ((k + 1) & 3)]);
		line(v[k], v[4 + k]);
	}
}

}  // namespace

void kuRenderWorldLocal::DebugArrow(const kuVec4& color, const kuVec3& start, const kuVec3& end, int size,
                                    const int lifeTime) {
	DebugLine(color, start, end, lifeTime);
	const int step = r_debugArrowStep.GetInteger();
	// At 10 or below only the shaft is drawn. This also keeps the step positive, without which the
	// loops over a would not advance.
	if (step <= 10) {
		return;
	}
	if (step != arrowStep) {
		arrowStep = step;
		int k = 0;
		for (int a = 0; a < 360 && k < MAX_ARROW_STEPS - 1; a += arrowStep, k++) {
			arrowCos[k] = kuMath::Cos16((float)a * kuMath::M_DEG2RAD);
			arrowSin[k] = kuMath::Sin16((float)a * kuMath::M_DEG2RAD);
		}
		// The closing entry lets headPoint(k + 1) be read for the last spoke and brings the ring
		// back to its start.
		arrowCos[k] = arrowCos[0];
		arrowSin[k] = arrowSin[0];
	}
	const kuVec3 forward = Normalized(end - start);
	const kuVec3 right = AcrossInXY(forward);
	const kuVec3 up = right.Cross(forward);
	const float half = 0.5f * (float)size;
	auto headPoint = [&](int k) {
		// The head's base is a circle of radius size / 2 lying size behind the tip: size 2 puts a
		// circle of radius 1 two units back from end.
		return end - forward * (float)size + right * (half * arrowCos[k]) + up * (half * arrowSin[k]);
	};
	// The bounds must match those of the loop that fills the tables, or entries from an earlier
	// step would be drawn.
	for (int k = 0, a = 0; a < 360 && k < MAX_ARROW_STEPS - 1; a += arrowStep, k++) {
		const kuVec3 head = headPoint(k);
		DebugLine(color, head, end, lifeTime);
		DebugLine(color, head, headPoint(k + 1), lifeTime);
	}
}

void kuRenderWorldLocal::DebugWinding(const kuVec4& color, const kuWinding& w, const kuVec3& origin, const kuMat3& axis,
                                      const int lifeTime, const bool depthTest) {
	// One point has no edge, and an empty winding would make the code below ask for point -1.
	if (w.GetNumPoints() < 2) {
		return;
	}
	auto placed = [&](int i) { return origin + axis[0] * w[i].x + axis[1] * w[i].y + axis[2] * w[i].z; };
	// Starting from the last point makes the first line the closing edge.
	kuVec3 last = placed(w.GetNumPoints() - 1);
	for (int i = 0; i < w.GetNumPoints(); i++) {
		const kuVec3 point = placed(i);
		DebugLine(color, last, point, lifeTime, depthTest);
		last = point;
	}
}

void kuRenderWorldLocal::DebugCircle(const kuVec4& color, const kuVec3& origin, const kuVec3& dir, const float radius,
                                     const int numSteps, const int lifeTime, const bool depthTest) {
	if (numSteps < 1) {
		return;
	}
	const kuVec3 d = dir;
	kuVec3 left, up;
	if (kuMath::Fabs(d.z) > 0.7f) {
		const float l = d.y * d.y + d.z * d.z;
		const float s = kuMath::InvSqrt(l);
		up = kuVec3(0.0f, d.z * s, -d.y * s);
		left = kuVec3(l * s, -d.x * up.z, d.x * up.y);
	} else {
		// For a unit dir this branch has x² + y² of at least 0.51, so the inverse root stays
		// small. dir is used as passed in, without being normalised.
		const float l = d.x * d.x + d.y * d.y;
		const float s = kuMath::InvSqrt(l);
		left = kuVec3(-d.y * s, d.x * s, 0.0f);
		up = kuVec3(-d.z * left.y, d.z * left.x, l * s);
	}
	left *= radius;
	up *= radius;
	kuVec3 last = origin + up;
	// Step 0 is the seed, origin + up, and step numSteps is a full turn, so the polyline closes on
	// itself.
	for (int i = 1; i <= numSteps; i++) {
		const float a = kuMath::TWO_PI * (float)i / (float)numSteps;
		const kuVec3 point = origin + left * kuMath::Sin16(a) + up * kuMath::Cos16(a);
		DebugLine(color, last, point, lifeTime, depthTest);
		last = point;
	}
}

void kuRenderWorldLocal::DebugSphere(const kuVec4& color, const kuSphere& sphere, const int lifeTime, bool depthTest) {
	const kuVec3& o = sphere.GetOrigin();
	const float r = sphere.GetRadius();
	const int RING = 24;
	// The previous latitude's points, one per 15 degrees. They start at the top pole, so the first
	// latitude is joined to it.
	kuVec3 ring[RING];
	for (kuVec3& p : ring) {
		p = o + kuVec3(0.0f, 0.0f, r);
	}
	// The angle runs down from the top to the bottom pole at 180 and up the other side to the top
	// again at 360.
	for (int i = 15; i <= 360; i += 15) {
		const float s = kuMath::Sin16((float)i * kuMath::M_DEG2RAD);
		const float c = kuMath::Cos16((float)i * kuMath::M_DEG2RAD);
		kuVec3 p(o.x, o.y + r * s, o.z + r * c);
		for (int j = 15, n = 0; j <= 360; j += 15, n++) {
			const float sj = kuMath::Sin16((float)j * kuMath::M_DEG2RAD);
			const float cj = kuMath::Cos16((float)j * kuMath::M_DEG2RAD);
			const kuVec3 q(o.x + sj * r * s, o.y + cj * r * s, p.z);
			DebugLine(color, p, q, lifeTime, depthTest);
			DebugLine(color, p, ring[n], lifeTime, depthTest);
			// Replaced only after the line to the old point is drawn; ring[n] then serves the next
			// latitude.
			ring[n] = p;
			p = q;
		}
	}
}

void kuRenderWorldLocal::DebugBox(const kuVec4& color, const kuBox& box, const int lifeTime) {
	kuVec3 v[8];
	box.ToPoints(v);
	DrawCorners(v, [&](const kuVec3& a, const kuVec3& b) { DebugLine(color, a, b, lifeTime); });
}

void kuRenderWorldLocal::DebugCone(const kuVec4& color, const kuVec3& apex, const kuVec3& dir, float radius1,
                                   float radius2, const int lifeTime) {
	const kuVec3 a2 = Normalized(dir);
	const kuVec3 a0 = AcrossInXY(a2);
	const kuVec3 a1 = a2.Cross(a0);
	// dir gives the cone's length as well as its direction: radius1 applies at apex, radius2 at
	// apex + dir.
	const kuVec3 top = apex + dir;
	kuVec3 lastP2 = top + a1 * radius2;
	kuVec3 lastP1 = apex + a1 * radius1;
	for (int i = 20; i <= 360; i += 20) {
		const float s = kuMath::Sin16((float)i * kuMath::M_DEG2RAD);
		const float c = kuMath::Cos16((float)i * kuMath::M_DEG2RAD);
		const kuVec3 d = a0 * s + a1 * c;
		const kuVec3 p2 = top + d * radius2;
		// With no radius at the apex there is no circle to draw there, so each rim point is joined
		// straight to the apex.
		if (radius1 == 0.0f) {
			DebugLine(color, lastP2, p2, lifeTime);
			DebugLine(color, p2, apex, lifeTime);
		} else {
			const kuVec3 p1 = apex + d * radius1;
			DebugLine(color, lastP1, p1, lifeTime);
			DebugLine(color, lastP2, p2, lifeTime);
			DebugLine(color, p1, p2, lifeTime);
			lastP1 = p1;
		}
		lastP2 = p2;
	}
}

void kuRenderWorldLocal::DebugAxis(const kuVec3& origin, const kuMat3& axis) {
	const kuVec4* colors[3] = {&colorWhite, &colorGreen, &colorBlue};
	for (int i = 0; i < 3; i++) {
		// Each axis gets two arrows of 20 units, one each way from origin, in one colour: white,
		// green and blue for rows 0, 1 and 2.
		DebugArrow(*colors[i], origin, origin + axis[i] * 20.0f, 2, 0);
		DebugArrow(*colors[i], origin, origin - axis[i] * 20.0f, 2, 0);
	}
}
