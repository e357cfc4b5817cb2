// Arbitrary bytes as a wave file: opened, indexed, its format, loop and data read into a sample, and
// ADPCM decoded as an OpenAL buffer would be made. Refused files end in a warning and the tone.

#include "fuzz/SoundFuzzCommon.h"
#include "fuzz/support/Fuzz.h"
#include "sound/SoundSample.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (!SoundFuzzWrite("fuzz.wav", data, size)) {
		return 0;
	}
	kuWaveFile wave;
	if (wave.Open("fuzz.wav")) {
		int start = 0, end = 0;
		wave.ReadLoopData(start, end);
		kuWaveFile::waveFmt_t format;
		wave.ReadWaveFormat(format);
	}
	wave.Close();
	kuSoundSample sample;
	sample.name = "fuzz";
	if (sample.LoadWav(kuStr("fuzz.wav"))) {
		sample.CreateOpenALBuffer();
	}
	sample.GetAmplitude(100);
	return 0;
}
