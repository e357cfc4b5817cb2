// The natives of clips and text fields driven by bytes: each step picks an
// operation and its arguments from the input: keys and typed codes sent to a
// text field's "onKey" and "onChar", writes of its properties and calls of
// its functions, property writes, gotos, depth swaps and duplicates on clips
// of a small tree, clips removed while their objects are held, and natives
// used on those held objects; after every step the field is drawn, focused or
// not. Nothing may end the program; the field's text stays valid UTF-8 with
// its selection inside it after every edit, and the clips' display lists stay
// sorted and bound to their entries.

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/FuzzFont.h"
#include "fuzz/support/MovieClock.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "swf/SWF.h"
#include "swf/SWFText.h"
#include "swf/tests/SWFRecordingGui.h"

namespace {

const char* const textProperties[] = {"text",         "_textLength",     "autoSize",         "dropShadow",
                                      "_stroke",      "_strokeStrength", "_strokeWeight",    "variable",
                                      "_alpha",       "textColor",       "_visible",         "selectionStart",
                                      "selectionEnd", "scroll",          "maxscroll",        "isTooltip",
                                      "mode",         "delay",           "renderSound",      "updateScroll",
                                      "subtitle",     "subtitleAlign",   "subtitleSourceID", "subtitleSpeaker"};
const char* const textFunctions[] = {"onKey",
                                     "onChar",
                                     "generateRnd",
                                     "calcNumLines",
                                     "clearTimingInfo",
                                     "subtitleSourceCheck",
                                     "subtitleStart",
                                     "subtitleLength",
                                     "killSubtitle",
                                     "forceKillSubtitle",
                                     "subLastLine",
                                     "addSubtitleInfo",
                                     "terminateSubtitle"};
const char* const clipProperties[] = {"_x",           "_y",           "_xscale",       "_yscale",
                                      "_alpha",       "_brightness",  "_visible",      "_width",
                                      "_height",      "_rotation",    "_name",         "_currentframe",
                                      "_totalframes", "_target",      "_framesloaded", "_droptarget",
                                      "_url",         "_highquality", "_focusrect",    "_soundbuftime",
                                      "_quality",     "_mousex",      "_mousey",       "_stereoDepth",
                                      "_itemindex",   "material",     "materialWidth", "materialHeight",
                                      "xOffset",      "onEnterFrame"};
const char* const clipFunctions[] = {"duplicateMovieClip", "gotoAndPlay", "gotoAndStop", "swapDepths",
                                     "nextFrame",          "prevFrame",   "play",        "stop"};
const int editKeys[] = {14, 42, 54, 199, 203, 205, 207, 211};
const char* const texts[] = {"", "hello", "h\xC3\xA9llo", "\xE2\x82\xAC\xF0\x9F\x98\x80x", "#str_none", "abc def"};

template <class T, size_t N>
int Count(T (&)[N]) {
	return static_cast<int>(N);
}

// The input read a byte at a time; 0 past its end.
struct reader_t {
	const uint8_t* data;
	size_t size;
	size_t at = 0;
	bool More() const { return at < size; }
	uint8_t Byte() { return at < size ? data[at++] : 0; }
};

kuSWFScriptVar Value(reader_t& in) {
	const uint8_t kind = in.Byte();
	switch (kind % 6) {
		case 0:
			return kuSWFScriptVar(static_cast<int>(in.Byte()) - 16);
		case 1:
			return kuSWFScriptVar((static_cast<int>(in.Byte()) << 24) | (in.Byte() << 16) | (in.Byte() << 8) |
			                      in.Byte());
		case 2:
			return kuSWFScriptVar((static_cast<float>(in.Byte()) - 128.0f) / 16.0f);
		case 3:
			return kuSWFScriptVar(texts[in.Byte() % Count(texts)]);
		case 4:
			return kuSWFScriptVar((kind & 8) != 0);
		default:
			return kuSWFScriptVar();
	}
}

kuSWFParmList Args(reader_t& in) {
	kuSWFParmList parms;
	for (int n = in.Byte() % 4; n > 0; n--) {
		parms.Append(Value(in));
	}
	return parms;
}

kuSWFScriptVar Call(kuSWFScriptObject* on, const char* name, const kuSWFParmList& parms) {
	const kuSWFScriptVar f = on->Get(name);
	return f.IsFunction() ? f.GetFunction()->Call(on, parms) : kuSWFScriptVar();
}

// Shortest forms, no surrogates, nothing past U+10FFFF.
bool ValidUTF8(const kuStr& s) {
	const uint8_t* p = reinterpret_cast<const uint8_t*>(s.c_str());
	const int n = s.Length();
	for (int i = 0; i < n;) {
		const uint8_t c = p[i];
		int more;
		if (c < 0x80) {
			more = 0;
		} else if ((c & 0xE0) == 0xC0) {
			more = 1;
		} else if ((c & 0xF0) == 0xE0) {
			more = 2;
		} else if ((c & 0xF8) == 0xF0) {
			more = 3;
		} else {
			return false;
		}
		uint32_t code = more == 0 ? c : c & (0x3F >> more);
		for (int k = 1; k <= more; k++) {
			if (i + k >= n || (p[i + k] & 0xC0) != 0x80) {
				return false;
			}
			code = (code << 6) | (p[i + k] & 0x3F);
		}
		const uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
		if (code < least[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
			return false;
		}
		i += more + 1;
	}
	return true;
}

bool AtCharacter(const kuStr& s, int pos) {
	return pos <= 0 || pos >= s.Length() || (static_cast<uint8_t>(s[pos]) & 0xC0) != 0x80;
}

// The selection is checked after the calls that place it: edits and writes of the text or the selection (the
// subtitle calls empty the text and leave the selection to the drawing).
// placed: 1 for the start, 2 for the end.
void CheckField(const kuSWFTextInstance* t, int placed, bool edited) {
	KuFuzzCheck(ValidUTF8(t->text));
	const int length = t->text.Length();
	if ((placed & 1) != 0 || edited) {
		KuFuzzCheck(t->selectionStart >= -1 && t->selectionStart <= length);
	}
	if ((placed & 2) != 0 || edited) {
		KuFuzzCheck(t->selectionEnd >= -1 && t->selectionEnd <= length);
	}
	if (edited) {
		KuFuzzCheck(t->selectionStart >= 0 && t->selectionEnd >= 0);
		KuFuzzCheck(AtCharacter(t->text, t->selectionStart) && AtCharacter(t->text, t->selectionEnd));
	}
}

int CheckTree(const kuSWFSpriteInstance* s) {
	int count = 1;
	for (int i = 0; i < s->displayList.Num(); i++) {
		const swfDisplayEntry_t& e = s->displayList[i];
		KuFuzzCheck(i == 0 || s->displayList[i - 1].depth < e.depth);
		if (e.spriteInstance != nullptr) {
			KuFuzzCheck(e.spriteInstance->parent == s && e.spriteInstance->depth == e.depth);
			count += CheckTree(e.spriteInstance);
		}
	}
	return count;
}

// A clip of the tree chosen by the byte: its low bits count hops down.
kuSWFSpriteInstance* Pick(kuSWFSpriteInstance* root, uint8_t choice) {
	kuSWFSpriteInstance* at = root;
	for (int hops = choice & 3; hops > 0; hops--) {
		if (at->displayList.Num() == 0) {
			break;
		}
		kuSWFSpriteInstance* next = at->displayList[(choice >> 2) % at->displayList.Num()].spriteInstance;
		if (next == nullptr) {
			break;
		}
		at = next;
	}
	return at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzMovieClock::Start();
	const KuFuzzInput input;
	if (size > 4096) {
		return 0;
	}
	static bool started = false;
	if (!started) {
		KuFuzzWriteFont("fuzznatives");
		declManager->Init();
		atexit([] {
			R_ResetFonts();
			declManager->Shutdown();
			globalImages->Shutdown();
		});
		started = true;
	}
	reader_t in{data, size};
	kuSWFRecordingGui gui;
	gui.record = false;
	kuSWF swf("fuzznatives");  // no such file: the movie is put together here
	kuSWFSprite* clipDefinition = swf.AddDictionaryEntry(10, SWF_DICT_SPRITE)->sprite;
	// three frames, the last labelled "end"
	const uint8_t timeline[] = {3, 0, 0x40, 0, 0x40, 0, 0xC4, 0x0A, 'e', 'n', 'd', 0, 0x40, 0, 0, 0};
	kuSWFBitStream stream;
	stream.Load(timeline, sizeof(timeline), false);
	clipDefinition->Load(stream, false);
	kuSWFEditText* fieldDefinition = swf.AddDictionaryEntry(11, SWF_DICT_EDITTEXT)->edittext;
	swf.AddDictionaryEntry(1, SWF_DICT_FONT)->font->engineFont = R_RegisterFont("fuzznatives");
	fieldDefinition->fontID = 1;
	fieldDefinition->fontHeight = 480;
	fieldDefinition->bounds.br = kuVec2(60, 40);
	fieldDefinition->flags = SWF_ET_MULTILINE;
	fieldDefinition->initialText = "h\xC3\xA9llo";

	kuSWFSpriteInstance* root = swf.GetMainSpriteInstance();
	root->AddDisplayEntry(5, 10);
	root->AddDisplayEntry(6, 10);
	root->AddDisplayEntry(8, 11);
	std::vector<kuSWFScriptVar> held;
	while (in.More()) {
		swfDisplayEntry_t* fieldEntry = root->FindDisplayEntry(8);
		kuSWFTextInstance* field = fieldEntry != nullptr ? fieldEntry->textInstance : nullptr;
		const uint8_t op = in.Byte();
		bool edited = false;
		int placed = 0;
		switch (op % 10) {
			case 0:
			case 1: {
				if (field == nullptr) {
					break;
				}
				const uint8_t key = in.Byte();
				kuSWFParmList parms;
				parms.Append((key & 0x80) != 0 ? static_cast<int>(key) : editKeys[key % Count(editKeys)]);
				parms.Append((in.Byte() & 1) != 0);
				KuFuzzCheck(Call(field->GetScriptObject(), "onKey", parms).GetBool());
				// every listed key but the two shifts moves or edits
				const int listed = key % Count(editKeys);
				edited = key < 0x80 && parms[1].GetBool() && listed != 1 && listed != 2;
				break;
			}
			case 2:
			case 3: {
				if (field == nullptr) {
					break;
				}
				const uint8_t a = in.Byte();
				// ASCII, a code of two or three bytes, or anything at all
				int code = a;
				if ((a & 0xC0) == 0x80) {
					code = 0x80 + ((a & 0x3F) << 8 | in.Byte());
				} else if ((a & 0xC0) == 0xC0) {
					code = (static_cast<int>(in.Byte()) << 24) | (in.Byte() << 16) | (in.Byte() << 8) | in.Byte();
				}
				kuSWFParmList parms;
				parms.Append(code);
				const kuSWFScriptVar accepted = Call(field->GetScriptObject(), "onChar", parms);
				edited = accepted.GetBool();
				break;
			}
			case 4:
				if (field != nullptr) {
					kuSWFScriptObject* o = field->GetScriptObject();
					const int index = in.Byte() % Count(textProperties);
					o->Set(textProperties[index], Value(in));
					o->Get(textProperties[index]);
					placed = index == 0 ? 3 : (index == 11 ? 1 : (index == 12 ? 2 : 0));
				}
				break;
			case 5:
				if (field != nullptr) {
					const char* name = textFunctions[in.Byte() % Count(textFunctions)];
					Call(field->GetScriptObject(), name, Args(in));
				}
				break;
			case 6: {
				kuSWFScriptObject* o = Pick(root, in.Byte())->GetScriptObject();
				const char* name = clipProperties[in.Byte() % Count(clipProperties)];
				o->Set(name, Value(in));
				o->Get(name);
				break;
			}
			case 7: {
				kuSWFSpriteInstance* clip = Pick(root, in.Byte());
				const char* name = clipFunctions[in.Byte() % Count(clipFunctions)];
				kuSWFParmList parms = Args(in);
				// duplicates stop where the pool would grow without bound
				if (kuStr::Cmp(name, "duplicateMovieClip") != 0 || swf.SpriteInstancesInUse() < 48) {
					Call(clip->GetScriptObject(), name, parms);
				}
				break;
			}
			case 8: {
				// keep a clip's or the field's object, then remove what it shows
				const uint8_t choice = in.Byte();
				kuSWFSpriteInstance* clip = Pick(root, choice);
				if ((choice & 0x80) != 0 && field != nullptr) {
					held.push_back(kuSWFScriptVar(field->GetScriptObject()));
					root->RemoveDisplayEntry(8);
				} else if (clip->parent != nullptr) {
					held.push_back(kuSWFScriptVar(clip->GetScriptObject()));
					clip->parent->RemoveDisplayEntry(clip->depth);
				}
				break;
			}
			default: {
				if (held.empty()) {
					break;
				}
				kuSWFScriptObject* o = held[in.Byte() % held.size()].GetObject();
				const uint8_t which = in.Byte();
				if ((which & 1) != 0) {
					o->Set(clipProperties[(which >> 1) % Count(clipProperties)], Value(in));
					o->Set(textProperties[(which >> 1) % Count(textProperties)], Value(in));
				} else {
					Call(o, clipFunctions[(which >> 1) % Count(clipFunctions)], Args(in));
					Call(o, textFunctions[(which >> 1) % Count(textFunctions)], Args(in));
				}
				KuFuzzCheck(o->GetSprite() == nullptr && o->GetText() == nullptr);
				break;
			}
		}
		fieldEntry = root->FindDisplayEntry(8);
		if (fieldEntry != nullptr && fieldEntry->textInstance != nullptr) {
			CheckField(fieldEntry->textInstance, placed, edited);
			// drawn with the op's bits choosing focus, tooltips, wrapping and alignment
			kuSWFTextInstance* shown = fieldEntry->textInstance;
			swf.GetGlobal()->Set("focusWindow",
			                     (op & 0x10) != 0 ? kuSWFScriptVar(shown->GetScriptObject()) : kuSWFScriptVar());
			shown->tooltip = (op & 0x20) != 0;
			fieldDefinition->flags = SWF_ET_MULTILINE | ((op & 0x40) != 0 ? SWF_ET_WORDWRAP : 0);
			fieldDefinition->align = op >> 6;
			swf.RenderEditText(&gui, shown, swfRenderState_t(), static_cast<int>(in.at) * 50, (op & 0x80) != 0);
			KuFuzzCheck(ValidUTF8(shown->text));
		}
		KuFuzzCheck(CheckTree(root) == swf.SpriteInstancesInUse());
	}
	// the held objects go before the movie does
	held.clear();
	swf.GetGlobal()->Set("focusWindow", kuSWFScriptVar());
	return 0;
}
