// The game's console variables against their table: default, flags, range,
// description and completion of each, then clamping and refusals.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "game/SysCvar.h"
#include "kulib/CmdArgs.h"
#include "kulib/CmdSystem.h"
#include "kulib/Str.h"
#include "tests/support/TestCommon.h"

namespace {

// A table of expected rows drives the largest test, which looks up each row's name in the live
// variable system and compares what it finds there. The smaller tests set variables through
// console commands and read them back through the game's own objects. FlagsOf turns a row's words
// into the bit mask to compare, and Offer gathers completion strings in a shared vector that has
// to be cleared before use. The fixture puts its own RoleCommon behind both global engine
// pointers, so a test can change the multiplayer and client answers midway. The variables outlive
// a test, so a test that changes one writes the old value back.
struct cvarRow_t {
	// Serves both as the lookup key and as the prefix expected on the completion strings, so the
	// letter case has to be the console's.
	const char* name;
	// Compared as text, not as a number: a default declared as 0.50 would not match "0.5".
	const char* value;  // null: the build date
	// Words separated by a comma and one space, as FlagsOf splits them. Their order is free
	// because each one just adds its bit.
	const char* kinds;  // type and further flags
	// A min above the max, written 1 and -1 here, stands for no range at all: g_skill has that
	// pair and still takes 17 and -3 unchanged.
	float min;
	float max;
	// True where the variable must offer one completion for each whole number from min to max. A
	// range alone does not imply it: g_showPVS runs from 0 to 2 and is expected to offer nothing.
	// Bool rows leave it false and are checked for 0 and 1 instead.
	bool integerCompletion;
	// Matched character for character, so double spaces and line breaks inside the text count.
	const char* description;
};

// clang-format off
const cvarRow_t rows[] = {
	{"gamename", "baseVORK-1", "text, read-only", 1, -1, false, ""},
	{"gamedate", nullptr, "text, read-only", 1, -1, false, ""},
	{"si_map", "-1", "integer, server info, archive", 1, -1, false, "default map choice for profile"},
	{"si_mode", "-1", "integer, server info, archive", -1, 4, false, "default mode choice for profile"},
	{"si_fragLimit", "10", "integer, server info, archive", 1, 400, false, "frag limit"},
	{"si_timeLimit", "10", "integer, server info, archive", 0, 60, false, "time limit in minutes"},
	{"si_teamDamage", "0", "bool, server info, archive", 1, -1, false, "enable team damage"},
	{"si_spectators", "1", "bool, server info, archive", 1, -1, false, "allow spectators or require all clients to play"},
	{"si_flagDropTimeLimit", "30", "integer, server info, archive", 1, -1, false, "seconds before a dropped CTF flag is returned"},
	{"si_midnight", "0", "integer, server info", 1, -1, false, "Start the game up in midnight CTF (completely dark)"},
	{"g_cinematic", "1", "bool", 1, -1, false, "skips updating entities that aren't marked 'cinematic' '1' during cinematics"},
	{"g_cinematicMaxSkipTime", "600", "float", 0, 3600, false, "# of seconds to allow game to run when skipping cinematic.  prevents lock-up when cinematic doesn't end."},
	{"g_muzzleFlash", "1", "bool, archive", 1, -1, false, "show muzzle flashes"},
	{"g_projectileLights", "1", "bool, archive", 1, -1, false, "show dynamic lights on projectiles"},
	{"g_bloodEffects", "1", "bool, archive", 1, -1, false, "show blood splats, sprays and gibs"},
	{"g_monsters", "1", "bool", 1, -1, false, ""},
	{"g_decals", "1", "bool, archive", 1, -1, false, "show decals such as bullet holes"},
	{"g_knockback", "1000", "integer", 1, -1, false, ""},
	{"g_skill", "1", "integer", 1, -1, false, ""},
	{"g_nightmare", "0", "bool, archive", 1, -1, false, "if nightmare mode is allowed"},
	{"g_mordNightmare", "0", "bool, archive", 1, -1, false, "if nightmare mode is allowed for mord"},
	{"g_keldNightmare", "0", "bool, archive", 1, -1, false, "if nightmare mode is allowed for keld"},
	{"g_gravity", "1066", "float", 1, -1, false, ""},
	{"g_skipFX", "0", "bool", 1, -1, false, ""},
	{"g_disasm", "0", "bool", 1, -1, false, "disassemble script into base/script/disasm.txt on the local drive when script is compiled"},
	{"g_debugBounds", "0", "bool", 1, -1, false, "checks for models with bounds > 2048"},
	{"g_debugAnim", "-1", "integer", 1, -1, false, "displays information on which animations are playing on the specified entity number.  set to -1 to disable."},
	{"g_debugMove", "0", "bool", 1, -1, false, ""},
	{"g_debugDamage", "0", "bool", 1, -1, false, ""},
	{"g_debugWeapon", "0", "bool", 1, -1, false, ""},
	{"g_debugScript", "0", "bool", 1, -1, false, ""},
	{"g_debugMover", "0", "bool", 1, -1, false, ""},
	{"g_debugTriggers", "0", "bool", 1, -1, false, ""},
	{"g_debugCinematic", "0", "bool", 1, -1, false, ""},
	{"g_stopTime", "0", "bool", 1, -1, false, ""},
	{"g_damageScale", "1", "float, archive", 1, -1, false, "scale final damage on player by this factor"},
	{"g_armorProtection", "0.3", "float, archive", 1, -1, false, "armor takes this percentage of damage"},
	{"g_armorProtectionMP", "0.6", "float, archive", 1, -1, false, "armor takes this percentage of damage in mp"},
	{"g_useDynamicProtection", "1", "bool, archive", 1, -1, false, "scale damage and armor dynamically to keep the player alive more often"},
	{"g_healthTakeTime", "5", "integer, archive", 1, -1, false, "how often to take health in nightmare mode"},
	{"g_healthTakeAmt", "5", "integer, archive", 1, -1, false, "how much health to take in nightmare mode"},
	{"g_healthTakeLimit", "25", "integer, archive", 1, -1, false, "how low can health get taken in nightmare mode"},
	{"g_showPVS", "0", "integer", 0, 2, false, ""},
	{"g_showTargets", "0", "bool", 1, -1, false, "draws entities and thier targets.  hidden entities are drawn grey."},
	{"g_showTriggers", "0", "bool", 1, -1, false, "draws trigger entities (orange) and thier targets (green).  disabled triggers are drawn grey."},
	{"g_showCollisionWorld", "0", "bool", 1, -1, false, ""},
	{"g_showCollisionModels", "0", "bool", 1, -1, false, ""},
	{"g_showCollisionTraces", "0", "bool", 1, -1, false, ""},
	{"g_maxShowDistance", "128", "float", 1, -1, false, ""},
	{"g_showEntityInfo", "0", "bool", 1, -1, false, ""},
	{"g_showviewpos", "0", "bool", 1, -1, false, ""},
	{"g_showcamerainfo", "0", "text, archive", 1, -1, false, "displays the current frame # for the camera when playing cinematics"},
	{"g_showTestModelFrame", "0", "bool", 1, -1, false, "displays the current animation and frame # for testmodels"},
	{"g_showActiveEntities", "0", "bool", 1, -1, false, "draws boxes around thinking entities.  dormant entities (outside of pvs) are drawn yellow.  non-dormant are green."},
	{"g_showEnemies", "0", "bool", 1, -1, false, "draws boxes around monsters that have targeted the the player"},
	{"g_frametime", "0", "bool", 1, -1, false, "displays timing information for each game frame"},
	{"g_timeEntities", "0", "float", 1, -1, false, "when non-zero, shows entities whose think functions exceeded the # of milliseconds specified"},
	{"g_debugShockwave", "0", "bool", 1, -1, false, "Debug the shockwave"},
	{"g_enableSlowmo", "0", "bool", 1, -1, false, "for testing purposes only"},
	{"g_slowmoStepRate", "0.02", "float", 1, -1, false, ""},
	{"g_enablePortalSky", "1", "bool", 1, -1, false, "enables the portal sky"},
	{"g_testFullscreenFX", "-1", "integer", 1, -1, false, "index will activate specific fx, -2 is for all on, -1 is off"},
	{"g_testAbysstimeFX", "-1", "integer", 1, -1, false, "set to 0, 1, 2 to test abysstime, -1 is off"},
	{"g_testMultiplayerFX", "-1", "integer", 1, -1, false, "set to 0, 1, 2 to test multiplayer, -1 is off"},
	{"g_moveableDamageScale", "0.1", "float", 1, -1, false, "scales damage wrt mass of object in multiplayer"},
	{"g_testBloomIntensity", "-0.01", "float", 1, -1, false, ""},
	{"g_testBloomNumPasses", "30", "integer", 1, -1, false, ""},
	{"ai_debugScript", "-1", "integer", 1, -1, false, "displays script calls for the specified monster entity number"},
	{"ai_debugMove", "0", "bool", 1, -1, false, "draws movement information for monsters"},
	{"ai_debugTrajectory", "0", "bool", 1, -1, false, "draws trajectory tests for monsters"},
	{"ai_testPredictPath", "0", "bool", 1, -1, false, ""},
	{"ai_showCombatNodes", "0", "bool", 1, -1, false, "draws attack cones for monsters"},
	{"ai_showPaths", "0", "bool", 1, -1, false, "draws path_* entities"},
	{"ai_showObstacleAvoidance", "0", "integer", 0, 2, true, "draws obstacle avoidance information for monsters.  if 2, draws obstacles for player, as well"},
	{"ai_blockedFailSafe", "1", "bool", 1, -1, false, "enable blocked fail safe handling"},
	{"ai_showHealth", "0", "bool", 1, -1, false, "Draws the AI's health above its head"},
	{"g_dvTime", "1", "float", 1, -1, false, ""},
	{"g_dvAmplitude", "0.001", "float", 1, -1, false, ""},
	{"g_dvFrequency", "0.5", "float", 1, -1, false, ""},
	{"g_kickTime", "1", "float", 1, -1, false, ""},
	{"g_kickAmplitude", "0.0001", "float", 1, -1, false, ""},
	{"g_blobTime", "1", "float", 1, -1, false, ""},
	{"g_blobSize", "1", "float", 1, -1, false, ""},
	{"g_testHealthVision", "0", "float", 1, -1, false, ""},
	{"g_editEntityMode", "0", "integer", 0, 7, true, "0 = off\n1 = lights\n2 = sounds\n3 = articulated figures\n4 = particle systems\n5 = monsters\n6 = entity names\n7 = entity models"},
	{"g_dragEntity", "0", "bool", 1, -1, false, "allows dragging physics objects around by placing the crosshair over them and holding the fire button"},
	{"g_dragDamping", "0.5", "float", 1, -1, false, ""},
	{"g_dragShowSelection", "0", "bool", 1, -1, false, ""},
	{"g_dropItemRotation", "", "text", 1, -1, false, ""},
	{"g_flagAttachJoint", "Chest", "text, cheat", 1, -1, false, "player joint to attach CTF flag to"},
	{"g_flagAttachOffsetX", "8", "text, cheat", 1, -1, false, "X offset of CTF flag when carried"},
	{"g_flagAttachOffsetY", "4", "text, cheat", 1, -1, false, "Y offset of CTF flag when carried"},
	{"g_flagAttachOffsetZ", "-12", "text, cheat", 1, -1, false, "Z offset of CTF flag when carried"},
	{"g_flagAttachAngleX", "90", "text, cheat", 1, -1, false, "X angle of CTF flag when carried"},
	{"g_flagAttachAngleY", "25", "text, cheat", 1, -1, false, "Y angle of CTF flag when carried"},
	{"g_flagAttachAngleZ", "-90", "text, cheat", 1, -1, false, "Z angle of CTF flag when carried"},
	{"g_vehicleVelocity", "1000", "float", 1, -1, false, ""},
	{"g_vehicleForce", "50000", "float", 1, -1, false, ""},
	{"g_vehicleSuspensionUp", "32", "float", 1, -1, false, ""},
	{"g_vehicleSuspensionDown", "20", "float", 1, -1, false, ""},
	{"g_vehicleSuspensionKCompress", "200", "float", 1, -1, false, ""},
	{"g_vehicleSuspensionDamping", "400", "float", 1, -1, false, ""},
	{"g_vehicleTireFriction", "0.8", "float", 1, -1, false, ""},
	{"g_vehicleDebug", "0", "bool", 1, -1, false, ""},
	{"ik_enable", "1", "bool", 1, -1, false, "enable IK"},
	{"ik_debug", "0", "bool", 1, -1, false, "show IK debug lines"},
	{"af_useLinearTime", "1", "bool", 1, -1, false, "use linear time algorithm for tree-like structures"},
	{"af_useImpulseFriction", "0", "bool", 1, -1, false, "use impulse based contact friction"},
	{"af_useJointImpulseFriction", "0", "bool", 1, -1, false, "use impulse based joint friction"},
	{"af_useSymmetry", "1", "bool", 1, -1, false, "use constraint matrix symmetry"},
	{"af_skipSelfCollision", "0", "bool", 1, -1, false, "skip self collision detection"},
	{"af_skipLimits", "0", "bool", 1, -1, false, "skip joint limits"},
	{"af_skipFriction", "0", "bool", 1, -1, false, "skip friction"},
	{"af_forceFriction", "-1", "float", 1, -1, false, "force the given friction value"},
	{"af_maxLinearVelocity", "128", "float", 1, -1, false, "maximum linear velocity"},
	{"af_maxAngularVelocity", "1.57", "float", 1, -1, false, "maximum angular velocity"},
	{"af_timeScale", "1", "float", 1, -1, false, "scales the time"},
	{"af_jointFrictionScale", "0", "float", 1, -1, false, "scales the joint friction"},
	{"af_contactFrictionScale", "0", "float", 1, -1, false, "scales the contact friction"},
	{"af_highlightBody", "", "text", 1, -1, false, "name of the body to highlight"},
	{"af_highlightConstraint", "", "text", 1, -1, false, "name of the constraint to highlight"},
	{"af_showTimings", "0", "bool", 1, -1, false, "show articulated figure cpu usage"},
	{"af_showConstraints", "0", "bool", 1, -1, false, "show constraints"},
	{"af_showConstraintNames", "0", "bool", 1, -1, false, "show constraint names"},
	{"af_showConstrainedBodies", "0", "bool", 1, -1, false, "show the two bodies contrained by the highlighted constraint"},
	{"af_showPrimaryOnly", "0", "bool", 1, -1, false, "show primary constraints only"},
	{"af_showTrees", "0", "bool", 1, -1, false, "show tree-like structures"},
	{"af_showLimits", "0", "bool", 1, -1, false, "show joint limits"},
	{"af_showBodies", "0", "bool", 1, -1, false, "show bodies"},
	{"af_showBodyNames", "0", "bool", 1, -1, false, "show body names"},
	{"af_showMass", "0", "bool", 1, -1, false, "show the mass of each body"},
	{"af_showTotalMass", "0", "bool", 1, -1, false, "show the total mass of each articulated figure"},
	{"af_showInertia", "0", "bool", 1, -1, false, "show the inertia tensor of each body"},
	{"af_showVelocity", "0", "bool", 1, -1, false, "show the velocity of each body"},
	{"af_showActive", "0", "bool", 1, -1, false, "show tree-like structures of articulated figures not at rest"},
	{"af_testSolid", "1", "bool", 1, -1, false, "test for bodies initially stuck in solid"},
	{"rb_showTimings", "0", "bool", 1, -1, false, "show rigid body cpu usage"},
	{"rb_showBodies", "0", "bool", 1, -1, false, "show rigid bodies"},
	{"rb_showMass", "0", "bool", 1, -1, false, "show the mass of each rigid body"},
	{"rb_showInertia", "0", "bool", 1, -1, false, "show the inertia tensor of each rigid body"},
	{"rb_showVelocity", "0", "bool", 1, -1, false, "show the velocity of each rigid body"},
	{"rb_showActive", "0", "bool", 1, -1, false, "show rigid bodies that are not at rest"},
	{"pm_jumpheight", "48", "float, network-synced", 1, -1, false, "approximate hieght the player can jump"},
	{"pm_stepsize", "16", "float, network-synced", 1, -1, false, "maximum height the player can step up without jumping"},
	{"pm_crouchspeed", "80", "float, network-synced", 1, -1, false, "speed the player can move while crouched"},
	{"pm_walkspeed", "140", "float, network-synced", 1, -1, false, "speed the player can move while walking"},
	{"pm_runspeed", "220", "float, network-synced", 1, -1, false, "speed the player can move while running"},
	{"pm_noclipspeed", "200", "float, network-synced", 1, -1, false, "speed the player can move while in noclip"},
	{"pm_spectatespeed", "450", "float, network-synced", 1, -1, false, "speed the player can move while spectating"},
	{"pm_spectatebbox", "32", "float, network-synced", 1, -1, false, "size of the spectator bounding box"},
	{"pm_usecylinder", "0", "bool, network-synced", 1, -1, false, "use a cylinder approximation instead of a bounding box for player collision detection"},
	{"pm_minviewpitch", "-89", "float, network-synced", 1, -1, false, "amount player's view can look up (negative values are up)"},
	{"pm_maxviewpitch", "89", "float, network-synced", 1, -1, false, "amount player's view can look down"},
	{"pm_stamina", "24", "float, network-synced", 1, -1, false, "length of time player can run"},
	{"pm_staminathreshold", "45", "float, network-synced", 1, -1, false, "when stamina drops below this value, player gradually slows to a walk"},
	{"pm_staminarate", "0.75", "float, network-synced", 1, -1, false, "rate that player regains stamina. divide pm_stamina by this value to determine how long it takes to fully recharge."},
	{"pm_crouchheight", "38", "float, network-synced", 1, -1, false, "height of player's bounding box while crouched"},
	{"pm_crouchviewheight", "32", "float, network-synced", 1, -1, false, "height of player's view while crouched"},
	{"pm_normalheight", "74", "float, network-synced", 1, -1, false, "height of player's bounding box while standing"},
	{"pm_normalviewheight", "68", "float, network-synced", 1, -1, false, "height of player's view while standing"},
	{"pm_deadheight", "20", "float, network-synced", 1, -1, false, "height of player's bounding box while dead"},
	{"pm_deadviewheight", "10", "float, network-synced", 1, -1, false, "height of player's view while dead"},
	{"pm_crouchrate", "0.87", "float, network-synced", 1, -1, false, "time it takes for player's view to change from standing to crouching"},
	{"pm_bboxwidth", "32", "float, network-synced", 1, -1, false, "x/y size of player's bounding box"},
	{"pm_crouchbob", "0.5", "float, network-synced", 1, -1, false, "bob much faster when crouched"},
	{"pm_walkbob", "0.3", "float, network-synced", 1, -1, false, "bob slowly when walking"},
	{"pm_runbob", "0.4", "float, network-synced", 1, -1, false, "bob faster when running"},
	{"pm_runpitch", "0.002", "float, network-synced", 1, -1, false, ""},
	{"pm_runroll", "0.005", "float, network-synced", 1, -1, false, ""},
	{"pm_bobup", "0.005", "float, network-synced", 1, -1, false, ""},
	{"pm_bobpitch", "0.002", "float, network-synced", 1, -1, false, ""},
	{"pm_bobroll", "0.002", "float, network-synced", 1, -1, false, ""},
	{"pm_thirdPersonRange", "80", "float, network-synced", 1, -1, false, "camera distance from player in 3rd person"},
	{"pm_thirdPersonHeight", "0", "float, network-synced", 1, -1, false, "height of camera from normal view height in 3rd person"},
	{"pm_thirdPersonAngle", "0", "float, network-synced", 1, -1, false, "direction of camera from player in 3rd person in degrees (0 = behind player, 180 = in front)"},
	{"pm_thirdPersonClip", "1", "bool, network-synced", 1, -1, false, "clip third person view into world space"},
	{"pm_thirdPerson", "0", "bool, network-synced", 1, -1, false, "enables third person view"},
	{"pm_thirdPersonDeath", "0", "bool, network-synced", 1, -1, false, "enables third person view when player dies"},
	{"pm_modelView", "0", "integer, network-synced", 0, 2, true, "draws camera from POV of player model (1 = always, 2 = when dead)"},
	{"pm_air", "30000", "integer, network-synced", 1, -1, false, "how long in milliseconds the player can go without air before he starts taking damage"},
	{"g_showPlayerShadow", "0", "bool, archive", 1, -1, false, "enables shadow of player model"},
	{"g_showHud", "1", "bool, archive", 1, -1, false, ""},
	{"g_showProjectilePct", "0", "bool, archive", 1, -1, false, "enables display of player hit percentage"},
	{"g_showBrass", "1", "bool, archive", 1, -1, false, "enables ejected shells from weapon"},
	{"g_gunX", "3", "float, archive", 1, -1, false, ""},
	{"g_gunY", "0", "float, archive", 1, -1, false, ""},
	{"g_gunZ", "0", "float, archive", 1, -1, false, ""},
	{"g_gunScale", "1", "float, archive", 1, -1, false, ""},
	{"g_viewNodalX", "3", "float", 1, -1, false, ""},
	{"g_viewNodalZ", "6", "float", 1, -1, false, ""},
	{"g_fov", "80", "integer, not a cheat, archive", 1, -1, false, ""},
	{"g_skipViewEffects", "0", "bool", 1, -1, false, "skip damage and other view effects"},
	{"g_mpWeaponAngleScale", "0", "float", 1, -1, false, "Control the weapon sway in MP"},
	{"g_testParticle", "0", "integer", 1, -1, false, "test particle visualation, set by the particle editor"},
	{"g_testParticleName", "", "text", 1, -1, false, "name of the particle being tested by the particle editor"},
	{"g_testModelRotate", "0", "text", 1, -1, false, "test model rotation speed"},
	{"g_testPostProcess", "", "text", 1, -1, false, "name of material to draw over screen"},
	{"g_testModelAnimate", "0", "integer", 0, 5, true, "test model animation,\n0 = cycle anim with origin reset\n1 = cycle anim with fixed origin\n2 = cycle anim with continuous origin\n3 = frame by frame with continuous origin\n4 = play anim once"},
	{"g_testModelBlend", "0", "integer", 1, -1, false, "number of frames to blend"},
	{"g_testDeath", "0", "bool", 1, -1, false, ""},
	{"g_flushSave", "0", "bool", 1, -1, false, "1 = don't buffer file writing for save games."},
	{"aas_test", "0", "integer", 1, -1, false, ""},
	{"aas_showAreas", "0", "bool", 1, -1, false, ""},
	{"aas_showPath", "0", "integer", 1, -1, false, ""},
	{"aas_showFlyPath", "0", "integer", 1, -1, false, ""},
	{"aas_showWallEdges", "0", "bool", 1, -1, false, ""},
	{"aas_showHideArea", "0", "integer", 1, -1, false, ""},
	{"aas_pullPlayer", "0", "integer", 1, -1, false, ""},
	{"aas_randomPullPlayer", "0", "bool", 1, -1, false, ""},
	{"aas_goalArea", "0", "integer", 1, -1, false, ""},
	{"aas_showPushIntoArea", "0", "bool", 1, -1, false, ""},
	{"g_countDown", "15", "integer, archive", 4, 3600, false, "pregame countdown in seconds"},
	{"g_gameReviewPause", "10", "integer, network-synced, archive", 2, 3600, false, "scores review time in seconds (at end game)"},
	{"g_CTFArrows", "1", "bool, network-synced", 1, -1, false, "draw arrows over teammates in CTF"},
	{"net_clientPredictGUI", "1", "bool", 1, -1, false, "test guis in networking without prediction"},
	{"g_grabberHoldSeconds", "3", "float, cheat", 1, -1, false, "number of seconds to hold object"},
	{"g_grabberEnableShake", "1", "bool, cheat", 1, -1, false, "enable the grabber shake"},
	{"g_grabberRandomMotion", "1", "bool, cheat", 1, -1, false, "enable random motion on the grabbed object"},
	{"g_grabberHardStop", "1", "bool, cheat", 1, -1, false, "hard stops object if too fast"},
	{"g_grabberDamping", "0.5", "float, cheat", 1, -1, false, "damping of grabber"},
	{"g_xp_bind_run_once", "0", "bool, archive", 1, -1, false, "Rebind all controls once for V3ER."},
};
// clang-format on

int FlagsOf(const std::string& kinds) {
	// These two bits are expected of every row, so no row spells them out. A row that says just
	// "text" ends with them alone, since that word adds no bit.
	int flags = CVAR_GAME | CVAR_STATIC;
	size_t start = 0;
	// Traced for "bool, archive", 13 characters long: the separator is found at 4, which gives
	// "bool" and moves start to 6; no other is found, so end becomes 13, the word is "archive" and
	// start becomes 15, which ends the loop. An empty string never enters it and yields the two
	// base flags.
	while (start < kinds.size()) {
		size_t end = kinds.find(", ", start);
		if (end == std::string::npos) {
			// The last word has no separator after it. Left at npos, end + 2 would wrap round to 1
			// and the loop would start again near the front of the string, without end.
			end = kinds.size();
		}
		const std::string kind = kinds.substr(start, end - start);
		// Steps over the comma and the space. After the last word this lands two past the size,
		// which the loop condition treats as finished.
		start = end + 2;
		if (kind == "bool") {
			flags |= CVAR_BOOL;
		} else if (kind == "integer") {
			flags |= CVAR_INTEGER;
		} else if (kind == "float") {
			flags |= CVAR_FLOAT;
		} else if (kind == "archive") {
			flags |= CVAR_ARCHIVE;
		} else if (kind == "server info") {
			flags |= CVAR_SERVERINFO;
		} else if (kind == "network-synced") {
			flags |= CVAR_NETSYNCED;
		} else if (kind == "cheat") {
			// The table test masks this bit out on both sides, so there the word records the
			// intent of the row and is not compared. The refusal test below covers a cheat
			// variable by trying to set it.
			flags |= CVAR_CHEAT;
		} else if (kind == "not a cheat") {
			// Unlike the cheat bit, this one stays in the comparison, so a row has to name it when
			// the variable declares it.
			flags |= CVAR_NOTCHEAT;
		} else if (kind == "read-only") {
			flags |= CVAR_READONLY;
		} else if (kind != "text") {
			// A misspelt word in the table must not pass as "no flag". The failure is not fatal:
			// parsing goes on, and the caller's trace tells which row holds the word.
			ADD_FAILURE() << "unknown kind " << kind;
		}
	}
	return flags;
}

// Offer receives nothing but the string, so its results need a home outside it. Nothing empties
// this between tests, which is why the users clear it just before they ask for completions.
std::vector<std::string> offered;
// Handed to the completion functions as their callback. The text is copied into a std::string, so
// the caller's buffer may be reused once this returns.
void Offer(const char* s) {
	offered.push_back(s);
}

// The engine core with the roles a test gives it.
class RoleCommon : public kuTestCommon {
public:
	// Both roles start as false, and googletest builds a new fixture for every test, so a test
	// that switches them on needs no reset for the next one.
	bool multiplayer = false;
	bool client = false;
	bool IsMultiplayer() override { return multiplayer; }
	bool IsClient() override { return client; }
};

// Gives a test control over what the engine answers about its network role. A test in this group
// sets roles.multiplayer and roles.client directly, and the next query through either global
// pointer sees the change.
class SysCvarTest : public testing::Test {
protected:
	// There are two separate pointers, one in kuLib and one global. They have to move together, or
	// code that asks through the other one would not see the roles set by the test.
	void SetUp() override {
		kuLib::common = &roles;
		common = &roles;
	}
	// roles is destroyed with the fixture right after this, so both pointers must be off it by
	// then; otherwise they would dangle into whatever test runs next.
	void TearDown() override {
		kuLib::common = &testCommon;
		common = &testCommon;
	}
	// Held by value, so its lifetime is that of one test.
	RoleCommon roles;
};

// Goes from the table to the variable system and not the other way round, so a new variable is
// covered once it has been given a row here.
TEST_F(SysCvarTest, EveryVariableHasItsDefaultFlagsRangeAndText) {
	for (const cvarRow_t& row : rows) {
		// Adds the variable's name to any failure inside this pass, including one raised in
		// FlagsOf. Without it a mismatch in a loop over this many rows would not say where it came
		// from.
		SCOPED_TRACE(row.name);
		kuCVar* cvar = cvarSystem->Find(row.name);
		// Fatal because the lines below go through the pointer. A missing name therefore ends the
		// whole test, and the rows after it are not looked at.
		ASSERT_NE(cvar, nullptr);
		// The variable system decides the cheat bit itself from the other flags.
		const int ignored = CVAR_MODIFIED | CVAR_NEW | CVAR_CHEAT;
		// Equality, not containment: a flag the variable has and the row lacks fails just like the
		// reverse. The modified and new bits are left out because a row does not describe them, so
		// a variable that another test has set and restored can still match.
		EXPECT_EQ(cvar->GetFlags() & ~ignored, FlagsOf(row.kinds) & ~ignored);
		EXPECT_STREQ(cvar->GetDescription(), row.description);
		// Exact float comparison is fine here since every bound in the table is a small whole
		// number, which a float holds exactly.
		EXPECT_EQ(cvar->GetMinValue(), row.min);
		EXPECT_EQ(cvar->GetMaxValue(), row.max);
		// This reads the current value by name, not a stored default. It holds as long as nothing
		// run earlier in the process has left a variable changed, which is why the tests below
		// restore what they set.
		EXPECT_STREQ(cvarSystem->GetCVarString(row.name), row.value != nullptr ? row.value : gameDate);
		// Has to happen even when there is no completion function, because the checks below read
		// the vector either way and would see the previous row's strings.
		offered.clear();
		// A null function simply leaves the vector empty. That is what the last branch expects,
		// and it makes the other two fail.
		if (argCompletion_t completion = cvar->GetValueCompletion()) {
			// The command line holds just the variable's name. The completions are expected to
			// come back as whole lines, name included, such as "pm_modelView 0".
			kuCmdArgs args(row.name, false);
			completion(args, Offer);
		}
		if (row.integerCompletion) {
			// Fatal because front and back on an empty vector are undefined.
			ASSERT_FALSE(offered.empty());
			// The cast matters: std::to_string on the float itself would give "0.000000" and never
			// match "0".
			EXPECT_EQ(offered.front(), std::string(row.name) + " " + std::to_string(static_cast<int>(row.min)));
			EXPECT_EQ(offered.back(), std::string(row.name) + " " + std::to_string(static_cast<int>(row.max)));
			// Both ends count, so 0 to 2 needs three strings. Together with the first and last
			// string this pins the list down loosely; the values in between are compared in full
			// for g_editEntityMode further down.
			EXPECT_EQ(offered.size(), static_cast<size_t>(row.max - row.min + 1));
		} else if (cvar->GetFlags() & CVAR_BOOL) {
			// Chosen by the variable's actual flags, which were compared with the row above. The
			// order is part of the expectation: 0 comes before 1.
			EXPECT_EQ(offered, (std::vector<std::string>{std::string(row.name) + " 0", std::string(row.name) + " 1"}));
		} else {
			// Ranged variables without the completion mark, such as si_fragLimit with 1 to 400,
			// also end up here.
			EXPECT_TRUE(offered.empty());
		}
	}
}

// The C++ object and the console name may be spelt differently, as with g_gun_x and "g_gunX" or
// pm_airMsec and "pm_air". Lookups by string, as in the table test, cannot tell which object is
// behind a name, so these go from the object to the name.
TEST_F(SysCvarTest, ObjectsCarryTheirOwnNames) {
	EXPECT_STREQ(g_gun_x.GetName(), "g_gunX");
	EXPECT_STREQ(g_gun_z.GetName(), "g_gunZ");
	EXPECT_STREQ(pm_airMsec.GetName(), "pm_air");
	EXPECT_STREQ(g_timeentities.GetName(), "g_timeEntities");
	// The engine's developer is the one the game reads.
	EXPECT_EQ(cvarSystem->Find("developer")->GetFlags() & CVAR_SYSTEM, CVAR_SYSTEM);
}

// The table test looks at the first string, the last one and the count; here every string is
// compared, so a gap or a swap in the middle shows as well.
TEST_F(SysCvarTest, EditModeCompletesEightValuesInOrder) {
	offered.clear();
	kuCmdArgs args("g_editEntityMode", false);
	g_editEntityMode.GetValueCompletion()(args, Offer);
	std::vector<std::string> expected;
	// The upper bound is included and must follow the max of the g_editEntityMode row, now 7.
	for (int i = 0; i <= 7; i++) {
		expected.push_back("g_editEntityMode " + std::to_string(i));
	}
	EXPECT_EQ(offered, expected);
}

// Sets a value through the console and reads back what was kept. Out-of-range input is pulled to
// the nearer bound, not rejected: 500 for si_fragLimit gives 400, and 0 gives 1.
TEST_F(SysCvarTest, RangesClampAndUnrangedDoNot) {
	// The write goes by the object's name and the read through the object itself, so a case also
	// shows that the game sees what the console changed.
	struct Case {
		kuCVar* cvar;
		const char* set;
		// Read with GetInteger, so the cases are limited to integer variables.
		int expected;
	};
	// Values exactly on a bound must pass unchanged, as 0 does for si_timeLimit and both -1 and 4
	// for si_mode, while 9 comes down to 4. The two g_skill cases lie on either side of its 1 and
	// -1 pair and show that such a pair is not applied as a range.
	const Case cases[] = {
	    {&si_fragLimit, "500", 400},  {&si_fragLimit, "0", 1},
	    {&si_timeLimit, "0", 0},      {&si_mode, "-1", -1},
	    {&si_mode, "4", 4},           {&si_mode, "9", 4},
	    {&g_countDown, "1", 4},       {&g_countDown, "5000", 3600},
	    {&g_gameReviewPause, "0", 2}, {&g_gameReviewPause, "9999", 3600},
	    {&g_skill, "17", 17},         {&g_skill, "-3", -3},
	};
	for (const Case& c : cases) {
		// Copied into a std::string so that the old text survives the set that follows.
		const std::string before = c.cvar->GetString();
		cmdSystem->ExecuteCommandText(va("set %s %s", c.cvar->GetName(), c.set));
		// There is no trace in this loop, so the message itself carries the variable and the value
		// tried.
		EXPECT_EQ(c.cvar->GetInteger(), c.expected) << c.cvar->GetName() << " " << c.set;
		// Put back within the loop, because several variables come up twice and each case should
		// start from the same value. The table test also relies on finding the defaults.
		cvarSystem->SetCVarString(c.cvar->GetName(), before.c_str());
	}
}

// Walks through three situations in order: default roles, a multiplayer client, then a multiplayer
// server. The roles set in one step carry over to the next, so the steps cannot be reordered
// freely.
TEST_F(SysCvarTest, ReadOnlySyncedAndCheatVariablesRefuse) {
	cmdSystem->ExecuteCommandText("set gamename other");
	EXPECT_STREQ(gamename.GetString(), "baseVORK-1");

	// Both are needed to be a client in a network game, the situation in which a synced variable
	// must not be changed locally.
	roles.multiplayer = true;
	roles.client = true;
	cmdSystem->ExecuteCommandText("set pm_walkspeed 500");
	// 140 is the default from the table, so this also depends on no earlier test having left
	// another speed behind.
	EXPECT_EQ(pm_walkspeed.GetFloat(), 140.0f);
	// Multiplayer stays on, so from here the test acts as the server. The cheat variable has to
	// refuse even in that role.
	roles.client = false;
	cmdSystem->ExecuteCommandText("set g_grabberDamping 0.9");
	// 0.5 is exact in binary, so comparing for equality is sound.
	EXPECT_EQ(g_grabberDamping.GetFloat(), 0.5f);
	// A synced variable changes on the server.
	cmdSystem->ExecuteCommandText("set pm_walkspeed 150");
	// The same command form was refused above and works now, with the client role as the
	// difference. That shows the refusal came from the role and not from the variable being locked
	// altogether.
	EXPECT_EQ(pm_walkspeed.GetFloat(), 150.0f);
	// The one change in this test that took effect, so the one that needs undoing.
	cvarSystem->SetCVarString("pm_walkspeed", "140");
}

// Checks the fixed front part of the version text literally and the rest by length: eight
// characters must follow, whose digits are not examined.
TEST_F(SysCvarTest, VersionNamesThisBuild) {
	const std::string version = gameVersion.string;
	// The date is taken from the gamedate variable, which ties the version text to the same build
	// date the console shows. The closing space belongs to the head, so the time starts straight
	// after it.
	const std::string head = std::string("PELDRIX 1.1400-release linux-x64 ") + gamedate.GetString() + " ";
	// Fatal, since the length check below says nothing useful once the head differs. substr from 0
	// simply returns less when the version is shorter, so a short string fails here cleanly.
	ASSERT_EQ(version.substr(0, head.size()), head);
	// then the build time, hh:mm:ss
	EXPECT_EQ(version.size(), head.size() + 8);
}

}  // namespace
