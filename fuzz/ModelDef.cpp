// Arbitrary text as a declaration file of model definitions over a small skinned body and its animations. Each
// definition ends parsed or defaulted; a parsed one answers every look-up of its joints, channels, animations and
// frame commands within its lists.

#include <string>

#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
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

// The files every input may name, written once.
void WriteBody() {
	static bool written = false;
	if (written) {
		return;
	}
	written = true;
	for (const auto& [path, text] : AnimBodyFiles()) {
		Write(path, text);
	}
	Write("fuzzsupport/support.def", support);
}

void CheckDef(const kuDeclModelDef* def) {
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
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	WriteBody();
	Write("fuzzmodels/in.def", std::string(reinterpret_cast<const char*>(data), size));
	declManager->Init();
	renderModelManager->Init();
	try {
		declManager->RegisterDeclType("model", DECL_MODELDEF, kuDeclAllocator<kuDeclModelDef>);
		declManager->RegisterDeclFolder("fuzzsupport", ".def", DECL_ENTITYDEF);
		declManager->RegisterDeclFolder("fuzzmodels", ".def", DECL_ENTITYDEF);
		for (int i = 0; i < declManager->GetNumDecls(DECL_MODELDEF); i++) {
			const kuDecl* decl = declManager->DeclByIndex(DECL_MODELDEF, i, true);
			CheckDef(static_cast<const kuDeclModelDef*>(decl));
		}
	} catch (const kuException&) {
		// a broken animation file or a skeleton mismatch is a game error
	}
	declManager->Shutdown();
	renderModelManager->Shutdown();
	animationLib.Shutdown();
	return 0;
}
