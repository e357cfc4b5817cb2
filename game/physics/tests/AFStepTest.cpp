// The figure's step on a floor box: the time-step ramp and scales, velocity
// limits, the skipped step at rest, contacts held in VerifyContactConstraints,
// the rest rules, a box dropped onto the floor, a hanging chain, a figure
// leaving the world, the timing line, a save mid-fall continuing bit for bit,
// and the debug switches.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cm/CollisionModel.h"
#include "framework/files/FileSystem.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_AF.h"
#include "game/physics/tests/AFTestSupport.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/SaveFiles.h"
#include "kulib/MapFile.h"
#include "renderer/materials/Material.h"
#include "tests/support/TestCommon.h"

// The owner of a figure, or an entity a figure hits, which keeps the impulses it is given.
class kuAFStepProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuAFStepProbe);
	void Spawn() {}
	void ApplyImpulse(kuEntity* ent, int id, const kuVec3& point, const kuVec3& impulse) override {
		impulses.push_back(impulse);
		points.push_back(point);
	}
	// the relative velocities of the collisions it was asked about; stops answers them
	bool Collide(const trace_s&, const kuVec3& velocity) override {
		collided.push_back(velocity);
		return stops;
	}
	std::vector<kuVec3> impulses;
	std::vector<kuVec3> points;
	bool stops = false;
	std::vector<kuVec3> collided;
};

CLASS_DECLARATION(kuEntity, kuAFStepProbe)
END_CLASS

namespace {

const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&testCommon, CopyEngineMaterials));

const int TICK_MS = 16;

void ExpectNear(const kuVec3& got, const kuVec3& want, float eps = 1e-3f) {
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(got[i], want[i], eps) << got.ToString(4) << " vs " << want.ToString(4);
	}
}

// Records texts besides the lines of the support's world.
class kuTextWorld : public kuRecordingWorld {
public:
	void DrawTextA(const char* text, const kuVec3& origin, float scale, const kuVec4& color, const kuMat3& viewAxis,
	               const int align, const int lifetime, bool depthTest) override {
		log.push_back(va("text '%s' %s %g %s", text, origin.ToString(1), scale, color.ToString(1)));
	}
	void DebugCone(const kuVec4& color, const kuVec3& apex, const kuVec3& dir, float radius1, float radius2,
	               const int lifeTime) override {
		log.push_back(
		    va("cone %s %s %s %g %g", color.ToString(1), apex.ToString(1), dir.ToString(1), radius1, radius2));
	}
};

// A world of one floor brush 16 thick, its top at z = 0, 1024 wide.
class AFStepTest : public testing::Test {
protected:
	kuMapFile mapFile;
	std::vector<std::unique_ptr<kuAFStepProbe>> entities;

	void SetUp() override {
		kuClipModel::ClearTraceModelCache();
		testCommon.Clear();
		// a ceiling far above makes the world tall enough to fall through
		std::string map = "Version 2\n{\n\"classname\" \"worldspawn\"\n";
		for (const float bottom : {-16.0f, 1024.0f}) {
			map += " {\n  brushDef3\n  {\n";
			for (int axis = 0; axis < 3; axis++) {
				for (int sign : {1, -1}) {
					kuVec3 n(0, 0, 0);
					n[axis] = static_cast<float>(sign);
					const float hi[3] = {512, 512, bottom + 16.0f};
					const float lo[3] = {-512, -512, bottom};
					const float dist = sign > 0 ? hi[axis] : -lo[axis];
					map += va("   ( %g %g %g %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/af_floor\" 0 0 0\n",
					          n.x, n.y, n.z, -dist);
				}
			}
			map += "  }\n }\n";
		}
		map += "}\n";
		ASSERT_EQ(fileSystem->WriteFile("maps/af_step.map", map.data(), static_cast<int>(map.size()), "fs_basepath"),
		          static_cast<int>(map.size()));
		ASSERT_TRUE(mapFile.Parse("maps/af_step.map"));
		collisionModelManager->LoadMap(&mapFile);
		gameLocal.clip.Init();
		gameLocal.time = 1000;
		gameLocal.world = nullptr;
	}
	void TearDown() override {
		af_timeScale.SetFloat(1.0f);
		af_showTimings.SetBool(false);
		af_skipFriction.SetBool(false);
		entities.clear();
		gameLocal.clip.Shutdown();
		collisionModelManager->FreeMap();
		kuClipModel::ClearTraceModelCache();
	}
	// Names must differ: a table's figures get theirs from their number.
	kuAFStepProbe* Owner(const char* name) {
		entities.push_back(std::make_unique<kuAFStepProbe>());
		gameLocal.RegisterEntity(entities.back().get(), -1, kuDict());
		entities.back()->SetName(name != nullptr ? name : va("figure%d", static_cast<int>(entities.size())));
		return entities.back().get();
	}
	// A figure of boxes of half size 4, one at each origin, owned by a fresh entity, colliding with solids.
	std::unique_ptr<kuPhysics_AF> Boxes(const std::vector<kuVec3>& origins, const char* ownerName = nullptr) {
		auto figure = std::make_unique<kuPhysics_AF>();
		figure->SetSelf(Owner(ownerName));
		figure->SetGravity(kuVec3(0, 0, -1000));
		for (size_t i = 0; i < origins.size(); i++) {
			kuAFBody* body =
			    new kuAFBody(va("box%d", static_cast<int>(i)),
			                 new kuClipModel(kuTraceModel(kuBounds(kuVec3(-4, -4, -4), kuVec3(4, 4, 4)))), 0.01f);
			body->SetWorldOrigin(origins[i]);
			figure->AddBody(body);
			body->SetClipMask(CONTENTS_SOLID);
		}
		figure->LinkClip();
		figure->AddGravity();
		return figure;
	}
	// Steps the figure n ticks from the game time on, moving the clock.
	void Run(kuPhysics_AF& figure, int n) {
		for (int i = 0; i < n; i++) {
			gameLocal.time += TICK_MS;
			figure.Evaluate(TICK_MS, gameLocal.time);
		}
	}
};

// ---- the time step ------------------------------------------------------------------------------------

TEST_F(AFStepTest, TimeStepFollowsTheRampAndTheScales) {
	struct Case {
		const char* what;
		float rampStart, rampEnd;  // s
		float figureScale;
		float cvarScale;
		int endTime;  // ms
		float want;
	} cases[] = {
	    {"halfway through the ramp", 10.0f, 12.0f, 1.0f, 1.0f, 11000, 0.008f},
	    {"the ramp beats the variable", 10.0f, 12.0f, 1.0f, 2.0f, 11000, 0.008f},
	    {"at the ramp's end: the figure's scale", 10.0f, 12.0f, 0.5f, 1.0f, 12000, 0.008f},
	    {"outside the ramp, the figure's own scale", 0.0f, 0.0f, 0.5f, 1.0f, 5000, 0.008f},
	    {"the variable ignores the figure's scale", 0.0f, 0.0f, 0.5f, 2.0f, 5000, 0.032f},
	    {"no ramp, no scale", 0.0f, 0.0f, 1.0f, 1.0f, 5000, 0.016f},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		auto figure = Boxes({kuVec3(0, 0, 200)});
		figure->SetTimeScaleRamp(c.rampStart, c.rampEnd);
		figure->SetTimeScale(c.figureScale);
		af_timeScale.SetFloat(c.cvarScale);
		EXPECT_TRUE(figure->Evaluate(TICK_MS, c.endTime));
		EXPECT_NEAR(figure->GetCurrentState().lastTimeStep, c.want, 1e-6f);
	}
}

// Steps of one free body against tools/af_step_model.py.
TEST_F(AFStepTest, FreeBodyStepsFollowTheModel) {
	if (!HavePython()) {
		GTEST_SKIP() << "no python3";
	}
	struct Case {
		const char* what;
		kuVec6 velocity;
		float rampStart, rampEnd;
		float figureScale, cvarScale;
		int first, count;  // the first step's end time and the number of 16 ms steps
	} cases[] = {
	    {"a spinning fall", kuVec6(10, 0, 0, 0.5f, 0.3f, -0.1f), 0, 0, 1, 1, 1016, 10},
	    {"through a ramp at half scale", kuVec6(0, 5, 0, 0, 2, 0), 1.0f, 1.1f, 0.5f, 1, 1016, 12},
	    {"the console's scale over the figure's", kuVec6(0, 0, 3, 1, 1, 1), 0, 0, 0.5f, 2, 1016, 8},
	    {"both velocity limits", kuVec6(0, 0, -10000, 0, 0, 200), 0, 0, 1, 1, 1016, 3},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		auto figure = Boxes({kuVec3(0, 0, 500)});
		figure->SetComeToRest(false);
		figure->SetTimeScaleRamp(c.rampStart, c.rampEnd);
		figure->SetTimeScale(c.figureScale);
		af_timeScale.SetFloat(c.cvarScale);
		kuAFBody* body = figure->GetBody(0);
		body->SetWorldAxis(kuAngles(10, 20, 30).ToMat3());
		body->GetCurrent()->spatialVelocity = c.velocity;
		std::string steps;
		const std::string before = BodyJson(body);
		for (int i = 0; i < c.count; i++) {
			const int end = c.first + i * TICK_MS;
			figure->Evaluate(TICK_MS, end);
			steps += Fmt("%s[%d, %d]", i > 0 ? ", " : "", TICK_MS, end);
		}
		const kuMat3& I = body->GetInertiaTensor();
		const kuMat3 axis = kuAngles(10, 20, 30).ToMat3();
		const kuVec6& v = c.velocity;
		const std::string json =
		    Fmt("{\"mass\": %.9g, \"inertia\": [%.9g, 0, 0, 0, %.9g, 0, 0, 0, %.9g], \"origin\": [0, 0, 500], "
		        "\"axis\": [%.9g, %.9g, %.9g, %.9g, %.9g, %.9g, %.9g, %.9g, %.9g], "
		        "\"velocity\": [%.9g, %.9g, %.9g, %.9g, %.9g, %.9g], \"gravity\": [0, 0, -1000], "
		        "\"friction\": [%.9g, %.9g], \"ramp\": [%g, %g], \"timeScale\": %g, \"cvarTimeScale\": %g, "
		        "\"maxLinear\": %g, \"maxAngular\": %g, \"steps\": [",
		        body->GetMass(), I[0][0], I[1][1], I[2][2], axis[0].x, axis[0].y, axis[0].z, axis[1].x, axis[1].y,
		        axis[1].z, axis[2].x, axis[2].y, axis[2].z, v[0], v[1], v[2], v[3], v[4], v[5],
		        body->GetLinearFriction(), body->GetAngularFriction(), c.rampStart, c.rampEnd, c.figureScale,
		        c.cvarScale, af_maxLinearVelocity.GetFloat(), af_maxAngularVelocity.GetFloat()) +
		    steps + "]}";
		const std::string out = Shell(Python() + " tools/af_step_model.py '" + json + "'");
		const std::vector<float> origin = Field(out, "origin");
		const std::vector<float> wantAxis = Field(out, "axis");
		const std::vector<float> velocity = Field(out, "velocity");
		ASSERT_EQ(origin.size(), 3u) << out;
		ASSERT_EQ(wantAxis.size(), 9u) << out;
		ASSERT_EQ(velocity.size(), 6u) << out;
		EXPECT_NEAR(figure->GetCurrentState().lastTimeStep, Field(out, "timeStep")[0], 1e-6f);
		for (int k = 0; k < 3; k++) {
			EXPECT_NEAR(figure->GetOrigin(0)[k], origin[k], 1e-3f + fabsf(origin[k]) * 1e-5f) << before << "\n" << out;
			for (int j = 0; j < 3; j++) {
				EXPECT_NEAR(figure->GetAxis(0)[k][j], wantAxis[k * 3 + j], 1e-4f);
			}
		}
		const kuVec6& got = body->GetCurrent()->spatialVelocity;
		for (int k = 0; k < 6; k++) {
			EXPECT_NEAR(got[k], velocity[k], 1e-3f + fabsf(velocity[k]) * 1e-5f) << "component " << k;
		}
	}
}

TEST_F(AFStepTest, AFigureAtRestOrWithoutTimeIsNotStepped) {
	auto figure = Boxes({kuVec3(0, 0, 200)});
	EXPECT_FALSE(figure->Evaluate(0, 1016));
	EXPECT_FALSE(figure->Evaluate(-16, 1016));
	figure->PutToRest();
	const kuVec3 before = figure->GetOrigin(0);
	EXPECT_FALSE(figure->Evaluate(TICK_MS, 1016));
	EXPECT_EQ(figure->GetOrigin(0), before);
	figure->Activate();
	EXPECT_TRUE(figure->Evaluate(TICK_MS, 1032));
	EXPECT_LT(figure->GetOrigin(0).z, before.z);
}

TEST_F(AFStepTest, AFastFallIsHeldToTheVelocityLimit) {
	auto figure = Boxes({kuVec3(0, 0, 400)});
	figure->SetComeToRest(false);
	figure->GetBody(0)->GetCurrent()->spatialVelocity[2] = -10000.0f;
	// 1/60 s: 128 units a step is 7680 units/s, less the body's linear friction of that step
	gameLocal.time += 17;
	figure->SetTimeScale(1000.0f / 60.0f / 17.0f);
	ASSERT_TRUE(figure->Evaluate(17, gameLocal.time));
	const float dt = 1.0f / 60.0f;
	EXPECT_NEAR(figure->GetCurrentState().lastTimeStep, dt, 1e-6f);
	const float friction = figure->GetBody(0)->GetLinearFriction();
	EXPECT_NEAR(figure->GetLinearVelocity(0).z, -7680.0f * (1.0f - friction), 0.5f);
	EXPECT_NEAR(figure->GetOrigin(0).z, 400.0f - 7680.0f * dt, 0.01f);
}

// ---- contacts and rest ----------------------------------------------------------------------------------

TEST_F(AFStepTest, ABoxDroppedOntoTheFloorSettlesWithoutSinking) {
	auto figure = Boxes({kuVec3(0, 0, 40)});
	int restedAfter = -1;
	float lowest = 1e9f;
	for (int tick = 0; tick < 5 * 60 && restedAfter < 0; tick++) {
		gameLocal.time += TICK_MS;
		figure->Evaluate(TICK_MS, gameLocal.time);
		lowest = std::min(lowest, figure->GetAbsBounds(0)[0].z + vec3_boxEpsilon.z);
		if (figure->IsAtRest()) {
			restedAfter = tick;
		}
	}
	EXPECT_GE(restedAfter, 0) << "still moving after 5 s at " << figure->GetOrigin(0).ToString(3);
	EXPECT_GE(lowest, -0.1f);
	// it stops where its contacts hold it, within their depth of 2 above the floor (the clip model's
	// epsilon and the stiff contact row let it stop a little short of it)
	EXPECT_GE(figure->GetOrigin(0).z, 4.0f - 0.1f);
	EXPECT_LE(figure->GetOrigin(0).z, 4.0f + 2.25f);
	EXPECT_EQ(figure->GetLinearVelocity(0), vec3_origin);
	EXPECT_EQ(figure->GetRestStartTime(), gameLocal.time);
}

TEST_F(AFStepTest, ContactsGatherOnTheFloorAndHoldTheNextVelocity) {
	auto figure = Boxes({kuVec3(0, 0, 4.5f)});
	figure->SetLinearVelocity(kuVec3(0, 0, -1), 0);
	EXPECT_TRUE(figure->EvaluateContacts());
	ASSERT_GT(figure->GetNumContacts(), 0);
	EXPECT_LE(figure->GetNumContacts(), 10);
	for (int i = 0; i < figure->GetNumContacts(); i++) {
		EXPECT_GT(figure->GetContact(i).normal.z, 0.99f);
	}
	figure->SetupContactConstraints();
	kuAFConstraint_Contact* found[16];
	const int n = figure->GetBodyContactConstraints(0, found, 16);
	EXPECT_EQ(n, figure->GetNumContacts());

	// into the floor: the normal part goes; away from it: kept
	struct Case {
		kuVec3 v;
		kuVec3 want;
	} cases[] = {
	    {kuVec3(3, 0, -50), kuVec3(3, 0, 0.005f)},
	    {kuVec3(3, 0, 50), kuVec3(3, 0, 50)},
	};
	for (const Case& c : cases) {
		LinearPart(figure->GetBody(0)->GetNext()->spatialVelocity) = c.v;
		figure->VerifyContactConstraints();
		const kuVec3 got = LinearPart(figure->GetBody(0)->GetNext()->spatialVelocity);
		EXPECT_NEAR(got.x, c.want.x, 1e-4f);
		if (c.v.z > 0.0f) {
			EXPECT_EQ(got.z, c.want.z);
		} else {
			EXPECT_GE(got.z, 0.0f);
			EXPECT_LT(got.z, 0.05f * n);
		}
	}

	// a body without clip mask finds none
	figure->GetBody(0)->SetClipMask(0);
	EXPECT_FALSE(figure->EvaluateContacts());
	EXPECT_EQ(figure->GetNumContacts(), 0);
}

// A box sliding over the floor: contact friction stops it, without it slides on, impulse friction stops
// it too, and a contact motor drives a box at rest along its direction.
TEST_F(AFStepTest, ContactFrictionStopsASlideAndAMotorDrives) {
	struct Case {
		const char* what;
		float friction;
		bool impulse;
		float motorForce;
		float wantAbove, wantBelow;  // speed along x after 1 s
	} cases[] = {
	    {"with friction it stops", 0.8f, false, 0, -0.5f, 0.5f},
	    {"without it slides on", 0.0f, false, 0, 50.0f, 101.0f},
	    {"impulse friction stops it too", 0.8f, true, 0, -0.5f, 0.5f},
	    {"a motor drives it along its direction", 0.8f, false, 1e6f, 5.0f, 60.0f},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		af_useImpulseFriction.SetBool(c.impulse);
		auto figure = Boxes({kuVec3(0, 0, 4.5f)});
		kuAFBody* box = figure->GetBody(0);
		box->SetFriction(0.0f, 0.0f, c.friction);
		figure->SetDefaultFriction(0.0f, 0.0f, c.friction);
		if (c.motorForce > 0.0f) {
			box->SetContactMotorDirection(kuVec3(1, 0, 0));
			box->SetContactMotorForce(c.motorForce);
			box->SetContactMotorVelocity(40.0f);
		} else {
			figure->SetLinearVelocity(kuVec3(100, 0, 0), 0);
		}
		for (int tick = 0; tick < 60; tick++) {
			gameLocal.time += TICK_MS;
			figure->Evaluate(TICK_MS, gameLocal.time);
		}
		const float vx = figure->GetLinearVelocity(0).x;
		EXPECT_GT(vx, c.wantAbove);
		EXPECT_LT(vx, c.wantBelow);
		EXPECT_GE(figure->GetAbsBounds(0)[0].z + vec3_boxEpsilon.z, -0.1f) << "it does not sink";
	}
	af_useImpulseFriction.SetBool(false);
}

// Of a flat face's four corners only three become contacts; a tilted box must keep the one it rests on,
// or it rolls onto that corner about the other two's diagonal. A motor pushing at a box's feet tilts it
// that way: it then went off at about 65 degrees from its direction.
TEST_F(AFStepTest, AMotorDrivesABoxStraightAlongItsDirection) {
	const kuVec3 dirs[] = {kuVec3(1, 0, 0), kuVec3(-1, 0, 0), kuVec3(0, 1, 0), kuVec3(0, -1, 0)};
	for (const kuVec3& dir : dirs) {
		SCOPED_TRACE(dir.ToString(0));
		auto figure = Boxes({kuVec3(0, 0, 4.5f)});
		kuAFBody* box = figure->GetBody(0);
		box->SetFriction(0.0f, 0.0f, 0.8f);
		box->SetContactMotorDirection(dir);
		box->SetContactMotorForce(1e6f);
		box->SetContactMotorVelocity(40.0f);
		Run(*figure, 120);
		const kuVec3 moved = figure->GetOrigin(0);
		const kuVec3 side = dir.Cross(kuVec3(0, 0, 1));
		EXPECT_GT(moved * dir, 60.0f);
		EXPECT_NEAR(moved * side, 0.0f, 1.0f);
		EXPECT_NEAR(figure->GetLinearVelocity(0) * dir, 40.0f, 1.0f);
		EXPECT_NEAR(figure->GetLinearVelocity(0) * side, 0.0f, 0.5f);
		EXPECT_LT(figure->GetAngularVelocity(0).Length(), 0.5f);
	}
}

TEST_F(AFStepTest, ATiltedBoxKeepsTheCornerItRestsOn) {
	// each corner in turn the lowest, tilted about the other diagonal
	const float corners[][2] = {{-4, -4}, {4, -4}, {4, 4}, {-4, 4}};
	for (const auto& corner : corners) {
		SCOPED_TRACE(va("%g %g", corner[0], corner[1]));
		auto figure = Boxes({kuVec3(0, 0, 4.0f + 0.3f)});
		const kuVec3 across(-corner[1], corner[0], 0.0f);
		const kuMat3 axis = kuRotation(vec3_origin, across * (1.0f / across.Length()), -2.0f).ToMat3();
		figure->GetBody(0)->SetWorldAxis(axis);
		const kuVec3 lowest = figure->GetOrigin(0) + kuVec3(corner[0], corner[1], -4.0f) * axis;
		ASSERT_LT(lowest.z, 0.3f);
		figure->SetLinearVelocity(kuVec3(0, 0, -1), 0);
		ASSERT_TRUE(figure->EvaluateContacts());
		EXPECT_EQ(figure->GetNumContacts(), 3);
		bool kept = false;
		for (int i = 0; i < figure->GetNumContacts(); i++) {
			const kuVec3& p = figure->GetContact(i).point;
			kept |= fabsf(p.x - lowest.x) < 0.5f && fabsf(p.y - lowest.y) < 0.5f;
		}
		EXPECT_TRUE(kept) << "no contact at " << lowest.ToString(2);
	}
}

TEST_F(AFStepTest, ContactsCloseTogetherOrCoplanarAreDropped) {
	// a box lying flat touches at its four bottom corners: a corner within 2 of a kept one is a duplicate,
	// and no more than three coplanar contacts of one pair are kept
	struct Case {
		float half;  // of the box's edge
		int want;
	} cases[] = {{0.9f, 2}, {1.1f, 3}, {4.0f, 3}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.half);
		auto figure = std::make_unique<kuPhysics_AF>();
		figure->SetSelf(Owner(nullptr));
		figure->SetGravity(kuVec3(0, 0, -1000));
		const kuVec3 h(c.half, c.half, c.half);
		kuAFBody* body = new kuAFBody("box", new kuClipModel(kuTraceModel(kuBounds(-h, h))), 0.01f);
		body->SetWorldOrigin(kuVec3(0, 0, c.half + 0.5f));
		figure->AddBody(body);
		body->SetClipMask(CONTENTS_SOLID);
		figure->SetLinearVelocity(kuVec3(0, 0, -1), 0);
		figure->EvaluateContacts();
		EXPECT_EQ(figure->GetNumContacts(), c.want);
	}
}

TEST_F(AFStepTest, EachRestRuleDecides) {
	auto figure = Boxes({kuVec3(0, 0, 200)});
	const float dt = 0.016f;
	// the minimum move time keeps a still figure moving
	figure->SetSuspendTime(2.0f, -1.0f);
	for (int i = 0; i < 120; i++) {
		ASSERT_FALSE(figure->TestIfAtRest(dt)) << "step " << i;
	}
	// past the maximum move time it rests whatever it does
	figure->SetSuspendTime(-1.0f, 1.0f);
	figure->GetBody(0)->GetCurrent()->spatialVelocity[0] = 1000.0f;
	EXPECT_TRUE(figure->TestIfAtRest(dt));

	// a fast body keeps it moving; a still one rests
	auto other = Boxes({kuVec3(100, 0, 200)}, "other");
	other->GetBody(0)->GetCurrent()->spatialVelocity[0] = 11.0f;  // suspend velocity 10
	EXPECT_FALSE(other->TestIfAtRest(dt));
	other->GetBody(0)->GetCurrent()->spatialVelocity[0] = 9.0f;
	EXPECT_TRUE(other->TestIfAtRest(dt));
	other->GetBody(0)->GetCurrent()->spatialVelocity.Zero();
	other->GetBody(0)->GetCurrent()->spatialVelocity[4] = 16.0f;  // angular 15
	EXPECT_FALSE(other->TestIfAtRest(dt));

	// a figure already at rest passes at once
	other->PutToRest();
	EXPECT_TRUE(other->TestIfAtRest(dt));
}

TEST_F(AFStepTest, SlowDriftOverTheNoMoveTimeRests) {
	// bodies too fast for the speed test: only the no-move check (10 units and 10 degrees over 1 s) can pass
	struct Case {
		const char* what;
		float stepMove;
		bool rests;
	} cases[] = {{"3 units in a second", 0.05f, true}, {"30 units in a second", 0.5f, false}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		auto figure = Boxes({kuVec3(0, 0, 200)});
		figure->GetBody(0)->GetCurrent()->spatialVelocity[0] = 100.0f;
		bool rested = false;
		for (int i = 0; i < 100 && !rested; i++) {
			figure->GetBody(0)->SetWorldOrigin(figure->GetOrigin(0) + kuVec3(c.stepMove, 0, 0));
			rested = figure->TestIfAtRest(0.016f);
		}
		EXPECT_EQ(rested, c.rests);
	}
}

TEST_F(AFStepTest, CollisionImpulsesGoToWhatIsHit) {
	auto figure = Boxes({kuVec3(0, 0, 100)});
	kuAFStepProbe* owner = entities.back().get();
	kuAFBody* body = figure->GetBody(0);
	body->SetBouncyness(0.5f);
	figure->EvaluateBodies();
	body->GetCurrent()->spatialVelocity[2] = -100.0f;
	const float m = body->GetMass();

	// a hit straight below the centre of mass: no turn, the impulse along the normal only
	trace_s hit;
	memset(&hit, 0, sizeof(hit));
	hit.fraction = 0.5f;
	hit.contact.point = kuVec3(0, 0, 96);
	hit.contact.normal = kuVec3(0, 0, 1);
	hit.contact.clipModelId = 0;

	struct Case {
		const char* what;
		bool moving;  // else a static entity; moving ones weigh as much as the figure
		float otherVelocity;
		float want;  // the impulse's z the other entity gets
	} cases[] = {
	    {"a static entity", false, 0.0f, -(1.5f * 100.0f) * m},
	    {"an entity rising into the figure", true, 50.0f, -(1.5f * 150.0f) / (2.0f / m)},
	    {"an entity falling away faster: the contact pushes apart", true, -300.0f, -(1.5f * -1.0f) / (2.0f / m)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		kuAFStepProbe* other = Owner(nullptr);
		std::unique_ptr<kuPhysics_AF> otherFigure;
		if (c.moving) {
			otherFigure = Boxes({kuVec3(0, 0, 92)});
			otherFigure->GetBody(0)->GetCurrent()->spatialVelocity[2] = c.otherVelocity;
			other->SetPhysics(otherFigure.get());
		}
		hit.contact.entityNum = other->entityNumber;
		EXPECT_FALSE(figure->CollisionImpulse(0.016f, body, hit));
		ASSERT_EQ(other->impulses.size(), 1u);
		ExpectNear(other->impulses[0], kuVec3(0, 0, c.want), fabsf(c.want) * 1e-4f);
		ExpectNear(other->points[0], hit.contact.point);
		// the figure's own bodies are not changed here
		EXPECT_EQ(figure->GetLinearVelocity(0).z, -100.0f);
		other->SetPhysics(nullptr);
	}

	// the figure's entity decides whether it stops, asked with the relative velocity at the point
	hit.contact.entityNum = Owner(nullptr)->entityNumber;
	for (const bool stops : {false, true}) {
		owner->stops = stops;
		owner->collided.clear();
		EXPECT_EQ(figure->CollisionImpulse(0.016f, body, hit), stops);
		ASSERT_EQ(owner->collided.size(), 1u);
		ExpectNear(owner->collided[0], kuVec3(0, 0, -100));
	}
	owner->stops = false;

	// its own entity or a number of none gives nothing
	hit.contact.entityNum = owner->entityNumber;
	EXPECT_FALSE(figure->CollisionImpulse(0.016f, body, hit));
	hit.contact.entityNum = -5;
	EXPECT_FALSE(figure->CollisionImpulse(0.016f, body, hit));
}

TEST_F(AFStepTest, SelfCollisionFollowsTheBodiesAndTheirNoCollisionJoints) {
	// two boxes side by side, 1 apart, closing on each other; a joint never lets its bodies collide, a
	// spring does
	struct Case {
		const char* what;
		bool selfCollision;
		bool joint;
		bool contactWithNeighbour;
	} cases[] = {
	    {"self collision, joined by a spring", true, false, true},
	    {"self collision, joined by a joint", true, true, false},
	    {"no self collision", false, false, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		auto figure = Boxes({kuVec3(0, 0, 200), kuVec3(9, 0, 200)});
		const kuEntity* owner = entities.back().get();
		figure->SetSelfCollision(c.selfCollision);
		for (int i = 0; i < 2; i++) {
			figure->GetBody(i)->SetSelfCollision(true);
			figure->SetContents(CONTENTS_SOLID, i);
		}
		if (c.joint) {
			kuAFConstraint_BallAndSocketJoint* joint =
			    new kuAFConstraint_BallAndSocketJoint("joint", figure->GetBody(1), figure->GetBody(0));
			joint->SetAnchor(kuVec3(4.5f, 0, 200));
			figure->AddConstraint(joint);
		} else {
			figure->AddConstraint(new kuAFConstraint_Spring("spring", figure->GetBody(1), figure->GetBody(0)));
		}
		figure->BuildTrees();  // which gives each body its constraints, as the step does first
		figure->GetBody(0)->GetCurrent()->spatialVelocity[0] = 10.0f;
		figure->GetBody(1)->GetCurrent()->spatialVelocity[0] = -10.0f;
		figure->EvaluateContacts();
		bool neighbour = false;
		for (int i = 0; i < figure->GetNumContacts(); i++) {
			neighbour |= figure->GetContact(i).entityNum == owner->entityNumber;
		}
		EXPECT_EQ(neighbour, c.contactWithNeighbour);
		if (neighbour) {
			figure->SetupContactConstraints();
			kuAFConstraint_Contact* found[16];
			const int n = figure->GetBodyContactConstraints(0, found, 16);
			ASSERT_GT(n, 0);
			EXPECT_EQ(found[0]->GetBody2(), figure->GetBody(1));
		}
	}
}

TEST_F(AFStepTest, AWorldJointWithoutCollisionPassesThroughTheWorld) {
	// the clip world knows the world entity by its number alone
	kuAFStepProbe worldEntity;
	worldEntity.entityNumber = ENTITYNUM_WORLD;
	gameLocal.world = &worldEntity;
	for (bool joint : {false, true}) {
		SCOPED_TRACE(joint ? "pinned by a joint" : "held by a spring");
		auto figure = Boxes({kuVec3(0, 0, 4.5f)});
		if (joint) {
			kuAFConstraint_BallAndSocketJoint* pin =
			    new kuAFConstraint_BallAndSocketJoint("pin", figure->GetBody(0), nullptr);
			pin->SetAnchor(kuVec3(0, 0, 4.5f));
			figure->AddConstraint(pin);
		} else {
			figure->AddConstraint(new kuAFConstraint_Spring("spring", figure->GetBody(0), nullptr));
		}
		figure->BuildTrees();
		figure->SetLinearVelocity(kuVec3(0, 0, -1), 0);
		EXPECT_EQ(figure->EvaluateContacts(), !joint);
	}
	gameLocal.world = nullptr;
}

// ---- behaviour ---------------------------------------------------------------------------------------

// A box on a hinge to the world, swinging 5 degrees under gravity: its period is the physical pendulum's.
TEST_F(AFStepTest, AHingePendulumSwingsWithThePhysicalPeriod) {
	const kuVec3 pivot(0, 0, 500);
	const float d = 40.0f;
	const float start = 5.0f * kuMath::M_DEG2RAD;
	auto figure = Boxes({pivot + kuVec3(0, d * sinf(start), -d * cosf(start))});
	kuAFBody* bob = figure->GetBody(0);
	bob->SetFriction(0.0f, 0.0f, 0.0f);
	figure->SetComeToRest(false);
	kuAFConstraint_Hinge* hinge = new kuAFConstraint_Hinge("hinge", bob, nullptr);
	hinge->SetAnchor(pivot);
	hinge->SetAxis(kuVec3(1, 0, 0));
	hinge->SetFriction(0.0f);
	figure->AddConstraint(hinge);

	// I about the pivot over m g d, with the box's own moment about its centre
	const float m = bob->GetMass();
	const float inertia = bob->GetInertiaTensor()[0][0] + m * d * d;
	const float want = 2.0f * kuMath::PI * sqrtf(inertia / (m * 1000.0f * d));

	std::vector<float> crossings;  // from +y to -y, seconds
	float lastY = bob->GetWorldOrigin().y;
	for (int tick = 1; tick <= 8 * 60 && crossings.size() < 4; tick++) {
		gameLocal.time += TICK_MS;
		figure->Evaluate(TICK_MS, gameLocal.time);
		const float y = bob->GetWorldOrigin().y;
		if (lastY > 0.0f && y <= 0.0f) {
			crossings.push_back((tick - 1 + lastY / (lastY - y)) * TICK_MS * 0.001f);
		}
		lastY = y;
	}
	ASSERT_EQ(crossings.size(), 4u) << "it swings";
	const float period = (crossings[3] - crossings[0]) / 3.0f;
	EXPECT_NEAR(period, want, 0.02f * want) << "period " << period << " s, wanted " << want;
	EXPECT_NEAR((bob->GetWorldOrigin() - pivot).Length(), d, 0.5f) << "it hangs at its length";
	EXPECT_NEAR(bob->GetWorldOrigin().x, 0.0f, 0.01f) << "in the plane across the hinge";
}

// Spun about its hinge without gravity, a body keeps its speed whichever way the hinge leans.
TEST_F(AFStepTest, AHingeAboutATiltedAxisTurnsAsFreelyAsOneAboutZ) {
	std::vector<float> kept;
	for (const kuVec3& raw : {kuVec3(0, 0, 1), kuVec3(0.6f, 0, 0.8f), kuVec3(0.3f, -0.5f, 0.81f)}) {
		kuVec3 axis = raw;
		axis.Normalize();
		SCOPED_TRACE(axis.ToString(3));
		const kuVec3 pivot(0, 0, 500);
		// the box sits off the axis, 20 units out
		kuVec3 out = axis.Cross(fabsf(axis.x) < 0.9f ? kuVec3(1, 0, 0) : kuVec3(0, 1, 0));
		out.Normalize();
		auto figure = Boxes({pivot + out * 20.0f});
		figure->SetGravity(vec3_origin);
		figure->ClearExternalForce();
		kuAFBody* body = figure->GetBody(0);
		body->SetFriction(0.0f, 0.0f, 0.0f);
		figure->SetComeToRest(false);
		kuAFConstraint_Hinge* hinge = new kuAFConstraint_Hinge("hinge", body, nullptr);
		hinge->SetAnchor(pivot);
		hinge->SetAxis(axis);
		hinge->SetFriction(0.0f);
		figure->AddConstraint(hinge);
		const float w = 3.0f;
		figure->SetAngularVelocity(axis * w, 0);
		figure->SetLinearVelocity((axis * w).Cross(out * 20.0f), 0);
		for (int tick = 0; tick < 60; tick++) {
			gameLocal.time += TICK_MS;
			figure->Evaluate(TICK_MS, gameLocal.time);
		}
		const float spin = body->GetAngularVelocity() * axis;
		EXPECT_NEAR(spin, w, 0.05f * w);
		EXPECT_NEAR((body->GetWorldOrigin() - pivot).Length(), 20.0f, 0.5f) << "it stays on its circle";
		EXPECT_NEAR((body->GetWorldOrigin() - pivot) * axis, 0.0f, 0.5f);
		kept.push_back(spin);
	}
	for (size_t i = 1; i < kept.size(); i++) {
		EXPECT_NEAR(kept[i], kept[0], 0.02f * kept[0]);
	}
}

TEST_F(AFStepTest, AHangingChainOfFiveLinksStaysJoined) {
	std::vector<kuVec3> origins;
	for (int i = 0; i < 5; i++) {
		origins.push_back(kuVec3(10.0f * (i + 1), 0, 300));  // horizontal, so it swings down
	}
	auto figure = Boxes(origins, "chain");
	figure->SetSelfCollision(false);
	std::vector<kuVec3> anchors;
	for (int i = 0; i < 5; i++) {
		kuAFConstraint_BallAndSocketJoint* joint = new kuAFConstraint_BallAndSocketJoint(
		    va("link%d", i), figure->GetBody(i), i > 0 ? figure->GetBody(i - 1) : nullptr);
		anchors.push_back(kuVec3(10.0f * i + 5.0f, 0, 300));
		joint->SetAnchor(anchors.back());
		figure->AddConstraint(joint);
	}
	figure->SetComeToRest(false);
	float worst = 0.0f;
	float last = 0.0f;
	for (int tick = 0; tick < 600; tick++) {
		gameLocal.time += TICK_MS;
		figure->Evaluate(TICK_MS, gameLocal.time);
		for (int i = 1; i < 5; i++) {
			const kuAFBody* a = figure->GetBody(i - 1);
			const kuAFBody* b = figure->GetBody(i);
			// each link's anchor in both bodies' frames lands on one point
			const kuVec3 pa = a->GetWorldOrigin() + kuVec3(5, 0, 0) * a->GetWorldAxis();
			const kuVec3 pb = b->GetWorldOrigin() + kuVec3(-5, 0, 0) * b->GetWorldAxis();
			worst = std::max(worst, (pa - pb).Length());
			if (tick == 599) {
				last = std::max(last, (pa - pb).Length());
			}
		}
	}
	// the joints give a little in the first swing's jerk and close again as it settles
	EXPECT_LT(worst, 2.5f);
	EXPECT_LT(last, 0.1f);
	// it hangs below its anchor, the last link's centre 45 down
	EXPECT_NEAR(figure->GetOrigin(4).z, 300.0f - 45.0f, 5.0f);
	EXPECT_NEAR((figure->GetOrigin(0) - kuVec3(5, 0, 300)).Length(), 5.0f, 0.5f);
}

TEST_F(AFStepTest, AFigureLeavingTheWorldIsWarnedAboutAndRests) {
	auto figure = Boxes({kuVec3(2000, 0, 200)}, "lost");
	EXPECT_TRUE(figure->Evaluate(TICK_MS, gameLocal.time + TICK_MS));
	EXPECT_TRUE(figure->IsAtRest());
	ASSERT_FALSE(testCommon.warnings.empty());
	EXPECT_NE(testCommon.warnings.back().find(
	              "articulated figure moved outside world bounds for entity 'lost' type 'kuAFStepProbe' at (2000 0"),
	          std::string::npos)
	    << testCommon.warnings.back();
}

TEST_F(AFStepTest, TimingsPrintOneLineAStep) {
	auto figure = Boxes({kuVec3(0, 0, 200)}, "timed");
	af_showTimings.SetBool(true);
	testCommon.Clear();
	Run(*figure, 2);
	int lines = 0;
	for (size_t at = testCommon.prints.find("       timed: t "); at != std::string::npos;
	     at = testCommon.prints.find("       timed: t ", at + 1)) {
		lines++;
	}
	EXPECT_EQ(lines, 2) << testCommon.prints;
	EXPECT_NE(testCommon.prints.find(" pc  0, "), std::string::npos) << testCommon.prints;
	EXPECT_NE(testCommon.prints.find(" ac  "), std::string::npos) << testCommon.prints;
}

// ---- suspensions ------------------------------------------------------------------------------------

class TestSuspension : public kuAFConstraint_Suspension {
public:
	using kuAFConstraint_Suspension::Evaluate;
};

TEST_F(AFStepTest, SuspensionsCastTheirWheelsOntoTheFloor) {
	struct Case {
		const char* what;
		float height;  // of the body above the floor
		float steer;
		bool motor;
		float velocity;  // of the body, along z
		int rows;
		float compression;  // the wheel 2 into the ground at full extension
		kuVec3 rolling;     // the friction row's direction
	} cases[] = {
	    {"in the air", 100.0f, 0.0f, false, 0.0f, 0, 0.0f, vec3_origin},
	    {"on the ground", 20.0f, 0.0f, false, 0.0f, 2, 2.0f, kuVec3(0, 1, 0)},
	    {"steered a quarter turn", 20.0f, 90.0f, false, 0.0f, 2, 2.0f, kuVec3(1, 0, 0)},
	    {"driven", 20.0f, 0.0f, true, 0.0f, 3, 2.0f, kuVec3(0, 1, 0)},
	    {"damped while sinking", 20.0f, 0.0f, false, -10.0f, 2, 2.0f, kuVec3(0, 1, 0)},
	};
	kuClipModel wheel(kuTraceModel(kuBounds(kuVec3(-2, -2, -2), kuVec3(2, 2, 2))));
	const float up = 4.0f, down = 20.0f, k = 10.0f, damping = 3.0f, friction = 0.7f;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		auto figure = Boxes({kuVec3(0, 0, c.height)});
		kuAFBody* body = figure->GetBody(0);
		body->SetClipMask(0);
		body->GetClipModel()->Disable();
		body->GetCurrent()->spatialVelocity[2] = c.velocity;
		TestSuspension s;
		s.Setup("wheel", body, body->GetWorldOrigin(), mat3_identity, &wheel);
		s.SetPhysics(figure.get());
		s.SetSuspension(up, down, k, damping, friction);
		s.SetSteerAngle(c.steer);
		s.EnableMotor(c.motor);
		s.SetMotorForce(50.0f);
		s.SetMotorVelocity(8.0f);
		s.Evaluate(60.0f);
		ASSERT_EQ(s.GetNumRows(), c.rows);
		if (c.rows == 0) {
			ExpectNear(s.GetWheelOrigin(), kuVec3(0, 0, c.height - down));
			continue;
		}
		const trace_s& tr = s.GetTrace();
		const float travel = up + down;
		const float length = tr.fraction * travel;
		const float compression = travel - length;
		EXPECT_NEAR(compression, c.compression, 0.3f);  // the wheel box's epsilon
		const float damp = damping * fabsf((tr.endPos - kuVec3(0, 0, c.height + up)) * kuVec3(0, 0, -c.velocity)) /
		                   (length * length + 1.0f);
		EXPECT_NEAR(s.GetUpperBounds()[0], compression * compression * k - damp, 1e-3f);
		EXPECT_LT(s.GetUpperBounds()[0], compression * compression * k + (c.velocity < 0.0f ? -1.0f : 1e-3f));
		EXPECT_EQ(s.GetLowerBounds()[0], 0.0f);
		EXPECT_FLOAT_EQ(s.GetRhs1()[0], -compression);
		EXPECT_FLOAT_EQ(s.GetRowEpsilon()[0], 0.0001f);
		const kuMatX& J = s.GetJacobian1();
		EXPECT_NEAR(J[0][2], 1.0f, 1e-4f);  // up out of the floor
		ExpectNear(kuVec3(J[1][0], J[1][1], J[1][2]), c.rolling);
		EXPECT_FLOAT_EQ(s.GetLowerBounds()[1], -friction);
		EXPECT_FLOAT_EQ(s.GetUpperBounds()[1], friction);
		EXPECT_EQ(s.GetBoxSource(), &s);
		EXPECT_EQ(s.GetBoxSourceRows()[0], -1);
		EXPECT_EQ(s.GetBoxSourceRows()[1], 0);
		if (c.motor) {
			ExpectNear(kuVec3(J[2][0], J[2][1], J[2][2]), kuVec3(-1, 0, 0));
			EXPECT_FLOAT_EQ(s.GetRhs1()[2], 8.0f);
			EXPECT_FLOAT_EQ(s.GetLowerBounds()[2], -50.0f);
			EXPECT_FLOAT_EQ(s.GetUpperBounds()[2], 50.0f);
			EXPECT_EQ(s.GetBoxSourceRows()[2], -1);
		}
		// the wheel rests where the cast stopped
		ExpectNear(s.GetWheelOrigin(), tr.endPos);
	}
}

namespace {

std::string JsonVec(const kuVec3& v) {
	return std::string(va("[%.9g, %.9g, %.9g]", v.x, v.y, v.z));
}

std::string JsonMat(const kuMat3& m) {
	return va("[%.9g, %.9g, %.9g, %.9g, %.9g, %.9g, %.9g, %.9g, %.9g]", m[0].x, m[0].y, m[0].z, m[1].x, m[1].y, m[1].z,
	          m[2].x, m[2].y, m[2].z);
}

}  // namespace

// The rows of a suspension over the floor for bodies tilted, turned, steered, driven and moving, against
// tools/af_suspension_model.py; the trace the step found is handed to the model with the rest.
TEST_F(AFStepTest, SuspensionRowsFollowTheTraceTheyFound) {
	struct Case {
		const char* what;
		float height;
		kuAngles angles;  // of the body
		kuVec3 attach;    // in the body's frame
		float up, down;
		float steer;
		bool motor;
		kuVec3 linear, angular;
		int rows;  // the model's and the code's
	} cases[] = {
	    {"deep in its travel", 6.0f, ang_zero, kuVec3(0, 0, 0), 10.0f, 10.0f, 0.0f, false, vec3_origin, vec3_origin, 2},
	    {"just touching", 11.5f, ang_zero, kuVec3(0, 0, 0), 4.0f, 10.0f, 0.0f, false, vec3_origin, vec3_origin, 2},
	    {"an offset wheel on a turned body", 14.0f, kuAngles(0, 40, 0), kuVec3(10, -6, 0), 8.0f, 16.0f, 25.0f, true,
	     kuVec3(30, -5, -12), kuVec3(0, 0, 1.5f), 3},
	    {"a tilted body, driven", 16.0f, kuAngles(12, 0, -8), kuVec3(-8, 5, -2), 6.0f, 20.0f, -60.0f, true,
	     kuVec3(0, 0, 40), kuVec3(0.5f, -0.3f, 0), 3},
	    {"in the air", 80.0f, ang_zero, kuVec3(0, 0, 0), 4.0f, 20.0f, 0.0f, true, vec3_origin, vec3_origin, 0},
	    {"no travel", 1.0f, ang_zero, kuVec3(0, 0, 0), 0.0f, 0.0f, 0.0f, true, vec3_origin, vec3_origin, 0},
	};
	kuClipModel wheel(kuTraceModel(kuBounds(kuVec3(-2, -2, -2), kuVec3(2, 2, 2))));
	const float k = 12.0f, damping = 5.0f, friction = 0.6f, motorForce = 70.0f, motorVelocity = -9.0f;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		auto figure = Boxes({kuVec3(0, 0, c.height)});
		figure->SetContactFrictionScale(0.5f);
		kuAFBody* body = figure->GetBody(0);
		body->SetClipMask(0);
		body->GetClipModel()->Disable();
		body->GetCurrent()->worldAxis = c.angles.ToMat3();
		body->GetCurrent()->spatialVelocity =
		    kuVec6(c.linear.x, c.linear.y, c.linear.z, c.angular.x, c.angular.y, c.angular.z);
		const kuVec3 attach = body->GetWorldOrigin() + c.attach * body->GetWorldAxis();
		const kuMat3 attachAxis = body->GetWorldAxis();
		TestSuspension s;
		s.Setup("wheel", body, attach, attachAxis, &wheel);
		s.SetPhysics(figure.get());
		s.SetSuspension(c.up, c.down, k, damping, friction);
		s.SetSteerAngle(c.steer);
		s.EnableMotor(c.motor);
		s.SetMotorForce(motorForce);
		s.SetMotorVelocity(motorVelocity);
		// before the first step the wheel hangs at its attachment
		ExpectNear(s.GetWheelOrigin(), attach);
		s.Evaluate(60.0f);

		const trace_s& tr = s.GetTrace();
		// built up a bit at a time: the formatting buffers are reused
		std::string json = "{\"origin\": " + JsonVec(body->GetWorldOrigin());
		json += ", \"axis\": " + JsonMat(body->GetWorldAxis());
		json += ", \"linear\": " + JsonVec(c.linear);
		json += ", \"angular\": " + JsonVec(c.angular);
		json += ", \"attach\": " + JsonVec(attach);
		json += ", \"attachAxis\": " + JsonMat(attachAxis);
		json += va(", \"up\": %g, \"down\": %g, \"k\": %g, \"damping\": %g, \"friction\": %g, \"scale\": 0.5, ", c.up,
		           c.down, k, damping, friction);
		json += va("\"steer\": %g, \"motor\": %d, \"motorForce\": %g, \"motorVelocity\": %g, \"half\": 2, ", c.steer,
		           c.motor ? 1 : 0, motorForce, motorVelocity);
		json += va("\"trace\": {\"fraction\": %.9g, ", tr.fraction);
		json += "\"end\": " + JsonVec(tr.endPos);
		json += ", \"point\": " + JsonVec(tr.contact.point);
		json += ", \"normal\": " + JsonVec(tr.contact.normal) + "}}";
		const std::string out = Shell(Python() + " tools/af_suspension_model.py '" + json + "'");
		const int rows = static_cast<int>(Field(out, "rows")[0]);
		ASSERT_EQ(rows, c.rows) << out;
		ASSERT_EQ(s.GetNumRows(), rows) << json;
		// the cast stops a hair before the floor
		EXPECT_NEAR(tr.fraction, Field(out, "floorFraction")[0], 0.5f / std::max(c.up + c.down, 1.0f)) << out;
		ExpectNear(s.GetWheelOrigin(), tr.endPos);
		if (rows == 0) {
			continue;
		}
		const std::vector<float> J = Field(out, "J");
		const std::vector<float> c1 = Field(out, "c1");
		const std::vector<float> lo = Field(out, "lo");
		const std::vector<float> hi = Field(out, "hi");
		const std::vector<float> box = Field(out, "box");
		for (int r = 0; r < rows; r++) {
			SCOPED_TRACE(r);
			for (int j = 0; j < 6; j++) {
				EXPECT_NEAR(s.GetJacobian1()[r][j], J[r * 6 + j], 1e-3f) << j << "\n" << out;
			}
			EXPECT_NEAR(s.GetRhs1()[r], c1[r], 1e-3f);
			EXPECT_NEAR(s.GetLowerBounds()[r], lo[r], 1e-3f);
			EXPECT_NEAR(s.GetUpperBounds()[r], hi[r], 1e-2f + fabsf(hi[r]) * 1e-5f);
			EXPECT_EQ(s.GetBoxSourceRows()[r], static_cast<int>(box[r]));
		}
		EXPECT_FLOAT_EQ(s.GetRowEpsilon()[0], Field(out, "e0")[0]);
		EXPECT_EQ(s.GetBoxSource(), &s);
	}
}

// Setting the spring leaves the steering and the motor as they were; a new suspension has the defaults.
TEST_F(AFStepTest, SuspensionSettingsAreTheirOwn) {
	TestSuspension s;
	EXPECT_EQ(s.GetType(), CONSTRAINT_SUSPENSION);
	EXPECT_STREQ(s.GetName().c_str(), "suspension");
	EXPECT_EQ(s.GetNumRows(), 3);
	EXPECT_TRUE(s.IsPerFrame());
	EXPECT_FALSE(s.IsPrimaryAllowed());
	EXPECT_FLOAT_EQ(s.GetFriction(), 2.0f);
	EXPECT_FALSE(s.IsMotorEnabled());
	s.SetSteerAngle(12.0f);
	s.EnableMotor(true);
	s.SetMotorForce(3.0f);
	s.SetMotorVelocity(4.0f);
	s.SetSuspension(1, 2, 3, 4, 5);
	EXPECT_FLOAT_EQ(s.GetSteerAngle(), 12.0f);
	EXPECT_TRUE(s.IsMotorEnabled());
	EXPECT_FLOAT_EQ(s.GetMotorForce(), 3.0f);
	EXPECT_FLOAT_EQ(s.GetMotorVelocity(), 4.0f);
	EXPECT_FLOAT_EQ(s.GetFriction(), 5.0f);
	// set up on a turned, moved body, the attachment is kept in the body's frame
	auto figure = Boxes({kuVec3(10, 20, 30)});
	kuAFBody* body = figure->GetBody(0);
	body->GetCurrent()->worldAxis = kuAngles(0, 90, 0).ToMat3();
	s.Setup("front", body, kuVec3(10, 25, 30), mat3_identity, nullptr);
	ExpectNear(s.GetLocalOrigin() * body->GetWorldAxis(), kuVec3(0, 5, 0));
	ExpectNear((s.GetLocalAxis() * body->GetWorldAxis())[0], kuVec3(1, 0, 0));
	ExpectNear((s.GetLocalAxis() * body->GetWorldAxis())[2], kuVec3(0, 0, 1));
	EXPECT_EQ(s.GetBody1(), body);
	EXPECT_EQ(s.GetBody2(), nullptr);
	EXPECT_STREQ(s.GetName().c_str(), "front");
}

// ---- saving -----------------------------------------------------------------------------------------

TEST_F(AFStepTest, ASaveMidFallContinuesBitForBit) {
	auto run = Boxes({kuVec3(0, 0, 120), kuVec3(0, 30, 160)}, "saved");
	run->GetBody(1)->GetCurrent()->spatialVelocity[3] = 2.0f;
	Run(*run, 10);

	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.AddObject(run.get());
		save.WriteObjectList();
	});
	auto restored = Boxes({kuVec3(0, 0, 0), kuVec3(0, 30, 0)}, "restored");
	EXPECT_EQ(Error([&] {
		          kuRestoreGame load = files.Reader();
		          load.CreateObjects();
		          kuClipModel::RestoreTraceModels(&load);
		          load.CallRestore_r(restored->GetType(), restored.get());
		          load.DeleteObjects();
	          }),
	          "<no error>");
	restored->SetSelf(entities.back().get());
	const int time = gameLocal.time;
	Run(*run, 40);
	gameLocal.time = time;
	Run(*restored, 40);
	for (int i = 0; i < 2; i++) {
		EXPECT_EQ(memcmp(&run->GetOrigin(i), &restored->GetOrigin(i), sizeof(kuVec3)), 0)
		    << run->GetOrigin(i).ToString(6) << " vs " << restored->GetOrigin(i).ToString(6);
		EXPECT_EQ(memcmp(&run->GetAxis(i), &restored->GetAxis(i), sizeof(kuMat3)), 0);
		EXPECT_EQ(memcmp(&run->GetLinearVelocity(i), &restored->GetLinearVelocity(i), sizeof(kuVec3)), 0);
	}
	EXPECT_EQ(run->IsAtRest(), restored->IsAtRest());
}

// ---- debug drawing --------------------------------------------------------------------------------------

// Each body's velocity as the base physics draws it: a red arrow of a tenth of the linear velocity, then
// for a turning body a blue arc (84 degrees here: four lines of 20 and an arrow).
TEST_F(AFStepTest, ShowVelocityDrawsEachBodysArrowAndArc) {
	kuTextWorld world;
	gameLocal.gameRenderWorld = &world;
	auto figure = Boxes({kuVec3(0, 0, 200), kuVec3(0, 20, 200)});
	figure->SetLinearVelocity(kuVec3(0, 0, -50), 0);
	figure->SetLinearVelocity(kuVec3(30, 0, 0), 1);
	figure->SetAngularVelocity(kuVec3(0, 0, 21), 1);
	af_showVelocity.SetBool(true);
	figure->DebugDraw();
	af_showVelocity.SetBool(false);
	gameLocal.gameRenderWorld = nullptr;
	const auto arrow = [](const kuVec4& color, const kuVec3& start, const kuVec3& end) {
		return std::string(va("arrow %s %s %s 1", color.ToString(1), start.ToString(3), end.ToString(3)));
	};
	ASSERT_EQ(world.log.size(), 7u) << ::testing::PrintToString(world.log);
	EXPECT_EQ(world.log[0], arrow(colorRed, kuVec3(0, 0, 200), kuVec3(0, 0, 195)));
	EXPECT_EQ(world.log[1], arrow(colorRed, kuVec3(0, 20, 200), kuVec3(3, 20, 200)));
	// about z the arc starts 4 out along the body's x axis
	EXPECT_EQ(world.log[2], va("line %s %s %s", colorBlue.ToString(1), kuVec3(4, 20, 200).ToString(3),
	                           (kuVec3(0, 20, 200) + kuAngles(0, 20, 0).ToForward() * 4.0f).ToString(3)));
	EXPECT_EQ(world.log[5].rfind("line " + std::string(colorBlue.ToString(1)), 0), 0u) << world.log[5];
	EXPECT_EQ(world.log[6].rfind("arrow " + std::string(colorBlue.ToString(1)), 0), 0u) << world.log[6];
}

TEST_F(AFStepTest, DebugSwitchesDrawTheirTexts) {
	kuTextWorld world;
	gameLocal.gameRenderWorld = &world;
	auto figure = Boxes({kuVec3(0, 0, 200), kuVec3(0, 20, 200)});
	struct Case {
		kuCVar* cvar;
		std::vector<std::string> want;
	} cases[] = {
	    {&af_showBodyNames, {"text 'box0' 0 0 200 0.08 0 1 1 1", "text 'box1' 0 20 200 0.08 0 1 1 1"}},
	    {&af_showMass,
	     {va("text '\n%1.2f' 0 0 200 0.08 0 1 1 1", figure->GetMass(0)),
	      va("text '\n%1.2f' 0 20 200 0.08 0 1 1 1", figure->GetMass(1))}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.cvar->GetName());
		world.log.clear();
		c.cvar->SetBool(true);
		figure->DebugDraw();
		c.cvar->SetBool(false);
		EXPECT_EQ(world.log, c.want);
	}

	// a highlighted body draws in yellow and puts the colour back; a name of no body draws nothing
	kuLib::cvarSystem->SetCVarString("cm_drawColor", "0 0 0 0");
	af_highlightBody.SetString("BOX1");
	world.log.clear();
	figure->DebugDraw();
	EXPECT_STREQ(kuLib::cvarSystem->GetCVarString("cm_drawColor"), colorRed.ToString(0));
	kuLib::cvarSystem->SetCVarString("cm_drawColor", "0 0 0 0");
	af_highlightBody.SetString("nobody");
	figure->DebugDraw();
	EXPECT_STREQ(kuLib::cvarSystem->GetCVarString("cm_drawColor"), "0 0 0 0");
	af_highlightBody.SetString("");

	// a highlighted constraint: a yellow cone at its centre, pointing up and towards the viewer
	kuAFConstraint_BallAndSocketJoint* joint =
	    new kuAFConstraint_BallAndSocketJoint("Elbow", figure->GetBody(1), figure->GetBody(0));
	joint->SetAnchor(kuVec3(0, 10, 200));
	figure->AddConstraint(joint);
	af_highlightConstraint.SetString("elbow");
	af_showConstrainedBodies.SetBool(true);
	world.log.clear();
	figure->DebugDraw();
	ASSERT_FALSE(world.log.empty());
	EXPECT_EQ(world.log[0], "cone 1 1 0 1 0 10 200 0 -4 4 0 1");
	EXPECT_STREQ(kuLib::cvarSystem->GetCVarString("cm_drawColor"), colorRed.ToString(0));
	af_showConstrainedBodies.SetBool(false);
	af_highlightConstraint.SetString("");

	// the total mass above the first body, and the constraint's name at its centre
	af_showTotalMass.SetBool(true);
	af_showConstraintNames.SetBool(true);
	figure->BuildTrees();
	world.log.clear();
	figure->DebugDraw();
	af_showTotalMass.SetBool(false);
	af_showConstraintNames.SetBool(false);
	const std::vector<std::string> names = {
	    va("text '\n%1.2f' 0 0 208 0.15 0 1 1 1", figure->GetMass(-1)),
	    "text 'Elbow' 0 10 200 0.08 0 1 1 1",
	};
	EXPECT_EQ(world.log, names);

	// trees draw only while active under af_showActive
	af_showActive.SetBool(true);
	world.log.clear();
	figure->DebugDraw();
	EXPECT_EQ(world.log.size(), 1u);
	figure->PutToRest();
	world.log.clear();
	figure->DebugDraw();
	EXPECT_TRUE(world.log.empty());
	af_showActive.SetBool(false);
	gameLocal.gameRenderWorld = nullptr;
}

}  // namespace
