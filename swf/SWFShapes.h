#ifndef SWF_SWFSHAPES_H
#define SWF_SWFSHAPES_H

// The tessellated forms of a movie's vector art, as the dictionary keeps
// them: shapes and morph shapes (fills as triangles, lines as flattened
// pieces) and font glyphs. Positions are stage pixels, line widths twips.
// Every list has granularity 16 and tag TAG_SWF. Built once by the shape
// parser while a movie is read; only read afterwards.

#include <cstdint>

#include "kulib/containers/List.h"
#include "kulib/math/Vector.h"
#include "swf/SWFBitStream.h"

// type: 0 solid, 1 gradient (subType 0 linear, 2 radial, 3 focal radial),
// 4 bitmap (subType 0 repeating, 1 clipped, 2 and 3 the same without smoothing).
struct swfFillStyle_t {
	uint8_t type = 0;
	uint8_t subType = 0;
	swfColorRGBA_t startColor;
	swfColorRGBA_t endColor;  // a copy of startColor but for morph fills
	swfMatrix_t startMatrix;
	swfMatrix_t endMatrix;  // a copy of startMatrix but for morph fills
	swfGradient_t gradient;
	float focalPoint = 0.0f;
	uint16_t bitmapId = 0;
};

struct swfLineStyle_t {
	uint16_t startWidth = 20;
	uint16_t endWidth = 20;
	swfColorRGBA_t startColor;
	swfColorRGBA_t endColor;
};

// One fill: distinct corners and three indices per triangle. endVerts pairs
// each start vertex with its end position, for morph shapes only.
class kuSWFShapeDrawFill {
public:
	swfFillStyle_t style;
	kuList<kuVec2, TAG_SWF> startVerts;
	kuList<kuVec2, TAG_SWF> endVerts;
	kuList<uint16_t, TAG_SWF> indices;
};

// One line style: every straight piece from a to b is the triple a, a, b.
class kuSWFShapeDrawLine {
public:
	swfLineStyle_t style;
	kuList<kuVec2, TAG_SWF> startVerts;
	kuList<kuVec2, TAG_SWF> endVerts;  // never filled
	kuList<uint16_t, TAG_SWF> indices;
};

// A shape or a morph shape; endBounds is a copy of startBounds for plain
// shapes, and morph shapes have no line draws.
class kuSWFShape {
public:
	swfRect_t startBounds;
	swfRect_t endBounds;
	kuList<kuSWFShapeDrawFill, TAG_SWF> fillDraws;  // one per fill style, in file order
	kuList<kuSWFShapeDrawLine, TAG_SWF> lineDraws;  // one per line style, in file order
};

// One glyph of a movie font; code and advance come from the font tag.
class kuSWFFontGlyph {
public:
	uint16_t code = 0;
	int16_t advance = 0;
	kuList<kuVec2, TAG_SWF> verts;
	kuList<uint16_t, TAG_SWF> indices;
};

#endif
