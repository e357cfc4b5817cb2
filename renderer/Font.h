#ifndef RENDERER_FONT_H
#define RENDERER_FONT_H

// Bitmap fonts: one 48-point glyph sheet drawn through one material, the
// glyph rectangles and metrics, the sorted code points the font covers, and
// the 12-, 24- and 48-point metrics older layouts expect. A font may instead
// stand in for another (an alias chosen by the language). Fonts are made and
// cached only by the registry below, which the render system's RegisterFont
// and ResetFonts use; they live until ResetFonts. Registering runs on the
// thread that loads declarations; measuring may run on any thread.
//
// File "newfonts/<name>/48.dat": header big-endian, the rest little-endian.
//   0  'k' 'u' 'f' 42       8  descender (int16)
//   4  point size (int16)  10  glyph count N (int16)
//   6  ascender (int16)    12  N glyph records of 10 bytes (fontGlyph_t),
//   then N code points (uint32), ascending. Sheet: "newfonts/<name>/48.tga".

#include <cstdint>

#include "kulib/Str.h"

class kuMaterial;

// The font every missing font falls back to.
extern const char* DEFAULT_FONT;

#pragma pack(push, 1)
struct fontGlyph_t {
	uint8_t width;    // pixels
	uint8_t height;   // pixels
	int8_t top;       // from the baseline up to the glyph's top row
	int8_t left;      // from the pen to the glyph's first column
	uint8_t advance;  // horizontal step to the next character
	uint8_t padding;  // not read
	uint16_t s;       // corner of the glyph in the sheet, pixels
	uint16_t t;
};
#pragma pack(pop)
static_assert(sizeof(fontGlyph_t) == 10, "glyph records are stored as read");

struct scaledGlyphInfo_t {
	float top, left;
	float width, height;
	float advance;
	float s1, t1, s2, t2;
	const kuMaterial* material;
};

// The two fields of a legacy 80-byte metric record that are read.
struct oldGlyphInfo_t {
	int32_t height;  // offset 0
	int32_t top;
	int32_t bottom;
	int32_t pitch;
	int32_t advance;  // offset 16
	int32_t rest[15];
};
static_assert(sizeof(oldGlyphInfo_t) == 80, "legacy metric records are 80 bytes");

class kuFont {
public:
	// Loads the font or makes it an alias. A missing font warns and stands in for the default font;
	// a default font that cannot be loaded, or an alias chain that comes back, is fatal.
	explicit kuFont(const char* name);
	~kuFont();
	kuFont(const kuFont&) = delete;
	kuFont& operator=(const kuFont&) = delete;

	const char* GetName() const { return name.c_str(); }
	// The font standing in for this one, or null.
	const kuFont* GetAlias() const { return alias; }

	// The glyph index in this font's own data (no alias is followed, no '*' fallback); -1 when absent.
	int GetGlyphIndex(uint32_t idx) const;

	// These follow the alias chain; a font without data measures 0.
	float GetLineHeight(float scale) const;
	float GetAscender(float scale) const;
	float GetMaxCharWidth(float scale) const;
	// A missing character is measured as '*'; 0 when that is missing too.
	float GetGlyphWidth(float scale, uint32_t idx) const;
	// The record is cleared (material null) when neither the character nor '*' exists.
	void GetScaledGlyph(float scale, uint32_t idx, scaledGlyphInfo_t& glyphInfo) const;
	// How far every glyph's rectangle at the scale reaches from the pen, down the screen (y - top to
	// y - top + height; negative is above the baseline): top <= 0 <= bottom, so a cleared record's point is
	// inside too. A text drawer tells from it that a line's glyphs all fall outside a clip.
	void GetGlyphReach(float scale, float& top, float& bottom) const;

	// Keeps the sheet's material resident again; the render system calls it on every re-registration.
	void Touch();

	// The font that should stand in for the name, or null (registers it).
	static kuFont* RemapFont(const char* baseName);

private:
	struct fontSizeMetrics_t {
		float maxWidth = 0;
		float maxHeight = 0;
	};
	struct fontData_t {
		fontSizeMetrics_t sizes[3];  // 12, 24 and 48 points
		int16_t ascender = 0;
		int16_t descender = 0;
		int16_t numGlyphs = 0;
		fontGlyph_t* glyphs = nullptr;
		uint32_t* codePoints = nullptr;  // code point of each glyph, ascending
		int8_t ascii[128];
		const kuMaterial* material = nullptr;
		// the glyphs' rows from the baseline at scale 1, down the screen: the least -top and the most height - top
		int reachTop = 0;
		int reachBottom = 0;
	};

	bool LoadFont();
	void FreeData();
	const kuFont* Last() const;
	int FindGlyph(uint32_t idx) const;  // with the '*' fallback

	kuStr name;
	kuFont* alias = nullptr;
	fontData_t* fontData = nullptr;
};

// Reads the 256 records of a legacy metric file; false when it does not open. A short file leaves
// the missing records zero.
bool LoadOldGlyphData(const char* filename, oldGlyphInfo_t glyphInfo[256]);

// The font registry behind the render system's RegisterFont: every "fonts/" is removed from the
// name; a font already registered under it (without regard to case) is touched and returned,
// otherwise a new font is made and appended. Never null.
kuFont* R_RegisterFont(const char* fontName);
// Destroys every registered font.
void R_ResetFonts();
int R_NumFonts();

#endif
