// Arbitrary text as an md5mesh file. The loader either keeps a model whose every joint byte names a joint and
// every index a vertex - and then instances on both skinning paths and its cache round trip stay inside it -
// or refuses it through the engine's error.

#include <cstdlib>
#include <vector>

#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/files/tests/MemoryFile.h"
#include "fuzz/support/Fuzz.h"
#include "renderer/RenderLocal.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/world/TriSurf.h"

namespace {

void Check(bool condition) {
	if (!condition) {
		abort();
	}
}

void CheckModel(const kuRenderModelMD5& m) {
	const int numJoints = m.NumJoints();
	for (int i = 0; i < numJoints; i++) {
		Check(m.joints[i].parent == nullptr || m.joints[i].parent < &m.joints[i]);
	}
	for (const kuMD5Mesh& mesh : m.meshes) {
		// a mesh with an index past 16 bits is kept but not drawn (a warning, no deform info)
		const deformInfo_t* d = mesh.deformInfo;
		if (d == nullptr) {
			continue;
		}
		for (int i = 0; i < d->numOutputVerts; i++) {
			for (int j = 0; j < 4; j++) {
				Check(d->verts[i].color[j] < numJoints);
			}
		}
		for (int i = 0; i < d->numIndexes; i++) {
			Check(d->indexes[i] < d->numOutputVerts);
		}
		for (int i = 0; i < mesh.numUsedJoints; i++) {
			Check(mesh.usedJoints[i] < numJoints);
		}
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	if (fileSystem->WriteFile("models/fuzz.md5mesh", data, (int)size, "fs_savepath") != (int)size) {
		abort();
	}
	declManager->Init();
	{
		kuRenderModelMD5 model;
		try {
			model.InitFromFile("models/fuzz.md5mesh");
			CheckModel(model);
			std::vector<kuJointMat> joints(model.NumJoints() > 0 ? model.NumJoints() : 1);
			for (int i = 0; i < model.NumJoints(); i++) {
				joints[i] = model.inverseDefaultPose[i];  // any rigid pose will do
			}
			renderEntity_s ent;
			memset(&ent, 0, sizeof(ent));
			ent.axis = mat3_identity;
			ent.jointCount = model.NumJoints();
			ent.jointMats = joints.data();
			kuRenderModel* inst = nullptr;
			for (int gpu = 0; gpu < 2; gpu++) {
				kuRenderModelMD5::r_useGPUSkinning.SetInteger(gpu);
				glConfig.hasGpuSkinning = true;
				inst = model.InstantiateDynamicModel(&ent, nullptr, inst);
				Check(inst != nullptr && inst->NumSurfaces() <= model.meshes.Num());
			}
			delete inst;
			kuTestMemoryFile out;
			model.WriteBinaryModel(&out);
			kuRenderModelMD5 again;
			Check(again.LoadBinaryModel(&out, model.Timestamp()));
			Check(again.meshes.Num() == model.meshes.Num() && again.NumJoints() == model.NumJoints());
		} catch (const kuException&) {
		}
	}
	declManager->Shutdown();
	return 0;
}
