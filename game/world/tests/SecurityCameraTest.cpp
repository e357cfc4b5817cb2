// Security cameras on a running map with a player and a sound world that logs each start and stop: where the
// view cone ends, how the sweep turns and pauses, when a sighting becomes an alarm and how the sweep resumes,
// the spotlight's keys, the camera's view, the fall once destroyed, and what a save keeps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "game/physics/tests/SaveReaderTool.h"
#include "game/tests/support/BoxGame.h"
#include "game/tests/support/GameSaves.h"
#include "game/tests/support/LoggingSounds.h"
#include "game/world/Light.h"
#include "game/world/Misc.h"
#include "game/world/SecurityCamera.h"

// Each test spawns security cameras into one large empty room, moves the player in or out of their
// view, runs game ticks and compares the camera's state with times worked out from its keys. The
// fixture's SetUp starts the map and parks the player far below; Camera builds the entity,
// TickUntil advances the clock and Sounds drains the log. All of it works on the global gameLocal,
// so cameras and lights from one case are deleted before the next reuses the name. The log
// accumulates between calls to Sounds, so a test discards earlier entries before it checks an
// exact list. Later tests take the same cameras through saving, restoring and failed allocations.
extern const kuEventDef EV_FindTargets;

namespace {

using namespace kuBoxGame;

class CameraEnvironment : public Environment {
public:
	// The definitions are written before the base set-up runs, so that they are on disk by the
	// time it starts the game. The damage of 60 is more than the health of 50 or 10 the tests
	// give, so one hit destroys a camera.
	void SetUp() override {
		WriteFile("def/cameratest.def",
		          "entityDef security_camera { \"spawnclass\" \"kuSecurityCamera\" }\n"
		          "entityDef func_shaking { \"spawnclass\" \"kuShaking\" }\n"
		          "entityDef damage_test { \"damage\" \"60\" }\n");
		Environment::SetUp();
	}
};
// GoogleTest takes ownership of the environment and deletes it, so nothing here may. The constant
// exists only so that the registration runs during static initialization, before the tests start.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new CameraEnvironment);

using keys_t = std::vector<std::pair<const char*, const char*>>;
const kuVec3 CAMERA(0, 0, 40);

// The world and the sound log belong to the fixture while gameLocal holds plain pointers to them,
// so both must outlive the running map. The map text is kept because a restore needs it again.
class SecurityCameraTest : public GameTest {
protected:
	kuRoomWorld world;
	kuLoggingSound::EmitterWorld sounds;
	std::string map;

	void SetUp() override {
		GameTest::SetUp();
		world.AddRoom(kuVec3(-4096, -4096, -4096), kuVec3(4096, 4096, 4096));
		map = Map("camera", Ent("\"classname\" \"worldspawn\"") +
		                        Ent("\"classname\" \"info_player_start\" \"name\" \"start\" \"origin\" \"0 0 0\""));
		gameLocal.InitFromNewMap(map.c_str(), &world, nullptr, -2, 0);
		// Set before the player and any camera spawn, so that the sounds they start while spawning
		// already reach the log.
		gameLocal.gameSoundWorld = &sounds;
		gameLocal.SpawnPlayer(0);
		// the player stays wherever a test puts it
		Player()->noclip = true;
		// The player leaves the start point before the first tick. Whatever that tick logs or
		// warns about is then cleared, so each test begins with an empty log and no warnings.
		Away();
		Tick();
		sounds.log.clear();
		roles.Clear();
	}
	// Spawns a camera with sound names that Sounds recognises. The caller's keys are set last, so
	// they override the defaults, the origin included. A second camera alive at the same time
	// needs its own name.
	kuSecurityCamera* Camera(const keys_t& keys, const char* name = "cam") {
		kuDict args;
		args.Set("classname", "security_camera");
		args.Set("name", name);
		args.Set("origin", CAMERA.ToString(0));
		args.Set("snd_moving", "moving");
		args.Set("snd_stop", "resting");
		args.Set("snd_sight", "sight");
		args.Set("snd_activate", "alarm");
		for (const auto& k : keys) {
			args.Set(k.first, k.second);
		}
		kuEntity* ent = nullptr;
		EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
		EXPECT_TRUE(ent != nullptr && ent->IsType(kuSecurityCamera::Type));
		if (ent != nullptr) {
			// Targets are looked up at once instead of in a later tick. An entity named by
			// "target" must therefore be spawned before the camera.
			ent->ProcessEvent(&EV_FindTargets);
		}
		return static_cast<kuSecurityCamera*>(ent);
	}
	// The player where no camera of the tests looks.
	void Away() { Place(kuVec3(0, 0, -3000)); }
	// The velocity is cleared as well, so that movement left from before does not carry the player
	// off the chosen spot in the following ticks.
	void Place(const kuVec3& origin) {
		Player()->SetOrigin(origin);
		Player()->GetPhysics()->SetLinearVelocity(vec3_origin);
	}
	// The player in the middle of the camera's view, at distance units.
	void InView(const kuSecurityCamera* cam, float distance = 100.0f) {
		// The default of 100 is half the 200 units a camera without a "scanDist" key reaches, and
		// lies on the view axis, so the player is seen whatever the cone's width.
		Place(cam->GetPhysics()->GetOrigin() + cam->GetAxis() * distance);
	}
	float Yaw(const kuSecurityCamera* cam) const { return cam->GetPhysics()->GetAxis().ToAngles().yaw; }
	// The camera's own sounds since the last call (the player's are left out).
	std::vector<std::string> Sounds() {
		// The four start entries match the snd_ values set in Camera. Anything else in the log is
		// dropped, and the log is emptied, so two calls in a row return an empty list the second
		// time.
		static const char* const ours[] = {"start moving@3", "start resting@3", "start sight@3", "start alarm@3",
		                                   "stop@0"};
		std::vector<std::string> out;
		for (const kuLoggingSound::play_t& p : sounds.log) {
			if (std::find(std::begin(ours), std::end(ours), p.what) != std::end(ours)) {
				out.push_back(p.what);
			}
		}
		sounds.log.clear();
		return out;
	}
	// Stops at the first tick at or after the given time, so it can overshoot by part of a tick,
	// and it runs no tick if that time has passed. Callers check 20 ms before a deadline, more
	// than one tick, and again at it: 980 is still before 1000 even after the overshoot.
	void TickUntil(float time) {
		while (static_cast<float>(gameLocal.time) < time) {
			Tick();
		}
	}
};

TEST_F(SecurityCameraTest, ThePlayerIsSeenInsideTheConeUpToItsEdgeAndScanDistanceAndNowhereElse) {
	// Equal offsets along and across the view give exactly 45 degrees at a distance of about 141,
	// within the default reach of 200, so only the angle decides. One unit more sideways falls
	// outside.
	const float edge = 100.0f;  // 45 degrees off the view of a 90 degree cone
	const struct {
		const char* what;
		keys_t keys;
		kuVec3 offset;
		bool seen;
	} cases[] = {
	    {"straight ahead", {}, kuVec3(100, 0, 0), true},
	    {"exactly at scanDist", {}, kuVec3(200, 0, 0), true},
	    {"just past scanDist", {}, kuVec3(200.5f, 0, 0), false},
	    {"exactly on the cone's edge", {}, kuVec3(edge, edge, 0), true},
	    {"just outside the edge", {}, kuVec3(edge, edge + 1, 0), false},
	    {"behind", {}, kuVec3(-100, 0, 0), false},
	    {"behind, with the axis flipped", {{"flipAxis", "1"}}, kuVec3(-100, 0, 0), true},
	    {"ahead, with the axis flipped", {{"flipAxis", "1"}}, kuVec3(100, 0, 0), false},
	    {"the second row as the view", {{"modelAxis", "1"}}, kuVec3(0, 100, 0), true},
	    {"row 5 is row 0", {{"modelAxis", "5"}}, kuVec3(100, 0, 0), true},
	    {"a narrow cone", {{"scanFov", "30"}}, kuVec3(100, 30, 0), false},
	    {"a long reach", {{"scanDist", "1000"}}, kuVec3(900, 0, 0), true},
	};
	// Offsets are added to the camera's origin, not to the floor, so the height plays no part. For
	// the narrow cone, 30 across at 100 ahead is about 16.7 degrees, beyond the 15 degrees that
	// half of 30 allows.
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		kuSecurityCamera* cam = Camera(c.keys);
		Place(CAMERA + c.offset);
		EXPECT_EQ(cam->CanSeePlayer(), c.seen);
		delete cam;
	}
	kuSecurityCamera* cam = Camera({});
	Place(CAMERA + kuVec3(100, 0, 0));
	// The player stands where the first case saw it, so the flag alone makes the difference, and
	// clearing it brings the sighting back.
	Player()->flags.notarget = true;
	EXPECT_FALSE(cam->CanSeePlayer()) << "no target";
	Player()->flags.notarget = false;
	EXPECT_TRUE(cam->CanSeePlayer());
	EXPECT_EQ(cam->GetModelAxis(), 0);
	// The camera keeps the cosine of half its field of view: 90 degrees gives cos 45, about
	// 0.7071.
	EXPECT_FLOAT_EQ(cam->GetScanFovCos(), std::cos(kuMath::PI / 4));
}

// A positive "sweepAngle" turns towards smaller yaw and a negative one towards larger: from 10
// degrees, 90 ends at -80 and -90 ends at 100. The getter returns the size without the sign in
// both cases.
TEST_F(SecurityCameraTest, ItSweepsItsAngleInItsTimeRestsAndSweepsBackEitherWayRound) {
	const struct {
		const char* sweepAngle;
		float sign;  // of the first sweep's turn
	} cases[] = {{"90", -1.0f}, {"-90", 1.0f}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.sweepAngle);
		kuSecurityCamera* cam = Camera({{"angle", "10"}, {"sweepAngle", c.sweepAngle}, {"sweepWait", "0.5"}});
		EXPECT_EQ(cam->GetSweepAngle(), 90.0f);
		EXPECT_EQ(Sounds(), std::vector<std::string>{"start moving@3"});
		const float start = cam->GetSweepStart();
		EXPECT_EQ(cam->GetSweepEnd(), start + 5000.0f);
		TickUntil(start + 2500.0f);
		// Computed from the real game time, since the tick may land a little after the half-way
		// point. At 2512 ms, for example, the camera has turned 45.2 degrees.
		const float f = (gameLocal.time - start) / 5000.0f * 90.0f;
		EXPECT_NEAR(Yaw(cam), 10.0f + c.sign * f, 1e-3f) << "half way";
		TickUntil(start + 5000.0f);
		EXPECT_FALSE(cam->IsSweeping());
		EXPECT_EQ(Sounds(), (std::vector<std::string>{"stop@0", "start resting@3"}));
		const float rest = Yaw(cam);
		// A sweep of 90 degrees in 5000 ms turns about 0.3 degrees a tick, so half a degree allows
		// for one tick at the end.
		EXPECT_NEAR(rest, 10.0f + c.sign * 90.0f, 0.5f);
		TickUntil(start + 5480.0f);
		EXPECT_EQ(Yaw(cam), rest) << "resting";
		TickUntil(start + 5500.0f);
		EXPECT_TRUE(cam->IsSweeping());
		EXPECT_EQ(Sounds(), std::vector<std::string>{"start moving@3"});
		// The way back starts at 5500, after the half second of rest, so 8000 is 2500 ms into it:
		// half of 90 degrees, which puts the yaw 45 from the start again.
		TickUntil(start + 8000.0f);
		EXPECT_NEAR(Yaw(cam), 10.0f + c.sign * 45.0f, 0.5f) << "on its way back";
		delete cam;
		sounds.log.clear();
	}
}

TEST_F(SecurityCameraTest, ASweepSpeedThatLeavesNoTimeWarnsAndSweepsInFiveSeconds) {
	for (const char* speed : {"0", "-2", "0.0001"}) {
		SCOPED_TRACE(speed);
		roles.Clear();
		kuSecurityCamera* cam = Camera({{"sweepSpeed", speed}});
		ASSERT_EQ(roles.warnings.size(), 1u);
		EXPECT_NE(roles.warnings[0].find("'cam'"), std::string::npos) << roles.warnings[0];
		EXPECT_NE(roles.warnings[0].find("sweepSpeed"), std::string::npos) << roles.warnings[0];
		EXPECT_EQ(cam->SweepSpeed(), 5.0f);
		EXPECT_EQ(cam->GetSweepEnd() - cam->GetSweepStart(), 5000.0f);
		Tick(3);
		// Dividing by a sweep time of zero would make the yaw infinite or not a number.
		EXPECT_TRUE(std::isfinite(Yaw(cam)));
		delete cam;
	}
}

TEST_F(SecurityCameraTest, APlayerInViewForItsSightTimeRaisesTheAlarmAndTheSweepResumesWhereItStoppedAfterItsWait) {
	kuDict args;
	args.Set("classname", "func_shaking");
	args.Set("name", "siren");
	args.Set("start_off", "1");
	// The siren spawns before the camera, whose target lookup runs inside Camera, and starts
	// switched off so that its shaking shows that the alarm fired.
	kuEntity* siren = nullptr;
	ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &siren));
	kuSecurityCamera* cam =
	    Camera({{"target", "siren"}, {"sightTime", "1"}, {"wait", "2"}, {"sweepSpeed", "5"}, {"sweepWait", "0.5"}});
	const float start = cam->GetSweepStart();
	TickUntil(start + 1000.0f);
	// Discards the sound of the first sweep, so that the next list holds only what the sighting
	// causes.
	Sounds();
	InView(cam);
	Tick();
	// The tick that notices the player sets the time from which "sightTime" counts, so the
	// deadlines below are measured from here and not from when the player was placed.
	const int sighted = gameLocal.time;
	EXPECT_EQ(cam->GetAlertMode(), kuSecurityCamera::SIGHTED);
	EXPECT_EQ(cam->GetRenderEntity()->materialParms[7], 2.0f);
	EXPECT_FALSE(cam->IsSweeping());
	EXPECT_EQ(cam->GetStopSweepTime(), static_cast<float>(sighted));
	EXPECT_EQ(Sounds(), (std::vector<std::string>{"stop@0", "start sight@3"}));
	const float stoppedYaw = Yaw(cam);

	TickUntil(sighted + 980.0f);
	EXPECT_EQ(cam->GetAlertMode(), kuSecurityCamera::SIGHTED);
	EXPECT_EQ(Yaw(cam), stoppedYaw) << "it holds on the player";
	EXPECT_FALSE(static_cast<kuShaking*>(siren)->IsShaking());
	TickUntil(sighted + 1000.0f);
	EXPECT_EQ(cam->GetAlertMode(), kuSecurityCamera::ALARMED);
	EXPECT_EQ(cam->GetRenderEntity()->materialParms[7], 3.0f);
	EXPECT_TRUE(static_cast<kuShaking*>(siren)->IsShaking()) << "its targets fired";
	EXPECT_EQ(Sounds(), (std::vector<std::string>{"stop@0", "start alarm@3"}));
	const int alarmed = gameLocal.time;

	// With the player gone, the end of the 2 s "wait" leads back to scanning without a new
	// sighting straight away.
	Away();
	TickUntil(alarmed + 1980.0f);
	EXPECT_EQ(cam->GetAlertMode(), kuSecurityCamera::ALARMED);
	TickUntil(alarmed + 2000.0f);
	EXPECT_EQ(cam->GetAlertMode(), kuSecurityCamera::SCANNING);
	EXPECT_TRUE(cam->IsSweeping());
	Tick();
	EXPECT_NEAR(Yaw(cam), stoppedYaw, 1.0f) << "on from where it stopped";
	EXPECT_TRUE(static_cast<kuShaking*>(siren)->IsShaking()) << "fired once only";
}

// A sight time of 5 s keeps the alarm out of reach during the one second in view. Once the player
// is gone, "sightResume" of 1.5 s sets how long the camera waits before it sweeps on.
TEST_F(SecurityCameraTest, APlayerLostBeforeTheAlarmLetsTheSweepResumeAndFinishItsRemainderInTheRemainingTime) {
	kuSecurityCamera* cam = Camera({{"sightTime", "5"}, {"sightResume", "1.5"}, {"sweepSpeed", "5"}});
	const float start = cam->GetSweepStart();
	TickUntil(start + 2500.0f);
	InView(cam);
	Tick();
	const float stop = cam->GetStopSweepTime();
	EXPECT_EQ(cam->GetAlertMode(), kuSecurityCamera::SIGHTED);
	const float stoppedYaw = Yaw(cam);
	TickUntil(stop + 1000.0f);
	Away();
	Tick();
	const int lost = gameLocal.time;
	EXPECT_EQ(cam->GetAlertMode(), kuSecurityCamera::LOSINGINTEREST);
	EXPECT_EQ(cam->GetRenderEntity()->materialParms[7], 1.0f);
	TickUntil(lost + 1480.0f);
	EXPECT_FALSE(cam->IsSweeping());
	Sounds();
	TickUntil(lost + 1500.0f);
	const int resumed = gameLocal.time;
	EXPECT_EQ(cam->GetAlertMode(), kuSecurityCamera::SCANNING);
	EXPECT_TRUE(cam->IsSweeping());
	EXPECT_EQ(Sounds(), std::vector<std::string>{"start moving@3"});
	// the sweep's start moves so that the fraction it had done lies behind now
	const float p = (stop - start) / 5000.0f;
	// If the sweep stopped 2512 ms in, p is 0.5024 and the start moves to 2512 ms before the
	// resume. The yaw then continues from the same fraction, and 2488 ms remain.
	EXPECT_FLOAT_EQ(cam->GetSweepStart(), resumed - 5000.0f * p);
	EXPECT_FLOAT_EQ(cam->GetSweepEnd(), cam->GetSweepStart() + 5000.0f);
	Tick();
	EXPECT_NEAR(Yaw(cam), stoppedYaw, 1.0f);
	// interrupted about half way, it ends about 2500 ms after resuming
	while (cam->IsSweeping()) {
		Tick();
	}
	// The sweep ends at the first tick at or past the remaining time, so it is never early and at
	// most one tick late; 17 ms bounds that tick.
	EXPECT_GE(gameLocal.time - resumed, static_cast<int>(5000 * (1 - p)));
	EXPECT_LT(gameLocal.time - resumed, static_cast<int>(5000 * (1 - p)) + 17);
	EXPECT_NEAR(gameLocal.time - resumed, 2500, 40);
	EXPECT_NEAR(Yaw(cam), -90.0f, 0.5f) << "the whole sweep, in two pieces";
	EXPECT_EQ(Sounds(), (std::vector<std::string>{"stop@0", "start resting@3"}));
}

// The spotlight the camera spawned; null when there is none.
kuLight* Spotlight() {
	// Walks every entity slot and keeps the last light found, so a test must delete one camera's
	// spotlight before it asks for the next.
	kuLight* light = nullptr;
	for (int i = 0; i < MAX_GENTITIES; i++) {
		if (gameLocal.entities[i] != nullptr && gameLocal.entities[i]->IsType(kuLight::Type)) {
			light = static_cast<kuLight*>(gameLocal.entities[i]);
		}
	}
	return light;
}

// The far centre is 200 ahead. Adding light_right gives (141.42, 141.42, 0), the point 200 units
// away along the cone's 45 degree edge, so the vectors run from the centre to points on that
// radius and have a negative forward part. The origin is the camera's height of 40 less the offset
// of 4.
TEST_F(SecurityCameraTest, ItsSpotlightsProjectionIsTheConeInTheLightsOwnFrameAndItIsBoundToTheCamera) {
	// cameras that do not turn, so that their cones are where they spawned; the far centre 200 ahead, the edges
	// 45 degrees to the right and down, all in the frame the light's angle turns it to
	const struct {
		const char* angle;
		float yaw;
	} cases[] = {{"0", 0.0f}, {"90", 90.0f}, {"180", 180.0f}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.angle);
		kuSecurityCamera* cam = Camera({{"spotLight", "1"},
		                                {"scanDist", "200"},
		                                {"scanFov", "90"},
		                                {"lightOffset", "0 0 -4"},
		                                {"sweepAngle", "0"},
		                                {"angle", c.angle}});
		// The camera posts the spawning of its spotlight as an event, so the light exists only
		// after a tick.
		Tick();
		kuLight* light = Spotlight();
		ASSERT_NE(light, nullptr);
		const kuDict& keys = light->spawnArgs;
		const std::pair<const char*, kuVec3> vectors[] = {{"origin", kuVec3(0, 0, 36)},
		                                                  {"light_target", kuVec3(200, 0, 0)},
		                                                  {"light_right", kuVec3(-58.58f, 141.42f, 0)},
		                                                  {"light_up", kuVec3(-58.58f, 0, -141.42f)}};
		for (const auto& [key, want] : vectors) {
			// The wanted vectors are rounded to two decimals, so the tolerance is just over a
			// hundredth.
			EXPECT_TRUE(keys.GetVector(key).Compare(want, 0.011f)) << key << " " << keys.GetString(key);
		}
		EXPECT_NEAR(keys.GetFloat("angle"), c.yaw, 1e-3f) << keys.GetString("angle");
		EXPECT_EQ(light->GetBindMaster(), cam);
		// turned by its angle, the projection runs along the camera's view
		const renderLight_s* rl = light->GetRenderLight();
		// The target is stored in the light's own frame; multiplying by its axis turns it into the
		// world. At an angle of 90, (200, 0, 0) becomes (0, 200, 0).
		const kuVec3 world = rl->projTarget * rl->axis;
		EXPECT_TRUE(world.Compare(cam->GetAxis() * 200.0f, 0.05f)) << world.ToString(2);
		delete light;
		delete cam;
	}
}

TEST_F(SecurityCameraTest, ItsRenderViewLooksAlongItsAxisFromItsOffsetWithItsFieldOfView) {
	kuSecurityCamera* cam = Camera({{"angles", "20 30 40"}, {"scanFov", "70"}, {"viewOffset", "1 2 3"}});
	EXPECT_STREQ(cam->spawnArgs.GetString("cameraTarget"), "cam") << "its own view for its monitors";
	Tick();
	const renderView_s* rv = cam->GetRenderView();
	EXPECT_EQ(rv->fovX, 70.0f);
	EXPECT_EQ(rv->fovY, 70.0f);
	// The offset is added along the world's axes, although the camera is turned by all three
	// angles.
	EXPECT_EQ(rv->viewOrigin, cam->GetPhysics()->GetOrigin() + kuVec3(1, 2, 3));
	kuAngles view = cam->GetAxis().ToAngles();
	// The rendered view drops the roll but keeps the direction, which the dot product of 1 between
	// the two forward vectors confirms.
	view.roll = 0.0f;
	EXPECT_TRUE(rv->viewAxis.Compare(view.ToMat3(), 1e-5f));
	EXPECT_FLOAT_EQ(rv->viewAxis[0] * cam->GetAxis(), 1.0f);
}

TEST_F(SecurityCameraTest, DestroyedItStopsLookingAndFallsAsARigidBody) {
	kuSecurityCamera* cam = Camera({{"health", "50"}});
	EXPECT_TRUE(cam->flags.takeDamage);
	cam->Damage(nullptr, nullptr, vec3_origin, "damage_test", 1.0f, -1);
	// The camera's physics pointer now refers to its own rigid body, a member of the camera, so
	// the body lives exactly as long as the camera.
	EXPECT_EQ(cam->GetPhysics(), &cam->GetFallingBody());
	EXPECT_FALSE(cam->IsSweeping());
	EXPECT_EQ(cam->GetFallingBody().GetClipMask(), 0x521);
	EXPECT_EQ(cam->GetFallingBody().GetContents(), 1);
	EXPECT_EQ(cam->GetFallingBody().GetBouncyness(), 0.2f);
	const float z = cam->GetPhysics()->GetOrigin().z;
	// The player is put in view after the destruction: a camera still looking would leave SCANNING
	// within these ten ticks.
	InView(cam);
	Tick(10);
	EXPECT_EQ(cam->thinkFlags & TF_THINK, 0);
	EXPECT_LT(cam->GetPhysics()->GetOrigin().z, z - 1.0f) << "it falls";
	EXPECT_EQ(cam->GetAlertMode(), kuSecurityCamera::SCANNING) << "and looks no more";

	// The first camera still exists, so this one has its own name. Zero health makes it immune to
	// damage, and it gives up thinking without ever falling.
	kuSecurityCamera* dead = Camera({{"health", "0"}}, "dead");
	EXPECT_FALSE(dead->flags.takeDamage);
	InView(dead);
	Tick();
	EXPECT_EQ(dead->thinkFlags & TF_THINK, 0) << "it stops at its first think";
	EXPECT_EQ(dead->GetAlertMode(), kuSecurityCamera::SCANNING);
}

// The error is thrown out of the spawn, so the failure line is reached only when none comes. The
// message must name both the entity and the model.
TEST_F(SecurityCameraTest, AModelWithoutACollisionShapeIsAGameErrorNamingCameraAndModel) {
	try {
		Camera({{"model", "models/none.lwo"}});
		ADD_FAILURE() << "no error";
	} catch (const kuException& e) {
		EXPECT_STREQ(e.GetError(), "kuSecurityCamera 'cam': cannot load collision model models/none.lwo");
	}
}

TEST_F(SecurityCameraTest, ARestoreKeepsTheSightingAndTheFallenBody) {
	kuSecurityCamera* cam = Camera({{"sightTime", "3"}, {"viewOffset", "0 0 8"}});
	// A copy, so that the second camera can share these keys under another name and with health to
	// lose.
	kuDict args = cam->spawnArgs;
	TickUntil(cam->GetSweepStart() + 1200.0f);
	InView(cam);
	Tick();
	ASSERT_EQ(cam->GetAlertMode(), kuSecurityCamera::SIGHTED);
	const float stop = cam->GetStopSweepTime();
	const float start = cam->GetSweepStart();
	args.Set("name", "fallen");
	args.Set("health", "50");
	kuEntity* ent = gameLocal.SpawnEntityType(kuSecurityCamera::Type, &args);
	ent->Damage(nullptr, nullptr, vec3_origin, "damage_test", 1.0f, -1);
	Tick(3);
	// Position and times are copied out before the save. The restore replaces the entities, so the
	// old pointers must not be used afterwards and both cameras are found again by name.
	const kuVec3 fallenAt = ent->GetPhysics()->GetOrigin();

	const kuGameSaves::save_t save = kuGameSaves::Save();
	ASSERT_TRUE(kuGameSaves::RestoreInto(save, map.c_str(), &world));
	kuEntity* c = gameLocal.FindEntity("cam");
	kuEntity* f = gameLocal.FindEntity("fallen");
	ASSERT_TRUE(c != nullptr && c->IsType(kuSecurityCamera::Type));
	ASSERT_TRUE(f != nullptr && f->IsType(kuSecurityCamera::Type));
	kuSecurityCamera* restored = static_cast<kuSecurityCamera*>(c);
	EXPECT_EQ(restored->GetAlertMode(), kuSecurityCamera::SIGHTED);
	EXPECT_EQ(restored->GetStopSweepTime(), stop);
	EXPECT_EQ(restored->GetSweepStart(), start);
	// The physics pointer must be set again for each restored object: to the default physics for
	// the camera on its wall, to its own rigid body for the fallen one.
	EXPECT_EQ(restored->GetPhysics(), restored->kuEntity::GetPhysics());
	EXPECT_NE(restored->GetPhysics(), &restored->GetFallingBody()) << "still on its wall";
	kuSecurityCamera* fallen = static_cast<kuSecurityCamera*>(f);
	EXPECT_EQ(fallen->GetPhysics(), &fallen->GetFallingBody());
	EXPECT_EQ(fallen->GetPhysics()->GetOrigin(), fallenAt);
	// the alarm still comes after the sight time
	sounds.log.clear();
	// The sighting's start was saved as a time and the player is restored in view, so the 3 s run
	// on from the original sighting instead of starting over.
	TickUntil(stop + 3000.0f);
	EXPECT_EQ(restored->GetAlertMode(), kuSecurityCamera::ALARMED);
}

TEST_F(SecurityCameraTest, TheIndependentReaderWalksAFallenCamerasRecordToTheByte) {
	kuSecurityCamera* cam = Camera({{"sweepAngle", "-60"},
	                                {"scanDist", "300"},
	                                {"scanFov", "60"},
	                                {"viewOffset", "0 0 8"},
	                                {"flipAxis", "1"},
	                                {"health", "10"}});
	Tick();
	cam->Damage(nullptr, nullptr, vec3_origin, "damage_test", 1.0f, -1);
	SaveFiles files;
	// The object list goes first, then the camera's record alone, the order in which the reader
	// expects them.
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		cam->Save(&save);
	});
	// The sweep is recorded as 60 with a separate negative flag, although the key was -60. The
	// cosine is that of half the 60 degree view, cos 30 or 0.8660.
	std::string expected = va("camera yaw 0 sweep 60 axis 0 flip 1 scan 300 fov 60 from %g to %g", cam->GetSweepStart(),
	                          cam->GetSweepEnd());
	expected += " negative 1 sweeping 0 scanning stopped 0 cos 0.8660 offset 0 0 8 area 0\n";
	expected += "body clipmask 0x521 bouncyness 0.2 friction 0.6 0.6 0.2 clip 1\n";
	expected += "trace model verts 8 bounds -8 -8 -8 8 8 8\nend\n";
	EXPECT_EQ(kuPythonTool::ReadSave(files, "--camera", "camera_save"), expected);
}

TEST_F(SecurityCameraTest, SpawnsAndARestoreWithEachAllocationFailingInTurnLeaveNothingBehind) {
	const std::vector<kuGameSaves::spawnKind_t> kinds = {
	    {&kuSecurityCamera::Type, {{"spotLight", "1"}, {"sweepAngle", "-45"}}},
	};
	// The callback removes lights that a spawn left running on its own behalf, so that what
	// remains can be compared with the state before. It starts after the client slots, which
	// belong to players.
	ASSERT_NO_FATAL_FAILURE(kuGameSaves::ExpectOutOfMemorySpawnsLeaveNothing(kinds, [] {
		// the spotlight it posted for itself goes with it; any light spawned goes too
		for (int i = MAX_CLIENTS; i < MAX_GENTITIES; i++) {
			if (gameLocal.entities[i] != nullptr && gameLocal.entities[i]->IsType(kuLight::Type)) {
				delete gameLocal.entities[i];
			}
		}
	}));
	// One camera on its wall and one fallen, so that the failing restores pass through both forms
	// of the physics as well as the spotlights.
	kuDict args = kuGameSaves::SpawnArgs(kinds[0]);
	args.Set("name", "cam");
	gameLocal.SpawnEntityType(kuSecurityCamera::Type, &args);
	args.Set("name", "fallen");
	args.Set("health", "50");
	kuEntity* fallen = gameLocal.SpawnEntityType(kuSecurityCamera::Type, &args);
	fallen->Damage(nullptr, nullptr, vec3_origin, "damage_test", 1.0f, -1);
	Tick(2);
	const kuGameSaves::save_t save = kuGameSaves::Save();
	// The save is already held in memory, so the running game can be closed and started afresh;
	// each restore then begins without a map or entities.
	gameLocal.Shutdown();
	gameLocal.Init();
	kuGameSaves::ExpectOutOfMemoryRestoresLeaveNothing(save, [this](kuFile* state, kuFile* strings) {
		return gameLocal.InitFromSaveGame(map.c_str(), &world, nullptr, state, strings, SAVEGAME_VERSION);
	});
}

}  // namespace
