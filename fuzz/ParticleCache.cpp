// Arbitrary bytes as a particle cache file, checked against the checksum it
// stores. A load either refuses and leaves no stages, or gives stages whose
// particles can be generated; writing a loaded cache and loading that again
// writes the same bytes.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/decls/DeclParticle.h"
#include "framework/files/File.h"
#include "fuzz/support/Fuzz.h"
#include "renderer/world/RenderWorld.h"

namespace {

std::string Written(const kuDeclParticle& p, uint32_t checksum) {
	kuFile_Memory f("written");
	p.WriteBinary(&f, checksum);
	return std::string(f.GetDataPtr() != nullptr ? f.GetDataPtr() : "", f.Length());
}

// A few particles of every stage, as the particle model would ask for them.
void Generate(const kuParticleStage& stage) {
	const int quads = stage.NumQuadsPerParticle();
	KuFuzzCheck(quads >= 1);
	if (quads > 16) {
		return;  // the caller sizes its buffer; no need to fill a huge one here
	}
	std::vector<kuDrawVert> verts(4 * quads);
	renderEntity_s entity;
	memset(&entity, 0, sizeof(entity));
	entity.axis = mat3_identity;
	entity.materialParms[0] = entity.materialParms[3] = 1.0f;
	renderView_s view;
	memset(&view, 0, sizeof(view));
	view.viewAxis = mat3_identity;
	for (float frac : {0.0f, 0.3f, 0.99f}) {
		particleGen_t g;
		g.renderEntity = &entity;
		g.renderView = &view;
		g.index = 1;
		g.frac = frac;
		g.age = frac * stage.time;
		g.random.SetSeed(99);
		g.startRandom.SetSeed(99);
		g.origin.Set(0.0f, 0.0f, 0.0f);
		g.axis = mat3_identity;
		g.frameBlend = 0.0f;
		try {
			const int n = stage.CreateParticle(&g, verts.data());
			KuFuzzCheck(n >= 0 && n <= 4 * quads && n % 4 == 0);
		} catch (const kuException&) {
			// an unknown path kind is reported as an error
		}
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	uint32_t checksum = 0;
	if (size >= 8) {
		checksum = ((uint32_t)data[4] << 24) | ((uint32_t)data[5] << 16) | ((uint32_t)data[6] << 8) | data[7];
	}
	declManager->Init();
	try {
		kuDeclParticle loaded;
		kuFile_Memory in("in.bprt", (const char*)data, (int)size);
		if (!loaded.LoadBinary(&in, checksum)) {
			KuFuzzCheck(loaded.stages.Num() == 0);
		} else {
			KuFuzzCheck(loaded.stages.Num() <= kuDeclParticle::MAX_PARTICLE_STAGES);
			for (int i = 0; i < loaded.stages.Num(); i++) {
				Generate(*loaded.stages[i]);
			}
			const std::string once = Written(loaded, checksum);
			kuDeclParticle again;
			kuFile_Memory back("back.bprt", once.data(), (int)once.size());
			KuFuzzCheck(again.LoadBinary(&back, checksum));
			KuFuzzCheck(Written(again, checksum) == once);
		}
	} catch (const kuException&) {
	}
	declManager->Shutdown();
	return 0;
}
