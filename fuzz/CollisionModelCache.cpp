// Arbitrary bytes as a binary collision model record and as a map cache. A
// read either refuses, leaving the slots as they were, or gives models that
// keep every invariant; such a model written again and read back has as many
// polygons and brushes.

#include <string>

#include "framework/console/CVarSystem.h"
#include "framework/files/File.h"
#include "fuzz/CollisionCommon.h"
#include "fuzz/support/Fuzz.h"

namespace {

kuCollisionModelManagerLocal& cm = collisionModelManagerLocal;

void CheckRoundTrip(cm_model_s* m) {
	KuCmCheckModel(m);
	kuFile_Memory out("again.bcmodel");
	cm.WriteBinaryModelToFile(m, &out, 1);
	kuFile_Memory in("again.bcmodel", (const char*)out.GetDataPtr(), out.Length());
	cm_model_s* again = cm.LoadBinaryModelFromFile(&in, 1);
	KuCmCheck(again != nullptr);
	KuCmCheck(again->numPolygons == m->numPolygons && again->numBrushes == m->numBrushes);
	cm.FreeModel(again);
}

// The checksum stored in a map cache's header, so that the reader gets past it.
unsigned int StoredChecksum(const uint8_t* data, size_t size) {
	if (size < 8) {
		return 0;
	}
	const uint32_t n = data[4] | (data[5] << 8) | (data[6] << 16) | ((uint32_t)data[7] << 24);
	if (n > size || 12 + (size_t)n > size) {
		return 0;
	}
	const uint8_t* c = data + 8 + n;
	return ((uint32_t)c[0] << 24) | (c[1] << 16) | (c[2] << 8) | c[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	KuCmStartOnce();
	// stamps are not the point here
	cvarSystem->SetCVarInteger("com_productionMode", 1);
	{
		kuFile_Memory f("fuzz.bcmodel", (const char*)data, (int)size);
		cm_model_s* m = cm.LoadBinaryModelFromFile(&f, 0);
		if (m != nullptr) {
			CheckRoundTrip(m);
			cm.FreeModel(m);
		}
	}
	{
		kuFile_Memory f("fuzz.bcm", (const char*)data, (int)size);
		const int first = cm.numModels;
		if (cm.LoadCollisionModelCache(&f, StoredChecksum(data, size), 0)) {
			for (int i = first; i < cm.numModels; i++) {
				CheckRoundTrip(cm.models[i]);
			}
		} else {
			KuCmCheck(cm.numModels == first);
		}
		cm.FreeModelsFrom(first);
	}
	cvarSystem->SetCVarInteger("com_productionMode", 0);
	return 0;
}
