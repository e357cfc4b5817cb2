// Every compressor, and the save-game stream's deflate, on the same 1 MB of
// text and of binary data. Each benchmark reports MB/s of plain bytes and
// ratio = encoded size / plain size (below 1 means smaller).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/Compressor.h"
#include "framework/files/File_SaveGame.h"
#include "framework/files/tests/MemoryFile.h"
#include "tests/support/TestCommon.h"

namespace {

// Runs each coder over the same two buffers, one like map text and one of mixed binary data, and
// measures speed and encoded size. Compress and Decompress are shared by all the compressors and
// get a factory function; a macro makes the named benchmarks from them. The save-game stream has
// its own pair, as its interface differs. Argument 0 selects text and 1 binary, and the readers
// compare their output with the plain data after the loop.
typedef std::vector<unsigned char> Bytes;
const size_t DATA_SIZE = 1 << 20;

// Map-like text: keys, numbers and braces.
const Bytes& TextData() {
	// Made on the first call and kept for the rest of the run. The benchmarks fetch it before
	// their timed loops, and the fixed seed gives each coder the same bytes.
	static Bytes data;
	if (data.empty()) {
		std::mt19937 rng(1);
		static const char* keys[] = {"classname", "origin", "angle", "target", "model", "light", "spawnflags"};
		std::string s;
		while (s.size() < DATA_SIZE) {
			s += "{\n";
			for (int i = 0; i < 4; i++) {
				s += std::string("\"") + keys[rng() % 7] + "\" \"" + std::to_string(rng() % 4096) + " " +
				     std::to_string(rng() % 512) + "\"\n";
			}
			s += "}\n";
		}
		// The loop adds whole blocks and overshoots, so the text is cut to the exact size,
		// possibly in the middle of a block.
		data.assign(s.begin(), s.begin() + DATA_SIZE);
	}
	return data;
}

// Binary: float vertices, small indices and a share of noise.
const Bytes& BinaryData() {
	static Bytes data;
	if (data.empty()) {
		std::mt19937 rng(2);
		data.resize(DATA_SIZE);
		size_t at = 0;
		// Each round picks one kind for 16 values of 4 bytes. DATA_SIZE is a multiple of 64, so
		// the rounds fill the buffer to its end.
		while (at + 64 <= DATA_SIZE) {
			const int kind = rng() % 3;
			for (int i = 0; i < 16; i++, at += 4) {
				uint32_t v;
				if (kind == 0) {
					const float f = std::sin(static_cast<float>(at) * 0.001f) * 100.0f;
					memcpy(&v, &f, 4);
				} else if (kind == 1) {
					// A running index kept to 16 bits, which leaves two bytes of every value zero.
					// It wraps at offset 262144, where at / 4 is 65536 and becomes 0.
					v = static_cast<uint32_t>(at / 4) & 0xffff;
				} else {
					v = rng();
				}
				memcpy(&data[at], &v, 4);
			}
		}
	}
	return data;
}

const Bytes& Data(int which) {
	return which == 0 ? TextData() : BinaryData();
}

typedef kuCompressor* (*alloc_t)();

// The factory's result is owned here and freed on return. FinishCompress has to run before the
// data is taken, since a coder may still hold back its last bits. Compress calls this in its loop,
// so creating the coder and the output file is timed as well.
Bytes Encode(alloc_t alloc, const Bytes& plain) {
	kuTestMemoryFile out;
	out.data.reserve(plain.size() * 2);
	std::unique_ptr<kuCompressor> c(alloc());
	c->Init(&out, true, 8);
	c->Write(plain.data(), static_cast<int>(plain.size()));
	c->FinishCompress();
	return out.data;
}

void Compress(benchmark::State& state, alloc_t alloc) {
	const Bytes& plain = Data(static_cast<int>(state.range(0)));
	size_t packed = 0;
	for (auto _ : state) {
		packed = Encode(alloc, plain).size();
	}
	// Speed counts plain bytes, not encoded ones, so coders with different ratios can be compared
	// directly.
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * plain.size());
	state.counters["ratio"] = static_cast<double>(packed) / plain.size();
	state.SetLabel(state.range(0) == 0 ? "text" : "binary");
}

void Decompress(benchmark::State& state, alloc_t alloc) {
	const Bytes& plain = Data(static_cast<int>(state.range(0)));
	const Bytes packed = Encode(alloc, plain);
	Bytes out(plain.size());
	for (auto _ : state) {
		// Reading uses up the file and the coder's state, so each pass starts with new ones over
		// the data packed once above.
		kuTestMemoryFile in(packed);
		std::unique_ptr<kuCompressor> c(alloc());
		c->Init(&in, false, 8);
		// the run-length coders read back as they were written: in one call
		benchmark::DoNotOptimize(c->Read(out.data(), static_cast<int>(out.size())));
	}
	if (out != plain) {
		state.SkipWithError("decoded data differs");
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * plain.size());
	state.counters["ratio"] = static_cast<double>(packed.size()) / plain.size();
	state.SetLabel(state.range(0) == 0 ? "text" : "binary");
}

// The name is pasted into both function names and into the factory's, so it must match the part
// after Alloc exactly: LZW gives BM_Compress_LZW and BM_Decompress_LZW, which call
// kuCompressor::AllocLZW.
#define COMPRESSOR_BENCH(name)                                                    \
	void BM_Compress_##name(benchmark::State& state) {                            \
		Compress(state, kuCompressor::Alloc##name);                               \
	}                                                                             \
	void BM_Decompress_##name(benchmark::State& state) {                          \
		Decompress(state, kuCompressor::Alloc##name);                             \
	}                                                                             \
	BENCHMARK(BM_Compress_##name)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond); \
	BENCHMARK(BM_Decompress_##name)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

COMPRESSOR_BENCH(NoCompression)
COMPRESSOR_BENCH(BitStream)
COMPRESSOR_BENCH(RunLength)
COMPRESSOR_BENCH(RunLength_ZeroBased)
COMPRESSOR_BENCH(Huffman)
COMPRESSOR_BENCH(Arithmetic)
COMPRESSOR_BENCH(LZSS)
COMPRESSOR_BENCH(LZSS_WordAligned)
COMPRESSOR_BENCH(LZW)

// The save-game stream: deflate level 1 with checksums, on the worker threads.
void BM_SaveGameWrite(benchmark::State& state) {
	const Bytes& plain = Data(static_cast<int>(state.range(0)));
	size_t packed = 0;
	for (auto _ : state) {
		kuTestMemoryFile out;
		kuFile_SaveGamePipelined sgf;
		sgf.OpenForWriting(&out);
		sgf.Write(plain.data(), static_cast<int>(plain.size()));
		// The stream works on other threads, so the size of the output is final only after Finish.
		sgf.Finish();
		packed = out.data.size();
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * plain.size());
	state.counters["ratio"] = static_cast<double>(packed) / plain.size();
	state.SetLabel(state.range(0) == 0 ? "text" : "binary");
}
// Processor time of the calling thread would leave out the work done on the other threads, so
// wall-clock time sets the rates.
BENCHMARK(BM_SaveGameWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveGameRead(benchmark::State& state) {
	const Bytes& plain = Data(static_cast<int>(state.range(0)));
	kuTestMemoryFile packed;
	{
		kuFile_SaveGamePipelined sgf;
		sgf.OpenForWriting(&packed);
		sgf.Write(plain.data(), static_cast<int>(plain.size()));
		sgf.Finish();
	}
	Bytes out(plain.size());
	for (auto _ : state) {
		kuTestMemoryFile in(packed.data);
		kuFile_SaveGamePipelined sgf;
		sgf.OpenForReading(&in);
		benchmark::DoNotOptimize(sgf.Read(out.data(), static_cast<int>(out.size())));
		sgf.Finish();
	}
	// Compared outside the loop so that it costs no measured time; a mismatch marks the run as an
	// error.
	if (out != plain) {
		state.SkipWithError("decoded data differs");
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * plain.size());
	state.counters["ratio"] = static_cast<double>(packed.data.size()) / plain.size();
	state.SetLabel(state.range(0) == 0 ? "text" : "binary");
}
BENCHMARK(BM_SaveGameRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	const int result = kuBenchRatioMain(argc, argv, "encoded size / plain size:", 28);
	kuTestStopServices();
	return result;
}
