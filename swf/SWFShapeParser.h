#ifndef SWF_SWFSHAPEPARSER_H
#define SWF_SWFSHAPEPARSER_H

// kuSWFShapeParser: reads one shape, morph shape or glyph outline into welded
// positions and edges filed under their styles, then tessellates the fills
// (SWF_Shapes.cpp) and flattens the lines. One parser serves one definition:
// build it on the stack, call one Parse form, let it go. Problems in the data
// warn (kuLib::Warning) and keep what was read; nothing fails the movie.
// Loading thread only.

#include <cstdint>

#include "kulib/Lib.h"
#include "kulib/Str.h"
#include "kulib/containers/HashIndex.h"
#include "kulib/containers/List.h"
#include "kulib/math/Vector.h"
#include "swf/SWFBitStream.h"
#include "swf/SWFEarVert.h"
#include "swf/SWFShapes.h"

// 0xffff in control marks a straight edge.
struct swfSPEdge_t {
	uint16_t from = 0;
	uint16_t to = 0;
	uint16_t control = 0xffff;
};

// end is a copy of start but in morph shapes.
struct swfSPMorphEdge_t {
	swfSPEdge_t start;
	swfSPEdge_t end;
};

// A closed loop of corners, start and end shape in step (equal counts).
struct swfSPLineLoop_t {
	bool hole = false;
	int depth = 0;  // how many other loops of its fill contain it
	kuList<uint16_t, TAG_SWF> startIndices;
	kuList<uint16_t, TAG_SWF> endIndices;
};

struct swfSPDrawFill_t {
	swfFillStyle_t style;
	kuList<swfSPMorphEdge_t, TAG_SWF> edges;
	kuList<swfSPLineLoop_t, TAG_SWF> loops;
};

struct swfSPDrawLine_t {
	swfLineStyle_t style;
	kuList<swfSPMorphEdge_t, TAG_SWF> edges;
};

// Point k (0 .. count - 1) of the count inner points of the quadratic curve
// a, q, b, at t = (k + 1) / (count + 1); fills and lines share it.
kuVec2 SWF_CurvePoint(const kuVec2& a, const kuVec2& q, const kuVec2& b, int k, int count);
// 1 + one point for every 10 pixels of the longer of the two chords.
int SWF_CurvePointCount(const kuVec2& from1, const kuVec2& to1, const kuVec2& from2, const kuVec2& to2);

class kuSWFShapeParser {
public:
	// Indices are 16 bits and 0xffff marks a straight edge.
	static const int MAX_VERTS = 0xffff;
	// Corner tests one shape's ear cutting may take: a loop of n corners takes about 2.5 n^2, so loops of
	// up to about 1300 corners are cut. Beyond it the rest of the shape is left unfilled, with a warning,
	// so that no movie can stall its reader.
	static const int64_t MAX_CLIP_WORK = int64_t(1) << 22;

	kuSWFShapeParser() = default;
	~kuSWFShapeParser() = default;
	kuSWFShapeParser(const kuSWFShapeParser&) = delete;
	kuSWFShapeParser& operator=(const kuSWFShapeParser&) = delete;

	// A DefineShape body after its identifier; recordVersion 1 to 4.
	void Parse(kuSWFBitStream& bitstream, kuSWFShape& shape, int recordVersion);
	// A DefineMorphShape body after its identifier.
	void ParseMorph(kuSWFBitStream& bitstream, kuSWFShape& shape);
	// One glyph outline (records without style arrays), tessellated into the glyph.
	void ParseFont(kuSWFBitStream& bitstream, kuSWFFontGlyph& glyph);

	// ---- steps, public for the tessellator's tests
	void ReadFillStyle(kuSWFBitStream& bitstream);
	void ParseShapes(kuSWFBitStream& bitstream1, kuSWFBitStream* bitstream2, bool swap);
	void ParseEdge(kuSWFBitStream& bitstream, int& penX, int& penY, swfSPEdge_t& edge);
	void MakeLoops();
	int FindEarVert(const swfSPLineLoop_t& loop);
	void TriangulateSoup(kuSWFShape& shape);
	void TriangulateSoup(kuSWFFontGlyph& glyph);
	void AddUniqueVert(kuSWFShapeDrawFill& drawFill, const kuVec2& start, const kuVec2& end);

	// The index of the position in verts, appended when new; MAX_VERTS
	// positions at most (warned once, the last one stands in).
	uint16_t WeldVert(const kuVec2& v);

	bool extendedCount = false;
	bool rgba = false;
	bool morph = false;
	bool lineStyle2 = false;
	kuList<kuVec2, TAG_SWF> verts;
	kuList<swfSPDrawFill_t, TAG_SWF> fillDraws;
	kuList<swfSPDrawLine_t, TAG_SWF> lineDraws;

private:
	void MakeLoopsOfFill(swfSPDrawFill_t& fill);
	void SplitAtRepeatedCorners(swfSPDrawFill_t& fill);
	void ClassifyLoops(swfSPDrawFill_t& fill);
	void MergeHoles(swfSPDrawFill_t& fill);
	void MakeLineDraws(kuSWFShape& shape);
	void FileEdge(const swfSPMorphEdge_t& edge, int fillStyle0, int fillStyle1, int lineStyle, int fillBase,
	              int lineBase, bool swap);

	bool warnedVerts = false;
	bool warnedStyles = false;
	// verts by position; the first hashedVerts of them are in it
	kuHashIndex vertHash;
	int hashedVerts = 0;

public:
	// A problem in the data, counted, and its text added to warningTexts when that is set (a glyph kept for
	// later fonts shows its reading's warnings again when taken).
	void Warn(const char* fmt, ...) KU_PRINTF(2, 3);
	int warnings = 0;
	kuList<kuStr, TAG_SWF>* warningTexts = nullptr;
	// What is left of MAX_CLIP_WORK for this parser's shape.
	int64_t clipWorkLeft = MAX_CLIP_WORK;
	bool warnedClipWork = false;
	// The corner tests ran out and a fill was left unfilled: what was cut depends on the work granted.
	bool outOfWork = false;
};

#endif
