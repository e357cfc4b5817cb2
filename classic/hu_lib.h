#ifndef CLASSIC_HU_LIB_H
#define CLASSIC_HU_LIB_H

// The heads-up text's widgets: a text line, a scrolling message area and an
// input line, drawn with a font of patches into screen 0. Positions are in
// design coordinates; when the view is smaller than the screen a widget also
// restores its rows of the border so that old text does not stay behind.

#include "classic/ClassicDefs.h"

struct patch_t;

const int HU_MAXLINELENGTH = 80;
const int HU_MAXLINES = 4;
// Frames a changed line still needs erasing.
const int HU_UPDATECOUNT = 4;

struct hu_textline_t {
	int32_t x, y;
	patch_t** font;
	int32_t startChar;
	char text[HU_MAXLINELENGTH + 1];
	int32_t length;
	int32_t needsUpdate;
};

struct hu_stext_t {
	hu_textline_t lines[HU_MAXLINES];
	int32_t height;  // lines in use
	int32_t currentLine;
	int32_t* on;
	int32_t lastOn;
};

struct hu_itext_t {
	hu_textline_t line;
	int32_t leftMargin;  // prefix characters editing cannot delete
	int32_t* on;
	int32_t lastOn;
};

void HUlib_init();
void HUlib_clearTextLine(hu_textline_t* t);
void HUlib_initTextLine(hu_textline_t* t, int x, int y, patch_t** font, int startChar);
// 0 when the line is full.
int HUlib_addCharToTextLine(hu_textline_t* t, char ch);
// 0 when the line is empty.
int HUlib_delCharFromTextLine(hu_textline_t* t);
void HUlib_drawTextLine(hu_textline_t* t, bool drawCursor);
void HUlib_eraseTextLine(hu_textline_t* t);

void HUlib_initSText(hu_stext_t* s, int x, int y, int height, patch_t** font, int startChar, int32_t* on);
void HUlib_addLineToSText(hu_stext_t* s);
// The prefix may be null.
void HUlib_addMessageToSText(hu_stext_t* s, const char* prefix, const char* msg);
void HUlib_drawSText(hu_stext_t* s);
void HUlib_eraseSText(hu_stext_t* s);

void HUlib_initIText(hu_itext_t* it, int x, int y, patch_t** font, int startChar, int32_t* on);
void HUlib_delCharFromIText(hu_itext_t* it);
void HUlib_eraseLineFromIText(hu_itext_t* it);
void HUlib_resetIText(hu_itext_t* it);
void HUlib_addPrefixToIText(hu_itext_t* it, const char* str);
// 1 when the key was used.
int HUlib_keyInIText(hu_itext_t* it, unsigned char ch);
void HUlib_drawIText(hu_itext_t* it);
void HUlib_eraseIText(hu_itext_t* it);

#endif
