// Edit texts on screen: the string a field shows, its layout in lines (word
// wrap, the cut of a full single line, scrolling and the horizontal scroll of
// a focused input field), button tokens replaced by icons, the subtitle
// steps, and every glyph drawn with colour escapes, selection, cursor, drop
// shadow or stroke.

#include <cmath>

#include "framework/console/KeyInput.h"
#include "framework/console/UsercmdGen.h"
#include "framework/decls/DeclManager.h"
#include "kulib/CVar.h"
#include "kulib/LangDict.h"
#include "kulib/Lib.h"
#include "kulib/math/Math.h"
#include "renderer/Font.h"
#include "renderer/RenderSystem.h"
#include "renderer/materials/Material.h"
#include "swf/SWF.h"
#include "swf/SWFText.h"
#include "sys/Sys.h"

// Turns an edit text field into quads in one pass of RenderEditText: it picks the string, derives
// scales and colour from the render state, splits the string into lines, lets subtitle steps call
// the movie's scripts, settles the scroll and then draws glyph by glyph. Byte offsets into the
// string tie the stages together: FindTooltipIcons leaves sorted token ranges in
// tooltipIconsFound, and layout, width measuring and drawing look them up by offset. The pass also
// writes state back to the field, such as its scroll, line spacing and selection. For the text
// printout, BeginFrameTexts has to run before the frame's fields are drawn and EndFrameTexts after
// them.
extern kuCVar swf_forceAlpha;
extern kuCVar swf_textStrokeSizeGlyphSpacer;

kuCVar swf_printTexts("swf_printTexts", "0", CVAR_INTEGER | CVAR_NOTCHEAT,
                      "a new value prints every text the next frame draws: its movie, screen rectangle and string");

namespace {

const float ALPHA_EPSILON = 0.001f;
// The most room the kept text of a field drawn keeps for the next one.
const int KEPT_TEXT_ROOM = 1024;

// A text a frame drew: the glyphs' screen rectangle in pixels and the characters drawn.
struct drawnText_t {
	kuStr movie;
	kuStr text;
	float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
};
// Only the thread that draws movies touches these, between BeginFrameTexts and EndFrameTexts.
kuList<drawnText_t, TAG_SWF> frameTexts;
bool recordingTexts = false;
// The value of swf_printTexts that last caused a printout. It starts equal to the variable's
// default, so nothing prints until the variable changes.
int printedTexts = 0;

// Widens a text's rectangle by a quad's corners.
void Extend(drawnText_t& d, const kuVec4& a, const kuVec4& b, const kuVec4& c, const kuVec4& e) {
	for (const kuVec4* v : {&a, &b, &c, &e}) {
		d.x1 = v->x < d.x1 ? v->x : d.x1;
		d.y1 = v->y < d.y1 ? v->y : d.y1;
		d.x2 = v->x > d.x2 ? v->x : d.x2;
		d.y2 = v->y > d.y2 ? v->y : d.y2;
	}
}

// The length of an axis; a vector too short to normalise gives 1e30 times its squared length.
float AxisLength(float a, float b) {
	const float q = a * a + b * b;
	if (q <= kuMath::FLT_SMALLEST_NON_DENORMAL) {
		return q * kuMath::INFINITY;
	}
	return sqrtf(q);
}

// Maps a point of the field through the matrix into x and y, and carries the texture coordinates s
// and t along in the last two components. Extend reads only x and y, which is why its callers pass
// zeros for the rest.
kuVec4 Corner(const swfMatrix_t& m, float x, float y, float s, float t) {
	return kuVec4(m.xx * x + m.xy * y + m.tx, m.yx * x + m.yy * y + m.ty, s, t);
}

// In UTF-8 the bytes after the first of a character have the top bits 10. For C3 A9, A9 & C0 gives
// 80, a continuation, while C3 & C0 gives C0, a first byte.
bool IsContinuation(char c) {
	return (static_cast<uint8_t>(c) & 0xC0) == 0x80;
}

// The first byte of the character that holds byte n, never before from.
int CharacterStart(const kuStr& s, int n, int from) {
	while (n > from && n < s.Length() && IsContinuation(s[n])) {
		n--;
	}
	return n;
}

}  // namespace

// Layout, width measuring, horizontal scroll and drawing take a character's advance from here, so
// a line breaks where its drawn glyphs would end. A stroked field gets extra room per glyph that
// grows with stroke weight and scale.
float kuSWF::GlyphAdvance(const kuFont* font, const kuSWFTextInstance* t, float scale, uint32_t c) const {
	scaledGlyphInfo_t g;
	font->GetScaledGlyph(scale, c, g);
	float advance = g.advance;
	if (t->stroke) {
		advance += swf_textStrokeSizeGlyphSpacer.GetFloat() * t->strokeWeight * scale;
	}
	return advance;
}

void kuSWF::DrawEditCursor(kuRenderSystem* gui, float x, float y, float w, float h, const swfMatrix_t& matrix) {
	DrawStretchPic(Corner(matrix, x, y, 0.0f, 0.0f), Corner(matrix, x + w, y, 1.0f, 0.0f),
	               Corner(matrix, x + w, y + h, 1.0f, 1.0f), Corner(matrix, x, y + h, 0.0f, 1.0f), white);
}

// Rewrites the text first and searches for icon keys afterwards, because the offsets stored in
// tooltipIconsFound must refer to the final string. Replacing a command name after the search
// would shift them.
void kuSWF::FindTooltipIcons(kuStr* text) {
	tooltipIconsFound.Clear();
	// command names become the key that triggers them, from the last name to the first
	const bool pad = kuLib::cvarSystem != nullptr && kuLib::cvarSystem->GetCVarInteger("in_useJoystick") != 0;
	// Entry 0 of the command names is not looked at. The direction matters if one name begins
	// another: whichever comes later in the table is replaced first.
	for (int i = UB_MAX_BUTTONS - 1; i > 0; i--) {
		const char* command = userCmdStrings[i];
		if (kuStr::FindText(text->c_str(), command, false) < 0) {
			continue;
		}
		const keyBindings_t bound = kuKeyInput::KeyBindingsFromBinding(command, true, false);
		kuStr replacement;
		// With the joystick in use only a gamepad binding counts. Otherwise a mouse binding wins
		// over the keyboard. Gamepad and mouse names are put in angle brackets, keyboard names are
		// not, and a command with no usable binding shows the localized unbound text.
		if (pad) {
			if (bound.gamepad.Length() > 0) {
				replacement = "<";
				replacement += bound.gamepad;
				replacement += ">";
			}
		} else if (bound.mouse.Length() > 0) {
			replacement = "<";
			replacement += bound.mouse;
			replacement += ">";
		} else {
			replacement = bound.keyboard;
		}
		if (replacement.Length() == 0) {
			text->Replace(command, kuLocalization::GetString("#str_swf_unbound"));
			continue;
		}
		for (int k = 0; k < replacement.Length(); k++) {
			if (replacement[k] >= 'a' && replacement[k] <= 'z') {
				replacement[k] = static_cast<char>(replacement[k] - 'a' + 'A');
			}
		}
		text->Replace(command, replacement.c_str());
	}
	for (const swfTooltipIcon_t& icon : tooltipIcons) {
		const int keyLength = static_cast<int>(strlen(icon.key));
		for (int at = kuStr::FindText(text->c_str(), icon.key, false, 0); at >= 0;
		     at = kuStr::FindText(text->c_str(), icon.key, false, at + 1)) {
			swfTooltipIconFound_t found;
			found.startIndex = at;
			found.endIndex = at + keyLength;
			found.material = FindMaterial(icon.xbImage);
			if (found.material != nullptr) {
				found.imageWidth = static_cast<int16_t>(icon.width);
				found.imageHeight = static_cast<int16_t>(icon.height);
				found.baseline = icon.baseline;
			}
			// Keeps the list sorted by startIndex by inserting before the first entry that starts
			// later. Layout and drawing walk the list with an index that only moves forward, so an
			// unsorted entry would be passed over.
			int index = tooltipIconsFound.Num();
			for (int i = 0; i < tooltipIconsFound.Num(); i++) {
				if (tooltipIconsFound[i].startIndex > at) {
					index = i;
					break;
				}
			}
			tooltipIconsFound.Insert(found, index);
		}
	}
}

void kuSWF::RenderEditText(kuRenderSystem* gui, kuSWFTextInstance* textInstance, const swfRenderState_t& renderState,
                           int time, bool isSplitscreen) {
	if (textInstance == nullptr) {
		kuLib::Warning("%s: RenderEditText: textInstance == NULL", filename.c_str());
		return;
	}
	kuSWFTextInstance* t = textInstance;
	if (!t->visible || t->editText == nullptr) {
		return;
	}
	const kuSWFEditText* def = t->editText;

	// ---- the string
	// in the movie's kept room, unless a drawing that already uses it called into this one
	kuStr spareText;
	struct textRoom_t {
		kuSWF* movie;
		bool took;
		// Runs on every return of RenderEditText, the early ones included, so the room is released
		// however the drawing ends. A nested drawing has took false and leaves the flag to the
		// outer one.
		~textRoom_t() {
			if (took) {
				movie->drawnTextBusy = false;
				// a text of a size few fields reach gives its room back
				if (movie->drawnText.GetAlloced() > KEPT_TEXT_ROOM) {
					movie->drawnText.Clear();
				}
			}
		}
	} room{this, !drawnTextBusy};
	kuStr& text = room.took ? drawnText : spareText;
	// Set only after room has read the old value; the other way round, took would be false every
	// time and the kept string never used.
	drawnTextBusy = true;
	if (t->variable.Length() > 0) {
		// A variable that is undefined falls back to the field's own text. Either string then goes
		// through the localization lookup.
		const kuSWFScriptVar value = globals->Get(t->variable.c_str());
		const kuStr shown = value.IsUndefined() ? t->text : value.ToString();
		text = kuLocalization::GetString(shown.c_str());
	} else if (t->renderMode == SWF_TEXT_MODE_TYPEWRITER) {
		const int now = clock();
		// A pending reveal is started before the text is fetched, with the same clock value, so
		// the fetch sees the new reveal from its start.
		if (t->revealRequested) {
			t->StartParagraphText(now);
		}
		text = t->GetParagraphText(now);
	} else if (t->renderMode == SWF_TEXT_MODE_SCRAMBLE || t->renderMode == SWF_TEXT_MODE_SCRAMBLE_CAPS) {
		const int now = clock();
		if (t->revealRequested) {
			t->StartRandomText(now);
		}
		text = t->GetRandomText(now);
	} else {
		text = kuLocalization::GetString(t->text.c_str());
	}
	// An empty string cannot hold a selection, so both ends go back to -1. They are read into the
	// locals further down and must be reset before that.
	if (text.Length() == 0) {
		t->selectionStart = -1;
		t->selectionEnd = -1;
	}
	if (t->NeedsSoundPlayed()) {
		PlaySound(t->renderSound.c_str(), 0);
		t->ClearSoundPending();
	}
	if (t->tooltip) {
		FindTooltipIcons(&text);
	} else {
		// The list belongs to the movie, not the field, so tokens found for an earlier field would
		// otherwise be applied to this text's offsets.
		tooltipIconsFound.Clear();
	}
	// The focus lookup is kept for the rest of the frame while frameFocus.drawing is set. Outside
	// of that, known stays false and each call asks the script globals again.
	if (!frameFocus.drawing || !frameFocus.known) {
		frameFocus.object = globals->Get("focusWindow").GetObject();
		frameFocus.known = frameFocus.drawing;
	}
	const bool focused = frameFocus.object != nullptr && frameFocus.object == t->GetScriptObject();
	// Bit 4 of the frame number gives 16 frames on and 16 off: on for frames 0 to 15, off for 16
	// to 31.
	const bool blinkOn = (kuLib::frameNumber & 16) == 0;
	// The selection may run backwards, so the ends are ordered for the highlight, while the cursor
	// stays at selectionEnd whichever end that is.
	int selLo = t->selectionStart < t->selectionEnd ? t->selectionStart : t->selectionEnd;
	int selHi = t->selectionStart < t->selectionEnd ? t->selectionEnd : t->selectionStart;
	int cursor = t->selectionEnd;

	// ---- scales, font, colour
	const swfMatrix_t& sm = renderState.matrix;
	const float s1 = AxisLength(sm.xx, sm.yx);
	float s2 = AxisLength(sm.xy, sm.yy);
	if (isSplitscreen) {
		s2 *= 0.5f;
	}
	// a field scaled to nothing has nothing to show
	if (!(s1 > 0.0f) || !(s2 > 0.0f)) {
		return;
	}
	// The scale moves out of the matrix and into the sizes: box and font are multiplied by s1 and
	// s2 instead. For an unrotated field with xx = 2 and yy = 3, m has 1 in both places and only
	// the translation is left to apply.
	swfMatrix_t m = sm;
	m.xx /= s1;
	m.yy /= s2;
	m.xy /= s1;
	m.yx /= s2;

	kuSWFDictionaryEntry* fontEntry = FindDictionaryEntry(def->fontID, SWF_DICT_FONT);
	const kuFont* font = fontEntry != nullptr && fontEntry->font != nullptr ? fontEntry->font->engineFont : nullptr;
	if (font == nullptr) {
		kuLib::Warning("kuSWF::RenderEditText: NULL Font");
		return;
	}
	// SWF measures in twentieths of a pixel, hence 0.05 here and in the margins and leading. A
	// fontHeight of 480 with s2 = 2 gives 480 * 0.05 * 2 = 48 pixels and a glyphScale of 1.
	const float fontPixels = def->fontHeight * 0.05f * s2;
	const float glyphScale = fontPixels / 48.0f;
	t->glyphScale = glyphScale;

	const swfColorXform_t& cxf = renderState.cxf;
	kuVec4 base(t->color.r / 255.0f * cxf.mul.x + cxf.add.x, t->color.g / 255.0f * cxf.mul.y + cxf.add.y,
	            t->color.b / 255.0f * cxf.mul.z + cxf.add.z, 0.0f);
	base.w = swf_forceAlpha.GetFloat() > 0.0f ? swf_forceAlpha.GetFloat() : t->color.a / 255.0f * cxf.mul.w + cxf.add.w;
	// An invisible field stops here, before layout, so its line spacing, bounds, line count and
	// scroll keep their earlier values and its subtitle steps do not run.
	if (base.w <= ALPHA_EPSILON) {
		return;
	}
	const kuVec4 selectionColor(base.x, base.y, base.z, base.w * 0.5f);
	gui->SetColor(base);
	gui->SetGLState(GLStateForRenderState(renderState));

	// ---- the box
	float x1 = (def->bounds.tl.x + def->leftMargin * 0.05f) * s1;
	float x2 = (def->bounds.br.x - def->rightMargin * 0.05f) * s1;
	const float y1 = (def->bounds.tl.y + glyphScale * 1.15f) * s2;
	float y2 = def->bounds.br.y * s2;
	float lineSpacing = font->GetAscender(glyphScale * 1.15f);
	if (def->leading != 0) {
		lineSpacing += def->leading * 0.05f;
	}
	t->lineSpacing = lineSpacing;
	// Stored before the autosize case widens x2 and y2, so the field keeps its authored box while
	// layout uses the movie's frame size as the limit.
	t->bounds.tl = kuVec2(x1, y1);
	t->bounds.br = kuVec2(x2, y2);
	if ((def->flags & SWF_ET_AUTOSIZE) != 0) {
		x2 = frameWidth;
		y2 = frameHeight;
	}
	// Covers the cursor in front of the first character. The glyph loop draws a cursor only after
	// a character it has counted, starting from 1, so it can't reach position 0.
	if (focused && blinkOn && t->selectionEnd <= 0) {
		scaledGlyphInfo_t space;
		font->GetScaledGlyph(glyphScale, ' ', space);
		DrawEditCursor(gui, x1, space.height * 0.5f, 1.0f, lineSpacing, m);
	}
	// A subtitle with saved text goes on even when the current string is empty, because the
	// subtitle steps below still have to run.
	if (text.Length() == 0 && (!t->subtitle || t->subtitleSavedText.Length() == 0)) {
		return;
	}
	// a font without height fits one line rather than dividing by zero
	int maxLines = lineSpacing > 0.0f ? kuSWFScriptVar::FloatToInteger((y2 - y1) / lineSpacing) : 1;
	maxLines = maxLines <= 0 ? 1 : maxLines;
	t->maxLines = maxLines;

	// ---- layout
	const bool multiLine = (def->flags & SWF_ET_MULTILINE) != 0;
	const bool wrap = (def->flags & SWF_ET_WORDWRAP) != 0;
	kuList<kuStr, TAG_SWF> lines;
	{
		kuStr line;
		float x = x1;
		// The length in bytes of the current line up to and including its last space or hyphen,
		// with breakX the pen position there. -1 means the line has no place to break yet.
		int breakLength = -1;
		float breakX = 0.0f;
		int icon = 0;
		bool inToken = false;
		// A subtitle is laid out from the part now being shown, so lines[0] begins at
		// subStartIndex and not at the start of the text.
		int index = t->subtitle && t->subStartIndex > 0 ? t->subStartIndex : 0;
		bool stopped = false;
		while (index < text.Length() && !stopped) {
			const int start = index;
			if (text[index] == '\n') {
				index++;
				// In a single-line field a newline ends the layout and what follows it is not
				// shown.
				if (!multiLine) {
					break;
				}
				// The newline stays in its line so that the line lengths still add up to offsets
				// in the text. The drawing skips it without making a glyph.
				line += '\n';
				lines.Append(line);
				line.Clear();
				x = x1;
				breakLength = -1;
				continue;
			}
			const uint32_t c = text.UTF8Char(index);
			float w = GlyphAdvance(font, t, glyphScale, c);
			float iw = 0.0f;
			if (icon < tooltipIconsFound.Num()) {
				const swfTooltipIconFound_t& found = tooltipIconsFound[icon];
				// The token's first character brings the width of the icon, and the rest of the
				// token adds nothing. The token's bytes still go into the line, since drawing
				// finds the icon by their offset.
				if (start == found.startIndex) {
					iw = found.imageWidth * fontPixels / 24.0f;
					w = 0.0f;
					inToken = true;
				} else if (start == found.endIndex) {
					w = 0.0f;
					inToken = false;
					icon++;
				} else if (inToken) {
					w = 0.0f;
				}
			}
			kuStr bytes = text.Mid(start, index - start);
			// A focused field takes characters past the right edge and does not wrap; the
			// horizontal scroll below picks the part to show.
			if (focused || (x + w <= x2 && x + iw <= x2)) {
				line += bytes;
				x += w + iw;
				if (c == ' ' || c == '-') {
					breakLength = line.Length();
					breakX = x;
				}
				continue;
			}
			if (!wrap && !multiLine) {
				break;
			}
			// A word wider than the line is split where it overflows, and the character that did
			// not fit opens the next line. This is tested before the one-line cut, so such a word
			// gets no dots even when maxLines is 1.
			if (breakLength < 0) {
				lines.Append(line);
				line = bytes;
				x = x1 + w + iw;
				continue;
			}
			// The last three bytes make way for three dots: if the line is "one two" when the next
			// character overflows, keep is 7 - 3 = 4 and the result is "one ...".
			if (maxLines == 1) {
				// the cut never splits a character or reaches before the line's start
				const int keep = CharacterStart(line, line.Length() - 3 > 0 ? line.Length() - 3 : 0, 0);
				line = line.Mid(0, keep);
				line += "...";
				stopped = true;
				break;
			}
			// The break character stays at the end of the upper line. If "ab cd" is full and e
			// comes next, breakLength is 3: "ab " is stored and "cd" plus e goes on as the new
			// line.
			lines.Append(line.Mid(0, breakLength));
			line = line.Mid(breakLength, line.Length() - breakLength);
			x = x - breakX;
			breakLength = -1;
			line += bytes;
			x += w + iw;
		}
		// Added even when empty, so the list holds at least one line and an empty text still gives
		// the later stages something to work on.
		lines.Append(line);
	}

	// ---- subtitles
	if (t->subtitle && t->subtitleActive) {
		if (lines.Num() > 0 && t->subSwitchPending) {
			const kuStr& first = lines[0];
			// k is the number of word gaps to pass before the cut. For "one two three" and k = 1,
			// the gap at 3 raises count to 1 and the one at 7 matches, so "one two" is shown. A
			// run of spaces counts as one gap.
			const int k = t->GetApporoximateSubtitleBreak(time);
			int count = 0;
			int end = -1;
			for (int i = 1; i < first.Length(); i++) {
				if (first[i] == ' ' || first[i] == '-') {
					if (count == k) {
						end = i;
						break;
					}
					if (first[i - 1] != ' ') {
						count++;
					}
				}
			}
			// The line ran out before the wanted gap, so the whole line is shown and the field is
			// told how many words were counted, at least 1 for a line without gaps.
			if (end < 0) {
				if (count == 0 && first.Length() > 0) {
					count = 1;
				}
				t->LastWordChanged(count, time);
				end = first.Length();
			}
			// end is an offset in the line; adding subStartIndex makes it one in the whole text.
			// The next part then starts at that same point.
			t->SetSubEndIndex(end + t->subStartIndex, time);
			kuSWFParmList parms;
			parms.Append(first.Mid(0, end));
			parms.Append(t->subtitleSpeaker);
			parms.Append(t->subtitleAlign);
			Invoke("subtitleChanged", parms);
			// The script just called may have moved the focus, so the remembered focus object is
			// dropped and the next field looks it up again.
			frameFocus.known = false;
			t->SetSubNextStartIndex(t->subEndIndex);
			t->SwitchSubtitleText(time);
		}
		if (!t->UpdateSubtitle(time)) {
			t->SubtitleComplete();
			kuSWFParmList parms;
			parms.Append(t->subtitleAlign);
			Invoke("subtitleComplete", parms);
			frameFocus.known = false;
			t->SubtitleCleanup();
		}
	}

	// ---- scroll
	const int numLines = lines.Num();
	t->CalcMaxScroll(numLines - maxLines);
	int first = t->scroll;
	if (numLines < t->scroll + maxLines) {
		t->scroll = first = maxLines < numLines ? numLines - maxLines : 0;
	} else if (numLines <= maxLines || t->scroll < 0) {
		t->scroll = first = 0;
	} else if (t->renderMode == SWF_TEXT_MODE_FOLLOW) {
		t->scroll = t->maxscroll;
		first = numLines - maxLines;
	}

	// ---- the horizontal scroll of a focused field, on the first line
	int cut = 0;
	int visibleEnd = -1;
	if (focused && numLines > 0) {
		const kuStr& line = lines[0];
		int start = t->inputScrollStart;
		if (start >= line.Length()) {
			start = 0;
		}
		// A cursor moved left of the window pulls the window's start back to itself.
		if (cursor >= 0 && cursor < start) {
			start = cursor;
		}
		start = CharacterStart(line, start, 0);
		float x = x1;
		int dropped = 0;
		int index = start;
		visibleEnd = line.Length();
		while (index < line.Length()) {
			const int charStart = index;
			const uint32_t ch = line.UTF8Char(index);
			const float w = GlyphAdvance(font, t, glyphScale, ch);
			if (x + w > x2) {
				// On overflow the window ends once the cursor has been reached; otherwise
				// characters leave the front to make room. With a box of 30, glyphs of 10, "abcde"
				// and the cursor at 5, d would reach 40, so a is dropped and the start moves to 1.
				if (cursor <= index || cursor == dropped) {
					visibleEnd = index;
					break;
				}
				// whole characters leave the front, measured without the stroke spacer
				float freed = 0.0f;
				while (freed < w && start + dropped < charStart) {
					int at = start + dropped;
					scaledGlyphInfo_t g;
					font->GetScaledGlyph(glyphScale, line.UTF8Char(at), g);
					freed += g.advance;
					dropped = at - start;
				}
				x -= freed;
			}
			x += w;
		}
		t->inputScrollStart = start + dropped;
		cut = t->inputScrollStart;
		// Selection and cursor are shifted along with the text, since the drawing counts from the
		// first character left after the cut.
		selLo -= cut;
		selHi -= cut;
		cursor -= cut;
	}

	// ---- drawing the lines
	drawnText_t* drawn = nullptr;
	if (recordingTexts) {
		drawn = &frameTexts.Alloc();
		drawn->movie = name;
		// An inside-out rectangle, so the first quad passed to Extend sets all four sides. If none
		// comes, x1 stays greater than x2, which EndFrameTexts tests.
		drawn->x1 = drawn->y1 = 1e30f;
		drawn->x2 = drawn->y2 = -1e30f;
	}
	int c = 1;
	for (int i = 0; i < first && i < numLines; i++) {
		c += lines[i].Length();
	}
	// A subtitle shows a single line, whatever the box has room for.
	const int lastLine = t->subtitle ? first + 1 : first + maxLines;
	int icon = 0;
	int lineOffset = 0;  // of the line's first byte in the text
	for (int i = 0; i < first && i < numLines; i++) {
		lineOffset += lines[i].Length();
	}
	for (int li = first; li < numLines && li < lastLine; li++) {
		kuStr line = lines[li];
		int lineStart = lineOffset;
		lineOffset += line.Length();
		if (focused) {
			const int end = visibleEnd >= 0 && visibleEnd < line.Length() ? visibleEnd : line.Length();
			line = line.Mid(cut, end - cut);
			lineStart += cut;
		}
		if (t->subtitle && line.Length() > t->subEndIndex) {
			line = line.Mid(0, t->subEndIndex);
		}
		// the width, a token counting as its icon
		float width = 0.0f;
		for (int index = 0; index < line.Length();) {
			const int at = index;
			const uint32_t ch = line.UTF8Char(index);
			bool token = false;
			for (const swfTooltipIconFound_t& found : tooltipIconsFound) {
				if (found.startIndex == lineStart + at) {
					width += found.imageWidth * fontPixels / 24.0f;
					index = found.endIndex - lineStart;
					token = true;
					break;
				}
			}
			if (!token) {
				width += GlyphAdvance(font, t, glyphScale, ch);
			}
		}
		float x = x1;
		float extra = 0.0f;
		switch (def->align) {
			case 1:
				x = x2 - width;
				break;
			case 2:
				x = (x1 + x2 - width) * 0.5f;
				break;
			case 3:
				// a line of one byte has no gap to spread over
				if (width > (x2 - x1) * 0.5f && li + 1 < numLines && line.Length() > 1) {
					extra = (x2 - x1 - width) / (line.Length() - 1);
				}
				break;
			default:
				break;
		}
		const float lineTop = (li - first) * lineSpacing + y1;
		if (drawn != nullptr && li > first) {
			drawn->text += '\n';
		}
		const float baseline = font->GetAscender(glyphScale) + lineTop;
		// Reset for each line, so a colour escape does not carry over to the next one.
		kuVec4 current = base;
		gui->SetColor(current);
		bool lineStarted = false;
		for (int index = 0; index < line.Length();) {
			// An escape changes the colour without drawing or counting in c. A caret before a
			// space or at the end of the line is drawn as a plain glyph. ^0 returns to the field's
			// own colour, and the other codes keep its alpha.
			if (!t->ignoreColorEscapes && line[index] == '^' && index + 1 < line.Length() && line[index + 1] != ' ') {
				const char code = line[index + 1];
				index += 2;
				if (code == '0') {
					current = base;
				} else {
					const kuVec4* e = kuStr::ColorForIndex(code);
					current = kuVec4(e->x, e->y, e->z, base.w);
				}
				gui->SetColor(current);
				continue;
			}
			if (line[index] == '\n') {
				index++;
				c++;
				continue;
			}
			// One space at the start of a line is counted but takes no room; a second one is drawn
			// as usual.
			if (!lineStarted && line[index] == ' ') {
				index++;
				c++;
				lineStarted = true;
				continue;
			}
			lineStarted = true;
			const int at = index;
			const uint32_t ch = line.UTF8Char(index);
			scaledGlyphInfo_t g;
			font->GetScaledGlyph(glyphScale, ch, g);
			const float advance = GlyphAdvance(font, t, glyphScale, ch);
			// Passes tokens that ended before this character, including those in lines scrolled
			// off the top, which this loop never visited.
			while (icon < tooltipIconsFound.Num() && tooltipIconsFound[icon].endIndex <= lineStart + at) {
				icon++;
			}
			if (icon < tooltipIconsFound.Num() && tooltipIconsFound[icon].startIndex == lineStart + at) {
				const swfTooltipIconFound_t& found = tooltipIconsFound[icon];
				const float ih = found.imageHeight * fontPixels / 24.0f;
				const float iw = found.imageWidth * fontPixels / 24.0f;
				// With baseline 0 the icon is centred on the token's first glyph and lowered by 2:
				// for a glyph 20 high and an icon 30 high, it starts 5 - 2 = 3 above the glyph's
				// top.
				const float y = found.baseline == 0 ? baseline - g.top + (g.height - ih) * 0.5f + 2.0f
				                                    : (lineTop + g.height) - (ih - g.height);
				const float ix = x + g.left;
				gui->SetColor(kuVec4(1.0f, 1.0f, 1.0f, base.w));
				DrawStretchPic(Corner(m, ix, y, 0.0f, 0.0f), Corner(m, ix + iw, y, 1.0f, 0.0f),
				               Corner(m, ix + iw, y + ih, 1.0f, 1.0f), Corner(m, ix, y + ih, 0.0f, 1.0f),
				               found.material);
				gui->SetColor(base);
				if (drawn != nullptr) {
					Extend(*drawn, Corner(m, ix, y, 0, 0), Corner(m, ix + iw, y, 0, 0), Corner(m, ix, y + ih, 0, 0),
					       Corner(m, ix + iw, y + ih, 0, 0));
					drawn->text += line.Mid(at, found.endIndex - lineStart - at);
				}
				x += iw + extra;
				index = found.endIndex - lineStart;
				icon++;
				continue;
			}
			// c counts from 1, so a selection from 2 to 5 marks characters 3, 4 and 5. The box is
			// drawn before the glyph and so lies under it.
			if (selLo < c && c <= selHi) {
				gui->SetColor(selectionColor);
				DrawStretchPic(Corner(m, x, lineTop, 0.0f, 0.0f), Corner(m, x + advance, lineTop, 1.0f, 0.0f),
				               Corner(m, x + advance, lineTop + lineSpacing, 1.0f, 1.0f),
				               Corner(m, x, lineTop + lineSpacing, 0.0f, 1.0f), white);
				gui->SetColor(current);
			}
			const float left = x + g.left;
			const float top = baseline - g.top;
			const float gw = g.width + 1.0f;
			const float gh = g.height + 1.0f;
			// Draws the glyph's quad moved by dx and dy in whatever colour is set, so shadow and
			// stroke set theirs first and put current back before the final call places the glyph
			// on top.
			auto glyph = [&](float dx, float dy) {
				DrawStretchPic(Corner(m, left + dx, top + gh + dy, g.s1, g.t2),
				               Corner(m, left + gw + dx, top + gh + dy, g.s2, g.t2),
				               Corner(m, left + gw + dx, top + dy, g.s2, g.t1),
				               Corner(m, left + dx, top + dy, g.s1, g.t1), g.material);
			};
			if (t->dropShadow) {
				gui->SetColor(kuVec4(0.0f, 0.0f, 0.0f, base.w));
				glyph(2.0f * glyphScale, 2.0f * glyphScale);
				gui->SetColor(current);
			} else if (t->stroke) {
				gui->SetColor(kuVec4(0.0f, 0.0f, 0.0f, base.w * t->strokeStrength));
				const float d = t->strokeWeight * glyphScale;
				glyph(-d, -d);
				glyph(d, -d);
				glyph(-d, d);
				glyph(d, d);
				gui->SetColor(current);
			}
			glyph(0.0f, 0.0f);
			if (drawn != nullptr) {
				drawn->text += line.Mid(at, index - at);
				// a space's empty box widens nothing
				if (g.width > 0.0f && g.height > 0.0f) {
					Extend(*drawn, Corner(m, left, top, 0, 0), Corner(m, left + gw, top, 0, 0),
					       Corner(m, left, top + gh, 0, 0), Corner(m, left + gw, top + gh, 0, 0));
				}
			}
			x += advance + extra;
			if (cursor == c) {
				DrawEditCursor(gui, x - 1.0f, lineTop, 1.0f, lineSpacing, m);
			}
			c++;
		}
	}
}

// ---- the texts a frame draws

void kuSWF::BeginFrameTexts() {
	frameTexts.Clear();
	recordingTexts = swf_printTexts.GetInteger() != printedTexts;
	if (recordingTexts) {
		printedTexts = swf_printTexts.GetInteger();
	}
}

void kuSWF::EndFrameTexts() {
	if (!recordingTexts) {
		return;
	}
	recordingTexts = false;
	for (const drawnText_t& d : frameTexts) {
		// a text with nothing but spaces drew nothing
		if (d.x1 > d.x2) {
			continue;
		}
		kuStr text = d.text;
		// Line breaks are written out as a backslash and n, so a text of several lines stays on
		// one line of the printout.
		text.Replace("\n", "\\n");
		kuLib::Printf("swfText %d %s %.0f %.0f %.0f %.0f %s\n", printedTexts, d.movie.c_str(), d.x1, d.y1, d.x2, d.y2,
		              text.c_str());
	}
	// Closes the printout with the screen size, even when no text was drawn, so a reader can tell
	// where the list ends.
	kuLib::Printf("swfTexts %d end %d %d\n", printedTexts, renderSystem->GetWidth(), renderSystem->GetHeight());
	frameTexts.Clear();
}
