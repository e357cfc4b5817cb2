// Arbitrary bytes as effect lumps: the first byte splits the rest into the
// pistol's lump and the shotgun's, both load and upload on OpenAL's null
// output, and every effect starts, moves with the listener and stops.

#include <AL/alc.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/i_sound.h"
#include "classic/s_sound.h"
#include "fuzz/support/ClassicData.h"
#include "fuzz/support/Fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	static const std::string path = [] {
		const std::string p = KuClassicFuzzSetUp();
		setenv("ALSOFT_DRIVERS", "null", 1);
		ALCdevice* device = alcOpenDevice(nullptr);
		ALCcontext* context = device ? alcCreateContext(device, nullptr) : nullptr;
		if (!context || !alcMakeContextCurrent(context)) {
			abort();
		}
		I_InitSoundHardware(96, 0);
		return p;
	}();
	const size_t split = size ? std::min<size_t>(data[0], size - 1) : 0;
	kuFuzzLumps lumps;
	if (size) {
		lumps.push_back({"DSPISTOL", std::vector<uint8_t>(data + 1, data + 1 + split)});
		lumps.push_back({"DSSHOTGN", std::vector<uint8_t>(data + 1 + split, data + size)});
	}
	try {
		if (KuClassicFuzzOpen(path, lumps)) {
			g->gameState = GS_LEVEL;
			I_InitSound();
			for (int id = 1; id <= SFX_LAST; id++) {
				I_StartSound2(id, 0, nullptr, nullptr, size ? data[size - 1] : 128);
			}
			I_SubmitSound();
			for (int id = 1; id <= SFX_LAST; id++) {
				I_StopSound(id, -1);
			}
			I_ShutdownSound();
		}
	} catch (const kuException&) {
		// a fatal classic error reported as such
	}
	KuClassicFuzzClose(path);
	return 0;
}
