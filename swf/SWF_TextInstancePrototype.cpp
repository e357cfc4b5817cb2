// The shared prototype of text fields: the properties and functions scripts
// and game code use on text instances, the editing keys and typing of input
// fields, and the calls that drive subtitles.

#include <cstdint>

#include "kulib/CVar.h"
#include "kulib/LangDict.h"
#include "kulib/math/Math.h"
#include "swf/SWF.h"
#include "swf/SWFText.h"
#include "sys/Sys.h"

// One object serves the text fields it is asked about: the state of a field stays in its
// kuSWFTextInstance, which the functions and properties look up from the object they are called
// with.
kuSWFScriptObject_TextInstancePrototype textInstanceScriptObjectPrototype;

// The names are tied to pointers to this object's own members, so the tables on the stack can go
// away after the constructor while the members must outlive the entries.
kuSWFScriptObject_TextInstancePrototype::kuSWFScriptObject_TextInstancePrototype() {
	// a static object: no release may ever free it
	SetNoAutoDelete(true);
	struct function_t {
		const char* name;
		kuSWFScriptFunction* function;
	};
	struct native_t {
		const char* name;
		kuSWFScriptNativeVariable* native;
	};
	// The table arrives as a plain pointer, which carries no size, so the caller passes the count.
	auto install = [this](const function_t* functions, int count) {
		for (int i = 0; i < count; i++) {
			kuSWFScriptVar value;
			value.SetFunction(functions[i].function);
			Set(functions[i].name, value);
		}
	};
	const function_t first[] = {
	    {"onKey", &scriptFunction_onKey},
	    {"onChar", &scriptFunction_onChar},
	    {"generateRnd", &scriptFunction_generateRnd},
	    {"calcNumLines", &scriptFunction_calcNumLines},
	    {"clearTimingInfo", &scriptFunction_clearTimingInfo},
	};
	install(first, sizeof(first) / sizeof(first[0]));
	const native_t natives[] = {
	    {"text", &swfScriptVar_text},
	    {"_textLength", &swfScriptVar__textLength},
	    {"autoSize", &swfScriptVar_autoSize},
	    {"dropShadow", &swfScriptVar_dropShadow},
	    {"_stroke", &swfScriptVar__stroke},
	    {"_strokeStrength", &swfScriptVar__strokeStrength},
	    {"_strokeWeight", &swfScriptVar__strokeWeight},
	    {"variable", &swfScriptVar_variable},
	    {"_alpha", &swfScriptVar__alpha},
	    {"textColor", &swfScriptVar_textColor},
	    {"_visible", &swfScriptVar__visible},
	    {"selectionStart", &swfScriptVar_selectionStart},
	    {"selectionEnd", &swfScriptVar_selectionEnd},
	    {"scroll", &swfScriptVar_scroll},
	    {"maxscroll", &swfScriptVar_maxscroll},
	    {"isTooltip", &swfScriptVar_isTooltip},
	    {"mode", &swfScriptVar_mode},
	    {"delay", &swfScriptVar_delay},
	    {"renderSound", &swfScriptVar_renderSound},
	    {"updateScroll", &swfScriptVar_updateScroll},
	    {"subtitle", &swfScriptVar_subtitle},
	    {"subtitleAlign", &swfScriptVar_subtitleAlign},
	    {"subtitleSourceID", &swfScriptVar_subtitleSourceID},
	    {"subtitleSpeaker", &swfScriptVar_subtitleSpeaker},
	};
	for (const native_t& n : natives) {
		// A native name leads to a Get and Set pair working on the calling field, so a script's
		// write ends up in that field and not in the shared prototype.
		SetNative(n.name, n.native);
	}
	const function_t second[] = {
	    {"subtitleSourceCheck", &scriptFunction_subtitleSourceCheck},
	    {"subtitleStart", &scriptFunction_subtitleStart},
	    {"subtitleLength", &scriptFunction_subtitleLength},
	    {"killSubtitle", &scriptFunction_killSubtitle},
	    {"forceKillSubtitle", &scriptFunction_forceKillSubtitle},
	    {"subLastLine", &scriptFunction_subLastLine},
	    {"addSubtitleInfo", &scriptFunction_addSubtitleInfo},
	    {"terminateSubtitle", &scriptFunction_terminateSubtitle},
	};
	install(second, sizeof(second) / sizeof(second[0]));
}

kuSWFScriptObject_TextInstancePrototype::~kuSWFScriptObject_TextInstancePrototype() {
	// the values hold the member functions: they go before the members do
	Clear();
}

namespace {

// The live instance bound to the object, or null.
kuSWFTextInstance* Bound(kuSWFScriptObject* object) {
	return object != nullptr ? object->GetText() : nullptr;
}

// Argument i, undefined when the call gave fewer.
const kuSWFScriptVar& Arg(const kuSWFParmList& parms, int i) {
	// Arg returns a reference, so the fallback has to outlive the call; a local value would leave
	// the caller with a dangling one.
	static const kuSWFScriptVar undefined;
	return i < parms.Num() ? parms[i] : undefined;
}

// ---- positions in UTF-8 text

bool IsContinuation(char c) {
	// UTF-8 bytes after the first have the form 10xxxxxx. For é, stored as C3 A9, A9 & C0 gives 80
	// and matches, while C3 & C0 gives C0 and does not. The cast keeps a signed char from widening
	// to a negative number.
	return (static_cast<uint8_t>(c) & 0xC0) == 0x80;
}

// The position clamped to the text and moved back to its character's first byte.
int CharStart(const kuStr& text, int pos) {
	const int length = text.Length();
	// Positions are byte offsets, and the length itself is valid as the place after the last
	// character. In "aé" (3 bytes) position 2 falls inside é and moves back to 1; -1 becomes 0 and
	// 9 becomes 3.
	pos = pos < 0 ? 0 : (pos > length ? length : pos);
	while (pos > 0 && pos < length && IsContinuation(text[pos])) {
		pos--;
	}
	return pos;
}

// The first byte of the character before the one at pos (a character start).
int PrevChar(const kuStr& text, int pos) {
	if (pos <= 0) {
		return 0;
	}
	// Steps back one byte at least, then over continuation bytes: in "aé", 3 goes to 2, which is
	// inside é, and on to 1.
	pos--;
	while (pos > 0 && IsContinuation(text[pos])) {
		pos--;
	}
	return pos;
}

// The first byte after the character at pos.
int NextChar(const kuStr& text, int pos) {
	const int length = text.Length();
	if (pos >= length) {
		return length;
	}
	// The mirror of PrevChar: in "aé", 1 goes to 2 and past the continuation byte to 3, where the
	// length check stops the loop before it reads beyond the text.
	pos++;
	while (pos < length && IsContinuation(text[pos])) {
		pos++;
	}
	return pos;
}

// The text with the bytes from a to b replaced; a and b are character starts, a <= b.
kuStr Spliced(const kuStr& text, int a, int b, const char* insert) {
	// With a equal to b this is a plain insertion, and with an empty insert a deletion. "abcd"
	// with 1, 3 and "X" gives "aXd".
	kuStr out = text.Mid(0, a);
	out += insert;
	out += text.Mid(b, text.Length() - b);
	return out;
}

// A clamped selection and its ends in order.
struct selection_t {
	// The fixed end: moving with shift held leaves it where it is, so it can lie after the other
	// end. Code that cuts text needs Low and High instead.
	int start;
	// The moving end, which the arrow keys, Home and End shift.
	int end;
	int Low() const { return start < end ? start : end; }
	int High() const { return start < end ? end : start; }
};

selection_t Selection(const kuSWFTextInstance* t) {
	// The stored offsets may be -1, past the text or inside a character, because scripts set them
	// directly. Editing starts from this cleaned-up copy, in which -1 turns into 0, the start of
	// the text.
	return {CharStart(t->text, t->selectionStart), CharStart(t->text, t->selectionEnd)};
}

void Replace(kuSWFTextInstance* t, int a, int b, const char* insert) {
	// The new text is built in full before SetText receives it. The selection is left to the
	// callers, which work out its new place and store it afterwards.
	t->SetText(Spliced(t->text, a, b, insert).c_str());
}

// A selection end as a script gives it: -1 (none) up to the text's length.
int SelectionFromScript(const kuSWFTextInstance* t, const kuSWFScriptVar& value) {
	// With a text of 5 bytes, -7 becomes -1 and 9 becomes 5. The result may still point inside a
	// character; Selection corrects that when a key or a typed character uses it.
	const int v = value.ToInteger();
	return v < -1 ? -1 : (v > t->text.Length() ? t->text.Length() : v);
}

// Codes whose UTF-8 form would not be valid text.
bool IsEncodable(int code) {
	// D800 to DFFF are the UTF-16 surrogates, which UTF-8 excludes. Negative codes are not caught
	// here: the caller has to turn them away first, as Run_onChar does.
	return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

}  // namespace

// ---- functions

#define SWF_TEXT_FUNCTION_DEFINE(function)                                                        \
	kuSWFScriptVar kuSWFScriptObject_TextInstancePrototype::kuSWFScriptFunction_##function::Call( \
	    kuSWFScriptObject* thisObject, const kuSWFParmList& parms) {                              \
		kuSWFTextInstance* t = Bound(thisObject);                                                 \
		if (t == nullptr) {                                                                       \
			kuLib::Warning("SWF: tried to call " #function " on NULL edittext");                  \
			return kuSWFScriptVar();                                                              \
		}                                                                                         \
		return Run_##function(t, parms);                                                          \
	}

namespace {

// These are compared with the first argument of onKey, so they have to agree with the codes its
// callers send.
enum {
	KEY_BACKSPACE = 14,
	KEY_LSHIFT = 42,
	KEY_RSHIFT = 54,
	KEY_HOME = 199,
	KEY_LEFTARROW = 203,
	KEY_RIGHTARROW = 205,
	KEY_END = 207,
	KEY_DEL = 211
};

// Edits and movement happen on the press. A release matters only for shift, whose state is kept in
// the instance between calls so that later movement keys can extend the selection. The result is
// true for unhandled keys too.
kuSWFScriptVar Run_onKey(kuSWFTextInstance* t, const kuSWFParmList& parms) {
	const int key = Arg(parms, 0).ToInteger();
	const bool down = Arg(parms, 1).ToBool();
	const bool shiftKey = key == KEY_LSHIFT || key == KEY_RSHIFT;
	if (!down) {
		if (shiftKey) {
			t->shiftDown = false;
		}
		return kuSWFScriptVar(true);
	}
	if (shiftKey) {
		t->shiftDown = true;
		return kuSWFScriptVar(true);
	}
	const int length = t->text.Length();
	// The switch changes this local copy, which is stored after it. A key that reaches the default
	// case returns earlier and leaves the stored selection as it was, even when that is -1.
	selection_t s = Selection(t);
	switch (key) {
		case KEY_HOME:
			s.end = 0;
			if (!t->shiftDown) {
				s.start = 0;
			}
			break;
		case KEY_LEFTARROW:
			// Without shift the selection collapses to one character before its moving end, not to
			// its low end: in "abcdef", start 1 and end 4 become 3 and 3. At position 0 nothing
			// changes.
			if (s.end > 0) {
				s.end = PrevChar(t->text, s.end);
				if (!t->shiftDown) {
					s.start = s.end;
				}
			}
			break;
		case KEY_RIGHTARROW:
			// At the end of the text neither end changes; elsewhere the step covers a whole
			// character, which may be several bytes.
			if (s.end < length) {
				s.end = NextChar(t->text, s.end);
				if (!t->shiftDown) {
					s.start = s.end;
				}
			}
			break;
		case KEY_END:
			s.end = length;
			if (!t->shiftDown) {
				s.start = s.end;
			}
			break;
		case KEY_BACKSPACE:
		case KEY_DEL: {
			int a = s.Low();
			int b = s.High();
			// With nothing selected, the range grows over one neighbouring character: the one
			// before for backspace, the one after for delete. In "aé" with both ends at 3,
			// backspace gets a = 1 and b = 3 and leaves "a".
			if (a == b) {
				if (key == KEY_BACKSPACE) {
					a = PrevChar(t->text, b);
				} else {
					b = NextChar(t->text, a);
				}
			}
			// The range stays empty for backspace at the start or delete at the end of the text,
			// and SetText is not called then.
			if (a != b) {
				Replace(t, a, b, "");
			}
			// Both ends meet where the removed bytes began, an offset that still holds in the
			// shortened text.
			s.start = s.end = a;
			break;
		}
		default:
			return kuSWFScriptVar(true);
	}
	// Stored after the edit, because the offsets in s describe the text as it stands then.
	t->selectionStart = s.start;
	t->selectionEnd = s.end;
	return kuSWFScriptVar(true);
}

kuSWFScriptVar Run_onChar(kuSWFTextInstance* t, const kuSWFParmList& parms) {
	const int code = Arg(parms, 0).ToInteger();
	// Control characters and the delete code are not typed as text; false is returned and the
	// field stays unchanged.
	if (code < 32 || code == 127 || (code & 0xFF) == '`') {
		return kuSWFScriptVar(false);
	}
	// a surrogate or a code past the last character has no valid UTF-8 form
	if (!IsEncodable(code)) {
		return kuSWFScriptVar(false);
	}
	// One character can take up to four bytes, so the offsets below advance by the length of this
	// string and not by one.
	kuStr typed;
	typed.AppendUTF8Char(static_cast<uint32_t>(code));
	selection_t s = Selection(t);
	if (s.start != s.end) {
		const int a = s.Low();
		Replace(t, a, s.High(), typed.c_str());
		// In "abcd" with 1 to 3 selected, typing é gives "aéd" and the position 1 + 2 = 3, just
		// after the new character.
		s.start = a + typed.Length();
	} else if (s.start < swf_textMaxInputLength.GetInteger()) {
		Replace(t, s.start, s.start, typed.c_str());
		s.start += typed.Length();
	}
	// Both ends take the same offset, so nothing stays selected after typing.
	t->selectionStart = t->selectionEnd = s.start;
	return kuSWFScriptVar(true);
}

// Only leaves a request on the instance; the text itself is not touched by this call.
kuSWFScriptVar Run_generateRnd(kuSWFTextInstance* t, const kuSWFParmList&) {
	t->revealRequested = true;
	t->scrambleSpotsLeft = -1;
	t->revealActive = false;
	return kuSWFScriptVar();
}

kuSWFScriptVar Run_calcNumLines(kuSWFTextInstance* t, const kuSWFParmList&) {
	return kuSWFScriptVar(t->CalcNumLines());
}

kuSWFScriptVar Run_clearTimingInfo(kuSWFTextInstance* t, const kuSWFParmList&) {
	t->subtitleTiming.Clear();
	return kuSWFScriptVar();
}

// The field belongs to one source at a time, with -1 meaning it is free. On a free field source 7
// claims it and gets 1; a call with 8 then gets 0 and changes nothing, while another 7 completes
// the current subtitle and gets -1.
kuSWFScriptVar Run_subtitleSourceCheck(kuSWFTextInstance* t, const kuSWFParmList& parms) {
	const int source = Arg(parms, 0).ToInteger();
	if (t->subtitleSourceID == -1) {
		t->subtitleSourceID = source;
		return kuSWFScriptVar(1);
	}
	if (t->subtitleSourceID == source) {
		t->SubtitleComplete();
		return kuSWFScriptVar(-1);
	}
	return kuSWFScriptVar(0);
}

// Puts the subtitle state back to its beginning, including kill requests left from an earlier
// subtitle, which would otherwise carry over into the new one.
kuSWFScriptVar Run_subtitleStart(kuSWFTextInstance* t, const kuSWFParmList&) {
	t->subtitleActive = true;
	t->subSwitchPending = false;
	t->subKillPending = false;
	t->subKilling = false;
	t->subKillTime = 0;
	// The copy has to come before SetText, which replaces the text.
	t->subtitleSavedText = t->text;
	t->SetText("");
	t->subWaitingStart = true;
	// The offsets refer to the text just emptied, so they return to 0 with it; subLastLine gives
	// an empty string until they move apart.
	t->subStartIndex = 0;
	t->subNextStartIndex = 0;
	t->subEndIndex = 0;
	t->subLineEndTime = 0;
	t->subLastWordIndex = 0;
	t->subFirstWordIndex = 0;
	t->subStartTime = -1;
	return kuSWFScriptVar();
}

kuSWFScriptVar Run_subtitleLength(kuSWFTextInstance* t, const kuSWFParmList& parms) {
	t->subtitleLength = Arg(parms, 0).ToInteger();
	return kuSWFScriptVar();
}

kuSWFScriptVar Run_killSubtitle(kuSWFTextInstance* t, const kuSWFParmList&) {
	// Records a request and leaves subKilling alone, unlike forceKillSubtitle, which sets that
	// state directly.
	t->subKillPending = true;
	return kuSWFScriptVar();
}

kuSWFScriptVar Run_forceKillSubtitle(kuSWFTextInstance* t, const kuSWFParmList&) {
	t->subKilling = true;
	t->subKillTime = 0;
	return kuSWFScriptVar();
}

kuSWFScriptVar Run_subLastLine(kuSWFTextInstance* t, const kuSWFParmList&) {
	// The end offset is exclusive: a start of 4 and an end of 9 return the 5 bytes from offset 4.
	const int count = t->subEndIndex - t->subStartIndex;
	// a start before the text reads nothing rather than before the buffer
	if (count <= 0 || t->subStartIndex < 0) {
		return kuSWFScriptVar("");
	}
	return kuSWFScriptVar(t->text.Mid(t->subStartIndex, count));
}

kuSWFScriptVar Run_addSubtitleInfo(kuSWFTextInstance* t, const kuSWFParmList& parms) {
	// The three values form one entry, so a call with any other number of arguments adds nothing.
	if (parms.Num() != 3) {
		return kuSWFScriptVar();
	}
	// The new entry is filled in place through the reference. Entries gather over repeated calls,
	// and clearTimingInfo empties the list.
	swfSubtitleTiming_t& timing = t->subtitleTiming.Alloc();
	timing.word = parms[0].ToString();
	timing.time = parms[1].ToInteger();
	timing.forceBreak = parms[2].ToBool();
	return kuSWFScriptVar();
}

kuSWFScriptVar Run_terminateSubtitle(kuSWFTextInstance* t, const kuSWFParmList&) {
	// Goes on to the cleanup at once, whereas subtitleSourceCheck calls only SubtitleComplete.
	t->SubtitleComplete();
	t->SubtitleCleanup();
	return kuSWFScriptVar();
}

}  // namespace

// Defines the Call behind the name. It warns and returns undefined if the object has no text
// instance, so the Run_ functions can use t without testing it. The macro joins the name to Run_,
// so both must be spelled alike.
SWF_TEXT_FUNCTION_DEFINE(onKey)
SWF_TEXT_FUNCTION_DEFINE(onChar)
SWF_TEXT_FUNCTION_DEFINE(generateRnd)
SWF_TEXT_FUNCTION_DEFINE(calcNumLines)
SWF_TEXT_FUNCTION_DEFINE(clearTimingInfo)
SWF_TEXT_FUNCTION_DEFINE(subtitleSourceCheck)
SWF_TEXT_FUNCTION_DEFINE(subtitleStart)
SWF_TEXT_FUNCTION_DEFINE(subtitleLength)
SWF_TEXT_FUNCTION_DEFINE(killSubtitle)
SWF_TEXT_FUNCTION_DEFINE(forceKillSubtitle)
SWF_TEXT_FUNCTION_DEFINE(subLastLine)
SWF_TEXT_FUNCTION_DEFINE(addSubtitleInfo)
SWF_TEXT_FUNCTION_DEFINE(terminateSubtitle)
#undef SWF_TEXT_FUNCTION_DEFINE

// ---- properties

#define SWF_TEXT_GET(variable)                                                                    \
	kuSWFScriptVar kuSWFScriptObject_TextInstancePrototype::kuSWFScriptNativeVar_##variable::Get( \
	    kuSWFScriptObject* object)
#define SWF_TEXT_SET(variable)                                                                                    \
	void kuSWFScriptObject_TextInstancePrototype::kuSWFScriptNativeVar_##variable::Set(kuSWFScriptObject* object, \
	                                                                                   const kuSWFScriptVar& value)
// A field read as a value of its own kind and written from the value's form of that kind.
#define SWF_TEXT_FIELD(variable, field, fromValue)                         \
	SWF_TEXT_GET(variable) {                                               \
		const kuSWFTextInstance* t = Bound(object);                        \
		return t != nullptr ? kuSWFScriptVar(t->field) : kuSWFScriptVar(); \
	}                                                                      \
	SWF_TEXT_SET(variable) {                                               \
		if (kuSWFTextInstance* t = Bound(object)) {                        \
			t->field = value.fromValue();                                  \
		}                                                                  \
	}

SWF_TEXT_FIELD(dropShadow, dropShadow, ToBool)
SWF_TEXT_FIELD(_stroke, stroke, ToBool)
SWF_TEXT_FIELD(_strokeStrength, strokeStrength, ToFloat)
SWF_TEXT_FIELD(_strokeWeight, strokeWeight, ToFloat)
SWF_TEXT_FIELD(variable, variable, ToString)
SWF_TEXT_FIELD(_visible, visible, ToBool)
SWF_TEXT_FIELD(maxscroll, maxscroll, ToInteger)
SWF_TEXT_FIELD(isTooltip, tooltip, ToBool)
SWF_TEXT_FIELD(delay, revealDelay, ToInteger)
SWF_TEXT_FIELD(renderSound, renderSound, ToString)
SWF_TEXT_FIELD(updateScroll, updateScroll, ToBool)
SWF_TEXT_FIELD(subtitle, subtitle, ToBool)
SWF_TEXT_FIELD(subtitleAlign, subtitleAlign, ToInteger)
SWF_TEXT_FIELD(subtitleSourceID, subtitleSourceID, ToInteger)
SWF_TEXT_FIELD(subtitleSpeaker, subtitleSpeaker, ToString)
#undef SWF_TEXT_FIELD

SWF_TEXT_GET(text) {
	const kuSWFTextInstance* t = Bound(object);
	return t != nullptr ? kuSWFScriptVar(t->text) : kuSWFScriptVar();
}
SWF_TEXT_SET(text) {
	kuSWFTextInstance* t = Bound(object);
	if (t == nullptr) {
		return;
	}
	// Kept in a local so that the pointer given to GetString stays valid through the next
	// statement.
	const kuStr s = value.ToString();
	t->SetText(kuLocalization::GetString(s.c_str()));
	// Measured after SetText, since localization can replace the script's string with one of
	// another length.
	const int length = t->text.Length();
	if (length == 0) {
		// An empty text has no selection, marked by -1, and the input's scroll position starts
		// over.
		t->selectionStart = -1;
		t->selectionEnd = -1;
		t->inputScrollStart = 0;
		return;
	}
	// a selection past a shorter text ends with it
	t->selectionStart = t->selectionStart > length ? length : t->selectionStart;
	// Offsets 2 and 9 on a text of 5 bytes become 2 and 5, while -1 passes through and still means
	// no selection.
	t->selectionEnd = t->selectionEnd > length ? length : t->selectionEnd;
}

SWF_TEXT_GET(_textLength) {
	kuSWFTextInstance* t = Bound(object);
	return t != nullptr ? kuSWFScriptVar(t->GetTextLength()) : kuSWFScriptVar();
}

SWF_TEXT_GET(autoSize) {
	const kuSWFTextInstance* t = Bound(object);
	if (t == nullptr) {
		return kuSWFScriptVar();
	}
	// A field without a definition reads as false, while an object without a text instance reads
	// as undefined.
	return kuSWFScriptVar(t->editText != nullptr && (t->editText->flags & SWF_ET_AUTOSIZE) != 0);
}
SWF_TEXT_SET(autoSize) {
	kuSWFTextInstance* t = Bound(object);
	if (t == nullptr || t->editText == nullptr) {
		return;
	}
	// the definition's flag: every field of the same character follows
	if (value.ToBool()) {
		t->editText->flags |= SWF_ET_AUTOSIZE;
	} else {
		t->editText->flags &= ~static_cast<uint32_t>(SWF_ET_AUTOSIZE);
	}
	// A length worked out under the previous setting must not count as current.
	t->lengthCalculated = false;
}

SWF_TEXT_GET(_alpha) {
	const kuSWFTextInstance* t = Bound(object);
	// Scripts see 0 to 1 where the colour holds a byte: 255 reads as 1 and 51 as 0.2.
	return t != nullptr ? kuSWFScriptVar(t->color.a / 255.0f) : kuSWFScriptVar();
}
SWF_TEXT_SET(_alpha) {
	if (kuSWFTextInstance* t = Bound(object)) {
		const int a = kuSWFScriptVar::FloatToInteger(value.ToFloat() * 255.0f);
		// Clamped before the cast, which would otherwise wrap: 2.0 gives 510, stored as 255 and
		// not as 254.
		t->color.a = static_cast<uint8_t>(a < 0 ? 0 : (a > 255 ? 255 : a));
	}
}

SWF_TEXT_GET(textColor) {
	const kuSWFTextInstance* t = Bound(object);
	// Packs red, green and blue as 0xRRGGBB: 255, 128 and 0 read as 0xFF8000. Alpha is left out
	// and has its own property.
	return t != nullptr ? kuSWFScriptVar(t->color.r * 65536 + t->color.g * 256 + t->color.b) : kuSWFScriptVar();
}
SWF_TEXT_SET(textColor) {
	if (kuSWFTextInstance* t = Bound(object)) {
		// Unsigned, so the shifts bring in zeros even for a negative number. Each cast keeps the
		// low 8 bits, which drops anything above the red byte; alpha keeps its value.
		const uint32_t rgb = static_cast<uint32_t>(value.ToInteger());
		t->color.r = static_cast<uint8_t>(rgb >> 16);
		t->color.g = static_cast<uint8_t>(rgb >> 8);
		t->color.b = static_cast<uint8_t>(rgb);
	}
}

SWF_TEXT_GET(selectionStart) {
	const kuSWFTextInstance* t = Bound(object);
	return t != nullptr ? kuSWFScriptVar(t->selectionStart) : kuSWFScriptVar();
}
SWF_TEXT_SET(selectionStart) {
	if (kuSWFTextInstance* t = Bound(object)) {
		t->selectionStart = SelectionFromScript(t, value);
	}
}

SWF_TEXT_GET(selectionEnd) {
	const kuSWFTextInstance* t = Bound(object);
	return t != nullptr ? kuSWFScriptVar(t->selectionEnd) : kuSWFScriptVar();
}
SWF_TEXT_SET(selectionEnd) {
	if (kuSWFTextInstance* t = Bound(object)) {
		t->selectionEnd = SelectionFromScript(t, value);
	}
}

SWF_TEXT_GET(scroll) {
	const kuSWFTextInstance* t = Bound(object);
	return t != nullptr ? kuSWFScriptVar(t->scroll) : kuSWFScriptVar();
}
SWF_TEXT_SET(scroll) {
	kuSWFTextInstance* t = Bound(object);
	if (t == nullptr) {
		return;
	}
	const int now = kuSWF::clock();
	// Limits how often a script can scroll. With a clock of 1000 and a speed of 200, writes before
	// 1200 are dropped, not kept for later, and one at 1200 is taken.
	if (now < t->nextScrollTime) {
		return;
	}
	// a long rate must not wrap the next time into the past
	const int64_t next = static_cast<int64_t>(now) + swf_textScrollSpeed.GetInteger();
	t->nextScrollTime = kuMath::ClampedInt(next);
	t->scroll = value.ToInteger();
}

SWF_TEXT_GET(mode) {
	const kuSWFTextInstance* t = Bound(object);
	return t != nullptr ? kuSWFScriptVar(t->renderMode) : kuSWFScriptVar();
}
SWF_TEXT_SET(mode) {
	if (kuSWFTextInstance* t = Bound(object)) {
		const int mode = value.ToInteger();
		// A mode outside the range becomes plain instead of the nearest valid one. The test relies
		// on plain and follow being the lowest and highest modes.
		t->renderMode = mode >= SWF_TEXT_MODE_PLAIN && mode <= SWF_TEXT_MODE_FOLLOW ? mode : SWF_TEXT_MODE_PLAIN;
	}
}

#undef SWF_TEXT_GET
#undef SWF_TEXT_SET
