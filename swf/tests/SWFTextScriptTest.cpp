// The script interface of text fields over a fixed-advance font: every
// property read and written (and the clamps, packing, localisation and the
// scroll rate limit), every function with its arguments, the editing keys and
// typing as a table of sequences over ASCII and multi-byte texts, calls from
// assembled movies, and objects whose field is gone or never was.

#include <climits>
#include <cmath>
#include <memory>

#include "framework/decls/tests/DeclTestFixture.h"
#include "kulib/CVar.h"
#include "kulib/LangDict.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "swf/tests/SWFActionAssembler.h"
#include "swf/tests/SWFTestHelpers.h"
#include "sys/Sys.h"

namespace {

using strings_t = std::vector<std::string>;
using A = kuActionAssembler;
using V = kuSWFScriptVar;

// Puts the type name in front of the value, so a comparison also catches a change of type: the
// text 1.5 gives "string 1.5" and a width of 50.0 gives "number 50". Whole numbers and floats both
// read as "number", which is why the property test compares GetType as well.
std::string Show(const kuSWFScriptVar& v) {
	return std::string(v.TypeOf()) + " " + v.ToString().c_str();
}

// Strict UTF-8: shortest forms, no surrogates, nothing past U+10FFFF.
bool ValidUTF8(const kuStr& s) {
	const uint8_t* p = reinterpret_cast<const uint8_t*>(s.c_str());
	const int n = s.Length();
	for (int i = 0; i < n;) {
		const uint8_t c = p[i];
		int more = 0;
		uint32_t code = 0;
		// Takes one character per turn. The lead byte gives the number of continuation bytes and
		// its own payload bits, and a byte that fits no lead pattern, such as a stray continuation
		// byte, ends the check.
		if (c < 0x80) {
			i++;
			continue;
		} else if ((c & 0xE0) == 0xC0) {
			more = 1;
			code = c & 0x1F;
		} else if ((c & 0xF0) == 0xE0) {
			more = 2;
			code = c & 0x0F;
		} else if ((c & 0xF8) == 0xF0) {
			more = 3;
			code = c & 0x07;
		} else {
			return false;
		}
		if (i + more >= n + 1) {
			return false;
		}
		// Each continuation byte must lie inside the text and carry the 10xxxxxx pattern. A lone
		// C3 has n = 1 and more = 1: it passes the test above, since 1 is less than 2, and is
		// refused here because index 1 is not below n.
		for (int k = 1; k <= more; k++) {
			if (i + k >= n || (p[i + k] & 0xC0) != 0x80) {
				return false;
			}
			// Each step adds six bits. For C3 A9 the lead leaves 3, and (3 << 6) | 0x29 gives
			// 0xE9.
			code = (code << 6) | (p[i + k] & 0x3F);
		}
		// Indexed by the count of continuation bytes: the smallest code that needs that many. C0
		// 80 decodes to 0, below 0x80, so it is refused as an overlong form. Entry 0 is not
		// reached, because ASCII bytes have already moved on to the next turn.
		const uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
		if (code < least[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
			return false;
		}
		i += more + 1;
	}
	return true;
}

// One loaded movie with one font and one field, t, whose script object o is also the global
// "field". Tests can therefore reach the same field three ways: directly through t, from C++ with
// Call, or from action bytes with Run. Glyphs are 10 pixels wide, so the starting text "hello"
// measures 50.
class SWFTextScriptTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		// The extra codes are é and €, so the multi-byte texts below measure by character: "Café
		// €" is 9 bytes but 6 characters, 60 pixels.
		Put("newfonts/fixed/48.dat", FixedAdvanceFont({0xE9, 0x20AC}));
		Start();
		globalImages->Init();
		bytes_t tags = Tag(1);
		Append(tags, Tag(0));
		PutGameFile("swf/textscript.swf", Movie(tags));
		swf = std::make_unique<kuSWF>("textscript");
		RemoveGameFile("swf/textscript.swf");
		ASSERT_TRUE(swf->IsLoaded());
		// The movie itself defines no font. This entry supplies one under the number that
		// def.fontID refers to.
		swf->AddDictionaryEntry(1, SWF_DICT_FONT)->font->engineFont = R_RegisterFont("fixed");
		// 960 twips: scale 1 against the 48-pixel fonts
		def.fontID = 1;
		def.fontHeight = 960;
		def.bounds.br = kuVec2(100, 140);
		def.flags = SWF_ET_MULTILINE;
		def.initialText = "hello";
		t = swf->AllocTextInstance();
		t->Init(&def, swf.get());
		o = t->GetScriptObject();
		swf->GetGlobal()->Set("field", kuSWFScriptVar(o));
		// Drops whatever the set-up logged, so that a test can require an empty warning list and
		// mean only its own calls.
		testCommon.Clear();
	}
	void TearDown() override {
		// Console variables outlive a test. The scroll test changes the speed, and the expected
		// values in these tests count on 80 milliseconds and 104 bytes.
		swf_textScrollSpeed.SetInteger(80);
		swf_textMaxInputLength.SetInteger(104);
		// The field goes back to the pool before the movie that owns the pool is destroyed. A test
		// that frees the field itself must set t to null, or it would be freed a second time here.
		if (t != nullptr) {
			swf->FreeTextInstance(t);
		}
		swf.reset();
		R_ResetFonts();
		kuLocalization::ClearDictionary();
		DeclTest::TearDown();
		globalImages->Shutdown();
	}
	// Looks the function up by name through the object, and so through its prototype, and calls it
	// with that same object as its target. A null on means the fixture's field. A name that is no
	// function fails the test and yields undefined instead of calling through a null function.
	kuSWFScriptVar Call(const char* name, std::vector<kuSWFScriptVar> args = {}, kuSWFScriptObject* on = nullptr) {
		on = on != nullptr ? on : o;
		kuSWFParmList parms;
		for (const kuSWFScriptVar& a : args) {
			parms.Append(a);
		}
		const kuSWFScriptVar f = on->Get(name);
		EXPECT_TRUE(f.IsFunction()) << name;
		return f.IsFunction() ? f.GetFunction()->Call(on, parms) : kuSWFScriptVar();
	}
	// Replaces the root sprite's action script with the given bytes and runs it, returning what
	// the script returns. Names such as "field" are then resolved by the interpreter and not by
	// the test.
	kuSWFScriptVar Run(const actionBytes_t& code) {
		// The script function only points into the bytes, so they are kept in the fixture instead
		// of in a local that would vanish after the call.
		blocks.push_back(code);
		kuSWFSpriteInstance* root = swf->GetMainSpriteInstance();
		kuSWFScriptFunction_Script* f = root->actionScript;
		f->data = blocks.back().data();
		f->length = static_cast<int>(blocks.back().size());
		return f->Call(root->GetScriptObject(), kuSWFParmList());
	}

	std::unique_ptr<kuSWF> swf;
	// The field keeps using this definition after Init: writing autoSize from a script changes
	// def.flags. It must therefore stay alive as long as the field does.
	kuSWFEditText def;
	kuSWFTextInstance* t = nullptr;
	kuSWFScriptObject* o = nullptr;
	// TearDown destroys the movie before the fixture's members go, so the script function never
	// outlives the bytes it points to.
	std::vector<actionBytes_t> blocks;
};

// A field prototype built by a static initialiser of this program, before the base library starts.
struct staticBuild_t {
	int variables = 0;
	// Entries backed by a native accessor, which are the properties. The 24 counted here and the
	// 13 functions make up the 37 entries.
	int natives = 0;
	int readOnly = 0;
};
// The prototype is a local and is gone on return, so only its counts are kept.
// ThePrototypeHoldsItsNamesInOrder checks them later, because no test is running yet at this
// point.
staticBuild_t BuildBeforeMain() {
	staticBuild_t out;
	kuSWFScriptObject_TextInstancePrototype early;
	out.variables = early.NumVariables();
	for (int i = 0; i < early.NumVariables(); i++) {
		out.natives += early.GetVariableAt(i).native != nullptr;
		out.readOnly += (early.GetVariableAt(i).flags & kuSWFScriptObject::PF_READONLY) != 0;
	}
	return out;
}
// Initialised at namespace scope by a function call, which is what makes the construction happen
// during static initialisation.
const staticBuild_t staticBuild = BuildBeforeMain();

// Position matters: entry i must be the prototype's variable i. Five functions come first, then
// the 24 properties from "text" to "subtitleSpeaker", then eight more functions. The test of
// objects without a field walks the same list to build its expected warnings in order, so a new
// member has to be added here at its own place.
const strings_t prototypeOrder = {"onKey",
                                  "onChar",
                                  "generateRnd",
                                  "calcNumLines",
                                  "clearTimingInfo",
                                  "text",
                                  "_textLength",
                                  "autoSize",
                                  "dropShadow",
                                  "_stroke",
                                  "_strokeStrength",
                                  "_strokeWeight",
                                  "variable",
                                  "_alpha",
                                  "textColor",
                                  "_visible",
                                  "selectionStart",
                                  "selectionEnd",
                                  "scroll",
                                  "maxscroll",
                                  "isTooltip",
                                  "mode",
                                  "delay",
                                  "renderSound",
                                  "updateScroll",
                                  "subtitle",
                                  "subtitleAlign",
                                  "subtitleSourceID",
                                  "subtitleSpeaker",
                                  "subtitleSourceCheck",
                                  "subtitleStart",
                                  "subtitleLength",
                                  "killSubtitle",
                                  "forceKillSubtitle",
                                  "subLastLine",
                                  "addSubtitleInfo",
                                  "terminateSubtitle"};

TEST_F(SWFTextScriptTest, ThePrototypeHoldsItsNamesInOrder) {
	// Fatal on a mismatch, since the loop below indexes both lists up to 37.
	ASSERT_EQ(textInstanceScriptObjectPrototype.NumVariables(), 37);
	for (int i = 0; i < 37; i++) {
		const kuSWFScriptObject::swfNamedVar_t& v = textInstanceScriptObjectPrototype.GetVariableAt(i);
		EXPECT_STREQ(v.name.c_str(), prototypeOrder[i].c_str());
		const bool function = v.value.IsFunction();
		// A slot holds either a function value or a native accessor, not both and not neither.
		EXPECT_EQ(function, v.native == nullptr) << v.name.c_str();
		EXPECT_EQ(v.flags, prototypeOrder[i] == "_textLength" ? kuSWFScriptObject::PF_READONLY : 0) << v.name.c_str();
	}
	EXPECT_EQ(o->GetPrototype(), &textInstanceScriptObjectPrototype);
	EXPECT_EQ(staticBuild.variables, 37);
	EXPECT_EQ(staticBuild.natives, 24);
	EXPECT_EQ(staticBuild.readOnly, 1);
}

// Reads all the defaults first and only then writes, because the properties affect one another.
// The order of the rows matters in the second pass: "text" comes first, so _textLength measures
// the new 6 characters as 60, and a selectionEnd of 99 is cut to the new length of 9 bytes.
TEST_F(SWFTextScriptTest, EveryPropertyReadsAndWritesItsField) {
	kuLocalization::languageDict.AddKeyVal("#str_swf_cafe", "Caf\xC3\xA9 \xE2\x82\xAC");
	struct {
		const char* name;
		kuSWFScriptVar first;
		kuSWFScriptVar write;
		kuSWFScriptVar after;
	} rows[] = {
	    {"text", V("hello"), V("#str_swf_cafe"), V("Caf\xC3\xA9 \xE2\x82\xAC")},  // stored localised
	    {"_textLength", V(50.0f), V(7), V(60.0f)},                                // read-only: measures the new text
	    {"autoSize", V(false), V(1), V(true)},
	    {"dropShadow", V(false), V(1), V(true)},
	    {"_stroke", V(false), V(true), V(true)},
	    {"_strokeStrength", V(1.0f), V("0.25"), V(0.25f)},
	    {"_strokeWeight", V(1.65f), V(2), V(2.0f)},
	    {"variable", V(""), V(12), V("12")},
	    {"_alpha", V(1.0f), V(0.5f), V(127 / 255.0f)},
	    {"textColor", V(0xFFFFFF), V(255 * 65536 + 128 * 256 + 64), V(255 * 65536 + 128 * 256 + 64)},
	    {"_visible", V(true), V(false), V(false)},
	    {"selectionStart", V(-1), V(3), V(3)},
	    {"selectionEnd", V(-1), V(99), V(9)},  // kept inside the text
	    {"scroll", V(0), V(4.9f), V(4)},
	    {"maxscroll", V(0), V(3), V(3)},
	    {"isTooltip", V(false), V(true), V(true)},
	    {"mode", V(0), V(3), V(3)},
	    {"delay", V(100), V("250"), V(250)},
	    {"renderSound", V(""), V("tick"), V("tick")},
	    {"updateScroll", V(false), V(true), V(true)},
	    {"subtitle", V(false), V(true), V(true)},
	    {"subtitleAlign", V(0), V(2), V(2)},
	    {"subtitleSourceID", V(-1), V(5), V(5)},
	    {"subtitleSpeaker", V(""), V("Nora"), V("Nora")},
	};
	// Ties the table to the 24 native properties counted in the prototype, so a property added
	// there needs a row here.
	ASSERT_EQ(sizeof(rows) / sizeof(rows[0]), 24u);
	for (const auto& row : rows) {
		EXPECT_EQ(Show(o->Get(row.name)), Show(row.first)) << row.name;
		EXPECT_EQ(o->Get(row.name).GetType(), row.first.GetType()) << row.name;
	}
	for (const auto& row : rows) {
		o->Set(row.name, row.write);
		const kuSWFScriptVar got = o->Get(row.name);
		EXPECT_EQ(got.GetType(), row.after.GetType()) << row.name;
		// Floats are compared within a tolerance because a value such as alpha comes back from a
		// stored byte: 0.5 becomes 127 and reads as 127 / 255, about 0.498.
		if (row.after.GetType() == kuSWFScriptVar::SWF_VAR_FLOAT) {
			EXPECT_NEAR(got.GetFloat(), row.after.GetFloat(), 1e-5f) << row.name;
		} else {
			EXPECT_EQ(Show(got), Show(row.after)) << row.name;
		}
	}
	EXPECT_EQ(o->NumVariables(), 0) << "no write made an own property";
	EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];
	// the fields behind them
	EXPECT_NE(def.flags & SWF_ET_AUTOSIZE, 0u) << "the definition's flag";
	// "_alpha" was written before "textColor", so 127 here also shows that the colour write left
	// the alpha byte alone.
	EXPECT_EQ(t->color.a, 127);
	EXPECT_EQ(t->color.r, 255);
	EXPECT_EQ(t->color.g, 128);
	EXPECT_EQ(t->color.b, 64);
	EXPECT_TRUE(t->tooltip);
	EXPECT_EQ(t->renderMode, SWF_TEXT_MODE_TYPEWRITER);
	EXPECT_EQ(t->revealDelay, 250);
	EXPECT_STREQ(t->variable.c_str(), "12");
	o->Set("autoSize", V(false));
	EXPECT_EQ(def.flags & SWF_ET_AUTOSIZE, 0u);
}

TEST_F(SWFTextScriptTest, TextAlphaColourAndModeConversions) {
	// an empty text drops the selection and the input scroll, and every text is measured again
	t->selectionStart = 2;
	t->selectionEnd = 4;
	t->inputScrollStart = 3;
	EXPECT_EQ(o->Get("_textLength").ToFloat(), 50.0f);
	// The new text has 2 bytes, so the selection end of 4 is pulled back to 2 while the start,
	// already 2, stays. The width was measured just before, so a stale cached value would still
	// read 50.
	o->Set("text", V("hi"));
	EXPECT_EQ(o->Get("_textLength").ToFloat(), 20.0f);
	EXPECT_EQ(t->selectionStart, 2) << "a text that is not empty keeps the selection inside it";
	EXPECT_EQ(t->selectionEnd, 2);
	EXPECT_EQ(t->inputScrollStart, 3);
	o->Set("text", V(""));
	EXPECT_EQ(t->selectionStart, -1);
	EXPECT_EQ(t->selectionEnd, -1);
	EXPECT_EQ(t->inputScrollStart, 0);
	EXPECT_EQ(o->Get("_textLength").ToFloat(), 0.0f);
	o->Set("text", V(1.5f));
	EXPECT_EQ(Show(o->Get("text")), "string 1.5");

	// Alpha is limited to the range 0 to 1, scaled by 255 and truncated: 0.0039 x 255 is about
	// 0.99 and stores 0, while 2 stores 255. Text that is not a number counts as 0.
	struct {
		kuSWFScriptVar in;
		int alpha;
	} alphas[] = {{V(0.5f), 127}, {V(2), 255}, {V(-1), 0}, {V(1.0f), 255}, {V("not a number"), 0}, {V(0.0039f), 0}};
	for (const auto& a : alphas) {
		o->Set("_alpha", a.in);
		EXPECT_EQ(t->color.a, a.alpha) << Show(a.in);
		EXPECT_FLOAT_EQ(o->Get("_alpha").ToFloat(), a.alpha / 255.0f);
	}
	// A value that no colour row would produce, so that a write touching alpha shows up.
	t->color.a = 77;
	// Only the low 24 bits of the number count, as red, green and blue: 0x7F0000FF is plain blue,
	// and -1 has all of them set. The string "65280" is converted first, and 255 x 256 is full
	// green.
	struct {
		kuSWFScriptVar in;
		int r, g, b;
	} colours[] = {
	    {V(0x123456), 0x12, 0x34, 0x56}, {V(0x7F0000FF), 0, 0, 0xFF}, {V(-1), 255, 255, 255}, {V("65280"), 0, 255, 0}};
	for (const auto& c : colours) {
		o->Set("textColor", c.in);
		EXPECT_EQ(t->color.r, c.r) << Show(c.in);
		EXPECT_EQ(t->color.g, c.g) << Show(c.in);
		EXPECT_EQ(t->color.b, c.b) << Show(c.in);
		EXPECT_EQ(t->color.a, 77) << "alpha is kept";
		EXPECT_EQ(o->Get("textColor").ToInteger(), c.r * 65536 + c.g * 256 + c.b);
	}
	// Modes outside 0 to 4 fall back to 0 instead of being clamped to the nearest one: 5 and 7
	// give 0, not 4.
	struct {
		int in;
		int mode;
	} modes[] = {{7, 0}, {-1, 0}, {4, 4}, {0, 0}, {1, 1}, {5, 0}};
	for (const auto& m : modes) {
		o->Set("mode", V(m.in));
		EXPECT_EQ(o->Get("mode").ToInteger(), m.mode) << m.in;
	}
	// selection ends from scripts stay between -1 (none) and the text's length
	o->Set("text", V("abc"));
	struct {
		int in;
		int stored;
	} ends[] = {{-7, -1}, {-1, -1}, {0, 0}, {3, 3}, {4, 3}, {INT_MAX, 3}};
	for (const auto& e : ends) {
		o->Set("selectionStart", V(e.in));
		o->Set("selectionEnd", V(e.in));
		EXPECT_EQ(t->selectionStart, e.stored) << e.in;
		EXPECT_EQ(t->selectionEnd, e.stored) << e.in;
	}
}

TEST_F(SWFTextScriptTest, ScrollWritesAreRateLimitedBySetClock) {
	// A write is accepted only once the clock has reached nextScrollTime, and an accepted write
	// moves that time on by swf_textScrollSpeed. The tests set nextScrollTime themselves and so
	// need no waiting.
	const int now = Sys_Milliseconds();
	t->nextScrollTime = now + 100000;  // the next accepted write is far off
	o->Set("scroll", V(3));
	EXPECT_EQ(o->Get("scroll").ToInteger(), 0) << "dropped";
	t->nextScrollTime = now;
	o->Set("scroll", V(3));
	EXPECT_EQ(o->Get("scroll").ToInteger(), 3);
	// The clock may advance between reading now and the write, so the new time is bracketed from
	// both sides instead of compared exactly.
	EXPECT_GE(t->nextScrollTime, now + 80);
	EXPECT_LE(t->nextScrollTime, Sys_Milliseconds() + 80);
	// with a rate this long a second write right after is always too soon
	swf_textScrollSpeed.SetInteger(10000000);
	t->nextScrollTime = 0;
	o->Set("scroll", V(5));
	o->Set("scroll", V(6));
	EXPECT_EQ(o->Get("scroll").ToInteger(), 5);
	// a rate that would carry the next time past the int range stops at its end
	swf_textScrollSpeed.SetInteger(INT_MAX);
	t->nextScrollTime = 0;
	o->Set("scroll", V(7));
	// The clock plus INT_MAX does not fit an int. If the sum wrapped round to a negative time, the
	// write of 8 below would be due at once and would get through.
	EXPECT_EQ(t->nextScrollTime, INT_MAX);
	o->Set("scroll", V(8));
	EXPECT_EQ(o->Get("scroll").ToInteger(), 7);
	EXPECT_TRUE(testCommon.warnings.empty());
}

TEST_F(SWFTextScriptTest, FunctionsAndTheirArguments) {
	// reveals
	t->revealActive = true;
	// The call starts nothing itself. It stops the running reveal, marks the scramble as not begun
	// with -1 and leaves a request, which StartParagraphText clears when it starts the reveal.
	EXPECT_TRUE(Call("generateRnd").IsUndefined());
	EXPECT_TRUE(t->revealRequested);
	EXPECT_EQ(t->scrambleSpotsLeft, -1);
	EXPECT_FALSE(t->revealActive);
	EXPECT_EQ(Show(Call("calcNumLines")), "number 1");
	o->Set("text", V("aaaa bbbb cccc dddd"));  // 190 pixels in a 100 wide box
	EXPECT_EQ(Call("calcNumLines").ToInteger(), t->CalcNumLines());
	EXPECT_GT(t->CalcNumLines(), 1);

	// timings: only exactly three arguments add one
	EXPECT_TRUE(Call("addSubtitleInfo", {V("one"), V(100)}).IsUndefined());
	EXPECT_EQ(t->subtitleTiming.Num(), 0);
	// The arguments are converted to text, whole number and boolean: 100.7 is stored as 100 and 1
	// as true. The next two calls, with four arguments and with none, add nothing, so the count
	// stays at 1.
	Call("addSubtitleInfo", {V("one"), V(100.7f), V(1)});
	Call("addSubtitleInfo", {V(2), V("250"), V(false), V("extra")});
	Call("addSubtitleInfo", {});
	ASSERT_EQ(t->subtitleTiming.Num(), 1);
	EXPECT_STREQ(t->subtitleTiming[0].word.c_str(), "one");
	EXPECT_EQ(t->subtitleTiming[0].time, 100);
	EXPECT_TRUE(t->subtitleTiming[0].forceBreak);
	Call("addSubtitleInfo", {V(2), V("250"), V(false)});
	EXPECT_STREQ(t->subtitleTiming[1].word.c_str(), "2");
	EXPECT_EQ(t->subtitleTiming[1].time, 250);
	Call("clearTimingInfo");
	EXPECT_EQ(t->subtitleTiming.Num(), 0);

	// a subtitle's start, length and ends
	o->Set("text", V("the whole line"));
	// A kill left over from an earlier subtitle must not end the new one. subtitleStart clears it,
	// moves the shown text into subtitleSavedText and empties the field. UpdateSubtitle puts the
	// text back once the first word is due.
	t->subKillPending = true;
	Call("subtitleStart");
	EXPECT_TRUE(t->subtitleActive);
	EXPECT_FALSE(t->subKillPending);
	EXPECT_STREQ(t->subtitleSavedText.c_str(), "the whole line");
	EXPECT_EQ(t->text.Length(), 0);
	EXPECT_TRUE(t->subWaitingStart);
	EXPECT_EQ(t->subStartTime, -1);
	EXPECT_FALSE(t->subtitle) << "the script sets that itself";
	Call("subtitleLength", {V("4200")});
	EXPECT_EQ(t->subtitleLength, 4200);
	Call("subtitleLength");
	EXPECT_EQ(t->subtitleLength, 0) << "a missing length reads as undefined";
	// killSubtitle only marks the end as pending, so the text still stays for the extra time that
	// UpdateSubtitle grants. forceKillSubtitle sets the killing state with a kill time of 0, which
	// has already passed at the next update.
	Call("killSubtitle");
	EXPECT_TRUE(t->subKillPending);
	t->subKillTime = 99;
	Call("forceKillSubtitle");
	EXPECT_TRUE(t->subKilling);
	EXPECT_EQ(t->subKillTime, 0);

	// the last line shown
	t->SetText("first line second line");
	// The line is the bytes from start up to but not including end. The text has 22 bytes, so an
	// end of 40 is cut to 22 and a start of 20 leaves "ne". A negative start, or an end that is
	// not past the start, gives an empty string.
	struct {
		int start, end;
		const char* line;
	} lines[] = {{0, 10, "first line"}, {11, 22, "second line"}, {11, 11, ""}, {12, 5, ""},
	             {-3, 4, ""},           {20, 40, "ne"}};
	for (const auto& l : lines) {
		t->subStartIndex = l.start;
		t->subEndIndex = l.end;
		EXPECT_EQ(Show(Call("subLastLine")), std::string("string ") + l.line) << l.start << " " << l.end;
	}

	// ownership
	t->subtitleSourceID = -1;
	// The answer tells the caller who owns the field: 1 when it was unowned and is now claimed, 0
	// when another source holds it, and -1 when the caller already holds it.
	EXPECT_EQ(Show(Call("subtitleSourceCheck", {V(12)})), "number 1");
	EXPECT_EQ(t->subtitleSourceID, 12);
	t->subtitle = true;
	t->subtitleSpeaker = "Nora";
	Call("addSubtitleInfo", {V("w"), V(1), V(false)});
	EXPECT_EQ(Call("subtitleSourceCheck", {V(13)}).ToInteger(), 0);
	EXPECT_TRUE(t->subtitle) << "another source changes nothing";
	// The owner asking again clears the running subtitle, with its timings, speaker and text, but
	// keeps the ownership. The string "12" matches because it is converted to a number first.
	EXPECT_EQ(Call("subtitleSourceCheck", {V("12")}).ToInteger(), -1);
	EXPECT_EQ(t->subtitleSourceID, 12);
	EXPECT_FALSE(t->subtitle);
	EXPECT_EQ(t->subtitleTiming.Num(), 0);
	EXPECT_EQ(t->subtitleSpeaker.Length(), 0);
	EXPECT_EQ(t->text.Length(), 0);

	// ended at once, without the movie's completion call
	t->SetText("shown");
	t->subtitleActive = true;
	t->subtitleAlign = 1;
	Call("addSubtitleInfo", {V("w"), V(1), V(false)});
	// Leaves the state that SubtitleComplete followed by SubtitleCleanup would: no timings, no
	// text, alignment and source both -1. With the source back at -1, another one can claim the
	// field.
	EXPECT_TRUE(Call("terminateSubtitle").IsUndefined());
	EXPECT_FALSE(t->subtitleActive);
	EXPECT_EQ(t->subtitleSourceID, -1);
	EXPECT_EQ(t->subtitleAlign, -1);
	EXPECT_EQ(t->subtitleTiming.Num(), 0);
	EXPECT_EQ(t->text.Length(), 0);
	EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];
}

// ---- editing

enum { BACKSPACE = 14, LSHIFT = 42, RSHIFT = 54, HOME = 199, LEFT = 203, RIGHT = 205, END = 207, DEL = 211 };

// One step of an editing row. PRESS and RELEASE go to onKey with a key code, and TYPE goes to
// onChar with a character's code point. K, U and C build the three kinds in that order.
struct edit_t {
	enum { PRESS, RELEASE, TYPE } kind;
	int code;
};
edit_t K(int key) {
	return {edit_t::PRESS, key};
}
edit_t U(int key) {
	return {edit_t::RELEASE, key};
}
edit_t C(int code) {
	return {edit_t::TYPE, code};
}

// Each row starts from a text and a selection, plays its edits through onKey and onChar, and
// compares the text, the selection and every return value. Two equal selection ends are a cursor.
TEST_F(SWFTextScriptTest, EditingKeySequences) {
	const std::string x104(104, 'x');
	// The limit is tested against the length in bytes before the insertion. At 103 bytes a
	// three-byte € still goes in and makes 106, after which 'y' is ignored. A selection is removed
	// first, so typing over 4 selected bytes of a full text works and leaves 101.
	const std::string x103(103, 'x');
	struct {
		const char* what;
		std::string text;
		// Byte offsets, not character counts: after é and € are typed at offset 1 the cursor is at
		// 1 + 2 + 3 = 6. The start is where the selection began and may be the larger one, so
		// shift and home from 2 gives 2 and 0.
		int start, end;
		std::vector<edit_t> edits;
		// onKey answers true in every row, even for keys that do nothing. onChar answers false for
		// codes it refuses, but true when only the length limit keeps the character out.
		std::string results;  // t or f per edit
		std::string want;
		int wantStart, wantEnd;
	} rows[] = {
	    {"backspace at the end", "hello", 5, 5, {K(BACKSPACE)}, "t", "hell", 4, 4},
	    {"home, select one, delete it",
	     "hello",
	     5,
	     5,
	     {K(HOME), K(LSHIFT), K(RIGHT), U(LSHIFT), K(DEL)},
	     "ttttt",
	     "ello",
	     0,
	     0},
	    {"backspace at the start", "abc", 0, 0, {K(BACKSPACE)}, "t", "abc", 0, 0},
	    {"delete at the end", "abc", 3, 3, {K(DEL)}, "t", "abc", 3, 3},
	    {"end", "abc", 0, 0, {K(END)}, "t", "abc", 3, 3},
	    {"shift end", "abc", 1, 1, {K(RSHIFT), K(END)}, "tt", "abc", 1, 3},
	    {"shift released", "abc", 1, 1, {K(LSHIFT), U(RSHIFT), K(END)}, "ttt", "abc", 3, 3},
	    {"shift home", "abc", 2, 2, {K(LSHIFT), K(HOME)}, "tt", "abc", 2, 0},
	    {"left at the start", "abc", 0, 0, {K(LEFT)}, "t", "abc", 0, 0},
	    {"right at the end", "abc", 3, 3, {K(RIGHT)}, "t", "abc", 3, 3},
	    {"left and right", "abc", 1, 1, {K(RIGHT), K(RIGHT), K(LEFT)}, "ttt", "abc", 2, 2},
	    {"other keys", "abc", 1, 1, {K(65), K(0), K(-4), U(BACKSPACE)}, "tttt", "abc", 1, 1},
	    {"backspace over a selection", "abcdef", 4, 1, {K(BACKSPACE)}, "t", "aef", 1, 1},
	    {"delete over a selection", "abcdef", 1, 4, {K(DEL)}, "t", "aef", 1, 1},
	    {"typing into an empty field", "", -1, -1, {C('A')}, "t", "A", 1, 1},
	    {"typing over a selection", "hello", 1, 4, {C('J')}, "t", "hJo", 2, 2},
	    {"typing in the middle", "ac", 1, 1, {C('b'), C('!')}, "tt", "ab!c", 3, 3},
	    {"refused codes", "ab", 1, 1, {C(96), C(127), C(10), C(0), C(31), C(0x160), C(-5)}, "fffffff", "ab", 1, 1},
	    {"at the length limit", x104, 104, 104, {C('y')}, "t", x104, 104, 104},
	    {"below the length limit", x103, 103, 103, {C('y'), C('z')}, "tt", x103 + "y", 104, 104},
	    {"over a selection at the limit", x104, 100, 104, {C('y')}, "t", std::string(100, 'x') + "y", 101, 101},
	    // multi-byte texts: h é l l o is 6 bytes
	    {"backspace after é", "h\xC3\xA9llo", 3, 3, {K(BACKSPACE)}, "t", "hllo", 1, 1},
	    {"delete before é", "h\xC3\xA9llo", 1, 1, {K(DEL)}, "t", "hllo", 1, 1},
	    {"arrows over €", "h\xE2\x82\xAC", 0, 0, {K(END), K(LEFT)}, "tt", "h\xE2\x82\xAC", 1, 1},
	    {"right over €", "h\xE2\x82\xAC", 1, 1, {K(RIGHT)}, "t", "h\xE2\x82\xAC", 4, 4},
	    {"shift right over two characters, then type",
	     "\xC3\xA9\xE2\x82\xACx",
	     0,
	     0,
	     {K(LSHIFT), K(RIGHT), K(RIGHT), U(LSHIFT), C('z')},
	     "ttttt",
	     "zx",
	     1,
	     1},
	    {"typing é and €",
	     "ab",
	     1,
	     1,
	     {C(0xE9), C(0x20AC)},
	     "tt",
	     "a\xC3\xA9\xE2\x82\xAC"
	     "b",
	     6,
	     6},
	    {"typing a four-byte character", "", -1, -1, {C(0x1F600)}, "t", "\xF0\x9F\x98\x80", 4, 4},
	    {"backspace over a four-byte character", "a\xF0\x9F\x98\x80", 5, 5, {K(BACKSPACE)}, "t", "a", 1, 1},
	    {"codes with no UTF-8 form", "a", 1, 1, {C(0xD800), C(0xDFFF), C(0x110000), C(INT_MAX)}, "ffff", "a", 1, 1},
	    {"a cursor inside a character", "\xC3\xA9", 1, 1, {C('a')}, "t", "a\xC3\xA9", 1, 1},
	    {"ends outside the text", "abc", 50, -7, {K(BACKSPACE)}, "t", "", 0, 0},
	    {"a cursor past the end", "ab", 6, 6, {K(RIGHT)}, "t", "ab", 2, 2},
	    {"the limit counts bytes", x103, 103, 103, {C(0x20AC), C('y')}, "tt", x103 + "\xE2\x82\xAC", 106, 106},
	};
	for (const auto& row : rows) {
		t->SetText(row.text.c_str());
		// Assigned directly, past the clamping of the script properties, so that bad offsets reach
		// the key handling. Against "abc", 50 and -7 act as 3 and 0, and backspace removes the
		// whole text. An offset inside é moves back to the start of that character before the
		// insertion.
		t->selectionStart = row.start;
		t->selectionEnd = row.end;
		// Some rows end with shift still held, which would turn the next row's cursor moves into
		// selections.
		t->shiftDown = false;
		std::string results;
		for (const edit_t& e : row.edits) {
			kuSWFScriptVar r;
			if (e.kind == edit_t::TYPE) {
				r = Call("onChar", {V(e.code), V("KEY")});
			} else {
				r = Call("onKey", {V(e.code), V(e.kind == edit_t::PRESS)});
			}
			EXPECT_EQ(r.GetType(), kuSWFScriptVar::SWF_VAR_BOOL) << row.what;
			results += r.GetBool() ? 't' : 'f';
			// Checked after each edit and not just at the end, so that a character cut in half is
			// caught even when a later edit removes the rest of it.
			EXPECT_TRUE(ValidUTF8(t->text)) << row.what;
		}
		EXPECT_EQ(results, row.results) << row.what;
		EXPECT_EQ(std::string(t->text.c_str()), row.want) << row.what;
		EXPECT_EQ(t->selectionStart, row.wantStart) << row.what;
		EXPECT_EQ(t->selectionEnd, row.wantEnd) << row.what;
	}
	// typing changes the measured width
	t->SetText("ab");
	// Measuring first fills the width cache. An edit that failed to drop it would still read 20
	// afterwards.
	EXPECT_EQ(t->GetTextLength(), 20.0f);
	t->selectionStart = t->selectionEnd = 2;
	Call("onChar", {V('c')});
	EXPECT_EQ(t->GetTextLength(), 30.0f);
	Call("onKey", {V(BACKSPACE), V(true)});
	EXPECT_EQ(t->GetTextLength(), 20.0f);
	EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];
}

TEST_F(SWFTextScriptTest, AssembledMoviesReachTheField) {
	// SetMember takes its operands from the stack, so the object is pushed first, then the member
	// name, then the value.
	Run(A().Str("field").Op(Action_GetVariable).Str("text").Str("typed").Op(Action_SetMember).Bytes());
	EXPECT_STREQ(t->text.c_str(), "typed");
	EXPECT_EQ(
	    Show(Run(
	        A().Str("field").Op(Action_GetVariable).Str("_textLength").Op(Action_GetMember).Op(Action_Return).Bytes())),
	    "number 50");
	// The cursor goes behind the 5 bytes of "typed", because onChar inserts at the selection.
	Run(A().Str("field").Op(Action_GetVariable).Str("selectionStart").Int(5).Op(Action_SetMember).Bytes());
	Run(A().Str("field").Op(Action_GetVariable).Str("selectionEnd").Int(5).Op(Action_SetMember).Bytes());
	// focusWindow.onChar(33, "!")
	EXPECT_EQ(Show(Run(A().Str("!")
	                       .Int(33)
	                       .Int(2)
	                       .Str("field")
	                       .Op(Action_GetVariable)
	                       .Str("onChar")
	                       .Op(Action_CallMethod)
	                       .Op(Action_Return)
	                       .Bytes())),
	          "boolean true");
	EXPECT_STREQ(t->text.c_str(), "typed!");
	// For a method call the arguments are pushed last one first: the pressed flag, then the key.
	// Their count follows, then the object and the method name.
	Run(A().Bool(true)
	        .Int(BACKSPACE)
	        .Int(2)
	        .Str("field")
	        .Op(Action_GetVariable)
	        .Str("onKey")
	        .Op(Action_CallMethod)
	        .Bytes());
	EXPECT_STREQ(t->text.c_str(), "typed");
	// a script's copy of a function value never frees the prototype's member
	Run(A().Str("saved")
	        .Str("field")
	        .Op(Action_GetVariable)
	        .Str("onKey")
	        .Op(Action_GetMember)
	        .Op(Action_SetVariable)
	        .Bytes());
	swf->GetMainSpriteInstance()->GetScriptObject()->Set("saved", V());
	EXPECT_TRUE(o->Get("onKey").IsFunction());
	EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];
}

TEST_F(SWFTextScriptTest, ObjectsWithoutALiveFieldTakeTheNoInstancePath) {
	// This object has the field prototype but was never bound to a field. The second one, held,
	// was bound until its field was freed. Both must behave alike.
	kuSWFScriptObject* plain = kuSWFScriptObject::Alloc();
	plain->SetPrototype(&textInstanceScriptObjectPrototype);
	o->AddRef();  // game code holds the field's object; the globals hold it too
	kuSWFScriptObject* held = o;
	swf->FreeTextInstance(t);
	// Keeps TearDown from freeing the field again.
	t = nullptr;
	ASSERT_EQ(held->GetText(), nullptr);
	for (kuSWFScriptObject* on : {plain, held}) {
		const char* what = on == plain ? "plain" : "freed";
		// Cleared for each object, so both are checked against a full list of their own.
		testCommon.Clear();
		strings_t want;
		for (const std::string& name : prototypeOrder) {
			const kuSWFScriptVar v = on->Get(name.c_str());
			if (v.IsFunction()) {
				// Three arguments, the exact count that addSubtitleInfo asks for, so it is the
				// absent field that stops the call and not the argument check.
				kuSWFParmList parms;
				parms.Append("w");
				parms.Append(1);
				parms.Append(true);
				EXPECT_TRUE(v.GetFunction()->Call(on, parms).IsUndefined()) << what << " " << name;
				want.push_back("SWF: tried to call " + name + " on NULL edittext");
			} else {
				EXPECT_TRUE(v.IsUndefined()) << what << " " << name;
				on->Set(name.c_str(), V("x"));
				// Still undefined after the write: the value is dropped and not stored as a
				// property of the object itself, where it would hide the prototype's accessor.
				EXPECT_TRUE(on->Get(name.c_str()).IsUndefined()) << what << " " << name;
			}
		}
		// The five functions before the properties and the eight after them.
		EXPECT_EQ(want.size(), 13u);
		EXPECT_EQ(testCommon.warnings, want) << what;
	}
	// a field made afterwards does not take the held object's place
	kuSWFTextInstance* next = swf->AllocTextInstance();
	next->Init(&def, swf.get());
	// If the new field reused the held object, old holders would suddenly control a different
	// field.
	EXPECT_NE(next->GetScriptObject(), held);
	EXPECT_EQ(held->GetText(), nullptr);
	testCommon.Clear();
	// The global still refers to the freed field's object, so a movie reading its text gets
	// undefined, not the text of the new field.
	EXPECT_EQ(
	    Show(Run(A().Str("field").Op(Action_GetVariable).Str("text").Op(Action_GetMember).Op(Action_Return).Bytes())),
	    "undefined [undefined]");
	Run(A().Int(0).Str("field").Op(Action_GetVariable).Str("subLastLine").Op(Action_CallMethod).Bytes());
	EXPECT_EQ(testCommon.warnings, strings_t{"SWF: tried to call subLastLine on NULL edittext"});
	// once every holder lets go, its slot serves again
	swf->GetGlobal()->Set("field", V());
	// Gives back the reference taken with AddRef above. The global's reference was dropped just
	// before, and plain's release pairs with its Alloc.
	held->Release();
	plain->Release();
	swf->FreeTextInstance(next);
	kuSWFTextInstance* again = swf->AllocTextInstance();
	kuSWFTextInstance* another = swf->AllocTextInstance();
	// Two instances are taken because the one just freed may be handed out first. The held pointer
	// is only compared as an address here, since its references have been given up.
	EXPECT_TRUE(again->GetScriptObject() == held || another->GetScriptObject() == held);
	swf->FreeTextInstance(again);
	swf->FreeTextInstance(another);
}

}  // namespace
