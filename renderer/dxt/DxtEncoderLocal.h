#ifndef RENDERER_DXTENCODERLOCAL_H
#define RENDERER_DXTENCODERLOCAL_H

// Block helpers both halves of the DXT encoder share. Private to
// DxtEncoder.cpp and DxtEncoder_Normals.cpp; callers include DxtEncoder.h.

#include <atomic>
#include <cstdint>
#include <new>

#include "kulib/Heap.h"
#include "kulib/ParallelJobList.h"
#include "renderer/dxt/DxtEncoder.h"

// AVX2 lanes where the compiler can build them beside the baseline's SSE2 ones
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// GCC 12's AVX-512 forms take undefined sources that its warnings see as
// uninitialised values, reported at the header's lines
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#define DXT_AVX2_LANES 1
// what lies between these two is compiled for processors with AVX2 and FMA alone
#if defined(__clang__)
#define DXT_AVX2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2,fma\"))), apply_to = function)")
#define DXT_AVX2_END _Pragma("clang attribute pop")
#else
#define DXT_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,fma\")")
#define DXT_AVX2_END _Pragma("GCC pop_options")
#endif
// and AVX-512's sixteen lanes for the colour box search, between these two
#if defined(__clang__)
// _Pragma takes one string literal, not the two a wrapped line would make
// clang-format off
#define DXT_AVX512_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx512f,avx512bw,avx512dq,avx512vl,avx2,fma\"))), apply_to = function)")
// clang-format on
#define DXT_AVX512_END _Pragma("clang attribute pop")
#else
#define DXT_AVX512_BEGIN \
	_Pragma("GCC push_options") _Pragma("GCC target(\"avx512f,avx512bw,avx512dq,avx512vl,avx2,fma\")")
#define DXT_AVX512_END _Pragma("GCC pop_options")
#endif
#else
#define DXT_AVX2_LANES 0
#endif

namespace kuDxtBlock {

// Whether the colour search and the renormalising DXT1 search take eight lanes
// (AVX2) on this processor.
bool WideLanes();
// Tests only: true keeps those searches on their four SSE2 lanes where they
// could take eight, so that both widths are tested on one machine.
extern std::atomic<bool> testNarrowLanes;
// Whether the colour box search takes sixteen lanes (AVX-512) on this processor.
bool SixteenLanes();
// Tests only: true keeps that search on its eight AVX2 lanes where it could
// take sixteen.
extern std::atomic<bool> testEightLanes;
// Tests only: true starts that search from the walk's first pair instead of its
// seed, so that the bounds alone must find the best pair.
extern std::atomic<bool> testPoorSeed;
// Tests only: the colour box search's lower bound of a block's error over the
// pairs of fields lo[d]..hi[d] (A's and B's field of channel c at d = 2c and
// 2c + 1), in each channel c those with B's field at least dist[c] above A's
// (side[c] 1) or below it (-1), or either (0, with no distance), in the
// three-colour palette or the four-colour one; against `limit` as the search
// bounds its boxes (the bound below it, at least it otherwise), with the pair
// of fields bestA, bestB as the best so far, on rough blocks' terms or not.
int TestColourBoxBound(const uint8_t* block, const int lo[6], const int hi[6], const int side[3], const int dist[3],
                       bool three, bool rough, const int bestA[3], const int bestB[3], int64_t limit);
// The calling thread's room that the renormalising DXT1 search keeps from one
// block to the next, released; tests release it so that the search allocates.
void ReleaseSearchRoom();

inline int Min(int a, int b) {
	return a < b ? a : b;
}
inline int Max(int a, int b) {
	return a > b ? a : b;
}
inline int Sq(int v) {
	return v * v;
}

// The bytes a decoder expands a 5- or 6-bit field of this byte to.
inline int Quantise5(int c) {
	return (c & 0xF8) | (c >> 5);
}
inline int Quantise6(int c) {
	return (c & 0xFC) | (c >> 6);
}

// Eight-entry alpha palette as the decoders read it: six between the ends when
// alpha0 is above alpha1, otherwise four between and then 0 and 255.
inline void BuildAlphaPalette(int alpha0, int alpha1, int palette[8]) {
	palette[0] = alpha0;
	palette[1] = alpha1;
	if (alpha0 > alpha1) {
		for (int k = 2; k < 8; k++) {
			palette[k] = ((8 - k) * alpha0 + (k - 1) * alpha1) / 7;
		}
	} else {
		for (int k = 2; k < 6; k++) {
			palette[k] = ((6 - k) * alpha0 + (k - 1) * alpha1) / 5;
		}
		palette[6] = 0;
		palette[7] = 255;
	}
}

// Sixteen 3-bit indices into six little-endian bytes.
inline void PackAlphaIndices(const int indices[16], uint8_t* out) {
	uint64_t bits = 0;
	for (int p = 0; p < 16; p++) {
		bits |= static_cast<uint64_t>(indices[p]) << (3 * p);
	}
	for (int i = 0; i < 6; i++) {
		out[i] = static_cast<uint8_t>(bits >> (8 * i));
	}
}

// Walks the 4 x 4 blocks of a checked image, block rows top to bottom.
template <class Encode>
void WalkBlocks(kuDxtEncoder& enc, const uint8_t* src, Encode&& encode) {
	uint8_t block[64];
	for (int j = 0; j < enc.height; j += 4) {
		for (int i = 0; i < enc.width; i += 4) {
			kuDxtEncoder::GatherBlock4x4(src + i * 4, enc.width, block);
			encode(block);
		}
		enc.outputCursor += enc.outputRowPadding;
		src += static_cast<int64_t>(enc.width) * 16 + enc.sourceRowPadding;
	}
}

}  // namespace kuDxtBlock

// A run of blocks in one row of a high-quality image, for a job thread. It
// writes through an encoder on its own stack: the jobs lie side by side, and
// cursors that move on every byte must not share a cache line between threads.
template <class Encode>
struct dxtBlockRunJob_t {
	kuDxtEncoder enc;  // its cursor at the run's first block
	const uint8_t* src;
	int blocks;
	Encode* encode;

	static void Run(void* data) {
		const dxtBlockRunJob_t* job = static_cast<const dxtBlockRunJob_t*>(data);
		kuDxtEncoder enc = job->enc;
		uint8_t block[64];
		for (int i = 0; i < job->blocks; i++) {
			kuDxtEncoder::GatherBlock4x4(job->src + i * 16, enc.width, block);
			(*job->encode)(enc, block);
		}
	}
};

// Images of fewer blocks stay on the calling thread.
const int DXT_PARALLEL_BLOCKS = 64;
// Blocks a job takes at most: a block can cost hundreds of times another, so
// jobs are kept short for the threads to even out.
const int DXT_BLOCKS_PER_JOB = 4;

template <class Tiny, class Encode>
void kuDxtEncoder::EncodeHQ(const uint8_t* inBuf, uint8_t* outBuf, int w, int h, int blockBytes, Tiny&& tiny,
                            Encode&& encode) {
	Begin(outBuf, w, h);
	bool small;
	if (!CheckHQ(w, h, small)) {
		return;
	}
	if (small) {
		tiny();
		return;
	}
	// Every block is independent and has its fixed place in the output, so runs
	// of blocks go to the job threads and the bytes stay the same.
	const int rows = h / 4, columns = w / 4;
	const int runsPerRow = (columns + DXT_BLOCKS_PER_JOB - 1) / DXT_BLOCKS_PER_JOB;
	const int64_t runs = static_cast<int64_t>(rows) * runsPerRow;
	kuParallelJobList* jobs = nullptr;
	dxtBlockRunJob_t<Encode>* runJobs = nullptr;
	if (static_cast<int64_t>(rows) * columns >= DXT_PARALLEL_BLOCKS && runs <= INT32_MAX / 2 &&
	    parallelJobManager != nullptr) {
		runJobs = static_cast<dxtBlockRunJob_t<Encode>*>(
		    Mem_Alloc16(static_cast<size_t>(runs) * sizeof(dxtBlockRunJob_t<Encode>), TAG_TEMP));
		if (runJobs != nullptr) {
			jobs = parallelJobManager->AllocJobList(JOBLIST_UTILITY, JOBLIST_PRIO_MEDIUM,
			                                        static_cast<unsigned int>(runs), 0, nullptr);
		}
	}
	if (jobs == nullptr) {
		Mem_Free16(runJobs);
		kuDxtBlock::WalkBlocks(*this, inBuf, [&](uint8_t* block) { encode(*this, block); });
		return;
	}
	const int64_t rowOutput = static_cast<int64_t>(columns) * blockBytes + outputRowPadding;
	const int64_t rowInput = static_cast<int64_t>(w) * 16 + sourceRowPadding;
	dxtBlockRunJob_t<Encode>* job = runJobs;
	for (int r = 0; r < rows; r++) {
		for (int c = 0; c < columns; c += DXT_BLOCKS_PER_JOB, job++) {
			const int blocks = columns - c < DXT_BLOCKS_PER_JOB ? columns - c : DXT_BLOCKS_PER_JOB;
			new (job) dxtBlockRunJob_t<Encode>{*this, inBuf + r * rowInput + c * 16, blocks, &encode};
			job->enc.outputCursor = outBuf + r * rowOutput + static_cast<int64_t>(c) * blockBytes;
			jobs->AddJobA(&dxtBlockRunJob_t<Encode>::Run, job);
		}
	}
	jobs->Submit();
	jobs->Wait();
	parallelJobManager->FreeJobList(jobs);
	Mem_Free16(runJobs);
	outputCursor = outBuf + rows * rowOutput;
}

#endif
