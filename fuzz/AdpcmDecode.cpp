// An MS-ADPCM format record (the first 52 bytes, tag forced to ADPCM) and data: a record the decoder
// cannot follow is refused, any other decodes exactly whole blocks into the promised size.

#include <cstring>

#include "fuzz/support/Fuzz.h"
#include "kulib/Heap.h"
#include "sound/SoundSample.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	kuSoundSample sample;
	if (size < sizeof(sample.format)) {
		return 0;
	}
	memcpy(&sample.format, data, sizeof(sample.format));
	sample.format.formatTag = kuWaveFile::FORMAT_ADPCM;
	const int32_t inSize = (int32_t)(size - sizeof(sample.format));
	uint8_t* block = static_cast<uint8_t*>(Mem_Alloc16(inSize > 0 ? (uint64_t)inSize : 1, (memTag_t)33));
	if (block == nullptr) {
		return 0;
	}
	if (inSize > 0) {
		memcpy(block, data + sizeof(sample.format), (size_t)inSize);
	}
	int32_t outSize = inSize;
	if (sample.MS_ADPCM_decode(&block, &outSize) == 0) {
		const int64_t expected = (int64_t)(inSize / sample.format.blockSize) *
		                         sample.format.extra.adpcm.samplesPerBlock * sample.format.numChannels * 2;
		if (outSize != expected) {
			abort();
		}
	}
	Mem_Free16(block);
	return 0;
}
