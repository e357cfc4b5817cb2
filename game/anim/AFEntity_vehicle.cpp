// Vehicles made of an articulated figure, the steam pipe and the four-finger claw.

#include <cmath>
#include <cstring>

#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclParticle.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/anim/AFEntity.h"
#include "game/physics/Clip.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "game/world/SmokeParticles.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/math/Angles.h"
#include "kulib/math/Rotation.h"
#include "renderer/models/ModelManager.h"
#include "renderer/world/RenderWorld.h"

// Const objects at namespace scope are local to their file by default in C++. Declaring them
// extern first gives the definitions below external linkage, so other files can refer to the same
// events. EV_PostSpawn is declared here without a definition.
extern const kuEventDef EV_PostSpawn;
extern const kuEventDef EV_Vehicle_setVelocity;
extern const kuEventDef EV_Vehicle_setTorque;
extern const kuEventDef EV_Vehicle_setSteeringSpeed;
extern const kuEventDef EV_Vehicle_setWaypoint;
extern const kuEventDef EV_SetFingerAngle;
extern const kuEventDef EV_StopFingers;

const kuEventDef EV_Vehicle_setVelocity("setVelocity", "f");
const kuEventDef EV_Vehicle_setTorque("setTorque", "f");
const kuEventDef EV_Vehicle_setSteeringSpeed("setSteeringSpeed", "f");
const kuEventDef EV_Vehicle_setWaypoint("setWaypoint", "e");
const kuEventDef EV_SetFingerAngle("setFingerAngle", "f");
const kuEventDef EV_StopFingers("stopFingers", nullptr);

namespace {

// Even indices are left wheels and odd ones right. The driving code halves the speed of the inner
// wheels by index, so the order must hold in the body and joint lists alike.
const char* const SIMPLE_WHEEL_KEYS[4] = {"wheelJointFrontLeft", "wheelJointFrontRight", "wheelJointRearLeft",
                                          "wheelJointRearRight"};
const char* const FOUR_BODY_KEYS[4] = {"wheelBodyFrontLeft", "wheelBodyFrontRight", "wheelBodyRearLeft",
                                       "wheelBodyRearRight"};
const char* const FOUR_HINGE_KEYS[2] = {"steeringHingeFrontLeft", "steeringHingeFrontRight"};
const char* const SIX_BODY_KEYS[6] = {"wheelBodyFrontLeft",   "wheelBodyFrontRight", "wheelBodyMiddleLeft",
                                      "wheelBodyMiddleRight", "wheelBodyRearLeft",   "wheelBodyRearRight"};
const char* const SIX_JOINT_KEYS[6] = {"wheelJointFrontLeft",   "wheelJointFrontRight", "wheelJointMiddleLeft",
                                       "wheelJointMiddleRight", "wheelJointRearLeft",   "wheelJointRearRight"};
// The first two hinges are the front ones and the last two the rear ones, which the six-wheeled
// Think steers the opposite way.
const char* const SIX_HINGE_KEYS[4] = {"steeringHingeFrontLeft", "steeringHingeFrontRight", "steeringHingeRearLeft",
                                       "steeringHingeRearRight"};
const char* const CLAW_FINGERS[4] = {"claw1", "claw2", "claw3", "claw4"};

const float DEFAULT_WHEEL_RADIUS = 20.0f;

// The joint's pose from the animator at a time, in world space through the entity's render origin and axis.
kuVec3 JointWorldOrigin(kuAnimatedEntity* ent, jointHandle_t joint, int time) {
	kuVec3 origin = vec3_origin;
	kuMat3 axis = mat3_identity;
	// a joint the model lacks stands at the entity's origin
	if (!ent->GetAnimator()->GetJointTransform(joint, time, origin, axis)) {
		origin = vec3_origin;
	}
	const renderEntity_s* re = ent->GetRenderEntity();
	// The animator's result is relative to the model, so it is rotated by the render axis and then
	// moved by the render origin.
	return re->origin + origin * re->axis;
}

// The figure's physics as the entity's, and the combat model from the render model.
void SetupFigureEntity(kuAFEntity_Base* ent) {
	ent->SetCombatModel();
	ent->SetPhysics(ent->GetAFPhysics());
	ent->flags.takeDamage = true;
}

// The spawn key's value; missing or empty is the class's game error.
const char* RequiredKey(kuEntity* ent, const char* cls, const char* key) {
	const char* value = ent->spawnArgs.GetString(key, "");
	if (value[0] == '\0') {
		// Callers use the result of this and the lookups below without a test, so they rely on the
		// game error not returning.
		gameLocal.Error("%s '%s' no '%s' specified", cls, ent->name.c_str(), key);
	}
	return value;
}

kuAFBody* RequiredBody(kuAFEntity_Base* ent, const char* cls, const char* key) {
	const char* bodyName = RequiredKey(ent, cls, key);
	kuAFBody* body = ent->GetAFPhysics()->GetBody(bodyName);
	if (body == nullptr) {
		gameLocal.Error("%s '%s' can't find wheel body '%s'", cls, ent->name.c_str(), bodyName);
	}
	return body;
}

jointHandle_t RequiredJoint(kuAFEntity_Base* ent, const char* cls, const char* key) {
	const char* jointName = RequiredKey(ent, cls, key);
	const jointHandle_t joint = ent->GetAnimator()->GetJointHandle(jointName);
	// -1 is the animator's answer for a joint the model does not have.
	if (joint == -1) {
		gameLocal.Error("%s '%s' can't find wheel joint '%s'", cls, ent->name.c_str(), jointName);
	}
	return joint;
}

// A steering hinge must be a hinge: anything else of that name would be steered through the wrong type.
kuAFConstraint_Hinge* RequiredHinge(kuAFEntity_Base* ent, const char* cls, const char* key) {
	const char* hingeName = RequiredKey(ent, cls, key);
	kuAFConstraint* c = ent->GetAFPhysics()->GetConstraint(hingeName);
	if (c == nullptr || c->GetType() != CONSTRAINT_HINGE) {
		gameLocal.Error("%s '%s': can't find steering hinge '%s'", cls, ent->name.c_str(), hingeName);
	}
	return static_cast<kuAFConstraint_Hinge*>(c);
}

void SetSuspensionParameters(kuAFConstraint_Suspension* s) {
	// The values are read from the console variables at each call, so calling this every frame
	// lets them be tuned while a vehicle drives.
	s->SetSuspension(g_vehicleSuspensionUp.GetFloat(), g_vehicleSuspensionDown.GetFloat(),
	                 g_vehicleSuspensionKCompress.GetFloat(), g_vehicleSuspensionDamping.GetFloat(),
	                 g_vehicleTireFriction.GetFloat());
}

// The wheel body's third axis row in the chassis body's frame.
kuVec3 WheelAxisInChassis(const kuAFBody* wheel, const kuAFBody* chassis) {
	// The dot products with the chassis rows undo the chassis rotation. With the chassis at yaw 90
	// and a wheel axis of (0,1,0) in the world, the result is (1,0,0). Steering stays in it,
	// because that turns the wheel against the chassis.
	const kuVec3& a = wheel->GetWorldAxis()[2];
	const kuMat3& c = chassis->GetWorldAxis();
	return kuVec3(a * c[0], a * c[1], a * c[2]);
}

void SetWheelRotation(kuAnimator* animator, jointHandle_t joint, const kuVec3& axis, float angle) {
	// Wheel angles are summed in radians, while a rotation takes degrees.
	kuRotation rotation(vec3_origin, axis, angle * kuMath::M_RAD2DEG);
	animator->SetJointAxis(joint, JOINTMOD_WORLD, rotation.ToMat3());
}

// The steering wheel turned by minus the steering value about its own third row.
void TurnSteeringWheel(kuAnimatedEntity* ent, jointHandle_t joint, float steering) {
	kuVec3 origin = vec3_origin;
	kuMat3 axis = mat3_identity;
	// no steering wheel in the model: nothing to turn
	if (!ent->GetAnimator()->GetJointTransform(joint, gameLocal.time, origin, axis)) {
		return;
	}
	kuRotation rotation(vec3_origin, axis[2], -steering);
	ent->GetAnimator()->SetJointAxis(joint, JOINTMOD_WORLD, rotation.ToMat3());
}

}  // namespace

// ---- vehicles

CLASS_DECLARATION(kuAFEntity_Base, kuAFEntity_Vehicle)
END_CLASS

kuAFEntity_Vehicle::kuAFEntity_Vehicle() = default;

// Loads the figure first, since the setup needs its physics. A missing joint key takes the default
// name, so the two errors below are for keys that are present but empty.
void kuAFEntity_Vehicle::Spawn() {
	const char* eyesJointName = spawnArgs.GetString("eyesJoint", "eyes");
	const char* steeringWheelJointName = spawnArgs.GetString("steeringWheelJoint", "steeringWheel");

	LoadAF();
	SetupFigureEntity(this);

	if (eyesJointName[0] == '\0') {
		gameLocal.Error("kuAFEntity_Vehicle '%s' no eyes joint specified", name.c_str());
	}
	if (steeringWheelJointName[0] == '\0') {
		gameLocal.Error("kuAFEntity_Vehicle '%s' no steering wheel joint specified", name.c_str());
	}
	ReadVehicleKeys();
	driver = nullptr;
	steerAngle = 0.0f;
}

// Shared by Spawn and Restore, so whatever is read here need not be saved. The two joint handles
// are not checked: a missing eyes joint falls back to the vehicle's origin, and a missing steering
// wheel is left unturned.
void kuAFEntity_Vehicle::ReadVehicleKeys() {
	eyesJoint = animator->GetJointHandle(spawnArgs.GetString("eyesJoint", "eyes"));
	steeringWheelJoint = animator->GetJointHandle(spawnArgs.GetString("steeringWheelJoint", "steeringWheel"));
	wheelRadius = spawnArgs.GetFloat("wheelRadius", "20");
	// the roll divides by the radius
	if (!(wheelRadius > 0.0f)) {
		// The negated comparison also catches a value that is not a number.
		gameLocal.Warning("kuAFEntity_Vehicle '%s': wheelRadius %g is not positive, using %g", name.c_str(),
		                  wheelRadius, DEFAULT_WHEEL_RADIUS);
		wheelRadius = DEFAULT_WHEEL_RADIUS;
	}
	steerSpeed = spawnArgs.GetFloat("steerSpeed", "5");
	// Without a smoke declaration this stays null, and EmitDust then does nothing.
	dustSmoke = nullptr;
	const char* smokeName = spawnArgs.GetString("smoke_vehicle_dust", "muzzlesmoke");
	if (smokeName[0] != '\0') {
		dustSmoke = static_cast<const kuDeclParticle*>(declManager->FindType(DECL_PARTICLE, smokeName));
	}
}

void kuAFEntity_Vehicle::Restore(kuRestoreGame* savefile) {
	ReadVehicleKeys();
	steerAngle = 0.0f;
	// A driver rides bound to the vehicle, so it is saved after it on the vehicle's team and its binding is
	// not back yet: it is looked for once the restore is done, before the vehicle is used or thinks.
	driver = nullptr;
	driverRestored = true;
}

// Does its work once after a restore and returns at once otherwise. Use, GetSteerAngle and the
// wheeled Think methods call it before they look at the driver.
void kuAFEntity_Vehicle::FindRestoredDriver() {
	if (!driverRestored) {
		return;
	}
	// Cleared before the search, so a vehicle saved without a driver is not searched for again
	// every frame.
	driverRestored = false;
	for (int i = 0; i < gameLocal.clientCount; i++) {
		kuEntity* ent = gameLocal.entities[i];
		// The player bound to this vehicle is its driver; Use makes that binding.
		if (ent != nullptr && ent->IsType(kuPlayer::Type) && ent->GetBindMaster() == this) {
			driver = static_cast<kuPlayer*>(ent);
			// The same waking as in Use, so that a restored figure responds to its driver.
			af.GetPhysics()->SetComeToRest(false);
			af.GetPhysics()->Activate();
			return;
		}
	}
}

// The first player to use the vehicle gets in, and the same player using it again gets out. Anyone
// else is ignored while it is occupied.
void kuAFEntity_Vehicle::Use(kuPlayer* player) {
	// Has to come first, or a vehicle just restored would look empty and take a second driver.
	FindRestoredDriver();
	if (driver == nullptr) {
		driver = player;
		// The player is placed at the eyes joint before binding, so that he rides from there.
		player->GetPhysics()->SetOrigin(JointWorldOrigin(this, eyesJoint, gameLocal.time));
		player->BindToBody(this, 0, true);
		// A resting figure would not answer the motors, so rest is forbidden while someone drives
		// and allowed again when he leaves.
		af.GetPhysics()->SetComeToRest(false);
		af.GetPhysics()->Activate();
	} else if (driver == player) {
		player->Unbind();
		af.GetPhysics()->SetComeToRest(true);
		driver = nullptr;
	}
}

float kuAFEntity_Vehicle::IdealSteerAngle(int rightMove) {
	// Scales the command to degrees: a rightMove of 127 gives about 29.8.
	return static_cast<float>(rightMove) * 0.234375f;
}

float kuAFEntity_Vehicle::DriveVelocity(int forwardMove) {
	const float velocity = g_vehicleVelocity.GetFloat();
	// A forwardMove of zero counts as forwards. The velocity is then still positive, and
	// DriveForce gives zero, so no push results.
	return forwardMove < 0 ? -velocity : velocity;
}

float kuAFEntity_Vehicle::DriveForce(int forwardMove) {
	// The force has no sign, because the direction is carried by the velocity. The factor is
	// 1/128, so a full command of 127 yields just over 99 percent of g_vehicleForce.
	return fabsf(static_cast<float>(forwardMove) * g_vehicleForce.GetFloat()) * 0.0078125f;
}

// Moves the stored angle by at most steerSpeed per call, so it should be called once a frame. With
// a speed of 5 and an ideal of 29.8 it goes 5, 10, 15, 20, 25 and then exactly 29.8. Without a
// driver the ideal is straight ahead.
float kuAFEntity_Vehicle::GetSteerAngle() {
	FindRestoredDriver();
	const float ideal = driver != nullptr ? IdealSteerAngle(driver->usercmd.rightMove) : 0.0f;
	const float d = ideal - steerAngle;
	if (d > steerSpeed) {
		steerAngle += steerSpeed;
	} else if (d < -steerSpeed) {
		steerAngle -= steerSpeed;
	} else {
		// Within one step of the goal the angle is set to it, which prevents swinging around the
		// ideal.
		steerAngle = ideal;
	}
	return steerAngle;
}

float kuAFEntity_Vehicle::RollAngle(float speed) const {
	// Distance rolled in the frame divided by the radius, in radians: 16 ms at 200 units a second
	// with radius 20 gives 0.16. ReadVehicleKeys keeps the radius above zero.
	return static_cast<float>(gameLocal.time - gameLocal.previousTime) * 0.001f * speed / wheelRadius;
}

// Emits smoke where the given bodies touch something, on one frame in eight.
void kuAFEntity_Vehicle::EmitDust(kuAFBody* const* bodies, int numBodies) {
	if (dustSmoke == nullptr || gameLocal.smokeParticles == nullptr || (gameLocal.frameNumber & 7) != 0) {
		return;
	}
	kuPhysics_AF* physics = af.GetPhysics();
	for (int i = 0; i < numBodies; i++) {
		kuAFConstraint_Contact* contacts[2];
		// The limit passed must match the size of the contacts array; further contacts of a body
		// raise no dust.
		const int n = physics->GetBodyContactConstraints(physics->GetBodyId(bodies[i]), contacts, 2);
		for (int j = 0; j < n; j++) {
			const contactInfo_t& c = contacts[j]->GetContact();
			gameLocal.smokeParticles->EmitSmoke(dustSmoke, gameLocal.time, gameLocal.random.RandomFloat(), c.point,
			                                    c.normal.ToMat3(), timeGroup);
		}
	}
}

// ---- the simple vehicle

CLASS_DECLARATION(kuAFEntity_Vehicle, kuAFEntity_VehicleSimple)
END_CLASS

kuAFEntity_VehicleSimple::~kuAFEntity_VehicleSimple() {
	// The vehicle owns this one wheel model, which its four suspensions share.
	delete wheelModel;
	wheelModel = nullptr;
}

// The wheels need the figure and the wheel radius, so the base vehicle's setup must have run
// before this.
void kuAFEntity_VehicleSimple::Spawn() {
	BuildWheels();
	BecomeActive(TF_THINK);
}

void kuAFEntity_VehicleSimple::Restore(kuRestoreGame* savefile) {
	// The suspensions are made again rather than read from the save, and the wheels start from
	// angle zero.
	BuildWheels();
}

void kuAFEntity_VehicleSimple::BuildWheels() {
	// each vehicle its own wheel, hung by its own radius
	kuTraceModel trm;
	const kuVec3 verts[4] = {kuVec3(2, 2, 0), kuVec3(2, -2, 0), kuVec3(-2, -2, 0), kuVec3(-2, 2, 0)};
	trm.SetupPolygon(verts, 4);
	// The contact patch is a flat square four units wide, moved down by the radius. With a radius
	// of 20 it lies 20 units below the wheel's centre, at the bottom of the tyre.
	trm.Translate(kuVec3(0.0f, 0.0f, -wheelRadius));
	delete wheelModel;
	wheelModel = new kuClipModel(trm);

	kuPhysics_AF* physics = af.GetPhysics();
	kuAFBody* chassis = physics->GetBody(0);
	for (int i = 0; i < 4; i++) {
		wheelJoints[i] = RequiredJoint(this, "kuAFEntity_VehicleSimple", SIMPLE_WHEEL_KEYS[i]);
		// The suspension is hung where the wheel joint stands in the world at animation time zero.
		const kuVec3 origin = JointWorldOrigin(this, wheelJoints[i], 0);
		auto* s = new kuAFConstraint_Suspension();
		// The index in the name keeps the four constraints apart within one figure.
		s->Setup(va("suspension%d", i), chassis, origin, chassis->GetWorldAxis(), wheelModel);
		SetSuspensionParameters(s);
		physics->AddConstraint(s);
		suspensions[i] = s;
		wheelAngles[i] = 0.0f;
	}
}

// Sets the motors and steering from the driver, runs the physics, and then places the wheel joints
// from the result. The motors must be set before RunPhysics to count in this frame, and the wheel
// origins read after it to match the moved chassis.
void kuAFEntity_VehicleSimple::Think() {
	FindRestoredDriver();
	if ((thinkFlags & TF_THINK) != 0) {
		// These stay at zero without a driver, which turns the motors off and sets the wheels
		// straight.
		float steering = 0.0f;
		float velocity = 0.0f;
		float force = 0.0f;
		bool motor = false;
		if (driver != nullptr) {
			steering = GetSteerAngle();
			velocity = DriveVelocity(driver->usercmd.forwardMove);
			force = DriveForce(driver->usercmd.forwardMove);
			motor = velocity != 0.0f;
		}
		// The two front wheels both drive and steer; the rear ones just roll.
		for (int i = 0; i < 2; i++) {
			suspensions[i]->EnableMotor(motor);
			suspensions[i]->SetMotorVelocity(velocity);
			suspensions[i]->SetMotorForce(force);
			suspensions[i]->SetSteerAngle(steering);
		}
		if (steering < 0.0f) {
			// The wheel on the inside of the turn runs at half speed. It has to follow the loop
			// above, which gives both the full one.
			suspensions[0]->SetMotorVelocity(velocity * 0.5f);
		} else if (steering > 0.0f) {
			suspensions[1]->SetMotorVelocity(velocity * 0.5f);
		}
		for (kuAFConstraint_Suspension* s : suspensions) {
			// Repeated every frame, so changed suspension settings apply to a vehicle already in
			// the world.
			SetSuspensionParameters(s);
		}

		RunPhysics();

		const kuAFBody* chassis = af.GetPhysics()->GetBody(0);
		const renderEntity_s& re = renderEntity;
		for (int i = 0; i < 4; i++) {
			const kuVec3 origin = suspensions[i]->GetWheelOrigin();
			// The speed of the chassis at the wheel's position along its forward axis, so a wheel
			// keeps rolling while the vehicle coasts and turns backwards in reverse.
			const float s = chassis->GetPointVelocity(origin) * chassis->GetWorldAxis()[0];
			wheelAngles[i] += RollAngle(s);
			// The roll comes first and the steering is multiplied on after it, so a steered front
			// wheel still spins about its own axle.
			kuMat3 axis = kuRotation(vec3_origin, kuVec3(0, -1, 0), wheelAngles[i] * kuMath::M_RAD2DEG).ToMat3();
			if (i < 2) {
				axis *= kuRotation(vec3_origin, kuVec3(0, 0, 1), steering).ToMat3();
			}
			animator->SetJointAxis(wheelJoints[i], JOINTMOD_WORLD, axis);
			// Taking off the render origin and multiplying by the transposed axis turns the world
			// position into the model's space, which is where the joint is set.
			animator->SetJointPos(wheelJoints[i], JOINTMOD_WORLD_OVERRIDE, (origin - re.origin) * re.axis.Transpose());
		}
	}
	// After the joints are set, so that this frame shows them.
	UpdateAnimation();
	if ((thinkFlags & TF_VISUALS) != 0) {
		Present();
		LinkCombat();
	}
}

// ---- four wheels

CLASS_DECLARATION(kuAFEntity_Vehicle, kuAFEntity_VehicleFourWheels)
END_CLASS

void kuAFEntity_VehicleFourWheels::Spawn() {
	FindWheels();
	BecomeActive(TF_THINK);
}

// The body, joint and hinge pointers belong to the loaded figure and are looked up again by name
// instead of being saved.
void kuAFEntity_VehicleFourWheels::Restore(kuRestoreGame* savefile) {
	FindWheels();
}

// Each body is paired with the joint at the same index, which Think later turns by that body's
// motion. A missing name ends in a game error.
void kuAFEntity_VehicleFourWheels::FindWheels() {
	static const char* const cls = "kuAFEntity_VehicleFourWheels";
	for (int i = 0; i < 4; i++) {
		wheelBodies[i] = RequiredBody(this, cls, FOUR_BODY_KEYS[i]);
		wheelJoints[i] = RequiredJoint(this, cls, SIMPLE_WHEEL_KEYS[i]);
		wheelAngles[i] = 0.0f;
	}
	for (int i = 0; i < 2; i++) {
		steeringHinges[i] = RequiredHinge(this, cls, FOUR_HINGE_KEYS[i]);
	}
}

// The wheels are bodies of the figure here, driven through their ground contacts instead of
// suspensions. The rear pair drives, the front pair steers by hinges, and the joints get just a
// roll, since the bodies carry the positions.
void kuAFEntity_VehicleFourWheels::Think() {
	FindRestoredDriver();
	if ((thinkFlags & TF_THINK) != 0) {
		float steering = 0.0f;
		float velocity = 0.0f;
		float force = 0.0f;
		if (driver != nullptr) {
			steering = GetSteerAngle();
			velocity = DriveVelocity(driver->usercmd.forwardMove);
			force = DriveForce(driver->usercmd.forwardMove);
		}
		// Indices 2 and 3 are the rear wheels.
		for (int i = 2; i < 4; i++) {
			wheelBodies[i]->SetContactMotorVelocity(velocity);
			wheelBodies[i]->SetContactMotorForce(force);
		}
		if (steering < 0.0f) {
			// For a left turn the rear left wheel is the inner one and is halved, overriding the
			// full speed set above.
			wheelBodies[2]->SetContactMotorVelocity(velocity * 0.5f);
		} else if (steering > 0.0f) {
			wheelBodies[3]->SetContactMotorVelocity(velocity * 0.5f);
		}
		for (kuAFConstraint_Hinge* hinge : steeringHinges) {
			hinge->SetSteerAngle(steering);
			hinge->SetSteerSpeed(3.0f);
		}
		// The model's steering wheel follows the same angle as the hinges.
		TurnSteeringWheel(this, steeringWheelJoint, steering);

		RunPhysics();

		const kuAFBody* chassis = af.GetPhysics()->GetBody(0);
		for (int i = 0; i < 4; i++) {
			// Under power all four wheels turn at the commanded speed, so they can be seen
			// spinning when the vehicle is stuck. Without power each follows its own body's speed
			// along that body's forward axis.
			const float s =
			    force != 0.0f ? velocity : wheelBodies[i]->GetLinearVelocity() * wheelBodies[i]->GetWorldAxis()[0];
			wheelAngles[i] += RollAngle(s);
			SetWheelRotation(animator, wheelJoints[i], WheelAxisInChassis(wheelBodies[i], chassis), wheelAngles[i]);
		}
		// Coasting raises no dust, however fast the vehicle goes.
		if (force != 0.0f) {
			EmitDust(wheelBodies, 4);
		}
	}
	UpdateAnimation();
	if ((thinkFlags & TF_VISUALS) != 0) {
		Present();
		LinkCombat();
	}
}

// ---- six wheels

CLASS_DECLARATION(kuAFEntity_Vehicle, kuAFEntity_VehicleSixWheels)
END_CLASS

void kuAFEntity_VehicleSixWheels::Spawn() {
	FindWheels();
	BecomeActive(TF_THINK);
}

void kuAFEntity_VehicleSixWheels::Restore(kuRestoreGame* savefile) {
	FindWheels();
}

// As with four wheels, but with a middle pair and four steering hinges, two in front and two at
// the rear.
void kuAFEntity_VehicleSixWheels::FindWheels() {
	static const char* const cls = "kuAFEntity_VehicleSixWheels";
	for (int i = 0; i < 6; i++) {
		wheelBodies[i] = RequiredBody(this, cls, SIX_BODY_KEYS[i]);
		wheelJoints[i] = RequiredJoint(this, cls, SIX_JOINT_KEYS[i]);
		wheelAngles[i] = 0.0f;
	}
	for (int i = 0; i < 4; i++) {
		steeringHinges[i] = RequiredHinge(this, cls, SIX_HINGE_KEYS[i]);
	}
}

// Drives all six wheels from driveVelocity, driveForce and driveSteerAngle. These are members
// rather than locals so that the automated vehicle can set them and then call this method.
void kuAFEntity_VehicleSixWheels::Think() {
	FindRestoredDriver();
	if ((thinkFlags & TF_THINK) != 0) {
		// Without a driver the three values keep what was put in them, which is how an automated
		// vehicle moves.
		if (driver != nullptr) {
			driveVelocity = DriveVelocity(driver->usercmd.forwardMove);
			driveForce = DriveForce(driver->usercmd.forwardMove);
			driveSteerAngle = GetSteerAngle();
		}
		for (kuAFBody* wheel : wheelBodies) {
			wheel->SetContactMotorVelocity(driveVelocity);
			wheel->SetContactMotorForce(driveForce);
		}
		// the wheels inside the turn at half speed
		if (driveSteerAngle < 0.0f) {
			// Even indices are the left side, the inside of a turn with a negative angle.
			for (int i : {0, 2, 4}) {
				wheelBodies[i]->SetContactMotorVelocity(driveVelocity * 0.5f);
			}
		} else if (driveSteerAngle > 0.0f) {
			for (int i : {1, 3, 5}) {
				wheelBodies[i]->SetContactMotorVelocity(driveVelocity * 0.5f);
			}
		}
		for (int i = 0; i < 4; i++) {
			// The rear hinges turn against the front ones for a tighter circle: an angle of 20
			// gives 20 in front and -20 behind.
			steeringHinges[i]->SetSteerAngle(i < 2 ? driveSteerAngle : -driveSteerAngle);
			steeringHinges[i]->SetSteerSpeed(3.0f);
		}
		TurnSteeringWheel(this, steeringWheelJoint, driveSteerAngle);

		RunPhysics();

		const kuAFBody* chassis = af.GetPhysics()->GetBody(0);
		for (int i = 0; i < 6; i++) {
			if (driveForce == 0.0f) {
				// Without force the wheels show their real speed. The member itself is
				// overwritten, so it ends up as the last wheel's speed, and a velocity set from
				// outside lasts only while there is force.
				driveVelocity = wheelBodies[i]->GetLinearVelocity() * wheelBodies[i]->GetWorldAxis()[0];
			}
			wheelAngles[i] += RollAngle(driveVelocity);
			SetWheelRotation(animator, wheelJoints[i], WheelAxisInChassis(wheelBodies[i], chassis), wheelAngles[i]);
		}
		if (driveForce != 0.0f) {
			EmitDust(wheelBodies, 6);
		}
	}
	UpdateAnimation();
	if ((thinkFlags & TF_VISUALS) != 0) {
		Present();
		LinkCombat();
	}
}

// ---- the self-driving vehicle

CLASS_DECLARATION(kuAFEntity_VehicleSixWheels, kuAFEntity_VehicleAutomated)
EVENT(EV_PostSpawn, kuAFEntity_VehicleAutomated::PostSpawn)
EVENT(EV_Vehicle_setVelocity, kuAFEntity_VehicleAutomated::Event_SetVelocity)
EVENT(EV_Vehicle_setTorque, kuAFEntity_VehicleAutomated::Event_SetTorque)
EVENT(EV_Vehicle_setSteeringSpeed, kuAFEntity_VehicleAutomated::Event_SetSteeringSpeed)
EVENT(EV_Vehicle_setWaypoint, kuAFEntity_VehicleAutomated::Event_SetWayPoint)
END_CLASS

void kuAFEntity_VehicleAutomated::Spawn() {
	ReadAutomatedKeys();
	// The first waypoint is picked by a posted event, once this Spawn has returned, instead of
	// directly here.
	PostEventMS(&EV_PostSpawn, 0);
}

// Sets the drive values the six-wheeled Think reads, from the spawn arguments, and clears steering
// and waypoint. Restore uses it too, so speeds changed by a script go back to the spawn values.
void kuAFEntity_VehicleAutomated::ReadAutomatedKeys() {
	driveSteerAngle = 0.0f;
	driveForce = spawnArgs.GetFloat("torque", "200000");
	driveVelocity = spawnArgs.GetFloat("velocity", "150");
	steeringSpeed = spawnArgs.GetFloat("steeringSpeed", "1");
	currentSteering = 0.0f;
	originHeight = spawnArgs.GetFloat("originHeight", "0");
	waypoint = nullptr;
}

void kuAFEntity_VehicleAutomated::Restore(kuRestoreGame* savefile) {
	// the path starts again from the vehicle's first target
	ReadAutomatedKeys();
	PostSpawn();
}

void kuAFEntity_VehicleAutomated::PostSpawn() {
	// With no target the waypoint is null, and Think then holds the vehicle still.
	waypoint = targets.Num() > 0 ? targets[0].GetEntity() : nullptr;
}

void kuAFEntity_VehicleAutomated::Event_SetVelocity(float velocity) {
	// Like the other setters this just stores the value; the next Think applies it.
	driveVelocity = velocity;
}

void kuAFEntity_VehicleAutomated::Event_SetTorque(float torque) {
	driveForce = torque;
}

void kuAFEntity_VehicleAutomated::Event_SetSteeringSpeed(float speed) {
	steeringSpeed = speed;
}

void kuAFEntity_VehicleAutomated::Event_SetWayPoint(kuEntity* ent) {
	// Sets nothing but the goal. If the vehicle has already thought without a waypoint, its
	// velocity and torque are zero and have to be set again as well.
	waypoint = ent;
}

// Returns the yaw error, wrapped to the shorter way round and limited to 35 degrees. Heading 350
// with 10 wanted gives 340, which wraps to -20. A positive result steers the way a driver's
// positive rightMove does.
float kuAFEntity_VehicleAutomated::HeadingError(float currentYaw, float desiredYaw) {
	float diff = currentYaw - desiredYaw;
	if (fabsf(diff) > 180.0f) {
		diff += diff > 0.0f ? -360.0f : 360.0f;
	}
	// The limit bounds the steering angle, since Think uses the error directly as the angle to aim
	// for.
	return diff < -35.0f ? -35.0f : (diff > 35.0f ? 35.0f : diff);
}

// Steers towards the waypoint by setting the drive members, then leaves the driving to the
// six-wheeled Think. Each path through it ends in that call, which also runs the physics and the
// drawing.
void kuAFEntity_VehicleAutomated::Think() {
	if (waypoint == nullptr) {
		driveForce = 0.0f;
		driveVelocity = 0.0f;
		driveSteerAngle = 0.0f;
		kuAFEntity_VehicleSixWheels::Think();
		return;
	}
	// nobody gets in to wake it: while it has somewhere to go the figure does not rest
	if (af.GetPhysics()->IsAtRest()) {
		af.GetPhysics()->Activate();
	}
	kuVec3 origin = GetPhysics()->GetOrigin(0);
	// Lowers the reference point, for a figure whose origin lies above the height of its
	// waypoints.
	origin.z -= originHeight;
	const kuVec3 target = waypoint->GetPhysics()->GetOrigin();
	const kuVec3 delta = target - origin;

	// The distance includes height: a waypoint 80 units or more above or below the lowered origin
	// is not reached even from directly over or under it.
	if (delta.Length() < 80.0f) {
		// A waypoint may name a script function to run on arrival. It gets a thread of its own,
		// and a name the program does not know is passed over.
		const char* call = waypoint->spawnArgs.GetString("call", "");
		if (call[0] != '\0') {
			if (const function_t* func = gameLocal.program.FindFunction(call)) {
				auto* thread = new kuThread(func);
				thread->DelayedStart(0);
			}
		}
		// The path is a chain, each waypoint's first target being the next. At the end the
		// waypoint becomes null, and the next Think stops the vehicle. For this frame the old
		// steering angle stays in use.
		waypoint = waypoint->targets.Num() > 0 ? waypoint->targets[0].GetEntity() : nullptr;
		kuAFEntity_VehicleSixWheels::Think();
		return;
	}

	kuAngles desiredAngles = delta.ToAngles();
	// With both yaws between 0 and 360 their difference stays within one turn, so the single wrap
	// in HeadingError is enough.
	desiredAngles.Normalize360();
	kuAngles currentAngles = GetPhysics()->GetAxis(0).ToAngles();
	currentAngles.Normalize360();
	const float diff = HeadingError(currentAngles.yaw, desiredAngles.yaw);
	// The steering moves by at most steeringSpeed per Think: at a speed of 1 an error of 20 takes
	// twenty of them. Closer than one step, it is set to the error itself.
	if (fabsf(diff - currentSteering) > steeringSpeed) {
		currentSteering += diff > currentSteering ? steeringSpeed : -steeringSpeed;
	} else {
		currentSteering = diff;
	}

	// Draws the measured origin, the goal and the way between them, and leaves the driving as it
	// is.
	if (g_vehicleDebug.GetBool() && gameLocal.gameRenderWorld != nullptr) {
		const kuBounds box(kuVec3(-4, -4, -4), kuVec3(4, 4, 4));
		gameLocal.gameRenderWorld->DebugBounds(colorRed, box, origin);
		gameLocal.gameRenderWorld->DebugBounds(colorRed, box, target);
		kuMat3 viewAxis = mat3_identity;
		if (kuPlayer* player = gameLocal.GetLocalPlayer()) {
			// The name is turned towards the local player's view so that he can read it.
			viewAxis = player->viewAngles.ToMat3();
		}
		gameLocal.gameRenderWorld->DrawTextA(waypoint->name.c_str(), target + kuVec3(0, 0, 16), 0.25f, colorYellow,
		                                     viewAxis);
		gameLocal.gameRenderWorld->DebugArrow(colorWhite, origin, target, 12);
	}

	driveSteerAngle = currentSteering;
	kuAFEntity_VehicleSixWheels::Think();
}

// ---- the steam pipe

CLASS_DECLARATION(kuAFEntity_Base, kuAFEntity_SteamPipe)
END_CLASS

kuAFEntity_SteamPipe::kuAFEntity_SteamPipe() {
	// Gives the render entity a defined state before Spawn fills it in.
	memset(&steamRenderEntity, 0, sizeof(steamRenderEntity));
}

kuAFEntity_SteamPipe::~kuAFEntity_SteamPipe() {
	// A negative handle means no steam model was added. The render world may already be gone when
	// the entity is destroyed, so it is tested too.
	if (steamModelDefHandle >= 0 && gameLocal.gameRenderWorld != nullptr) {
		gameLocal.gameRenderWorld->FreeEntityDef(steamModelDefHandle);
	}
	steamModelDefHandle = -1;
}

void kuAFEntity_SteamPipe::Spawn() {
	LoadAF();
	SetupFigureEntity(this);
	SetupSteam();
}

// Reads the steam keys, fixes the force to the body and adds the steam model. The body id has to
// be found first, as both the force and the model's position use it. Spawn and Restore share this.
void kuAFEntity_SteamPipe::SetupSteam() {
	const char* steamBodyName = spawnArgs.GetString("steamBody", "");
	steamForce = spawnArgs.GetFloat("steamForce", "2000");
	steamUpForce = spawnArgs.GetFloat("steamUpForce", "10");
	steamBody = af.GetPhysics()->GetBodyId(steamBodyName);
	// the force acts at the steam body's origin
	force.SetPosition(af.GetPhysics(), steamBody, vec3_origin);
	InitSteamRenderEntity();
	BecomeActive(TF_THINK);
}

void kuAFEntity_SteamPipe::InitSteamRenderEntity() {
	memset(&steamRenderEntity, 0, sizeof(steamRenderEntity));
	// Zeroed colour parameters would be black; these make the steam plain white.
	steamRenderEntity.materialParms[SHADERPARM_RED] = 1.0f;
	steamRenderEntity.materialParms[SHADERPARM_GREEN] = 1.0f;
	steamRenderEntity.materialParms[SHADERPARM_BLUE] = 1.0f;
	const char* modelName = spawnArgs.GetString("model_steam", "");
	if (modelName[0] == '\0') {
		// Without a model nothing is added to the render world, while the force still shakes the
		// pipe.
		return;
	}
	kuRenderModel* model = nullptr;
	// A name with a dot is taken as a model file. One without is tried as a model declaration
	// first, and then looked up as a model too if that gives nothing.
	if (strchr(modelName, '.') == nullptr && declManager->IsRegistered(DECL_MODELDEF)) {
		if (const kuDecl* decl = declManager->FindType(DECL_MODELDEF, modelName, false)) {
			model = static_cast<const kuDeclModelDef*>(decl)->ModelHandle();
		}
	}
	if (model == nullptr) {
		model = renderModelManager->FindModel(modelName);
	}
	steamRenderEntity.hModel = model;
	if (model != nullptr) {
		// Comes after hModel and the parameters are set, because the model is handed this same
		// entity to work out its bounds.
		steamRenderEntity.bounds = model->Bounds(&steamRenderEntity);
	} else {
		steamRenderEntity.bounds.Zero();
	}
	steamRenderEntity.origin = af.GetPhysics()->GetOrigin(steamBody);
	steamRenderEntity.axis = af.GetPhysics()->GetAxis(steamBody);
	if (gameLocal.gameRenderWorld != nullptr) {
		steamModelDefHandle = gameLocal.gameRenderWorld->AddEntityDef(&steamRenderEntity);
	}
}

// Shakes the pipe with a new random force each frame while it thinks, and moves the steam model
// along with its body.
void kuAFEntity_SteamPipe::Think() {
	if ((thinkFlags & TF_THINK) != 0) {
		const float r1 = gameLocal.random.RandomFloat();
		const float r2 = gameLocal.random.RandomFloat();
		// The sideways parts are spread evenly around zero up to steamForce, and the upward part
		// is fixed. With a force of 2000, a random value of 0.75 gives 1000 and 0.25 gives -1000.
		force.SetForce(kuVec3((r1 - 0.5f) * 2.0f * steamForce, (r2 - 0.5f) * 2.0f * steamForce, steamUpForce));
		// Applied before RunPhysics, so that this frame's step already includes it.
		force.Evaluate(gameLocal.time);
	}
	if (steamModelDefHandle >= 0 && gameLocal.gameRenderWorld != nullptr) {
		steamRenderEntity.origin = af.GetPhysics()->GetOrigin(steamBody);
		steamRenderEntity.axis = af.GetPhysics()->GetAxis(steamBody);
		gameLocal.gameRenderWorld->UpdateEntityDef(steamModelDefHandle, &steamRenderEntity);
	}
	RunPhysics();
	UpdateAnimation();
	if ((thinkFlags & TF_VISUALS) != 0) {
		Present();
		LinkCombat();
	}
}

// Nothing to write, because Restore sets the steam up from the spawn arguments.
void kuAFEntity_SteamPipe::Save(kuSaveGame* savefile) const {}

void kuAFEntity_SteamPipe::Restore(kuRestoreGame* savefile) {
	// the figure is the restored one; the rest comes from the spawn arguments again
	SetupSteam();
}

// ---- the four-finger claw

CLASS_DECLARATION(kuAFEntity_Base, kuAFEntity_ClawFourFingers)
EVENT(EV_SetFingerAngle, kuAFEntity_ClawFourFingers::Event_SetFingerAngle)
EVENT(EV_StopFingers, kuAFEntity_ClawFourFingers::Event_StopFingers)
END_CLASS

void kuAFEntity_ClawFourFingers::Spawn() {
	LoadAF();
	SetCombatModel();
	af.GetPhysics()->LockWorldConstraints(true);
	af.GetPhysics()->SetForcePushable(true);
	SetPhysics(af.GetPhysics());
	flags.takeDamage = true;
	for (int i = 0; i < 4; i++) {
		kuAFConstraint* c = af.GetPhysics()->GetConstraint(CLAW_FINGERS[i]);
		// a finger of another kind would be steered through the wrong type
		if (c == nullptr || c->GetType() != CONSTRAINT_HINGE) {
			gameLocal.Error("kuClaw_FourFingers '%s': can't find claw constraint '%s'", name.c_str(), CLAW_FINGERS[i]);
		}
		fingers[i] = static_cast<kuAFConstraint_Hinge*>(c);
	}
}

// The hinges are written in the order of CLAW_FINGERS, which is the order Restore reads them back
// in.
void kuAFEntity_ClawFourFingers::Save(kuSaveGame* savefile) const {
	for (const kuAFConstraint_Hinge* finger : fingers) {
		finger->Save(savefile);
	}
}

void kuAFEntity_ClawFourFingers::Restore(kuRestoreGame* savefile) {
	// The pointers are looked up by name in the loaded figure, and only then can each hinge read
	// its own state from the save.
	for (int i = 0; i < 4; i++) {
		kuAFConstraint* c = af.GetPhysics()->GetConstraint(CLAW_FINGERS[i]);
		if (c == nullptr || c->GetType() != CONSTRAINT_HINGE) {
			savefile->Error("kuClaw_FourFingers '%s': can't find claw constraint '%s'", name.c_str(), CLAW_FINGERS[i]);
		}
		fingers[i] = static_cast<kuAFConstraint_Hinge*>(c);
		fingers[i]->Restore(savefile);
	}
	SetCombatModel();
	LinkCombat();
}

// Gives all four fingers the same goal angle, which they approach at their steer speed.
void kuAFEntity_ClawFourFingers::Event_SetFingerAngle(float angle) {
	for (kuAFConstraint_Hinge* finger : fingers) {
		finger->SetSteerAngle(angle);
		finger->SetSteerSpeed(0.5f);
	}
	// A figure at rest would not move towards the new angle, so it is woken.
	af.GetPhysics()->Activate();
}

// Holds each finger where it is by making its present angle the goal, so fingers stopped at
// different angles stay that way.
void kuAFEntity_ClawFourFingers::Event_StopFingers() {
	for (kuAFConstraint_Hinge* finger : fingers) {
		finger->SetSteerAngle(finger->GetAngle());
	}
}
