// Arbitrary bytes as one shape definition of a UI movie: the first byte picks
// the form (1-4 a DefineShape version, 5 a DefineMorphShape, 6 a glyph
// outline), the rest is the body after the character identifier in a buffer
// of exactly its size. Parsing and tessellation must keep every index inside
// its vertex list and never read past the body.

#include <cstdlib>
#include <vector>

#include "fuzz/support/Fuzz.h"
#include "swf/SWFShapeParser.h"

namespace {

void CheckIndices(const kuList<kuVec2, TAG_SWF>& verts, const kuList<uint16_t, TAG_SWF>& indices) {
	for (uint16_t i : indices) {
		if (i >= verts.Num()) {
			abort();
		}
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzInput input;
	if (size < 1 || size > (64 << 10)) {
		return 0;
	}
	const std::vector<uint8_t> body(data + 1, data + size);
	kuSWFBitStream bs;
	bs.Load(body.data(), static_cast<uint32_t>(body.size()), true);
	kuSWFShapeParser parser;
	// Ear cutting costs the square of a loop's corners, and a few bytes of curve ask for a loop that takes the
	// reader's whole bound: a sixteenth of it still cuts loops of about 320 corners whole, and the way past the
	// bound (the rest left unfilled, warned) is reached by many more inputs, where the slowest took most of the time.
	parser.clipWorkLeft = kuSWFShapeParser::MAX_CLIP_WORK / 16;
	if (data[0] >= 1 && data[0] <= 5) {
		kuSWFShape shape;
		if (data[0] == 5) {
			parser.ParseMorph(bs, shape);
		} else {
			parser.Parse(bs, shape, data[0]);
		}
		for (const kuSWFShapeDrawFill& fill : shape.fillDraws) {
			CheckIndices(fill.startVerts, fill.indices);
			if (fill.indices.Num() % 3 != 0 || (data[0] == 5 && fill.endVerts.Num() != fill.startVerts.Num())) {
				abort();
			}
		}
		for (const kuSWFShapeDrawLine& line : shape.lineDraws) {
			CheckIndices(line.startVerts, line.indices);
		}
	} else if (data[0] == 6) {
		kuSWFFontGlyph glyph;
		parser.ParseFont(bs, glyph);
		CheckIndices(glyph.verts, glyph.indices);
	}
	return 0;
}
