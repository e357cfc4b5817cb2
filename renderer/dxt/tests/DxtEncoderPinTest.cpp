// The high-quality encoders' exact output, pinned. Their searches may be made
// faster in any way that keeps the first best pair they find; these digests of
// every byte they write, taken from the plain exhaustive searches, prove that
// a faster search still writes the same blocks. Pictures: photographs,
// drawings, flat colours, hard alpha edges, normal maps and noise, sides 1 to
// 13 and a few larger.
//
// To write the fixture again (only ever from a search known to be the plain
// one): KU_WRITE_DXT_PINS=1 build/.../renderer_DxtEncoderPinTest

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "kulib/Heap.h"
#include "kulib/ParallelJobList.h"
#include "kulib/hashing/MD5.h"
#include "renderer/dxt/ColorSpace.h"
#include "renderer/dxt/DxtEncoder.h"
#include "renderer/dxt/DxtEncoderLocal.h"

namespace {

using image_t = std::vector<uint8_t>;
using encode_t = void (kuDxtEncoder::*)(const uint8_t*, uint8_t*, int, int);

const char* const kPinFile = "renderer/dxt/tests/data/hq-pins.txt";

image_t ReadAll(const std::string& path) {
	image_t data;
	if (FILE* f = fopen(path.c_str(), "rb")) {
		uint8_t buf[4096];
		size_t n;
		while ((n = fread(buf, 1, sizeof(buf), f)) > 0) {
			data.insert(data.end(), buf, buf + n);
		}
		fclose(f);
	}
	return data;
}

image_t Make(int w, int h, const std::function<void(int, int, uint8_t*)>& fn) {
	image_t img(static_cast<size_t>(w * h * 4));
	for (int y = 0; y < h; y++) {
		for (int x = 0; x < w; x++) {
			fn(x, y, &img[(y * w + x) * 4]);
		}
	}
	return img;
}

// A w x h window of a stored picture of the given width, from (x0, y0).
image_t Crop(const image_t& src, int srcWidth, int x0, int y0, int w, int h) {
	return Make(w, h, [&](int x, int y, uint8_t* p) { memcpy(p, &src[((y0 + y) * srcWidth + x0 + x) * 4], 4); });
}

struct picture_t {
	std::string name;
	int w, h;
	image_t pixels;
};

image_t Photo(const char* file, int width, int x0, int y0, int w, int h, bool alphaFromGreen) {
	image_t img = Crop(ReadAll(file), width, x0, y0, w, h);
	for (size_t i = 0; i < img.size(); i += 4) {
		img[i + 3] = alphaFromGreen ? img[i + 1] : 255;
	}
	return img;
}

// Lines and a filled disc on paper, with an anti-aliased edge.
image_t Drawing(int w, int h) {
	return Make(w, h, [&](int x, int y, uint8_t* p) {
		const float dx = x - w * 0.6f, dy = y - h * 0.4f;
		const float r = std::sqrt(dx * dx + dy * dy), edge = w * 0.3f;
		const float ink = r < edge ? 1.0f : (r < edge + 1.0f ? edge + 1.0f - r : 0.0f);
		const bool line = (x + 2 * y) % 7 == 0;
		p[0] = static_cast<uint8_t>(line ? 20 : 250 - 200 * ink);
		p[1] = static_cast<uint8_t>(line ? 30 : 245 - 120 * ink);
		p[2] = static_cast<uint8_t>(line ? 200 : 235 - 30 * ink);
		p[3] = 255;
	});
}

image_t Flat(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
	return Make(w, h, [&](int, int, uint8_t* p) {
		p[0] = r;
		p[1] = g;
		p[2] = b;
		p[3] = a;
	});
}

// Two colours split by a diagonal, alpha 0 on one side and 255 on the other.
image_t AlphaEdge(int w, int h) {
	return Make(w, h, [&](int x, int y, uint8_t* p) {
		const bool in = x * 3 > y * 2 + 1;
		p[0] = in ? 200 : 40;
		p[1] = in ? 60 : 180;
		p[2] = in ? 90 : 30;
		p[3] = in ? 255 : 0;
	});
}

image_t NormalMap(int w, int h) {
	return Make(w, h, [&](int x, int y, uint8_t* p) {
		const float dx = 0.6f * std::cos(x * 0.7f) * std::cos(y * 0.4f);
		const float dy = -0.5f * std::sin(x * 0.5f) * std::sin(y * 0.9f);
		const float len = std::sqrt(dx * dx + dy * dy + 1.0f);
		p[0] = static_cast<uint8_t>((-dx / len + 1.0f) * 127.5f);
		p[1] = static_cast<uint8_t>((-dy / len + 1.0f) * 127.5f);
		p[2] = static_cast<uint8_t>((1.0f / len + 1.0f) * 127.5f);
		p[3] = 255;
	});
}

image_t Noise(int w, int h, unsigned seed) {
	std::mt19937 rng(seed);
	return Make(w, h, [&](int, int, uint8_t* p) {
		for (int c = 0; c < 4; c++) {
			p[c] = static_cast<uint8_t>(rng() & 255);
		}
	});
}

// Pictures every entry point takes. The renormalising searches walk every pair
// of their ranges without a minimum distance, by design far slower than the
// others: they take the small images and a few blocks of narrow range
// (`slow`), and the DXT5 one whole blocks of each kind of picture.
std::vector<picture_t> Pictures(bool slow, bool renormalizingDXT5 = false) {
	std::vector<picture_t> list;
	auto add = [&](std::string name, int w, int h, image_t px) { list.push_back({std::move(name), w, h, px}); };
	const int maxSide = slow || renormalizingDXT5 ? 3 : 13;
	for (int s = 1; s <= maxSide; s++) {
		add("rose", s, s, Photo("renderer/dxt/tests/data/rose.rgba", 70, 9, 5, s, s, false));
		add("granite", s, s, Photo("renderer/dxt/tests/data/granite.rgba", 64, 30, 17, s, s, true));
		add("drawing", s, s, Drawing(s, s));
		add("flat", s, s, Flat(s, s, 90, 140, 200, 255));
		add("alphaedge", s, s, AlphaEdge(s, s));
		add("normal", s, s, NormalMap(s, s));
	}
	add("black", 4, 4, Flat(4, 4, 0, 0, 0, 255));
	add("white", 8, 4, Flat(8, 4, 255, 255, 255, 255));
	if (slow && !renormalizingDXT5) {
		add("flat", 4, 4, Flat(4, 4, 90, 140, 200, 255));
		add("normal", 4, 4, NormalMap(4, 4));
		add("granite", 4, 4, Photo("renderer/dxt/tests/data/granite.rgba", 64, 30, 17, 4, 4, true));
		add("normal", 8, 8, NormalMap(8, 8));
		return list;
	}
	if (renormalizingDXT5) {
		// whole blocks of every kind of picture: this search is quick enough for them
		add("rose", 4, 4, Photo("renderer/dxt/tests/data/rose.rgba", 70, 40, 20, 4, 4, false));
		add("granite", 8, 4, Photo("renderer/dxt/tests/data/granite.rgba", 64, 30, 17, 8, 4, true));
		add("drawing", 4, 8, Drawing(4, 8));
		add("flat", 4, 4, Flat(4, 4, 90, 140, 200, 255));
		add("alphaedge", 4, 4, AlphaEdge(4, 4));
		add("normal", 4, 4, NormalMap(4, 4));
		add("normal", 8, 8, NormalMap(8, 8));
		add("noise", 4, 4, Noise(4, 4, 7));
		return list;
	}
	add("strip", 2, 8, Drawing(2, 8));
	add("noise", 4, 4, Noise(4, 4, 7));
	add("noise", 8, 4, Noise(8, 4, 11));
	add("noise", 8, 8, Noise(8, 8, 5));
	add("rose", 16, 16, Photo("renderer/dxt/tests/data/rose.rgba", 70, 40, 20, 16, 16, false));
	add("granite", 32, 32, Photo("renderer/dxt/tests/data/granite.rgba", 64, 0, 0, 32, 32, true));
	add("drawing", 24, 16, Drawing(24, 16));
	add("normal", 16, 32, NormalMap(16, 32));
	return list;
}

struct entry_t {
	const char* name;
	encode_t fn;
	bool coCgY;  // takes the picture converted to CoCg_Y, as the image cache hands it over
	bool slow;   // a renormalising search
	bool wide;   // a search with two widths of lanes (the colour and alpha searches, the renormalising DXT1 one)
};

const entry_t kEntries[] = {
    {"CompressImageDXT1HQ", &kuDxtEncoder::CompressImageDXT1HQ, false, false, true},
    {"CompressImageDXT5HQ", &kuDxtEncoder::CompressImageDXT5HQ, false, false, true},
    {"CompressImageCTX1HQ", &kuDxtEncoder::CompressImageCTX1HQ, false, false, false},
    {"CompressYCoCgDXT5HQ", &kuDxtEncoder::CompressYCoCgDXT5HQ, true, false, true},
    {"CompressYCoCgCTX1DXT5AHQ", &kuDxtEncoder::CompressYCoCgCTX1DXT5AHQ, true, false, true},
    {"CompressNormalMapDXT1HQ", &kuDxtEncoder::CompressNormalMapDXT1HQ, false, false, true},
    {"CompressNormalMapDXT5HQ", &kuDxtEncoder::CompressNormalMapDXT5HQ, false, false, true},
    {"CompressNormalMapDXN2HQ", &kuDxtEncoder::CompressNormalMapDXN2HQ, false, false, true},
    {"CompressNormalMapDXT1RenormalizeHQ", &kuDxtEncoder::CompressNormalMapDXT1RenormalizeHQ, false, true, true},
    {"CompressNormalMapDXT5RenormalizeHQ", &kuDxtEncoder::CompressNormalMapDXT5RenormalizeHQ, false, true, false},
};

std::string Hex(const uint8_t* b, size_t n) {
	std::string s;
	char buf[3];
	for (size_t i = 0; i < n; i++) {
		snprintf(buf, sizeof(buf), "%02x", b[i]);
		s += buf;
	}
	return s;
}

// What an entry point writes for a picture: byte count and MD5 of the bytes.
std::string Encode(const entry_t& e, const picture_t& pic) {
	image_t src = pic.pixels;
	if (e.coCgY) {
		kuColorSpace::ConvertRGBToCoCg_Y(src.data(), src.data(), pic.w, pic.h);
	}
	const int blocks = ((pic.w + 3) / 4) * ((pic.h + 3) / 4);
	std::vector<uint8_t> out(static_cast<size_t>(blocks * 16 + 64), 0xCD);
	kuDxtEncoder enc;
	(enc.*e.fn)(src.data(), out.data(), pic.w, pic.h);
	const size_t written = static_cast<size_t>(enc.outputCursor - out.data());
	MD5_CTX ctx;
	MD5_Init(&ctx);
	MD5_Update(&ctx, out.data(), written);
	uint8_t digest[16];
	MD5_Final(&ctx, digest);
	return std::to_string(written) + " " + Hex(digest, 16);
}

std::string Key(const entry_t& e, const picture_t& pic) {
	return std::string(e.name) + " " + pic.name + " " + std::to_string(pic.w) + "x" + std::to_string(pic.h);
}

std::map<std::string, std::string> ReadPins(const char* file) {
	std::map<std::string, std::string> pins;
	FILE* f = fopen(file, "r");
	if (f == nullptr) {
		return pins;
	}
	char line[512];
	while (fgets(line, sizeof(line), f) != nullptr) {
		std::string s(line);
		while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) {
			s.pop_back();
		}
		// "<entry> <picture> <w>x<h> = <bytes> <md5>"
		const size_t eq = s.find(" = ");
		if (s.empty() || s[0] == '#' || eq == std::string::npos) {
			continue;
		}
		pins[s.substr(0, eq)] = s.substr(eq + 3);
	}
	fclose(f);
	return pins;
}

struct case_t {
	const entry_t* entry;
	picture_t picture;
	std::string bytes;
};

// Most of the time goes into the searches themselves, so the cases are
// encoded on a few threads, each encoder on its own; pictures large enough
// to go to the job list stay on this thread, the job manager taking one
// caller at a time.
bool Alone(const case_t& c) {
	return (c.picture.w / 4) * (c.picture.h / 4) >= DXT_PARALLEL_BLOCKS;
}

void EncodeCases(std::vector<case_t>& cases) {
	std::atomic<size_t> next{0};
	auto work = [&] {
		for (size_t i = next++; i < cases.size(); i = next++) {
			if (!Alone(cases[i])) {
				cases[i].bytes = Encode(*cases[i].entry, cases[i].picture);
			}
		}
	};
	std::vector<std::thread> threads;
	for (int t = 0; t < 3; t++) {
		threads.emplace_back(work);
	}
	work();
	for (std::thread& t : threads) {
		t.join();
	}
	for (case_t& c : cases) {
		if (Alone(c)) {
			c.bytes = Encode(*c.entry, c.picture);
		}
	}
}

void WritePins(const char* file, const std::vector<case_t>& cases) {
	FILE* f = fopen(file, "w");
	ASSERT_NE(f, nullptr);
	fprintf(f, "# <entry point> <picture> <size> = <bytes written> <MD5 of them>\n");
	for (const case_t& c : cases) {
		fprintf(f, "%s = %s\n", Key(*c.entry, c.picture).c_str(), c.bytes.c_str());
	}
	fclose(f);
}

TEST(DxtEncoderPinTest, EveryHighQualityEntryPointWritesThePinnedBytes) {
	std::vector<case_t> cases;
	for (const entry_t& e : kEntries) {
		for (picture_t& pic : Pictures(e.slow, e.fn == &kuDxtEncoder::CompressNormalMapDXT5RenormalizeHQ)) {
			cases.push_back({&e, std::move(pic), {}});
		}
	}
	EncodeCases(cases);
	if (getenv("KU_WRITE_DXT_PINS") != nullptr) {
		WritePins(kPinFile, cases);
		GTEST_SKIP() << "wrote " << kPinFile;
	}
	const auto pins = ReadPins(kPinFile);
	ASSERT_FALSE(pins.empty()) << kPinFile;
	size_t checked = 0;
	for (case_t& c : cases) {
		const std::string key = Key(*c.entry, c.picture);
		const auto it = pins.find(key);
		ASSERT_NE(it, pins.end()) << "no pin for " << key;
		EXPECT_EQ(c.bytes, it->second) << key;
		checked++;
		// where a search takes eight lanes, its four must write the same
		if (c.entry->wide && kuDxtBlock::WideLanes()) {
			kuDxtBlock::testNarrowLanes = true;
			EXPECT_EQ(Encode(*c.entry, c.picture), it->second) << key << ", four lanes";
			kuDxtBlock::testNarrowLanes = false;
		}
	}
	EXPECT_EQ(checked, pins.size()) << "pins left unchecked";
}

// The generated pictures of tools/make_dxt_pictures.py, each kind of picture
// that makes the searches work in its own way: flat colours with hard edges,
// few colours, a drawn figure, an alpha cut-out, a photo-like texture, a
// gradient, normal maps of a smooth height field and of rough stone; the
// colour entry points take the colour pictures, the normal-map ones the normal
// maps. Digests taken from the searches before their bounds for these kinds.
// The noise picture is left to the benchmark: its full-range blocks take the
// searches far longer than a test should, and blocks of noise are pinned above.
const char* const kPicturePinFile = "renderer/dxt/tests/data/picture-pins.txt";
const char* const kColourKinds[] = {"flat", "logo", "icon", "figure", "cutout", "photo", "gradient"};
const char* const kNormalKinds[] = {"heightfield", "stone"};

// The whole 32 x 32 picture, and of the larger ones a band of 16 rows across
// the middle (of the 512 x 512 one, across its mosaic of crops): enough of
// their blocks, kept quick.
picture_t Generated(const std::string& kind, int side) {
	const std::string name = kind + "-" + std::to_string(side);
	const int stored = side == 512 ? 128 : side;
	const image_t pixels = ReadAll("renderer/dxt/tests/data/pictures/" + name + ".rgba");
	EXPECT_EQ(pixels.size(), static_cast<size_t>(stored * stored * 4)) << name;
	if (pixels.size() != static_cast<size_t>(stored * stored * 4)) {
		return {name, 0, 0, {}};
	}
	if (side == 32) {
		return {name, side, side, pixels};
	}
	return {name, stored, 16, Crop(pixels, stored, 0, stored / 2 - 8, stored, 16)};
}

TEST(DxtEncoderPinTest, GeneratedPicturesOfEveryKindGiveThePinnedBytes) {
	std::vector<case_t> cases;
	for (const entry_t& e : kEntries) {
		if (e.slow) {
			continue;
		}
		const bool normals = std::string(e.name).find("NormalMap") != std::string::npos;
		std::vector<const char*> kinds(normals ? std::begin(kNormalKinds) : std::begin(kColourKinds),
		                               normals ? std::end(kNormalKinds) : std::end(kColourKinds));
		for (const char* kind : kinds) {
			for (int side : {32, 128, 512}) {
				cases.push_back({&e, Generated(kind, side), {}});
			}
		}
	}
	EncodeCases(cases);
	if (getenv("KU_WRITE_DXT_PINS") != nullptr) {
		WritePins(kPicturePinFile, cases);
		GTEST_SKIP() << "wrote " << kPicturePinFile;
	}
	const auto pins = ReadPins(kPicturePinFile);
	ASSERT_FALSE(pins.empty()) << kPicturePinFile;
	for (const case_t& c : cases) {
		const std::string key = Key(*c.entry, c.picture);
		const auto it = pins.find(key);
		ASSERT_NE(it, pins.end()) << "no pin for " << key;
		EXPECT_EQ(c.bytes, it->second) << key;
	}
	EXPECT_EQ(cases.size(), pins.size()) << "pins left unchecked";
}

// The renormalising searches skip pairs by bounds and walk in their own
// order; what they keep must be what the plain walk keeps: the first pair, in
// the walk's order, of the least error, measured by the public error measures.
// Blocks of narrow range (so that the plain walk stays short), flat ones where
// many pairs tie, and for the DXT5 alpha ends spreads from one value to both
// extremes.
struct plainBlock_t {
	const char* name;
	std::function<void(int, uint8_t*)> pixel;  // pixel index, its four bytes
};

// a block's pixels from 16 x red, green, blue in hex
std::function<void(int, uint8_t*)> HexPixels(const char* hex) {
	return [hex](int i, uint8_t* p) {
		for (int c = 0; c < 3; c++) {
			unsigned v = 0;
			EXPECT_EQ(sscanf(hex + (i * 3 + c) * 2, "%2x", &v), 1);
			p[c] = static_cast<uint8_t>(v);
		}
	};
}

void ToNormals(const uint8_t* block, int normals[64]) {
	for (int i = 0; i < 64; i++) {
		normals[i] = block[i];
	}
}

// What the search lacks with the heap failing its allocation number `failing`
// (0: none): its table of bounds, its table of the box tree's end entries, or
// the levels of a batch of box trees (one tree at a time then).
std::string NoRoomFor(int failing) {
	static const char* const what[] = {"", ", no room for bounds", ", no room for ends", ", no room for a batch"};
	return what[failing];
}

// The renormalising DXT1 search of block, with the heap failing its allocation number failing (0: none),
// must give this error, pair and indices, on both its widths of lanes where the processor has the wider,
// from its seed and from the walk's first pair: its seed is mostly the best pair already, and only
// from a poor one must the bounds find it, so that a bound above the error of a pair it covers shows.
void ExpectRenormalizedDXT1Pair(const uint8_t* block, int failing, const std::string& name, int error, uint16_t large,
                                uint16_t small, uint32_t indices) {
	for (int run = 0; run < 4; run++) {
		const bool narrow = (run & 1) != 0, poorSeed = run >= 2;
		if (narrow && !kuDxtBlock::WideLanes()) {
			continue;
		}
		const std::string what = name + (narrow ? ", four lanes" : "") + (poorSeed ? ", from a poor seed" : "");
		kuDxtBlock::testNarrowLanes = narrow;
		kuDxtBlock::testPoorSeed = poorSeed;
		// the search keeps its room from the last block: without it, it allocates
		kuDxtBlock::ReleaseSearchRoom();
		Mem_TestFailAllocation(failing);
		uint8_t lowEnd[4] = {}, highEnd[4] = {};
		uint32_t got = 0;
		const int e = kuDxtEncoder::GetMinMaxNormalsDXT1HQ(block, lowEnd, highEnd, got, true);
		EXPECT_EQ(Mem_TestAllocationFailed(), failing != 0) << what;
		Mem_TestFailAllocation(0);
		kuDxtBlock::testNarrowLanes = false;
		kuDxtBlock::testPoorSeed = false;
		EXPECT_EQ(e, error) << what;
		EXPECT_EQ(kuDxtEncoder::PackRGB565(lowEnd), large) << what;
		EXPECT_EQ(kuDxtEncoder::PackRGB565(highEnd), small) << what;
		EXPECT_EQ(got, indices) << what;
	}
}

TEST(DxtEncoderPinTest, RenormalizingDXT1SearchKeepsThePairOfThePlainWalk) {
	std::mt19937 rng(41);
	const plainBlock_t blocks[] = {
	    {"flat at the zero component", [](int, uint8_t* p) { p[0] = p[1] = p[2] = 128; }},
	    {"flat off it",
	     [](int, uint8_t* p) {
		     p[0] = 131;
		     p[1] = 125;
		     p[2] = 136;
	     }},
	    {"gradient",
	     [](int i, uint8_t* p) {
		     p[0] = static_cast<uint8_t>(120 + i);
		     p[1] = static_cast<uint8_t>(132 - (i >> 1));
		     p[2] = 130;
	     }},
	    {"two normals in a checker",
	     [](int i, uint8_t* p) {
		     const bool odd = ((i & 3) + (i >> 2)) & 1;
		     p[0] = odd ? 120 : 136;
		     p[1] = odd ? 136 : 120;
		     p[2] = odd ? 134 : 122;
	     }},
	    {"noise",
	     [&](int, uint8_t* p) {
		     for (int c = 0; c < 3; c++) {
			     p[c] = static_cast<uint8_t>(120 + rng() % 17);
		     }
	     }},
	    // normals facing the viewer, whose blue hardly differs: the search leaves blue
	    // free in its outer bounds there, and green in the others (red and green just
	    // above 128 keep the plain walk short)
	    {"a bump facing the viewer",
	     [](int i, uint8_t* p) {
		     p[0] = static_cast<uint8_t>(128 + 2 * (i & 3));
		     p[1] = static_cast<uint8_t>(128 + (i >> 2));
		     p[2] = static_cast<uint8_t>(250 + (i & 1));
	     }},
	    {"two normals facing the viewer in a checker",
	     [](int i, uint8_t* p) {
		     const bool odd = ((i & 3) + (i >> 2)) & 1;
		     p[0] = odd ? 128 : 135;
		     p[1] = odd ? 131 : 128;
		     p[2] = 252;
	     }},
	    {"noise facing the viewer",
	     [&](int, uint8_t* p) {
		     p[0] = static_cast<uint8_t>(128 + rng() % 8);
		     p[1] = static_cast<uint8_t>(128 + rng() % 4);
		     p[2] = static_cast<uint8_t>(248 + rng() % 8);
	     }},
	    // one pixel just across the zero components from the rest, facing the viewer:
	    // the entries nearest it lie beyond the pole, where its cosine peaks at an
	    // end of the free channel's range and not where its derivative vanishes
	    {"one normal across the pole from the rest",
	     [&](int i, uint8_t* p) {
		     p[0] = static_cast<uint8_t>(i == 0 ? 127 : 136 + rng() % 8);
		     p[1] = static_cast<uint8_t>(i == 0 ? 128 : 120 + rng() % 4);
		     p[2] = static_cast<uint8_t>(i == 0 ? 255 : 250);
	     }},
	    // red flat, so that the best pair's reds are equal: there the search drops
	    // the boxes of the free channel's pairs that hold none in the larger-first
	    // order, with green left free (the first and the last, whose best pair has
	    // equal greens too, the larger blue first) or blue (facing the viewer)
	    {"flat red, green and blue in a grid",
	     [](int i, uint8_t* p) {
		     p[0] = 124;
		     p[1] = static_cast<uint8_t>(112 + 4 * (i & 3));
		     p[2] = static_cast<uint8_t>(110 + 4 * (i >> 2));
	     }},
	    {"flat red facing the viewer, two greens",
	     [](int i, uint8_t* p) {
		     p[0] = 133;
		     p[1] = static_cast<uint8_t>(127 + 6 * (i & 1));
		     p[2] = static_cast<uint8_t>(246 + 2 * (i >> 2));
	     }},
	    // facing the viewer with blue left free, the best pair's reds and greens
	    // equal: only blue orders its words, so the search must keep such pairs
	    // of other fields where it drops those whose greens come the wrong way
	    {"facing the viewer, the best pair's red and green equal",
	     HexPixels("8281fc8283f68780ff8381fb8483f88084fa8581fb8281fe8482f88382ff8580f68784f98783fd8584fd8381f88484ff")},
	    {"flat red and green, blue all over its range",
	     [](int i, uint8_t* p) {
		     p[0] = 132;
		     p[1] = 138;
		     p[2] = static_cast<uint8_t>((140 + 10 * i) & 255);
	     }},
	    // two normals across the pole, nearest the pair's own colours: the
	    // box tree's table of end entries and the outer bounds' cells, made once a
	    // block, must keep the case of a cosine that peaks at an end too
	    {"two normals across the pole nearest the pair's own colours",
	     HexPixels("7a7efe7f81fc8779f98879fa8878f98778f8877af9877af9887af9877afa877af9887af8887afa8779fa8879f8887af9")},
	};
	for (const plainBlock_t& b : blocks) {
		uint8_t block[64];
		for (int i = 0; i < 16; i++) {
			b.pixel(i, block + i * 4);
			block[i * 4 + 3] = static_cast<uint8_t>(rng() & 255);  // not in the normal
		}
		int normals[64];
		ToNormals(block, normals);
		int lo[3], hi[3];
		for (int c = 0; c < 3; c++) {
			int mn = 255, mx = 0;
			for (int i = 0; i < 16; i++) {
				mn = std::min(mn, static_cast<int>(block[i * 4 + c]));
				mx = std::max(mx, static_cast<int>(block[i * 4 + c]));
			}
			const int shift = c == 1 ? 2 : 3, top = c == 1 ? 61 : 29;
			lo[c] = std::max(0, (std::min(128, mn) >> shift) - 2);
			hi[c] = std::min(top, std::max(128, mx) >> shift) + 2;
		}
		// every pair of the six ranges, the larger word first, the first strictly better kept
		int best = INT_MAX;
		uint16_t bestLarge = 0, bestSmall = 0;
		for (int ar = lo[0]; ar <= hi[0]; ar++) {
			for (int br = hi[0]; br >= lo[0]; br--) {
				for (int ag = lo[1]; ag <= hi[1]; ag++) {
					for (int bg = hi[1]; bg >= lo[1]; bg--) {
						for (int ab = lo[2]; ab <= hi[2]; ab++) {
							for (int bb = hi[2]; bb >= lo[2]; bb--) {
								const uint16_t A = static_cast<uint16_t>((ar << 11) | (ag << 5) | ab);
								const uint16_t B = static_cast<uint16_t>((br << 11) | (bg << 5) | bb);
								const uint16_t large = std::max(A, B), small = std::min(A, B);
								uint32_t indices;
								const int e =
								    kuDxtEncoder::GetSquareNormalsDXT1Error(normals, large, small, best, indices);
								if (e < best) {
									best = e;
									bestLarge = large;
									bestSmall = small;
								}
							}
						}
					}
				}
			}
		}
		uint32_t plainIndices;
		kuDxtEncoder::GetSquareNormalsDXT1Error(normals, bestLarge, bestSmall, INT_MAX, plainIndices);
		// and the same when the heap has no room for each of its tables
		for (const int failing : {0, 1, 2, 3}) {
			ExpectRenormalizedDXT1Pair(block, failing, std::string(b.name) + NoRoomFor(failing), best, bestLarge,
			                           bestSmall, plainIndices);
		}
	}
}

// Wider blocks than the plain walk can afford, where the box tree goes deep:
// the search with its table of end entries must keep what it keeps measuring
// them in every box (the table's allocation failing), and both the pair recorded
// from that search. Smooth tilted patches; a table cell filled for the wrong
// range, or shared by two ranges, changes the pair of each.
TEST(DxtEncoderPinTest, RenormalizingDXT1SearchKeepsItsPairWithoutItsTableOfEnds) {
	struct wideBlock_t {
		const char* pixels;  // 16 x red, green, blue in hex
		int error;
		uint16_t large, small;
		uint32_t indices;
	};
	const wideBlock_t blocks[] = {
	    {"6160f76360f86660f86860f96164f86364f96664f96864fa6168f96368f96668fa6868fa616bf9636bfa666bfa686bfb", 572,
	     0x635f, 0x62df, 0x0000aaffu},
	    {"9e97f89d97f99c97f99c97f99ea4f59da4f59ca4f59ca4f69eb1f09db1f09cb1f19cb1f19ebee99dbeea9cbeea9cbeea", 79, 0x8cd5,
	     0x8c56, 0x00aaff55u},
	    {"6833e36a33e36b33e36d33e4683be86a3be96b3be96d3be96843ed6a43ed6b43ee6d43ee684bf16a4bf16b4bf26d4bf2", 258,
	     0x6a7d, 0x69db, 0x00aaff55u},
	    {"9578fc9178fd8e78fd8b78fe9578fc9178fd8e78fd8b78fe9577fc9177fd8e77fd8b77fe9577fc9177fd8e77fd8b77fe", 128,
	     0x93de, 0x83db, 0xe8e8e8e8u},
	    // red at its two extremes: the best pair's red fields lie at the first and
	    // the last of the search's range, so a bound over every pair of red fields
	    // at once that leaves out the range's first or last byte drops it
	    {"047ef4057ff7077eed057cf3067bf4037efd0480f8067cf4057ff7067ff2057dfc077ff0057dfa077ff5037cfd037cf4", 104,
	     0x03ff, 0x03fe, 0x4846e359u},
	    {"e957c2ff7fe6eb54c0ff7eeae858c2ff7ce7e757c0ff7de9e958bdff7be5ea56c0ff80e7eb56c2ff7be8ea54c0ff7ce5", 208,
	     0xfbfc, 0xfa79, 0x11111111u},
	    // two normals in a checker, half the pixels on a third of the pair: a bound
	    // over a larger red field's smaller ones must let that third take red bytes
	    // up to the larger's own
	    {"2d9ac554c1ec2d99c454c2ec2d99c554c2ed2d99c455c2ec2d99c555c1ed2d9ac454c2ec2c99c454c1ec2d99c455c2ed", 62, 0x663d,
	     0x5474, 0x99999999u},
	};
	for (const wideBlock_t& b : blocks) {
		uint8_t block[64];
		for (int i = 0; i < 16; i++) {
			for (int c = 0; c < 3; c++) {
				unsigned v = 0;
				ASSERT_EQ(sscanf(b.pixels + (i * 3 + c) * 2, "%2x", &v), 1);
				block[i * 4 + c] = static_cast<uint8_t>(v);
			}
			block[i * 4 + 3] = 255;
		}
		for (const int failing : {0, 2, 3}) {
			ExpectRenormalizedDXT1Pair(block, failing, std::string(b.pixels).substr(0, 12) + NoRoomFor(failing),
			                           b.error, b.large, b.small, b.indices);
		}
	}
}

TEST(DxtEncoderPinTest, RenormalizingDXT5SearchKeepsThePairsOfThePlainWalks) {
	std::mt19937 rng(43);
	const plainBlock_t blocks[] = {
	    {"x at both extremes", [](int i, uint8_t* p) { p[0] = (i * 7) & 4 ? 0 : 255; }},
	    {"one x", [](int, uint8_t* p) { p[0] = 77; }},
	    {"x anywhere", [&](int, uint8_t* p) { p[0] = static_cast<uint8_t>(rng() & 255); }},
	    {"a cluster and one far off",
	     [&](int i, uint8_t* p) { p[0] = static_cast<uint8_t>(i == 5 ? 20 : 200 + i % 11); }},
	    {"a ramp", [](int i, uint8_t* p) { p[0] = static_cast<uint8_t>(60 + 9 * i); }},
	};
	for (const plainBlock_t& b : blocks) {
		uint8_t block[64];
		for (int i = 0; i < 16; i++) {
			uint8_t* p = block + i * 4;
			b.pixel(i, p);
			p[1] = static_cast<uint8_t>(110 + rng() % 30);
			p[2] = static_cast<uint8_t>(200 + rng() % 40);
			// as the encoder hands it over: x in alpha, red cleared but for the first pixel
			p[3] = p[0];
			p[0] = i == 0 ? p[0] : 0;
		}
		int normals[64];
		ToNormals(block, normals);
		int mnG = 255, mxG = 0, mnB = 255, mxB = 0;
		for (int i = 0; i < 16; i++) {
			mnG = std::min(mnG, normals[i * 4 + 1]);
			mxG = std::max(mxG, normals[i * 4 + 1]);
			mnB = std::min(mnB, normals[i * 4 + 2]);
			mxB = std::max(mxB, normals[i * 4 + 2]);
		}
		int best = INT_MAX;
		uint16_t bestLarge = 0, bestSmall = 0;
		for (int ag = std::max(0, (mnG >> 2) - 1); ag <= std::min(62, mxG >> 2) + 1; ag++) {
			for (int bg = std::min(62, mxG >> 2) + 1; bg >= std::max(0, (mnG >> 2) - 1); bg--) {
				for (int ab = std::max(0, (mnB >> 3) - 1); ab <= std::min(31, (mxB >> 3) + 1); ab++) {
					for (int bb = std::min(31, (mxB >> 3) + 1); bb >= std::max(0, (mnB >> 3) - 1); bb--) {
						const uint16_t A = static_cast<uint16_t>((ag << 5) | ab),
						               B = static_cast<uint16_t>((bg << 5) | bb);
						const uint16_t large = std::max(A, B), small = std::min(A, B);
						uint32_t indices;
						const int e = kuDxtEncoder::GetSquareNormalsDXT1Error(normals, large, small, best, indices);
						if (e < best) {
							best = e;
							bestLarge = large;
							bestSmall = small;
						}
					}
				}
			}
		}
		uint8_t maxPlain[4], minPlain[4];
		kuDxtEncoder::ExpandRGB565(bestLarge, maxPlain);
		kuDxtEncoder::ExpandRGB565(bestSmall, minPlain);
		// every alpha pair in both orders for those colours
		best = INT_MAX;
		uint32_t plainColorIndices = 0;
		uint8_t plainAlphaIndices[6] = {}, hiPlain = 0, loPlain = 0;
		for (int j = 0; j < 256; j++) {
			for (int n = 255; n >= 0; n--) {
				for (int order = 0; order < 2; order++) {
					maxPlain[3] = static_cast<uint8_t>(order == 0 ? j : n);
					minPlain[3] = static_cast<uint8_t>(order == 0 ? n : j);
					uint32_t ci;
					uint8_t ai[6];
					const int e = kuDxtEncoder::GetSquareNormalsDXT5Error(normals, minPlain, maxPlain, best, ci, ai);
					if (e < best) {
						best = e;
						hiPlain = maxPlain[3];
						loPlain = minPlain[3];
						plainColorIndices = ci;
						memcpy(plainAlphaIndices, ai, 6);
					}
				}
			}
		}
		uint8_t minNormal[4], maxNormal[4], alphaIndices[6];
		uint32_t colorIndices;
		EXPECT_EQ(kuDxtEncoder::GetMinMaxNormalsDXT5HQFast(block, minNormal, maxNormal, colorIndices, alphaIndices),
		          best)
		    << b.name;
		EXPECT_EQ(kuDxtEncoder::PackRGB565(maxNormal), bestLarge) << b.name;
		EXPECT_EQ(kuDxtEncoder::PackRGB565(minNormal), bestSmall) << b.name;
		EXPECT_EQ(maxNormal[3], hiPlain) << b.name;
		EXPECT_EQ(minNormal[3], loPlain) << b.name;
		EXPECT_EQ(colorIndices, plainColorIndices) << b.name;
		EXPECT_EQ(memcmp(alphaIndices, plainAlphaIndices, 6), 0) << b.name;
	}
}

// The alpha search's pair against the plain walk: every pair a <= b
// of its range, each in both palette modes, the first strictly better kept,
// measured by GetSquareAlphaError. Blocks where many pairs tie (one value, the
// extremes), few values, and values anywhere.
TEST(DxtEncoderPinTest, AlphaSearchKeepsThePairOfThePlainWalk) {
	std::mt19937 rng(47);
	const plainBlock_t blocks[] = {
	    {"one value", [](int, uint8_t* p) { p[3] = p[0] = 255; }},
	    {"black", [](int, uint8_t* p) { p[3] = p[0] = 0; }},
	    {"the extremes", [](int i, uint8_t* p) { p[3] = p[0] = (i * 5) & 4 ? 0 : 255; }},
	    {"two values", [](int i, uint8_t* p) { p[3] = p[0] = i < 5 ? 90 : 130; }},
	    {"three values", [](int i, uint8_t* p) { p[3] = p[0] = static_cast<uint8_t>(40 + 60 * (i % 3)); }},
	    {"a narrow spread", [&](int, uint8_t* p) { p[3] = p[0] = static_cast<uint8_t>(120 + rng() % 12); }},
	    {"a wide spread", [&](int, uint8_t* p) { p[3] = p[0] = static_cast<uint8_t>(30 + rng() % 180); }},
	    {"anywhere", [&](int, uint8_t* p) { p[3] = p[0] = static_cast<uint8_t>(rng() & 255); }},
	    {"near both ends",
	     [&](int i, uint8_t* p) { p[3] = p[0] = static_cast<uint8_t>(i & 1 ? rng() % 20 : 240 + rng() % 16); }},
	    // smooth ramps and height fields (a normal map's channels), and spreads whose least errors fall
	    // in each range the search measures its sums in
	    {"a smooth ramp", [](int i, uint8_t* p) { p[3] = p[0] = static_cast<uint8_t>(60 + 7 * i); }},
	    {"a gentle ramp", [](int i, uint8_t* p) { p[3] = p[0] = static_cast<uint8_t>(100 + i); }},
	    {"a height field's slope",
	     [](int i, uint8_t* p) {
		     const int x = i & 3, y = i >> 2;
		     p[3] = p[0] = static_cast<uint8_t>(128 + 13 * x - 6 * y + x * y - x * x);
	     }},
	    {"a rough height field", [&](int, uint8_t* p) { p[3] = p[0] = static_cast<uint8_t>(27 + rng() % 200); }},
	    {"a spread of 40", [&](int, uint8_t* p) { p[3] = p[0] = static_cast<uint8_t>(90 + rng() % 40); }},
	    {"a spread of 90", [&](int, uint8_t* p) { p[3] = p[0] = static_cast<uint8_t>(70 + rng() % 90); }},
	    {"a spread of 140", [&](int, uint8_t* p) { p[3] = p[0] = static_cast<uint8_t>(50 + rng() % 140); }},
	    {"two clusters far apart",
	     [&](int i, uint8_t* p) { p[3] = p[0] = static_cast<uint8_t>(i < 8 ? 30 + rng() % 6 : 200 + rng() % 6); }},
	    {"one middle value", [](int, uint8_t* p) { p[3] = p[0] = 100; }},
	    {"one low value", [](int, uint8_t* p) { p[3] = p[0] = 17; }},
	    {"sixteen even steps", [](int i, uint8_t* p) { p[3] = p[0] = static_cast<uint8_t>(17 * i); }},
	    {"six levels", [](int i, uint8_t* p) { p[3] = p[0] = static_cast<uint8_t>(50 + 31 * (i % 6)); }},
	    {"the ends and a middle",
	     [&](int i, uint8_t* p) {
		     p[3] = p[0] = static_cast<uint8_t>(i % 3 == 0 ? 0 : i % 3 == 1 ? 255 : 100 + rng() % 50);
	     }},
	    // six-value pairs of no error in many boxes of one register, which the search measures together:
	    // the walk's first of them must still win
	    {"the ends and one value",
	     [](int i, uint8_t* p) {
		     p[3] = p[0] = static_cast<uint8_t>(i % 3 == 0 ? 0 : i % 3 == 1 ? 255 : 100);
	     }},
	    {"the ends and two values",
	     [](int i, uint8_t* p) {
		     p[3] = p[0] = static_cast<uint8_t>(i % 4 == 0 ? 0 : i % 4 == 1 ? 255 : 60 * (i % 4));
	     }},
	    {"near the ends and two values",
	     [](int i, uint8_t* p) {
		     const int levels[4] = {3, 251, 90, 150};
		     p[3] = p[0] = static_cast<uint8_t>(levels[i % 4]);
	     }},
	};
	for (const plainBlock_t& b : blocks) {
		uint8_t block[64] = {};
		for (int i = 0; i < 16; i++) {
			b.pixel(i, block + i * 4);
		}
		for (const int channel : {0, 3}) {
			int mn = 255, mx = 0;
			for (int i = 0; i < 16; i++) {
				mn = std::min(mn, static_cast<int>(block[i * 4 + channel]));
				mx = std::max(mx, static_cast<int>(block[i * 4 + channel]));
			}
			const int lo = mn < 32 ? 0 : mn - 32, hi = mx < 224 ? mx + 32 : 255;
			int best = INT_MAX, bestLow = -1, bestHigh = -1;
			for (int a = lo; a <= hi; a++) {
				for (int bb = hi; bb >= a; bb--) {
					for (const bool six : {true, false}) {
						const int e =
						    kuDxtEncoder::GetSquareAlphaError(block, channel, static_cast<uint8_t>(six ? a : bb),
						                                      static_cast<uint8_t>(six ? bb : a), best);
						if (e < best) {
							best = e;
							bestLow = a;
							bestHigh = bb;
						}
					}
				}
			}
			// on both widths of lanes where the processor has the wider
			for (const bool narrow : {false, true}) {
				kuDxtBlock::testNarrowLanes = narrow;
				uint8_t lowEnd[4] = {}, highEnd[4] = {};
				const std::string what =
				    std::string(b.name) + ", channel " + std::to_string(channel) + (narrow ? ", four lanes" : "");
				EXPECT_EQ(kuDxtEncoder::GetMinMaxAlphaHQ(block, channel, lowEnd, highEnd), best) << what;
				EXPECT_EQ(lowEnd[channel], bestLow) << what;
				EXPECT_EQ(highEnd[channel], bestHigh) << what;
				kuDxtBlock::testNarrowLanes = false;
			}
		}
	}
}

// The plain walk of the alpha search (as above): its least error and pair.
int PlainAlphaWalk(const uint8_t* block, int channel, int& bestLow, int& bestHigh) {
	int mn = 255, mx = 0;
	for (int i = 0; i < 16; i++) {
		mn = std::min(mn, static_cast<int>(block[i * 4 + channel]));
		mx = std::max(mx, static_cast<int>(block[i * 4 + channel]));
	}
	const int lo = mn < 32 ? 0 : mn - 32, hi = mx < 224 ? mx + 32 : 255;
	int best = INT_MAX;
	for (int a = lo; a <= hi; a++) {
		for (int b = hi; b >= a; b--) {
			for (const bool six : {true, false}) {
				const int e = kuDxtEncoder::GetSquareAlphaError(block, channel, static_cast<uint8_t>(six ? a : b),
				                                                static_cast<uint8_t>(six ? b : a), best);
				if (e < best) {
					best = e;
					bestLow = a;
					bestHigh = b;
				}
			}
		}
	}
	return best;
}

// Rough blocks of wide spreads, as a normal map's height field gives, where
// many pairs come within a few units of the least error: the search's sums in
// bytes (each distance over a power of two) must pass over no pair the walk
// would take, the nearest misses included.
TEST(DxtEncoderPinTest, AlphaSearchKeepsThePairOfThePlainWalkOnRoughBlocks) {
	std::mt19937 rng(233);
	for (int n = 0; n < 120; n++) {
		const int spread = 60 + n % 40 * 5, base = static_cast<int>(rng() % (256 - spread));
		uint8_t block[64] = {};
		for (int i = 0; i < 16; i++) {
			block[i * 4] = static_cast<uint8_t>(base + rng() % spread);
		}
		int bestLow = -1, bestHigh = -1;
		const int best = PlainAlphaWalk(block, 0, bestLow, bestHigh);
		for (const bool narrow : {false, true}) {
			kuDxtBlock::testNarrowLanes = narrow;
			uint8_t lowEnd[4] = {}, highEnd[4] = {};
			const std::string what = "spread " + std::to_string(spread) + (narrow ? ", four lanes" : "");
			EXPECT_EQ(kuDxtEncoder::GetMinMaxAlphaHQ(block, 0, lowEnd, highEnd), best) << what;
			EXPECT_EQ(lowEnd[0], bestLow) << what;
			EXPECT_EQ(highEnd[0], bestHigh) << what;
			kuDxtBlock::testNarrowLanes = false;
		}
	}
}

// Full-range blocks, as noise gives: values spread over 0 .. 255, some with
// both ends held, where the walk's range is every pair and the seed lies far
// from the least error, so the limit falls late in the walk.
TEST(DxtEncoderPinTest, AlphaSearchKeepsThePairOfThePlainWalkOnFullRangeBlocks) {
	std::mt19937 rng(2027);
	for (int n = 0; n < 40; n++) {
		uint8_t block[64] = {};
		for (int i = 0; i < 16; i++) {
			block[i * 4 + 3] = static_cast<uint8_t>(rng() & 255);
		}
		if (n % 4 == 1) {
			block[3] = 0;
			block[63] = 255;
		} else if (n % 4 == 2) {
			block[3 + 4 * static_cast<int>(rng() % 16)] = 255;
		}
		int bestLow = -1, bestHigh = -1;
		const int best = PlainAlphaWalk(block, 3, bestLow, bestHigh);
		for (const bool narrow : {false, true}) {
			kuDxtBlock::testNarrowLanes = narrow;
			uint8_t lowEnd[4] = {}, highEnd[4] = {};
			const std::string what = "block " + std::to_string(n) + (narrow ? ", four lanes" : "");
			EXPECT_EQ(kuDxtEncoder::GetMinMaxAlphaHQ(block, 3, lowEnd, highEnd), best) << what;
			EXPECT_EQ(lowEnd[3], bestLow) << what;
			EXPECT_EQ(highEnd[3], bestHigh) << what;
			kuDxtBlock::testNarrowLanes = false;
		}
	}
}

// The colour search's pair on blocks of one to four colours against the
// plain walk of every pair of its ranges (fields of A ascending, B's
// descending, channel by channel), the first strictly better kept, measured by
// GetSquareColorsError: with both orders, or the larger word first. Colours a
// few fields apart, so that the plain walk stays short; both palette modes,
// equal words, and pairs that tie; and four colours at the corners of a
// tetrahedron, which no pair fits well (the solver takes four colours only so).
// The plain walk of GetMinMaxColorsHQ over a block: every pair in its order,
// measured by the public error measure; the first of the least error wins.
struct plainPair_t {
	int error = INT_MAX;
	uint16_t low = 0, high = 0;
};

plainPair_t PlainColourWalk(const uint8_t* block, bool fourOnly) {
	const int shifts[3] = {3, 2, 3}, tops[3] = {31, 63, 31};
	int lo[3], hi[3], dist[3];
	for (int c = 0; c < 3; c++) {
		int mn = 255, mx = 0;
		for (int p = 0; p < 16; p++) {
			mn = std::min(mn, block[p * 4 + c] >> shifts[c]);
			mx = std::max(mx, block[p * 4 + c] >> shifts[c]);
		}
		lo[c] = mn > 0 ? mn - 1 : 0;
		hi[c] = mx >= tops[c] ? tops[c] : mx + 1;
		const int d = mx - mn;
		dist[c] = d <= 3 ? 0 : (d <= 7 ? 1 : (d <= 15 ? d / 2 : 3 * d / 4));
	}
	plainPair_t best;
	int a[3], b[3];
	std::function<void(int)> walk = [&](int c) {
		if (c == 3) {
			const uint16_t A = static_cast<uint16_t>(a[0] << 11 | a[1] << 5 | a[2]);
			const uint16_t B = static_cast<uint16_t>(b[0] << 11 | b[1] << 5 | b[2]);
			if (fourOnly) {
				const uint16_t L = std::max(A, B), S = std::min(A, B);
				const int e = kuDxtEncoder::GetSquareColorsError(block, L, S, best.error);
				if (e < best.error) {
					best = {e, L, S};
				}
				return;
			}
			for (const bool bFirst : {true, false}) {
				const int e = kuDxtEncoder::GetSquareColorsError(block, bFirst ? B : A, bFirst ? A : B, best.error);
				if (e < best.error) {
					best = {e, A, B};
				}
			}
			return;
		}
		for (a[c] = lo[c]; a[c] <= hi[c]; a[c]++) {
			for (b[c] = hi[c]; b[c] >= lo[c]; b[c]--) {
				if (std::abs(a[c] - b[c]) >= dist[c]) {
					walk(c + 1);
				}
			}
		}
	};
	walk(0);
	return best;
}

// The search of GetMinMaxColorsHQ keeps the plain walk's pair on both widths of lanes, from its seed and from none.
void ExpectThePlainWalksPairEveryWay(const uint8_t* block, bool fourOnly, const plainPair_t& best,
                                     const std::string& what) {
	for (int way = 0; way < 4; way++) {
		const bool narrow = (way & 1) != 0, poorSeed = way >= 2;
		if (narrow && !kuDxtBlock::WideLanes()) {
			continue;
		}
		kuDxtBlock::testNarrowLanes = narrow;
		kuDxtBlock::testPoorSeed = poorSeed;
		uint8_t lowEnd[4] = {}, highEnd[4] = {};
		const int e = kuDxtEncoder::GetMinMaxColorsHQ(block, lowEnd, highEnd, fourOnly);
		kuDxtBlock::testNarrowLanes = false;
		kuDxtBlock::testPoorSeed = false;
		const std::string how = what + (narrow ? ", four lanes" : "") + (poorSeed ? ", from no seed" : "");
		EXPECT_EQ(e, best.error) << how;
		EXPECT_EQ(kuDxtEncoder::PackRGB565(lowEnd), best.low) << how;
		EXPECT_EQ(kuDxtEncoder::PackRGB565(highEnd), best.high) << how;
	}
}

TEST(DxtEncoderPinTest, FewColourSearchKeepsThePairOfThePlainWalk) {
	std::mt19937 rng(53);
	auto near = [&](int base, int spread) { return static_cast<uint8_t>(base + static_cast<int>(rng() % spread)); };
	for (int run = 0; run < 28; run++) {
		const bool corners = run >= 24;
		const int n = corners ? 4 : 1 + run % 3, spread = run < 12 ? 12 : 24;
		uint8_t colours[4][3];
		const int base[3] = {static_cast<int>(rng() % 200), static_cast<int>(rng() % 200),
		                     static_cast<int>(rng() % 200)};
		for (int i = 0; i < n; i++) {
			for (int c = 0; c < 3; c++) {
				// corners: (0, 0, 0), (1, 1, 0), (1, 0, 1) and (0, 1, 1) times 40, a little apart
				colours[i][c] = corners
				                    ? static_cast<uint8_t>(std::min(base[c], 180) + ((i == c + 1 || i == 0 ? 0 : 40)) +
				                                           static_cast<int>(rng() % 4))
				                    : near(base[c], spread);
			}
		}
		uint8_t block[64];
		for (int p = 0; p < 16; p++) {
			const int i = (p * 7 + run) % n;
			memcpy(block + p * 4, colours[i], 3);
			block[p * 4 + 3] = 255;
		}
		for (const bool fourOnly : {false, true}) {
			const plainPair_t best = PlainColourWalk(block, fourOnly);
			uint8_t lowEnd[4] = {}, highEnd[4] = {};
			const std::string what =
			    std::to_string(n) + " colours, run " + std::to_string(run) + (fourOnly ? ", four colours only" : "");
			EXPECT_EQ(kuDxtEncoder::GetMinMaxColorsHQ(block, lowEnd, highEnd, fourOnly), best.error) << what;
			EXPECT_EQ(kuDxtEncoder::PackRGB565(lowEnd), best.low) << what;
			EXPECT_EQ(kuDxtEncoder::PackRGB565(highEnd), best.high) << what;
			if (corners) {
				EXPECT_GT(best.error, 4096) << what << ": a block the walk would take";
			}
		}
	}
}

// Few colours that share a channel's byte or lie a byte apart in it, with
// counts far from even, and a block and its mirror image in the channels: the
// solver passes over assignments by the scatter of colours sharing an entry and
// measures one of each mirrored pair of assignments, and must still keep the
// walk's pair.
TEST(DxtEncoderPinTest, FewColourSearchKeepsThePairOfThePlainWalkOnSharedBytes) {
	struct fewCase_t {
		const char* name;
		int n;
		uint8_t colours[3][3];
		int counts[3];
	};
	const fewCase_t cases[] = {
	    {"two colours a green byte apart", 2, {{90, 140, 60}, {90, 141, 60}}, {15, 1}},
	    {"two colours of one red", 2, {{120, 30, 200}, {120, 52, 181}}, {8, 8}},
	    {"two colours, one channel across its range", 2, {{10, 0, 77}, {10, 255, 77}}, {11, 5}},
	    {"two colours a byte apart in every channel", 2, {{64, 64, 64}, {65, 65, 65}}, {9, 7}},
	    {"three colours, two a blue byte apart", 3, {{40, 90, 141}, {40, 90, 140}, {70, 120, 170}}, {14, 1, 1}},
	    {"three colours evenly on a line", 3, {{30, 60, 90}, {45, 75, 105}, {60, 90, 120}}, {5, 6, 5}},
	    {"three colours, two of one green", 3, {{200, 17, 33}, {180, 17, 50}, {190, 40, 41}}, {4, 4, 8}},
	    {"three colours mirrored", 3, {{60, 90, 120}, {45, 75, 105}, {30, 60, 90}}, {5, 6, 5}},
	};
	for (const fewCase_t& k : cases) {
		uint8_t block[64];
		for (int p = 0, i = 0, left = k.counts[0]; p < 16; p++, left--) {
			if (left == 0) {
				left = k.counts[++i];
			}
			memcpy(block + p * 4, k.colours[i], 3);
			block[p * 4 + 3] = 255;
		}
		for (const bool fourOnly : {false, true}) {
			const plainPair_t best = PlainColourWalk(block, fourOnly);
			uint8_t lowEnd[4] = {}, highEnd[4] = {};
			const std::string what = std::string(k.name) + (fourOnly ? ", four colours only" : "");
			EXPECT_EQ(kuDxtEncoder::GetMinMaxColorsHQ(block, lowEnd, highEnd, fourOnly), best.error) << what;
			EXPECT_EQ(kuDxtEncoder::PackRGB565(lowEnd), best.low) << what;
			EXPECT_EQ(kuDxtEncoder::PackRGB565(highEnd), best.high) << what;
		}
	}
}

// Blocks of sixteen colours scattered far from any pair go to a search over
// boxes of pairs, which must keep the plain walk's pair on both widths of lanes,
// and from no seed at all as well as from its own. Ranges kept narrow enough
// for the plain walk; some colours repeated, so that pairs tie.
TEST(DxtEncoderPinTest, ManyColourSearchKeepsThePairOfThePlainWalk) {
	std::mt19937 rng(71);
	for (int run = 0; run < 8; run++) {
		const int spread = run < 4 ? 96 : 72, distinct = run % 4 == 3 ? 9 : 16;
		uint8_t colours[16][3];
		const int base[3] = {static_cast<int>(rng() % (256 - spread)), static_cast<int>(rng() % (256 - spread)),
		                     static_cast<int>(rng() % (256 - spread))};
		for (int i = 0; i < distinct; i++) {
			for (int c = 0; c < 3; c++) {
				colours[i][c] = static_cast<uint8_t>(base[c] + static_cast<int>(rng() % spread));
			}
		}
		uint8_t block[64];
		for (int p = 0; p < 16; p++) {
			memcpy(block + p * 4, colours[p % distinct], 3);
			block[p * 4 + 3] = 255;
		}
		for (const bool fourOnly : {false, true}) {
			const plainPair_t best = PlainColourWalk(block, fourOnly);
			const std::string what = "run " + std::to_string(run) + (fourOnly ? ", four colours only" : "");
			EXPECT_GE(best.error, 4096) << what << ": a block the walk would take";
			ExpectThePlainWalksPairEveryWay(block, fourOnly, best, what);
		}
	}
}

// Scattered colours crowded near white or black in every channel, the box
// search's weighted sums of squared entries at their largest near white
// (where floats no longer hold them whole, so the lane pass's least is taken
// its rounding's most lower) and smallest near black: both must keep the plain
// walk's pair.
TEST(DxtEncoderPinTest, ManyColourSearchKeepsThePairOfThePlainWalkNearWhiteAndBlack) {
	std::mt19937 rng(113);
	const struct {
		const char* name;
		int base, spread;
	} cases[] = {{"near white", 159, 97}, {"near white, narrow", 183, 73}, {"near black", 0, 96}};
	for (int run = 0; run < 12; run++) {
		const auto& k = cases[run % 3];
		uint8_t block[64];
		for (int p = 0; p < 16; p++) {
			for (int c = 0; c < 3; c++) {
				block[p * 4 + c] = static_cast<uint8_t>(k.base + static_cast<int>(rng() % k.spread));
			}
			block[p * 4 + 3] = 255;
		}
		for (const bool fourOnly : {false, true}) {
			const plainPair_t best = PlainColourWalk(block, fourOnly);
			const std::string what =
			    std::string(k.name) + ", run " + std::to_string(run) + (fourOnly ? ", four colours only" : "");
			EXPECT_GE(best.error, 4096) << what << ": a block the walk would take";
			ExpectThePlainWalksPairEveryWay(block, fourOnly, best, what);
		}
	}
}

// Three clusters of noisy colours evenly spaced on a line, where the
// three-colour palette (its ends and midpoint on the clusters) serves the
// walk's best over the four-colour one's thirds: the box search's pass over
// that palette must keep the plain walk's pair.
TEST(DxtEncoderPinTest, ManyColourSearchKeepsTheThreeColourPairOfThePlainWalk) {
	std::mt19937 rng(131);
	for (int run = 0; run < 6; run++) {
		const int low[3] = {static_cast<int>(rng() % 48), static_cast<int>(rng() % 48), static_cast<int>(rng() % 48)};
		const int span = 160 + 8 * run, noise = 22 + 2 * (run % 3);
		uint8_t block[64];
		for (int p = 0; p < 16; p++) {
			const int cluster = static_cast<int>(rng() % 3);
			for (int c = 0; c < 3; c++) {
				const int v = low[c] + cluster * span / 2 + static_cast<int>(rng() % (2 * noise + 1)) - noise;
				block[p * 4 + c] = static_cast<uint8_t>(std::clamp(v, 0, 255));
			}
			block[p * 4 + 3] = 255;
		}
		const plainPair_t best = PlainColourWalk(block, false);
		const std::string what = "run " + std::to_string(run);
		EXPECT_GE(best.error, 4096) << what << ": a block the walk would take";
		const uint16_t large = std::max(best.low, best.high), small = std::min(best.low, best.high);
		EXPECT_LT(kuDxtEncoder::GetSquareColorsError(block, small, large, INT_MAX),
		          kuDxtEncoder::GetSquareColorsError(block, large, small, INT_MAX))
		    << what << ": the three-colour palette serves";
		ExpectThePlainWalksPairEveryWay(block, false, best, what);
	}
}

// Noise of full range in every channel, the benchmark's slowest kind, where
// thousands of pairs lie within a few per cent of the best: the box search must
// still keep the plain walk's pair, on both widths of lanes and from no seed.
// Sixteen colours with the larger word first, and eight colours each twice, so
// that pairs tie, with both palettes (each case's plain walk takes seconds in
// the sanitizer build).
TEST(DxtEncoderPinTest, FullRangeNoiseKeepsThePairOfThePlainWalk) {
	std::mt19937 rng(97);
	const struct {
		int distinct;
		bool fourOnly;
	} cases[] = {{16, true}, {8, false}};
	for (const auto& n : cases) {
		uint8_t block[64];
		for (int p = 0; p < 16; p++) {
			for (int c = 0; c < 4; c++) {
				block[p * 4 + c] = p < n.distinct ? static_cast<uint8_t>(rng() & 255) : block[(p - n.distinct) * 4 + c];
			}
		}
		const plainPair_t best = PlainColourWalk(block, n.fourOnly);
		const std::string what = std::to_string(n.distinct) + " colours" + (n.fourOnly ? ", four colours only" : "");
		ExpectThePlainWalksPairEveryWay(block, n.fourOnly, best, what);
	}
}

// Large images spread runs of blocks over the job threads: whatever the number
// of threads, the bytes are those of the calling thread alone. Sizes: rows of
// whole runs, rows ending in a short run, and a single row of blocks.
TEST(DxtEncoderPinTest, JobThreadsWriteTheBytesOfOneThread) {
	parallelJobManager->Init();
	const image_t granite = ReadAll("renderer/dxt/tests/data/granite.rgba");
	ASSERT_EQ(granite.size(), 64u * 64u * 4u);
	// granite repeated across and down as far as a size needs
	auto tiled = [&](int w, int h) {
		return Make(w, h, [&](int x, int y, uint8_t* p) { memcpy(p, &granite[((y % 64) * 64 + x % 64) * 4], 4); });
	};
	// and an icon of few colours with a row of noise, for the colour encoders' few-colour solver and box
	// search on the job threads' stacks
	const picture_t icon = Generated("icon", 32), noise = Generated("noise", 32);
	ASSERT_EQ(icon.w, 32);
	ASSERT_EQ(noise.w, 32);
	const picture_t sizes[] = {{"granite", 64, 64, granite},
	                           {"granite", 56, 40, tiled(56, 40)},
	                           {"granite", 264, 4, tiled(264, 4)},
	                           {"icon and noise", 32, 32, Make(32, 32, [&](int x, int y, uint8_t* p) {
		                            memcpy(p, &(y < 4 ? noise : icon).pixels[(y * 32 + x) * 4], 4);
	                            })}};
	for (const entry_t& e : kEntries) {
		if (e.slow) {
			continue;
		}
		for (const picture_t& pic : sizes) {
			// noise takes the other searches long; the colour encoders' frames are the largest
			const bool colour =
			    e.fn == &kuDxtEncoder::CompressImageDXT1HQ || e.fn == &kuDxtEncoder::CompressImageDXT5HQ;
			if (pic.name == "icon and noise" && !colour) {
				continue;
			}
			std::string alone;
			for (const int threads : {0, 1, 8}) {
				cvarSystem->SetCVarInteger("jobs_numThreads", threads);
				const std::string bytes = Encode(e, pic);
				if (threads == 0) {
					alone = bytes;
				} else {
					EXPECT_EQ(bytes, alone) << Key(e, pic) << " on " << threads << " job threads";
				}
			}
		}
	}
	cvarSystem->SetCVarInteger("jobs_numThreads", 2);
}

}  // namespace
