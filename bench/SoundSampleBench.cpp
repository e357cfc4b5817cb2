// Sample loading. MS-ADPCM decoding of ten seconds of stereo sound, with libsndfile's decoder of the
// same file as the yardstick (printed as a ratio), and a level load of 64 one-second ADPCM samples
// from their generated caches against one from their wave files. The sound runs on OpenAL's null
// output; the files are written by sox once per run.

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "kulib/Heap.h"
#include "sound/SoundSystemLocal.h"
#include "tests/support/TestCommon.h"

namespace {

// Every benchmark starts by calling Start, which brings up the services and writes the wave files
// on the first call and then just repeats its answer. The decoding pair works on one long file:
// KuAdpcmDecode passes fresh copies of the loaded bytes to MS_ADPCM_decode, while StdAdpcmDecode
// lets libsndfile read the file from memory through the Mem callbacks. LevelLoad serves the other
// two benchmarks, with a name prefix choosing the samples that have caches or those that do not.
const int kLevelSamples = 64;

std::string BaseFolder() {
	return std::string(cvarSystem->GetCVarString("fs_basepath")) + "/base/";
}

// The arguments go through a shell, so callers quote their paths. A missing sox gives a non-zero
// status and so returns false, like a failed conversion.
bool Sox(const std::string& args) {
	return system(("sox " + args + " 2>/dev/null").c_str()) == 0;
}

// Services, the null device, the long file and the level's samples with and without caches.
bool Start() {
	// -1 means not tried, 0 failed and 1 ready. Google Benchmark may enter a benchmark function
	// several times while it settles the iteration count, so the setup has to be remembered.
	static int started = -1;
	if (started >= 0) {
		return started == 1;
	}
	// Set to failed before the work begins, so each early return below leaves that answer for
	// later calls.
	started = 0;
	// OpenAL Soft reads this variable when it chooses its output, so it has to be set before Init.
	setenv("ALSOFT_DRIVERS", "null", 1);
	kuTestStartServices();
	soundSystem->Init();
	cvarSystem->SetCVarBool("s_useCompression", false);
	const std::string folder = BaseFolder() + "sound/bench/";
	if (system(("mkdir -p '" + folder + "'").c_str()) != 0 ||
	    !Sox("-n -r 22050 -c 2 -e ms-adpcm '" + folder + "long.wav' synth 10 sine 300 square 500")) {
		return false;
	}
	for (int i = 0; i < kLevelSamples; i++) {
		const std::string wave = folder + "w" + std::to_string(i) + ".wav";
		// The tones run from 200 Hz for sample 0 to 830 Hz for sample 63, so no two files hold the
		// same sound.
		if (!Sox("-n -r 22050 -c 1 -e ms-adpcm '" + wave + "' synth 1 sine " + std::to_string(200 + i * 10))) {
			return false;
		}
		// The "c" file is a byte copy of its "w" twin, so both level loads deal with the same
		// audio.
		const std::string cached = folder + "c" + std::to_string(i) + ".wav";
		if (system(("cp '" + wave + "' '" + cached + "'").c_str()) != 0) {
			return false;
		}
		kuSoundSample_OpenAL::WriteAllSamples(kuStr(("sound/bench/c" + std::to_string(i)).c_str()));
	}
	started = 1;
	return true;
}

// The bytes are borrowed: the vector must outlive the SNDFILE that reads through this struct. The
// position is a byte offset from the start.
struct memoryFile_t {
	const std::vector<uint8_t>* bytes;
	sf_count_t position;
};

sf_count_t MemLength(void* user) {
	return (sf_count_t) static_cast<memoryFile_t*>(user)->bytes->size();
}
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
	memoryFile_t* m = static_cast<memoryFile_t*>(user);
	// In a file of 1000 bytes, SEEK_END with an offset of -100 gives position 900.
	const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->position : (sf_count_t)m->bytes->size();
	m->position = base + offset;
	return m->position;
}
sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
	memoryFile_t* m = static_cast<memoryFile_t*>(user);
	const sf_count_t left = (sf_count_t)m->bytes->size() - m->position;
	// With 1000 bytes and position 900, a request for 256 returns 100, and the next returns 0,
	// which libsndfile takes as the end of the file.
	const sf_count_t n = count < left ? count : (left > 0 ? left : 0);
	memcpy(ptr, m->bytes->data() + m->position, (size_t)n);
	m->position += n;
	return n;
}
// Fills the write slot of SF_VIRTUAL_IO; the file is opened with SFM_READ.
sf_count_t MemWrite(const void*, sf_count_t, void*) {
	return 0;
}
sf_count_t MemTell(void* user) {
	return static_cast<memoryFile_t*>(user)->position;
}

void KuAdpcmDecode(benchmark::State& state) {
	if (!Start()) {
		state.SkipWithError("sox could not write the files");
		return;
	}
	kuSoundSample sample;
	if (!sample.LoadWav(kuStr("sound/bench/long.wav"))) {
		state.SkipWithError("the long file did not load");
		return;
	}
	const int32_t encodedSize = sample.buffers[0].bufferSize;
	int64_t frames = 0;
	for (auto _ : state) {
		// The decoder receives the addresses of both pointer and size and may change them, so each
		// pass needs its own encoded copy. The allocation, copy and free count in the measured
		// time.
		uint8_t* data = static_cast<uint8_t*>(Mem_Alloc16((uint64_t)encodedSize, (memTag_t)33));
		memcpy(data, sample.buffers[0].data, (size_t)encodedSize);
		int32_t size = encodedSize;
		sample.MS_ADPCM_decode(&data, &size);
		benchmark::DoNotOptimize(data);
		Mem_Free16(data);
		// The size now describes decoded sound: two channels of 16 bits make 4 bytes a frame, so
		// 882000 bytes count as 220500 frames.
		frames += size / 4;
	}
	state.SetItemsProcessed(frames);
}
BENCHMARK(KuAdpcmDecode)->Unit(benchmark::kMillisecond);

void StdAdpcmDecode(benchmark::State& state) {
	if (!Start()) {
		state.SkipWithError("sox could not write the files");
		return;
	}
	// Read before the loop, which keeps disk access out of the timing.
	const std::vector<uint8_t> bytes = kuReadHostFile(BaseFolder() + "sound/bench/long.wav");
	SF_VIRTUAL_IO io = {MemLength, MemSeek, MemRead, MemWrite, MemTell};
	std::vector<short> out;
	int64_t frames = 0;
	for (auto _ : state) {
		// A new position of 0 for each pass lets libsndfile parse the header from the start again.
		memoryFile_t m = {&bytes, 0};
		SF_INFO info = {};
		SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &m);
		if (sf == nullptr) {
			state.SkipWithError("libsndfile refused the file");
			return;
		}
		// sf_readf_short counts frames, not single values, so the buffer needs frames times
		// channels. After the first pass the size stays the same and nothing is reallocated.
		out.resize((size_t)(info.frames * info.channels));
		frames += sf_readf_short(sf, out.data(), info.frames);
		benchmark::DoNotOptimize(out.data());
		sf_close(sf);
	}
	state.SetItemsProcessed(frames);
}
BENCHMARK(StdAdpcmDecode)->Unit(benchmark::kMillisecond);

void LevelLoad(benchmark::State& state, const char* prefix) {
	if (!Start()) {
		state.SkipWithError("sox could not write the files");
		return;
	}
	for (auto _ : state) {
		soundSystem->BeginLevelLoad();
		for (int i = 0; i < kLevelSamples; i++) {
			soundSystemLocal.LoadSample((std::string("sound/bench/") + prefix + std::to_string(i)).c_str());
		}
		soundSystem->EndLevelLoad();
	}
	// A level load that asks for no samples, placed after the loop so that it is not timed.
	soundSystem->BeginLevelLoad();
	soundSystem->EndLevelLoad();
	state.SetItemsProcessed(state.iterations() * kLevelSamples);
}
void LevelLoadFromCache(benchmark::State& state) {
	LevelLoad(state, "c");
}
void LevelLoadFromWaveFiles(benchmark::State& state) {
	LevelLoad(state, "w");
}
BENCHMARK(LevelLoadFromCache)->Unit(benchmark::kMillisecond);
BENCHMARK(LevelLoadFromWaveFiles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
	return kuBenchRatioMain(argc, argv, "MS-ADPCM decoding, time over libsndfile's:", 12);
}
