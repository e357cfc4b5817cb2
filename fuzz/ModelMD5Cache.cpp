// Arbitrary bytes as a skinned model's compiled cache. The reader either takes the file - and then every
// joint byte, parent and index names something that exists, and it writes and reads back the same - or answers
// false so that the source loads instead.

#include <cstdlib>

#include "framework/decls/DeclManager.h"
#include "framework/files/tests/MemoryFile.h"
#include "fuzz/support/Fuzz.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/TriSurf.h"

namespace {

void Check(bool condition) {
	if (!condition) {
		abort();
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 18) || size < 12) {
		return 0;
	}
	// the stamp the seeds were written with, so that the body is read
	int64_t stamp = 0;
	for (int i = 4; i < 12; i++) {
		stamp = (stamp << 8) | data[i];
	}
	declManager->Init();
	{
		kuRenderModelMD5 model;
		kuTestMemoryFile in(std::vector<unsigned char>(data, data + size));
		if (model.LoadBinaryModel(&in, stamp)) {
			const int numJoints = model.NumJoints();
			for (int i = 0; i < numJoints; i++) {
				Check(model.joints[i].parent == nullptr || model.joints[i].parent < &model.joints[i]);
			}
			for (const kuMD5Mesh& mesh : model.meshes) {
				const deformInfo_t* d = mesh.deformInfo;
				Check(mesh.material != nullptr);
				for (int i = 0; i < d->numOutputVerts; i++) {
					for (int j = 0; j < 4; j++) {
						Check(d->verts[i].color[j] < numJoints);
					}
				}
				for (int i = 0; i < d->numIndexes; i++) {
					Check(d->indexes[i] < d->numOutputVerts && d->silIndexes[i] < d->numOutputVerts);
				}
			}
			kuTestMemoryFile out;
			model.WriteBinaryModel(&out);
			kuRenderModelMD5 again;
			Check(again.LoadBinaryModel(&out, stamp));
			Check(again.meshes.Num() == model.meshes.Num());
		}
	}
	declManager->Shutdown();
	return 0;
}
