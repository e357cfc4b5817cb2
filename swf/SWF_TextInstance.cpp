// Text instances: what a display entry of an edit text holds, its measures,
// its two reveals and its subtitle machine.

#include <climits>
#include <cmath>

#include "kulib/CVar.h"
#include "kulib/LangDict.h"
#include "kulib/math/Math.h"
#include "renderer/Font.h"
#include "swf/SWF.h"
#include "swf/SWFText.h"

// Least time between two steps of the random reveal; while it scrambles a text of more than 9
// bytes, a third of this.
kuCVar swf_textRndLetterSpeed("swf_textRndLetterSpeed", "8", CVAR_INTEGER | CVAR_STATIC, "scroll speed for text");
// Init copies this into revealDelay, which is both the blank wait before either reveal and the
// paragraph reveal's time per letter.
kuCVar swf_textRndLetterDelay("swf_textRndLetterDelay", "100", CVAR_INTEGER | CVAR_STATIC, "scroll speed for text");
kuCVar swf_textParagraphSpeed("swf_textParagraphSpeed", "15", CVAR_INTEGER | CVAR_STATIC, "scroll speed for text");
kuCVar swf_textParagraphInc("swf_textParagraphInc", "1.3", CVAR_FLOAT | CVAR_STATIC, "scroll speed for text");
kuCVar swf_textStrokeSize("swf_textStrokeSize", "1.65f", CVAR_FLOAT | CVAR_STATIC, "size of font glyph stroke", 0.0f,
                          2.0f);
kuCVar swf_textStrokeSizeGlyphSpacer("swf_textStrokeSizeGlyphSpacer", "1.5f", CVAR_FLOAT | CVAR_STATIC,
                                     "additional space for spacing glyphs using stroke");
kuCVar swf_textScrollSpeed("swf_textScrollSpeed", "80", CVAR_INTEGER | CVAR_STATIC, "scroll speed for text");
kuCVar swf_textMaxInputLength("swf_textMaxInputLength", "104", CVAR_INTEGER | CVAR_STATIC,
                              "max number of characters that can go into the input line");
// How long the last subtitle line stays after UpdateSubtitle has found no more text.
kuCVar swf_subtitleExtraTime("swf_subtitleExtraTime", "3500", CVAR_INTEGER | CVAR_STATIC,
                             "time after subtitles vo is complete");
kuCVar swf_subtitleEarlyTrans("swf_subtitleEarlyTrans", "3500", CVAR_INTEGER | CVAR_STATIC,
                              "early time out to switch the line");
// Longest span of word times that GetApporoximateSubtitleBreak puts on one line.
kuCVar swf_subtitleLengthGuess("swf_subtitleLengthGuess", "10000", CVAR_INTEGER | CVAR_STATIC,
                               "early time out to switch the line");

kuSWFTextInstance::kuSWFTextInstance() {
	// The object lives inside this instance, so letting go of the last reference must not delete
	// it.
	scriptObject.SetNoAutoDelete(true);
	scriptObject.SetPrototype(&textInstanceScriptObjectPrototype);
	scriptObject.SetText(this);
}

kuSWFTextInstance::~kuSWFTextInstance() {
	Detach();
}

void kuSWFTextInstance::Detach() {
	// holders of the object keep it, but reach no instance through it
	scriptObject.SetText(nullptr);
	scriptObject.Clear();
	subtitleTiming.Clear();
}

void kuSWFTextInstance::Init(kuSWFEditText* definition, kuSWF* movie) {
	editText = definition;
	swf = movie;
	text = kuLocalization::GetString(definition->initialText.c_str());
	revealText.Clear();
	variable = definition->variable;
	color = definition->color;
	visible = true;
	tooltip = false;
	selectionStart = -1;
	selectionEnd = -1;
	ignoreColorEscapes = false;
	scroll = 0;
	nextScrollTime = 0;
	maxscroll = 0;
	maxLines = 0;
	glyphScale = 1.0f;
	bounds = swfRect_t();
	lineSpacing = 0;
	shiftDown = false;
	dropShadow = false;
	stroke = false;
	strokeStrength = 1.0f;
	// Copied once, so a later change of the variable reaches this instance only at its next Init;
	// the glyph spacer is read anew at each Advance.
	strokeWeight = swf_textStrokeSize.GetFloat();
	textLength = 0;
	lengthCalculated = false;
	renderMode = SWF_TEXT_MODE_PLAIN;
	revealActive = false;
	scrambleSpotsLeft = 0;
	revealIndex = 0;
	revealStartTime = 0;
	typewriterIndex = 0;
	revealRequested = false;
	revealDelay = swf_textRndLetterDelay.GetInteger();
	updateScroll = false;
	renderSound.Clear();
	soundPending = false;
	subtitle = false;
	subtitleLength = 0;
	subtitleAlign = 0;
	subtitleActive = false;
	subStartIndex = 0;
	subNextStartIndex = 0;
	subEndIndex = 0;
	// -1 marks a subtitle clock that has not started; the first method to need it sets the time.
	subStartTime = -1;
	subtitleSourceID = -1;
	subtitleSavedText.Clear();
	subSwitchPending = false;
	subKillPending = false;
	subKilling = false;
	subKillTime = 0;
	subLineEndTime = 0;
	subLastWordIndex = 0;
	subFirstWordIndex = 0;
	subtitleSpeaker.Clear();
	subWaitingStart = true;
	inputScrollStart = 0;
	subtitleTiming.Clear();

	// Detach cuts the object's link to the instance, so it is tied again here, after Clear has
	// emptied the object of what an earlier use left.
	scriptObject.Clear();
	scriptObject.SetPrototype(&textInstanceScriptObjectPrototype);
	scriptObject.SetText(this);
	scriptObject.SetNoAutoDelete(true);
}

// ---- measures

kuFont* kuSWFTextInstance::DefinitionFont() const {
	// Any missing link gives null, and the three measuring methods test for it before they use the
	// font.
	if (swf == nullptr || editText == nullptr) {
		return nullptr;
	}
	kuSWFDictionaryEntry* entry = swf->FindDictionaryEntry(editText->fontID, SWF_DICT_FONT);
	if (entry == nullptr || entry->font == nullptr) {
		return nullptr;
	}
	return entry->font->engineFont;
}

float kuSWFTextInstance::Advance(const kuFont* font, float scale, uint32_t c) const {
	scaledGlyphInfo_t glyph;
	font->GetScaledGlyph(scale, c, glyph);
	float advance = glyph.advance;
	// A stroke widens each glyph: a spacer of 1.5 and a weight of 1.65 add 2.475 times the scale.
	if (stroke) {
		advance += swf_textStrokeSizeGlyphSpacer.GetFloat() * strokeWeight * scale;
	}
	return advance;
}

float kuSWFTextInstance::GetTextLength() {
	const bool bound = variable.Length() > 0;
	// The cached length serves only a text without a variable: a script can change the global
	// without touching lengthCalculated. Code that changes text must clear the flag itself, as the
	// reveals and subtitles do.
	if (lengthCalculated && !bound) {
		return static_cast<float>(textLength);
	}
	// Set before the early returns, so without a movie or font the length stays 0 until the flag
	// is cleared.
	textLength = 0;
	lengthCalculated = true;
	if (swf == nullptr || editText == nullptr) {
		return 0;
	}
	kuStr shown = text;
	if (bound) {
		kuSWFScriptObject* globals = swf->GetGlobal();
		if (globals != nullptr) {
			const kuSWFScriptVar value = globals->Get(variable.c_str());
			if (!value.IsUndefined()) {
				shown = value.ToString();
			}
		}
	}
	shown = kuLocalization::GetString(shown.c_str());
	// an identifier that names no font measures nothing, as without a movie
	const kuFont* font = DefinitionFont();
	if (font == nullptr) {
		return 0;
	}
	// Heights are in twentieths of a pixel: 480 is 24 pixels, which gives a scale of 0.5.
	const float scale = editText->fontHeight * 0.05f / 48.0f;
	const float boxWidth = std::fabs(editText->bounds.br.x - editText->bounds.tl.x);
	const bool autoSize = (editText->flags & SWF_ET_AUTOSIZE) != 0;
	float width = 0;
	int index = 0;
	while (index < shown.Length()) {
		// UTF8Char moves index past the character it reads, which is why this loop and the
		// wrapping loops below have no increment.
		width += Advance(font, scale, shown.UTF8Char(index));
		if (!autoSize && width >= boxWidth) {
			width = boxWidth;
			break;
		}
	}
	textLength = kuMath::ClampedInt(width);  // a script may grow an auto-sized text without end
	return static_cast<float>(textLength);
}

int kuSWFTextInstance::CalcNumLines() {
	if (editText == nullptr || (editText->flags & SWF_ET_MULTILINE) == 0 || swf == nullptr) {
		return 1;
	}
	const kuFont* font = DefinitionFont();
	if (font == nullptr) {
		return 1;
	}
	const kuStr shown = kuLocalization::GetString(variable.Length() > 0 ? variable.c_str() : text.c_str());
	if (shown.Length() == 0) {
		return 1;
	}
	const float g = editText->fontHeight * 0.05f / 48.0f;
	float lineHeight = font->GetAscender(1.15f * g);
	if (editText->leading != 0) {
		lineHeight += editText->leading * 0.05f * g;
	}
	const swfRect_t& box = editText->bounds;
	// a font without height fits one line rather than dividing by zero
	const double fits = lineHeight > 0 ? (box.br.y - (box.tl.y + 1.15 * g)) / lineHeight : 1.0;
	// For a box from 0 to 100, g of 0.5 and a line height of 20, fits is 99.425 / 20, about 4.97,
	// so 4 lines. The bounds matter because converting a double outside the range of int is
	// undefined.
	int linesFit = fits >= INT_MAX ? INT_MAX : (fits >= 1.0 ? static_cast<int>(fits) : 1);
	const float left = box.tl.x + editText->leftMargin * 0.05f;
	const float right = box.br.x - editText->rightMargin * 0.05f;

	int lines = 1;
	float x = left;
	int breakPoint = -1;
	int index = 0;
	while (index < shown.Length()) {
		const uint32_t c = shown.UTF8Char(index);
		if (c == '\n') {
			// The count never passes what the box holds, so the rest of a long text need not be
			// measured.
			if (lines == linesFit) {
				break;
			}
			lines++;
			x = left;
			breakPoint = -1;
			continue;
		}
		x += Advance(font, g, c);
		if (x > right) {
			if (lines == linesFit) {
				break;
			}
			lines++;
			x = left;
			if (breakPoint >= 0) {
				// Goes back to the start of the word that did not fit. In "ab cd" with the
				// overflow at d, breakPoint is 3 and measuring resumes at c.
				index = breakPoint;
				breakPoint = -1;
			}
			continue;
		}
		if (c == ' ' || c == '-') {
			// index is already past the space or hyphen, so that character stays on the upper
			// line.
			breakPoint = index;
		}
	}
	return lines;
}

int kuSWFTextInstance::CalcMaxScroll(int value) {
	// Any value but -1 is stored directly, negative ones as 0. With -1 the text is wrapped to find
	// the limit; the early returns of 0 below leave maxscroll as it was.
	if (value != -1) {
		maxscroll = value < 0 ? 0 : value;
		return maxscroll;
	}
	if (editText == nullptr || (editText->flags & SWF_ET_MULTILINE) == 0 || swf == nullptr) {
		return 0;
	}
	const kuFont* font = DefinitionFont();
	if (font == nullptr) {
		return 0;
	}
	const kuStr shown = kuLocalization::GetString(variable.Length() > 0 ? variable.c_str() : text.c_str());
	if (shown.Length() == 0) {
		return 0;
	}
	// A subtitle is measured from the start of its current line, since the text before it has
	// already been shown.
	int index = subtitle ? subStartIndex : 0;
	if (index < 0) {
		index = 0;
	}
	if (index >= shown.Length()) {
		maxscroll = 1 - maxLines > 0 ? 1 - maxLines : 0;
		return maxscroll;
	}
	int lines = 1;
	// Works from bounds, glyphScale and maxLines, not from the definition as CalcNumLines does.
	// Init resets these, so they must be set before the result means anything.
	float x = bounds.tl.x;
	int lineLength = 0;
	int breakLength = 0;
	float breakX = 0;
	while (index < shown.Length()) {
		const int start = index;
		const uint32_t c = shown.UTF8Char(index);
		const int bytes = index - start;
		if (c == '\n') {
			lines++;
			x = bounds.tl.x;
			lineLength = 0;
			breakLength = 0;
			continue;
		}
		const float w = Advance(font, glyphScale, c);
		if (x + w <= bounds.br.x) {
			x += w;
			lineLength += bytes;
			if (c == ' ' || c == '-') {
				breakLength = lineLength;
				breakX = x;
			}
			continue;
		}
		lines++;
		// With no break on the line, the character that overflowed opens the next one, so its
		// width and bytes are counted there.
		if (breakLength == 0) {
			x = bounds.tl.x + w;
			lineLength = bytes;
			continue;
		}
		if (maxLines == 1) {
			break;
		}
		// the bytes after the break move down, measured from 0 as the drawing does
		x = x - breakX + w;
		// With 10 bytes on the line, a break after 6 and a new character of 1 byte, 5 bytes move
		// down. breakX can keep its old value, as it is read only while breakLength is not 0.
		lineLength = lineLength - breakLength + bytes;
		breakLength = 0;
	}
	// Seven lines with room for five give 2; a text that fits gives 0.
	maxscroll = lines - maxLines > 0 ? lines - maxLines : 0;
	return maxscroll;
}

// ---- reveals

void kuSWFTextInstance::StartParagraphText(int time) {
	revealActive = true;
	typewriterIndex = 0;
	revealRequested = false;
	lastRevealTime = revealStartTime = time;
	text = kuLocalization::GetString(text.c_str());
	lengthCalculated = false;
	revealText.Clear();
	// The reveal buffer has the text's full byte length from the start, and GetParagraphText
	// overwrites its blanks in place.
	for (int i = 0; i < text.Length(); i++) {
		revealText.Append(' ');
	}
}

kuStr kuSWFTextInstance::GetParagraphText(int time) {
	// revealRequested keeps the text blank until one of the Start methods clears it.
	if (revealRequested || time - revealStartTime < revealDelay) {
		return kuStr(" ");
	}
	if (revealActive) {
		// At most one letter per call, however much time has passed. With a delay of 100 and a
		// start at 0, letters come at 100, 200 and so on if calls are frequent enough; the reveal
		// ends one step after the last letter.
		if (time - lastRevealTime >= revealDelay) {
			lastRevealTime = time;
			soundPending = true;
			if (typewriterIndex >= text.Length()) {
				revealActive = false;
				return text;
			}
			// a script may have changed the text since the start
			if (typewriterIndex < revealText.Length()) {
				revealText[typewriterIndex] = text[typewriterIndex];
			}
			// Counts on even when there is no slot to fill, so a text that has grown still reaches
			// its end.
			typewriterIndex++;
		}
		return revealText;
	}
	updateScroll = false;
	return text;
}

void kuSWFTextInstance::StartRandomText(int time) {
	revealActive = true;
	revealIndex = 0;
	revealRequested = false;
	scrambleSpotsLeft = 0;
	lastRevealTime = revealStartTime = time;
	// Seeding with the time makes the scramble repeat for equal start times and texts.
	scrambleRandom.SetSeed(time);
	text = kuLocalization::GetString(text.c_str());
	lengthCalculated = false;
	revealText.Clear();
	for (int i = 0; i < text.Length(); i++) {
		// Spaces show at once and other bytes become dots: "Hi you" gives ".. ..." and 5 spots.
		// scrambleSpotsLeft must match the number of dots still in revealText.
		if (text[i] == ' ') {
			revealText.Append(' ');
		} else {
			revealText.Append('.');
			scrambleSpotsLeft++;
		}
	}
}

kuStr kuSWFTextInstance::GetRandomText(int time) {
	// After the blank wait the reveal has two phases: dots turn into random letters in random
	// order, then the true letters replace them from left to right.
	if (revealRequested || time - revealStartTime < revealDelay) {
		return kuStr(" ");
	}
	if (!revealActive) {
		return text;
	}
	const bool hasSound = renderSound.Length() > 0;
	auto endTest = [this]() {
		if (scrambleSpotsLeft == 0 && revealIndex == text.Length()) {
			revealActive = false;
		}
	};
	if (scrambleSpotsLeft > 0) {
		int step = swf_textRndLetterSpeed.GetInteger();
		if (revealText.Length() > 9) {
			// Integer division: a speed of 8 becomes 2.
			step /= 3;
		}
		if (time - lastRevealTime < step) {
			return revealText;
		}
		lastRevealTime = time;
		const int k = scrambleRandom.RandomInt(scrambleSpotsLeft);
		int seen = 0;
		for (int i = 0;; i++) {
			if (i >= text.Length()) {
				// A text shortened since the start can end before the chosen dot; dropping the
				// remaining spots lets the second phase begin.
				scrambleSpotsLeft = 0;
				endTest();
				break;
			}
			if (i >= revealText.Length()) {
				break;
			}
			// seen counts only dots, because the second test runs only when the first finds one.
			// In ".a.." with k of 1, the dot at index 2 is taken.
			if (revealText[i] != '.' || seen++ != k) {
				continue;
			}
			const int letter = scrambleRandom.RandomInt() >> 11;
			// Word starts get capitals, so the scramble resembles real text. Testing i == 0 first
			// keeps text[i - 1] in range.
			const bool capital = i == 0 || text[i - 1] == ' ' || renderMode == SWF_TEXT_MODE_SCRAMBLE_CAPS;
			revealText[i] = static_cast<char>((capital ? 'A' : 'a') + letter);
			scrambleSpotsLeft--;
			if (hasSound) {
				soundPending = true;
			}
			endTest();
			break;
		}
		return revealText;
	}
	// An empty text, or one cut shorter than revealIndex, has no letter left to settle and shows
	// as a space.
	if (revealIndex >= text.Length()) {
		return kuStr(" ");
	}
	if (revealIndex < revealText.Length()) {
		if (time - lastRevealTime >= swf_textRndLetterSpeed.GetInteger()) {
			lastRevealTime = time;
			revealText[revealIndex] = text[revealIndex];
			revealIndex++;
			if (hasSound) {
				soundPending = true;
			}
			endTest();
		}
	} else {
		// Positions beyond the buffer have nothing to show, so they are counted off without
		// waiting for the letter time.
		revealIndex++;
		endTest();
	}
	return revealText;
}

// ---- subtitles

bool kuSWFTextInstance::UpdateSubtitle(int time) {
	// One step of the subtitle machine, returning false only when the last line's extra time has
	// run out. Otherwise a call waits, asks for the next line through subSwitchPending, or asks
	// for the end through subKillPending, which the following call turns into a deadline.
	bool ending = false;
	if (subKillPending) {
		subKillPending = false;
		subKilling = true;
		// With 3500 extra, an end noticed at 10000 gives false from 13500 on.
		subKillTime = time + swf_subtitleExtraTime.GetInteger();
		ending = true;
	} else if (!subtitleActive) {
		if (!subKilling) {
			return true;
		}
		ending = true;
	} else if (subKilling) {
		ending = true;
	}
	if (!ending) {
		// Nothing moves on until SwitchSubtitleText confirms the requested line.
		if (subSwitchPending) {
			return true;
		}
		if (subWaitingStart) {
			if (subtitleTiming.Num() > 0) {
				if (subStartTime == -1) {
					// The clock starts 600 back: a first word timed at 1000 appears 400 after this
					// call.
					subStartTime = time - 600;
				}
				if (time < subStartTime + subtitleTiming[0].time) {
					return true;
				}
				// The saved text is held back until the first word is due, so nothing shows early.
				text = subtitleSavedText;
				lengthCalculated = false;
				subWaitingStart = false;
			}
		} else if (time < subLineEndTime) {
			return true;
		}
		// A rest of one byte or less counts as the end: a next start of 10 in 11 bytes asks for
		// the end.
		if (subNextStartIndex + 1 < text.Length()) {
			subStartIndex = subNextStartIndex;
			subSwitchPending = true;
		} else {
			subKillPending = true;
		}
		return true;
	}
	if (time < subKillTime) {
		return true;
	}
	subKilling = false;
	return false;
}

int kuSWFTextInstance::GetApporoximateSubtitleBreak(int time) {
	if (subStartTime == -1) {
		subStartTime = time;
	}
	// While the current line lasts, repeated calls give the same word.
	if (time < subLineEndTime) {
		return subLastWordIndex;
	}
	const int n = subtitleTiming.Num();
	const int f = subFirstWordIndex = subLastWordIndex;
	for (int i = f; i >= 0 && i < n; i++) {
		if (subtitleTiming[i].forceBreak) {
			// A forced break keeps the line until the next word is due, or uses its own time when
			// it is the last.
			subLineEndTime = subStartTime + subtitleTiming[i + 1 < n ? i + 1 : i].time;
			subLastWordIndex = i;
			return i;
		}
		// With a limit of 10000 and words at 0, 4000, 9000 and 11000, the fourth is too far: the
		// line ends on index 2 and lasts until 11000.
		if (subtitleTiming[i].time - subtitleTiming[f].time > swf_subtitleLengthGuess.GetInteger()) {
			subLineEndTime = subStartTime + subtitleTiming[i].time;
			subLastWordIndex = i == 0 ? 0 : i - 1;
			return subLastWordIndex;
		}
	}
	if (n > 0) {
		subLineEndTime = subStartTime + subtitleTiming[n - 1].time;
		// The remaining words fit on one line. n is one past the last index, so a later call finds
		// no word to scan and returns n again.
		subLastWordIndex = n;
		return n;
	}
	return subLastWordIndex;
}

void kuSWFTextInstance::LastWordChanged(int wordCount, int time) {
	const int n = subtitleTiming.Num();
	// timings cleared while the subtitle ran: the line keeps its times
	if (n == 0) {
		return;
	}
	// Counts from the line's first word and stays inside the list: first word 4 and 3 words give
	// 6, or 5 when there are only 6 timings.
	int last = subFirstWordIndex + wordCount >= n ? n - 1 : subFirstWordIndex + wordCount - 1;
	if (last < 0) {
		last = 0;
	}
	subLastWordIndex = last;
	if (subStartTime == -1) {
		subStartTime = time + subtitleTiming[0].time;
	}
	subLineEndTime = subStartTime + subtitleTiming[last].time;
}

void kuSWFTextInstance::SetSubEndIndex(int endIndex, int time) {
	subEndIndex = endIndex;
	if (endIndex + 1 < text.Length()) {
		return;
	}
	// The line reaches the end of the text, so the full count is passed and LastWordChanged caps
	// it to the final timing.
	LastWordChanged(subtitleTiming.Num(), time);
}

void kuSWFTextInstance::SwitchSubtitleText(int /*time*/) {
	subSwitchPending = false;
}

void kuSWFTextInstance::SubtitleComplete() {
	// Returns the machine to its waiting state so that another subtitle can start; the source and
	// alignment are left to SubtitleCleanup.
	subSwitchPending = false;
	subKillPending = false;
	subKilling = false;
	subtitleActive = false;
	subtitle = false;
	subWaitingStart = true;
	subStartTime = -1;
	subKillTime = 0;
	subLineEndTime = 0;
	subLastWordIndex = 0;
	subFirstWordIndex = 0;
	subtitleSpeaker.Clear();
	subtitleSavedText.Clear();
	text.Clear();
	lengthCalculated = false;
	subtitleTiming.Clear();
}

void kuSWFTextInstance::SubtitleCleanup() {
	subtitleSourceID = -1;
	subtitleAlign = -1;
	text.Clear();
	lengthCalculated = false;
}
