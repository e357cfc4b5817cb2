#ifndef GAME_PHYSICS_TESTS_AFTESTSUPPORT_H
#define GAME_PHYSICS_TESTS_AFTESTSUPPORT_H

// Shared by the tests of figure constraints: the independent model's answers
// (tools/af_joint_model.py) as JSON, bodies placed in code, and a render world
// that records the debug lines and circles drawn into it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/physics/Clip.h"
#include "game/physics/Physics_AF.h"
#include "game/tests/support/RoomWorld.h"
#include "kulib/math/Angles.h"

namespace {

// Records the lines and circles drawn into it.
class kuRecordingWorld : public kuRoomWorld {
public:
	std::vector<std::string> log;
	void DebugLine(const kuVec4& color, const kuVec3& start, const kuVec3& end, const int lifetime,
	               const bool depthTest) override {
		log.push_back(va("line %s %s %s", color.ToString(1), start.ToString(3), end.ToString(3)));
	}
	void DebugArrow(const kuVec4& color, const kuVec3& start, const kuVec3& end, int size,
	                const int lifeTime) override {
		log.push_back(va("arrow %s %s %s %d", color.ToString(1), start.ToString(3), end.ToString(3), size));
	}
	void DebugCircle(const kuVec4& color, const kuVec3& origin, const kuVec3& dir, const float radius,
	                 const int numSteps, const int lifeTime, const bool depthTest) override {
		log.push_back(
		    va("circle %s %s %s %g %d", color.ToString(1), origin.ToString(3), dir.ToString(3), radius, numSteps));
	}
};

inline std::string Python() {
	return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

inline std::string Shell(const std::string& command) {
	std::string out;
	FILE* p = popen(command.c_str(), "r");
	if (p == nullptr) {
		return out;
	}
	char chunk[4096];
	for (size_t n; (n = fread(chunk, 1, sizeof(chunk), p)) > 0;) {
		out.append(chunk, n);
	}
	EXPECT_EQ(pclose(p), 0) << command << "\n" << out;
	return out;
}

// The numbers after "key": in a line of JSON (one, or a list).
inline std::vector<float> Field(const std::string& json, const char* key) {
	std::vector<float> out;
	const size_t at = json.find(std::string("\"") + key + "\":");
	if (at == std::string::npos) {
		return out;
	}
	const char* p = json.c_str() + at + strlen(key) + 3;
	const bool list = *(p + strspn(p, " ")) == '[';
	for (;;) {
		p += strspn(p, " [,");
		char* end = nullptr;
		const float v = strtof(p, &end);
		if (end == p) {
			break;
		}
		out.push_back(v);
		p = end;
		if (!list || *p == ']') {
			break;
		}
	}
	return out;
}

inline kuAFBody* Body(const char* name, const kuVec3& origin, const kuAngles& angles, const kuVec6& velocity) {
	kuAFBody* body =
	    new kuAFBody(name, new kuClipModel(kuTraceModel(kuBounds(kuVec3(-2, -2, -2), kuVec3(2, 2, 2)))), 1.0f);
	body->SetWorldOrigin(origin);
	body->SetWorldAxis(angles.ToMat3());
	body->GetCurrent()->spatialVelocity = velocity;
	return body;
}

inline std::string Fmt(const char* fmt, ...) KU_PRINTF(1, 2);
inline std::string Fmt(const char* fmt, ...) {
	char text[1024];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	return text;
}

inline std::string Vec(const kuVec3& v) {
	return Fmt("[%.9g, %.9g, %.9g]", v.x, v.y, v.z);
}

inline std::string BodyJson(const kuAFBody* b) {
	if (b == nullptr) {
		return "null";
	}
	const kuMat3& a = b->GetWorldAxis();
	const kuVec6& v = b->GetCurrent()->spatialVelocity;
	return "{\"origin\": " + Vec(b->GetWorldOrigin()) + ", \"axis\": [" + Vec(a[0]) + ", " + Vec(a[1]) + ", " +
	       Vec(a[2]) + "], \"velocity\": [" +
	       Fmt("%.9g, %.9g, %.9g, %.9g, %.9g, %.9g", v[0], v[1], v[2], v[3], v[4], v[5]) + "]}";
}

// False, skipping the test's model comparisons, without a python3.
inline bool HavePython() {
	return system((Python() + " -c 'import json' > /dev/null 2>&1").c_str()) == 0;
}

}  // namespace

#endif
