#include "renderer/Font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "kulib/Heap.h"
#include "kulib/LangDict.h"
#include "kulib/containers/List.h"
#include "renderer/materials/Material.h"

const char* DEFAULT_FONT = "Arial_Narrow";

namespace {

const uint32_t FONT_MAGIC = ('k' << 24) | ('u' << 16) | ('f' << 8) | 42;
const int FONT_HEADER_SIZE = 12;
const int GLYPH_RECORD_SIZE = 10;
const int OLD_GLYPH_FILE_SIZE = 256 * 80;

kuList<kuFont*> fonts;
// fonts still registered at exit are destroyed with the list
struct fontsAtExit_t {
	~fontsAtExit_t() { R_ResetFonts(); }
} fontsAtExit;
// Fonts whose constructor is running: an alias chain that reaches one of them comes back.
kuList<const kuFont*> fontsUnderConstruction;

int16_t BigShort(const uint8_t* p) {
	return static_cast<int16_t>((p[0] << 8) | p[1]);
}

// Size selection of the legacy metrics.
int SizeIndex(float scale) {
	if (scale >= 0.6f) {
		return 2;
	}
	if (scale >= 0.3f) {
		return 1;
	}
	return 0;
}

}  // namespace

bool LoadOldGlyphData(const char* filename, oldGlyphInfo_t glyphInfo[256]) {
	kuFile* fd = fileSystem->OpenFileRead(filename);
	if (fd == nullptr) {
		return false;
	}
	// a short file leaves its missing records zero
	memset(glyphInfo, 0, OLD_GLYPH_FILE_SIZE);
	fd->Read(glyphInfo, OLD_GLYPH_FILE_SIZE);
	fileSystem->CloseFile(fd);
	for (int i = 0; i < 256; i++) {
		glyphInfo[i].height = LittleLong(glyphInfo[i].height);
		glyphInfo[i].advance = LittleLong(glyphInfo[i].advance);
	}
	return true;
}

kuFont::kuFont(const char* fontName) : name(fontName) {
	fontsUnderConstruction.Append(this);
	struct done_t {
		const kuFont* font;
		~done_t() { fontsUnderConstruction.Remove(font); }
	} done{this};

	alias = RemapFont(fontName);
	if (alias != nullptr) {
		for (const kuFont* f = alias; f != nullptr; f = f->alias) {
			if (f == this) {
				common->FatalError("Font alias \"%s\" is a circular reference!", fontName);
			}
		}
		return;
	}
	if (!LoadFont()) {
		if (name.Icmp(DEFAULT_FONT) == 0) {
			common->FatalError("Could not load default font \"%s\"", DEFAULT_FONT);
		}
		common->Warning("Could not load font %s", fontName);
		alias = R_RegisterFont(DEFAULT_FONT);
	}
}

kuFont::~kuFont() {
	FreeData();
}

void kuFont::FreeData() {
	if (fontData != nullptr) {
		Mem_Free16(fontData->glyphs);
		Mem_Free16(fontData->codePoints);
		Mem_Delete(fontData);
		fontData = nullptr;
	}
}

kuFont* kuFont::RemapFont(const char* baseName) {
	const kuStr cleanName = baseName;
	if (cleanName == DEFAULT_FONT) {
		return nullptr;
	}
	if (const char* remapped = kuLocalization::FindString((kuStr("#font_") + cleanName).c_str())) {
		return R_RegisterFont(remapped);
	}
	if (const char* wildcard = kuLocalization::FindString("#font_*")) {
		if (cleanName.Icmp(wildcard) != 0) {
			return R_RegisterFont(wildcard);
		}
	}
	kuStr underscored = cleanName;
	const bool spaces = underscored.ReplaceChar(' ', '_');
	const bool dashes = underscored.ReplaceChar('-', '_');
	if (spaces || dashes) {
		return R_RegisterFont(underscored.c_str());
	}
	return nullptr;
}

bool kuFont::LoadFont() {
	const kuStr fontName = kuStr("newfonts/") + name + "/48.dat";
	void* buffer = nullptr;
	const int length = fileSystem->ReadFile(fontName.c_str(), &buffer);
	if (length < 0 || buffer == nullptr) {
		return false;
	}
	struct freeFile_t {
		void* buffer;
		~freeFile_t() { fileSystem->FreeFile(buffer); }
	} freeFile{buffer};
	const uint8_t* data = static_cast<const uint8_t*>(buffer);

	if (length < 4 ||
	    static_cast<uint32_t>((data[0] << 24) | (data[1] << 16) | (data[2] << 8) | data[3]) != FONT_MAGIC) {
		common->Warning("Wrong version in %s", GetName());
		return false;
	}
	if (length < FONT_HEADER_SIZE) {
		common->Warning("Font file %s is truncated", fontName.c_str());
		return false;
	}
	const int16_t numGlyphs = BigShort(data + 10);
	if (numGlyphs < 0) {
		common->Warning("Font file %s has a negative glyph count", fontName.c_str());
		return false;
	}
	if (length < FONT_HEADER_SIZE + numGlyphs * (GLYPH_RECORD_SIZE + 4)) {
		common->Warning("Font file %s is truncated", fontName.c_str());
		return false;
	}
	const uint8_t* glyphData = data + FONT_HEADER_SIZE;
	const uint8_t* codePointData = glyphData + numGlyphs * GLYPH_RECORD_SIZE;
	// lookups search the table in halves: a table out of order would find the wrong glyphs
	uint32_t previous = 0;
	for (int i = 0; i < numGlyphs; i++) {
		uint32_t c;
		memcpy(&c, codePointData + i * 4, 4);
		c = LittleLong(c);
		if (i > 0 && c <= previous) {
			common->Warning("Font file %s has code points out of order", fontName.c_str());
			return false;
		}
		previous = c;
	}

	fontData_t* fd = Mem_New<fontData_t, TAG_RENDER_STATIC>();
	struct freeData_t {
		kuFont* font;
		~freeData_t() {
			if (font != nullptr) {
				font->FreeData();
			}
		}
	} freeData{this};
	fontData = fd;
	fd->ascender = BigShort(data + 6);
	fd->descender = BigShort(data + 8);
	fd->numGlyphs = numGlyphs;
	if (numGlyphs > 0) {
		fd->glyphs = static_cast<fontGlyph_t*>(Mem_Alloc16(numGlyphs * sizeof(fontGlyph_t), TAG_RENDER_STATIC));
		fd->codePoints = static_cast<uint32_t*>(Mem_Alloc16(numGlyphs * sizeof(uint32_t), TAG_RENDER_STATIC));
		if (fd->glyphs == nullptr || fd->codePoints == nullptr) {
			Mem_OutOfMemory("kuFont::LoadFont", numGlyphs * (sizeof(fontGlyph_t) + sizeof(uint32_t)));
		}
		memcpy(fd->glyphs, glyphData, numGlyphs * sizeof(fontGlyph_t));
		for (int i = 0; i < numGlyphs; i++) {
			fd->glyphs[i].s = LittleShort(fd->glyphs[i].s);
			fd->glyphs[i].t = LittleShort(fd->glyphs[i].t);
			memcpy(&fd->codePoints[i], codePointData + i * 4, 4);
			fd->codePoints[i] = LittleLong(fd->codePoints[i]);
		}
	}

	for (int i = 0; i < numGlyphs; i++) {
		fd->reachTop = std::min(fd->reachTop, -fd->glyphs[i].top);
		fd->reachBottom = std::max(fd->reachBottom, fd->glyphs[i].height - fd->glyphs[i].top);
	}

	memset(fd->ascii, -1, sizeof(fd->ascii));
	for (int i = 0; i < numGlyphs && fd->codePoints[i] < 128; i++) {
		fd->ascii[fd->codePoints[i]] = static_cast<int8_t>(i);
	}

	kuStr sheetName = fontName;
	sheetName.SetFileExtension("tga");
	fd->material = declManager->FindMaterial(sheetName.c_str(), true);
	if (fd->material != nullptr) {
		fd->material->SetSort(SORT_GUI);
	}

	static const int pointSizes[3] = {12, 24, 48};
	static const float factors[3] = {4, 2, 1};
	for (int i = 0; i < 3; i++) {
		oldGlyphInfo_t oldInfo[256];
		char oldName[256];
		snprintf(oldName, sizeof(oldName), "newfonts/%s/old_%d.dat", name.c_str(), pointSizes[i]);
		float maxWidth = 0;
		float maxHeight = 0;
		if (LoadOldGlyphData(oldName, oldInfo)) {
			for (const oldGlyphInfo_t& g : oldInfo) {
				maxWidth = std::max(maxWidth, static_cast<float>(g.advance));
				maxHeight = std::max(maxHeight, static_cast<float>(g.height));
			}
			maxWidth *= factors[i];
			maxHeight *= factors[i];
		} else {
			for (int j = 0; j < numGlyphs; j++) {
				maxWidth = std::max(maxWidth, static_cast<float>(fd->glyphs[j].advance));
				maxHeight = std::max(maxHeight, static_cast<float>(fd->glyphs[j].height));
			}
		}
		fd->sizes[i].maxWidth = maxWidth;
		fd->sizes[i].maxHeight = maxHeight;
	}
	freeData.font = nullptr;
	return true;
}

const kuFont* kuFont::Last() const {
	const kuFont* f = this;
	while (f->alias != nullptr) {
		f = f->alias;
	}
	return f;
}

int kuFont::GetGlyphIndex(uint32_t idx) const {
	if (kuNever(fontData == nullptr)) {
		return -1;
	}
	if (idx < 128) {
		return fontData->ascii[idx];
	}
	if (fontData->numGlyphs == 0) {
		return -1;
	}
	int offset = 0;
	int length = fontData->numGlyphs;
	int half;
	do {
		half = length / 2;
		// the lower half must shrink the range too, or the search never ends
		if (idx >= fontData->codePoints[offset + half]) {
			offset += half;
			length -= half;
		} else {
			length = half;
		}
	} while (half > 0);
	return fontData->codePoints[offset] == idx ? offset : -1;
}

int kuFont::FindGlyph(uint32_t idx) const {
	int index = GetGlyphIndex(idx);
	if (index == -1 && idx != '*') {
		index = fontData->ascii[(unsigned char)'*'];
	}
	return index;
}

float kuFont::GetLineHeight(float scale) const {
	const kuFont* f = Last();
	return f->fontData == nullptr ? 0 : f->fontData->sizes[SizeIndex(scale)].maxHeight * scale;
}

float kuFont::GetAscender(float scale) const {
	const kuFont* f = Last();
	return f->fontData == nullptr ? 0 : f->fontData->ascender * scale;
}

float kuFont::GetMaxCharWidth(float scale) const {
	const kuFont* f = Last();
	return f->fontData == nullptr ? 0 : f->fontData->sizes[SizeIndex(scale)].maxWidth * scale;
}

float kuFont::GetGlyphWidth(float scale, uint32_t idx) const {
	const kuFont* f = Last();
	if (f->fontData == nullptr) {
		return 0;
	}
	const int index = f->FindGlyph(idx);
	return index < 0 ? 0 : f->fontData->glyphs[index].advance * scale;
}

void kuFont::GetScaledGlyph(float scale, uint32_t idx, scaledGlyphInfo_t& glyphInfo) const {
	memset(&glyphInfo, 0, sizeof(glyphInfo));
	const kuFont* f = Last();
	if (f->fontData == nullptr) {
		return;
	}
	const int index = f->FindGlyph(idx);
	if (index < 0) {
		return;
	}
	const fontData_t& fd = *f->fontData;
	const fontGlyph_t& g = fd.glyphs[index];
	// a sheet that did not load has no size: keep the coordinates finite
	float w = 1;
	float h = 1;
	if (fd.material != nullptr) {
		w = std::max(fd.material->GetImageWidth(), 1);
		h = std::max(fd.material->GetImageHeight(), 1);
	}
	glyphInfo.top = g.top * scale;
	glyphInfo.left = g.left * scale;
	glyphInfo.width = g.width * scale;
	glyphInfo.height = g.height * scale;
	glyphInfo.advance = g.advance * scale;
	glyphInfo.s1 = (g.s - 0.5f) / w;
	glyphInfo.t1 = (g.t - 0.5f) / h;
	glyphInfo.s2 = (g.s + g.width + 0.5f) / w;
	glyphInfo.t2 = (g.t + g.height + 0.5f) / h;
	glyphInfo.material = fd.material;
}

void kuFont::GetGlyphReach(float scale, float& top, float& bottom) const {
	const kuFont* f = Last();
	if (f->fontData == nullptr) {
		top = bottom = 0;
		return;
	}
	// a negative scale turns the glyphs upside down
	const float a = f->fontData->reachTop * scale, b = f->fontData->reachBottom * scale;
	top = std::min(a, b);
	bottom = std::max(a, b);
}

void kuFont::Touch() {
	if (alias != nullptr) {
		alias->Touch();
	}
	if (fontData != nullptr && fontData->material != nullptr) {
		const_cast<kuMaterial*>(fontData->material)->EnsureNotPurged();
		// a font registered again from the game's thread finds its sheet in the GUI sort already: written again,
		// it would race the back end reading the sort while it draws
		if (fontData->material->GetSort() != static_cast<float>(SORT_GUI)) {
			fontData->material->SetSort(SORT_GUI);
		}
	}
}

kuFont* R_RegisterFont(const char* fontName) {
	kuStr cleanName = fontName;
	cleanName.Replace("fonts/", "");
	for (kuFont* font : fonts) {
		if (kuStr::Icmp(font->GetName(), cleanName.c_str()) == 0) {
			font->Touch();
			return font;
		}
	}
	for (const kuFont* font : fontsUnderConstruction) {
		if (kuStr::Icmp(font->GetName(), cleanName.c_str()) == 0) {
			common->FatalError("Font alias \"%s\" is a circular reference!", font->GetName());
		}
	}
	// owned until it is in the list, so a failed append loses nothing
	std::unique_ptr<kuFont> font(new kuFont(cleanName.c_str()));
	fonts.SetGranularity(16);
	fonts.Append(font.get());
	return font.release();
}

void R_ResetFonts() {
	for (kuFont*& font : fonts) {
		delete font;
		font = nullptr;
	}
	fonts.Clear();
}

int R_NumFonts() {
	return fonts.Num();
}
