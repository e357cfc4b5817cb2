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

// The body's skeleton: origin, hips, spine, head, Hand_L.
const char* const bodyMesh = R"(MD5Version 10
commandline ""
numJoints 5
numMeshes 1
joints {
	"origin"	-1 ( 0 0 0 ) ( 0 0 0 )
	"hips"	0 ( 0 0 32 ) ( 0 0 0 )
	"spine"	1 ( 0 0 48 ) ( 0 0 0 )
	"head"	2 ( 0 0 64 ) ( 0 0 0 )
	"Hand_L"	1 ( 12 0 40 ) ( 0 0 0 )
}
mesh {
	shader "textures/anim/body"
	numverts 3
	vert 0 ( 0 0 ) 0 1
	vert 1 ( 1 0 ) 1 1
	vert 2 ( 0 1 ) 2 1
	numtris 1
	tri 0 0 1 2
	numweights 3
	weight 0 0 1 ( 0 0 0 )
	weight 1 3 1 ( 4 0 0 )
	weight 2 4 1 ( 0 4 0 )
}
)";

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
	Write("models/anim/body.md5mesh", bodyMesh);
	const std::vector<TestJoint> joints = {{"origin", -1, ANIM_TX | ANIM_QZ, kuVec3(0, 0, 0), kuVec3(0, 0, 0)},
	                                       {"hips", 0, ANIM_QX, kuVec3(0, 0, 32), kuVec3(0, 0, 0)},
	                                       {"spine", 1, 0, kuVec3(0, 0, 16), kuVec3(0, 0, 0)},
	                                       {"head", 2, ANIM_QY, kuVec3(0, 0, 16), kuVec3(0, 0, 0)},
	                                       {"Hand_L", 1, 0, kuVec3(12, 0, 8), kuVec3(0, 0, 0)}};
	const struct {
		const char* name;
		int frames, rate;
	} anims[] = {{"idle", 5, 24}, {"walk", 10, 24},   {"walk_b", 10, 24}, {"walk_c", 10, 24},
	             {"run", 7, 30},  {"attack", 12, 24}, {"long", 20, 24}};
	for (const auto& a : anims) {
		Write(std::string("models/anim/") + a.name + ".md5anim", AnimText(joints, a.frames, a.rate));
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
