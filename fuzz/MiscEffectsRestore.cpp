// Arbitrary state and string files restored as the own records of a beam, a liquid, a shaking prop, an earthquake
// and a security camera in turn (the first 4 bytes, little-endian, give the length of the string file that
// follows; the rest is the state file, whose object list comes first). Every input either reads through or fails
// with the reader's error; a camera read back picks its view from a row its axis has, its interrupted sweep
// resumes with times in range, and either way nothing is left behind.

#include <cmath>

#include "fuzz/support/Fuzz.h"
#include "fuzz/support/OneRoomRestore.h"
#include "game/SaveGame.h"
#include "game/world/Misc.h"
#include "game/world/SecurityCamera.h"

namespace {

struct Records {
	kuBeam beam;
	kuLiquid liquid;
	kuShaking shaking;
	kuEarthQuake quake;
	kuSecurityCamera camera;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	return KuFuzzRunRestore<Records>(data, size, true, [](Records& r, kuRestoreGame& restore, const KuFuzzSaveParts&) {
		r.beam.kuBeam::Restore(&restore);
		r.liquid.kuLiquid::Restore(&restore);
		r.shaking.kuShaking::Restore(&restore);
		r.quake.kuEarthQuake::Restore(&restore);
		r.camera.kuSecurityCamera::Restore(&restore);
		KuFuzzCheck(r.camera.GetModelAxis() >= 0 && r.camera.GetModelAxis() <= 2);
		(void)r.camera.GetAxis();
		const float speed = r.camera.SweepSpeed();
		KuFuzzCheck(speed * 1000.0f >= 1.0f);
		r.camera.ProcessEvent(&EV_SecurityCam_ContinueSweep);
		KuFuzzCheck(r.camera.GetAlertMode() == kuSecurityCamera::SCANNING);
	});
}
