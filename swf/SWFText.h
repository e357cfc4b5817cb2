#ifndef SWF_SWFTEXT_H
#define SWF_SWFTEXT_H

// A movie's fonts, static texts and edit-text fields as the dictionary keeps
// them. Heights, offsets, margins and advances stay in twips as stored.
// Built once by the text tag handlers (SWF_Text.cpp); only read afterwards.

#include <cstdint>

#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "swf/SWFBitStream.h"
#include "swf/SWFShapes.h"

class kuFont;

class kuSWFFont {
public:
	kuFont* engineFont = nullptr;  // the render system's, not owned
	int16_t ascent = 0;
	int16_t descent = 0;
	int16_t leading = 0;
	kuList<kuSWFFontGlyph, TAG_SWF> glyphs;
};

struct swfTextRecord_t {
	uint16_t fontID = 0;
	swfColorRGBA_t color;
	int16_t xOffset = 0;
	int16_t yOffset = 0;
	uint16_t textHeight = 0;
	uint16_t firstGlyph = 0;  // into the text's glyphs
	uint8_t numGlyphs = 0;
};

struct swfGlyphEntry_t {
	int32_t index = 0;  // into the font's glyphs
	int32_t advance = 0;
};

class kuSWFText {
public:
	swfRect_t bounds;
	swfMatrix_t matrix;
	kuList<swfTextRecord_t, TAG_SWF> textRecords;
	kuList<swfGlyphEntry_t, TAG_SWF> glyphs;
};

// flags of kuSWFEditText
enum {
	SWF_ET_WORDWRAP = 1,
	SWF_ET_MULTILINE = 2,
	SWF_ET_PASSWORD = 4,
	SWF_ET_READONLY = 8,
	SWF_ET_AUTOSIZE = 16,
	SWF_ET_BORDER = 32
};

class kuSWFEditText {
public:
	swfRect_t bounds;
	uint32_t flags = 0;
	uint16_t fontID = 0;
	uint16_t fontHeight = 24;
	swfColorRGBA_t color;
	uint16_t maxLength = 0xFFFF;
	int align = 0;
	uint16_t leftMargin = 0;
	uint16_t rightMargin = 0;
	uint16_t indent = 0;
	int16_t leading = 0;
	kuStr variable;
	kuStr initialText;  // markup removed
};

// The text of an edit field with its markup removed: tags dropped (a 'p' tag
// after the start gives a newline), entities replaced by their character.
kuStr SWF_StripMarkup(const char* text);

#endif
