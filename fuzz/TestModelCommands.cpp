// The eleven test-model console commands with arbitrary argument lists on a test model spawned from an
// arbitrary dictionary, thinking between the commands under arbitrary animation modes, blends and turntable
// speeds. The input is lines of "key value" for the model, then after a line "--" one command a line: its
// first byte picks the command and the mode, the rest are its arguments, each kept as one token. Nothing it
// makes outlives the run.

#include <set>
#include <string>

#include "framework/console/CVarSystem.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameErrors.h"
#include "fuzz/support/GameInput.h"
#include "fuzz/support/OneRoomGame.h"
#include "fuzz/support/SpawnArgs.h"
#include "game/Class.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/anim/Anim_Testmodel.h"
#include "kulib/CmdArgs.h"
#include "kulib/CmdSystem.h"

namespace {

const char* const commands[] = {
    "testModel", "testSkin", "testShaderParm", "keepTestModel", "testAnim", "testBlend", "testParticleStopTime",
    "nextAnim",  "prevAnim", "nextFrame",      "prevFrame"};

void StartOnce() {
	KuFuzzGameSetup setup;
	setup.defs = "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n";
	KuFuzzStartGame(setup);
}

void ResetCVars() {
	for (const char* name : {"g_testModelAnimate", "g_testModelBlend", "g_testModelRotate", "g_showTestModelFrame"}) {
		cvarSystem->SetCVarString(name, "0");
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	if (size > (1 << 13)) {
		return 0;
	}
	StartOnce();
	KuFuzzSetBackClocks();
	ResetCVars();
	const int baseObjects = kuClass::NumObjects();
	const std::set<const kuEntity*> before = KuFuzzSpawnedEntities();

	std::string head, rest;
	KuFuzzSplitInput(std::string(reinterpret_cast<const char*>(data), size), head, rest);
	kuDict args;
	KuFuzzParseSpawnArgs(head, '\n', args);
	args.Delete("spawn_entnum");

	try {
		gameLocal.testModel = gameLocal.SpawnEntityType(kuTestModel::Type, &args);
		int lines = 0;
		for (size_t at = 0; at < rest.size() && lines < 64; lines++) {
			size_t end = rest.find('\n', at);
			if (end == std::string::npos) {
				end = rest.size();
			}
			const std::string line = rest.substr(at, end - at);
			at = end + 1;
			if (line.empty()) {
				continue;
			}
			const unsigned char pick = static_cast<unsigned char>(line[0]);
			cvarSystem->SetCVarInteger("g_testModelAnimate", pick % 7);
			cvarSystem->SetCVarInteger("g_testModelBlend", (pick >> 3) % 5);
			cvarSystem->SetCVarFloat("g_testModelRotate", static_cast<float>(pick >> 5) * 7.5f);
			cvarSystem->SetCVarInteger("g_showTestModelFrame", pick & 1);
			kuCmdArgs cmd;
			cmd.AppendArg(commands[pick % 11]);
			// the arguments split at blanks, each kept whole
			for (size_t a = 1; a < line.size();) {
				size_t b = line.find(' ', a);
				if (b == std::string::npos) {
					b = line.size();
				}
				cmd.AppendArg(line.substr(a, b - a).c_str());
				a = b + 1;
			}
			cmdSystem->BufferCommandArgs(EXEC_NOW, cmd);
			kuEvent::ServiceEvents();
			if (gameLocal.testModel != nullptr) {
				gameLocal.testModel->Think();
			}
		}
	} catch (const kuException& e) {
		KuFuzzAcceptSpawnError(e);
	}
	gameLocal.testModel = nullptr;
	kuEvent::ServiceEvents();
	KuFuzzDeleteEntitiesBut(before);
	kuEvent::ServiceEvents();
	KuFuzzDeleteEntitiesBut(before);
	ResetCVars();
	KuFuzzCheck(gameLocal.testModel == nullptr);
	KuFuzzCheck(kuClass::NumObjects() == baseObjects);
	return 0;
}
