// Picture loading and mip-mapping on a 1024 x 1024 picture of smooth shapes
// with flat areas (so run-length packets mix runs and raw pixels):
//   BM_LoadTGA_RunLength   MB/s of file bytes through the TGA reader
//   BM_LoadJPG             MB/s of file bytes through the JPEG reader
//   BM_BareJPEG            the same file through a bare libjpeg-turbo loop (own
//                          memory source, RGBA out): the yardstick
//   BM_JPGRatio            both in turn; counter "ratio" = bare time / reader time (aim >= 0.9)
//   BM_MipMapWithGamma     Mpixel/s of source pixels
// The JPEG is quality 85 4:2:0, made in memory by libjpeg at start.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

// needs FILE and size_t declared first
#include <jpeglib.h>

#include "bench/support/BenchMain.h"
#include "renderer/images/ImageFiles.h"
#include "renderer/images/ImageProcess.h"
#include "renderer/world/RenderMemory.h"
#include "tests/support/TestCommon.h"

namespace {

// Needs two bytes in the TGA header: 1024 is stored as 0 and 4, low byte first.
constexpr int kSide = 1024;

std::vector<uint8_t> Picture() {
	std::vector<uint8_t> pic(kSide * kSide * 4);
	for (int y = 0; y < kSide; y++) {
		for (int x = 0; x < kSide; x++) {
			uint8_t* p = &pic[(y * kSide + x) * 4];
			// Tiles of 64 x 64 are flat where their column and row add up to a multiple of 3,
			// which is about a third of them.
			const bool flat = ((x / 64) + (y / 64)) % 3 == 0;
			// The casts keep the low 8 bits. At x = 100, y = 100 the colours are 0, 300 - 256 = 44
			// and 10000 >> 6 = 156.
			p[0] = flat ? 40 : static_cast<uint8_t>(x ^ y);
			p[1] = flat ? 90 : static_cast<uint8_t>(x + 2 * y);
			p[2] = flat ? 200 : static_cast<uint8_t>((x * y) >> 6);
			p[3] = 255;
		}
	}
	return pic;
}

// Type 10, 24 bits, top row first; runs of 2 or more become run packets.
std::vector<uint8_t> RunLengthTGA(const std::vector<uint8_t>& pic) {
	std::vector<uint8_t> out(18, 0);
	out[2] = 10;
	out[12] = kSide & 255;
	out[13] = kSide >> 8;
	out[14] = kSide & 255;
	out[15] = kSide >> 8;
	out[16] = 24;
	out[17] = 0x20;
	const int n = kSide * kSide;
	// Alpha is left out of the comparison because the 24-bit file does not store it.
	auto same = [&](int a, int b) {
		return pic[a * 4] == pic[b * 4] && pic[a * 4 + 1] == pic[b * 4 + 1] && pic[a * 4 + 2] == pic[b * 4 + 2];
	};
	// The picture is walked as one sequence, so a packet may cross the end of a row: the last 64
	// pixels of row 0 and the first 64 of row 1 are both flat and make one run of 128.
	for (int i = 0; i < n;) {
		int run = 1;
		while (i + run < n && run < 128 && same(i, i + run)) {
			run++;
		}
		if (run >= 2) {
			// The low 7 bits hold the length less one, hence the limit of 128. A run of 64 flat
			// pixels becomes 0xBF, 200, 90, 40: four bytes for 192.
			out.insert(out.end(), {static_cast<uint8_t>(0x80 | (run - 1)), pic[i * 4 + 2], pic[i * 4 + 1], pic[i * 4]});
			i += run;
			continue;
		}
		// Pixel i is known not to start a run, so it is taken unchecked. The packet then grows
		// until the next pixel equals its successor: for A B C C it stops at two, leaving both C
		// for a run packet.
		int raw = 1;
		while (i + raw < n && raw < 128 && !(i + raw + 1 < n && same(i + raw, i + raw + 1))) {
			raw++;
		}
		out.push_back(static_cast<uint8_t>(raw - 1));
		for (int k = i; k < i + raw; k++) {
			out.insert(out.end(), {pic[k * 4 + 2], pic[k * 4 + 1], pic[k * 4]});
		}
		i += raw;
	}
	return out;
}

// With a null buffer and size 0 the library allocates the output itself. The pointer and size are
// final only after jpeg_finish_compress, and the caller has to free the memory, so it is copied
// out first.
std::vector<uint8_t> JPEGFile(const std::vector<uint8_t>& pic) {
	jpeg_compress_struct cinfo;
	jpeg_error_mgr err;
	cinfo.err = jpeg_std_error(&err);
	jpeg_create_compress(&cinfo);
	unsigned char* mem = nullptr;
	unsigned long size = 0;
	jpeg_mem_dest(&cinfo, &mem, &size);
	cinfo.image_width = kSide;
	cinfo.image_height = kSide;
	cinfo.input_components = 4;
	cinfo.in_color_space = JCS_EXT_RGBA;
	// The defaults are derived from the input colour space, which therefore has to be set before
	// this call.
	jpeg_set_defaults(&cinfo);
	jpeg_set_quality(&cinfo, 85, TRUE);
	jpeg_start_compress(&cinfo, TRUE);
	while (cinfo.next_scanline < cinfo.image_height) {
		JSAMPROW row = const_cast<uint8_t*>(&pic[cinfo.next_scanline * kSide * 4]);
		jpeg_write_scanlines(&cinfo, &row, 1);
	}
	jpeg_finish_compress(&cinfo);
	jpeg_destroy_compress(&cinfo);
	std::vector<uint8_t> out(mem, mem + size);
	free(mem);
	return out;
}

struct fixture_t {
	std::vector<uint8_t> pic;
	std::vector<uint8_t> tga;
	std::vector<uint8_t> jpg;
	fixture_t() {
		// Services start before the pictures are built, so a benchmark that has fetched the
		// fixture may call the readers.
		kuTestStartServices();
		pic = Picture();
		tga = RunLengthTGA(pic);
		jpg = JPEGFile(pic);
	}
};

const fixture_t& Fixture() {
	// Built once, on the first call. The benchmarks call this ahead of their loops, so making the
	// files is not timed.
	static fixture_t fixture;
	return fixture;
}

void DecodeOurs(const std::vector<uint8_t>& file) {
	uint8_t* pic = nullptr;
	int w = 0, h = 0;
	R_DecodeJPG("bench.jpg", file.data(), static_cast<int>(file.size()), &pic, &w, &h);
	benchmark::DoNotOptimize(pic);
	// The reader's buffer is released here, so its allocation and release count in the measured
	// time.
	R_StaticFree(pic);
}

// The plainest use of the library: its own memory source, RGBA straight out.
void DecodeBare(const std::vector<uint8_t>& file, std::vector<uint8_t>& out) {
	jpeg_decompress_struct cinfo;
	jpeg_error_mgr err;
	cinfo.err = jpeg_std_error(&err);
	jpeg_create_decompress(&cinfo);
	jpeg_mem_src(&cinfo, file.data(), file.size());
	jpeg_read_header(&cinfo, TRUE);
	// Must stand between reading the header, which picks a default output format, and starting the
	// decompression, which fixes it.
	cinfo.out_color_space = JCS_EXT_RGBA;
	jpeg_start_decompress(&cinfo);
	// The output size is known only after the start call. The vector is reused between calls, so
	// after the first decode of a file this resize allocates nothing.
	out.resize(static_cast<size_t>(cinfo.output_width) * cinfo.output_height * 4);
	// jpeg_read_scanlines advances output_scanline, which both ends the loop and selects the row
	// to write.
	while (cinfo.output_scanline < cinfo.output_height) {
		JSAMPROW row = &out[static_cast<size_t>(cinfo.output_scanline) * cinfo.output_width * 4];
		jpeg_read_scanlines(&cinfo, &row, 1);
	}
	jpeg_finish_decompress(&cinfo);
	jpeg_destroy_decompress(&cinfo);
	benchmark::DoNotOptimize(out.data());
}

void BM_LoadTGA_RunLength(benchmark::State& state) {
	const auto& file = Fixture().tga;
	for (auto _ : state) {
		uint8_t* pic = nullptr;
		int w = 0, h = 0;
		R_DecodeTGA("bench.tga", file.data(), static_cast<int>(file.size()), &pic, &w, &h);
		benchmark::DoNotOptimize(pic);
		R_StaticFree(pic);
	}
	// Counts the compressed bytes of the file, not the decoded pixels.
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}

void BM_LoadJPG(benchmark::State& state) {
	const auto& file = Fixture().jpg;
	for (auto _ : state) {
		DecodeOurs(file);
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}

void BM_BareJPEG(benchmark::State& state) {
	const auto& file = Fixture().jpg;
	std::vector<uint8_t> out;
	for (auto _ : state) {
		DecodeBare(file, out);
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}

void BM_JPGRatio(benchmark::State& state) {
	using clock = std::chrono::steady_clock;
	const auto& file = Fixture().jpg;
	std::vector<uint8_t> out;
	double ours = 0.0, bare = 0.0;
	// Decoding both ways within one iteration lets a drift in machine speed touch both sums alike.
	// t1 ends one span and starts the other.
	for (auto _ : state) {
		const auto t0 = clock::now();
		DecodeOurs(file);
		const auto t1 = clock::now();
		DecodeBare(file, out);
		const auto t2 = clock::now();
		ours += std::chrono::duration<double>(t1 - t0).count();
		bare += std::chrono::duration<double>(t2 - t1).count();
	}
	// A ratio of the summed times, above 1 when the reader is the faster: 2.0 s bare against 2.5 s
	// gives 0.8, short of the aim.
	state.counters["ratio"] = ours > 0.0 ? bare / ours : 0.0;
}

void BM_MipMapWithGamma(benchmark::State& state) {
	const auto& pic = Fixture().pic;
	for (auto _ : state) {
		uint8_t* out = R_MipMapWithGamma(pic.data(), kSide, kSide);
		benchmark::DoNotOptimize(out);
		R_StaticFree(out);
	}
	// One iteration is 1024 * 1024 / 1e6 = 1.048576 Mpixel, and kIsRate divides the total by the
	// elapsed time.
	state.counters["Mpix"] =
	    benchmark::Counter(static_cast<double>(state.iterations()) * kSide * kSide / 1e6, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_LoadTGA_RunLength);
BENCHMARK(BM_LoadJPG);
BENCHMARK(BM_BareJPEG);
BENCHMARK(BM_JPGRatio);
BENCHMARK(BM_MipMapWithGamma);

}  // namespace

// The key has to match the counter name that BM_JPGRatio sets.
const kuBenchAims benchAims("a bare libjpeg-turbo loop on the same file (ratio: its time / the reader's)",
                            {{"ratio", kuBenchAim::AtLeast(0.9)}});
