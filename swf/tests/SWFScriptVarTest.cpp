// Script values: sharing and releasing payloads, the conversions, both
// equalities and the type names, each table row one case; argument lists.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "kulib/LangDict.h"
#include "swf/SWF.h"
#include "tests/support/TestCommon.h"

namespace {

// A native function that counts its life and answers a fixed value.
class FixedFunction : public kuSWFScriptFunction_RefCounted {
public:
	// The answer is copied in and lives as long as the function. The counter is borrowed: the
	// destructor writes through it, so it must outlive the last value that holds the function.
	// Leave it null where the deletion is not watched.
	explicit FixedFunction(kuSWFScriptVar answer, int* deleted = nullptr) : answer(answer), deleted(deleted) {}
	~FixedFunction() override {
		if (deleted != nullptr) {
			(*deleted)++;
		}
	}
	// The object and the arguments are ignored, so what a caller gets back depends on the stored
	// answer alone. Given the text "7.5", an object's valueOf hands back a string that the caller
	// still has to turn into a number.
	kuSWFScriptVar Call(kuSWFScriptObject*, const kuSWFParmList&) override { return answer; }

private:
	kuSWFScriptVar answer;
	int* deleted;
};

// The index of a string identifier whose text the test gives.
int StrId(const char* key, const char* text) {
	// The dictionary is global and nothing here removes the key again, so each use takes a key of
	// its own. A second text under a key in use could change what another test reads.
	kuLocalization::languageDict.AddKeyVal(key, text);
	return kuLocalization::languageDict.FindStringIndex(key);
}

// The index is stored without a check, which lets the tables build ids that name no entry: -1 and
// 1 << 20 both read as empty text.
kuSWFScriptVar StrIdVar(int index) {
	kuSWFScriptVar v;
	v.SetStrId(index);
	return v;
}

// A value made without arguments is undefined, so null has to be set explicitly. The two are told
// apart by strict equality and by their type names.
kuSWFScriptVar Null() {
	kuSWFScriptVar v;
	v.SetNull();
	return v;
}

// One value of every kind, and some more of the interesting ones, by name.
struct sample_t {
	const char* name;
	std::function<kuSWFScriptVar()> make;
};

class ScriptValues : public testing::Test {
protected:
	// The entry is added once, before the first test of the suite. Its text is "12", yet the
	// conversion table expects the number 0 for it: only the conversion to a string looks the text
	// up.
	static void SetUpTestSuite() { numberId = StrId("#str_swf_number", "12"); }
	void SetUp() override { testCommon.Clear(); }
	// The setting is global. Left on, it would put an address into "[function]" and "[object]" and
	// fail the exact texts other tests expect, so it is put back even after a failed test.
	void TearDown() override { cvarSystem->SetCVarBool("swf_debugShowAddress", false); }

	static int numberId;
};
// Until the suite is set up this is -1, the index that the conversion table uses for an unbound
// id.
int ScriptValues::numberId = -1;

TEST_F(ScriptValues, StringsAreSharedByCopiesAndFreedByTheLastHolder) {
	kuSWFScriptString* record;
	{
		kuSWFScriptVar original("shared");
		// A plain pointer that takes no reference: the 3 counted below are original, a and b.
		record = original.GetStringRecord();
		// The copies are made with new so that the test picks the moment each holder goes.
		auto* a = new kuSWFScriptVar(original);
		auto* b = new kuSWFScriptVar(*a);
		EXPECT_EQ(record->GetRefCount(), 3);
		EXPECT_EQ(b->GetStringRecord(), record) << "a copy shares the text";
		delete a;
		EXPECT_STREQ(b->ToString().c_str(), "shared");
		// With a deleted the count is 2, and this brings it to 1. The emptied value holds nothing
		// more, so its own end at the closing brace does not release the record a second time.
		original.Free();
		EXPECT_TRUE(original.IsUndefined());
		EXPECT_EQ(record->GetRefCount(), 1);
		EXPECT_STREQ(b->GetStringRecord()->c_str(), "shared");
		// The record pointer dangles after this line, so every check that reads it has to come
		// before.
		delete b;  // the last holder frees the record: LeakSanitizer checks the rest
	}
	kuSWFScriptVar v("self");
	const kuSWFScriptVar& same = v;  // through a reference: compilers warn on a plain self-assignment
	v = same;
	// This value is the only holder, so an assignment that released the old text before taking the
	// new one would free the very record it is about to keep.
	EXPECT_EQ(v.GetStringRecord()->GetRefCount(), 1) << "assigning a value to itself keeps its count";
	kuSWFScriptVar other("other");
	kuSWFScriptString* otherRecord = other.GetStringRecord();
	v = other;
	EXPECT_EQ(otherRecord->GetRefCount(), 2);
	v.SetInteger(3);
	EXPECT_EQ(otherRecord->GetRefCount(), 1) << "a setter releases the old payload";
}

TEST_F(ScriptValues, FunctionsAndObjectsAreCountedThroughTheirOwnReferences) {
	int deleted = 0;
	// A new function carries no reference of its maker's, unlike an object from Alloc, which
	// starts at 1 and needs a Release. That is why the test never releases f itself.
	auto* f = new FixedFunction(kuSWFScriptVar(1), &deleted);
	{
		kuSWFScriptVar a(static_cast<kuSWFScriptFunction*>(f));
		EXPECT_EQ(f->GetRefCount(), 1) << "the first value takes the first reference";
		kuSWFScriptVar b = a;
		EXPECT_EQ(f->GetRefCount(), 2);
		// One of two references goes here, and b keeps the function alive. The last one goes when
		// b is destroyed at the closing brace, so the deletion can only be counted after the
		// block.
		a.SetUndefined();
		EXPECT_EQ(deleted, 0);
	}
	EXPECT_EQ(deleted, 1) << "the last value deletes a counted function";

	kuSWFScriptObject* o = kuSWFScriptObject::Alloc();
	{
		kuSWFScriptVar a(o);
		kuSWFScriptVar b;
		b.SetObject(o);
		// One reference from Alloc, one from a and one from b. Both values give theirs back at the
		// end of the block, which leaves the 1 that the test releases.
		EXPECT_EQ(o->GetRefCount(), 3);
		b = a;
		EXPECT_EQ(o->GetRefCount(), 3) << "replacing a value with one holding the same object";
	}
	EXPECT_EQ(o->GetRefCount(), 1);
	o->Release();

	kuSWFScriptVar v(3);
	v.SetObject(nullptr);
	EXPECT_TRUE(v.IsNull()) << "a null object gives null, not undefined";
	v.SetFunction(nullptr);
	EXPECT_TRUE(v.IsNull());
	// The cast picks the constructor: a bare nullptr would fit text, object and function pointers
	// alike.
	EXPECT_TRUE(kuSWFScriptVar(static_cast<kuSWFScriptObject*>(nullptr)).IsNull());
}

// A native function that counts the references values take on it and let go of.
class CountedFunction : public kuSWFScriptFunction_RefCounted {
public:
	kuSWFScriptVar Call(kuSWFScriptObject*, const kuSWFParmList&) override { return kuSWFScriptVar(); }
	// Both overrides count the call and then pass it on to the base, which keeps the real count.
	// Without that the function would be deleted at the wrong time or not at all.
	void AddRef() override {
		addRefs++;
		kuSWFScriptFunction_RefCounted::AddRef();
	}
	void Release() override {
		// Counted before the base is called, since that call may delete this object and its
		// members with it.
		releases++;
		kuSWFScriptFunction_RefCounted::Release();
	}
	int addRefs = 0;
	int releases = 0;
};

// An assignment takes one reference on the new payload and lets go of one on the old, and takes it first:
// the value assigned may live in what the old payload alone keeps alive.
TEST_F(ScriptValues, AnAssignmentTakesOneReferenceAndLetsGoOfTheOld) {
	auto* f = new CountedFunction;
	auto* g = new CountedFunction;
	// These two values keep f and g alive throughout, so that their counters can still be read
	// after v has let go of them.
	kuSWFScriptVar keepF(static_cast<kuSWFScriptFunction*>(f));
	kuSWFScriptVar keepG(static_cast<kuSWFScriptFunction*>(g));
	kuSWFScriptVar v(static_cast<kuSWFScriptFunction*>(g));
	// Building the three values has already taken references, so the counters start again from
	// zero and show the assignments alone.
	f->addRefs = f->releases = g->addRefs = g->releases = 0;
	// One AddRef on f and one Release on g, with nothing else: an extra temporary copy inside the
	// assignment would show up as one more pair of calls.
	v = keepF;
	EXPECT_EQ(f->addRefs, 1);
	EXPECT_EQ(f->releases, 0);
	EXPECT_EQ(g->addRefs, 0);
	EXPECT_EQ(g->releases, 1);
	v = kuSWFScriptVar(7);
	EXPECT_EQ(f->releases, 1) << "a value of an uncounted kind lets go of the old payload";
	EXPECT_EQ(f->addRefs, 1);

	kuSWFScriptObject* o = kuSWFScriptObject::Alloc();
	o->Set("text", kuSWFScriptVar("kept by o alone"));
	kuSWFScriptVar holder(o);
	// The object's count goes from 2 to 1, which leaves holder as its only keeper.
	o->Release();
	// The right side refers to a value stored inside the object that holder is about to let go of.
	// Releasing first would destroy that object, and the text with it, before it was read.
	holder = o->GetVariable("text", false)->value;
	EXPECT_STREQ(holder.ToString().c_str(), "kept by o alone") << "the text outlives the object that held it";
	// The text had two references for a moment, the object's and holder's. The object's went with
	// it.
	EXPECT_EQ(holder.GetStringRecord()->GetRefCount(), 1);
}

TEST_F(ScriptValues, ConversionsFollowTheirTables) {
	// The answer is text on purpose, so the object converts in two steps: valueOf gives "7.5",
	// which then reads as 7.5 and as the integer 7.
	auto* answer = new FixedFunction(kuSWFScriptVar("7.5"));
	kuSWFScriptObject* withValueOf = kuSWFScriptObject::Alloc();
	withValueOf->Set("valueOf", kuSWFScriptVar(static_cast<kuSWFScriptFunction*>(answer)));
	// It has neither valueOf nor toString, so it converts through its bracketed text "[object]",
	// which reads as the number 0.
	kuSWFScriptObject* plain = kuSWFScriptObject::Alloc();
	struct row_t {
		const char* what;
		kuSWFScriptVar value;
		const char* text;
		float number;
		int integer;
		// The truth does not follow from the number. "1.0" is 1 but false, "TRUE" is 0 but true,
		// NaN is true, and an object is false even where its valueOf gives 7.5.
		bool truth;
	};
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const row_t rows[] = {
	    {"string id", StrIdVar(numberId), "12", 0.0f, 0, false},
	    {"unbound string id", StrIdVar(-1), "", 0.0f, 0, false},
	    {"string id past the dictionary", StrIdVar(1 << 20), "", 0.0f, 0, false},
	    {"string true", kuSWFScriptVar("TRUE"), "TRUE", 0.0f, 0, true},
	    {"string 1", kuSWFScriptVar("1"), "1", 1.0f, 1, true},
	    {"string 0", kuSWFScriptVar("0"), "0", 0.0f, 0, false},
	    {"string yes", kuSWFScriptVar("yes"), "yes", 0.0f, 0, false},
	    {"string 1.0", kuSWFScriptVar("1.0"), "1.0", 1.0f, 1, false},
	    {"string blank 1", kuSWFScriptVar(" 1"), " 1", 1.0f, 1, false},
	    {"string 12 and letters", kuSWFScriptVar("12ab"), "12ab", 12.0f, 12, false},
	    {"empty string", kuSWFScriptVar(""), "", 0.0f, 0, false},
	    {"null text", kuSWFScriptVar(static_cast<const char*>(nullptr)), "", 0.0f, 0, false},
	    {"float 0.1", kuSWFScriptVar(0.1f), "0.1", 0.1f, 0, true},
	    {"float 1e7", kuSWFScriptVar(1e7f), "1e+07", 1e7f, 10000000, true},
	    {"float 100000", kuSWFScriptVar(100000.0f), "100000", 100000.0f, 100000, true},
	    {"float -2.7", kuSWFScriptVar(-2.7f), "-2.7", -2.7f, -2, true},
	    {"float 0", kuSWFScriptVar(0.0f), "0", 0.0f, 0, false},
	    {"float -0.5", kuSWFScriptVar(-0.5f), "-0.5", -0.5f, 0, true},
	    {"float NaN", kuSWFScriptVar(nan), "nan", nan, 0, true},
	    {"float past the int range", kuSWFScriptVar(3e9f), "3e+09", 3e9f, 2147483647, true},
	    {"float below the int range", kuSWFScriptVar(-3e9f), "-3e+09", -3e9f, -2147483647 - 1, true},
	    {"float infinity", kuSWFScriptVar(std::numeric_limits<float>::infinity()), "inf",
	     std::numeric_limits<float>::infinity(), 2147483647, true},
	    {"null", Null(), "[null]", 0.0f, 0, false},
	    {"undefined", kuSWFScriptVar(), "[undefined]", 0.0f, 0, false},
	    {"true", kuSWFScriptVar(true), "true", 1.0f, 1, true},
	    {"false", kuSWFScriptVar(false), "false", 0.0f, 0, false},
	    {"integer -3", kuSWFScriptVar(-3), "-3", -3.0f, -3, true},
	    {"integer 0", kuSWFScriptVar(0), "0", 0.0f, 0, false},
	    {"function", kuSWFScriptVar(static_cast<kuSWFScriptFunction*>(new FixedFunction(kuSWFScriptVar(5)))),
	     "[function]", 0.0f, 0, false},
	    {"object with valueOf", kuSWFScriptVar(withValueOf), "7.5", 7.5f, 7, false},
	    {"plain object", kuSWFScriptVar(plain), "[object]", 0.0f, 0, false},
	};
	for (const row_t& r : rows) {
		EXPECT_STREQ(r.value.ToString().c_str(), r.text) << r.what;
		// NaN compares unequal to itself, so the plain comparison below could not pass for that
		// row.
		if (std::isnan(r.number)) {
			EXPECT_TRUE(std::isnan(r.value.ToFloat())) << r.what;
		} else {
			EXPECT_EQ(r.value.ToFloat(), r.number) << r.what;
		}
		// Fractions are cut toward zero, -2.7 giving -2. Floats outside the int range stop at its
		// ends, 3e9 giving 2147483647, and NaN gives 0.
		EXPECT_EQ(r.value.ToInteger(), r.integer) << r.what;
		EXPECT_EQ(r.value.ToBool(), r.truth) << r.what;
	}
	// This gives back only the references from Alloc. The rows still hold both objects until the
	// function ends.
	withValueOf->Release();
	plain->Release();
}

TEST_F(ScriptValues, AddressesShowOnlyWhenAsked) {
	auto* f = new FixedFunction(kuSWFScriptVar(0));
	const kuSWFScriptVar v(static_cast<kuSWFScriptFunction*>(f));
	EXPECT_STREQ(v.ToString().c_str(), "[function]");
	cvarSystem->SetCVarBool("swf_debugShowAddress", true);
	// The same value now gives another text, so the setting is read at each conversion and not
	// kept from the first one.
	EXPECT_STREQ(v.ToString().c_str(), va("[function:%p]", static_cast<void*>(f)));
}

// Every pair of kinds, both orders, against what each equality gives.
TEST_F(ScriptValues, EqualitiesOnEveryPairOfKinds) {
	kuSWFScriptObject* object = kuSWFScriptObject::Alloc();  // "[object]"
	kuSWFScriptObject* another = kuSWFScriptObject::Alloc();
	auto* function = new FixedFunction(kuSWFScriptVar(0));
	const int oneId = StrId("#str_swf_one", "1");
	// The same text as a plain object's print-out, so that a row can tell a comparison of texts
	// from a comparison of numbers.
	const int objectId = StrId("#str_swf_objecttext", "[object]");
	struct row_t {
		kuSWFScriptVar a, b;
		// Strict equality needs one column because it gives the same answer in both orders.
		// Abstract equality needs two, since the left side's kind picks the conversion: 0 on the
		// left turns null into 0 and is equal, while null on the left does not match 0.
		bool strict, abstractAB, abstractBA;
		const char* what;
	};
	// All rows with a function copy this one value, so they hold the same function. The last of
	// the copies to go deletes it.
	const kuSWFScriptVar fn(static_cast<kuSWFScriptFunction*>(function));
	const row_t rows[] = {
	    {kuSWFScriptVar(1), kuSWFScriptVar(1.0f), false, true, true, "integer 1 and float 1"},
	    {kuSWFScriptVar("1"), kuSWFScriptVar(1), false, true, true, "string 1 and integer 1"},
	    {kuSWFScriptVar("1"), kuSWFScriptVar(1.0f), false, true, true, "string 1 and float 1"},
	    {kuSWFScriptVar("1"), kuSWFScriptVar(true), false, true, true, "string 1 and true"},
	    {kuSWFScriptVar("1"), Null(), false, false, false, "string 1 and null"},
	    {kuSWFScriptVar("1"), kuSWFScriptVar(), false, false, false, "string and undefined"},
	    {kuSWFScriptVar("1"), fn, false, false, false, "string and function"},
	    {kuSWFScriptVar("x"), kuSWFScriptVar("x"), true, true, true, "equal texts in two records"},
	    {kuSWFScriptVar("x"), kuSWFScriptVar("X"), false, false, false, "texts differ in case"},
	    {Null(), kuSWFScriptVar(), false, true, true, "null and undefined"},
	    {Null(), Null(), true, true, true, "null and null"},
	    {kuSWFScriptVar(), kuSWFScriptVar(), true, true, true, "undefined and undefined"},
	    {Null(), kuSWFScriptVar(0), false, false, true, "null and 0 (an integer converts the null)"},
	    {kuSWFScriptVar(false), kuSWFScriptVar(), false, true, false, "false and undefined"},
	    {fn, fn, true, true, true, "the same function"},
	    {fn, kuSWFScriptVar(0), false, false, true, "function and integer 0"},
	    {kuSWFScriptVar(object), kuSWFScriptVar(object), true, true, true, "the same object"},
	    {kuSWFScriptVar(object), kuSWFScriptVar(another), false, false, false, "two objects, equal texts"},
	    {kuSWFScriptVar(object), kuSWFScriptVar("[object]"), false, true, true, "object and its text"},
	    {kuSWFScriptVar(object), kuSWFScriptVar(0), false, true, true, "object and 0"},
	    {kuSWFScriptVar(object), kuSWFScriptVar(false), false, true, true, "object and false"},
	    {kuSWFScriptVar(object), Null(), false, false, false, "object and null"},
	    {kuSWFScriptVar(object), StrIdVar(objectId), false, false, true,
	     "object and a string id of its text: only the string id compares texts"},
	    {StrIdVar(oneId), kuSWFScriptVar("1"), false, true, true, "string id and its text"},
	    {StrIdVar(oneId), kuSWFScriptVar(1), false, true, false,
	     "string id 1 and integer 1: texts on the left, the integer converts the id to 0"},
	    {StrIdVar(oneId), kuSWFScriptVar(1.0f), false, true, false,
	     "string id and float: texts on the left, the float converts the id to 0"},
	    {StrIdVar(oneId), StrIdVar(oneId), true, true, true, "the same string id"},
	    {kuSWFScriptVar(0.0f), kuSWFScriptVar(-0.0f), true, true, true, "0 and -0"},
	    {kuSWFScriptVar(std::numeric_limits<float>::quiet_NaN()),
	     kuSWFScriptVar(std::numeric_limits<float>::quiet_NaN()), false, false, false, "NaN and NaN"},
	    {kuSWFScriptVar(true), kuSWFScriptVar(2), false, true, false, "true and 2: 2 is true, true is not 2"},
	};
	for (const row_t& r : rows) {
		EXPECT_EQ(r.a.StrictEquals(r.b), r.strict) << r.what;
		EXPECT_EQ(r.b.StrictEquals(r.a), r.strict) << r.what;
		EXPECT_EQ(r.a.AbstractEquals(r.b), r.abstractAB) << r.what;
		EXPECT_EQ(r.b.AbstractEquals(r.a), r.abstractBA) << r.what << " (other order)";
	}
	object->Release();
	another->Release();
}

TEST_F(ScriptValues, TypeNamesAndPrintOut) {
	// The sprite and the text are declared before the rows and so are destroyed after them. The
	// rows hold the last references to the script objects, which therefore never outlive what they
	// are bound to.
	kuSWFSpriteInstance sprite;
	kuSWFTextInstance text;
	kuSWFScriptObject* unbound = kuSWFScriptObject::Alloc();
	// Bound as a sprite but with none behind it: the type name falls back to "object" instead of
	// "movieclip", and ToSprite gives null.
	unbound->SetSprite(nullptr);
	kuSWFScriptObject* clip = kuSWFScriptObject::Alloc();
	clip->SetSprite(&sprite);
	kuSWFScriptObject* field = kuSWFScriptObject::Alloc();
	field->SetText(&text);
	struct row_t {
		kuSWFScriptVar v;
		const char* type;
		// Null skips the print check for that row. Numbers and booleans are printed as integers,
		// 2.9 as 2 and true as 1.
		const char* printed;
	};
	const row_t rows[] = {
	    {StrIdVar(numberId), "stringid", "Object type: stringid\n12\n"},
	    {kuSWFScriptVar("hi"), "string", "Object type: string\nhi\n"},
	    {kuSWFScriptVar(2.9f), "number", "Object type: number\n2\n"},
	    {kuSWFScriptVar(4), "number", "Object type: number\n4\n"},
	    {kuSWFScriptVar(true), "boolean", "Object type: boolean\n1\n"},
	    {Null(), "null", "Object type: null\nunknown\n"},
	    {kuSWFScriptVar(), "undefined", "Object type: undefined\nunknown\n"},
	    {kuSWFScriptVar(static_cast<kuSWFScriptFunction*>(new FixedFunction(kuSWFScriptVar()))), "function",
	     "Object type: function\nunknown\n"},
	    {kuSWFScriptVar(unbound), "object", "Object type: object\nNo subelements\n"},
	    {kuSWFScriptVar(clip), "movieclip", nullptr},
	    {kuSWFScriptVar(field), "text", nullptr},
	};
	for (const row_t& r : rows) {
		EXPECT_STREQ(r.v.TypeOf(), r.type);
		if (r.printed != nullptr) {
			// The captured output accumulates, and the comparison is with the whole of it, so each
			// row starts from nothing.
			testCommon.Clear();
			r.v.PrintToConsole();
			EXPECT_EQ(testCommon.prints, r.printed) << r.type;
		}
		// Only the row holding clip may give the sprite, and only the row holding field the text.
		// The other kinds, and the object bound to no sprite, must give null.
		EXPECT_EQ(r.v.ToSprite(), r.v.GetObject() == clip ? &sprite : nullptr) << r.type;
		EXPECT_EQ(r.v.ToText(), r.v.GetObject() == field ? &text : nullptr) << r.type;
	}
	for (kuSWFScriptObject* o : {unbound, clip, field}) {
		o->Release();
	}
}

TEST_F(ScriptValues, NestedLookupsOfAValueGoThroughItsObject) {
	kuSWFScriptObject* outer = kuSWFScriptObject::Alloc();
	kuSWFScriptObject* inner = kuSWFScriptObject::Alloc();
	inner->Set("leaf", kuSWFScriptVar(42));
	outer->Set("inner", kuSWFScriptVar(inner));
	inner->Release();
	const kuSWFScriptVar v(outer);
	// From here v alone keeps outer alive, and outer alone keeps inner, so the plain inner pointer
	// stays valid for the comparison below.
	outer->Release();
	EXPECT_EQ(v.GetNestedVar("inner", "leaf").ToInteger(), 42);
	EXPECT_EQ(v.GetNestedObj("inner"), inner);
	// The path does reach an object here, but one that is bound to no sprite.
	EXPECT_EQ(v.GetNestedSprite("inner"), nullptr);
	EXPECT_TRUE(kuSWFScriptVar(5).GetNestedVar("inner").IsUndefined()) << "a value that holds no object";
	EXPECT_EQ(kuSWFScriptVar("x").GetNestedObj("inner"), nullptr);
}

TEST_F(ScriptValues, ArgumentListsHoldSixteenAndRefillFreedSlots) {
	kuSWFScriptVar shared("shared");
	kuSWFScriptString* record = shared.GetStringRecord();
	kuSWFScriptObject* o = kuSWFScriptObject::Alloc();
	{
		kuSWFParmList parms;
		EXPECT_EQ(parms.Num(), 0);
		// The slots exist from the start, so reading past Num() but below 16 gives an undefined
		// value.
		EXPECT_TRUE(parms[15].IsUndefined());
		parms.Append(shared);
		parms.Append(o);
		parms.Append(static_cast<kuSWFScriptObject*>(nullptr));
		parms.Append(static_cast<kuSWFScriptFunction*>(nullptr));
		parms.Append("text");
		parms.Append(kuStr("kuStr"));
		parms.Append(record);
		parms.Append(1.5f);
		parms.Append(7);
		parms.Append(true);
		EXPECT_EQ(parms.Num(), 10);
		// The three holders are shared itself, slot 0 from the appended value and slot 6 from the
		// appended record.
		EXPECT_EQ(record->GetRefCount(), 3) << "the value and the record appends share it";
		EXPECT_EQ(o->GetRefCount(), 2);
		EXPECT_TRUE(parms[2].IsNull());
		EXPECT_TRUE(parms[3].IsNull());
		EXPECT_STREQ(parms[4].ToString().c_str(), "text");
		EXPECT_STREQ(parms[5].ToString().c_str(), "kuStr");
		EXPECT_EQ(parms[7].GetFloat(), 1.5f);
		EXPECT_EQ(parms[8].GetInteger(), 7);
		EXPECT_TRUE(parms[9].GetBool());
		// Slots 10 to 15 each get their own index as their value, so slot 15 would show 99 if the
		// value appended next had replaced it.
		for (int i = parms.Num(); i < 16; i++) {
			parms.Append(i);
		}
		parms.Append(99);
		EXPECT_EQ(parms.Num(), 16) << "the 17th value is dropped";
		EXPECT_EQ(parms[15].GetInteger(), 15);
		// The list is cut back to slot 0, and the next append lands in slot 1, which held the
		// object. Its count drops from 2 to the test's own 1.
		parms.SetNum(1);
		parms.Append(false);
		EXPECT_EQ(o->GetRefCount(), 1) << "a refilled slot releases what it held";
		EXPECT_FALSE(parms[1].GetBool());
	}
	// The list's count was 2 at its end, yet slot 6 still held the record. Releasing only the
	// counted slots would leave 2 here, so those beyond the count have to be released too.
	EXPECT_EQ(record->GetRefCount(), 1) << "destroying the list releases all 16 slots";
	o->Release();
}

}  // namespace
