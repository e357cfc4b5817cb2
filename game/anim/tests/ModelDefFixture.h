/*
 * Gives the model definition tests a game to run in and turns what they look at into plain strings
 * and vectors that can be compared whole. The environment keeps the engine's model manager in
 * realModels and writes the generated data before the base set-up; each ModelDefTest then puts
 * that manager back before its map loads. Tests fetch a definition through Def, flatten its stored
 * commands with Commands, or run them on a kuAnimRecorder and compare its calls list. Console
 * commands have no entity to land on, so RecordCommand writes them to the vector commandLog points
 * at.
 */
#ifndef GAME_ANIM_TESTS_MODELDEFFIXTURE_H
#define GAME_ANIM_TESTS_MODELDEFFIXTURE_H

// A probe game over the generated animation data (tools/make_anim_data.py) with the real model manager, and an
// entity that records what frame commands bring it. One test program includes it and adds AnimEnvironment.

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "framework/console/CmdSystem.h"
#include "framework/decls/DeclSkin.h"
#include "game/SaveGame.h"
#include "game/ai/AI.h"
#include "game/ai/Actor.h"
#include "game/anim/AF.h"
#include "game/anim/Anim_Blend.h"
#include "game/tests/support/ProbeGame.h"
#include "game/tests/support/SaveFiles.h"
#include "game/world/Fx.h"
#include "renderer/models/ModelManager.h"
#include "sound/SoundShader.h"
#include "tests/support/TempFolder.h"

namespace {

// Null until AnimEnvironment::SetUp fills it, so no ModelDefTest may be constructed before the
// environment is set up.
kuRenderModelManager* realModels = nullptr;

// Returns what the command writes to standard output. A nonzero exit fails the test but the text
// read so far is still returned.
inline std::string Shell(const std::string& command) {
	std::string out;
	if (FILE* p = popen(command.c_str(), "r")) {
		char buf[4096];
		for (size_t n; (n = fread(buf, 1, sizeof(buf), p)) > 0;) {
			// Appended by count, so zero bytes in the output are kept.
			out.append(buf, n);
		}
		EXPECT_EQ(pclose(p), 0) << command;
	}
	return out;
}

// What the save reader prints of ent's articulated figure as saved, from state and string files named by stem
// in a folder of its own, removed after.
inline void ReadAFRecord(kuEntity* ent, kuAF* af, const std::string& stem, std::string& out) {
	SaveFiles files;
	// The entity is added and the object list written before the figure saves itself, so its
	// record follows the list in the state file.
	files.Write([&](kuSaveGame& save) {
		save.AddObject(ent);
		save.WriteObjectList();
		af->Save(&save);
	});
	const std::string dir = kuMakeTempFolder("af-record-");
	// An ASSERT returns from the enclosing function, which therefore has to be void and hand its
	// result back through out.
	ASSERT_FALSE(dir.empty());
	const std::string state = dir + "/" + stem + "_state.bin";
	const std::string strings = dir + "/" + stem + "_strings.bin";
	// The reading tool is a separate process, so both memory files are first written to disk.
	for (const auto& [path, file] :
	     {std::pair<std::string, kuFile_Memory*>{state, &files.state}, {strings, &files.strings}}) {
		FILE* f = fopen(path.c_str(), "wb");
		ASSERT_NE(f, nullptr);
		fwrite(file->GetDataPtr(), 1, static_cast<size_t>(file->Length()), f);
		fclose(f);
	}
	out = Shell("/usr/bin/python3 tools/read_savegame.py --af '" + state + "' '" + strings + "'");
	EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

// The probe game's files, the generated animation data, and a script with the frame command's function.
class AnimEnvironment : public kuProbe::Environment {
public:
	void SetUp() override {
		// Taken before the base SetUp, so the tests get this manager back whatever that call
		// installs.
		realModels = renderModelManager;
		std::string base = fileSystem->RelativePathToOSPath("x", "fs_basepath").c_str();
		// The path was asked for a file named x; dropping that one letter leaves the folder with
		// its separator, as "/g/base/x" becomes "/g/base/".
		base.resize(base.size() - 1);
		// Written before the base SetUp so the game starts with the data in place, the definitions
		// meant to fail included.
		ASSERT_EQ(system(("/usr/bin/python3 tools/make_anim_data.py --with-broken '" + base + "'").c_str()), 0);
		kuProbe::Environment::SetUp();
		kuProbe::WriteFile("script/vork_main.script",
		                   "float GAME_FPS;\nvoid anim_frame_call() {\n}\nvoid vork_main() {\n}\n");
	}
};

}  // namespace

// Records every event, sound, skin and chatter question a frame command brings it.
class kuAnimRecorder : public kuEntity {
public:
	CLASS_PROTOTYPE(kuAnimRecorder);
	// The answer to CanPlayChatterSounds; set to false, a chatter command leaves neither a call
	// nor a warning.
	bool chatter = true;
	// In order of arrival, so comparing the whole vector checks order, arguments and the absence
	// of extra calls at once.
	std::vector<std::string> calls;

	void Spawn() {}
	void Record(const std::string& line) { calls.push_back(line); }
	// Succeeds for a key the entity was spawned with. For another key it returns false and records
	// nothing, which the frame command answers with its "Could not find sound" warning.
	bool StartSound(const char* soundName, int channel, int flags, bool broadcast, int* length) override {
		if (spawnArgs.FindKey(soundName) == nullptr) {
			return false;
		}
		Record(std::string("sound ") + soundName + " " + std::to_string(channel) + " " + std::to_string(flags));
		return true;
	}
	// Reached by a sound command whose shader was resolved while parsing, so no spawn key is
	// looked up.
	bool StartSoundShader(const kuSoundShader* shader, int channel, int flags, bool broadcast, int* length) override {
		Record(std::string("shader ") + (shader != nullptr ? shader->GetName() : "none") + " " +
		       std::to_string(channel) + " " + std::to_string(flags));
		return true;
	}
	bool CanPlayChatterSounds() const override { return chatter; }
	void SetSkin(const kuDeclSkin* skin) override { Record(std::string("skin ") + (skin ? skin->GetName() : "none")); }

	// The recorded words are the recorder's own and not the keywords of the definition text; the
	// expected lists in the tests must match them letter for letter.
	void Event_Footstep() { Record("footstep"); }
	void Event_Left() { Record("leftFoot"); }
	void Event_Right() { Record("rightFoot"); }
	void Event_EyeOn() { Record("enableEyeFocus"); }
	void Event_EyeOff() { Record("disableEyeFocus"); }
	void Event_GravityOff() { Record("disableGravity"); }
	void Event_GravityOn() { Record("enableGravity"); }
	void Event_Jump() { Record("<jumpframe>"); }
	void Event_ClipOn() { Record("enableClip"); }
	void Event_ClipOff() { Record("disableClip"); }
	void Event_WalkOn() { Record("EnableWalkIK"); }
	void Event_WalkOff() { Record("DisableWalkIK"); }
	void Event_AttackEnd() { Record("attackEnd"); }
	void Event_LegOn(int leg) { Record("EnableLegIK " + std::to_string(leg)); }
	void Event_LegOff(int leg) { Record("DisableLegIK " + std::to_string(leg)); }
	void Event_Melee(const char* s) { Record(std::string("attackMelee ") + s); }
	// The entity argument is left out of the line. The attack animation's direct_damage is refused
	// with a warning, so no such line is expected there.
	void Event_DirectDamage(kuEntity* e, const char* s) { Record(std::string("directDamage ") + s); }
	void Event_Begin(const char* s) { Record(std::string("attackBegin ") + s); }
	// Quoted so that an empty joint name still shows, as "muzzleFlash ''".
	void Event_Muzzle(const char* s) { Record(std::string("muzzleFlash '") + s + "'"); }
	void Event_Create(const char* s) { Record(std::string("createMissile ") + s); }
	void Event_Missile(const char* s) { Record(std::string("attackMissile ") + s); }
	void Event_AtTarget(const char* joint, const char* target) {
		Record(std::string("fireMissileAtTarget ") + joint + " " + target);
	}
	void Event_Projectile(const char* s) { Record(std::string("launchProjectile ") + s); }
	void Event_TriggerFX(const char* joint, const char* fx) { Record(std::string("triggerFX ") + joint + " " + fx); }
	void Event_StartEmitter(const char* name, const char* joint, const char* particle) {
		Record(std::string("startEmitter ") + name + " " + joint + " " + particle);
	}
	void Event_StopEmitter(const char* s) { Record(std::string("stopEmitter ") + s); }
	void Event_Particles(const char* s) { Record(std::string("triggerParticles ") + s); }
};

// Ties each event to the handler that writes its line; a new frame command that sends an event
// needs both a handler and a row here.
CLASS_DECLARATION(kuEntity, kuAnimRecorder)
EVENT(EV_Footstep, kuAnimRecorder::Event_Footstep)
EVENT(EV_FootstepLeft, kuAnimRecorder::Event_Left)
EVENT(EV_FootstepRight, kuAnimRecorder::Event_Right)
EVENT(AI_EnableEyeFocus, kuAnimRecorder::Event_EyeOn)
EVENT(AI_DisableEyeFocus, kuAnimRecorder::Event_EyeOff)
EVENT(AI_DisableGravity, kuAnimRecorder::Event_GravityOff)
EVENT(AI_EnableGravity, kuAnimRecorder::Event_GravityOn)
EVENT(AI_JumpFrame, kuAnimRecorder::Event_Jump)
EVENT(AI_EnableClip, kuAnimRecorder::Event_ClipOn)
EVENT(AI_DisableClip, kuAnimRecorder::Event_ClipOff)
EVENT(EV_EnableWalkIK, kuAnimRecorder::Event_WalkOn)
EVENT(EV_DisableWalkIK, kuAnimRecorder::Event_WalkOff)
EVENT(AI_EndAttack, kuAnimRecorder::Event_AttackEnd)
EVENT(EV_EnableLegIK, kuAnimRecorder::Event_LegOn)
EVENT(EV_DisableLegIK, kuAnimRecorder::Event_LegOff)
EVENT(AI_AttackMelee, kuAnimRecorder::Event_Melee)
EVENT(AI_DirectDamage, kuAnimRecorder::Event_DirectDamage)
EVENT(AI_BeginAttack, kuAnimRecorder::Event_Begin)
EVENT(AI_MuzzleFlash, kuAnimRecorder::Event_Muzzle)
EVENT(AI_CreateMissile, kuAnimRecorder::Event_Create)
EVENT(AI_AttackMissile, kuAnimRecorder::Event_Missile)
EVENT(AI_FireMissileAtTarget, kuAnimRecorder::Event_AtTarget)
EVENT(AI_LaunchProjectile, kuAnimRecorder::Event_Projectile)
EVENT(AI_TriggerFX, kuAnimRecorder::Event_TriggerFX)
EVENT(AI_StartEmitter, kuAnimRecorder::Event_StartEmitter)
EVENT(AI_StopEmitter, kuAnimRecorder::Event_StopEmitter)
EVENT(AI_TriggerParticles, kuAnimRecorder::Event_Particles)
END_CLASS

namespace {

// A command callback receives nothing but its arguments, hence a global. It points at a vector
// local to the test and must be null again before that vector goes away.
std::vector<std::string>* commandLog = nullptr;

inline void RecordCommand(const kuCmdArgs& args) {
	if (commandLog != nullptr) {
		// Args(0, -1) joins the command's name and all its arguments, giving for example "command
		// recordDemo anim_demo".
		commandLog->push_back(std::string("command ") + args.Args(0, -1));
	}
}

// The real model manager from before the map loads, since the level load parses the definitions used before.
class ModelDefTest : public kuProbe::GameTest {
protected:
	ModelDefTest() {
		// A fixture's constructor runs before its SetUp, so the manager is in place when the base
		// SetUp starts.
		renderModelManager = realModels;
		renderModelManager->Init();
		// the mesh's pictures are not shipped to the test: their warnings come before any definition's
		renderModelManager->FindModel("models/anim/body.md5mesh");
	}
	// Pairs with Init in the constructor and goes through realModels, so it does not depend on
	// what renderModelManager points at by then.
	~ModelDefTest() override { realModels->Shutdown(); }
	void SetUp() override {
		kuProbe::GameTest::SetUp();
		// Drops the warnings of the load, so a test counts its own from zero.
		testCommon.Clear();
	}
	// The lookup is also what parses an invalidated definition, so a test clears the warnings
	// before calling it. A definition that fails to parse comes back defaulted, not null.
	const kuDeclModelDef* Def(const char* name) {
		return static_cast<const kuDeclModelDef*>(declManager->FindType(DECL_MODELDEF, name, false));
	}
	static std::vector<int> List(const int* values, int num) { return std::vector<int>(values, values + num); }
	static std::vector<int> Channel(const kuDeclModelDef* def, int channel) {
		return List(def->GetChannelJoints(channel), def->NumJointsOnChannel(channel));
	}
	// "frame kind text value" for each stored command, in stored order.
	static std::vector<std::string> Commands(const kuAnim* anim) {
		std::vector<std::string> out;
		for (int frame = 0; frame < anim->FrameLookup().Num(); frame++) {
			// Each frame has a span into one flat command list; a frame without commands has num 0
			// and adds no line.
			const frameLookup_t& span = anim->FrameLookup()[frame];
			for (int i = 0; i < span.num; i++) {
				const frameCommand_t& fc = anim->FrameCommands()[span.firstCommand + i];
				// Frames count from 0 in the table and from 1 in the definition text and here. The
				// kind is printed as its enum number.
				std::string line = std::to_string(frame + 1) + " " + std::to_string(fc.type);
				// Keeps a missing text apart from an empty one: the first prints nothing, the
				// second ''.
				if (fc.string != nullptr) {
					line += " '" + std::string(fc.string->c_str()) + "'";
				}
				switch (fc.type) {
					case FC_SOUND:
						line += std::string(" shader ") + (fc.soundShader ? fc.soundShader->GetName() : "-");
						break;
					case FC_SKIN:
						line += std::string(" skin ") + (fc.skin ? fc.skin->GetName() : "none");
						break;
					case FC_FIREMISSILEATTARGET:
					case FC_ENABLE_LEG_IK:
					case FC_DISABLE_LEG_IK:
					case FC_TRIGGER_FX:
					case FC_START_EMITTER:
						// The index is a joint handle for the missile, effect and emitter kinds
						// and the leg's number for the two leg kinds.
						line += " " + std::to_string(fc.index);
						break;
					default:
						break;
				}
				out.push_back(line);
			}
		}
		return out;
	}
	// An empty result means nothing was thrown, so a search for the expected words in it fails as
	// it should. Exceptions of other types pass through.
	std::string ErrorOf(const std::function<void()>& call) {
		try {
			call();
		} catch (const kuException& e) {
			return e.GetError();
		}
		return "";
	}
};

}  // namespace

#endif
