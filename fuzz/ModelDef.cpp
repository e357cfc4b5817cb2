// Arbitrary text as a declaration file of model definitions over a small skinned body and its animations. Each
// definition ends parsed or defaulted; a parsed one answers every look-up of its joints, channels, animations and
// frame commands within its lists.
//
// The declaration manager, the model manager and the body's animations live for the whole process: each input's
// file is read into the manager, which is rewound to its mark afterwards, where every input started all three and
// shut them down again.

#include <string>

#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclManagerLocal.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/SameOutcome.h"
#include "game/anim/Anim_Blend.h"
#include "game/anim/tests/AnimTestSupport.h"
#include "renderer/models/ModelManager.h"

namespace {

const char* const support = R"(
entityDef damage_anim_melee { "damage" "10" }
entityDef projectile_anim { "spawnclass" "kuProjectile" }
)";

void Write(const std::string& path, const std::string& text) {
	fileSystem->WriteFile(path.c_str(), text.data(), static_cast<int>(text.size()), "fs_basepath");
}

// what the manager held before any input's file
kuDeclMark declsOfThen;

// The files every input may name and the managers over them, once a process.
void StartOnce() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	for (const auto& [path, text] : AnimBodyFiles()) {
		Write(path, text);
	}
	Write("fuzzsupport/support.def", support);
	declManager->Init();
	renderModelManager->Init();
	declManager->RegisterDeclType("model", DECL_MODELDEF, kuDeclAllocator<kuDeclModelDef>);
	declManager->RegisterDeclFolder("fuzzsupport", ".def", DECL_ENTITYDEF);
	declManagerLocal.Mark(declsOfThen);
	atexit([] {
		declManager->Shutdown();
		renderModelManager->Shutdown();
		animationLib.Shutdown();
	});
}

// Checks the definition; with outcomes asked for, adds what it holds to the outcome.
void CheckDef(const kuDeclModelDef* def, std::string* outcome) {
	KuFuzzCheck(def->GetState() == DS_PARSED || def->GetState() == DS_DEFAULTED);
	const int numJoints = def->NumJoints();
	for (int channel = 0; channel < ANIM_NumAnimChannels; channel++) {
		const int* joints = def->GetChannelJoints(channel);
		for (int i = 0; i < def->NumJointsOnChannel(channel); i++) {
			KuFuzzCheck(joints[i] >= 0 && joints[i] < numJoints);
		}
	}
	for (int j = 0; j < numJoints; j++) {
		KuFuzzCheck(def->JointParents()[j] < j);
	}
	kuList<jointHandle_t> list;
	def->GetJointList("*origin -*spine Hand_L", list);
	if (outcome != nullptr) {
		*outcome += std::string(def->GetName()) + " " + std::to_string(def->GetState()) + " " +
		            std::to_string(numJoints) + " " + std::to_string(list.Num()) + " " +
		            std::to_string(def->NumAnims()) + "\n";
	}
	for (int i = 1; i < def->NumAnims(); i++) {
		const kuAnim* anim = def->GetAnim(i);
		KuFuzzCheck(anim != nullptr && anim->NumAnims() >= 1 && anim->NumAnims() <= ANIM_MaxSyncedAnims);
		const kuList<frameLookup_t>& lookup = anim->FrameLookup();
		int total = 0;
		for (int f = 0; f < lookup.Num(); f++) {
			KuFuzzCheck(lookup[f].firstCommand == total);
			total += lookup[f].num;
		}
		KuFuzzCheck(total == anim->FrameCommands().Num());
		def->GetAnim(anim->Name());
		anim->FindFrameForFrameCommand(FC_LAUNCHMISSILE, nullptr);
		if (outcome != nullptr) {
			*outcome += std::string(" ") + anim->Name() + " " + std::to_string(anim->NumAnims()) + " " +
			            std::to_string(lookup.Num()) + " " + std::to_string(total) + "\n";
		}
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	// what the input's definitions warned of goes with it, where the next input's start freed it
	const KuFuzzInput input;
	if (size > (1 << 16)) {
		return 0;
	}
	StartOnce();
	Write("fuzzmodels/in.def", std::string(reinterpret_cast<const char*>(data), size));
	std::string outcome;
	std::string* const record = KuFuzzOutcomesWanted() ? &outcome : nullptr;
	try {
		declManager->RegisterDeclFolder("fuzzmodels", ".def", DECL_ENTITYDEF);
		for (int i = 0; i < declManager->GetNumDecls(DECL_MODELDEF); i++) {
			const kuDecl* decl = declManager->DeclByIndex(DECL_MODELDEF, i, true);
			CheckDef(static_cast<const kuDeclModelDef*>(decl), record);
		}
	} catch (const kuException&) {
		// a broken animation file or a skeleton mismatch is a game error
		outcome += "error\n";
	}
	KuFuzzKeptOutcome(data, size, outcome);
	declManagerLocal.RewindTo(declsOfThen);
	return 0;
}
