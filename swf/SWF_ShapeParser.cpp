/*
 * Reads the bit streams of shapes, morph shapes and font glyphs into edge lists per fill and line
 * style, and from these builds the drawable geometry. A tag handler adds a dictionary entry and
 * runs a fresh parser on it, which reads bounds, then styles, then the edge records. Edges hold
 * 16-bit indices into one welded position array, and FileEdge sorts them under the styles in
 * force. Once the records end, the fill lists go to TriangulateSoup and, for plain shapes, the
 * line lists to MakeLineDraws. Styles must be read before the edges that name them, because an
 * edge is filed by its style's array index.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kulib/Heap.h"
#include "kulib/math/Math.h"
#include "swf/SWF.h"
#include "swf/SWFShapeParser.h"

namespace {

// Pens stay whole numbers and become floats only here, so two edges that meet at one pen position
// get identical coordinates and weld exactly.
kuVec2 PenToPixels(int x, int y) {
	return kuVec2(static_cast<float>(x) * SWFTWIP, static_cast<float>(y) * SWFTWIP);
}

// Pens add file deltas without end; wrapping keeps a hostile stream defined.
int AddWrapped(int a, int b) {
	// Unsigned addition wraps by definition where signed overflow would be undefined: INT_MAX plus
	// 1 becomes INT_MIN.
	return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The control index stays put, since a quadratic curve run backwards has the same control point.
void SwapFromTo(swfSPEdge_t& edge) {
	const uint16_t t = edge.from;
	edge.from = edge.to;
	edge.to = t;
}

void ReadStyleColor(kuSWFBitStream& bitstream, swfColorRGBA_t& color, bool rgba) {
	if (rgba) {
		bitstream.ReadColorRGBA(color);
	} else {
		swfColorRGB_t rgb;
		bitstream.ReadColorRGB(rgb);
		color.r = rgb.r;
		color.g = rgb.g;
		color.b = rgb.b;
		// An RGB record stores no alpha, so the colour is made opaque.
		color.a = 255;
	}
}

// One fill style record, after its count.
void ReadOneFillStyle(kuSWFBitStream& bitstream, swfFillStyle_t& style, bool rgba, bool morph) {
	// The high four bits are the type and the low four the subtype: 0x13 gives type 1, subtype 3.
	// Types other than 0, 1 and 4 read nothing past this byte.
	const uint8_t fillStyleType = bitstream.ReadU8();
	style.type = fillStyleType >> 4;
	style.subType = fillStyleType & 0x0F;
	if (fillStyleType < 0x10) {
		if (morph) {
			bitstream.ReadColorRGBA(style.startColor);
			bitstream.ReadColorRGBA(style.endColor);
		} else {
			ReadStyleColor(bitstream, style.startColor, rgba);
			// Without a morph, the end half copies the start half here and in the matrices below,
			// so both halves are filled in either way.
			style.endColor = style.startColor;
		}
	} else if (style.type == 1) {
		bitstream.ReadMatrix(style.startMatrix);
		if (morph) {
			bitstream.ReadMatrix(style.endMatrix);
			bitstream.ReadMorphGradient(style.gradient);
		} else {
			style.endMatrix = style.startMatrix;
			bitstream.ReadGradient(style.gradient, rgba);
		}
		if (style.subType == 3) {
			// Signed fixed point with eight fraction bits: a raw 128 gives 0.5.
			style.focalPoint = static_cast<float>(bitstream.ReadS16()) / 256.0f;
		}
	} else if (style.type == 4) {
		style.bitmapId = bitstream.ReadU16();
		bitstream.ReadMatrix(style.startMatrix);
		if (morph) {
			bitstream.ReadMatrix(style.endMatrix);
		} else {
			style.endMatrix = style.startMatrix;
		}
	}
}

int ReadStyleCount(kuSWFBitStream& bitstream, bool extendedCount) {
	int count = bitstream.ReadU8();
	// With extended counts, 255 only announces a 16-bit count, so 255 followed by 300 gives 300.
	// Without them, 255 is the count itself.
	if (extendedCount && count == 255) {
		count = bitstream.ReadU16();
	}
	return count;
}

// Straight pieces of a curve: 1 + one for every 10 pixels of the longer chord.
int CurvePointCount(const kuVec2& from1, const kuVec2& to1, const kuVec2& from2, const kuVec2& to2) {
	// Takes the chords of both morph halves and lets the longer one decide, so one count serves
	// both. Chords of 25 and 12 pixels give 1 + 2 = 3.
	const float len1 = (to1 - from1).Length();
	const float len2 = (to2 - from2).Length();
	const float len = len1 > len2 ? len1 : len2;
	return 1 + static_cast<int>(len / 10.0f);
}

}  // namespace

// Gives interior point k of a quadratic curve from a to b with control q. The ends are left out
// and the caller adds them: with count 3, k of 0, 1 and 2 gives t of 0.25, 0.5 and 0.75.
kuVec2 SWF_CurvePoint(const kuVec2& a, const kuVec2& q, const kuVec2& b, int k, int count) {
	const float t = static_cast<float>(k + 1) / static_cast<float>(count + 1);
	const float u = 1.0f - t;
	const float c1 = u * u;
	// The three weights add up to 1; at t = 0.5 they are 0.25, 0.5 and 0.25.
	const float c2 = u * t + u * t;
	const float c3 = t * t;
	return (q * c2 + a * c1) + b * c3;
}

void kuSWFShapeParser::Warn(const char* fmt, ...) {
	warnings++;
	char text[1024];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	// The finished text goes through "%s" so that a percent sign in it is not taken for a format.
	// Text past 1023 characters is cut off.
	kuLib::Warning("%s", text);
	if (warningTexts != nullptr) {
		warningTexts->Append(text);
	}
}

// Opens the file-local count to other code, which then splits a curve as finely as MakeLineDraws
// does.
int SWF_CurvePointCount(const kuVec2& from1, const kuVec2& to1, const kuVec2& from2, const kuVec2& to2) {
	return CurvePointCount(from1, to1, from2, to2);
}

// Gives the index of a position, adding it if it is new. Only exactly equal coordinates weld;
// there is no tolerance.
uint16_t kuSWFShapeParser::WeldVert(const kuVec2& v) {
	// hashed, so that a shape of many positions welds in linear time; positions appended to verts
	// directly are taken in first
	auto key = [](const kuVec2& p) {
		uint32_t x, y;
		// The hash works on the bits, and 0 and -0 differ there although they compare equal.
		// Without this they would get different keys and might not meet.
		const float fx = p.x == 0.0f ? 0.0f : p.x;  // -0 welds with 0
		const float fy = p.y == 0.0f ? 0.0f : p.y;
		memcpy(&x, &fx, sizeof(x));
		memcpy(&y, &fy, sizeof(y));
		return static_cast<int>((x * 0x9E3779B1u) ^ (y * 0x85EBCA77u) ^ (x >> 15));
	};
	// The first hashedVerts entries of verts are in the hash, so positions must not be moved or
	// removed behind its back.
	for (; hashedVerts < verts.Num(); hashedVerts++) {
		vertHash.Add(key(verts[hashedVerts]), hashedVerts);
	}
	// the first equal entry, as a search from the start would find
	int found = -1;
	for (int i = vertHash.First(key(v)); i != -1; i = vertHash.Next(i)) {
		// Different positions can share a key, so the coordinates decide.
		if (verts[i].x == v.x && verts[i].y == v.y && (found < 0 || i < found)) {
			found = i;
		}
	}
	if (found >= 0) {
		return static_cast<uint16_t>(found);
	}
	if (verts.Num() >= MAX_VERTS) {
		if (!warnedVerts) {
			Warn("kuSWFShapeParser: more than %d positions, the rest is left out", MAX_VERTS);
			warnedVerts = true;
		}
		return static_cast<uint16_t>(MAX_VERTS - 1);
	}
	// Indices have to stay below 0xffff, which marks an edge without a control point.
	const int index = verts.Append(v);
	vertHash.Add(key(v), index);
	// The new position was hashed just above; counting it here keeps the next call from adding it
	// twice.
	hashedVerts = verts.Num();
	return static_cast<uint16_t>(index);
}

// ==================== tag bodies

void kuSWFShapeParser::Parse(kuSWFBitStream& bitstream, kuSWFShape& shape, int recordVersion) {
	// The flags come before any read because the style readers choose their fields by them.
	// Version 2 brings 16-bit counts, 3 adds alpha and 4 the longer line styles.
	extendedCount = recordVersion > 1;
	rgba = recordVersion > 2;
	lineStyle2 = recordVersion == 4;
	morph = false;

	bitstream.ReadRect(shape.startBounds);
	shape.endBounds = shape.startBounds;
	if (recordVersion == 4) {
		swfRect_t edgeBounds;
		// Version 4 has a second rectangle and a flag byte here. Neither is kept, but both must be
		// read to reach the styles.
		bitstream.ReadRect(edgeBounds);
		bitstream.ReadU8();
	}
	ReadFillStyle(bitstream);
	ParseShapes(bitstream, nullptr, false);
	// Both steps wait for the last record, since records can still add styles and edges.
	TriangulateSoup(shape);
	MakeLineDraws(shape);
}

void kuSWFShapeParser::ParseMorph(kuSWFBitStream& bitstream, kuSWFShape& shape) {
	extendedCount = true;
	rgba = true;
	morph = true;
	lineStyle2 = false;

	bitstream.ReadRect(shape.startBounds);
	bitstream.ReadRect(shape.endBounds);
	// Length of the part with the styles and start edges, counted from just after this field; the
	// end edges follow it.
	uint32_t offset = bitstream.ReadU32();
	// a stated offset past the body takes only what is there
	if (offset > bitstream.Left()) {
		Warn("kuSWFShapeParser: morph offset %u runs past the tag", offset);
		offset = bitstream.Left();
	}
	kuSWFBitStream startStream;
	startStream.Load(bitstream.ReadPtr(), offset, false);
	// Called only to move past the start part. Now startStream stands at the styles and bitstream
	// at the end edges, and ParseShapes walks the two side by side.
	bitstream.ReadData(static_cast<int>(offset));

	ReadFillStyle(startStream);
	ParseShapes(startStream, &bitstream, true);
	TriangulateSoup(shape);
	startStream.Free();
}

void kuSWFShapeParser::ParseFont(kuSWFBitStream& bitstream, kuSWFFontGlyph& glyph) {
	extendedCount = false;
	rgba = false;
	morph = false;
	lineStyle2 = false;

	// Glyph records carry no style arrays, so one default fill is supplied. Fill style 1 in the
	// records lands on it, as 0 + 1 - 1 = 0.
	fillDraws.SetNum(1);
	fillDraws[0].style = swfFillStyle_t();
	ParseShapes(bitstream, nullptr, true);
	TriangulateSoup(glyph);
}

// ==================== styles

// Every fill style takes a byte and every line style two: a count the tag
// cannot hold would only make empty styles (and memory) out of nothing.
static int FitStyleCount(kuSWFShapeParser& parser, int count, uint32_t bytesLeft, uint32_t bytesEach,
                         const char* kind) {
	// With 40 bytes left, 300 fill styles are cut to 40 and 300 line styles to 20.
	if (static_cast<uint32_t>(count) * bytesEach > bytesLeft) {
		parser.Warn("kuSWFShapeParser: %d %s styles in %u bytes", count, kind, bytesLeft);
		return static_cast<int>(bytesLeft / bytesEach);
	}
	return count;
}

// Reads the fill styles and then the line styles. Both are appended, never replacing earlier ones,
// so edges already filed keep their place when a shape brings in new styles midway.
void kuSWFShapeParser::ReadFillStyle(kuSWFBitStream& bitstream) {
	int fillStyleCount = ReadStyleCount(bitstream, extendedCount);
	fillStyleCount = FitStyleCount(*this, fillStyleCount, bitstream.Left(), 1, "fill");
	fillDraws.Resize(fillDraws.Num() + fillStyleCount);
	for (int i = 0; i < fillStyleCount; i++) {
		swfSPDrawFill_t& fill = fillDraws.Alloc();
		ReadOneFillStyle(bitstream, fill.style, rgba, morph);
	}

	int lineStyleCount = ReadStyleCount(bitstream, extendedCount);
	lineStyleCount = FitStyleCount(*this, lineStyleCount, bitstream.Left(), 2, "line");
	lineDraws.Resize(lineDraws.Num() + lineStyleCount);
	for (int i = 0; i < lineStyleCount; i++) {
		swfSPDrawLine_t& line = lineDraws.Alloc();
		swfLineStyle_t& style = line.style;
		style.startWidth = bitstream.ReadU16();
		if (lineStyle2) {
			style.endWidth = style.startWidth;
			// These fields add up to 16 bits. The unused ones must be read too, or the miter limit
			// and colour would start at the wrong bit.
			bitstream.ReadU(2);  // start cap
			const uint32_t join = bitstream.ReadU(2);
			const uint32_t hasFill = bitstream.ReadU(1);
			bitstream.ReadU(1);  // no horizontal scale
			bitstream.ReadU(1);  // no vertical scale
			bitstream.ReadU(1);  // pixel hinting
			bitstream.ReadU(5);  // reserved
			bitstream.ReadU(1);  // no close
			bitstream.ReadU(2);  // end cap
			if (join == 2) {
				bitstream.ReadU16();  // miter limit
			}
			if (hasFill != 0) {
				Warn("kuSWFShapeParser: Ignoring hasFillFlag");
				// read past the fill so the styles after it stay in step
				swfFillStyle_t ignored;
				ReadOneFillStyle(bitstream, ignored, rgba, morph);
			} else {
				bitstream.ReadColorRGBA(style.startColor);
				style.endColor = style.startColor;
			}
		} else {
			if (morph) {
				// A morph line stores both widths first and then both colours, so the reads cannot
				// be regrouped by half.
				style.endWidth = bitstream.ReadU16();
			} else {
				style.endWidth = style.startWidth;
			}
			ReadStyleColor(bitstream, style.startColor, rgba);
			if (morph) {
				bitstream.ReadColorRGBA(style.endColor);
			} else {
				style.endColor = style.startColor;
			}
		}
	}
}

// ==================== shape records

void kuSWFShapeParser::ParseEdge(kuSWFBitStream& bitstream, int& penX, int& penY, swfSPEdge_t& edge) {
	const bool straight = bitstream.ReadU(1) != 0;
	// The four stored bits plus 2 give delta widths from 2 to 17 bits.
	const uint32_t numBits = bitstream.ReadU(4) + 2;

	// Welded before the pen moves; the end is welded after. The pen stays at the end, where the
	// next edge begins.
	edge.from = WeldVert(PenToPixels(penX, penY));
	if (straight) {
		edge.control = 0xffff;
		// The first bit set means both deltas follow. Otherwise a second bit says whether the
		// single delta is vertical or horizontal.
		if (bitstream.ReadU(1) != 0) {
			penX = AddWrapped(penX, bitstream.ReadS(numBits));
			penY = AddWrapped(penY, bitstream.ReadS(numBits));
		} else if (bitstream.ReadU(1) != 0) {
			penY = AddWrapped(penY, bitstream.ReadS(numBits));
		} else {
			penX = AddWrapped(penX, bitstream.ReadS(numBits));
		}
	} else {
		// The control point is relative to the start and the end point relative to the control
		// point. From (0,0), deltas (100,0) and (0,100) put the control at (100,0) and the end at
		// (100,100).
		penX = AddWrapped(penX, bitstream.ReadS(numBits));
		penY = AddWrapped(penY, bitstream.ReadS(numBits));
		edge.control = WeldVert(PenToPixels(penX, penY));
		penX = AddWrapped(penX, bitstream.ReadS(numBits));
		penY = AddWrapped(penY, bitstream.ReadS(numBits));
	}
	edge.to = WeldVert(PenToPixels(penX, penY));
}

void kuSWFShapeParser::FileEdge(const swfSPMorphEdge_t& drawn, int fillStyle0, int fillStyle1, int lineStyle,
                                int fillBase, int lineBase, bool swap) {
	// a style past the arrays files nothing for that side
	auto checked = [this](int style, int base, int count, const char* kind) {
		// Style numbers count from 1 within the current set, and 0 means none. With base 4, style
		// 2 is array entry 5.
		if (style == 0) {
			return -1;
		}
		if (base + style - 1 >= count) {
			// One warning per parser covers fills and lines together, so a bad stream cannot flood
			// the log.
			if (!warnedStyles) {
				Warn("kuSWFShapeParser: %s style %d past the %d styles, edge left unstyled", kind, style, count - base);
				warnedStyles = true;
			}
			return -1;
		}
		return base + style - 1;
	};
	const int line = checked(lineStyle, lineBase, lineDraws.Num(), "line");
	int fill1 = checked(fillStyle1, fillBase, fillDraws.Num(), "fill");
	int fill0 = checked(fillStyle0, fillBase, fillDraws.Num(), "fill");
	// an edge with one fill on both sides bounds nothing of it
	if (fill0 == fill1) {
		fill0 = fill1 = -1;
	}

	if (line >= 0) {
		// Lines take the edge as drawn, before any swap, so strokes keep the direction of the
		// file.
		lineDraws[line].edges.Append(drawn);
	}
	swfSPMorphEdge_t edge = drawn;
	// Both halves turn together, so the start edge's from still pairs with the end edge's from.
	if (swap) {
		SwapFromTo(edge.start);
		SwapFromTo(edge.end);
	}
	if (fill1 >= 0) {
		fillDraws[fill1].edges.Append(edge);
	}
	if (fill0 >= 0) {
		// The fill on the other side gets the edge backwards, so that an edge between two fills
		// runs the same way round each of them.
		swfSPMorphEdge_t reversed = edge;
		SwapFromTo(reversed.start);
		SwapFromTo(reversed.end);
		fillDraws[fill0].edges.Append(reversed);
	}
}

// Reads records until the end mark. Stream 1 gives styles and start edges; stream 2, if present,
// must match it record by record with the end edges. A mismatch stops the loop, but the edges
// filed so far are kept.
void kuSWFShapeParser::ParseShapes(kuSWFBitStream& bitstream1, kuSWFBitStream* bitstream2, bool swap) {
	int pen1X = 0;
	int pen1Y = 0;
	int pen2X = 0;
	int pen2Y = 0;
	int fillStyle0 = 0;
	int fillStyle1 = 0;
	int lineStyle = 0;
	int fillBase = 0;
	int lineBase = 0;

	// High four bits: width of a fill index; low four: width of a line index. 0x21 means 2 bits
	// and 1 bit.
	uint8_t bits = bitstream1.ReadU8();
	uint32_t fillBits1 = bits >> 4;
	uint32_t lineBits1 = bits & 15;
	uint32_t fillBits2 = 0;
	uint32_t lineBits2 = 0;
	if (bitstream2 != nullptr) {
		bits = bitstream2->ReadU8();
		fillBits2 = bits >> 4;
		lineBits2 = bits & 15;
	}

	while (!warnedVerts) {
		if (bitstream1.ReadU(1) == 0) {
			const bool stateNewStyles = bitstream1.ReadU(1) != 0;
			const bool stateLineStyle = bitstream1.ReadU(1) != 0;
			const bool stateFillStyle1 = bitstream1.ReadU(1) != 0;
			const bool stateFillStyle0 = bitstream1.ReadU(1) != 0;
			const bool stateMoveTo = bitstream1.ReadU(1) != 0;
			// A style change with no flag set is the end mark. Stream 2 then has to show its own
			// six zero bits.
			if (!stateNewStyles && !stateLineStyle && !stateFillStyle1 && !stateFillStyle0 && !stateMoveTo) {
				if (bitstream2 != nullptr && bitstream2->ReadU(6) != 0) {
					Warn("kuSWFShapeParser: morph stream 1 ends before 2");
				}
				break;
			}
			if (stateMoveTo) {
				const uint32_t moveBits = bitstream1.ReadU(5);
				// A move sets the pen outright, while edges add to it. The fields after it come in
				// the order fill 0, fill 1, line, new styles, which is not the order of the flags.
				pen1X = bitstream1.ReadS(moveBits);
				pen1Y = bitstream1.ReadS(moveBits);
			}
			// style indices keep 16 bits; FileEdge checks them against the arrays
			if (stateFillStyle0) {
				fillStyle0 = static_cast<int>(bitstream1.ReadU(fillBits1) & 0xFFFF);
			}
			if (stateFillStyle1) {
				fillStyle1 = static_cast<int>(bitstream1.ReadU(fillBits1) & 0xFFFF);
			}
			if (stateLineStyle) {
				lineStyle = static_cast<int>(bitstream1.ReadU(lineBits1) & 0xFFFF);
			}
			if (stateNewStyles) {
				// The bases are taken before the new styles are appended. With 3 fills present,
				// the base becomes 3 and style 1 then means entry 3.
				fillBase = fillDraws.Num();
				lineBase = lineDraws.Num();
				ReadFillStyle(bitstream1);
				// The index widths are stated anew after each new set of styles.
				bits = bitstream1.ReadU8();
				fillBits1 = bits >> 4;
				lineBits1 = bits & 15;
			}
			if (bitstream2 != nullptr) {
				if (bitstream2->ReadU(1) != 0) {
					Warn("kuSWFShapeParser: morph stream 1 defines style change, but stream 2 does not");
					break;
				}
				const bool newStyles2 = bitstream2->ReadU(1) != 0;
				const bool lineStyle2Flag = bitstream2->ReadU(1) != 0;
				const bool fillStyle1Flag = bitstream2->ReadU(1) != 0;
				const bool fillStyle0Flag = bitstream2->ReadU(1) != 0;
				const bool moveTo2 = bitstream2->ReadU(1) != 0;
				// Stream 2 moves its own pen, so the two outlines can lie in different places.
				if (moveTo2) {
					const uint32_t moveBits = bitstream2->ReadU(5);
					pen2X = bitstream2->ReadS(moveBits);
					pen2Y = bitstream2->ReadS(moveBits);
				}
				// Stream 2 may leave a style out, but one that it does state must equal the value
				// now in force from stream 1.
				if (fillStyle0Flag && static_cast<int>(bitstream2->ReadU(fillBits2) & 0xFFFF) != fillStyle0) {
					Warn("kuSWFShapeParser: morph stream 2 defined a different fillStyle0 from stream 1");
					break;
				}
				if (fillStyle1Flag && static_cast<int>(bitstream2->ReadU(fillBits2) & 0xFFFF) != fillStyle1) {
					Warn("kuSWFShapeParser: morph stream 2 defined a different fillStyle1 from stream 1");
					break;
				}
				if (lineStyle2Flag && static_cast<int>(bitstream2->ReadU(lineBits2) & 0xFFFF) != lineStyle) {
					Warn("kuSWFShapeParser: morph stream 2 defined a different lineStyle from stream 1");
					break;
				}
				if (newStyles2) {
					Warn("kuSWFShapeParser: morph stream 2 defines new styles");
					break;
				}
			}
			continue;
		}

		swfSPMorphEdge_t edge;
		ParseEdge(bitstream1, pen1X, pen1Y, edge.start);
		if (bitstream2 != nullptr) {
			if (bitstream2->ReadU(1) == 0) {
				Warn("kuSWFShapeParser: morph stream 1 defines an edge, but stream 2 does not");
				break;
			}
			ParseEdge(*bitstream2, pen2X, pen2Y, edge.end);
		} else {
			// Without a second stream both halves are the same edge.
			edge.end = edge.start;
		}
		// a curve paired with a line: the line becomes a curve through its middle
		const bool straight1 = edge.start.control == 0xffff;
		const bool straight2 = edge.end.control == 0xffff;
		if (straight1 != straight2) {
			swfSPEdge_t& half = straight1 ? edge.start : edge.end;
			// The midpoint as control leaves the line's form unchanged: from (0,0) to (10,0) it is
			// (5,0). The weld may hit the position limit, so the check below must follow it.
			half.control = WeldVert((verts[half.from] + verts[half.to]) * 0.5f);
		}
		if (warnedVerts) {
			break;  // the edge would use a position that is not its own
		}
		FileEdge(edge, fillStyle0, fillStyle1, lineStyle, fillBase, lineBase, swap);
	}
}

// ==================== lines

void kuSWFShapeParser::MakeLineDraws(kuSWFShape& shape) {
	// One draw per line style in the same order, even for a style without edges.
	shape.lineDraws.SetNum(lineDraws.Num());
	for (int i = 0; i < lineDraws.Num(); i++) {
		const swfSPDrawLine_t& line = lineDraws[i];
		kuSWFShapeDrawLine& draw = shape.lineDraws[i];
		draw.style = line.style;
		draw.indices.Resize(line.edges.Num() * 3);
		bool full = false;
		// Each draw has its own positions, counted from 0. When they run out, the lambda sets full
		// and returns a placeholder, so full must be checked before the indices are kept.
		auto weld = [&draw, &full](const kuVec2& v) -> uint16_t {
			for (int j = 0; j < draw.startVerts.Num(); j++) {
				if (draw.startVerts[j].x == v.x && draw.startVerts[j].y == v.y) {
					return static_cast<uint16_t>(j);
				}
			}
			if (draw.startVerts.Num() >= MAX_VERTS) {
				full = true;
				return 0;
			}
			return static_cast<uint16_t>(draw.startVerts.Append(v));
		};
		for (int e = 0; e < line.edges.Num() && !full; e++) {
			const swfSPEdge_t& s = line.edges[e].start;
			const swfSPEdge_t& en = line.edges[e].end;
			const uint16_t a = weld(verts[s.from]);
			const int mark = draw.indices.Num();
			// Each straight piece becomes a triangle with its first point doubled. A line gives a
			// a b; a curve with one interior point gives a a p, p p b. That is why interior points
			// are appended three times.
			draw.indices.Append(a);
			draw.indices.Append(a);
			if (s.control != 0xffff) {
				const int count = CurvePointCount(verts[s.from], verts[s.to], verts[en.from], verts[en.to]);
				for (int k = 0; k < count; k++) {
					const uint16_t p = weld(SWF_CurvePoint(verts[s.from], verts[s.control], verts[s.to], k, count));
					draw.indices.Append(p);
					draw.indices.Append(p);
					draw.indices.Append(p);
				}
			}
			draw.indices.Append(weld(verts[s.to]));
			if (full) {
				// Takes back the whole unfinished edge, so no placeholder index stays and the
				// count remains a multiple of three.
				draw.indices.SetNum(mark);
				Warn("kuSWFShapeParser: line of more than %d positions, the rest is left out", MAX_VERTS);
			}
		}
	}
}

// ==================== tag handlers

namespace {

// The path shared by the plain shape tags, which differ only in the version passed on. Without a
// dictionary entry, the rest of the tag is left unread.
void DefineShapeVersion(kuSWF& swf, kuSWFBitStream& bitstream, int version) {
	const uint16_t characterID = bitstream.ReadU16();
	kuSWFDictionaryEntry* entry = swf.AddDictionaryEntry(characterID, SWF_DICT_SHAPE);
	if (entry == nullptr) {
		return;
	}
	kuSWFShapeParser parser;
	// The granted amount goes back to SpendClipWork with the same parser, so the two calls must
	// enclose the parse.
	const int64_t granted = swf.GrantClipWork(parser);
	parser.Parse(bitstream, *entry->shape, version);
	swf.SpendClipWork(parser, granted);
}

}  // namespace

void kuSWF::DefineShape(kuSWFBitStream& bitstream) {
	DefineShapeVersion(*this, bitstream, 1);
}

void kuSWF::DefineShape2(kuSWFBitStream& bitstream) {
	DefineShapeVersion(*this, bitstream, 2);
}

void kuSWF::DefineShape3(kuSWFBitStream& bitstream) {
	DefineShapeVersion(*this, bitstream, 3);
}

void kuSWF::DefineShape4(kuSWFBitStream& bitstream) {
	DefineShapeVersion(*this, bitstream, 4);
}

void kuSWF::DefineMorphShape(kuSWFBitStream& bitstream) {
	const uint16_t characterID = bitstream.ReadU16();
	kuSWFDictionaryEntry* entry = AddDictionaryEntry(characterID, SWF_DICT_MORPH);
	if (entry == nullptr) {
		return;
	}
	kuSWFShapeParser parser;
	// Brackets the parse in the same way as DefineShapeVersion.
	const int64_t granted = GrantClipWork(parser);
	parser.ParseMorph(bitstream, *entry->shape);
	SpendClipWork(parser, granted);
}
