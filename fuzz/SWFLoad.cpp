// Arbitrary bytes as a UI movie container, in a buffer of exactly their size:
// the header, a compressed body, the tag loop, the dictionary, every bitmap,
// shape, font and text tag, then the atlas. Bad movies are refused or load in part with warnings;
// nothing may end the program, and what loads must hold together. Glyph outlines are kept from one input to
// the next (kuSWF::KeepGlyphs): the glyphs an input reads are those of a fresh process.

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/files/FileSystem.h"
#include "framework/tests/RecordingRenderSystem.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/MovieClock.h"
#include "fuzz/support/SameOutcome.h"
#include "swf/SWF.h"
#include "swf/SWFText.h"

namespace {

void CheckTimeline(const kuSWFSprite& sprite) {
	if (sprite.frameOffsets.Num() != sprite.frameCount + 1 || sprite.frameOffsets[0] != 0) {
		abort();
	}
	for (int f = 1; f < sprite.frameOffsets.Num(); f++) {
		if (sprite.frameOffsets[f] < sprite.frameOffsets[f - 1] ||
		    sprite.frameOffsets[f] > static_cast<uint32_t>(sprite.commands.Num())) {
			abort();
		}
	}
	for (const swfFrameLabel_t& label : sprite.frameLabels) {
		if (label.frameNum < 1 || label.frameNum > static_cast<uint32_t>(sprite.frameCount) + 1) {
			abort();
		}
	}
}

// The triangles of every glyph read, which glyphs kept from earlier inputs must not change.
std::string Glyphs(const kuSWF& swf) {
	uint32_t h = 2166136261u;
	auto mix = [&h](const void* p, size_t n) {
		for (size_t i = 0; i < n; i++) {
			h = (h ^ static_cast<const uint8_t*>(p)[i]) * 16777619u;
		}
	};
	int glyphs = 0;
	for (const kuSWFDictionaryEntry& entry : swf.dictionary) {
		if (entry.type == SWF_DICT_FONT && entry.font != nullptr) {
			for (const kuSWFFontGlyph& g : entry.font->glyphs) {
				mix(g.verts.Ptr(), sizeof(kuVec2) * g.verts.Num());
				mix(g.indices.Ptr(), sizeof(uint16_t) * g.indices.Num());
				glyphs++;
			}
		}
	}
	return std::to_string(glyphs) + " glyphs " + std::to_string(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzMovieClock::Start();
	const KuFuzzInput input;
	if (size > (256 << 10)) {
		return 0;
	}
	// mutations of a movie with fonts leave most glyph outlines as they were: each is cut into triangles once
	static const bool keepGlyphs = [] {
		kuSWF::KeepGlyphs(true);
		// what is kept goes before the process's end looks for leaks
		atexit([] { kuSWF::KeepGlyphs(false); });
		return true;
	}();
	(void)keepGlyphs;
	std::vector<uint8_t> file(data, data + size);
	// fonts are asked of a render system that has none
	kuRecordingRenderSystem renderer;
	kuSWF swf("fuzz");
	const bool loaded = swf.LoadSWFFromMemory(file.data(), static_cast<int>(file.size()), swf.GetFileName());
	// the atlas the read wrote goes at once: a file cut to nothing and written again is put on the disk when it
	// closes, so that each input waited on the disk, where a new one gone again before the cache writes it never
	// goes there
	fileSystem->RemoveFile("generated/swf/fuzz.tga");
	KuFuzzSameOutcome::Check(data, size, (loaded ? "loaded, " : "refused, ") + Glyphs(swf));
	if (!loaded) {
		if (swf.IsLoaded()) {
			abort();
		}
		return 0;
	}
	if (swf.frameWidth <= 0.0f || swf.frameHeight <= 0.0f) {
		abort();
	}
	CheckTimeline(*swf.mainsprite);
	for (const kuSWFDictionaryEntry& entry : swf.dictionary) {
		if (entry.type == SWF_DICT_SPRITE) {
			CheckTimeline(*entry.sprite);
		}
		if (entry.type == SWF_DICT_IMAGE && entry.imageSize.x > 0 &&
		    (entry.imageSize.x > kuSWF::MAX_IMAGE_SIDE || entry.imageSize.y > kuSWF::MAX_IMAGE_SIDE ||
		     entry.imageAtlasOffset.x < 1 || entry.imageAtlasOffset.y < 1)) {
			abort();
		}
	}
	return 0;
}
