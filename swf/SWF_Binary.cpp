// The compiled movie cache: the parsed movie (stage, timelines, dictionary
// with tessellated shapes and glyphs) stored so that later runs rebuild it
// without the container. Big-endian throughout except the little-endian
// length prefixes of strings. The file can be damaged (a crash, a full disk,
// a mod), so every count and length is checked against the bytes left and a
// cache that does not hold together is refused whole.

#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "kulib/Heap.h"
#include "renderer/Font.h"
#include "renderer/RenderSystem.h"
#include "renderer/materials/Material.h"
#include "swf/SWF.h"
#include "swf/SWFShapes.h"
#include "swf/SWFText.h"

namespace {

// LoadBinaryFromFile compares these four bytes first and turns away a file that differs. A change
// to the layout written below must change them as well, or caches in the old layout would be read
// by the new rules.
const byte CACHE_MAGIC[4] = {'B', 'S', 'W', 0x10};

// ---- reading

// Reads big-endian fields from a file; the first read that would pass the
// end, or the first check that fails, records its reason, and every read
// after it gives zeros.
class swfCacheIn {
public:
	explicit swfCacheIn(kuFile* file) : file(file) {}

	bool Ok() const { return reason == nullptr; }
	const char* Reason() const { return reason != nullptr ? reason : ""; }
	// Only the first reason is kept, so checks that later trip over the zeros of a failed read do
	// not hide the cause. The result is false so that a check can fail and return in one
	// statement.
	bool Fail(const char* why) {
		if (reason == nullptr) {
			reason = why;
		}
		return false;
	}
	// Measured from the file's own position, so it stays right after a second reader on the same
	// file, as in kuSWFSprite::Read, has moved that position.
	int64_t Left() const { return static_cast<int64_t>(file->Length()) - file->Tell(); }

	// Either fills all n bytes or zeroes them, so the fixed-size readers below do not return
	// uninitialized memory. Once a failure is recorded, the file is not read any further.
	bool Bytes(void* out, int64_t n) {
		if (!Ok() || n < 0 || n > Left()) {
			if (n > 0) {
				memset(out, 0, static_cast<size_t>(n));
			}
			return Fail("the file ends early");
		}
		if (n > 0 && file->Read(out, static_cast<int>(n)) != n) {
			memset(out, 0, static_cast<size_t>(n));
			return Fail("a read failed");
		}
		return true;
	}
	uint8_t U8() {
		byte b[1];
		Bytes(b, 1);
		return b[0];
	}
	uint16_t U16() {
		byte b[2];
		Bytes(b, 2);
		return static_cast<uint16_t>((b[0] << 8) | b[1]);
	}
	int16_t S16() { return static_cast<int16_t>(U16()); }
	uint32_t U32() {
		byte b[4];
		Bytes(b, 4);
		// The top byte is made unsigned before the shift, because a byte of 0x80 or more moved up
		// by 24 does not fit a signed int.
		return (static_cast<uint32_t>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
	}
	int32_t S32() { return static_cast<int32_t>(U32()); }
	int64_t S64() {
		// The high word gets a statement of its own: the order in which the two operands of | are
		// evaluated is not fixed, and the reads must happen in file order.
		const uint64_t high = U32();
		return static_cast<int64_t>((high << 32) | U32());
	}
	float Float() {
		const uint32_t bits = U32();
		float f;
		memcpy(&f, &bits, 4);
		return f;
	}
	// A list count whose elements, of at least elementSize bytes each, fit in what is left.
	int Count(int64_t elementSize) {
		const int32_t n = S32();
		if (!Ok()) {
			return 0;
		}
		if (n < 0) {
			Fail("a count is negative");
			return 0;
		}
		// The product is taken in 64 bits, so a huge count cannot wrap into a small size. With 100
		// bytes left and elements of 8, a count of 12 passes (96 bytes) and 13 is refused (104),
		// before a list is sized by it.
		if (static_cast<int64_t>(n) * elementSize > Left()) {
			Fail("a count runs past the end");
			return 0;
		}
		return n;
	}
	void String(kuStr& out) {
		byte b[4];
		Bytes(b, 4);
		// The lowest byte comes first here, so 05 00 00 00 is a length of five, while U32 would
		// read it as 0x05000000.
		const int32_t n = static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
		if (!Ok()) {
			return;
		}
		if (n < 0 || n > Left()) {
			Fail("a string runs past the end");
			return;
		}
		// The file stores no terminator, so the buffer gets one extra element for it.
		kuList<char, TAG_SWF> text;
		text.SetNum(n + 1);
		Bytes(text.Ptr(), n);
		text[n] = '\0';
		// A NUL inside the text would end the string before its stored length. The writer measures
		// with strlen and so cannot produce one; finding it means damage.
		if (Ok() && memchr(text.Ptr(), '\0', static_cast<size_t>(n)) != nullptr) {
			Fail("a string holds a NUL");
		}
		out = text.Ptr();
	}
	// count elements of 4-byte words read as one block and swapped in place.
	template <class T>
	void Words(kuList<T, TAG_SWF>& list, int count) {
		// The size test cannot see the fields: T must also be made up of 4-byte values only, like
		// a uint32_t or a pair of floats, or the swap would scramble it.
		static_assert(sizeof(T) % 4 == 0, "words only");
		list.SetNum(count);
		SwapBlock(list.Ptr(), static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(T)), 4);
	}
	void Shorts(kuList<uint16_t, TAG_SWF>& list, int count) {
		list.SetNum(count);
		SwapBlock(list.Ptr(), static_cast<int64_t>(count) * 2, 2);
	}

private:
	void SwapBlock(void* block, int64_t n, int width) {
		// A failed read has already zeroed the block, so there is nothing to swap. The swap below
		// is unconditional and therefore counts on a little-endian host.
		if (n == 0 || !Bytes(block, n)) {
			return;
		}
		byte* p = static_cast<byte*>(block);
		if (width == 2) {
			for (int64_t i = 0; i < n; i += 2) {
				const byte t = p[i];
				p[i] = p[i + 1];
				p[i + 1] = t;
			}
			return;
		}
		for (int64_t i = 0; i < n; i += 4) {
			// Going through a local word means the block needs no particular alignment or element
			// type.
			uint32_t w;
			memcpy(&w, p + i, 4);
			w = __builtin_bswap32(w);
			memcpy(p + i, &w, 4);
		}
	}

	kuFile* file;
	const char* reason = nullptr;
};

void ReadRect(swfCacheIn& in, swfRect_t& rect) {
	rect.tl.x = in.Float();
	rect.tl.y = in.Float();
	rect.br.x = in.Float();
	rect.br.y = in.Float();
}

// The order xx, yy, xy, yx, tx, ty is part of the file layout and must stay the same as in
// WriteMatrix.
void ReadMatrix(swfCacheIn& in, swfMatrix_t& m) {
	m.xx = in.Float();
	m.yy = in.Float();
	m.xy = in.Float();
	m.yx = in.Float();
	m.tx = in.Float();
	m.ty = in.Float();
}

void ReadColor(swfCacheIn& in, swfColorRGBA_t& c) {
	c.r = in.U8();
	c.g = in.U8();
	c.b = in.U8();
	c.a = in.U8();
}

// Triangle indices name vertices of their own list, and end positions pair with the start ones.
bool CheckTriangles(swfCacheIn& in, const kuList<kuVec2, TAG_SWF>& startVerts, const kuList<kuVec2, TAG_SWF>& endVerts,
                    const kuList<uint16_t, TAG_SWF>& indices) {
	// An empty end list is allowed and stands for geometry without end positions; ReadFont passes
	// one for its glyphs.
	if (endVerts.Num() != 0 && endVerts.Num() != startVerts.Num()) {
		return in.Fail("end vertices do not pair with the start vertices");
	}
	for (const uint16_t index : indices) {
		// With 4 vertices the indices 0 to 3 pass and 4 is refused, so code that later looks up a
		// vertex by index stays inside the list.
		if (index >= startVerts.Num()) {
			return in.Fail("a triangle index names no vertex");
		}
	}
	return true;
}

void ReadVertsAndIndices(swfCacheIn& in, kuList<kuVec2, TAG_SWF>& startVerts, kuList<kuVec2, TAG_SWF>& endVerts,
                         kuList<uint16_t, TAG_SWF>& indices) {
	// Each count sits directly in front of its own block, so the three lists must be read in the
	// order in which the writer puts them out.
	in.Words(startVerts, in.Count(8));
	in.Words(endVerts, in.Count(8));
	in.Shorts(indices, in.Count(2));
	// Runs only on lists that were read in full. The result is dropped because the reader itself
	// remembers the failure.
	if (in.Ok()) {
		CheckTriangles(in, startVerts, endVerts, indices);
	}
}

void ReadShape(swfCacheIn& in, kuSWFShape& shape) {
	ReadRect(in, shape.startBounds);
	ReadRect(in, shape.endBounds);
	// 77 bytes is the smallest possible fill: 2 for the types, 8 for two colors, 48 for two
	// matrices, 1 for the gradient count, 4 for the focal point, 2 for the bitmap id and 12 for
	// three empty lists. A field added to a fill changes this sum.
	shape.fillDraws.SetNum(in.Count(77));
	for (kuSWFShapeDrawFill& fill : shape.fillDraws) {
		if (!in.Ok()) {
			return;
		}
		swfFillStyle_t& style = fill.style;
		style.type = in.U8();
		style.subType = in.U8();
		ReadColor(in, style.startColor);
		ReadColor(in, style.endColor);
		ReadMatrix(in, style.startMatrix);
		ReadMatrix(in, style.endMatrix);
		const uint8_t numGradients = in.U8();
		// Tested before the loop below uses the number to index gradientRecords. 16 itself passes,
		// which agrees with the cap in WriteShape.
		if (numGradients > 16) {
			in.Fail("a gradient has more than 16 records");
			return;
		}
		style.gradient.numGradients = numGradients;
		for (int i = 0; i < numGradients; i++) {
			swfGradientRecord_t& record = style.gradient.gradientRecords[i];
			record.startRatio = in.U8();
			record.endRatio = in.U8();
			ReadColor(in, record.startColor);
			ReadColor(in, record.endColor);
		}
		style.focalPoint = in.Float();
		style.bitmapId = in.U16();
		ReadVertsAndIndices(in, fill.startVerts, fill.endVerts, fill.indices);
	}
	// The smallest line is 24 bytes: 4 for two widths, 8 for two colors and 12 for three empty
	// lists.
	shape.lineDraws.SetNum(in.Count(24));
	for (kuSWFShapeDrawLine& line : shape.lineDraws) {
		if (!in.Ok()) {
			return;
		}
		line.style.startWidth = in.U16();
		line.style.endWidth = in.U16();
		ReadColor(in, line.style.startColor);
		ReadColor(in, line.style.endColor);
		ReadVertsAndIndices(in, line.startVerts, line.endVerts, line.indices);
	}
}

void ReadFont(swfCacheIn& in, kuSWFFont& font) {
	kuStr engineName;
	in.String(engineName);
	if (!in.Ok()) {
		return;
	}
	// a parse stores only names the font registry gave back
	if (engineName.c_str()[0] == '/' || strstr(engineName.c_str(), "..") != nullptr || engineName.Find(':') >= 0 ||
	    engineName.Find('\\') >= 0) {
		in.Fail("an engine font name is not a font path");
		return;
	}
	// a font written without an engine font (none was registered) reads back without one
	if (engineName.Length() > 0 && renderSystem != nullptr) {
		// The path tests above come first, so a name such as ../x from a damaged cache does not
		// reach the font registry.
		font.engineFont = renderSystem->RegisterFont(engineName.c_str());
	}
	font.ascent = in.S16();
	font.descent = in.S16();
	font.leading = in.S16();
	// The smallest glyph is 12 bytes: code and advance, 2 each, and two empty lists of 4.
	font.glyphs.SetNum(in.Count(12));
	for (kuSWFFontGlyph& glyph : font.glyphs) {
		if (!in.Ok()) {
			return;
		}
		glyph.code = in.U16();
		glyph.advance = in.S16();
		in.Words(glyph.verts, in.Count(8));
		in.Shorts(glyph.indices, in.Count(2));
		if (in.Ok()) {
			CheckTriangles(in, glyph.verts, kuList<kuVec2, TAG_SWF>(), glyph.indices);
		}
	}
}

void ReadText(swfCacheIn& in, kuSWFText& text) {
	ReadRect(in, text.bounds);
	ReadMatrix(in, text.matrix);
	// A record is exactly 15 bytes. The two loops here need no Ok() test: the lists are already
	// sized, and after a failure the remaining fields just become zeros.
	text.textRecords.SetNum(in.Count(15));
	for (swfTextRecord_t& record : text.textRecords) {
		record.fontID = in.U16();
		ReadColor(in, record.color);
		record.xOffset = in.S16();
		record.yOffset = in.S16();
		record.textHeight = in.U16();
		record.firstGlyph = in.U16();
		record.numGlyphs = in.U8();
	}
	const int numGlyphs = in.Count(8);
	text.glyphs.SetNum(numGlyphs);
	for (swfGlyphEntry_t& glyph : text.glyphs) {
		glyph.index = in.S32();
		glyph.advance = in.S32();
	}
	for (const swfTextRecord_t& record : text.textRecords) {
		// The ranges can be tested only now that the glyph count is known. The sum is formed as
		// int and cannot wrap: at most 65535 + 255 = 65790.
		if (record.firstGlyph + record.numGlyphs > numGlyphs) {
			in.Fail("a text record's glyphs are not in the text");
			return;
		}
	}
}

// Nothing here is range-checked beyond the two strings, so the caller learns of a failure only
// from the reader's Ok(). The field order must match WriteEditText.
void ReadEditText(swfCacheIn& in, kuSWFEditText& edit) {
	ReadRect(in, edit.bounds);
	edit.flags = in.U32();
	edit.fontID = in.U16();
	edit.fontHeight = in.U16();
	ReadColor(in, edit.color);
	edit.maxLength = in.U16();
	edit.align = in.S32();
	edit.leftMargin = in.U16();
	edit.rightMargin = in.U16();
	edit.indent = in.U16();
	edit.leading = in.S16();
	in.String(edit.variable);
	in.String(edit.initialText);
}

// The frames, labels and command ranges that the timeline runner indexes by.
bool CheckTimeline(swfCacheIn& in, const kuSWFSprite& sprite) {
	// There is one more offset than frames: a frame count of 3 needs four, for example 0, 2, 2, 5.
	// The number is tested first, which guarantees that element 0 exists for the second test.
	if (sprite.frameOffsets.Num() != sprite.frameCount + 1 || sprite.frameOffsets[0] != 0) {
		return in.Fail("the frame offsets do not match the frame count");
	}
	for (int f = 1; f < sprite.frameOffsets.Num(); f++) {
		// Offsets may repeat but not fall, and none may exceed the number of commands. The offsets
		// 0, 2, 2, 5 therefore need at least five commands.
		if (sprite.frameOffsets[f] < sprite.frameOffsets[f - 1] ||
		    sprite.frameOffsets[f] > static_cast<uint32_t>(sprite.commands.Num())) {
			return in.Fail("a frame offset lies outside the commands");
		}
	}
	for (const swfFrameLabel_t& label : sprite.frameLabels) {
		// Frame numbers start at 1, and one past the last frame is accepted too: with 3 frames, 1
		// to 4 pass.
		if (label.frameNum < 1 || label.frameNum > static_cast<uint32_t>(sprite.frameCount) + 1) {
			return in.Fail("a label names no frame");
		}
	}
	return true;
}

// The sprite must be new or cleared, because commandBuffer is overwritten without being freed. On
// failure it stays partly filled, and the caller has to clear it.
void ReadSprite(swfCacheIn& in, kuSWFSprite& sprite) {
	sprite.frameCount = in.U16();
	in.Words(sprite.frameOffsets, in.Count(4));
	sprite.frameLabels.SetNum(in.Count(8));
	for (swfFrameLabel_t& label : sprite.frameLabels) {
		if (!in.Ok()) {
			return;
		}
		label.frameNum = in.U32();
		in.String(label.frameLabel);
	}

	// The bytes of all commands, then those of all init actions, come as one block ahead of the
	// lengths that divide it.
	const int total = in.Count(1);
	if (!in.Ok()) {
		return;
	}
	if (total > 0) {
		sprite.commandBuffer = static_cast<byte*>(Mem_Alloc16(total, TAG_SWF));
		if (sprite.commandBuffer == nullptr) {
			Mem_OutOfMemory("kuSWFSprite::Read", total);
		}
		in.Bytes(sprite.commandBuffer, total);
	}
	// Start of the next slice. With a total of 13, command lengths 6 and 4 and one init action of
	// 3, the slices start at 0, 6 and 10, and used ends at 13.
	int64_t used = 0;
	sprite.commands.SetNum(in.Count(8));
	for (swfSpriteCommand_t& command : sprite.commands) {
		command.tag = static_cast<swfTag_t>(in.S32());
		const int32_t length = in.S32();
		if (!in.Ok()) {
			return;
		}
		// Keeps each slice inside the buffer: with 10 bytes in all and 6 used, a length of 5 is
		// refused.
		if (length < 0 || length > total - used) {
			in.Fail("the command lengths do not add up to the command bytes");
			return;
		}
		// Not copied: the stream points into commandBuffer, so the buffer has to stay in place for
		// as long as the commands are read.
		command.stream.Load(sprite.commandBuffer + used, static_cast<uint32_t>(length), false);
		command.placementRead = false;
		used += length;
	}
	sprite.doInitActions.SetNum(in.Count(4));
	for (kuSWFBitStream& actions : sprite.doInitActions) {
		const int32_t length = in.S32();
		if (!in.Ok()) {
			return;
		}
		if (length < 0 || length > total - used) {
			in.Fail("the init-action lengths do not add up to the command bytes");
			return;
		}
		// Copied, unlike the commands, so an init action owns its bytes and does not depend on
		// commandBuffer.
		actions.Load(sprite.commandBuffer + used, static_cast<uint32_t>(length), true);
		used += length;
	}
	// Bytes that no length claims are refused as well, since they show that the lengths and the
	// block do not belong together.
	if (used != total) {
		in.Fail("the command lengths do not add up to the command bytes");
		return;
	}
	// Comes last because it compares the frame offsets with the finished command list.
	CheckTimeline(in, sprite);
}

// ---- writing

// Writes big-endian fields; remembers whether every write took all its bytes.
class swfCacheOut {
public:
	explicit swfCacheOut(kuFile* file) : file(file) {}
	bool Ok() const { return ok; }
	void Fail() { ok = false; }

	// After the first short write nothing more goes out, so callers can write a whole record and
	// test Ok() once at the end.
	void Bytes(const void* data, int64_t n) {
		if (n > 0 && ok && file->Write(data, static_cast<int>(n)) != n) {
			ok = false;
		}
	}
	void U8(uint8_t v) { Bytes(&v, 1); }
	void U16(uint16_t v) {
		const byte b[2] = {static_cast<byte>(v >> 8), static_cast<byte>(v)};
		Bytes(b, 2);
	}
	void U32(uint32_t v) {
		const byte b[4] = {static_cast<byte>(v >> 24), static_cast<byte>(v >> 16), static_cast<byte>(v >> 8),
		                   static_cast<byte>(v)};
		Bytes(b, 4);
	}
	void S32(int32_t v) { U32(static_cast<uint32_t>(v)); }
	void S64(int64_t v) {
		U32(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
		U32(static_cast<uint32_t>(v));
	}
	void Float(float f) {
		uint32_t bits;
		memcpy(&bits, &f, 4);
		U32(bits);
	}
	void String(const char* s) {
		const uint32_t n = static_cast<uint32_t>(strlen(s));
		// Lowest byte first, unlike U32, because swfCacheIn::String puts the length together that
		// way.
		const byte b[4] = {static_cast<byte>(n), static_cast<byte>(n >> 8), static_cast<byte>(n >> 16),
		                   static_cast<byte>(n >> 24)};
		Bytes(b, 4);
		Bytes(s, n);
	}

private:
	kuFile* file;
	bool ok = true;
};

void WriteRect(swfCacheOut& out, const swfRect_t& rect) {
	out.Float(rect.tl.x);
	out.Float(rect.tl.y);
	out.Float(rect.br.x);
	out.Float(rect.br.y);
}

void WriteMatrix(swfCacheOut& out, const swfMatrix_t& m) {
	out.Float(m.xx);
	out.Float(m.yy);
	out.Float(m.xy);
	out.Float(m.yx);
	out.Float(m.tx);
	out.Float(m.ty);
}

void WriteColor(swfCacheOut& out, const swfColorRGBA_t& c) {
	const byte b[4] = {c.r, c.g, c.b, c.a};
	out.Bytes(b, 4);
}

// A count followed by x and y pairs is the layout that swfCacheIn::Words reads back as one block.
void WriteVerts(swfCacheOut& out, const kuList<kuVec2, TAG_SWF>& verts) {
	out.S32(verts.Num());
	for (const kuVec2& v : verts) {
		out.Float(v.x);
		out.Float(v.y);
	}
}

void WriteIndices(swfCacheOut& out, const kuList<uint16_t, TAG_SWF>& indices) {
	out.S32(indices.Num());
	for (const uint16_t index : indices) {
		out.U16(index);
	}
}

void WriteShape(swfCacheOut& out, const kuSWFShape& shape) {
	WriteRect(out, shape.startBounds);
	WriteRect(out, shape.endBounds);
	out.S32(shape.fillDraws.Num());
	for (const kuSWFShapeDrawFill& fill : shape.fillDraws) {
		const swfFillStyle_t& style = fill.style;
		out.U8(style.type);
		out.U8(style.subType);
		WriteColor(out, style.startColor);
		WriteColor(out, style.endColor);
		WriteMatrix(out, style.startMatrix);
		WriteMatrix(out, style.endMatrix);
		// Capped because ReadShape refuses more than 16 records, and the whole cache with them.
		const uint8_t numGradients = style.gradient.numGradients <= 16 ? style.gradient.numGradients : 16;
		out.U8(numGradients);
		for (int i = 0; i < numGradients; i++) {
			const swfGradientRecord_t& record = style.gradient.gradientRecords[i];
			out.U8(record.startRatio);
			out.U8(record.endRatio);
			WriteColor(out, record.startColor);
			WriteColor(out, record.endColor);
		}
		out.Float(style.focalPoint);
		out.U16(style.bitmapId);
		WriteVerts(out, fill.startVerts);
		WriteVerts(out, fill.endVerts);
		WriteIndices(out, fill.indices);
	}
	out.S32(shape.lineDraws.Num());
	for (const kuSWFShapeDrawLine& line : shape.lineDraws) {
		out.U16(line.style.startWidth);
		out.U16(line.style.endWidth);
		WriteColor(out, line.style.startColor);
		WriteColor(out, line.style.endColor);
		WriteVerts(out, line.startVerts);
		WriteVerts(out, line.endVerts);
		WriteIndices(out, line.indices);
	}
}

void WriteFont(swfCacheOut& out, const kuSWFFont& font) {
	out.String(font.engineFont != nullptr ? font.engineFont->GetName() : "");
	// Signed values go out as their 16-bit pattern and S16 brings the sign back: -2 is written as
	// FF FE.
	out.U16(static_cast<uint16_t>(font.ascent));
	out.U16(static_cast<uint16_t>(font.descent));
	out.U16(static_cast<uint16_t>(font.leading));
	out.S32(font.glyphs.Num());
	for (const kuSWFFontGlyph& glyph : font.glyphs) {
		out.U16(glyph.code);
		out.U16(static_cast<uint16_t>(glyph.advance));
		WriteVerts(out, glyph.verts);
		WriteIndices(out, glyph.indices);
	}
}

void WriteText(swfCacheOut& out, const kuSWFText& text) {
	WriteRect(out, text.bounds);
	WriteMatrix(out, text.matrix);
	out.S32(text.textRecords.Num());
	for (const swfTextRecord_t& record : text.textRecords) {
		out.U16(record.fontID);
		WriteColor(out, record.color);
		out.U16(static_cast<uint16_t>(record.xOffset));
		out.U16(static_cast<uint16_t>(record.yOffset));
		out.U16(record.textHeight);
		out.U16(record.firstGlyph);
		out.U8(record.numGlyphs);
	}
	out.S32(text.glyphs.Num());
	for (const swfGlyphEntry_t& glyph : text.glyphs) {
		out.S32(glyph.index);
		out.S32(glyph.advance);
	}
}

void WriteEditText(swfCacheOut& out, const kuSWFEditText& edit) {
	WriteRect(out, edit.bounds);
	out.U32(edit.flags);
	out.U16(edit.fontID);
	out.U16(edit.fontHeight);
	WriteColor(out, edit.color);
	out.U16(edit.maxLength);
	out.S32(edit.align);
	out.U16(edit.leftMargin);
	out.U16(edit.rightMargin);
	out.U16(edit.indent);
	out.U16(static_cast<uint16_t>(edit.leading));
	out.String(edit.variable.c_str());
	out.String(edit.initialText.c_str());
}

void WriteSprite(swfCacheOut& out, const kuSWFSprite& sprite) {
	out.U16(sprite.frameCount);
	out.S32(sprite.frameOffsets.Num());
	for (const uint32_t offset : sprite.frameOffsets) {
		out.U32(offset);
	}
	out.S32(sprite.frameLabels.Num());
	for (const swfFrameLabel_t& label : sprite.frameLabels) {
		out.U32(label.frameNum);
		out.String(label.frameLabel.c_str());
	}
	// The total stands in front of the bytes, so it needs a pass of its own. It must cover exactly
	// the streams written below, or ReadSprite refuses the sprite.
	int64_t total = 0;
	for (const swfSpriteCommand_t& command : sprite.commands) {
		total += command.stream.Length();
	}
	for (const kuSWFBitStream& actions : sprite.doInitActions) {
		total += actions.Length();
	}
	out.S32(static_cast<int32_t>(total));
	// Only lengths are stored, not positions, so the order of the two loops decides where
	// ReadSprite finds each slice.
	for (const swfSpriteCommand_t& command : sprite.commands) {
		out.Bytes(command.stream.Ptr(), command.stream.Length());
	}
	for (const kuSWFBitStream& actions : sprite.doInitActions) {
		out.Bytes(actions.Ptr(), actions.Length());
	}
	out.S32(sprite.commands.Num());
	for (const swfSpriteCommand_t& command : sprite.commands) {
		out.S32(command.tag);
		out.S32(static_cast<int32_t>(command.stream.Length()));
	}
	out.S32(sprite.doInitActions.Num());
	for (const kuSWFBitStream& actions : sprite.doInitActions) {
		out.S32(static_cast<int32_t>(actions.Length()));
	}
}

}  // namespace

// ---- the sprite record

bool kuSWFSprite::Read(kuFile* file) {
	// A second reader on the caller's file, which carries on at the current position and leaves it
	// behind the sprite. Its reason is lost on return, so callers record one of their own.
	swfCacheIn in(file);
	ReadSprite(in, *this);
	return in.Ok();
}

bool kuSWFSprite::Write(kuFile* file) const {
	// This writer starts out good whatever happened before, which is why callers test their own
	// writer before calling.
	swfCacheOut out(file);
	WriteSprite(out, *this);
	return out.Ok();
}

void kuSWFSprite::Clear() {
	// The commands go before the buffer is freed, because their streams point into it after a
	// cache read.
	commands.Clear();
	doInitActions.Clear();
	frameLabels.Clear();
	frameOffsets.Clear();
	frameCount = 0;
	Mem_Free16(commandBuffer);
	commandBuffer = nullptr;
}

// ---- the whole file

bool kuSWF::IsGeneratedPath(const char* path) {
	// The prefix is ten characters long. generated/menu passes, while generated/../menu and
	// generated//menu do not. Null is refused too, so callers need no test of their own.
	return path != nullptr && kuStr::Cmpn(path, "generated/", 10) == 0 && strstr(path, "..") == nullptr &&
	       strchr(path, ':') == nullptr && strchr(path, '\\') == nullptr && strstr(path, "//") == nullptr;
}

void kuSWF::ClearForParse() {
	if (mainsprite != nullptr) {
		mainsprite->Clear();
	}
	// Payloads are released one by one before the list drops the entries that point to them. The
	// main sprite above is only emptied; the object stays for the next parse.
	for (kuSWFDictionaryEntry& entry : dictionary) {
		entry.FreePayload();
	}
	dictionary.Clear();
	frameWidth = 0.0f;
	frameHeight = 0.0f;
	frameRate = 0;
}

bool kuSWF::LoadBinary(const char* filename_, int64_t sourceTime) {
	kuFile* file = fileSystem->OpenFileReadMemory(filename_);
	if (file == nullptr) {
		return false;
	}
	// Closing in a destructor covers every way out, including an exception that LoadBinaryFromFile
	// throws on.
	struct closeFile_t {
		kuFile* file;
		~closeFile_t() { fileSystem->CloseFile(file); }
	} closeFile{file};
	return LoadBinaryFromFile(file, sourceTime, filename_);
}

bool kuSWF::LoadBinaryFromFile(kuFile* file, int64_t sourceTime, const char* cacheName) {
	const int length = file->Length();
	if (length <= 0) {
		return false;
	}
	swfCacheIn in(file);
	byte magic[4];
	in.Bytes(magic, 4);
	// A different format is an ordinary miss and gives no warning. A file shorter than four bytes
	// skips this test and is reported by the header check below.
	if (in.Ok() && memcmp(magic, CACHE_MAGIC, 4) != 0) {
		return false;
	}
	const int64_t stamp = in.S64();
	if (!in.Ok()) {
		kuLib::Warning("%s: the cache of %d bytes ends inside its header; the movie is read from its container",
		               cacheName, length);
		return false;
	}
	// A sourceTime of -1 accepts any stamp, and so does a nonzero com_productionMode. Otherwise
	// the two must be equal, so a container replaced by an older one also makes the cache stale.
	// Up to this point the movie has not been touched.
	if (cvarSystem->GetCVarInteger("com_productionMode") == 0 && sourceTime != -1 && stamp != sourceTime) {
		return false;
	}

	// out of memory unwinds: nothing read stays behind
	try {
		frameWidth = in.Float();
		frameHeight = in.Float();
		frameRate = in.U16();
		if (mainsprite == nullptr) {
			mainsprite = Mem_New<kuSWFSprite, TAG_SWF>(this);
		}
		mainsprite->Clear();
		// Ok() comes first because Read starts a fresh reader that knows nothing of an earlier
		// failure.
		if (in.Ok() && !mainsprite->Read(file)) {
			in.Fail("the main timeline does not hold together");
		}

		// The smallest entry is its 4-byte type alone.
		const int count = in.Count(4);
		// Identifiers are 16 bits wide, so 0 to 65535 gives 65536 at most. The limit also bounds
		// the memory taken by SetNum, as an entry is larger in memory than its 4 bytes in the
		// file.
		if (in.Ok() && count > 0x10000) {
			in.Fail("the dictionary holds more characters than identifiers exist");
		}
		if (in.Ok()) {
			dictionary.Clear();
			dictionary.SetNum(count);
		}
		for (int i = 0; i < dictionary.Num() && in.Ok(); i++) {
			kuSWFDictionaryEntry& entry = dictionary[i];
			entry.type = static_cast<swfDictType_t>(in.S32());
			switch (entry.type) {
				case SWF_DICT_IMAGE: {
					kuStr materialName;
					in.String(materialName);
					// A leading dot is the writer's mark for an image without a material, so no
					// lookup is made for it.
					if (in.Ok() && materialName.Length() > 0 && materialName[0] != '.') {
						entry.material = FindMaterial(materialName.c_str());
					}
					entry.imageSize.x = in.S32();
					entry.imageAtlasOffset.x = in.S32();
					entry.imageSize.y = in.S32();
					entry.imageAtlasOffset.y = in.S32();
					entry.channelScale.x = in.Float();
					entry.channelScale.y = in.Float();
					entry.channelScale.z = in.Float();
					entry.channelScale.w = in.Float();
					break;
				}
				case SWF_DICT_SHAPE:
				case SWF_DICT_MORPH:
					// The payload is attached to its entry before it is read, so if the read fails
					// or throws midway, ClearForParse still reaches it through the entry.
					entry.shape = Mem_New<kuSWFShape, TAG_SWF>();
					ReadShape(in, *entry.shape);
					break;
				case SWF_DICT_SPRITE:
					entry.sprite = Mem_New<kuSWFSprite, TAG_SWF>(this);
					if (!entry.sprite->Read(file)) {
						in.Fail("a sprite's timeline does not hold together");
					}
					break;
				case SWF_DICT_FONT:
					entry.font = Mem_New<kuSWFFont, TAG_SWF>();
					ReadFont(in, *entry.font);
					break;
				case SWF_DICT_TEXT:
					entry.text = Mem_New<kuSWFText, TAG_SWF>();
					ReadText(in, *entry.text);
					break;
				case SWF_DICT_EDITTEXT:
					entry.edittext = Mem_New<kuSWFEditText, TAG_SWF>();
					ReadEditText(in, *entry.edittext);
					break;
				default:
					// A type without a case has no payload. The writer stores only the type for it
					// as well, so both sides stay in step.
					break;
			}
		}
		// A complete cache ends exactly with its last entry; leftover bytes mean that some count
		// or length was wrong.
		if (in.Ok() && in.Left() != 0) {
			in.Fail("bytes follow the last character");
		}
		// Written as !(x > 0) and not x <= 0 so that a NaN, for which both comparisons are false,
		// is refused too.
		if (in.Ok() && (!(frameWidth > 0.0f) || !(frameHeight > 0.0f))) {
			// the container refuses a stage without area, so no parse wrote this
			in.Fail("the stage has no area");
		}
	} catch (...) {
		ClearForParse();
		throw;
	}
	// Every failure recorded since the header ends here, so the half-filled movie is dropped in
	// one place and the caller can parse into an empty one.
	if (!in.Ok()) {
		ClearForParse();
		kuLib::Warning("%s: damaged cache (%s); the movie is read from its container", cacheName, in.Reason());
		return false;
	}
	// -1 means that the mouse has no position yet, and it starts in the middle of the stage: a
	// width of 1280 gives 640. A position already set survives a reload.
	if (mouseX == -1) {
		mouseX = static_cast<int>(frameWidth / 2.0f);
	}
	if (mouseY == -1) {
		mouseY = static_cast<int>(frameHeight / 2.0f);
	}
	return true;
}

bool kuSWF::WriteBinaryToFile(kuFile* file) const {
	swfCacheOut out(file);
	out.Bytes(CACHE_MAGIC, 4);
	// This is the stamp that LoadBinaryFromFile later compares with sourceTime.
	out.S64(timestamp);
	out.Float(frameWidth);
	out.Float(frameHeight);
	out.U16(frameRate);
	if (mainsprite != nullptr) {
		if (out.Ok() && !mainsprite->Write(file)) {
			out.Fail();
		}
	} else {
		kuSWFSprite empty(nullptr);
		// CheckTimeline wants one offset more than there are frames, so a timeline without frames
		// still needs a single 0 to be read back.
		empty.frameOffsets.Append(0);
		WriteSprite(out, empty);
	}
	out.S32(dictionary.Num());
	for (const kuSWFDictionaryEntry& entry : dictionary) {
		out.S32(entry.type);
		switch (entry.type) {
			case SWF_DICT_IMAGE:
				out.String(entry.material != nullptr ? entry.material->GetName() : ".");
				// Size and offset alternate by axis, x pair before y pair; the reader depends on
				// this order.
				out.S32(entry.imageSize.x);
				out.S32(entry.imageAtlasOffset.x);
				out.S32(entry.imageSize.y);
				out.S32(entry.imageAtlasOffset.y);
				out.Float(entry.channelScale.x);
				out.Float(entry.channelScale.y);
				out.Float(entry.channelScale.z);
				out.Float(entry.channelScale.w);
				break;
			case SWF_DICT_SHAPE:
			case SWF_DICT_MORPH:
				// The pointer is followed without a test, here and in the cases below: an entry of
				// such a type must have its payload set.
				WriteShape(out, *entry.shape);
				break;
			case SWF_DICT_SPRITE:
				if (out.Ok() && !entry.sprite->Write(file)) {
					out.Fail();
				}
				break;
			case SWF_DICT_FONT:
				WriteFont(out, *entry.font);
				break;
			case SWF_DICT_TEXT:
				WriteText(out, *entry.text);
				break;
			case SWF_DICT_EDITTEXT:
				WriteEditText(out, *entry.edittext);
				break;
			default:
				break;
		}
	}
	return out.Ok();
}

void kuSWF::WriteBinary(const char* filename_) {
	if (!IsGeneratedPath(filename_)) {
		kuLib::Warning("%s: the cache %s would leave generated/ and is not written", filename.c_str(),
		               filename_ != nullptr ? filename_ : "");
		return;
	}
	// The cache is put together in memory first, so a failure in that step touches no file.
	kuFile_Memory image(filename_);
	if (!WriteBinaryToFile(&image)) {
		kuLib::Warning("%s: the cache could not be put together and is not written", filename_);
		return;
	}

	// written beside the cache and put in its place only when whole, so a crash or a full disk leaves the old one
	kuStr temporary = filename_;
	temporary += ".tmp";
	kuFile* file = fileSystem->OpenFileWrite(temporary.c_str(), "fs_savepath");
	if (file == nullptr) {
		kuLib::Warning("%s: %s could not be created; the cache is not written", filename_, temporary.c_str());
		return;
	}
	// unbuffered, so a full disk shows in the count instead of at the close
	file->ForceFlush();
	const int written = image.Length() > 0 ? file->Write(image.GetDataPtr(), image.Length()) : 0;
	// Closed before the file is removed or renamed, since some platforms refuse both while it is
	// open.
	fileSystem->CloseFile(file);
	if (written != image.Length()) {
		fileSystem->RemoveFile(temporary.c_str());
		// A write that reports an error with a negative count is shown as 0 bytes.
		kuLib::Warning("%s: writing the cache failed after %d of %d bytes; it is not replaced", filename_,
		               written > 0 ? written : 0, image.Length());
		return;
	}
	if (!fileSystem->RenameFile(temporary.c_str(), filename_, "fs_savepath")) {
		// The temporary file is of no use without the rename and is not left lying beside the
		// cache.
		fileSystem->RemoveFile(temporary.c_str());
		kuLib::Warning("%s: the written cache could not take the old one's place", filename_);
	}
}
