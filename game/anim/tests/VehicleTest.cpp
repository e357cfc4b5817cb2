// The vehicles, the steam pipe and the claw over the generated vehicle data (tools/make_vehicle_data.py):
// the driver's steering and drive per think, the six-wheel rule, the self-driving vehicle's heading and
// waypoints, spawn errors, the wheel radius and a vehicle's own wheel, saves, the steam force's draws and
// the claw's fingers.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cm/CollisionModel.h"
#include "cm/CollisionModel_local.h"
#include "framework/decls/DeclEntityDef.h"
#include "framework/decls/DeclParticle.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/anim/AFEntity.h"
#include "game/anim/tests/ModelDefFixture.h"
#include "game/physics/Clip.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/SaveFiles.h"
#include "game/world/SmokeParticles.h"
#include "kulib/MapFile.h"

// These events are defined in the vehicle and claw sources. The tests declare them here and send
// them through ProcessEvent, the same way a script call would reach the entity.
extern const kuEventDef EV_Vehicle_setVelocity;
extern const kuEventDef EV_Vehicle_setTorque;
extern const kuEventDef EV_Vehicle_setSteeringSpeed;
extern const kuEventDef EV_Vehicle_setWaypoint;
extern const kuEventDef EV_SetFingerAngle;
extern const kuEventDef EV_StopFingers;

namespace {

// Generates the vehicle data once, before the first test, and adds the script functions that the
// vehicles and their waypoints start by name.
class VehicleEnvironment : public AnimEnvironment {
public:
	void SetUp() override {
		// The path of a file named "x" ends in that one letter, so dropping the last character
		// leaves the base directory with its trailing separator.
		std::string base = fileSystem->RelativePathToOSPath("x", "fs_basepath").c_str();
		base.resize(base.size() - 1);
		// The tool's path is relative, so the tests must be started from the directory that holds
		// tools/. A non-zero exit stops the set-up here, before the base environment runs on data
		// that was not generated.
		ASSERT_EQ(system(("/usr/bin/python3 tools/make_vehicle_data.py '" + base + "'").c_str()), 0);
		AnimEnvironment::SetUp();
		// vehicle_reached is the function named by a waypoint's "call" key below. Its body is
		// empty because the test counts the threads started on it, not what they do.
		kuProbe::WriteFile("script/vork_main.script",
		                   "float GAME_FPS;\nvoid anim_frame_call() {\n}\nvoid vehicle_reached() {\n}\n"
		                   "void vork_main() {\n}\n");
	}
};

// Registered while static objects are initialised, so gtest knows of it before any test runs.
// gtest owns and deletes the object; the pointer exists to make the registration happen and must
// not be deleted here.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new VehicleEnvironment);

// The text of a map whose world is a floor brush with its top at z = 0 and a roof 512 above it, so that
// the world's bounds hold what stands on the floor.
std::string RoomMapText() {
	std::string map = "Version 2\n{\n\"classname\" \"worldspawn\"\n";
	// The floor spans z -16 to 0 and the roof 512 to 528. Both are boxes, so the loop below writes
	// each as six planes, two per axis.
	for (const kuBounds& b : {kuBounds(kuVec3(-1024, -1024, -16), kuVec3(1024, 1024, 0)),
	                          kuBounds(kuVec3(-1024, -1024, 512), kuVec3(1024, 1024, 528))}) {
		map += " {\n  brushDef3\n  {\n";
		for (int axis = 0; axis < 3; axis++) {
			for (int sign : {1, -1}) {
				kuVec3 n(0, 0, 0);
				n[axis] = static_cast<float>(sign);
				// A plane is an outward normal and a distance along it. For the floor the top is
				// normal (0, 0, 1) at 0, and the underside is normal (0, 0, -1) at 16, which is z
				// = -16 seen from below. The map text holds the distance negated.
				const float dist = sign > 0 ? b[1][axis] : -b[0][axis];
				map += va("   ( %g %g %g %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/probe/plain\" 0 0 0\n",
				          n.x, n.y, n.z, -dist);
			}
		}
		map += "  }\n }\n";
	}
	// a ramp rising along x from (200, 300..700) to a height of 100 at x = 600
	const float slope = 100.0f / 400.0f, len = sqrtf(1.0f + slope * slope);
	// The slope's unit normal leans back against the climb. With a slope of 0.25 the length is
	// about 1.031, giving roughly (-0.243, 0, 0.970). Without the division by len the plane's
	// distance would be scaled too.
	const kuVec3 up(-slope / len, 0.0f, 1.0f / len);
	map += " {\n  brushDef3\n  {\n";
	// Five planes are enough for a wedge: the underside, the end at x = 600, the two sides at y =
	// 700 and y = 300, and the slope. The slope passes through (200, 0, 0), so it meets the floor
	// there and closes the brush without a sixth plane.
	for (const auto& [n, dist] : std::vector<std::pair<kuVec3, float>>{{kuVec3(0, 0, -1), 0.0f},
	                                                                   {kuVec3(1, 0, 0), 600.0f},
	                                                                   {kuVec3(0, 1, 0), 700.0f},
	                                                                   {kuVec3(0, -1, 0), -300.0f},
	                                                                   {up, up * kuVec3(200, 0, 0)}}) {
		// Nine significant digits carry a float through text unchanged. The box planes above need
		// no such care, as their normals and distances are whole numbers.
		map += va("   ( %.9g %.9g %.9g %.9g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/probe/plain\" 0 0 0\n",
		          n.x, n.y, n.z, -dist);
	}
	map += "  }\n }\n";
	return map + "}\n";
}

// The room in the real collision world while it lives.
class RealFloor {
public:
	RealFloor() {
		// The map goes through a file because kuMapFile is given a path to parse here. The parsed
		// map is a member, so it lives as long as the collision world loaded from it.
		kuProbe::WriteFile("maps/vehicle_room.map", RoomMapText());
		EXPECT_TRUE(mapFile.Parse("maps/vehicle_room.map"));
		// the trace models' material, which the probe's files do not define
		declManager->FindMaterial("_tracemodel");
		// Remembered before the switch, so that the destructor can hand the global back exactly as
		// it was found.
		probe = collisionModelManager;
		collisionModelManager = &collisionModelManagerLocal;
		collisionModelManager->LoadMap(&mapFile);
		// the clip world takes the room's bounds, inside which figures move
		gameLocal.clip.Init();
	}
	~RealFloor() {
		// The map must be freed while the global still points at the real manager; after the next
		// line the call would go to the other one. The clip world is built again last, against the
		// manager that is then in place.
		collisionModelManager->FreeMap();
		collisionModelManager = probe;
		gameLocal.clip.Init();
	}
	// A copy would free the map and restore the manager a second time, so copying is ruled out.
	RealFloor(const RealFloor&) = delete;
	RealFloor& operator=(const RealFloor&) = delete;

private:
	kuMapFile mapFile;
	kuCollisionModelManager* probe = nullptr;
};

// The common ground of the tests: known console values, a clock moved by hand, and helpers that
// spawn vehicles and drivers. What a helper spawns belongs to the test, which deletes it.
class VehicleTest : public ModelDefTest {
protected:
	void SetUp() override {
		ModelDefTest::SetUp();
		// Several tests change these console variables and leave them changed. Setting them all
		// again before each test keeps the expected speeds and forces independent of the order the
		// tests run in.
		const std::pair<kuCVar*, const char*> defaults[] = {
		    {&g_vehicleVelocity, "1000"},           {&g_vehicleForce, "50000"},
		    {&g_vehicleSuspensionUp, "32"},         {&g_vehicleSuspensionDown, "20"},
		    {&g_vehicleSuspensionKCompress, "200"}, {&g_vehicleSuspensionDamping, "400"},
		    {&g_vehicleTireFriction, "0.8"},
		};
		for (const auto& [cv, value] : defaults) {
			cv->SetString(value);
		}
		// the client slots stay free for the drivers
		gameLocal.firstFreeIndex[0] = std::max(gameLocal.firstFreeIndex[0], MAX_CLIENTS);
	}
	// Moves the clock to an absolute time in milliseconds. The old time becomes previousTime
	// first, so that a frame's length can still be told, and the slow time group is kept in step
	// with the main clock.
	static void SetTime(int t) {
		gameLocal.previousTime = gameLocal.time;
		gameLocal.time = t;
		gameLocal.slowTimeGroup.time = t;
	}
	// One frame of 16 ms. Loops written as n * 60 ticks therefore cover slightly less than n
	// seconds: 60 ticks are 960 ms. Call it before each Think, or the think sees no time pass.
	static void Tick() { SetTime(gameLocal.time + 16); }
	// The entity definition's keys, then the extra ones.
	static kuDict Args(const char* def, const char* name,
	                   std::initializer_list<std::pair<const char*, const char*>> extra = {}) {
		kuDict args;
		const kuDeclEntityDef* d =
		    static_cast<const kuDeclEntityDef*>(declManager->FindType(DECL_ENTITYDEF, def, false));
		EXPECT_NE(d, nullptr) << def;
		if (d != nullptr) {
			// A copy, so the deletions and overrides below leave the shared declaration as it is
			// for the next spawn.
			args = d->dict;
		}
		// The class to spawn is passed to SpawnEntityType as a type, so the definition's own class
		// name is taken out.
		args.Delete("spawnclass");
		args.Set("name", name);
		// Set last, so an extra key wins over the definition's value. An empty string here is
		// still a key that is present, which differs from a key deleted from the dictionary; the
		// dust smoke test relies on that difference.
		for (const auto& [k, v] : extra) {
			args.Set(k, v);
		}
		return args;
	}
	template <class T>
	T* Spawn(const char* def, const char* name, std::initializer_list<std::pair<const char*, const char*>> extra = {}) {
		kuDict args = Args(def, name, extra);
		// The cast is unchecked, but the entity is created from T's own type, so it holds for a
		// spawn that succeeds.
		return static_cast<T*>(gameLocal.SpawnEntityType(T::Type, &args));
	}
	// Spawns an entity that is expected to fail and returns the game error's text. The name
	// "faulty" is fixed here because the expected messages quote it.
	template <class T>
	std::string SpawnError(const char* def, std::initializer_list<std::pair<const char*, const char*>> extra) {
		return Error([&] { Spawn<T>(def, "faulty", extra); });
	}
	// A player in a free client slot.
	kuPlayer* Driver(const char* name = "driver") {
		// Takes the lowest empty slot, so two drivers spawned in one test get different ones.
		// spawn_entnum then fixes the entity number to that slot instead of leaving it to the free
		// search.
		int slot = 0;
		while (slot < MAX_CLIENTS && gameLocal.entities[slot] != nullptr) {
			slot++;
		}
		kuDict args;
		args.Set("name", name);
		args.Set("spawn_entnum", va("%d", slot));
		return static_cast<kuPlayer*>(gameLocal.SpawnEntityType(kuPlayer::Type, &args, false, true));
	}
	// Moves are signed bytes from -128 to 127, and the vehicles divide them by 128. A full forward
	// move of 127 thus gives 127/128 of the force, while -128 gives all of it.
	static void Move(kuPlayer* p, int forward, int right) {
		p->usercmd.forwardMove = static_cast<signed char>(forward);
		p->usercmd.rightMove = static_cast<signed char>(right);
	}
	// Counts the script threads named after the function. The names are compared as strings, since
	// two equal names need not share a pointer.
	static int ThreadsOn(const char* function) {
		int n = 0;
		for (kuThread* t : kuThread::GetThreads()) {
			if (std::string(t->GetThreadName()) == function) {
				n++;
			}
		}
		return n;
	}
};

// ---- the driver

TEST_F(VehicleTest, FullRightReachesItsAngleInSixThinksAndLeftMirrorsIt) {
	// The wished angle is right / 128 * 30 degrees, so 127 asks for 29.765625 and 8 for 1.875.
	// Each think moves the angle towards it by at most steerSpeed: from 0 in steps of 5 it reaches
	// 25, and the sixth step is cut to 4.765625 so as not to overshoot.
	const struct {
		const char* what;
		int right;
		float speed;
		std::vector<float> angles;
	} rows[] = {
	    {"full right", 127, 5.0f, {5, 10, 15, 20, 25, 29.765625f, 29.765625f}},
	    {"full left", -127, 5.0f, {-5, -10, -15, -20, -25, -29.765625f}},
	    {"a small move is reached at once", 8, 5.0f, {1.875f, 1.875f}},
	    {"a move one step away exactly", 64, 15.0f, {15.0f, 15.0f}},
	    {"a fast steer", 127, 40.0f, {29.765625f}},
	};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.what);
		// A new vehicle for each row, so every row starts with its wheels straight.
		kuAFEntity_VehicleFourWheels* car =
		    Spawn<kuAFEntity_VehicleFourWheels>("vehicle_four_wheels", "car", {{"steerSpeed", va("%g", r.speed)}});
		kuPlayer* p = Driver();
		car->Use(p);
		ASSERT_EQ(car->GetDriver(), p);
		Move(p, 0, r.right);
		for (size_t i = 0; i < r.angles.size(); i++) {
			Tick();
			car->Think();
			EXPECT_FLOAT_EQ(car->GetCurrentSteerAngle(), r.angles[i]) << i;
			for (int h = 0; h < 2; h++) {
				EXPECT_FLOAT_EQ(car->GetSteeringHinge(h)->GetSteering()->GetSteerAngle(), r.angles[i]);
				// The hinge's steer speed stays 3 in every row, whatever steerSpeed is. The key
				// sets how fast the wish moves per think; this value sets how fast the hinge
				// follows it.
				EXPECT_FLOAT_EQ(car->GetSteeringHinge(h)->GetSteering()->GetSteerSpeed(), 3.0f);
			}
		}
		// A second Use by the driver lets the driver out, so neither object is deleted while the
		// player is still bound to the car.
		car->Use(p);
		delete car;
		delete p;
	}
}

// The rear wheels drive the four-wheel vehicle; the one inside the turn at half speed.
TEST_F(VehicleTest, FourWheelMotorsFollowTheForwardAndRightMoves) {
	// Velocity takes only the sign of the forward move, and force takes its size: -64 gives -1000
	// and 64 / 128 * 50000 = 25000. With no forward move the velocity still reads 1000, but a
	// force of 0 means nothing is pushed.
	const struct {
		int forward, right;
		float left, rightWheel, force;
	} rows[] = {
	    {127, 0, 1000, 1000, 49609.375f},  {-64, 0, -1000, -1000, 25000},      {0, 0, 1000, 1000, 0},
	    {127, 127, 1000, 500, 49609.375f}, {127, -127, 500, 1000, 49609.375f}, {-128, 60, -1000, -500, 50000},
	};
	// steering fast enough that every row reaches its wish
	kuAFEntity_VehicleFourWheels* car =
	    Spawn<kuAFEntity_VehicleFourWheels>("vehicle_four_wheels", "car", {{"steerSpeed", "90"}});
	kuPlayer* p = Driver();
	car->Use(p);
	// One car serves all rows, so each starts from the last row's steering. The widest swing, from
	// 29.77 to -29.77, is under 60 degrees, and a steerSpeed of 90 covers it in one think.
	for (const auto& r : rows) {
		SCOPED_TRACE(testing::Message() << r.forward << " " << r.right);
		Move(p, r.forward, r.right);
		Tick();
		car->Think();
		EXPECT_FLOAT_EQ(car->GetWheelBody(2)->GetContactMotorVelocity(), r.left);
		EXPECT_FLOAT_EQ(car->GetWheelBody(3)->GetContactMotorVelocity(), r.rightWheel);
		EXPECT_FLOAT_EQ(car->GetWheelBody(2)->GetContactMotorForce(), r.force);
		EXPECT_FLOAT_EQ(car->GetWheelBody(3)->GetContactMotorForce(), r.force);
		// the front wheels are steered, never driven
		EXPECT_EQ(car->GetWheelBody(0)->GetContactMotorForce(), 0.0f);
	}
	// the console variables apply at the next think
	g_vehicleVelocity.SetFloat(300.0f);
	// With the force at 128 the result equals the size of the move, so a move of 64 must give
	// exactly 64.
	g_vehicleForce.SetFloat(128.0f);
	Move(p, 64, 0);
	Tick();
	car->Think();
	EXPECT_FLOAT_EQ(car->GetWheelBody(2)->GetContactMotorVelocity(), 300.0f);
	EXPECT_FLOAT_EQ(car->GetWheelBody(2)->GetContactMotorForce(), 64.0f);
	// left alone, the vehicle lets its motors go and straightens nothing
	const float kept = car->GetCurrentSteerAngle();
	// The driver's last move is still 64 when he leaves. The next think must therefore ignore it
	// and clear the motors because the seat is empty.
	car->Use(p);
	EXPECT_EQ(car->GetDriver(), nullptr);
	Tick();
	car->Think();
	EXPECT_EQ(car->GetWheelBody(2)->GetContactMotorForce(), 0.0f);
	EXPECT_EQ(car->GetWheelBody(3)->GetContactMotorVelocity(), 0.0f);
	EXPECT_EQ(car->GetSteeringHinge(0)->GetSteering()->GetSteerAngle(), 0.0f);
	EXPECT_EQ(car->GetCurrentSteerAngle(), kept);
	delete car;
	delete p;
}

// Turning right slows the three right wheels and turns the rear hinges left.
TEST_F(VehicleTest, SixWheelsSlowTheInnerSideAndTurnTheRearHingesAgainstTheFront) {
	// Wheels with an even index are on the left, those with an odd index on the right. half holds
	// each wheel's share of the full velocity; the force is the same on all six, so the inner side
	// is slowed and not weakened.
	const struct {
		int forward, right;
		float steer;  // after one think with steerSpeed 5
		float half[6];
	} rows[] = {
	    {127, 127, 5.0f, {1, 0.5f, 1, 0.5f, 1, 0.5f}},
	    {127, -127, -5.0f, {0.5f, 1, 0.5f, 1, 0.5f, 1}},
	    {-127, 0, 0.0f, {1, 1, 1, 1, 1, 1}},
	};
	for (const auto& r : rows) {
		SCOPED_TRACE(testing::Message() << r.forward << " " << r.right);
		auto* truck = Spawn<kuAFEntity_VehicleSixWheels>("vehicle_six_wheels", "truck");
		kuPlayer* p = Driver();
		truck->Use(p);
		Move(p, r.forward, r.right);
		Tick();
		truck->Think();
		// The sign comes from the forward move and each wheel's share from the steering, so a
		// reversing truck would still slow its inner side.
		const float velocity = r.forward < 0 ? -1000.0f : 1000.0f;
		EXPECT_FLOAT_EQ(truck->GetDriveSteerAngle(), r.steer);
		EXPECT_FLOAT_EQ(truck->GetDriveForce(), 127 * 50000 / 128.0f);
		for (int i = 0; i < 6; i++) {
			EXPECT_FLOAT_EQ(truck->GetWheelBody(i)->GetContactMotorVelocity(), velocity * r.half[i]) << i;
			EXPECT_FLOAT_EQ(truck->GetWheelBody(i)->GetContactMotorForce(), 127 * 50000 / 128.0f) << i;
		}
		// Hinges 0 and 1 are the front pair, 2 and 3 the rear pair, which takes the negated angle.
		// There are four hinges for six wheels because the middle wheels do not steer.
		for (int h = 0; h < 4; h++) {
			EXPECT_FLOAT_EQ(truck->GetSteeringHinge(h)->GetSteering()->GetSteerAngle(), h < 2 ? r.steer : -r.steer);
			EXPECT_FLOAT_EQ(truck->GetSteeringHinge(h)->GetSteering()->GetSteerSpeed(), 3.0f);
		}
		truck->Use(p);
		delete truck;
		delete p;
	}
}

// The simple vehicle drives and steers its front suspensions and springs all four from the console.
TEST_F(VehicleTest, SimpleVehicleDrivesItsFrontSuspensions) {
	auto* cart = Spawn<kuAFEntity_VehicleSimple>("vehicle_simple", "cart");
	kuPlayer* p = Driver();
	cart->Use(p);
	// Backwards and to the right at once: the left wheel gets the full -1000 and the right, inner
	// one half of it.
	Move(p, -127, 127);
	// A value other than the 0.8 from SetUp, changed after the spawn, shows that the friction is
	// read at the think and not kept from spawning.
	g_vehicleTireFriction.SetFloat(0.25f);
	Tick();
	cart->Think();
	EXPECT_FLOAT_EQ(cart->GetSuspension(0)->GetMotorVelocity(), -1000.0f);
	EXPECT_FLOAT_EQ(cart->GetSuspension(1)->GetMotorVelocity(), -500.0f);
	for (int i = 0; i < 4; i++) {
		SCOPED_TRACE(i);
		kuAFConstraint_Suspension* s = cart->GetSuspension(i);
		// Suspensions 0 and 1 are the front pair, with motor and steering. The rear pair must
		// report no motor, no force and no angle, though it shares the friction.
		EXPECT_EQ(s->IsMotorEnabled(), i < 2);
		EXPECT_FLOAT_EQ(s->GetMotorForce(), i < 2 ? 127 * 50000 / 128.0f : 0.0f);
		EXPECT_FLOAT_EQ(s->GetSteerAngle(), i < 2 ? 5.0f : 0.0f);
		EXPECT_FLOAT_EQ(s->GetFriction(), 0.25f);
	}
	// without a driver the motors stop and the wheels point ahead again
	cart->Use(p);
	Tick();
	cart->Think();
	for (int i = 0; i < 2; i++) {
		EXPECT_FALSE(cart->GetSuspension(i)->IsMotorEnabled());
		EXPECT_EQ(cart->GetSuspension(i)->GetMotorVelocity(), 0.0f);
		EXPECT_EQ(cart->GetSuspension(i)->GetSteerAngle(), 0.0f);
	}
	delete cart;
	delete p;
}

TEST_F(VehicleTest, AnOccupiedSeatStaysWithItsDriver) {
	// Placed away from the origin so that the seat check below can tell a world position from one
	// in the model's own space: 40 - 8 = 32 along x.
	auto* car = Spawn<kuAFEntity_VehicleFourWheels>("vehicle_four_wheels", "car", {{"origin", "40 0 0"}});
	kuPlayer* first = Driver("first");
	kuPlayer* second = Driver("second");
	car->Use(first);
	EXPECT_EQ(car->GetDriver(), first);
	EXPECT_EQ(first->GetBindMaster(), car);
	// the driver sits at the eyes joint: the model's (-8, 0, 48) on the vehicle at (40, 0, 0)
	EXPECT_NEAR((first->GetPhysics()->GetOrigin() - kuVec3(32, 0, 48)).Length(), 0.0f, 0.5f);
	// Use by anyone but the driver must change nothing on either side: the first player stays
	// bound and the second does not become bound.
	car->Use(second);
	EXPECT_EQ(car->GetDriver(), first);
	EXPECT_EQ(second->GetBindMaster(), nullptr);
	car->Use(first);
	EXPECT_EQ(car->GetDriver(), nullptr);
	EXPECT_EQ(first->GetBindMaster(), nullptr);
	car->Use(second);
	EXPECT_EQ(car->GetDriver(), second);
	car->Use(second);
	delete car;
	delete first;
	delete second;
}

// On the floor each drive model goes forward under a full forward move, back under a full backward one,
// and turns right under a right move.
TEST_F(VehicleTest, DrivenVehiclesGoWhereTheMovesSay) {
	RealFloor room;
	const struct {
		const char* def;
		const kuTypeInfo* type;
	} models[] = {
	    {"vehicle_simple", &kuAFEntity_VehicleSimple::Type},
	    {"vehicle_four_wheels", &kuAFEntity_VehicleFourWheels::Type},
	    {"vehicle_six_wheels", &kuAFEntity_VehicleSixWheels::Type},
	};
	// An along of 0 leaves the distance unchecked. That is the turning row, where the car drives
	// in a circle and may end anywhere along x.
	const struct {
		int forward, right;
		float along;  // the least distance along x, signed
		int turn;     // the sign of the yaw's change
	} moves[] = {{127, 0, 40.0f, 0}, {-127, 0, -40.0f, 0}, {127, 127, 0.0f, -1}};
	// a speed the short wheelbase holds
	g_vehicleVelocity.SetFloat(200.0f);
	for (const auto& m : models) {
		for (const auto& mv : moves) {
			SCOPED_TRACE(testing::Message() << m.def << " " << mv.forward << " " << mv.right);
			// The class varies from row to row, so the entity is spawned through its type info;
			// the Spawn helper needs the class when compiling.
			kuDict args = Args(m.def, "car");
			auto* car = static_cast<kuAFEntity_Vehicle*>(gameLocal.SpawnEntityType(*m.type, &args));
			kuPlayer* p = Driver();
			// settled first
			car->GetAFPhysics()->Activate();
			for (int tick = 0; tick < 30; tick++) {
				Tick();
				car->Think();
			}
			const kuVec3 from = car->GetAFPhysics()->GetOrigin(0);
			// the yaw's change summed tick by tick, so that a full circle reads as one
			float yaw = car->GetAFPhysics()->GetAxis(0).ToAngles().yaw;
			float turned = 0.0f;
			car->Use(p);
			Move(p, mv.forward, mv.right);
			for (int tick = 0; tick < 2 * 60; tick++) {
				Tick();
				car->Think();
				const float now = car->GetAFPhysics()->GetAxis(0).ToAngles().yaw;
				float step = now - yaw;
				// Brings the step into -180 up to 180. Going from 179 to -179 gives -358; the
				// floor of (-358 + 180) / 360 is -1, so 360 is added and the step reads as 2
				// degrees.
				step -= 360.0f * floorf((step + 180.0f) / 360.0f);
				turned += step;
				yaw = now;
			}
			const kuVec3 to = car->GetAFPhysics()->GetOrigin(0);
			if (mv.along > 0.0f) {
				EXPECT_GT(to.x - from.x, mv.along) << from.ToString() << " to " << to.ToString();
			} else if (mv.along < 0.0f) {
				EXPECT_LT(to.x - from.x, mv.along) << from.ToString() << " to " << to.ToString();
			}
			if (mv.turn == 0) {
				EXPECT_LT(fabsf(turned), 10.0f);
			} else {
				// Yaw grows to the left, so a right turn makes the sum negative.
				EXPECT_LT(turned, -5.0f) << to.ToString();
			}
			EXPECT_GT(to.z, 0.0f) << "it stays on the floor";
			car->Use(p);
			delete car;
			delete p;
		}
	}
}

// A driven four-wheel vehicle climbs the ramp ahead of it.
TEST_F(VehicleTest, ADrivenVehicleClimbsTheRamp) {
	RealFloor room;
	g_vehicleVelocity.SetFloat(200.0f);
	// The start lies 100 units before the foot of the ramp, and y = 500 is the middle of its width
	// from 300 to 700, which leaves 200 units on either side.
	auto* car = Spawn<kuAFEntity_VehicleFourWheels>("vehicle_four_wheels", "car", {{"origin", "100 500 0"}});
	kuPlayer* p = Driver();
	car->Use(p);
	Move(p, 127, 0);
	const float start = car->GetAFPhysics()->GetOrigin(0).z;
	// The highest point is tracked during the drive because the car may pass the end of the ramp
	// and drop to the floor again before the last tick.
	float highest = start;
	for (int tick = 0; tick < 4 * 60; tick++) {
		Tick();
		car->Think();
		highest = std::max(highest, car->GetAFPhysics()->GetOrigin(0).z);
	}
	const kuVec3 at = car->GetAFPhysics()->GetOrigin(0);
	// At a slope of 0.25, a rise of 40 takes 160 units of ramp. The car must really climb;
	// touching the foot of the ramp does not pass.
	EXPECT_GT(highest - start, 40.0f) << at.ToString();
	EXPECT_GT(at.x, 300.0f) << at.ToString();
	car->Use(p);
	delete car;
	delete p;
}

// Driven straight up the ramp at the full speed the game gives, a vehicle keeps its heading and reaches the
// top: the wheels that do not steer stay square to the chassis. Free to swivel, they trailed off to a side
// under their own push and turned the car off the slope, where it stalled and slid back.
TEST_F(VehicleTest, ADrivenVehicleKeepsItsHeadingUpTheRampAtFullSpeed) {
	RealFloor room;
	// The speed stays at the 1000 from SetUp here. fixedWheels names the bodies of wheels without
	// steering, which are looked up in the figure by name.
	const struct {
		const char* def;
		const kuTypeInfo* type;
		std::vector<const char*> fixedWheels;
	} models[] = {
	    {"vehicle_four_wheels", &kuAFEntity_VehicleFourWheels::Type, {"wheelRL", "wheelRR"}},
	    {"vehicle_six_wheels", &kuAFEntity_VehicleSixWheels::Type, {"wheelML", "wheelMR"}},
	};
	for (const auto& m : models) {
		SCOPED_TRACE(m.def);
		kuDict args = Args(m.def, "car", {{"origin", "0 500 0"}});
		auto* car = static_cast<kuAFEntity_Vehicle*>(gameLocal.SpawnEntityType(*m.type, &args));
		kuPlayer* p = Driver();
		car->Use(p);
		Move(p, 127, 0);
		kuPhysics_AF* af = car->GetAFPhysics();
		float highest = af->GetOrigin(0).z, worstHeading = 0.0f, worstWheel = 0.0f;
		// The angle between two headings the short way round, without a sign. For 359 and 1 the
		// difference of 358 becomes -2, and 2 is returned.
		const auto across = [](float a, float b) {
			float d = a - b;
			d -= 360.0f * floorf((d + 180.0f) / 360.0f);
			return fabsf(d);
		};
		// up to the ramp's end at x = 600, which the car passes in about two seconds
		for (int tick = 0; tick < 5 * 60 && af->GetOrigin(0).x < 590.0f; tick++) {
			Tick();
			car->Think();
			const float heading = af->GetAxis(0).ToAngles().yaw;
			worstHeading = std::max(worstHeading, across(heading, 0.0f));
			for (const char* wheel : m.fixedWheels) {
				// Compared with the chassis and not with the world, so a car that turns as a whole
				// shows up in worstHeading and a wheel that swivels shows up here.
				worstWheel = std::max(worstWheel, across(af->GetBody(wheel)->GetWorldAxis().ToAngles().yaw, heading));
			}
			highest = std::max(highest, af->GetOrigin(0).z);
		}
		const kuVec3 at = af->GetOrigin(0);
		EXPECT_GE(at.x, 590.0f) << "it reaches the ramp's end: " << at.ToString();
		EXPECT_GT(highest, 80.0f) << at.ToString();
		EXPECT_LT(worstHeading, 5.0f) << at.ToString();
		EXPECT_LT(worstWheel, 5.0f) << at.ToString();
		car->Use(p);
		delete car;
		delete p;
	}
}

// Dust rises where the driven wheels touch the floor, every eighth frame and only while the motors push.
TEST_F(VehicleTest, DustRisesEveryEighthFrameWhileTheMotorsPush) {
	RealFloor room;
	// an empty pool: the other tests' vehicles raised dust too
	gameLocal.smokeParticles->Shutdown();
	gameLocal.smokeParticles->Init();
	auto* car = Spawn<kuAFEntity_VehicleFourWheels>("vehicle_four_wheels", "car", {{"origin", "-300 -300 0"}});
	kuPlayer* p = Driver();
	car->Use(p);
	// settled on the floor with the motors off
	Move(p, 0, 0);
	for (int tick = 0; tick < 30; tick++) {
		Tick();
		// Tick moves the clock but not the frame number. The dust goes by frame number, so the
		// test has to advance it as well.
		gameLocal.frameNumber++;
		car->Think();
	}
	const struct {
		int forward;
		bool dust;
	} phases[] = {{0, false}, {127, true}, {0, false}};
	// The last phase repeats the first after the motors have pushed, so it also shows that the
	// dust ends with the push. The 32 ticks of a phase contain four frames divisible by eight.
	for (const auto& phase : phases) {
		SCOPED_TRACE(phase.forward);
		Move(p, phase.forward, 0);
		int emittingFrames = 0;
		for (int tick = 0; tick < 32; tick++) {
			Tick();
			gameLocal.frameNumber++;
			// Old smoke is freed before the count is taken, so the two counts stand directly
			// around Think and their difference comes from the vehicle.
			gameLocal.smokeParticles->FreeSmokes();
			const int before = gameLocal.smokeParticles->NumLive();
			car->Think();
			const bool emitted = gameLocal.smokeParticles->NumLive() > before;
			if (emitted) {
				emittingFrames++;
				EXPECT_EQ(gameLocal.frameNumber % 8, 0) << gameLocal.frameNumber;
			}
		}
		// the pool's count shows a new puff only where older ones did not run out in the same frame
		if (phase.dust) {
			EXPECT_GE(emittingFrames, 1);
		} else {
			EXPECT_EQ(emittingFrames, 0);
		}
	}
	car->Use(p);
	delete car;
	delete p;
}

// A player looking at a vehicle close by gets in, hidden, and out again, shown; one looking away does not.
TEST_F(VehicleTest, APlayerGetsInAndOutOfTheVehicleAhead) {
	RealFloor room;
	auto* car = Spawn<kuAFEntity_VehicleFourWheels>("vehicle_four_wheels", "car", {{"origin", "0 -400 0"}});
	car->LinkCombat();
	kuPlayer* p = Driver();
	// The player stands 60 units behind the car, which faces along x. The height of -40 lowers the
	// eye to the car's body; from a standing height on the floor the view would not be level with
	// it.
	p->GetPhysics()->SetOrigin(kuVec3(-60, -400, -40));
	// Yaw 180 looks along -x, away from the car. Trying this first shows that being close is not
	// enough.
	p->viewAngles = kuAngles(0, 180, 0);
	p->UseVehicle();
	EXPECT_EQ(car->GetDriver(), nullptr) << "it looked away";
	p->viewAngles = ang_zero;
	const kuVec3 eye = p->GetEyePosition();
	// The eye must lie between z = -20 and 60 for a level look to meet the car. If the player's
	// eye height changes, the test stops here with a clear message instead of failing on the
	// driver below.
	ASSERT_LT(fabsf(eye.z - 20.0f), 40.0f) << eye.ToString() << ": the car's body is not ahead";
	p->UseVehicle();
	EXPECT_EQ(car->GetDriver(), p);
	EXPECT_TRUE(p->IsHidden());
	EXPECT_EQ(p->GetBindMaster(), car);
	// Called by a seated player, UseVehicle gets him out, whatever he is looking at.
	p->UseVehicle();
	EXPECT_EQ(car->GetDriver(), nullptr);
	EXPECT_FALSE(p->IsHidden());
	EXPECT_EQ(p->GetBindMaster(), nullptr);
	delete car;
	delete p;
}

// The use button's press gets the player into the vehicle ahead and, pressed again, out; holding it on does
// nothing more, and neither a spectator nor a dead player gets in. Seated, the eye eases down to the seat.
TEST_F(VehicleTest, TheUseButtonsPressGetsInAndOut) {
	RealFloor room;
	auto* car = Spawn<kuAFEntity_VehicleFourWheels>("vehicle_four_wheels", "car", {{"origin", "0 -400 0"}});
	car->LinkCombat();
	kuPlayer* p = Driver();
	p->SetEyeHeight(pm_normalviewheight.GetFloat());
	// The steps run in order on one player, and each depends on the buttons of the one before.
	// What counts is USE going down, so the "let go" rows are needed: without them the following
	// press would look like a held button.
	const struct {
		const char* what;
		int buttons;
		bool spectating, dead;
		bool riding;
	} steps[] = {
	    {"nothing pressed", 0, false, false, false},
	    {"a spectator's press", BUTTON_USE, true, false, false},
	    {"let go", 0, false, false, false},
	    {"a dead player's press", BUTTON_USE, false, true, false},
	    {"let go", 0, false, false, false},
	    {"pressed: in", BUTTON_USE, false, false, true},
	    {"held", BUTTON_USE, false, false, true},
	    {"held while attacking", BUTTON_USE | BUTTON_ATTACK, false, false, true},
	    {"let go", 0, false, false, true},
	    {"attack alone", BUTTON_ATTACK, false, false, true},
	    {"pressed again: out", BUTTON_USE, false, false, false},
	    {"held", BUTTON_USE, false, false, false},
	};
	usercmd_t cmd = {};
	for (const auto& step : steps) {
		SCOPED_TRACE(step.what);
		// Only a player on foot is moved. A seated one is bound to the car, and setting his origin
		// would pull him out of the seat he is being checked in.
		if (car->GetDriver() == nullptr) {
			// standing behind the car, looking at its body
			p->GetPhysics()->SetOrigin(kuVec3(-60, -400, -40));
		}
		p->spectating = step.spectating;
		p->health = step.dead ? 0 : 100;
		cmd.buttons = static_cast<uint8_t>(step.buttons);
		// HandleUserCmds takes in the new buttons and EvaluateControls acts on them. The order
		// matters, as a press is told by comparing these buttons with the previous ones.
		p->HandleUserCmds(cmd);
		p->EvaluateControls();
		EXPECT_EQ(car->GetDriver() == p, step.riding);
		EXPECT_EQ(p->GetBindMaster() == car, step.riding);
		EXPECT_EQ(p->IsHidden(), step.riding);
	}
	// The session command is global and outlives this test, so whatever the steps left in it is
	// emptied.
	gameLocal.sessionCommand = "";

	// The last step ended with USE held. One command without it comes first, so that the next one
	// is a new press.
	cmd.buttons = 0;
	p->HandleUserCmds(cmd);
	cmd.buttons = BUTTON_USE;
	p->HandleUserCmds(cmd);
	p->EvaluateControls();
	ASSERT_EQ(car->GetDriver(), p);
	// The eye moves a part of the way with each update. Sixty updates are enough to bring it
	// within one unit of the seat, and the loop further down does the same on the way back up.
	for (int tick = 0; tick < 60; tick++) {
		p->UpdateEyeOffset();
	}
	EXPECT_LT(p->EyeHeight(), 1.0f) << "the eye is at the seat";
	cmd.buttons = 0;
	p->HandleUserCmds(cmd);
	cmd.buttons = BUTTON_USE;
	p->HandleUserCmds(cmd);
	p->EvaluateControls();
	ASSERT_EQ(car->GetDriver(), nullptr);
	for (int tick = 0; tick < 60; tick++) {
		p->UpdateEyeOffset();
	}
	EXPECT_GT(p->EyeHeight(), pm_normalviewheight.GetFloat() - 1.0f) << "standing again";
	delete car;
	delete p;
}

// ---- the self-driving vehicle

TEST_F(VehicleTest, HeadingErrorsWrapAndClamp) {
	// The error is current minus desired, brought to the short way round and held within 35
	// degrees. For 200 and 10 that is 190, then -170, then -35. Exactly half a turn is left with
	// the sign it has, so 0 to 180 gives -35 and 180 to 0 gives 35.
	const struct {
		float current, desired, diff;
	} rows[] = {
	    {200, 10, -35},  // 190 is -170 the short way, clamped
	    {10, 200, 35},  {30, 10, 20}, {10, 40, -30},
	    {0, 180, -35},  {180, 0, 35}, {359, 1, -2},  // 358 the long way round
	    {1, 359, 2},    {90, 90, 0},
	};
	for (const auto& r : rows) {
		SCOPED_TRACE(testing::Message() << r.current << " " << r.desired);
		EXPECT_FLOAT_EQ(kuAFEntity_VehicleAutomated::HeadingError(r.current, r.desired), r.diff);
	}
}

TEST_F(VehicleTest, SelfDrivingVehicleFollowsItsWaypointsAndRunsEachCallOnce) {
	// The path is wp1, wp2, wp3, built from its end. Only wp1 names a call, so the thread count
	// can rise only when wp1 is reached.
	kuDict wp;
	wp.Set("name", "wp3");
	wp.Set("origin", "2000 0 0");
	kuEntity* far = gameLocal.SpawnEntityType(kuAnimRecorder::Type, &wp);
	wp.Clear();
	wp.Set("name", "wp2");
	wp.Set("origin", "0 500 0");
	wp.Set("target", "wp3");
	kuEntity* left = gameLocal.SpawnEntityType(kuAnimRecorder::Type, &wp);
	wp.Clear();
	wp.Set("name", "wp1");
	wp.Set("origin", "20 0 0");
	wp.Set("call", "vehicle_reached");
	wp.Set("target", "wp2");
	kuEntity* near = gameLocal.SpawnEntityType(kuAnimRecorder::Type, &wp);
	// Targets are found by name among the entities that exist, so this waits until all three are
	// spawned.
	for (kuEntity* e : {far, left, near}) {
		e->FindTargets();
	}
	auto* bot = Spawn<kuAFEntity_VehicleAutomated>("vehicle_automated", "bot",
	                                               {{"target", "wp1"}, {"steeringSpeed", "4"}, {"velocity", "90"}});
	bot->FindTargets();
	// Finding the targets does not choose a waypoint yet. That happens in an event posted at
	// spawn, which runs when the events are serviced.
	EXPECT_EQ(bot->GetWaypoint(), nullptr);
	EXPECT_FLOAT_EQ(bot->GetDriveForce(), 200000.0f);
	EXPECT_FLOAT_EQ(bot->GetDriveVelocity(), 90.0f);
	kuEvent::ServiceEvents();
	ASSERT_EQ(bot->GetWaypoint(), near);

	// within 80 units: the call starts once and the next waypoint is taken in the same think
	const int before = ThreadsOn("vehicle_reached");
	Tick();
	bot->Think();
	EXPECT_EQ(ThreadsOn("vehicle_reached"), before + 1);
	EXPECT_EQ(bot->GetWaypoint(), left);
	EXPECT_EQ(bot->GetCurrentSteering(), 0.0f);

	// wp2 lies 90 degrees to the left: the steering closes on the clamp 4 degrees a think
	for (int i = 1; i <= 10; i++) {
		Tick();
		bot->Think();
		EXPECT_FLOAT_EQ(bot->GetCurrentSteering(), std::max(-4.0f * i, -35.0f)) << i;
		EXPECT_FLOAT_EQ(bot->GetDriveSteerAngle(), bot->GetCurrentSteering());
	}
	EXPECT_EQ(ThreadsOn("vehicle_reached"), before + 1);

	// a waypoint without targets within reach ends the path, and the vehicle stops
	kuDict last;
	last.Set("name", "end");
	// Placed where the bot is now, so it is within reach however far the bot has moved by this
	// point.
	last.Set("origin", va("%s", bot->GetPhysics()->GetOrigin().ToString(2)));
	kuEntity* end = gameLocal.SpawnEntityType(kuAnimRecorder::Type, &last);
	bot->ProcessEvent(&EV_Vehicle_setWaypoint, end);
	Tick();
	bot->Think();
	// Stopping takes two thinks: this one reaches the waypoint and finds no next one, and the
	// following one, starting without a waypoint, clears the force and the steering.
	EXPECT_EQ(bot->GetWaypoint(), nullptr);
	Tick();
	bot->Think();
	EXPECT_EQ(bot->GetDriveForce(), 0.0f);
	EXPECT_EQ(bot->GetDriveSteerAngle(), 0.0f);
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(bot->GetWheelBody(i)->GetContactMotorForce(), 0.0f);
	}

	// The script events replace the values from the spawn keys at once, without a think in between
	// and even while the vehicle has no waypoint.
	bot->ProcessEvent(&EV_Vehicle_setVelocity, 12.0f);
	bot->ProcessEvent(&EV_Vehicle_setTorque, 34.0f);
	bot->ProcessEvent(&EV_Vehicle_setSteeringSpeed, 0.5f);
	EXPECT_FLOAT_EQ(bot->GetDriveVelocity(), 12.0f);
	EXPECT_FLOAT_EQ(bot->GetDriveForce(), 34.0f);
	EXPECT_FLOAT_EQ(bot->GetSteeringSpeed(), 0.5f);
	delete bot;
	for (kuEntity* e : {far, left, near, end}) {
		delete e;
	}
}

// On the floor the self-driving vehicle drives itself to each waypoint in turn and stops at the last.
TEST_F(VehicleTest, SelfDrivingVehicleReachesItsWaypointsOnTheFloor) {
	RealFloor room;
	const struct {
		const char* name;
		const char* origin;
		const char* target;
	} points[] = {{"far", "400 300 0", nullptr}, {"ahead", "400 0 0", "far"}};
	std::vector<kuEntity*> waypoints;
	for (const auto& p : points) {
		kuDict wp;
		wp.Set("name", p.name);
		wp.Set("origin", p.origin);
		if (p.target != nullptr) {
			wp.Set("target", p.target);
		}
		waypoints.push_back(gameLocal.SpawnEntityType(kuAnimRecorder::Type, &wp));
	}
	for (kuEntity* e : waypoints) {
		e->FindTargets();
	}
	auto* bot = Spawn<kuAFEntity_VehicleAutomated>("vehicle_automated", "bot", {{"target", "ahead"}});
	bot->FindTargets();
	// Called directly instead of waiting for the posted event, so the first waypoint is set before
	// the drive begins.
	bot->PostSpawn();
	ASSERT_EQ(bot->GetWaypoint(), waypoints[1]);
	int reachedAhead = -1, reachedFar = -1;
	// At most 1800 ticks, which is 28.8 seconds of game time. The loop ends as soon as the path
	// does, so the position read afterwards is where the last waypoint was counted as reached.
	for (int tick = 0; tick < 30 * 60 && reachedFar < 0; tick++) {
		Tick();
		bot->Think();
		// Taking "far" as the waypoint is the sign that "ahead" was reached; a null waypoint later
		// means the same for "far".
		if (reachedAhead < 0 && bot->GetWaypoint() == waypoints[0]) {
			reachedAhead = tick;
		}
		if (reachedFar < 0 && bot->GetWaypoint() == nullptr) {
			reachedFar = tick;
		}
	}
	const kuVec3 at = bot->GetAFPhysics()->GetOrigin(0);
	EXPECT_GE(reachedAhead, 0) << at.ToString();
	EXPECT_GT(reachedFar, reachedAhead) << at.ToString();
	// A waypoint counts as reached from 80 units away, so the bot is not expected to stop on the
	// point itself.
	EXPECT_LT(kuVec3(at.x - 400.0f, at.y - 300.0f, 0.0f).Length(), 120.0f) << at.ToString();
	delete bot;
	for (kuEntity* e : waypoints) {
		delete e;
	}
}

// ---- spawning

TEST_F(VehicleTest, SpawnFaultsAreGameErrors) {
	// Each row spoils one key of an otherwise valid definition. An empty value stands for a key
	// not given, and "nosuch" for a name that the model or the figure lacks; the two lead to
	// different messages, except for the steam body, where both end in the figure's body lookup.
	const struct {
		const char* def;
		std::pair<const char*, const char*> key;
		const char* error;
	} rows[] = {
	    {"vehicle_simple", {"eyesJoint", ""}, "kuAFEntity_Vehicle 'faulty' no eyes joint specified"},
	    {"vehicle_simple", {"steeringWheelJoint", ""}, "kuAFEntity_Vehicle 'faulty' no steering wheel joint specified"},
	    {"vehicle_simple",
	     {"wheelJointRearLeft", ""},
	     "kuAFEntity_VehicleSimple 'faulty' no 'wheelJointRearLeft' specified"},
	    {"vehicle_simple",
	     {"wheelJointFrontRight", "nosuch"},
	     "kuAFEntity_VehicleSimple 'faulty' can't find wheel joint 'nosuch'"},
	    {"vehicle_four_wheels",
	     {"wheelBodyRearRight", ""},
	     "kuAFEntity_VehicleFourWheels 'faulty' no 'wheelBodyRearRight' specified"},
	    {"vehicle_four_wheels",
	     {"wheelBodyFrontLeft", "nosuch"},
	     "kuAFEntity_VehicleFourWheels 'faulty' can't find wheel body 'nosuch'"},
	    {"vehicle_four_wheels",
	     {"wheelJointRearLeft", "nosuch"},
	     "kuAFEntity_VehicleFourWheels 'faulty' can't find wheel joint 'nosuch'"},
	    {"vehicle_four_wheels",
	     {"steeringHingeFrontRight", "nosuch"},
	     "kuAFEntity_VehicleFourWheels 'faulty': can't find steering hinge 'nosuch'"},
	    {"vehicle_six_wheels",
	     {"wheelBodyMiddleLeft", ""},
	     "kuAFEntity_VehicleSixWheels 'faulty' no 'wheelBodyMiddleLeft' specified"},
	    {"vehicle_six_wheels",
	     {"wheelJointMiddleRight", "nosuch"},
	     "kuAFEntity_VehicleSixWheels 'faulty' can't find wheel joint 'nosuch'"},
	    {"vehicle_six_wheels",
	     {"steeringHingeRearRight", "nosuch"},
	     "kuAFEntity_VehicleSixWheels 'faulty': can't find steering hinge 'nosuch'"},
	    {"vehicle_steampipe",
	     {"steamBody", "nosuch"},
	     "GetBodyId: no body with the name 'nosuch' is not part of the articulated figure."},
	    {"vehicle_steampipe",
	     {"steamBody", ""},
	     "GetBodyId: no body with the name '' is not part of the articulated figure."},
	};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.error);
		std::string error;
		// SpawnError needs the class when compiling, so the definition's name picks the call. A
		// row with a new definition needs a branch here, or it is spawned as a steam pipe.
		if (std::string(r.def) == "vehicle_simple") {
			error = SpawnError<kuAFEntity_VehicleSimple>(r.def, {r.key});
		} else if (std::string(r.def) == "vehicle_four_wheels") {
			error = SpawnError<kuAFEntity_VehicleFourWheels>(r.def, {r.key});
		} else if (std::string(r.def) == "vehicle_six_wheels") {
			error = SpawnError<kuAFEntity_VehicleSixWheels>(r.def, {r.key});
		} else {
			error = SpawnError<kuAFEntity_SteamPipe>(r.def, {r.key});
		}
		// The text is searched for inside the error, not compared whole, so anything the error
		// adds around it does no harm.
		EXPECT_NE(error.find(r.error), std::string::npos) << error;
	}
	// joints the model lacks are no error
	auto* car = Spawn<kuAFEntity_VehicleFourWheels>("vehicle_four_wheels", "car",
	                                                {{"eyesJoint", "nosuch"}, {"steeringWheelJoint", "nosuch"}});
	EXPECT_EQ(car->GetEyesJoint(), -1);
	EXPECT_EQ(car->GetSteeringWheelJoint(), -1);
	// and drive: the driver sits at the vehicle's origin, no steering wheel turns
	kuPlayer* p = Driver();
	car->Use(p);
	Move(p, 127, 127);
	Tick();
	car->Think();
	EXPECT_LT((p->GetPhysics()->GetOrigin() - car->GetRenderEntity()->origin).Length(), 1.0f);
	EXPECT_FLOAT_EQ(car->GetCurrentSteerAngle(), 5.0f);
	car->Use(p);
	delete car;
	delete p;
}

TEST_F(VehicleTest, SpawnKeysAndTheirDefaults) {
	auto* car = Spawn<kuAFEntity_VehicleFourWheels>("vehicle_four_wheels", "car", {{"steerSpeed", "2.5"}});
	EXPECT_EQ(car->GetEyesJoint(), car->GetAnimator()->GetJointHandle("eyes"));
	EXPECT_EQ(car->GetSteeringWheelJoint(), car->GetAnimator()->GetJointHandle("steeringWheel"));
	EXPECT_NE(car->GetEyesJoint(), -1);
	// The radius of 8 comes from the entity definition. Further down, with the key deleted, the
	// vehicle falls back to its own default of 20.
	EXPECT_FLOAT_EQ(car->GetWheelRadius(), 8.0f);
	EXPECT_FLOAT_EQ(car->GetSteerSpeed(), 2.5f);
	ASSERT_NE(car->GetDustSmoke(), nullptr);
	EXPECT_STREQ(car->GetDustSmoke()->GetName(), "vehicles/dust");
	EXPECT_NE(car->thinkFlags & TF_THINK, 0);
	EXPECT_TRUE(car->flags.takeDamage);
	EXPECT_EQ(car->GetPhysics(), car->GetAFPhysics());
	delete car;
	// an empty dust key means no dust
	car = Spawn<kuAFEntity_VehicleFourWheels>("vehicle_four_wheels", "car", {{"smoke_vehicle_dust", ""}});
	EXPECT_EQ(car->GetDustSmoke(), nullptr);
	delete car;
	kuDict args = Args("vehicle_four_wheels", "car");
	args.Delete("smoke_vehicle_dust");
	args.Delete("wheelRadius");
	car = static_cast<kuAFEntity_VehicleFourWheels*>(
	    gameLocal.SpawnEntityType(kuAFEntity_VehicleFourWheels::Type, &args));
	ASSERT_NE(car->GetDustSmoke(), nullptr);
	EXPECT_STREQ(car->GetDustSmoke()->GetName(), "muzzlesmoke");
	EXPECT_FLOAT_EQ(car->GetWheelRadius(), 20.0f);
	EXPECT_FLOAT_EQ(car->GetSteerSpeed(), 5.0f);
	delete car;
}

// A radius of nothing would divide the wheels' roll by zero.
TEST_F(VehicleTest, AWheelRadiusOfNothingIsWarnedAboutAndDefaulted) {
	// "nan" needs its own row because comparisons with a NaN are false: a plain test for a radius
	// of zero or less would let it through.
	for (const char* radius : {"0", "-4", "nan"}) {
		SCOPED_TRACE(radius);
		// Cleared for each radius, so the warning found below belongs to this spawn and not to the
		// one before.
		testCommon.Clear();
		auto* car = Spawn<kuAFEntity_VehicleSixWheels>("vehicle_six_wheels", "car", {{"wheelRadius", radius}});
		EXPECT_FLOAT_EQ(car->GetWheelRadius(), 20.0f);
		ASSERT_FALSE(testCommon.warnings.empty());
		EXPECT_NE(testCommon.warnings.back().find("wheelRadius"), std::string::npos) << testCommon.warnings.back();
		// Gives the first wheel some speed. A wheel at rest would roll by nothing and could hide a
		// bad radius; with speed the roll is computed from it and must stay finite.
		car->GetWheelBody(0)->GetCurrent()->spatialVelocity[0] = 100.0f;
		Tick();
		car->Think();
		for (int i = 0; i < 6; i++) {
			EXPECT_TRUE(std::isfinite(car->GetWheelAngle(i))) << i;
		}
		delete car;
	}
}

// Each simple vehicle has its own wheel, hung by its own radius, and rests at its own height.
TEST_F(VehicleTest, SimpleVehiclesWithDifferentWheelsRestAtTheirOwnHeights) {
	RealFloor floor;
	// The two stand 400 units apart so that neither disturbs the other while both settle in the
	// same room.
	auto* small =
	    Spawn<kuAFEntity_VehicleSimple>("vehicle_simple", "small", {{"wheelRadius", "4"}, {"origin", "-200 0 0"}});
	auto* big =
	    Spawn<kuAFEntity_VehicleSimple>("vehicle_simple", "big", {{"wheelRadius", "12"}, {"origin", "200 0 0"}});
	// a vehicle rests until it is used; here it settles as a driven one does
	for (kuAFEntity_VehicleSimple* v : {small, big}) {
		// Keeps the physics from putting a slow-moving vehicle to sleep before its springs have
		// found their final height.
		v->GetAFPhysics()->SetComeToRest(false);
		v->GetAFPhysics()->Activate();
	}
	// The wheel model must not be shared. With one model for both vehicles, the later spawn would
	// change the radius of the earlier one.
	ASSERT_NE(small->GetWheelModel(), big->GetWheelModel());
	EXPECT_FLOAT_EQ(small->GetWheelModel()->GetBounds()[0].z, -4.0f);
	EXPECT_FLOAT_EQ(big->GetWheelModel()->GetBounds()[0].z, -12.0f);
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(small->GetSuspension(i)->GetWheelModel(), small->GetWheelModel());
		EXPECT_EQ(big->GetSuspension(i)->GetWheelModel(), big->GetWheelModel());
	}
	for (int tick = 0; tick < 4 * 60; tick++) {
		Tick();
		small->Think();
		big->Think();
	}
	const float smallHeight = small->GetAFPhysics()->GetOrigin(0).z;
	const float bigHeight = big->GetAFPhysics()->GetOrigin(0).z;
	EXPECT_GT(smallHeight, 0.0f);
	// Suspensions and chassis are alike, so the heights differ by the difference of the radii: 12
	// - 4 = 8.
	EXPECT_NEAR(bigHeight - smallHeight, 8.0f, 1.0f) << smallHeight << " " << bigHeight;
	EXPECT_LT(fabsf(small->GetAFPhysics()->GetLinearVelocity(0).z), 5.0f);
	// each wheel sits on the floor under its suspension
	for (int i = 0; i < 4; i++) {
		EXPECT_NEAR(small->GetSuspension(i)->GetWheelOrigin().z, 4.0f, 1.0f) << i;
		EXPECT_NEAR(big->GetSuspension(i)->GetWheelOrigin().z, 12.0f, 1.0f) << i;
	}
	delete small;
	delete big;
}

// ---- saves

template <class T>
T* Find(kuRestoreGame& restore) {
	for (int i = 0; i < restore.NumObjects(); i++) {
		if (restore.ObjectAt(i) != nullptr && restore.ObjectAt(i)->IsType(T::Type)) {
			return static_cast<T*>(restore.ObjectAt(i));
		}
	}
	return nullptr;
}

// Saves one entity alone, deletes it, and returns the restored one, or null. The pointer passed in
// is dangling afterwards; the caller goes on with the result and deletes it.
template <class T>
T* SaveAndRestore(T* ent) {
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.AddObject(ent);
		save.WriteObjectList();
	});
	// Deleted before the restore, so the old and the new entity do not exist side by side under
	// the same name.
	delete ent;
	kuRestoreGame restore = files.Reader();
	// All objects are created first and filled in second, so that a pointer from one to another
	// finds its object whichever comes first in the save.
	restore.CreateObjects();
	restore.RestoreObjects();
	return Find<T>(restore);
}

// A restored vehicle builds its wheels again and drives on.
TEST_F(VehicleTest, RestoredVehiclesDriveOn) {
	RealFloor floor;
	auto* cart = Spawn<kuAFEntity_VehicleSimple>("vehicle_simple", "cart", {{"wheelRadius", "6"}});
	for (int tick = 0; tick < 30; tick++) {
		Tick();
		cart->Think();
	}
	// Compared after the restore: the suspensions are built anew then, and a count that differs
	// would mean some were added twice or lost.
	const int constraints = cart->GetAFPhysics()->GetNumConstraints();
	const kuVec3 at = cart->GetAFPhysics()->GetOrigin(0);
	auto* back = SaveAndRestore(cart);
	ASSERT_NE(back, nullptr);
	EXPECT_EQ(back->GetAFPhysics()->GetNumConstraints(), constraints);
	EXPECT_EQ(back->GetAFPhysics()->GetOrigin(0), at);
	EXPECT_FLOAT_EQ(back->GetWheelRadius(), 6.0f);
	ASSERT_NE(back->GetWheelModel(), nullptr);
	EXPECT_FLOAT_EQ(back->GetWheelModel()->GetBounds()[0].z, -6.0f);
	for (int i = 0; i < 4; i++) {
		ASSERT_NE(back->GetSuspension(i), nullptr);
		// The vehicle's own pointer and the constraint in the figure must be the same object.
		// Otherwise the vehicle would steer a suspension that the physics does not simulate.
		EXPECT_EQ(back->GetAFPhysics()->GetConstraint(va("suspension%d", i)), back->GetSuspension(i));
		EXPECT_EQ(back->GetSuspension(i)->GetWheelModel(), back->GetWheelModel());
	}
	kuPlayer* p = Driver();
	back->Use(p);
	Move(p, 127, 0);
	for (int tick = 0; tick < 30; tick++) {
		Tick();
		back->Think();
	}
	EXPECT_TRUE(back->GetSuspension(0)->IsMotorEnabled());
	EXPECT_GT((back->GetAFPhysics()->GetOrigin(0) - at).Length(), 1.0f) << "it did not move";
	back->Use(p);
	delete back;
	delete p;

	auto* truck = Spawn<kuAFEntity_VehicleSixWheels>("vehicle_six_wheels", "truck");
	auto* truckBack = SaveAndRestore(truck);
	ASSERT_NE(truckBack, nullptr);
	for (int i = 0; i < 6; i++) {
		// Body 0 of the figure is the chassis, so wheel i is body i + 1.
		EXPECT_EQ(truckBack->GetWheelBody(i), truckBack->GetAFPhysics()->GetBody(i + 1)) << i;
	}
	EXPECT_EQ(truckBack->GetSteeringHinge(3), truckBack->GetAFPhysics()->GetConstraint("hingeRR"));
	EXPECT_FLOAT_EQ(truckBack->GetWheelRadius(), 8.0f);
	kuPlayer* q = Driver();
	truckBack->Use(q);
	Move(q, 127, 127);
	Tick();
	truckBack->Think();
	// Wheel 1 is the front right one. One think of full right steering makes it an inner wheel, so
	// it gets half of 1000.
	EXPECT_FLOAT_EQ(truckBack->GetWheelBody(1)->GetContactMotorVelocity(), 500.0f);
	truckBack->Use(q);
	delete truckBack;
	delete q;
}

// A driver rides bound to its vehicle, so a save holds it after the vehicle, on the vehicle's team. Restored
// in that order or the other, the vehicle has its driver back, drives on under the driver's moves, and lets
// the driver out again.
TEST_F(VehicleTest, ARestoredVehicleDrivesOnWithItsDriverWhicheverIsRestoredFirst) {
	RealFloor floor;
	g_vehicleVelocity.SetFloat(200.0f);
	const int clients = gameLocal.clientCount;
	for (const bool driverFirst : {false, true}) {
		SCOPED_TRACE(driverFirst ? "the driver restored first" : "the vehicle restored first");
		auto* car = Spawn<kuAFEntity_VehicleFourWheels>("vehicle_four_wheels", "car", {{"origin", "-300 300 0"}});
		kuPlayer* p = Driver();
		const int slot = p->entityNumber;
		// The driver's slot has to count as a client while the save is written and read. The
		// former count is put back at the end of the test.
		gameLocal.clientCount = std::max(clients, slot + 1);
		car->Use(p);
		for (int tick = 0; tick < 30; tick++) {
			Tick();
			car->Think();
		}
		SaveFiles files;
		files.Write([&](kuSaveGame& save) {
			// The casts give both arms of the choice a common type; without them a player pointer
			// and a vehicle pointer do not fit in one conditional expression.
			save.AddObject(driverFirst ? static_cast<kuClass*>(p) : car);
			save.AddObject(driverFirst ? static_cast<kuClass*>(car) : p);
			save.WriteObjectList();
		});
		delete p;
		delete car;
		kuRestoreGame restore = files.Reader();
		restore.CreateObjects();
		restore.RestoreObjects();
		auto* back = Find<kuAFEntity_VehicleFourWheels>(restore);
		auto* driver = Find<kuPlayer>(restore);
		ASSERT_NE(back, nullptr);
		ASSERT_NE(driver, nullptr);
		// the game's table names the restored entities, as a load sets it
		gameLocal.entities[slot] = driver;
		EXPECT_EQ(driver->GetBindMaster(), back);
		const kuVec3 at = back->GetAFPhysics()->GetOrigin(0);
		Move(driver, 127, 0);
		for (int tick = 0; tick < 60; tick++) {
			Tick();
			back->Think();
		}
		// Checked after the drive and not only after the restore, so that a driver lost during the
		// first thinks would show.
		EXPECT_EQ(back->GetDriver(), driver);
		EXPECT_GT(back->GetAFPhysics()->GetOrigin(0).x - at.x, 20.0f) << "it did not drive on";
		driver->UseVehicle();
		EXPECT_EQ(back->GetDriver(), nullptr) << "the driver got out";
		EXPECT_EQ(driver->GetBindMaster(), nullptr);
		EXPECT_FALSE(driver->IsHidden());
		driver->ForgetWeapons();
		delete driver;
		delete back;
	}
	gameLocal.clientCount = clients;
}

// The save records as the independent reader reads them: a vehicle and the steam pipe add nothing of their
// own, the simple vehicle's suspensions are their type alone, the claw writes its four finger hinges.
TEST_F(VehicleTest, SaveRecordsReadBackByTheIndependentReader) {
	const struct {
		const char* def;
		const kuTypeInfo* type;
		std::vector<std::string> want;
	} rows[] = {
	    {"vehicle_simple",
	     &kuAFEntity_VehicleSimple::Type,
	     {"entity kuAFEntity_VehicleSimple", "constraints 15 15 15 15"}},
	    {"vehicle_six_wheels",
	     &kuAFEntity_VehicleSixWheels::Type,
	     {"entity kuAFEntity_VehicleSixWheels", "constraints 4 4 4 4 4 4\n"}},
	    {"vehicle_automated", &kuAFEntity_VehicleAutomated::Type, {"entity kuAFEntity_VehicleAutomated"}},
	    {"vehicle_steampipe", &kuAFEntity_SteamPipe::Type, {"entity kuAFEntity_SteamPipe", "constraints 2\n"}},
	    {"vehicle_claw",
	     &kuAFEntity_ClawFourFingers::Type,
	     {"finger 1 4 hinge", "finger 4 4 hinge", "steering 15 0.5"}},
	};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.def);
		kuDict args = Args(r.def, "saved");
		auto* ent = static_cast<kuAFEntity_Base*>(gameLocal.SpawnEntityType(*r.type, &args));
		// Gives the fingers a steering angle to be saved. The 15 comes back in "steering 15 0.5",
		// next to the fingers' steer speed.
		if (ent->IsType(kuAFEntity_ClawFourFingers::Type)) {
			ent->ProcessEvent(&EV_SetFingerAngle, 15.0f);
		}
		std::string out;
		ReadAFRecord(ent, ent->GetAF(), "vehicle_record", out);
		EXPECT_NE(out.find("\nend\n"), std::string::npos) << out;
		for (const std::string& line : r.want) {
			EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
		}
		delete ent;
	}
}

// ---- the steam pipe and the claw

TEST_F(VehicleTest, SteamPushesThePipeWithTwoDrawsAThink) {
	// The force of 0 shows that the draws are made even when they have no effect. Skipping them
	// would shift all later random numbers of the game.
	for (const char* force : {"2000", "0"}) {
		SCOPED_TRACE(force);
		auto* pipe =
		    Spawn<kuAFEntity_SteamPipe>("vehicle_steampipe", "pipe", {{"steamForce", force}, {"steamUpForce", "7"}});
		EXPECT_EQ(pipe->GetSteamBody(), pipe->GetAFPhysics()->GetBodyId("pipe"));
		EXPECT_EQ(pipe->GetSteamModelDefHandle(), -1);
		// Seeded after the spawn, so draws made while spawning do not count. The copy starts from
		// the same seed and predicts what Think will draw.
		gameLocal.random.SetSeed(1234);
		kuRandom copy;
		copy.SetSeed(1234);
		const float f = static_cast<float>(atof(force));
		for (int think = 0; think < 2; think++) {
			// Two statements fix the order of the draws. As arguments of the constructor below
			// they could be evaluated in either order, and x and y might be swapped.
			const float r1 = copy.RandomFloat();
			const float r2 = copy.RandomFloat();
			Tick();
			pipe->Think();
			// A draw from 0 to 1 is spread over -f to f: with f = 2000, 0.75 gives 1000 and 0.25
			// gives -1000. The upward part is the key's value and takes no draw.
			const kuVec3 want((r1 - 0.5f) * 2.0f * f, (r2 - 0.5f) * 2.0f * f, 7.0f);
			EXPECT_EQ(pipe->GetForce().GetForce(), want) << think;
		}
		// Equal seeds after the same number of draws show that Think took two numbers each time
		// and no more.
		EXPECT_EQ(gameLocal.random.GetSeed(), copy.GetSeed());
		delete pipe;
	}
}

TEST_F(VehicleTest, ARestoredSteamPipeIsRebuilt) {
	auto* pipe = Spawn<kuAFEntity_SteamPipe>("vehicle_steampipe", "pipe", {{"steamForce", "300"}});
	for (int tick = 0; tick < 10; tick++) {
		Tick();
		pipe->Think();
	}
	const kuVec3 at = pipe->GetAFPhysics()->GetOrigin(0);
	auto* back = SaveAndRestore(pipe);
	ASSERT_NE(back, nullptr);
	EXPECT_EQ(back->GetAFPhysics()->GetOrigin(0), at);
	EXPECT_FLOAT_EQ(back->GetSteamForce(), 300.0f);
	EXPECT_FLOAT_EQ(back->GetSteamUpForce(), 10.0f);
	// The force must act on the restored figure's physics. A pointer kept from the saved pipe
	// would refer to an object already deleted.
	EXPECT_EQ(back->GetForce().GetPhysics(), back->GetAFPhysics());
	EXPECT_NE(back->thinkFlags & TF_THINK, 0);
	Tick();
	back->Think();
	// The sideways parts are random and could be small, but the upward 10 keeps the force from
	// being zero.
	EXPECT_NE(back->GetForce().GetForce(), vec3_origin);
	delete back;
}

TEST_F(VehicleTest, ClawFingersSteerToTheAngleAndHoldOnStop) {
	RealFloor room;
	auto* claw = Spawn<kuAFEntity_ClawFourFingers>("vehicle_claw", "claw");
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(claw->GetFinger(i), claw->GetAFPhysics()->GetConstraint(va("claw%d", i + 1)));
	}
	// Waits for the claw to come to rest, since the checks that follow are about what wakes it.
	for (int tick = 0; tick < 3 * 60 && !claw->GetAFPhysics()->IsAtRest(); tick++) {
		Tick();
		claw->Think();
	}
	ASSERT_TRUE(claw->GetAFPhysics()->IsAtRest());
	claw->ProcessEvent(&EV_StopFingers);
	EXPECT_TRUE(claw->GetAFPhysics()->IsAtRest()) << "stopping alone wakes nothing";
	claw->ProcessEvent(&EV_SetFingerAngle, 20.0f);
	EXPECT_FALSE(claw->GetAFPhysics()->IsAtRest());
	for (int i = 0; i < 4; i++) {
		EXPECT_FLOAT_EQ(claw->GetFinger(i)->GetSteering()->GetSteerAngle(), 20.0f);
		EXPECT_FLOAT_EQ(claw->GetFinger(i)->GetSteering()->GetSteerSpeed(), 0.5f);
	}
	for (int tick = 0; tick < 4 * 60; tick++) {
		Tick();
		claw->Think();
	}
	for (int i = 0; i < 4; i++) {
		EXPECT_NEAR(claw->GetFinger(i)->GetAngle(), 20.0f, 1.0f) << i;
	}
	// Ten ticks are meant to leave the fingers on their way to -30, so that the stop catches them
	// between two angles.
	claw->ProcessEvent(&EV_SetFingerAngle, -30.0f);
	for (int tick = 0; tick < 10; tick++) {
		Tick();
		claw->Think();
	}
	claw->ProcessEvent(&EV_StopFingers);
	for (int i = 0; i < 4; i++) {
		// Stopping sets the steering to the angle each finger has now. The hinge then goes on
		// holding that angle rather than letting the finger hang free.
		EXPECT_FLOAT_EQ(claw->GetFinger(i)->GetSteering()->GetSteerAngle(), claw->GetFinger(i)->GetAngle());
	}
	// The angles are kept for comparison after another 60 ticks, in which a finger that was not
	// held would move away.
	std::vector<float> held;
	for (int i = 0; i < 4; i++) {
		held.push_back(claw->GetFinger(i)->GetAngle());
	}
	for (int tick = 0; tick < 60; tick++) {
		Tick();
		claw->Think();
	}
	for (int i = 0; i < 4; i++) {
		EXPECT_NEAR(claw->GetFinger(i)->GetAngle(), held[i], 1.0f) << i;
	}

	// restored, the claw keeps its fingers' steering
	claw->ProcessEvent(&EV_SetFingerAngle, 12.0f);
	auto* back = SaveAndRestore(claw);
	ASSERT_NE(back, nullptr);
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(back->GetFinger(i), back->GetAFPhysics()->GetConstraint(va("claw%d", i + 1)));
		EXPECT_FLOAT_EQ(back->GetFinger(i)->GetSteering()->GetSteerAngle(), 12.0f);
	}
	EXPECT_NE(back->GetCombatModel(), nullptr);
	delete back;
}

TEST_F(VehicleTest, AClawWithoutItsFingersIsAGameError) {
	// A figure with a palm and no constraints. It is valid in itself, so the spawn gets as far as
	// looking for the fingers and fails on the first one, claw1.
	kuProbe::WriteFile("af/vehicle_claw_short.af",
	                   "articulatedFigure vehicle_claw_short {\n"
	                   "\tsettings { model \"vehicle_cart\" }\n"
	                   "\tbody \"palm\" { joint \"origin\" model box( ( -4, -4, -2 ), ( 4, 4, 2 ) ) }\n"
	                   "}\n");
	const std::string error =
	    SpawnError<kuAFEntity_ClawFourFingers>("vehicle_claw", {{"articulatedFigure", "vehicle_claw_short"}});
	EXPECT_NE(error.find("kuClaw_FourFingers 'faulty': can't find claw constraint 'claw1'"), std::string::npos)
	    << error;
}

}  // namespace
