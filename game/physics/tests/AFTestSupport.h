#ifndef GAME_PHYSICS_TESTS_AFTESTSUPPORT_H
#define GAME_PHYSICS_TESTS_AFTESTSUPPORT_H

// Shared by the articulated-figure tests: the independent models' answers
// (tools/af_joint_model.py and its kin) as JSON, bodies placed in code, a render
// world that records the debug lines and circles drawn into it, and whether a
// warning was given.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/physics/Clip.h"
#include "game/physics/Physics_AF.h"
#include "game/physics/tests/PythonTool.h"
#include "game/tests/support/RoomWorld.h"
#include "game/tests/support/SaveFiles.h"
#include "kulib/math/Angles.h"
#include "tests/support/TestCommon.h"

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

using kuPythonTool::Python;
using kuPythonTool::Shell;

// The numbers after "key": in a line of JSON (one, or a list).
inline std::vector<float> Field(const std::string& json, const char* key) {
	std::vector<float> out;
	kuPythonTool::Numbers<float>(
	    json, key, [](const char* p, char** end) { return strtof(p, end); }, out);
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

inline std::string Mat(const kuMat3& m) {
	return "[" + Vec(m[0]) + ", " + Vec(m[1]) + ", " + Vec(m[2]) + "]";
}

// Every number after "key": up to the end of its (nested) list.
inline std::vector<float> Numbers(const std::string& json, const char* key) {
	std::vector<float> out;
	const size_t at = json.find(std::string("\"") + key + "\":");
	if (at == std::string::npos) {
		return out;
	}
	int depth = 0;
	for (const char* p = json.c_str() + at + strlen(key) + 3; *p != 0;) {
		if (*p == '[') {
			depth++;
		} else if (*p == ']') {
			if (--depth <= 0) {
				break;
			}
		} else if (*p == '-' || (*p >= '0' && *p <= '9')) {
			char* end = nullptr;
			out.push_back(strtof(p, &end));
			p = end;
			if (depth == 0) {
				break;
			}
			continue;
		}
		p++;
	}
	return out;
}

// Checks a joint's rows against the model's J1, J2 and c1.
inline void ExpectRows(const kuAFConstraint& joint, const std::string& want) {
	const std::vector<float> J1 = Numbers(want, "J1");
	const std::vector<float> J2 = Numbers(want, "J2");
	const std::vector<float> c1 = Numbers(want, "c1");
	const int rows = joint.GetNumRows();
	ASSERT_EQ(J1.size(), static_cast<size_t>(rows * 6)) << want;
	ASSERT_EQ(c1.size(), static_cast<size_t>(rows)) << want;
	for (int r = 0; r < rows; r++) {
		for (int k = 0; k < 6; k++) {
			const float j1 = J1[static_cast<size_t>(r * 6 + k)];
			const float j2 = J2[static_cast<size_t>(r * 6 + k)];
			EXPECT_NEAR(joint.GetJacobian1()[r][k], j1, 1e-4f * (1.0f + fabsf(j1))) << "J1 " << r << " " << k;
			EXPECT_NEAR(joint.GetJacobian2()[r][k], j2, 1e-4f * (1.0f + fabsf(j2))) << "J2 " << r << " " << k;
		}
		EXPECT_NEAR(joint.GetRhs1()[r], c1[static_cast<size_t>(r)], 2e-3f * (1.0f + fabsf(c1[static_cast<size_t>(r)])))
		    << "rhs " << r << " " << want;
		EXPECT_EQ(joint.GetRhs2()[r], 0.0f);
		EXPECT_LE(fabsf(joint.GetRhs1()[r]), 256.0f);
	}
}

// A figure of one or two bodies, bound to a master entity when asked; the joint is made while the bodies
// are where they start, and body1 then moves.
template <class Probe>
struct kuJointFigure {
	kuPhysics_AF figure;
	Probe owner;
	Probe masterEnt;
	kuAFBody* b1 = nullptr;
	kuAFBody* b2 = nullptr;
	template <class Case>
	explicit kuJointFigure(const Case& c) {
		b1 = Body("b1", kuVec3(1, 2, 3), kuAngles(0, 30, 0), kuVec6(0, 0, 0, 0, 0, 0));
		figure.AddBody(b1);
		if (c.secondBody) {
			b2 = Body("b2", kuVec3(-2, 0, 8), kuAngles(10, -20, 0), kuVec6(0, 0, 0, 0, 0, 0));
			figure.AddBody(b2);
		}
		if (c.master) {
			masterEnt.GetPhysics()->SetOrigin(kuVec3(0, 0, 50));
			masterEnt.GetPhysics()->SetAxis(kuAngles(0, 90, 0).ToMat3());
			figure.SetSelf(&owner);
			owner.Bind(&masterEnt, true);
			figure.SetMaster(&masterEnt);
			figure.PutToRest();
			figure.SetSelf(nullptr);
		}
	}
	template <class Case>
	void Move(const Case& c) {
		b1->SetWorldOrigin(b1->GetWorldOrigin() + c.move1);
		b1->SetWorldAxis(b1->GetWorldAxis() * c.turn1.ToMat3());
	}
	std::string Json() const {
		return "\"body1\": " + BodyJson(b1) + ", \"body2\": " + BodyJson(b2) +
		       ", \"master\": " + BodyJson(figure.GetMasterBody()) + ", \"invTimeStep\": 60";
	}
};

// Writes the saved state and string files to the paths, for the independent reader.
inline void WriteSaveFiles(SaveFiles& files, const std::string& state, const std::string& strings) {
	for (const auto& [path, file] :
	     {std::pair<std::string, kuFile_Memory*>{state, &files.state}, {strings, &files.strings}}) {
		FILE* f = fopen(path.c_str(), "wb");
		ASSERT_NE(f, nullptr);
		fwrite(file->GetDataPtr(), 1, static_cast<size_t>(file->Length()), f);
		fclose(f);
	}
}

// Saves the figure to files named after name and reads them back with tools/read_savegame.py into out.
inline void ReadFigureRecord(kuPhysics_AF& figure, const std::string& name, std::string* out) {
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.AddObject(&figure);
		save.WriteObjectList();
	});
	const std::string dir = testing::TempDir();
	const std::string state = dir + "/af_" + name + "_state.bin";
	const std::string strings = dir + "/af_" + name + "_strings.bin";
	ASSERT_NO_FATAL_FAILURE(WriteSaveFiles(files, state, strings));
	*out = Shell(Python() + " tools/read_savegame.py --figure '" + state + "' '" + strings + "'");
}

// Whether a warning so far holds the text.
inline bool Warned(const char* text) {
	for (const std::string& w : testCommon.warnings) {
		if (w.find(text) != std::string::npos) {
			return true;
		}
	}
	return false;
}

// False, skipping the test's model comparisons, without a python3.
inline bool HavePython() {
	return system((Python() + " -c 'import json' > /dev/null 2>&1").c_str()) == 0;
}

}  // namespace

#endif
