// Arbitrary bytes as a compiled movie cache, read from a memory file: a cache
// is refused (the movie left as a parse expects it) or read whole, and what
// is read holds together: its timelines index their commands, its triangles
// their vertices, its text records their glyphs. A cache that was read writes
// back to bytes that read again and write the same.

#include <cstdlib>
#include <vector>

#include "framework/files/File.h"
#include "framework/tests/RecordingRenderSystem.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/MovieClock.h"
#include "swf/SWF.h"
#include "swf/SWFShapes.h"
#include "swf/SWFText.h"

namespace {

void CheckTimeline(const kuSWFSprite& sprite) {
	KuFuzzCheck(sprite.frameOffsets.Num() == sprite.frameCount + 1 && sprite.frameOffsets[0] == 0);
	for (int f = 1; f < sprite.frameOffsets.Num(); f++) {
		KuFuzzCheck(sprite.frameOffsets[f] >= sprite.frameOffsets[f - 1] &&
		            sprite.frameOffsets[f] <= static_cast<uint32_t>(sprite.commands.Num()));
	}
	for (const swfFrameLabel_t& label : sprite.frameLabels) {
		KuFuzzCheck(label.frameNum >= 1 && label.frameNum <= static_cast<uint32_t>(sprite.frameCount) + 1);
	}
}

template <class V, class I>
void CheckTriangles(const V& verts, const V& endVerts, const I& indices) {
	KuFuzzCheck(endVerts.Num() == 0 || endVerts.Num() == verts.Num());
	for (const uint16_t index : indices) {
		KuFuzzCheck(index < verts.Num());
	}
}

void CheckMovie(const kuSWF& swf) {
	KuFuzzCheck(swf.frameWidth > 0.0f && swf.frameHeight > 0.0f);
	CheckTimeline(*swf.mainsprite);
	for (const kuSWFDictionaryEntry& entry : swf.dictionary) {
		switch (entry.type) {
			case SWF_DICT_SHAPE:
			case SWF_DICT_MORPH:
				for (const kuSWFShapeDrawFill& fill : entry.shape->fillDraws) {
					KuFuzzCheck(fill.style.gradient.numGradients <= 16);
					CheckTriangles(fill.startVerts, fill.endVerts, fill.indices);
				}
				for (const kuSWFShapeDrawLine& line : entry.shape->lineDraws) {
					CheckTriangles(line.startVerts, line.endVerts, line.indices);
				}
				break;
			case SWF_DICT_SPRITE:
				CheckTimeline(*entry.sprite);
				break;
			case SWF_DICT_FONT:
				for (const kuSWFFontGlyph& glyph : entry.font->glyphs) {
					CheckTriangles(glyph.verts, kuList<kuVec2, TAG_SWF>(), glyph.indices);
				}
				break;
			case SWF_DICT_TEXT:
				for (const swfTextRecord_t& record : entry.text->textRecords) {
					KuFuzzCheck(record.firstGlyph + record.numGlyphs <= entry.text->glyphs.Num());
				}
				break;
			default:
				break;
		}
	}
}

std::vector<char> Write(const kuSWF& swf) {
	kuFile_Memory file("again.bswf");
	KuFuzzCheck(swf.WriteBinaryToFile(&file));
	return std::vector<char>(file.GetDataPtr(), file.GetDataPtr() + file.Length());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzMovieClock::Start();
	const KuFuzzInput input;
	if (size > (256 << 10)) {
		return 0;
	}
	std::vector<char> bytes(data, data + size);
	// engine fonts are asked of a render system that has none
	kuRecordingRenderSystem renderer;
	kuSWF swf("");
	kuFile_Memory file("fuzz.bswf", static_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
	if (!swf.LoadBinaryFromFile(&file, -1, "fuzz.bswf")) {
		KuFuzzCheck(swf.dictionary.Num() == 0 && swf.mainsprite->commands.Num() == 0 &&
		            swf.mainsprite->frameOffsets.Num() == 0 && swf.mainsprite->commandBuffer == nullptr);
		return 0;
	}
	CheckMovie(swf);

	const std::vector<char> once = Write(swf);
	kuSWF again("");
	again.timestamp = swf.timestamp;
	kuFile_Memory reread("again.bswf", once.data(), static_cast<int>(once.size()));
	KuFuzzCheck(again.LoadBinaryFromFile(&reread, -1, "again.bswf"));
	KuFuzzCheck(Write(again) == once);
	return 0;
}
