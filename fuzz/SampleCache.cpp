// Arbitrary bytes as a generated sample cache: a file that does not hold what its counts and format
// say is refused with one warning; one that is taken makes its buffer like a loaded wave file.

#include "fuzz/SoundFuzzCommon.h"
#include "fuzz/support/Fuzz.h"
#include "sound/SoundSample.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (!SoundFuzzWrite("generated/fuzz.kuwav", data, size)) {
		return 0;
	}
	kuSoundSample sample;
	sample.name = "fuzz";
	if (sample.LoadGeneratedSample(kuStr("generated/fuzz.kuwav"))) {
		sample.CreateOpenALBuffer();
		sample.GetAmplitude(sample.LengthInMsec());
	}
	return 0;
}
