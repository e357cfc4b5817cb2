// Arbitrary text read as the renderer's configuration file; what it adds is
// taken away again so that inputs do not pile up.

#include <algorithm>
#include <vector>

#include "fuzz/MidiFuzzCommon.h"

using namespace midi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	midifuzz::StartRenderer();
	midifuzz::WriteFile("fuzz.cfg", data, size);
	std::vector<PathList*> oldPaths;
	for (PathList* p = pathlist; p != nullptr; p = p->next) {
		oldPaths.push_back(p);
	}
	PatchBank* oldTones[128];
	PatchBank* oldDrums[128];
	memcpy(oldTones, tonebank, sizeof(oldTones));
	memcpy(oldDrums, drumset, sizeof(oldDrums));
	char* oldNames[2][128];
	for (int i = 0; i < 128; i++) {
		oldNames[0][i] = tonebank[0]->tone[i].patch_name;
		oldNames[1][i] = drumset[0]->tone[i].patch_name;
		tonebank[0]->tone[i].patch_name = nullptr;
		drumset[0]->tone[i].patch_name = nullptr;
	}
	PatchSlot savedTone[128], savedDrum[128];
	memcpy(savedTone, tonebank[0]->tone, sizeof(savedTone));
	memcpy(savedDrum, drumset[0]->tone, sizeof(savedDrum));

	read_config_file("fuzz.cfg");
	if (rcf_count != 0) {
		abort();  // nesting must unwind
	}

	// what the input added goes; the directories from before it, which its "dir" lines may have moved to the
	// front, go back in their order
	for (PathList* p = pathlist; p != nullptr;) {
		PathList* next = p->next;
		if (std::find(oldPaths.begin(), oldPaths.end(), p) == oldPaths.end()) {
			Real_Tim_Free(p->path);
			Real_Tim_Free(p);
		}
		p = next;
	}
	pathlist = nullptr;
	for (size_t i = oldPaths.size(); i-- > 0;) {
		oldPaths[i]->next = pathlist;
		pathlist = oldPaths[i];
	}
	for (int i = 1; i < 128; i++) {
		if (tonebank[i] != oldTones[i]) {
			for (PatchSlot& s : tonebank[i]->tone) {
				Real_Tim_Free(s.patch_name);
			}
			Real_Tim_Free(tonebank[i]);
			tonebank[i] = nullptr;
		}
		if (drumset[i] != oldDrums[i]) {
			for (PatchSlot& s : drumset[i]->tone) {
				Real_Tim_Free(s.patch_name);
			}
			Real_Tim_Free(drumset[i]);
			drumset[i] = nullptr;
		}
	}
	for (int i = 0; i < 128; i++) {
		Real_Tim_Free(tonebank[0]->tone[i].patch_name);
		Real_Tim_Free(drumset[0]->tone[i].patch_name);
	}
	memcpy(tonebank[0]->tone, savedTone, sizeof(savedTone));
	memcpy(drumset[0]->tone, savedDrum, sizeof(savedDrum));
	for (int i = 0; i < 128; i++) {
		tonebank[0]->tone[i].patch_name = oldNames[0][i];
		drumset[0]->tone[i].patch_name = oldNames[1][i];
	}
	return 0;
}
