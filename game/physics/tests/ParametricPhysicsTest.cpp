// Movers in a box room: extrapolation laws with and without end, interpolations
// and their precedence, splines with their length and angles, binding, rest,
// pauses, end times, and a push that fails.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/items/Moveable.h"
#include "game/movers/Mover.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_Parametric.h"
#include "game/physics/Physics_RigidBody.h"
#include "game/physics/Push.h"
#include "game/physics/tests/RigidBodyRoom.h"
#include "game/physics/tests/SaveReaderTool.h"
#include "game/physics/tests/SnapshotTool.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/SaveFiles.h"
#include "kulib/BitMsg.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/math/Curve.h"
#include "renderer/materials/Material.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TestCommon.h"

class kuMoverProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuMoverProbe);
	kuPhysics_Parametric mover;
	~kuMoverProbe() override { SetPhysics(nullptr); }
};
CLASS_DECLARATION(kuEntity, kuMoverProbe)
END_CLASS

class kuPlatProbe : public kuPlat {
public:
	CLASS_PROTOTYPE(kuPlatProbe);
	kuPhysics_Parametric mover;
	~kuPlatProbe() override { SetPhysics(nullptr); }
};
CLASS_DECLARATION(kuPlat, kuPlatProbe)
END_CLASS

class kuMoverCrate : public kuMoveable {
public:
	CLASS_PROTOTYPE(kuMoverCrate);
	kuPhysics_RigidBody body;
	~kuMoverCrate() override { SetPhysics(nullptr); }
};
CLASS_DECLARATION(kuMoveable, kuMoverCrate)
END_CLASS

namespace {

const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&testCommon, CopyEngineMaterials));

using kuRigidRoom::ExpectVec;

const kuAngles NO_ANGLES(0, 0, 0);

std::unique_ptr<kuMoverProbe> Mover(const kuVec3& origin = kuVec3(0, 0, 100)) {
	auto ent = std::make_unique<kuMoverProbe>();
	gameLocal.RegisterEntity(ent.get(), -1, kuDict());
	ent->SetPhysics(&ent->mover);
	ent->mover.SetClipModel(new kuClipModel(kuTraceModel(kuBounds(kuVec3(-16, -16, -16), kuVec3(16, 16, 16)))), 1.0f);
	ent->mover.SetContents(CONTENTS_SOLID);
	ent->mover.SetClipMask(CONTENTS_SOLID);
	ent->mover.SetOrigin(origin);
	return ent;
}

// A straight spline along the direction, one key each 250 ms from time 1000.
kuCurve_Spline<kuVec3>* Straight(const kuVec3& from, const kuVec3& dir, float length, int keys = 5) {
	auto* spline = new kuCurve_CatmullRomSpline<kuVec3>;
	for (int i = 0; i < keys; i++) {
		const float f = static_cast<float>(i) / static_cast<float>(keys - 1);
		spline->AddValue(1000.0f + 250.0f * static_cast<float>(keys - 1) * f, from + dir * (length * f));
	}
	spline->SetBoundaryType(BOUNDARY_CLAMPED);
	return spline;
}

class ParametricTest : public kuRigidRoom::RoomTest {};

TEST_F(ParametricTest, NewMoverRestsAfterItsFirstEvaluation) {
	auto ent = Mover();
	kuPhysics_Parametric& m = ent->mover;
	EXPECT_FALSE(m.IsAtRest());  // placing it woke it
	EXPECT_FALSE(m.Evaluate(16, 1000));
	EXPECT_TRUE(m.IsAtRest());
	EXPECT_EQ(m.GetRestStartTime(), gameLocal.time);
	ExpectVec(m.GetOrigin(), kuVec3(0, 0, 100));
	EXPECT_EQ(m.GetTime(), 1000);
	m.SetLinearExtrapolation(EXTRAPOLATE_LINEAR, 1000, 500, kuVec3(0, 0, 100), kuVec3(10, 0, 0), vec3_origin);
	EXPECT_FALSE(m.IsAtRest());
	EXPECT_FALSE(m.IsPushable());
	EXPECT_EQ(m.GetMass(), 0.0f);
	EXPECT_NE(Error([&] { m.SetClipModel(nullptr, 1.0f); }).find("clip model"), std::string::npos);
	EXPECT_NE(m.GetClipModel(), nullptr);
}

// Each law run past its end: where the mover is, and whether it rests.
TEST_F(ParametricTest, ExtrapolationLawsStopOrRunOn) {
	const struct {
		int type;
		float at1500, at2500;
		bool rests;
	} cases[] = {
	    {EXTRAPOLATE_LINEAR, 15, 30, true},
	    {EXTRAPOLATE_ACCEL_LINEAR, 5.0f + 2.5f, 10.0f + 10.0f, true},
	    {EXTRAPOLATE_DECEL_LINEAR, 5.0f + 7.5f, 10.0f + 10.0f, true},
	    {EXTRAPOLATE_ACCEL_SINE, 5.0f + 20.0f * (1 - cosf(kuMath::PI / 4)) * 0.70710678f, 10.0f + 20.0f * 0.70710678f,
	     true},
	    {EXTRAPOLATE_DECEL_SINE, 5.0f + 20.0f * sinf(kuMath::PI / 4) * 0.70710678f, 10.0f + 20.0f * 0.70710678f, true},
	    {EXTRAPOLATE_LINEAR | EXTRAPOLATE_NO_STOP, 15, 45, false},
	    {EXTRAPOLATE_ACCEL_LINEAR | EXTRAPOLATE_NO_STOP, 7.5f, 15.0f + 22.5f, false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << "type " << c.type);
		auto ent = Mover();
		kuPhysics_Parametric& m = ent->mover;
		// base speed 10 per second (per duration for the shaped laws), speed 20, over one second
		m.SetLinearExtrapolation(c.type, 1000, 1000, kuVec3(0, 0, 100), kuVec3(20, 0, 0), kuVec3(10, 0, 0));
		EXPECT_TRUE(m.Evaluate(16, 1500));
		EXPECT_NEAR(m.GetOrigin().x, c.at1500, 1e-3f);
		EXPECT_FALSE(m.IsAtRest());
		m.Evaluate(16, 2500);
		EXPECT_NEAR(m.GetOrigin().x, c.at2500, 1e-3f);
		EXPECT_EQ(m.IsAtRest(), c.rests);
		EXPECT_EQ(m.GetLinearEndTime(), (c.type & EXTRAPOLATE_NO_STOP) ? 0 : 2000);
		// a stopped law moves no more
		EXPECT_EQ(m.Evaluate(16, 3000), !c.rests);
	}
	// the law without speed counts as standing still at once, with or without its end
	for (const int type : {0x01, 0x41}) {
		auto ent = Mover();
		ent->mover.SetLinearExtrapolation(type, 1000, 1000, kuVec3(0, 0, 100), kuVec3(20, 0, 0), kuVec3(10, 0, 0));
		EXPECT_TRUE(ent->mover.Evaluate(16, 1500));
		EXPECT_NEAR(ent->mover.GetOrigin().x, 5.0f, 1e-3f);
		EXPECT_TRUE(ent->mover.IsAtRest()) << type;
	}
}

TEST_F(ParametricTest, InterpolationsTakePrecedenceAndShareShortMoves) {
	auto ent = Mover();
	kuPhysics_Parametric& m = ent->mover;
	m.SetLinearExtrapolation(EXTRAPOLATE_LINEAR | EXTRAPOLATE_NO_STOP, 1000, 0, kuVec3(0, 0, 100), kuVec3(1000, 0, 0),
	                         vec3_origin);
	m.SetLinearInterpolation(1000, 500, 500, 600, kuVec3(0, 0, 100), kuVec3(0, 60, 100));
	EXPECT_EQ(m.GetCurrentState().linearInterpolation.GetAcceleration(), 300);
	EXPECT_EQ(m.GetCurrentState().linearInterpolation.GetDeceleration(), 300);
	EXPECT_EQ(m.GetCurrentState().linearInterpolation.GetLinearTime(), 0);
	EXPECT_EQ(m.GetLinearEndTime(), 1600);
	m.Evaluate(16, 1300);
	ExpectVec(m.GetOrigin(), kuVec3(0, 30, 100), 1e-3f);  // half way at the end of the acceleration
	m.Evaluate(16, 1600);
	ExpectVec(m.GetOrigin(), kuVec3(0, 60, 100), 1e-3f);

	// the angular interpolation over the angular extrapolation
	m.SetAngularExtrapolation(EXTRAPOLATE_LINEAR | EXTRAPOLATE_NO_STOP, 1600, 0, NO_ANGLES, kuAngles(0, 500, 0),
	                          NO_ANGLES);
	m.SetAngularInterpolation(1600, 0, 0, 400, NO_ANGLES, kuAngles(0, 90, 0));
	EXPECT_EQ(m.GetAngularEndTime(), 2000);
	m.Evaluate(16, 1800);
	kuAngles angles;
	m.GetAngles(angles);
	EXPECT_NEAR(angles.yaw, 45.0f, 1e-3f);

	// a spline over both linear descriptions
	m.SetSpline(Straight(kuVec3(0, 0, 200), kuVec3(1, 0, 0), 100), 0, 0, false);
	m.Evaluate(16, 1500);
	ExpectVec(m.GetOrigin(), kuVec3(50, 0, 200), 0.05f);
}

TEST_F(ParametricTest, SplineLengthAccelerationAndAngles) {
	auto ent = Mover();
	kuPhysics_Parametric& m = ent->mover;
	// a straight path of 200 over a second, 250 ms of acceleration and of deceleration
	m.SetSpline(Straight(kuVec3(0, 0, 100), kuVec3(0, 1, 0), 200), 250, 250, true);
	const kuAccelDecelInterpolation<float>& d = m.GetCurrentState().splineInterpolate;
	EXPECT_NEAR(d.GetEndValue(), 200.0f, 0.01f);
	EXPECT_EQ(d.GetStartTime(), 1000);
	EXPECT_EQ(d.GetDuration(), 1000);
	EXPECT_EQ(m.GetSplineAcceleration(), 250);
	EXPECT_EQ(m.GetSplineDeceleration(), 250);
	EXPECT_TRUE(m.UsingSplineAngles());
	EXPECT_EQ(m.GetLinearEndTime(), 2000);
	// speed 200 / 0.75 s; a quarter of a second of acceleration covers 200 / 6
	m.Evaluate(16, 1250);
	EXPECT_NEAR(m.GetOrigin().y, 200.0f / 6.0f, 0.05f);
	kuAngles angles;
	m.GetAngles(angles);
	EXPECT_NEAR(angles.yaw, 90.0f, 0.01f);  // along +y
	m.Evaluate(16, 1500);
	EXPECT_NEAR(m.GetOrigin().y, 100.0f, 0.05f);
	EXPECT_FALSE(m.IsAtRest());
	m.Evaluate(16, 2000);
	EXPECT_NEAR(m.GetOrigin().y, 200.0f, 0.05f);
	EXPECT_TRUE(m.IsAtRest());

	// a closed spline has no end
	auto* closed = Straight(kuVec3(0, 0, 100), kuVec3(1, 0, 0), 50);
	closed->SetBoundaryType(BOUNDARY_CLOSED);
	m.SetSpline(closed, 0, 0, false);
	EXPECT_EQ(m.GetLinearEndTime(), 0);
	m.SetSpline(nullptr, 0, 0, false);
	EXPECT_EQ(m.GetSpline(), nullptr);
}

TEST_F(ParametricTest, BoundMoverFollowsItsMaster) {
	auto master = Mover(kuVec3(0, 0, 0));
	master->renderEntity.origin = kuVec3(100, 0, 50);
	master->renderEntity.axis = mat3_identity;
	auto ent = Mover(kuVec3(110, 0, 50));
	ent->Bind(master.get(), true);
	kuPhysics_Parametric& m = ent->mover;
	kuVec3 local;
	m.GetLocalOrigin(local);
	ExpectVec(local, kuVec3(10, 0, 0));
	m.Evaluate(16, 1000);
	ExpectVec(m.GetOrigin(), kuVec3(110, 0, 50));
	EXPECT_TRUE(m.GetAxis() == mat3_identity);

	// a master turned a quarter turn carries the offset and, orientated, the axis
	master->renderEntity.axis = kuAngles(0, 90, 0).ToMat3();
	m.Evaluate(16, 1016);
	ExpectVec(m.GetOrigin(), kuVec3(100, 10, 50), 1e-3f);
	kuAngles angles;
	m.GetAngles(angles);
	EXPECT_NEAR(angles.yaw, 90.0f, 1e-3f);

	// unbound, it stays where it is
	ent->Unbind();
	m.Evaluate(16, 1032);
	ExpectVec(m.GetOrigin(), kuVec3(100, 10, 50), 1e-3f);
}

TEST_F(ParametricTest, PauseResumesEveryDescriptionWhereItWas) {
	auto ent = Mover();
	kuPhysics_Parametric& m = ent->mover;
	m.SetLinearInterpolation(1000, 100, 100, 1000, kuVec3(0, 0, 100), kuVec3(90, 0, 100));
	m.SetAngularExtrapolation(EXTRAPOLATE_LINEAR, 1000, 1000, NO_ANGLES, kuAngles(0, 90, 0), NO_ANGLES);
	m.Evaluate(16, 1400);
	const kuVec3 origin = m.GetOrigin();
	kuAngles angles;
	m.GetAngles(angles);
	m.UpdateTime(5400);  // four seconds paused
	EXPECT_EQ(m.GetTime(), 5400);
	EXPECT_EQ(m.GetLinearEndTime(), 6000);
	EXPECT_EQ(m.GetAngularEndTime(), 6000);
	m.Evaluate(16, 5400);
	ExpectVec(m.GetOrigin(), origin, 1e-3f);
	kuAngles after;
	m.GetAngles(after);
	EXPECT_NEAR(after.yaw, angles.yaw, 1e-3f);

	// a spline's keys move with the pause
	m.SetSpline(Straight(kuVec3(0, 0, 100), kuVec3(1, 0, 0), 100), 0, 0, false);
	m.Evaluate(16, 1500);
	const float x = m.GetOrigin().x;
	m.UpdateTime(2500);
	EXPECT_EQ(m.GetLinearEndTime(), 3000);
	m.Evaluate(16, 2500);
	EXPECT_NEAR(m.GetOrigin().x, x, 0.05f);
}

TEST_F(ParametricTest, VelocitiesSetAreHeldButReadAsZero) {
	auto ent = Mover();
	kuPhysics_Parametric& m = ent->mover;
	m.SetLinearVelocity(kuVec3(100, 0, 0));
	EXPECT_EQ(m.GetLinearExtrapolationType(), EXTRAPOLATE_LINEAR | EXTRAPOLATE_NO_STOP);
	// the extrapolation has no duration, so it reports no speed
	ExpectVec(m.GetLinearVelocity(), vec3_origin, 0.0f);
	m.Evaluate(16, gameLocal.time + 500);
	EXPECT_NEAR(m.GetOrigin().x, 50.0f, 1e-3f);
	EXPECT_FALSE(m.IsAtRest());

	m.SetAngularVelocity(kuVec3(0, 0, kuMath::PI / 2));  // a quarter turn a second about z
	EXPECT_EQ(m.GetAngularExtrapolationType(), EXTRAPOLATE_LINEAR | EXTRAPOLATE_NO_STOP);
	ExpectVec(m.GetCurrentState().angularExtrapolation.GetSpeed().ToAngularVelocity(), kuVec3(0, 0, kuMath::PI / 2),
	          1e-4f);
	ExpectVec(m.GetAngularVelocity(), vec3_origin, 0.0f);
	m.SetAngularVelocity(vec3_origin);
	EXPECT_EQ(m.GetCurrentState().angularExtrapolation.GetSpeed().yaw, 0.0f);
}

TEST_F(ParametricTest, BlockedMoveKeepsItsPoseAndItsBlocker) {
	auto ent = Mover(kuVec3(200, 0, 100));  // x 184..216
	kuPhysics_Parametric& m = ent->mover;
	m.SetPusher(0);
	EXPECT_TRUE(m.IsPusher());
	auto crate = std::make_unique<kuMoverCrate>();
	gameLocal.RegisterEntity(crate.get(), -1, kuDict());
	crate->SetPhysics(&crate->body);
	crate->body.SetClipModel(new kuClipModel(kuTraceModel(kuBounds(kuVec3(-16, -16, -16), kuVec3(16, 16, 16)))), 1.0f);
	crate->body.SetContents(CONTENTS_SOLID);
	crate->body.SetClipMask(CONTENTS_SOLID);
	crate->body.SetOrigin(kuVec3(239, 0, 100));  // against the wall

	m.SetLinearExtrapolation(EXTRAPOLATE_LINEAR, 1000, 1000, kuVec3(200, 0, 100), kuVec3(16, 0, 0), vec3_origin);
	m.Evaluate(16, 1000);
	EXPECT_FALSE(m.Evaluate(16, 2000));
	ExpectVec(m.GetOrigin(), kuVec3(200, 0, 100));
	EXPECT_EQ(m.GetTime(), 1000);
	EXPECT_EQ(m.GetBlockingEntity(), crate.get());
	ASSERT_NE(m.GetBlockingInfo(), nullptr);
	EXPECT_EQ(m.GetBlockingInfo()->fraction, 0.0f);
	EXPECT_FALSE(m.IsAtRest());

	crate.reset();
	EXPECT_TRUE(m.Evaluate(16, 2000));
	ExpectVec(m.GetOrigin(), kuVec3(216, 0, 100));
	EXPECT_EQ(m.GetBlockingEntity(), nullptr);
	EXPECT_EQ(m.GetBlockingInfo(), nullptr);
}

TEST_F(ParametricTest, SavedStateComesBackWithItsClipModel) {
	auto ent = Mover();
	kuPhysics_Parametric& m = ent->mover;
	m.SaveState();
	m.SetOrigin(kuVec3(50, 0, 100));
	m.RestoreState();
	ExpectVec(m.GetOrigin(), kuVec3(0, 0, 100));
	ExpectVec(m.GetClipModel()->GetOrigin(), kuVec3(0, 0, 100));
	// a new path set after the save is the one a restore keeps, never the freed old one
	m.SetSpline(Straight(kuVec3(0, 0, 100), kuVec3(1, 0, 0), 100), 0, 0, false);
	m.SaveState();
	kuCurve_Spline<kuVec3>* path = Straight(kuVec3(0, 0, 100), kuVec3(0, 1, 0), 100);
	m.SetSpline(path, 0, 0, false);
	m.RestoreState();
	EXPECT_EQ(m.GetSpline(), path);
	m.Evaluate(16, 2000);
	ExpectVec(m.GetOrigin(), kuVec3(0, 100, 100), 0.05f);
	m.SetSpline(nullptr, 0, 0, false);

	m.SetAxis(kuAngles(0, 45, 0).ToMat3());
	kuAngles angles;
	m.GetAngles(angles);
	EXPECT_NEAR(angles.yaw, 45.0f, 1e-3f);
	EXPECT_TRUE(m.GetClipModel()->GetAxis().Compare(kuAngles(0, 45, 0).ToMat3(), 1e-6f));
}

// Saves the mover's physics and reads it back into a fresh mover.
std::unique_ptr<kuMoverProbe> SavedAndRestored(const kuPhysics_Parametric& m) {
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		m.Save(&save);
	});
	auto back = Mover(kuVec3(0, 0, 0));
	kuRestoreGame restore = files.Reader();
	restore.CreateObjects();
	EXPECT_EQ(Error([&] { back->mover.Restore(&restore); }), "<no error>");
	return back;
}

TEST_F(ParametricTest, RestoredMoverKeepsItsCourse) {
	auto ent = Mover();
	kuPhysics_Parametric& m = ent->mover;
	m.SetLinearInterpolation(1000, 300, 200, 1000, kuVec3(0, 0, 100), kuVec3(100, 0, 100));
	m.SetAngularExtrapolation(EXTRAPOLATE_DECEL_LINEAR, 1000, 1000, NO_ANGLES, kuAngles(0, 90, 0), NO_ANGLES);
	m.SetPusher(PUSHFL_CRUSH);
	m.Evaluate(16, 1500);  // in the linear phase

	auto back = SavedAndRestored(m);
	kuPhysics_Parametric& r = back->mover;
	EXPECT_TRUE(r.IsPusher());
	EXPECT_EQ(r.GetTime(), 1500);
	ExpectVec(r.GetOrigin(), m.GetOrigin(), 0.0f);
	EXPECT_EQ(r.GetCurrentState().linearInterpolation.GetLinearTime(), 500);
	EXPECT_EQ(r.GetLinearEndTime(), 2000);
	EXPECT_EQ(r.GetAngularEndTime(), 2000);
	ASSERT_NE(r.GetClipModel(), nullptr);
	EXPECT_EQ(r.GetClipModel()->GetBounds(), m.GetClipModel()->GetBounds());
	for (const int t : {1516, 1800, 1900, 2000, 2100}) {
		m.Evaluate(16, t);
		r.Evaluate(16, t);
		ExpectVec(r.GetOrigin(), m.GetOrigin(), 1e-4f);
		EXPECT_TRUE(r.GetAxis().Compare(m.GetAxis(), 1e-6f)) << t;
	}
	EXPECT_TRUE(r.IsAtRest());

	// a restored mover has no spline until its owner gives it one again
	m.SetSpline(Straight(kuVec3(0, 0, 100), kuVec3(0, 1, 0), 100), 0, 0, false);
	auto noPath = SavedAndRestored(m);
	EXPECT_EQ(noPath->mover.GetSpline(), nullptr);
}

// The record as the independent reader (tools/read_savegame.py) walks it from the layout, to its end.
TEST_F(ParametricTest, SaveRecordWalksByTheLayout) {
	auto ent = Mover();
	kuPhysics_Parametric& m = ent->mover;
	m.SetLinearInterpolation(1000, 800, 400, 600, kuVec3(0, 0, 100), kuVec3(60, 0, 100));
	m.SetAngularExtrapolation(EXTRAPOLATE_DECEL_SINE | EXTRAPOLATE_NO_STOP, 1000, 500, NO_ANGLES, kuAngles(0, 90, 0),
	                          NO_ANGLES);
	m.SetSpline(Straight(kuVec3(0, 0, 100), kuVec3(1, 0, 0), 100), 250, 125, true);
	m.SetPusher(PUSHFL_CRUSH);
	m.Evaluate(16, 1300);
	m.SaveState();
	m.Evaluate(16, 1500);
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		m.Save(&save);
	});
	const std::string json = kuPythonTool::ReadSave(files, "--parametric", "parametric");
	ASSERT_NE(json.find("\nend"), std::string::npos) << json;
	using kuSnapshotTool::Int;
	const auto floats = [&](const char* key) {
		std::vector<double> v;
		EXPECT_TRUE(kuPythonTool::Numbers<double>(
		    json, key, [](const char* p, char** end) { return strtod(p, end); }, v))
		    << key;
		return v;
	};
	EXPECT_EQ(Int(json, "current.time"), 1500);
	EXPECT_EQ(Int(json, "saved.time"), 1300);
	EXPECT_EQ(Int(json, "current.atRest"), -1);
	EXPECT_TRUE(kuSnapshotTool::Flag(json, "current.useSplineAngles"));
	EXPECT_EQ(Int(json, "current.angularExtrapolation.type"), EXTRAPOLATE_DECEL_SINE | EXTRAPOLATE_NO_STOP);
	EXPECT_EQ(Int(json, "current.angularExtrapolation.duration"), 500);
	// start, acceleration and deceleration shared out over the 600, duration
	EXPECT_EQ(floats("current.linearInterpolation.times"), (std::vector<double>{1000, 400, 200, 600}));
	EXPECT_EQ(floats("current.linearInterpolation.end"), (std::vector<double>{60, 0, 100}));
	// the spline's duration before its deceleration
	EXPECT_EQ(floats("current.splineInterpolate.times"), (std::vector<double>{1000, 250, 1000, 125}));
	EXPECT_EQ(Int(json, "current.splineInterpolate.to"), 100);
	EXPECT_TRUE(kuSnapshotTool::Flag(json, "isPusher"));
	EXPECT_EQ(Int(json, "pushFlags"), PUSHFL_CRUSH);
	EXPECT_FALSE(kuSnapshotTool::Flag(json, "isBlocked"));
	EXPECT_FALSE(kuSnapshotTool::Flag(json, "hasMaster"));
}

// A saved time that is not a number, or past the range of milliseconds, is a damaged save, not a mover
// somewhere in time.
TEST_F(ParametricTest, DamagedSaveTimeIsAnError) {
	auto ent = Mover();
	ent->mover.SetLinearExtrapolation(EXTRAPOLATE_LINEAR, 1000, 1000, kuVec3(0, 0, 100), kuVec3(1, 0, 0), vec3_origin);
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		ent->mover.Save(&save);
	});
	const unsigned char* data = reinterpret_cast<const unsigned char*>(files.state.GetDataPtr());
	const std::vector<unsigned char> whole(data, data + files.state.Length());
	// the linear extrapolation's start time: the first time written as a float, big-endian
	const unsigned char first[4] = {0x44, 0x7a, 0x00, 0x00};  // 1000
	size_t at = 0;
	while (at + 4 <= whole.size() && memcmp(&whole[at], first, 4) != 0) {
		at++;
	}
	ASSERT_LT(at + 4, whole.size());
	ASSERT_GE(at, 4u);
	ASSERT_EQ(whole[at - 1], EXTRAPOLATE_LINEAR);  // the type before it
	for (const float bad : {std::numeric_limits<float>::quiet_NaN(), 3e9f, -3e9f}) {
		std::vector<unsigned char> bytes = whole;
		uint32_t u;
		memcpy(&u, &bad, 4);
		for (int k = 0; k < 4; k++) {
			bytes[at + k] = static_cast<unsigned char>(u >> (24 - 8 * k));
		}
		files.SetState(bytes);
		auto back = Mover(kuVec3(0, 0, 0));
		kuRestoreGame restore = files.Reader();
		restore.CreateObjects();
		EXPECT_NE(Error([&] { back->mover.Restore(&restore); }).find("bad time"), std::string::npos) << bad;
	}
}

TEST_F(ParametricTest, RestoreSurvivesEveryAllocationFailure) {
	auto ent = Mover();
	ent->mover.SetLinearInterpolation(1000, 100, 100, 1000, kuVec3(0, 0, 100), kuVec3(50, 0, 100));
	ent->mover.SetPusher(0);
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		ent->mover.Save(&save);
	});
	const int runs = kuTestSweepAllocationFailures([&] {
		files.Reopen();
		std::unique_ptr<kuPhysics_Parametric> back;
		try {
			back = std::make_unique<kuPhysics_Parametric>();
		} catch (const kuAllocError&) {
			throw kuException("out of memory");
		}
		kuRestoreGame restore = files.Reader();
		restore.CreateObjects();
		back->Restore(&restore);
		return back->IsPusher() && back->GetClipModel() != nullptr && back->GetLinearEndTime() == 2000;
	});
	EXPECT_GT(runs, 1);
}

TEST_F(ParametricTest, SnapshotIs224BitsOfRawFloatsAndClientsInterpolate) {
	auto ent = Mover(kuVec3(12.5f, -3, 100));
	kuPhysics_Parametric& m = ent->mover;
	m.SetAxis(kuAngles(10, 200, 0).ToMat3());  // a turn whose quaternion has w below zero or above
	unsigned char buffer[64] = {};
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	m.WriteToSnapshot(msg);
	EXPECT_EQ(static_cast<int>(sizeof(buffer)) * 8 - msg.GetRemainingWriteBits(), 224);
	const std::string json = kuSnapshotTool::Decode("parametric", buffer, 28);
	const std::vector<int64_t> origin = kuSnapshotTool::Ints(json, "origin_bits");
	const std::vector<int64_t> quat = kuSnapshotTool::Ints(json, "quat_bits");
	ASSERT_EQ(origin.size(), 3u) << json;
	ASSERT_EQ(quat.size(), 4u) << json;
	const kuQuat q = m.GetAxis().ToQuat();
	EXPECT_EQ(origin[0], kuSnapshotTool::Bits(12.5f));
	EXPECT_EQ(origin[1], kuSnapshotTool::Bits(-3.0f));
	EXPECT_EQ(origin[2], kuSnapshotTool::Bits(100.0f));
	EXPECT_EQ(quat[0], kuSnapshotTool::Bits(q.x));
	EXPECT_EQ(quat[3], kuSnapshotTool::Bits(q.w));
	EXPECT_EQ(kuSnapshotTool::Int(json, "bits_read"), 224);

	// the first snapshot places the client's mover at once; Interpolate waits for a second
	auto client = Mover(kuVec3(0, 0, 0));
	client->snapshotReadCount = 1;
	kuBitMsg in;
	in.InitRead(buffer, sizeof(buffer));
	client->mover.ReadFromSnapshot(in);
	ExpectVec(client->mover.GetOrigin(), kuVec3(12.5f, -3, 100), 0.0f);
	EXPECT_TRUE(client->mover.GetAxis().Compare(m.GetAxis(), 1e-5f));
	EXPECT_FALSE(client->mover.Interpolate(0.5f));

	m.SetOrigin(kuVec3(32.5f, -3, 100));
	m.SetAxis(kuAngles(10, 220, 0).ToMat3());
	msg.InitWrite(buffer, sizeof(buffer));
	m.WriteToSnapshot(msg);
	client->snapshotReadCount = 2;
	in.InitRead(buffer, sizeof(buffer));
	client->mover.ReadFromSnapshot(in);
	EXPECT_TRUE(client->mover.Interpolate(0.5f));
	ExpectVec(client->mover.GetOrigin(), kuVec3(22.5f, -3, 100), 1e-4f);
	EXPECT_TRUE(client->mover.GetAxis().Compare(kuAngles(10, 210, 0).ToMat3(), 1e-4f));
	client->mover.Interpolate(0.0f);
	ExpectVec(client->mover.GetOrigin(), kuVec3(12.5f, -3, 100), 1e-4f);
	EXPECT_TRUE(client->mover.Interpolate(1.0f));
	ExpectVec(client->mover.GetOrigin(), kuVec3(32.5f, -3, 100), 1e-4f);
	EXPECT_TRUE(client->mover.GetAxis().Compare(m.GetAxis(), 1e-5f));
	ExpectVec(client->mover.GetClipModel()->GetOrigin(), kuVec3(32.5f, -3, 100), 1e-4f);
}

// Non-finite values keep the last pose, a quaternion of any length is renormalised, and a position is held
// to the world and a margin.
TEST_F(ParametricTest, HostileSnapshotKeepsAUsablePose) {
	const float inf = std::numeric_limits<float>::infinity();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	auto client = Mover(kuVec3(0, 0, 0));
	const auto Send = [&](std::initializer_list<float> values) {
		unsigned char buffer[64] = {};
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		for (const float f : values) {
			msg.WriteFloat(f);
		}
		kuBitMsg in;
		in.InitRead(buffer, sizeof(buffer));
		client->snapshotReadCount = 1;
		client->mover.ReadFromSnapshot(in);
	};
	Send({10, 20, 30, 0, 0, 0, 2});  // twice the identity's length
	ExpectVec(client->mover.GetOrigin(), kuVec3(10, 20, 30), 0.0f);
	EXPECT_TRUE(client->mover.GetAxis().Compare(mat3_identity, 1e-6f));
	Send({nan, inf, 40, nan, 0, 0, 1});  // the last origin's x and y, the last orientation
	ExpectVec(client->mover.GetOrigin(), kuVec3(10, 20, 40), 0.0f);
	EXPECT_TRUE(client->mover.GetAxis().Compare(mat3_identity, 1e-6f));
	Send({1e30f, -1e30f, 0, 0, 0, 0, 0});  // held to the room and 1024 beyond; a zero quaternion is kept out
	const kuBounds& world = gameLocal.clip.GetWorldBounds();
	EXPECT_EQ(client->mover.GetOrigin().x, world[1].x + 1024.0f);
	EXPECT_EQ(client->mover.GetOrigin().y, world[0].y - 1024.0f);
	EXPECT_TRUE(client->mover.GetAxis().Compare(mat3_identity, 1e-6f));
	Send({0, 0, 0, 0, 0, -3, 0});  // a half turn about z, sent three times too long
	EXPECT_TRUE(client->mover.GetAxis().Compare(kuQuat(0, 0, 1, 0).ToMat3(), 1e-6f));
}

// A platform's run starts its own push run: a rider is carried, and a blocked rise leaves the platform
// where it was with nothing put back.
TEST_F(ParametricTest, PlatformRunsWithoutBlocking) {
	auto plat = std::make_unique<kuPlatProbe>();
	gameLocal.RegisterEntity(plat.get(), -1, kuDict());
	plat->SetPhysics(&plat->mover);
	plat->mover.SetClipModel(new kuClipModel(kuTraceModel(kuBounds(kuVec3(-64, -64, -8), kuVec3(64, 64, 8)))), 1.0f);
	plat->mover.SetContents(CONTENTS_SOLID);
	plat->mover.SetClipMask(CONTENTS_SOLID);
	plat->mover.SetOrigin(kuVec3(0, 0, 50));
	plat->mover.SetPusher(0);
	auto crate = std::make_unique<kuMoverCrate>();
	gameLocal.RegisterEntity(crate.get(), -1, kuDict());
	crate->SetPhysics(&crate->body);
	crate->body.SetClipModel(new kuClipModel(kuTraceModel(kuBounds(kuVec3(-16, -16, -16), kuVec3(16, 16, 16)))), 1.0f);
	crate->body.SetContents(CONTENTS_SOLID);
	crate->body.SetClipMask(CONTENTS_SOLID);
	crate->body.SetGravity(kuVec3(0, 0, -1066));
	crate->body.SetOrigin(kuVec3(0, 0, 74.1f));
	crate->body.SetLinearVelocity(kuVec3(0, 0, -1));
	crate->body.EvaluateContacts();
	crate->body.SetLinearVelocity(vec3_origin);

	gameLocal.push.SaveEntityPosition(plat.get());  // a record of an earlier run, forgotten by the new one
	plat->mover.SetLinearInterpolation(gameLocal.time, 0, 0, 1000, kuVec3(0, 0, 50), kuVec3(0, 0, 490));
	gameLocal.time += 100;
	EXPECT_TRUE(plat->RunPhysics_NoBlocking());
	EXPECT_NEAR(plat->mover.GetOrigin().z, 94.0f, 1e-3f);
	EXPECT_NEAR(crate->body.GetOrigin().z, 118.1f, 0.3f);
	ASSERT_EQ(gameLocal.push.GetNumPushedEntities(), 1);
	EXPECT_EQ(gameLocal.push.GetPushedEntity(0), crate.get());

	// a crate that would end against the ceiling stops the platform, which stays where it was
	crate->body.SetOrigin(kuVec3(0, 0, 440));
	gameLocal.time += 900;
	EXPECT_FALSE(plat->RunPhysics_NoBlocking());
	EXPECT_NEAR(plat->mover.GetOrigin().z, 94.0f, 1e-3f);
	EXPECT_EQ(plat->mover.GetBlockingEntity(), crate.get());
	EXPECT_NEAR(crate->body.GetOrigin().z, 440.0f, 1e-3f);
}

}  // namespace
