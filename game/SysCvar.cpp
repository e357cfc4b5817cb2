/*
 * Defines the game's console variables as global kuCVar objects, along with the text that
 * identifies the build. Each constructor call gives the console name, the default value as text, a
 * set of flags and a help string; some add a numeric range and an argument completion function.
 * Game code reads a setting through the C++ object, while console users and config files go by the
 * quoted name, so the two need not match. Everything here is built during static initialization,
 * in order from top to bottom. C++ fixes no such order between source files, so a global
 * constructor elsewhere must not count on these objects being ready.
 */
#include "game/SysCvar.h"

#include <cstdio>

#include "kulib/CmdSystem.h"

// The build date stands in for the release date in the identity texts.
const char* const gameDate = __DATE__;

// Builds the version text once, when the global object is constructed. The sizeof bound relies on
// string being a real array member, since on a pointer it would give only the pointer's size. If
// the text is too long, snprintf cuts it off and still terminates it, so long build names lose the
// time and date at the end first.
kuGameVersion::kuGameVersion() {
	// The first three parts are joined with no space between the number and the kind: version 1.0,
	// build 12 and kind -debug give 1.0.12-debug, followed by the platform, date and time
	// separated by spaces. The arguments are variadic, so BUILD_NUMBER must be an int and the
	// other macros C strings. The date and time record when this source file was compiled, so a
	// partial rebuild that skips it keeps the old stamp.
	std::snprintf(string, sizeof(string), "%s.%d%s %s %s %s", ENGINE_VERSION, BUILD_NUMBER, BUILD_KIND, BUILD_PLATFORM,
	              __DATE__, __TIME__);
}

// Formatted before any variable below is constructed (same unit, declaration order).
kuGameVersion gameVersion;

// The engine's "developer" is the one the game reads; it is not declared again here.
kuCVar gamename("gamename", "baseVORK-1", CVAR_GAME | CVAR_READONLY, "");
// Takes its default from gameDate, a pointer to a string literal that is set before any
// constructor runs, so it is valid here. It is flagged read-only because it reports a fact about
// the build and is not a setting.
kuCVar gamedate("gamedate", gameDate, CVAR_GAME | CVAR_READONLY, "");
// The si_ variables carry CVAR_SERVERINFO, which marks them as part of the description of a match
// that a server shares with others. Renaming one therefore affects more than local code. The
// default of -1 lies outside the normal run of indices from 0, so it can be told apart from a real
// first entry.
kuCVar si_map("si_map", "-1", CVAR_GAME | CVAR_INTEGER | CVAR_SERVERINFO | CVAR_ARCHIVE,
              "default map choice for profile");
// The range starts at -1 and not 0 because the default is itself -1. Raising the lower bound to 0
// would put the default outside its own range. Adding a mode after 4 means raising the upper bound
// too.
kuCVar si_mode("si_mode", "-1", CVAR_GAME | CVAR_INTEGER | CVAR_SERVERINFO | CVAR_ARCHIVE,
               "default mode choice for profile", -1, 4);
// The lowest permitted limit is 1, so zero cannot be chosen here, unlike si_timeLimit below, whose
// range includes 0.
kuCVar si_fragLimit("si_fragLimit", "10", CVAR_GAME | CVAR_INTEGER | CVAR_SERVERINFO | CVAR_ARCHIVE, "frag limit", 1,
                    400);
// The value is in minutes, whereas si_flagDropTimeLimit below is in seconds. The default of 10 is
// therefore 600 seconds, and the upper bound of 60 is one hour.
kuCVar si_timeLimit("si_timeLimit", "10", CVAR_GAME | CVAR_INTEGER | CVAR_SERVERINFO | CVAR_ARCHIVE,
                    "time limit in minutes", 0, 60);
kuCVar si_teamDamage("si_teamDamage", "0", CVAR_GAME | CVAR_BOOL | CVAR_SERVERINFO | CVAR_ARCHIVE,
                     "enable team damage");
kuCVar si_spectators("si_spectators", "1", CVAR_GAME | CVAR_BOOL | CVAR_SERVERINFO | CVAR_ARCHIVE,
                     "allow spectators or require all clients to play");
kuCVar si_flagDropTimeLimit("si_flagDropTimeLimit", "30", CVAR_GAME | CVAR_INTEGER | CVAR_SERVERINFO | CVAR_ARCHIVE,
                            "seconds before a dropped CTF flag is returned");
// Unlike the other si_ settings, this one has no CVAR_ARCHIVE flag, so it is not marked for saving
// with the player's configuration.
kuCVar si_midnight("si_midnight", "0", CVAR_GAME | CVAR_INTEGER | CVAR_SERVERINFO,
                   "Start the game up in midnight CTF (completely dark)");
kuCVar g_cinematic("g_cinematic", "1", CVAR_GAME | CVAR_BOOL,
                   "skips updating entities that aren't marked 'cinematic' '1' during cinematics");
// Limits how long a skipped cinematic may run, so that one which never ends cannot hang the game.
// The unit is seconds: the default of 600 allows ten minutes and the upper bound of 3600 one hour.
kuCVar g_cinematicMaxSkipTime(
    "g_cinematicMaxSkipTime", "600", CVAR_GAME | CVAR_FLOAT,
    "# of seconds to allow game to run when skipping cinematic.  prevents lock-up when cinematic doesn't end.", 0,
    3600);
kuCVar g_muzzleFlash("g_muzzleFlash", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE, "show muzzle flashes");
kuCVar g_projectileLights("g_projectileLights", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE,
                          "show dynamic lights on projectiles");
kuCVar g_bloodEffects("g_bloodEffects", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE,
                      "show blood splats, sprays and gibs");
kuCVar g_monsters("g_monsters", "1", CVAR_GAME | CVAR_BOOL, "");
kuCVar g_decals("g_decals", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE, "show decals such as bullet holes");
kuCVar g_knockback("g_knockback", "1000", CVAR_GAME | CVAR_INTEGER, "");
kuCVar g_skill("g_skill", "1", CVAR_GAME | CVAR_INTEGER, "");
// Nightmare permission is held in three independent switches: this one and one each for mord and
// keld. Setting one does not change the others, so code that unlocks the mode has to set the right
// one.
kuCVar g_nightmare("g_nightmare", "0", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE, "if nightmare mode is allowed");
kuCVar g_mordNightmare("g_mordNightmare", "0", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE,
                       "if nightmare mode is allowed for mord");
kuCVar g_keldNightmare("g_keldNightmare", "0", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE,
                       "if nightmare mode is allowed for keld");
kuCVar g_gravity("g_gravity", "1066", CVAR_GAME | CVAR_FLOAT, "");
kuCVar g_skipFX("g_skipFX", "0", CVAR_GAME | CVAR_BOOL, "");
// Has its effect at the moment a script is compiled, so turning it on afterwards writes nothing
// for scripts that are already compiled.
kuCVar g_disasm("g_disasm", "0", CVAR_GAME | CVAR_BOOL,
                "disassemble script into base/script/disasm.txt on the local drive when script is compiled");
kuCVar g_debugBounds("g_debugBounds", "0", CVAR_GAME | CVAR_BOOL, "checks for models with bounds > 2048");
// The value is an entity number, and 0 is a possible number, so "off" has to be -1. ai_debugScript
// uses the same convention. Testing either one as a plain true or false would treat the disabled
// state as enabled.
kuCVar g_debugAnim(
    "g_debugAnim", "-1", CVAR_GAME | CVAR_INTEGER,
    "displays information on which animations are playing on the specified entity number.  set to -1 to disable.");
kuCVar g_debugMove("g_debugMove", "0", CVAR_GAME | CVAR_BOOL, "");
kuCVar g_debugDamage("g_debugDamage", "0", CVAR_GAME | CVAR_BOOL, "");
kuCVar g_debugWeapon("g_debugWeapon", "0", CVAR_GAME | CVAR_BOOL, "");
kuCVar g_debugScript("g_debugScript", "0", CVAR_GAME | CVAR_BOOL, "");
kuCVar g_debugMover("g_debugMover", "0", CVAR_GAME | CVAR_BOOL, "");
kuCVar g_debugTriggers("g_debugTriggers", "0", CVAR_GAME | CVAR_BOOL, "");
kuCVar g_debugCinematic("g_debugCinematic", "0", CVAR_GAME | CVAR_BOOL, "");
kuCVar g_stopTime("g_stopTime", "0", CVAR_GAME | CVAR_BOOL, "");
// A multiplier on the final damage, so 1 leaves it unchanged, 0.5 halves it and 2 doubles it.
kuCVar g_damageScale("g_damageScale", "1", CVAR_GAME | CVAR_FLOAT | CVAR_ARCHIVE,
                     "scale final damage on player by this factor");
// Written as a fraction, not as a number out of a hundred. Single player and multiplayer have
// separate values, and with the defaults of 0.3 and 0.6 multiplayer armor is given twice the share
// of damage. A balance change to one mode does not reach the other.
kuCVar g_armorProtection("g_armorProtection", "0.3", CVAR_GAME | CVAR_FLOAT | CVAR_ARCHIVE,
                         "armor takes this percentage of damage");
kuCVar g_armorProtectionMP("g_armorProtectionMP", "0.6", CVAR_GAME | CVAR_FLOAT | CVAR_ARCHIVE,
                           "armor takes this percentage of damage in mp");
kuCVar g_useDynamicProtection("g_useDynamicProtection", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE,
                              "scale damage and armor dynamically to keep the player alive more often");
// Works as a set with the amount and the limit below: one gives the interval, one the loss at each
// step and one the level where the loss stops. With the defaults, a player at 100 health loses 5
// at a time and reaches the limit of 25 after 15 steps, since 75 / 5 = 15.
kuCVar g_healthTakeTime("g_healthTakeTime", "5", CVAR_GAME | CVAR_INTEGER | CVAR_ARCHIVE,
                        "how often to take health in nightmare mode");
kuCVar g_healthTakeAmt("g_healthTakeAmt", "5", CVAR_GAME | CVAR_INTEGER | CVAR_ARCHIVE,
                       "how much health to take in nightmare mode");
kuCVar g_healthTakeLimit("g_healthTakeLimit", "25", CVAR_GAME | CVAR_INTEGER | CVAR_ARCHIVE,
                         "how low can health get taken in nightmare mode");
kuCVar g_showPVS("g_showPVS", "0", CVAR_GAME | CVAR_INTEGER, "", 0, 2);
kuCVar g_showTargets("g_showTargets", "0", CVAR_GAME | CVAR_BOOL,
                     "draws entities and thier targets.  hidden entities are drawn grey.");
kuCVar g_showTriggers("g_showTriggers", "0", CVAR_GAME | CVAR_BOOL,
                      "draws trigger entities (orange) and thier targets (green).  disabled triggers are drawn grey.");
kuCVar g_showCollisionWorld("g_showCollisionWorld", "0", CVAR_GAME | CVAR_BOOL, "");
kuCVar g_showCollisionModels("g_showCollisionModels", "0", CVAR_GAME | CVAR_BOOL, "");
kuCVar g_showCollisionTraces("g_showCollisionTraces", "0", CVAR_GAME | CVAR_BOOL, "");
kuCVar g_maxShowDistance("g_maxShowDistance", "128", CVAR_GAME | CVAR_FLOAT, "");
kuCVar g_showEntityInfo("g_showEntityInfo", "0", CVAR_GAME | CVAR_BOOL, "");
kuCVar g_showviewpos("g_showviewpos", "0", CVAR_GAME | CVAR_BOOL, "");
kuCVar g_showcamerainfo("g_showcamerainfo", "0", CVAR_GAME | CVAR_ARCHIVE,
                        "displays the current frame # for the camera when playing cinematics");
kuCVar g_showTestModelFrame("g_showTestModelFrame", "0", CVAR_GAME | CVAR_BOOL,
                            "displays the current animation and frame # for testmodels");
kuCVar g_showActiveEntities("g_showActiveEntities", "0", CVAR_GAME | CVAR_BOOL,
                            "draws boxes around thinking entities.  dormant entities (outside of pvs) are drawn "
                            "yellow.  non-dormant are green.");
kuCVar g_showEnemies("g_showEnemies", "0", CVAR_GAME | CVAR_BOOL,
                     "draws boxes around monsters that have targeted the the player");
kuCVar g_frametime("g_frametime", "0", CVAR_GAME | CVAR_BOOL, "displays timing information for each game frame");
// The console name has a capital E, g_timeEntities, while the C++ object does not, so a search for
// one spelling may miss the other. The value is both switch and threshold: 0 turns the report off,
// and 2.5 lists entities whose think functions took more than 2.5 milliseconds.
kuCVar g_timeentities("g_timeEntities", "0", CVAR_GAME | CVAR_FLOAT,
                      "when non-zero, shows entities whose think functions exceeded the # of milliseconds specified");
kuCVar g_debugShockwave("g_debugShockwave", "0", CVAR_GAME | CVAR_BOOL, "Debug the shockwave");
kuCVar g_enableSlowmo("g_enableSlowmo", "0", CVAR_GAME | CVAR_BOOL, "for testing purposes only");
kuCVar g_slowmoStepRate("g_slowmoStepRate", "0.02", CVAR_GAME | CVAR_FLOAT, "");
kuCVar g_enablePortalSky("g_enablePortalSky", "1", CVAR_GAME | CVAR_BOOL, "enables the portal sky");
// Zero and above select a single effect by index, so the special cases use negative numbers: -1
// for none and -2 for all. A check for "greater than or equal to 0" would miss the -2 case.
kuCVar g_testFullscreenFX("g_testFullscreenFX", "-1", CVAR_GAME | CVAR_INTEGER,
                          "index will activate specific fx, -2 is for all on, -1 is off");
kuCVar g_testAbysstimeFX("g_testAbysstimeFX", "-1", CVAR_GAME | CVAR_INTEGER,
                         "set to 0, 1, 2 to test abysstime, -1 is off");
kuCVar g_testMultiplayerFX("g_testMultiplayerFX", "-1", CVAR_GAME | CVAR_INTEGER,
                           "set to 0, 1, 2 to test multiplayer, -1 is off");
kuCVar g_moveableDamageScale("g_moveableDamageScale", "0.1", CVAR_GAME | CVAR_FLOAT,
                             "scales damage wrt mass of object in multiplayer");
kuCVar g_testBloomIntensity("g_testBloomIntensity", "-0.01", CVAR_GAME | CVAR_FLOAT, "");
kuCVar g_testBloomNumPasses("g_testBloomNumPasses", "30", CVAR_GAME | CVAR_INTEGER, "");
kuCVar ai_debugScript("ai_debugScript", "-1", CVAR_GAME | CVAR_INTEGER,
                      "displays script calls for the specified monster entity number");
kuCVar ai_debugMove("ai_debugMove", "0", CVAR_GAME | CVAR_BOOL, "draws movement information for monsters");
kuCVar ai_debugTrajectory("ai_debugTrajectory", "0", CVAR_GAME | CVAR_BOOL, "draws trajectory tests for monsters");
kuCVar ai_testPredictPath("ai_testPredictPath", "0", CVAR_GAME | CVAR_BOOL, "");
kuCVar ai_showCombatNodes("ai_showCombatNodes", "0", CVAR_GAME | CVAR_BOOL, "draws attack cones for monsters");
kuCVar ai_showPaths("ai_showPaths", "0", CVAR_GAME | CVAR_BOOL, "draws path_* entities");
// The range is given twice, once as the minimum and maximum of the variable and once as template
// arguments for the console's argument completion. Nothing ties the two together, so a new level
// needs both changed, or completion will offer a different set from the one permitted. Level 2
// adds the player's obstacles to what level 1 draws for monsters.
kuCVar ai_showObstacleAvoidance(
    "ai_showObstacleAvoidance", "0", CVAR_GAME | CVAR_INTEGER,
    "draws obstacle avoidance information for monsters.  if 2, draws obstacles for player, as well", 0, 2,
    kuCmdSystem::ArgCompletion_Integer<0, 2>);
kuCVar ai_blockedFailSafe("ai_blockedFailSafe", "1", CVAR_GAME | CVAR_BOOL, "enable blocked fail safe handling");
kuCVar ai_showHealth("ai_showHealth", "0", CVAR_GAME | CVAR_BOOL, "Draws the AI's health above its head");
kuCVar g_dvTime("g_dvTime", "1", CVAR_GAME | CVAR_FLOAT, "");
kuCVar g_dvAmplitude("g_dvAmplitude", "0.001", CVAR_GAME | CVAR_FLOAT, "");
kuCVar g_dvFrequency("g_dvFrequency", "0.5", CVAR_GAME | CVAR_FLOAT, "");
kuCVar g_kickTime("g_kickTime", "1", CVAR_GAME | CVAR_FLOAT, "");
kuCVar g_kickAmplitude("g_kickAmplitude", "0.0001", CVAR_GAME | CVAR_FLOAT, "");
kuCVar g_blobTime("g_blobTime", "1", CVAR_GAME | CVAR_FLOAT, "");
kuCVar g_blobSize("g_blobSize", "1", CVAR_GAME | CVAR_FLOAT, "");
kuCVar g_testHealthVision("g_testHealthVision", "0", CVAR_GAME | CVAR_FLOAT, "");
// The numbers in the help text, the 0 to 7 range and the completion arguments all describe the
// same list of modes. A new editing mode must be added to all three.
kuCVar g_editEntityMode("g_editEntityMode", "0", CVAR_GAME | CVAR_INTEGER,
                        "0 = off\n1 = lights\n2 = sounds\n3 = articulated figures\n4 = particle systems\n5 = "
                        "monsters\n6 = entity names\n7 = entity models",
                        0, 7, kuCmdSystem::ArgCompletion_Integer<0, 7>);
kuCVar g_dragEntity(
    "g_dragEntity", "0", CVAR_GAME | CVAR_BOOL,
    "allows dragging physics objects around by placing the crosshair over them and holding the fire button");
kuCVar g_dragDamping("g_dragDamping", "0.5", CVAR_GAME | CVAR_FLOAT, "");
kuCVar g_dragShowSelection("g_dragShowSelection", "0", CVAR_GAME | CVAR_BOOL, "");
kuCVar g_dropItemRotation("g_dropItemRotation", "", CVAR_GAME, "");
// The joint name is the anchor for the offset and angle variables that follow, which place the
// carried flag relative to the player. The default offsets and angles were given for Chest, so
// naming another joint will usually call for new numbers. All of them carry CVAR_CHEAT, unlike
// ordinary visual preferences.
kuCVar g_flagAttachJoint("g_flagAttachJoint", "Chest", CVAR_GAME | CVAR_CHEAT, "player joint to attach CTF flag to");
kuCVar g_flagAttachOffsetX("g_flagAttachOffsetX", "8", CVAR_GAME | CVAR_CHEAT, "X offset of CTF flag when carried");
kuCVar g_flagAttachOffsetY("g_flagAttachOffsetY", "4", CVAR_GAME | CVAR_CHEAT, "Y offset of CTF flag when carried");
kuCVar g_flagAttachOffsetZ("g_flagAttachOffsetZ", "-12", CVAR_GAME | CVAR_CHEAT, "Z offset of CTF flag when carried");
kuCVar g_flagAttachAngleX("g_flagAttachAngleX", "90", CVAR_GAME | CVAR_CHEAT, "X angle of CTF flag when carried");
kuCVar g_flagAttachAngleY("g_flagAttachAngleY", "25", CVAR_GAME | CVAR_CHEAT, "Y angle of CTF flag when carried");
kuCVar g_flagAttachAngleZ("g_flagAttachAngleZ", "-90", CVAR_GAME | CVAR_CHEAT, "Z angle of CTF flag when carried");
kuCVar g_vehicleVelocity("g_vehicleVelocity", "1000", CVAR_GAME | CVAR_FLOAT, "");
kuCVar g_vehicleForce("g_vehicleForce", "50000", CVAR_GAME | CVAR_FLOAT, "");
kuCVar g_vehicleSuspensionUp("g_vehicleSuspensionUp", "32", CVAR_GAME | CVAR_FLOAT, "");
kuCVar g_vehicleSuspensionDown("g_vehicleSuspensionDown", "20", CVAR_GAME | CVAR_FLOAT, "");
kuCVar g_vehicleSuspensionKCompress("g_vehicleSuspensionKCompress", "200", CVAR_GAME | CVAR_FLOAT, "");
kuCVar g_vehicleSuspensionDamping("g_vehicleSuspensionDamping", "400", CVAR_GAME | CVAR_FLOAT, "");
kuCVar g_vehicleTireFriction("g_vehicleTireFriction", "0.8", CVAR_GAME | CVAR_FLOAT, "");
kuCVar g_vehicleDebug("g_vehicleDebug", "0", CVAR_GAME | CVAR_BOOL, "");
kuCVar ik_enable("ik_enable", "1", CVAR_GAME | CVAR_BOOL, "enable IK");
kuCVar ik_debug("ik_debug", "0", CVAR_GAME | CVAR_BOOL, "show IK debug lines");
kuCVar af_useLinearTime("af_useLinearTime", "1", CVAR_GAME | CVAR_BOOL,
                        "use linear time algorithm for tree-like structures");
kuCVar af_useImpulseFriction("af_useImpulseFriction", "0", CVAR_GAME | CVAR_BOOL, "use impulse based contact friction");
kuCVar af_useJointImpulseFriction("af_useJointImpulseFriction", "0", CVAR_GAME | CVAR_BOOL,
                                  "use impulse based joint friction");
kuCVar af_useSymmetry("af_useSymmetry", "1", CVAR_GAME | CVAR_BOOL, "use constraint matrix symmetry");
kuCVar af_skipSelfCollision("af_skipSelfCollision", "0", CVAR_GAME | CVAR_BOOL, "skip self collision detection");
kuCVar af_skipLimits("af_skipLimits", "0", CVAR_GAME | CVAR_BOOL, "skip joint limits");
kuCVar af_skipFriction("af_skipFriction", "0", CVAR_GAME | CVAR_BOOL, "skip friction");
kuCVar af_forceFriction("af_forceFriction", "-1", CVAR_GAME | CVAR_FLOAT, "force the given friction value");
kuCVar af_maxLinearVelocity("af_maxLinearVelocity", "128", CVAR_GAME | CVAR_FLOAT, "maximum linear velocity");
kuCVar af_maxAngularVelocity("af_maxAngularVelocity", "1.57", CVAR_GAME | CVAR_FLOAT, "maximum angular velocity");
kuCVar af_timeScale("af_timeScale", "1", CVAR_GAME | CVAR_FLOAT, "scales the time");
kuCVar af_jointFrictionScale("af_jointFrictionScale", "0", CVAR_GAME | CVAR_FLOAT, "scales the joint friction");
kuCVar af_contactFrictionScale("af_contactFrictionScale", "0", CVAR_GAME | CVAR_FLOAT, "scales the contact friction");
// Selects by name and not by number, as does af_highlightConstraint below. The text has to match a
// name used in the articulated figure; af_showBodyNames and af_showConstraintNames display the
// names to choose from.
kuCVar af_highlightBody("af_highlightBody", "", CVAR_GAME, "name of the body to highlight");
kuCVar af_highlightConstraint("af_highlightConstraint", "", CVAR_GAME, "name of the constraint to highlight");
kuCVar af_showTimings("af_showTimings", "0", CVAR_GAME | CVAR_BOOL, "show articulated figure cpu usage");
kuCVar af_showConstraints("af_showConstraints", "0", CVAR_GAME | CVAR_BOOL, "show constraints");
kuCVar af_showConstraintNames("af_showConstraintNames", "0", CVAR_GAME | CVAR_BOOL, "show constraint names");
// Depends on af_highlightConstraint: the two bodies shown are those joined by the constraint named
// there, so this switch needs that name to be set as well.
kuCVar af_showConstrainedBodies("af_showConstrainedBodies", "0", CVAR_GAME | CVAR_BOOL,
                                "show the two bodies contrained by the highlighted constraint");
kuCVar af_showPrimaryOnly("af_showPrimaryOnly", "0", CVAR_GAME | CVAR_BOOL, "show primary constraints only");
kuCVar af_showTrees("af_showTrees", "0", CVAR_GAME | CVAR_BOOL, "show tree-like structures");
kuCVar af_showLimits("af_showLimits", "0", CVAR_GAME | CVAR_BOOL, "show joint limits");
kuCVar af_showBodies("af_showBodies", "0", CVAR_GAME | CVAR_BOOL, "show bodies");
kuCVar af_showBodyNames("af_showBodyNames", "0", CVAR_GAME | CVAR_BOOL, "show body names");
kuCVar af_showMass("af_showMass", "0", CVAR_GAME | CVAR_BOOL, "show the mass of each body");
kuCVar af_showTotalMass("af_showTotalMass", "0", CVAR_GAME | CVAR_BOOL,
                        "show the total mass of each articulated figure");
kuCVar af_showInertia("af_showInertia", "0", CVAR_GAME | CVAR_BOOL, "show the inertia tensor of each body");
kuCVar af_showVelocity("af_showVelocity", "0", CVAR_GAME | CVAR_BOOL, "show the velocity of each body");
kuCVar af_showActive("af_showActive", "0", CVAR_GAME | CVAR_BOOL,
                     "show tree-like structures of articulated figures not at rest");
kuCVar af_testSolid("af_testSolid", "1", CVAR_GAME | CVAR_BOOL, "test for bodies initially stuck in solid");
// The rb_ switches give rigid bodies the same kind of debug views that the af_ group gives
// articulated figures. The two groups are independent, so af_showBodies does not turn on
// rb_showBodies.
kuCVar rb_showTimings("rb_showTimings", "0", CVAR_GAME | CVAR_BOOL, "show rigid body cpu usage");
kuCVar rb_showBodies("rb_showBodies", "0", CVAR_GAME | CVAR_BOOL, "show rigid bodies");
kuCVar rb_showMass("rb_showMass", "0", CVAR_GAME | CVAR_BOOL, "show the mass of each rigid body");
kuCVar rb_showInertia("rb_showInertia", "0", CVAR_GAME | CVAR_BOOL, "show the inertia tensor of each rigid body");
kuCVar rb_showVelocity("rb_showVelocity", "0", CVAR_GAME | CVAR_BOOL, "show the velocity of each rigid body");
kuCVar rb_showActive("rb_showActive", "0", CVAR_GAME | CVAR_BOOL, "show rigid bodies that are not at rest");
// The pm_ variables describe player movement and view, and each one carries CVAR_NETSYNCED. Client
// and server must work from the same movement numbers, or a client's predicted position drifts
// from the server's. Keep the flag on any new variable that affects how the player moves.
kuCVar pm_jumpheight("pm_jumpheight", "48", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED,
                     "approximate hieght the player can jump");
// Together with pm_jumpheight this divides obstacles into three kinds. With the defaults, a ledge
// of up to 16 units is climbed by walking, one between 16 and about 48 needs a jump, and a higher
// one is out of reach of a plain jump.
kuCVar pm_stepsize("pm_stepsize", "16", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED,
                   "maximum height the player can step up without jumping");
kuCVar pm_crouchspeed("pm_crouchspeed", "80", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED,
                      "speed the player can move while crouched");
kuCVar pm_walkspeed("pm_walkspeed", "140", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED,
                    "speed the player can move while walking");
// Keep this above pm_walkspeed. A tired player is slowed from running to walking pace, which is a
// slowdown only while 220 stays greater than 140.
kuCVar pm_runspeed("pm_runspeed", "220", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED,
                   "speed the player can move while running");
kuCVar pm_noclipspeed("pm_noclipspeed", "200", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED,
                      "speed the player can move while in noclip");
kuCVar pm_spectatespeed("pm_spectatespeed", "450", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED,
                        "speed the player can move while spectating");
kuCVar pm_spectatebbox("pm_spectatebbox", "32", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED,
                       "size of the spectator bounding box");
kuCVar pm_usecylinder("pm_usecylinder", "0", CVAR_GAME | CVAR_BOOL | CVAR_NETSYNCED,
                      "use a cylinder approximation instead of a bounding box for player collision detection");
kuCVar pm_minviewpitch("pm_minviewpitch", "-89", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED,
                       "amount player's view can look up (negative values are up)");
kuCVar pm_maxviewpitch("pm_maxviewpitch", "89", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED,
                       "amount player's view can look down");
kuCVar pm_stamina("pm_stamina", "24", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED, "length of time player can run");
kuCVar pm_staminathreshold("pm_staminathreshold", "45", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED,
                           "when stamina drops below this value, player gradually slows to a walk");
// With the defaults, a full recharge takes 24 / 0.75 = 32. A lower rate lengthens that time, and
// raising pm_stamina lengthens it too unless the rate is raised in step. The division has no
// result at a rate of 0.
kuCVar pm_staminarate("pm_staminarate", "0.75", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED,
                      "rate that player regains stamina. divide pm_stamina by this value to determine how long it "
                      "takes to fully recharge.");
// Each posture pairs a box height with a view height, and the view must stay below the top of the
// box so that the camera does not rise out of the player's collision shape. Standing is 74 and 68,
// crouching 38 and 32, which leaves 6 units each; dead is 20 and 10, which leaves 10. Change the
// two values of a pair together.
kuCVar pm_crouchheight("pm_crouchheight", "38", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED,
                       "height of player's bounding box while crouched");
kuCVar pm_crouchviewheight("pm_crouchviewheight", "32", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED,
                           "height of player's view while crouched");
kuCVar pm_normalheight("pm_normalheight", "74", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED,
                       "height of player's bounding box while standing");
kuCVar pm_normalviewheight("pm_normalviewheight", "68", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED,
                           "height of player's view while standing");
kuCVar pm_deadheight("pm_deadheight", "20", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED,
                     "height of player's bounding box while dead");
kuCVar pm_deadviewheight("pm_deadviewheight", "10", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED,
                         "height of player's view while dead");
kuCVar pm_crouchrate("pm_crouchrate", "0.87", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED,
                     "time it takes for player's view to change from standing to crouching");
// Separate from pm_spectatebbox, although both default to 32. Changing the player's width leaves
// the spectator box as it was.
kuCVar pm_bboxwidth("pm_bboxwidth", "32", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED, "x/y size of player's bounding box");
// Crouching has the highest of the three bob rates: 0.5, against 0.4 for running and 0.3 for
// walking. The rate therefore does not simply follow movement speed.
kuCVar pm_crouchbob("pm_crouchbob", "0.5", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED, "bob much faster when crouched");
kuCVar pm_walkbob("pm_walkbob", "0.3", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED, "bob slowly when walking");
kuCVar pm_runbob("pm_runbob", "0.4", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED, "bob faster when running");
kuCVar pm_runpitch("pm_runpitch", "0.002", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED, "");
kuCVar pm_runroll("pm_runroll", "0.005", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED, "");
kuCVar pm_bobup("pm_bobup", "0.005", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED, "");
kuCVar pm_bobpitch("pm_bobpitch", "0.002", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED, "");
kuCVar pm_bobroll("pm_bobroll", "0.002", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED, "");
// Range, height and angle together place the third person camera. The defaults put it 80 units
// directly behind the player at normal view height; an angle of 180 puts it the same distance in
// front.
kuCVar pm_thirdPersonRange("pm_thirdPersonRange", "80", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED,
                           "camera distance from player in 3rd person");
kuCVar pm_thirdPersonHeight("pm_thirdPersonHeight", "0", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED,
                            "height of camera from normal view height in 3rd person");
kuCVar pm_thirdPersonAngle(
    "pm_thirdPersonAngle", "0", CVAR_GAME | CVAR_FLOAT | CVAR_NETSYNCED,
    "direction of camera from player in 3rd person in degrees (0 = behind player, 180 = in front)");
kuCVar pm_thirdPersonClip("pm_thirdPersonClip", "1", CVAR_GAME | CVAR_BOOL | CVAR_NETSYNCED,
                          "clip third person view into world space");
kuCVar pm_thirdPerson("pm_thirdPerson", "0", CVAR_GAME | CVAR_BOOL | CVAR_NETSYNCED, "enables third person view");
kuCVar pm_thirdPersonDeath("pm_thirdPersonDeath", "0", CVAR_GAME | CVAR_BOOL | CVAR_NETSYNCED,
                           "enables third person view when player dies");
// Has three states, so testing it as true or false would mix up 1, always, with 2, only when dead.
// As with the other variables that offer completion, the range and the template arguments must be
// kept equal.
kuCVar pm_modelView("pm_modelView", "0", CVAR_GAME | CVAR_INTEGER | CVAR_NETSYNCED,
                    "draws camera from POV of player model (1 = always, 2 = when dead)", 0, 2,
                    kuCmdSystem::ArgCompletion_Integer<0, 2>);
kuCVar pm_airMsec("pm_air", "30000", CVAR_GAME | CVAR_INTEGER | CVAR_NETSYNCED,
                  "how long in milliseconds the player can go without air before he starts taking damage");
kuCVar g_showPlayerShadow("g_showPlayerShadow", "0", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE,
                          "enables shadow of player model");
kuCVar g_showHud("g_showHud", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE, "");
kuCVar g_showProjectilePct("g_showProjectilePct", "0", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE,
                           "enables display of player hit percentage");
kuCVar g_showBrass("g_showBrass", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE, "enables ejected shells from weapon");
// The three gun offsets are g_gunX, g_gunY and g_gunZ at the console but have underscores and
// lower case letters in C++. Renaming the quoted text would orphan values already saved under the
// old name, while renaming the C++ object would not.
kuCVar g_gun_x("g_gunX", "3", CVAR_GAME | CVAR_FLOAT | CVAR_ARCHIVE, "");
kuCVar g_gun_y("g_gunY", "0", CVAR_GAME | CVAR_FLOAT | CVAR_ARCHIVE, "");
kuCVar g_gun_z("g_gunZ", "0", CVAR_GAME | CVAR_FLOAT | CVAR_ARCHIVE, "");
kuCVar g_gunScale("g_gunScale", "1", CVAR_GAME | CVAR_FLOAT | CVAR_ARCHIVE, "");
kuCVar g_viewNodalX("g_viewNodalX", "3", CVAR_GAME | CVAR_FLOAT, "");
kuCVar g_viewNodalZ("g_viewNodalZ", "6", CVAR_GAME | CVAR_FLOAT, "");
// The one variable here flagged CVAR_NOTCHEAT. It is an integer setting and has no range in this
// definition, so nothing on this line limits extreme values.
kuCVar g_fov("g_fov", "80", CVAR_GAME | CVAR_INTEGER | CVAR_NOTCHEAT | CVAR_ARCHIVE, "");
// the game options screen's; aim assist reads it where it is built
kuCVar aa_targetAimAssistEnable("aa_targetAimAssistEnable", "0", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE,
                                "Enables/Disables the entire Aim Assist system");
kuCVar g_skipViewEffects("g_skipViewEffects", "0", CVAR_GAME | CVAR_BOOL, "skip damage and other view effects");
kuCVar g_mpWeaponAngleScale("g_mpWeaponAngleScale", "0", CVAR_GAME | CVAR_FLOAT, "Control the weapon sway in MP");
// Used together with g_testParticleName: this number holds the test state and the other the name
// of the particle. The particle editor sets them, so a value typed by hand can be overwritten
// while it is in use.
kuCVar g_testParticle("g_testParticle", "0", CVAR_GAME | CVAR_INTEGER,
                      "test particle visualation, set by the particle editor");
kuCVar g_testParticleName("g_testParticleName", "", CVAR_GAME,
                          "name of the particle being tested by the particle editor");
kuCVar g_testModelRotate("g_testModelRotate", "0", CVAR_GAME, "test model rotation speed");
kuCVar g_testPostProcess("g_testPostProcess", "", CVAR_GAME, "name of material to draw over screen");
kuCVar g_testModelAnimate(
    "g_testModelAnimate", "0", CVAR_GAME | CVAR_INTEGER,
    "test model animation,\n0 = cycle anim with origin reset\n1 = cycle anim with fixed origin\n2 = cycle anim with "
    "continuous origin\n3 = frame by frame with continuous origin\n4 = play anim once",
    0, 5, kuCmdSystem::ArgCompletion_Integer<0, 5>);
kuCVar g_testModelBlend("g_testModelBlend", "0", CVAR_GAME | CVAR_INTEGER, "number of frames to blend");
kuCVar g_testDeath("g_testDeath", "0", CVAR_GAME | CVAR_BOOL, "");
// The sense is reversed from what a quick reading suggests: 1 turns buffering off for save game
// writes, and the default of 0 keeps them buffered.
kuCVar g_flushSave("g_flushSave", "0", CVAR_GAME | CVAR_BOOL, "1 = don't buffer file writing for save games.");
kuCVar aas_test("aas_test", "0", CVAR_GAME | CVAR_INTEGER, "");
kuCVar aas_showAreas("aas_showAreas", "0", CVAR_GAME | CVAR_BOOL, "");
kuCVar aas_showPath("aas_showPath", "0", CVAR_GAME | CVAR_INTEGER, "");
kuCVar aas_showFlyPath("aas_showFlyPath", "0", CVAR_GAME | CVAR_INTEGER, "");
kuCVar aas_showWallEdges("aas_showWallEdges", "0", CVAR_GAME | CVAR_BOOL, "");
kuCVar aas_showHideArea("aas_showHideArea", "0", CVAR_GAME | CVAR_INTEGER, "");
kuCVar aas_pullPlayer("aas_pullPlayer", "0", CVAR_GAME | CVAR_INTEGER, "");
kuCVar aas_randomPullPlayer("aas_randomPullPlayer", "0", CVAR_GAME | CVAR_BOOL, "");
kuCVar aas_goalArea("aas_goalArea", "0", CVAR_GAME | CVAR_INTEGER, "");
kuCVar aas_showPushIntoArea("aas_showPushIntoArea", "0", CVAR_GAME | CVAR_BOOL, "");
// The permitted range starts at 4 seconds, so the countdown cannot be switched off by setting 0.
// The review pause below has its own lower bound of 2.
kuCVar g_countDown("g_countDown", "15", CVAR_GAME | CVAR_INTEGER | CVAR_ARCHIVE, "pregame countdown in seconds", 4,
                   3600);
kuCVar g_gameReviewPause("g_gameReviewPause", "10", CVAR_GAME | CVAR_INTEGER | CVAR_NETSYNCED | CVAR_ARCHIVE,
                         "scores review time in seconds (at end game)", 2, 3600);
kuCVar g_CTFArrows("g_CTFArrows", "1", CVAR_GAME | CVAR_BOOL | CVAR_NETSYNCED, "draw arrows over teammates in CTF");
kuCVar net_clientPredictGUI("net_clientPredictGUI", "1", CVAR_GAME | CVAR_BOOL,
                            "test guis in networking without prediction");
kuCVar g_grabberHoldSeconds("g_grabberHoldSeconds", "3", CVAR_GAME | CVAR_FLOAT | CVAR_CHEAT,
                            "number of seconds to hold object");
kuCVar g_grabberEnableShake("g_grabberEnableShake", "1", CVAR_GAME | CVAR_BOOL | CVAR_CHEAT,
                            "enable the grabber shake");
kuCVar g_grabberRandomMotion("g_grabberRandomMotion", "1", CVAR_GAME | CVAR_BOOL | CVAR_CHEAT,
                             "enable random motion on the grabbed object");
kuCVar g_grabberHardStop("g_grabberHardStop", "1", CVAR_GAME | CVAR_BOOL | CVAR_CHEAT, "hard stops object if too fast");
// Independent of g_dragDamping, although both default to 0.5. One belongs to the grabber and the
// other to dragging physics objects with the crosshair, so tuning one does not affect the other.
kuCVar g_grabberDamping("g_grabberDamping", "0.5", CVAR_GAME | CVAR_FLOAT | CVAR_CHEAT, "damping of grabber");
// A marker that a one-time step has been done, not a preference. CVAR_ARCHIVE matters here because
// the value has to last between runs; without it the marker would be back at 0 on each start and
// the controls could be rebound again, replacing the player's own bindings.
kuCVar g_xp_bind_run_once("g_xp_bind_run_once", "0", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE,
                          "Rebind all controls once for V3ER.");
