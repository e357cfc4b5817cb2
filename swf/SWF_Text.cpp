#include <cstring>

#include "kulib/Heap.h"
#include "renderer/Font.h"
#include "renderer/RenderSystem.h"
#include "swf/SWF.h"
#include "swf/SWFShapeParser.h"
#include "swf/SWFText.h"

namespace {

// Names from the file become font paths: nothing that climbs or roots one.
bool SafeFontName(const char* name) {
	return name[0] != '/' && strstr(name, "..") == nullptr && strchr(name, ':') == nullptr &&
	       strchr(name, '\\') == nullptr;
}

// One outline's bytes and the glyph cut from them, held in the kept blocks: the corner tests its cutting was
// granted and spent, and the texts of the warnings its reading gave, one after another with their ends.
struct swfKeptGlyph_t {
	const byte* outline;
	uint32_t length;
	const kuVec2* verts;
	int numVerts;
	const uint16_t* indices;
	int numIndices;
	int64_t granted;
	int64_t spent;
	const char* warnings;
	int numWarnings;
};

// What is kept lies in blocks of this size (a glyph larger than one has its own), so that keeping a glyph
// rarely makes a block of its own: a fuzzer takes an input that ends holding more blocks than it began with
// for a leak, and runs it again to look for one.
const int KEPT_GLYPH_BLOCK = 1 << 20;

bool keepGlyphs = false;
kuList<swfKeptGlyph_t, TAG_SWF> keptGlyphs(1024);
kuList<byte*, TAG_SWF> keptGlyphBlocks;
int keptGlyphBlockUsed = 0;
int keptGlyphBlockSize = 0;
kuHashIndex keptGlyphHash;
int64_t keptGlyphBytes = 0;

int OutlineKey(const byte* bytes, uint32_t length) {
	uint32_t h = 2166136261u;
	for (uint32_t i = 0; i < length; i++) {
		h = (h ^ bytes[i]) * 16777619u;
	}
	return static_cast<int>(h);
}

void FreeKeptGlyphs() {
	for (byte* block : keptGlyphBlocks) {
		Mem_Free16(block);
	}
	keptGlyphBlocks.Clear();
	keptGlyphBlockUsed = 0;
	keptGlyphBlockSize = 0;
	keptGlyphs.Clear();
	keptGlyphHash.Free();
	keptGlyphBytes = 0;
}

// The glyph kept for these bytes into glyph, its reading's warnings given again, and the corner tests its
// cutting spent; false when there is none, or when it was cut with more work than granted now: with less, its
// cutting could run out.
bool TakeKeptGlyph(const byte* bytes, uint32_t length, int64_t granted, kuSWFFontGlyph& glyph, int64_t& spent) {
	for (int i = keptGlyphHash.First(OutlineKey(bytes, length)); i != -1; i = keptGlyphHash.Next(i)) {
		const swfKeptGlyph_t& kept = keptGlyphs[i];
		// an empty outline keeps no bytes to compare
		if (kept.length == length && kept.granted <= granted &&
		    (length == 0 || memcmp(kept.outline, bytes, length) == 0)) {
			const char* text = kept.warnings;
			for (int w = 0; w < kept.numWarnings; w++) {
				kuLib::Warning("%s", text);
				text += strlen(text) + 1;
			}
			spent = kept.spent;
			glyph.verts.SetNum(kept.numVerts);
			if (kept.numVerts > 0) {
				memcpy(glyph.verts.Ptr(), kept.verts, sizeof(kuVec2) * kept.numVerts);
			}
			glyph.indices.SetNum(kept.numIndices);
			if (kept.numIndices > 0) {
				memcpy(glyph.indices.Ptr(), kept.indices, sizeof(uint16_t) * kept.numIndices);
			}
			return true;
		}
	}
	return false;
}

int KeptSize(int64_t bytes) {
	return static_cast<int>((bytes + 15) & ~static_cast<int64_t>(15));
}

void KeepGlyph(const byte* bytes, uint32_t length, const kuSWFFontGlyph& glyph, int64_t granted, int64_t spent,
               const kuList<kuStr, TAG_SWF>& warnings) {
	const int outlineSize = KeptSize(length);
	const int vertsSize = KeptSize(sizeof(kuVec2) * static_cast<int64_t>(glyph.verts.Num()));
	const int indicesSize = KeptSize(sizeof(uint16_t) * static_cast<int64_t>(glyph.indices.Num()));
	int64_t texts = 0;
	for (const kuStr& text : warnings) {
		texts += text.Length() + 1;
	}
	const int warningsSize = KeptSize(texts);
	const int64_t need = static_cast<int64_t>(outlineSize) + vertsSize + indicesSize + warningsSize;
	if (need + static_cast<int64_t>(sizeof(swfKeptGlyph_t)) > kuSWF::MAX_KEPT_GLYPH_BYTES) {
		return;
	}
	// what the blocks and lists hold room for, not only what they use
	const int64_t newBlock = keptGlyphBlockUsed + need > keptGlyphBlockSize
	                             ? (need > KEPT_GLYPH_BLOCK ? need : static_cast<int64_t>(KEPT_GLYPH_BLOCK))
	                             : 0;
	const int64_t more = newBlock + static_cast<int64_t>(sizeof(swfKeptGlyph_t));
	if (keptGlyphBytes + more > kuSWF::MAX_KEPT_GLYPH_BYTES) {
		FreeKeptGlyphs();
		KeepGlyph(bytes, length, glyph, granted, spent, warnings);
		return;
	}
	if (newBlock > 0) {
		byte* block = static_cast<byte*>(Mem_Alloc16(static_cast<uint64_t>(newBlock), TAG_SWF));
		if (block == nullptr) {
			Mem_OutOfMemory("kept glyphs", static_cast<uint64_t>(newBlock));
		}
		keptGlyphBlocks.Append(block);
		keptGlyphBlockUsed = 0;
		keptGlyphBlockSize = static_cast<int>(newBlock);
	}
	byte* at = keptGlyphBlocks[keptGlyphBlocks.Num() - 1] + keptGlyphBlockUsed;
	keptGlyphBlockUsed += static_cast<int>(need);
	swfKeptGlyph_t kept;
	kept.outline = at;
	kept.length = length;
	if (length > 0) {
		memcpy(at, bytes, length);
	}
	at += outlineSize;
	kept.verts = reinterpret_cast<const kuVec2*>(at);
	kept.numVerts = glyph.verts.Num();
	if (kept.numVerts > 0) {
		memcpy(at, glyph.verts.Ptr(), sizeof(kuVec2) * kept.numVerts);
	}
	at += vertsSize;
	kept.indices = reinterpret_cast<const uint16_t*>(at);
	kept.numIndices = glyph.indices.Num();
	if (kept.numIndices > 0) {
		memcpy(at, glyph.indices.Ptr(), sizeof(uint16_t) * kept.numIndices);
	}
	at += indicesSize;
	kept.warnings = reinterpret_cast<const char*>(at);
	kept.numWarnings = warnings.Num();
	for (const kuStr& text : warnings) {
		memcpy(at, text.c_str(), static_cast<size_t>(text.Length()) + 1);
		at += text.Length() + 1;
	}
	kept.granted = granted;
	kept.spent = spent;
	keptGlyphHash.Add(OutlineKey(bytes, length), keptGlyphs.Append(kept));
	keptGlyphBytes += more;
}

}  // namespace

void kuSWF::KeepGlyphs(bool keep) {
	keepGlyphs = keep;
	if (!keep) {
		FreeKeptGlyphs();
	}
}

// ==================== fonts

void kuSWF::DefineFont2(kuSWFBitStream& bitstream) {
	const uint16_t characterID = bitstream.ReadU16();
	kuSWFDictionaryEntry* entry = AddDictionaryEntry(characterID, SWF_DICT_FONT);
	if (entry == nullptr) {
		return;
	}
	kuSWFFont& font = *entry->font;

	const uint8_t flags = bitstream.ReadU8();
	bitstream.ReadU8();  // language
	const uint8_t nameLength = bitstream.ReadU8();
	const byte* nameBytes = bitstream.ReadData(nameLength);
	char name[256];
	name[0] = '\0';
	if (nameBytes != nullptr) {
		memcpy(name, nameBytes, nameLength);
		name[nameLength] = '\0';
	}
	const char* fontName = name;
	if (!SafeFontName(name)) {
		kuLib::Warning("%s: font name \"%s\" is not a font path, %s stands in", filename.c_str(), name, DEFAULT_FONT);
		fontName = DEFAULT_FONT;
	}
	if (renderSystem != nullptr) {
		font.engineFont = renderSystem->RegisterFont(fontName);
	}

	const uint16_t numGlyphs = bitstream.ReadU16();
	font.glyphs.SetNum(numGlyphs);
	const bool wideOffsets = (flags & 8) != 0;
	const bool wideCodes = (flags & 4) != 0;
	const uint32_t tableSize = (static_cast<uint32_t>(numGlyphs) + 1) * (wideOffsets ? 4 : 2);
	const byte* table = bitstream.ReadPtr();
	const uint32_t tableStart = bitstream.Tell();
	const uint32_t bodyLength = bitstream.Length();
	kuSWFBitStream offsets;
	offsets.Load(table, tableSize <= bitstream.Left() ? tableSize : bitstream.Left(), false);
	bitstream.ReadData(static_cast<int>(tableSize));
	auto readOffset = [&offsets, wideOffsets]() { return wideOffsets ? offsets.ReadU32() : offsets.ReadU16(); };

	uint32_t offset = readOffset();
	if (offset != tableSize) {
		kuLib::Warning("kuSWF::DefineFont2: first glyph offset != offsetTableSize");
		return;
	}
	// Outlines are taken where the table says, inside the tag: an offset that
	// goes back or past the end leaves its glyph empty.
	bool warned = false;
	for (int i = 0; i < numGlyphs; i++) {
		const uint32_t next = readOffset();
		const uint64_t from = static_cast<uint64_t>(tableStart) + offset;
		const uint64_t to = static_cast<uint64_t>(tableStart) + next;
		if (next < offset || to > bodyLength) {
			if (!warned) {
				kuLib::Warning("%s: font %d: glyph %d lies outside the tag", filename.c_str(), characterID, i);
				warned = true;
			}
		} else {
			const byte* bytes = bitstream.Ptr() + from;
			const uint32_t length = static_cast<uint32_t>(to - from);
			kuSWFShapeParser parser;
			const int64_t granted = GrantClipWork(parser);
			int64_t spent = 0;
			if (keepGlyphs && TakeKeptGlyph(bytes, length, granted, font.glyphs[i], spent)) {
				// the movie's share of corner tests goes as the cutting would spend it
				parser.clipWorkLeft = granted - spent;
			} else {
				kuSWFBitStream outline;
				outline.Load(bytes, length, false);
				kuList<kuStr, TAG_SWF> warnings;
				parser.warningTexts = keepGlyphs ? &warnings : nullptr;
				parser.ParseFont(outline, font.glyphs[i]);
				// a glyph whose cutting ran out of work is cut again each time
				if (keepGlyphs && !parser.outOfWork) {
					KeepGlyph(bytes, length, font.glyphs[i], granted,
					          granted - (parser.clipWorkLeft > 0 ? parser.clipWorkLeft : 0), warnings);
				}
			}
			SpendClipWork(parser, granted);
		}
		if (next >= offset) {
			offset = next;
		}
	}
	// the code table follows the last outline
	const uint64_t codeTable = static_cast<uint64_t>(tableStart) + offset;
	if (codeTable > bitstream.Tell()) {
		const uint64_t skip = codeTable - bitstream.Tell();
		bitstream.ReadData(static_cast<int>(skip < bitstream.Left() ? skip : bitstream.Left()));
	}

	for (int i = 0; i < numGlyphs; i++) {
		font.glyphs[i].code = wideCodes ? bitstream.ReadU16() : bitstream.ReadU8();
	}
	if ((flags & 128) != 0) {
		font.ascent = bitstream.ReadS16();
		font.descent = bitstream.ReadS16();
		font.leading = bitstream.ReadS16();
		for (int i = 0; i < numGlyphs; i++) {
			font.glyphs[i].advance = bitstream.ReadS16();
		}
		for (int i = 0; i < numGlyphs; i++) {
			swfRect_t bounds;
			bitstream.ReadRect(bounds);
		}
		const uint16_t kerningCount = bitstream.ReadU16();
		bitstream.ReadData(kerningCount * (wideCodes ? 6 : 4));
	}
}

void kuSWF::DefineFont3(kuSWFBitStream& bitstream) {
	DefineFont2(bitstream);
}

// ==================== static texts

void kuSWF::DefineText(kuSWFBitStream& bitstream) {
	DefineTextX(bitstream, false);
}

void kuSWF::DefineText2(kuSWFBitStream& bitstream) {
	DefineTextX(bitstream, true);
}

void kuSWF::DefineTextX(kuSWFBitStream& bitstream, bool rgba) {
	const uint16_t characterID = bitstream.ReadU16();
	kuSWFDictionaryEntry* entry = AddDictionaryEntry(characterID, SWF_DICT_TEXT);
	if (entry == nullptr) {
		return;
	}
	kuSWFText& text = *entry->text;
	bitstream.ReadRect(text.bounds);
	bitstream.ReadMatrix(text.matrix);
	const uint8_t glyphBits = bitstream.ReadU8();
	const uint8_t advanceBits = bitstream.ReadU8();
	// fields are at most 32 bits wide: wider ones can only come from a damaged tag
	if (glyphBits > 32 || advanceBits > 32) {
		kuLib::Warning("%s: text %d: glyph fields of %d and %d bits", filename.c_str(), characterID, glyphBits,
		               advanceBits);
		return;
	}

	// a byte past the tag reads as 0, which ends the records
	for (uint8_t recordFlags = bitstream.ReadU8(); recordFlags != 0; recordFlags = bitstream.ReadU8()) {
		swfTextRecord_t& record = text.textRecords.Alloc();
		record = swfTextRecord_t();
		if ((recordFlags & 8) != 0) {
			record.fontID = bitstream.ReadU16();
		}
		if ((recordFlags & 4) != 0) {
			if (rgba) {
				bitstream.ReadColorRGBA(record.color);
			} else {
				swfColorRGB_t rgb;
				bitstream.ReadColorRGB(rgb);
				record.color.r = rgb.r;
				record.color.g = rgb.g;
				record.color.b = rgb.b;
				record.color.a = 255;
			}
		}
		if ((recordFlags & 1) != 0) {
			record.xOffset = bitstream.ReadS16();
		}
		if ((recordFlags & 2) != 0) {
			record.yOffset = bitstream.ReadS16();
		}
		if ((recordFlags & 8) != 0) {
			record.textHeight = bitstream.ReadU16();
		}
		record.firstGlyph = static_cast<uint16_t>(text.glyphs.Num());
		record.numGlyphs = bitstream.ReadU8();
		for (int i = 0; i < record.numGlyphs; i++) {
			swfGlyphEntry_t& glyph = text.glyphs.Alloc();
			glyph.index = static_cast<int32_t>(bitstream.ReadU(glyphBits));
			glyph.advance = bitstream.ReadS(advanceBits);
		}
		if (bitstream.Left() == 0) {
			break;  // the records ran past the tag
		}
	}
}

// ==================== edit texts

void kuSWF::DefineEditText(kuSWFBitStream& bitstream) {
	const uint16_t characterID = bitstream.ReadU16();
	kuSWFDictionaryEntry* entry = AddDictionaryEntry(characterID, SWF_DICT_EDITTEXT);
	if (entry == nullptr) {
		return;
	}
	kuSWFEditText& edit = *entry->edittext;
	bitstream.ReadRect(edit.bounds);
	// the box is padded to a whole byte: the flags start on the next one
	bitstream.Seek(bitstream.Tell());
	const bool hasText = bitstream.ReadU(1) != 0;
	const bool wordWrap = bitstream.ReadU(1) != 0;
	const bool multiline = bitstream.ReadU(1) != 0;
	const bool password = bitstream.ReadU(1) != 0;
	const bool readOnly = bitstream.ReadU(1) != 0;
	const bool hasTextColor = bitstream.ReadU(1) != 0;
	const bool hasMaxLength = bitstream.ReadU(1) != 0;
	const bool hasFont = bitstream.ReadU(1) != 0;
	const bool hasFontClass = bitstream.ReadU(1) != 0;
	const bool autoSize = bitstream.ReadU(1) != 0;
	const bool hasLayout = bitstream.ReadU(1) != 0;
	bitstream.ReadU(1);  // no select
	const bool border = bitstream.ReadU(1) != 0;
	bitstream.ReadU(1);  // was static
	bitstream.ReadU(1);  // HTML: markup is removed either way
	bitstream.ReadU(1);  // use outlines

	if (hasFont) {
		edit.fontID = bitstream.ReadU16();
		edit.fontHeight = bitstream.ReadU16();
	}
	if (hasFontClass) {
		bitstream.ReadString();
	}
	if (hasTextColor) {
		bitstream.ReadColorRGBA(edit.color);
	}
	if (hasMaxLength) {
		edit.maxLength = bitstream.ReadU16();
	}
	if (hasLayout) {
		edit.align = bitstream.ReadU8();
		edit.leftMargin = bitstream.ReadU16();
		edit.rightMargin = bitstream.ReadU16();
		edit.indent = bitstream.ReadU16();
		edit.leading = bitstream.ReadS16();
	}
	edit.variable = bitstream.ReadString();
	if (hasText) {
		edit.initialText = SWF_StripMarkup(bitstream.ReadString());
	}
	edit.flags |= wordWrap ? SWF_ET_WORDWRAP : 0;
	edit.flags |= multiline ? SWF_ET_MULTILINE : 0;
	edit.flags |= password ? SWF_ET_PASSWORD : 0;
	edit.flags |= readOnly ? SWF_ET_READONLY : 0;
	edit.flags |= autoSize ? SWF_ET_AUTOSIZE : 0;
	edit.flags |= border ? SWF_ET_BORDER : 0;
}

kuStr SWF_StripMarkup(const char* text) {
	kuStr out;
	for (const char* c = text; *c != '\0'; c++) {
		if (*c == '<') {
			if (c != text && c[1] == 'p') {
				out += '\n';
			}
			while (*c != '\0' && *c != '>') {
				c++;
			}
			if (*c == '\0') {
				break;
			}
		} else if (*c == '&') {
			const char* nameStart = c + 1;
			const char* nameEnd = nameStart;
			while (*nameEnd != '\0' && *nameEnd != ';') {
				nameEnd++;
			}
			kuStr entity;
			for (const char* n = nameStart; n < nameEnd; n++) {
				entity += *n;
			}
			char replacement = '&';
			if (entity.Icmp("apos") == 0) {
				replacement = '\'';
			} else if (entity.Icmp("lt") == 0) {
				replacement = '<';
			} else if (entity.Icmp("gt") == 0) {
				replacement = '>';
			} else if (entity.Icmp("quot") == 0) {
				replacement = '"';
			}
			out += replacement;
			if (*nameEnd == '\0') {
				break;
			}
			c = nameEnd;
		} else {
			out += *c;
		}
	}
	return out;
}
