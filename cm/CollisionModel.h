#ifndef CM_COLLISIONMODEL_H
#define CM_COLLISIONMODEL_H

// The records a collision query reports through, shared with all game physics.
// Saved events copy a trace byte for byte, so its layout is fixed: 120 bytes
// with the offsets asserted below.

#include <cstddef>

#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"

class kuMaterial;

enum contactType_t {
	CONTACT_NONE,          // no contact
	CONTACT_EDGE,          // trace-model edge against a model edge
	CONTACT_MODEL_VERTEX,  // model vertex against a trace-model polygon
	CONTACT_TRM_VERTEX     // trace-model vertex (or the traced point) against a model polygon or inside a brush
};

// One contact.
struct contactInfo_t {
	contactType_t type;
	kuVec3 point;                // contact point
	kuVec3 normal;               // unit normal of the contact plane, toward the moving shape
	float dist;                  // normal * p == dist for points p on the plane
	int contents;                // content flags of what was touched
	const kuMaterial* material;  // material of what was touched; not owned, null for none
	int modelFeature;            // model edge, vertex or polygon touched
	int trmFeature;              // trace-model edge, polygon or vertex
	int entityNum;               // filled by the callers above the collision model
	int clipModelId;             // the same
};

// The result of a translation or rotation.
struct trace_s {
	float fraction;         // part of the movement done: 1 no contact, 0 no movement possible
	kuVec3 endPos;          // where the reference point ends
	kuMat3 endAxis;         // orientation at endPos
	contactInfo_t contact;  // meaningful only when fraction < 1
};

static_assert(sizeof(trace_s) == 120, "saved events copy traces byte for byte");
static_assert(offsetof(trace_s, endAxis) == 16 && offsetof(trace_s, contact) == 56, "trace layout");
static_assert(offsetof(contactInfo_t, material) == 40 && offsetof(contactInfo_t, clipModelId) == 60, "contact layout");

#endif
