/*
 * Builds text into line widgets and draws them glyph by glyph into the frame. Message areas and
 * input lines are made of the same text line, so their edits end in its add, delete and clear
 * functions, which set the needsUpdate counter. The erase functions spend that counter, one step a
 * call, restoring border rows from screen 1. Message areas and input lines read their visibility
 * through a pointer owned by the caller, which must be set by the init functions before any draw
 * or erase.
 */
#include "classic/hu_lib.h"

#include <cctype>
#include <cstring>

#include "classic/Globals.h"
#include "classic/v_video.h"
#include "kulib/Lib.h"

namespace {

// The background (screen 1) restored over count bytes of the frame from offset.
void EraseSpan(int offset, int count) {
	// A span that starts outside the frame is dropped, and one that runs past its end is
	// shortened, so rows partly off the screen need no check by the caller.
	if (offset < 0 || count <= 0 || offset >= SCREENSIZE) {
		return;
	}
	if (count > SCREENSIZE - offset) {
		count = SCREENSIZE - offset;
	}
	memcpy(g->screenPtrs[0] + offset, g->screenPtrs[1] + offset, count);
}

int FontHeight(patch_t** font) {
	return font != nullptr && font[0] != nullptr ? font[0]->height : 0;
}

}  // namespace

void HUlib_init() {}

void HUlib_clearTextLine(hu_textline_t* t) {
	t->length = 0;
	t->text[0] = 0;
	t->needsUpdate = 1;
}

void HUlib_initTextLine(hu_textline_t* t, int x, int y, patch_t** font, int startChar) {
	t->x = x;
	t->y = y;
	t->font = font;
	t->startChar = startChar;
	HUlib_clearTextLine(t);
}

int HUlib_addCharToTextLine(hu_textline_t* t, char ch) {
	// The array has one byte more than the limit, so the terminator still fits after the 80th
	// character.
	if (t->length >= HU_MAXLINELENGTH) {
		return 0;
	}
	t->text[t->length++] = ch;
	t->text[t->length] = 0;
	t->needsUpdate = HU_UPDATECOUNT;
	return 1;
}

int HUlib_delCharFromTextLine(hu_textline_t* t) {
	if (t->length == 0) {
		return 0;
	}
	t->text[--t->length] = 0;
	t->needsUpdate = HU_UPDATECOUNT;
	return 1;
}

void HUlib_drawTextLine(hu_textline_t* t, bool drawCursor) {
	if (t->font == nullptr) {
		return;
	}
	int x = t->x;
	for (int i = 0; i < t->length; i++) {
		const int c = toupper((unsigned char)t->text[i]);
		// The font begins at startChar and is used up to '_', so lower case is raised first.
		// Anything outside that range, such as a space, only moves the pen 4 units.
		if (c != ' ' && c >= t->startChar && c <= '_') {
			const patch_t* glyph = t->font[c - t->startChar];
			// A character whose patch is missing is left out and takes no width.
			if (glyph == nullptr) {
				continue;
			}
			if (x + glyph->width > SCREENWIDTH) {
				break;
			}
			V_DrawPatchDirect(x, t->y, 0, glyph);
			x += glyph->width;
		} else {
			x += 4;
			if (x >= SCREENWIDTH) {
				break;
			}
		}
	}
	if (drawCursor) {
		// The cursor is the font's own underscore, placed after the last drawn character and
		// dropped when it would cross the right edge.
		const patch_t* cursor = '_' - t->startChar >= 0 ? t->font['_' - t->startChar] : nullptr;
		if (cursor != nullptr && x + cursor->width <= SCREENWIDTH) {
			V_DrawPatchDirect(x, t->y, 0, cursor);
		}
	}
}

void HUlib_eraseTextLine(hu_textline_t* t) {
	// Only a view narrower than the screen has a border to restore. The counter below still runs
	// down when this is skipped.
	if (!g->automapActive && g->viewLeft != 0 && t->needsUpdate) {
		// Design rows to screen rows: each design row is three screen rows.
		const int first = t->y * DESIGNSCALE;
		// The range takes in one design row below the glyphs: at y 0 with height 8 it is rows 0 to
		// 26 at scale 3.
		const int last = (t->y + FontHeight(t->font)) * DESIGNSCALE + DESIGNSCALE - 1;
		for (int row = first; row <= last && row < SCREENHEIGHT; row++) {
			if (row < 0) {
				continue;
			}
			const int offset = row * SCREENWIDTH;
			// Rows above or below the view are restored whole. Rows crossing it are restored only
			// left and right, since the view itself is not border; both sides use viewLeft as
			// width, which assumes a centred view.
			if (row < g->viewTop || row >= g->viewTop + g->viewHeight) {
				EraseSpan(offset, SCREENWIDTH);
			} else {
				EraseSpan(offset, g->viewLeft);
				EraseSpan(offset + g->viewLeft + g->viewWidth, g->viewLeft);
			}
		}
	}
	g->huLastAutomapActive = g->automapActive;
	if (t->needsUpdate) {
		t->needsUpdate--;
	}
}

void HUlib_initSText(hu_stext_t* s, int x, int y, int height, patch_t** font, int startChar, int32_t* on) {
	if (kuNever(height < 1 || height > HU_MAXLINES)) {
		height = 1;
	}
	s->height = height;
	s->on = on;
	s->lastOn = 1;
	s->currentLine = 0;
	for (int i = 0; i < height; i++) {
		HUlib_initTextLine(&s->lines[i], x, y - i * (FontHeight(font) + 1), font, startChar);
	}
}

void HUlib_addLineToSText(hu_stext_t* s) {
	// The lines form a ring: the index wraps at height, and the line it lands on, the oldest, is
	// cleared for reuse. With height 1 each message replaces the last.
	if (++s->currentLine == s->height) {
		s->currentLine = 0;
	}
	HUlib_clearTextLine(&s->lines[s->currentLine]);
	for (int i = 0; i < s->height; i++) {
		s->lines[i].needsUpdate = HU_UPDATECOUNT;
	}
}

void HUlib_addMessageToSText(hu_stext_t* s, const char* prefix, const char* msg) {
	HUlib_addLineToSText(s);
	hu_textline_t* line = &s->lines[s->currentLine];
	if (prefix != nullptr) {
		for (; *prefix != 0 && line->length < HU_MAXLINELENGTH; prefix++) {
			HUlib_addCharToTextLine(line, *prefix);
		}
	}
	for (; *msg != 0 && line->length < HU_MAXLINELENGTH; msg++) {
		HUlib_addCharToTextLine(line, *msg);
	}
}

void HUlib_drawSText(hu_stext_t* s) {
	if (!*s->on) {
		return;
	}
	for (int i = 0; i < s->height; i++) {
		// Walks back from the newest line, wrapping below 0: with height 4 and currentLine 1 the
		// order is 1, 0, 3, 2.
		int index = s->currentLine - i;
		if (index < 0) {
			index += s->height;
		}
		HUlib_drawTextLine(&s->lines[index], false);
	}
}

void HUlib_eraseSText(hu_stext_t* s) {
	for (int i = 0; i < s->height; i++) {
		// On the change from shown to hidden each line is armed again, so its old text is erased
		// even if its counter had already run out. lastOn is updated after the loop so that every
		// line sees the change.
		if (s->lastOn && !*s->on) {
			s->lines[i].needsUpdate = HU_UPDATECOUNT;
		}
		HUlib_eraseTextLine(&s->lines[i]);
	}
	s->lastOn = *s->on;
}

void HUlib_initIText(hu_itext_t* it, int x, int y, patch_t** font, int startChar, int32_t* on) {
	it->leftMargin = 0;
	it->on = on;
	it->lastOn = 1;
	HUlib_initTextLine(&it->line, x, y, font, startChar);
}

void HUlib_delCharFromIText(hu_itext_t* it) {
	if (it->line.length != it->leftMargin) {
		HUlib_delCharFromTextLine(&it->line);
	}
}

void HUlib_eraseLineFromIText(hu_itext_t* it) {
	while (it->line.length > it->leftMargin) {
		HUlib_delCharFromTextLine(&it->line);
	}
}

void HUlib_resetIText(hu_itext_t* it) {
	it->leftMargin = 0;
	HUlib_clearTextLine(&it->line);
}

void HUlib_addPrefixToIText(hu_itext_t* it, const char* str) {
	for (; *str != 0 && it->line.length < HU_MAXLINELENGTH; str++) {
		HUlib_addCharToTextLine(&it->line, *str);
	}
	// The margin covers everything in the line so far, so a prefix has to be added before any
	// typing.
	it->leftMargin = it->line.length;
}

int HUlib_keyInIText(hu_itext_t* it, unsigned char ch) {
	// Returns 1 for a printable key even when the line is full and the character was not stored.
	// Key 14 deletes back to the margin and counts as used even with nothing to delete; 28 is
	// accepted without changing the line.
	if (ch >= ' ' && ch <= '_') {
		HUlib_addCharToTextLine(&it->line, (char)ch);
	} else if (ch == 14) {
		if (it->line.length != it->leftMargin && it->line.length != 0) {
			HUlib_delCharFromTextLine(&it->line);
		}
	} else if (ch != 28) {
		return 0;
	}
	return 1;
}

void HUlib_drawIText(hu_itext_t* it) {
	if (*it->on) {
		HUlib_drawTextLine(&it->line, true);
	}
}

void HUlib_eraseIText(hu_itext_t* it) {
	if (it->lastOn && !*it->on) {
		it->line.needsUpdate = HU_UPDATECOUNT;
	}
	HUlib_eraseTextLine(&it->line);
	it->lastOn = *it->on;
}
