// Script objects: own and inherited properties, native bindings, arrays and
// their "length", nested paths, the primitive value and the print-out.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "swf/SWF.h"
#include "tests/support/TestCommon.h"

namespace {

class Answer : public kuSWFScriptFunction_RefCounted {
public:
	explicit Answer(kuSWFScriptVar v) : v(v) {}
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		calledOn = thisObject;
		numParms = parms.Num();
		return v;
	}
	kuSWFScriptVar v;
	kuSWFScriptObject* calledOn = nullptr;
	int numParms = -1;
};

kuSWFScriptVar Fn(kuSWFScriptFunction* f) {
	return kuSWFScriptVar(f);
}

// A native variable that records the object it serves and the last write.
class Recorder : public kuSWFScriptNativeVariable {
public:
	explicit Recorder(bool readOnly = false) : readOnly(readOnly) {}
	bool IsReadOnly() override { return readOnly; }
	void Set(kuSWFScriptObject* object, const kuSWFScriptVar& value) override {
		lastObject = object;
		written = value;
		writes++;
	}
	kuSWFScriptVar Get(kuSWFScriptObject* object) override {
		lastObject = object;
		return kuSWFScriptVar("native");
	}
	bool readOnly;
	kuSWFScriptObject* lastObject = nullptr;
	kuSWFScriptVar written;
	int writes = 0;
};

// An owner whose member function is bound to it.
class Counter {
public:
	class Increment : public kuSWFScriptFunction_Nested<Counter> {
	public:
		kuSWFScriptVar Call(kuSWFScriptObject*, const kuSWFParmList&) override { return ++pThis->count; }
	} increment;
	int count = 0;
	Counter() { increment.Bind(this); }
};

// Names of the own properties, in list order.
std::vector<std::string> Names(const kuSWFScriptObject* o) {
	std::vector<std::string> names;
	for (int i = 0; i < o->NumVariables(); i++) {
		names.push_back(o->GetVariableAt(i).name.c_str());
	}
	return names;
}

class ScriptObjects : public testing::Test {
protected:
	void SetUp() override {
		testCommon.Clear();
		o = kuSWFScriptObject::Alloc();
	}
	void TearDown() override {
		o->Release();
		cvarSystem->SetCVarBool("swf_debugShowAddress", false);
		cvarSystem->SetCVarInteger("swf_debug", 0);
	}
	kuSWFScriptObject* o = nullptr;
};

TEST_F(ScriptObjects, OwnPropertiesShadowThePrototypesAndInheritedNativesTakeTheWrites) {
	kuSWFScriptObject* proto = kuSWFScriptObject::Alloc();
	proto->Set("shared", kuSWFScriptVar(1));
	Recorder native;
	proto->SetNative("bound", &native);
	o->SetPrototype(proto);

	EXPECT_EQ(o->Get("shared").ToInteger(), 1) << "read through the prototype";
	EXPECT_TRUE(o->HasProperty("shared"));
	o->Set("shared", kuSWFScriptVar(2));
	EXPECT_EQ(o->Get("shared").ToInteger(), 2);
	EXPECT_EQ(proto->Get("shared").ToInteger(), 1) << "the prototype's value is unchanged";

	o->Set("bound", kuSWFScriptVar(5));
	EXPECT_EQ(native.writes, 1);
	EXPECT_EQ(native.lastObject, o) << "the native serves the object written, not its prototype";
	EXPECT_EQ(Names(o), std::vector<std::string>{"shared"}) << "no own property for an inherited native";
	EXPECT_STREQ(o->Get("bound").ToString().c_str(), "native");

	EXPECT_FALSE(o->HasProperty("Shared")) << "names are case-sensitive";
	EXPECT_TRUE(o->Get("missing").IsUndefined());
	o->Set("nothing", kuSWFScriptVar());
	EXPECT_TRUE(o->HasProperty("nothing"));
	EXPECT_FALSE(o->HasValidProperty("nothing"));
	EXPECT_TRUE(o->HasValidProperty("bound"));
	proto->Release();
	EXPECT_EQ(proto->GetRefCount(), 1) << "the object still holds its prototype";
}

TEST_F(ScriptObjects, ReleasingTheLastReferenceReleasesThePrototype) {
	kuSWFScriptObject* proto = kuSWFScriptObject::Alloc();
	kuSWFScriptObject* child = kuSWFScriptObject::Alloc();
	child->SetPrototype(proto);
	child->Set("self", kuSWFScriptVar(proto));
	EXPECT_EQ(proto->GetRefCount(), 3);
	child->Release();  // deletes the child: LeakSanitizer checks its storage
	EXPECT_EQ(proto->GetRefCount(), 1);
	kuSWFScriptObject embedded;
	embedded.SetNoAutoDelete(true);
	embedded.AddRef();
	embedded.Release();
	embedded.Release();  // the count reaches 0, and the object lives on with its owner
	EXPECT_EQ(embedded.GetRefCount(), 0);
	proto->Release();
}

TEST_F(ScriptObjects, NativesAlwaysTakeWritesAndReadOnlyBlocksOnlyStoredValues) {
	Recorder readOnly(true);
	o->SetNative("fixed", &readOnly);
	o->Set("fixed", kuSWFScriptVar(9));
	EXPECT_EQ(readOnly.writes, 1) << "a read-only native still receives the write";
	EXPECT_EQ(readOnly.written.ToInteger(), 9);
	EXPECT_EQ(o->GetVariable("fixed", false)->flags, kuSWFScriptObject::PF_READONLY);

	o->Set("stored", kuSWFScriptVar(1));
	o->GetVariable("stored", false)->flags |= kuSWFScriptObject::PF_READONLY;
	o->Set("stored", kuSWFScriptVar(2));
	EXPECT_EQ(o->Get("stored").ToInteger(), 1) << "a read-only stored value ignores writes";

	Counter counter;
	o->Set("increment", Fn(&counter.increment));
	const kuSWFScriptVar f = o->Get("increment");
	f.GetFunction()->Call(o, kuSWFParmList());
	EXPECT_EQ(f.GetFunction()->Call(o, kuSWFParmList()).ToInteger(), 2) << "a nested function reaches its owner";
	o->Clear();  // a nested function must not be held past its owner
}

TEST_F(ScriptObjects, ArrayLengthFollowsNumericNamesAndTruncates) {
	o->MakeArray();
	EXPECT_TRUE(o->IsArray());
	EXPECT_EQ(o->Get("length").ToInteger(), 0);
	for (const char* name : {"0", "1", "2"}) {
		o->Set(name, kuSWFScriptVar(name));
	}
	o->Set("name", kuSWFScriptVar("kept"));
	EXPECT_EQ(o->Get("length").ToInteger(), 3);
	struct row_t {
		const char* name;
		int length;
	};
	const row_t rows[] = {{"5", 6}, {"1", 6}, {"-1", 6}, {"letters", 6}, {"007", 8}, {"3x", 8}};
	for (const row_t& r : rows) {
		o->Set(r.name, kuSWFScriptVar(r.name));
		EXPECT_EQ(o->Get("length").ToInteger(), r.length) << r.name;
	}
	o->Set(9, kuSWFScriptVar(9));
	EXPECT_EQ(o->Get("length").ToInteger(), 10) << "an index past the end";
	o->Set(-1, kuSWFScriptVar(1));
	EXPECT_EQ(o->Get("length").ToInteger(), 10) << "a negative index sets nothing";

	o->Set("length", kuSWFScriptVar(1));
	EXPECT_EQ(o->Get("length").ToInteger(), 1);
	for (const char* gone : {"1", "2", "5", "007", "3x", "9"}) {
		EXPECT_FALSE(o->HasProperty(gone)) << gone;
	}
	for (const char* kept : {"0", "name", "-1", "letters"}) {
		EXPECT_TRUE(o->HasProperty(kept)) << kept << ": chains rebuilt after the removal";
	}
	EXPECT_STREQ(o->Get("0").ToString().c_str(), "0");
	EXPECT_STREQ(o->Get(0).ToString().c_str(), "0");

	o->Set("length", kuSWFScriptVar(-1));
	EXPECT_EQ(Names(o), std::vector<std::string>{"length"}) << "a negative length removes every property";
	EXPECT_EQ(o->Get("length").ToInteger(), -1);
}

TEST_F(ScriptObjects, IndexesAndNamesMeetOnTheSameRecords) {
	// names that start with a letter are no index, unread; what reads as one keeps its reading
	const struct {
		const char* name;
		int index;
	} names[] = {{"0", 0},
	             {"12", 12},
	             {"-3", -3},
	             {"4th", 4},
	             {"007", 7},
	             {" 5", 5},
	             {"+5", 5},
	             {"\t6", 6},
	             {"length", -1},
	             {"00", -1},
	             {"e5", -1},
	             {"Z9", -1},
	             {"x1", -1},
	             {"_1", -1},
	             {"@2", -1},
	             {"[3", -1},
	             {"`4", -1},
	             {"{5", -1},
	             {"\xc3\xa9"
	              "7",
	              -1},
	             {"", -1}};
	for (const auto& n : names) {
		EXPECT_EQ(kuSWFScriptObject::NameIndex(n.name), n.index) << n.name;
	}

	o->Set(3, kuSWFScriptVar("three"));
	EXPECT_STREQ(o->Get("3").ToString().c_str(), "three") << "an index names its record in decimal";
	o->Set("4", kuSWFScriptVar("four"));
	EXPECT_STREQ(o->Get(4).ToString().c_str(), "four");
	kuSWFScriptObject* proto = kuSWFScriptObject::Alloc();
	proto->Set("0", kuSWFScriptVar("inherited"));
	o->SetPrototype(proto);
	proto->Release();
	EXPECT_TRUE(o->Get(0).IsUndefined()) << "an index reads own properties only";
	EXPECT_STREQ(o->Get("0").ToString().c_str(), "inherited");
	cvarSystem->SetCVarInteger("swf_debug", 1);
	o->Set(-2, kuSWFScriptVar(0));
	EXPECT_NE(testCommon.prints.find("SWF: Trying to set a negative array index.\n"), std::string::npos);
}

// An index finds its record through the chains by its digits, where a walk of every record made an array
// built element by element cost its length squared; a name that reads as an index without being its plain
// digits ("7th", "007") still takes the index's reads and writes when it comes first.
TEST_F(ScriptObjects, IndexLookUpsOfLongArraysFindTheirOwnRecords) {
	o->MakeArray();
	const int count = 3000;
	for (int i = 0; i < count; i++) {
		o->Set(i, kuSWFScriptVar(i * 2));
	}
	EXPECT_EQ(o->NumVariables(), count + 1);
	EXPECT_EQ(o->Get("length").ToInteger(), count);
	for (int i = 0; i < count; i++) {
		ASSERT_EQ(o->Get(i).ToInteger(), i * 2) << i;
		ASSERT_EQ(o->Get(std::to_string(i).c_str()).ToInteger(), i * 2) << i;
	}
	EXPECT_TRUE(o->Get(count).IsUndefined());

	const struct {
		const char* first;  // named before the index is written
		int index;
		std::vector<std::string> names;
	} cases[] = {
	    {"7th", 7, {"7th"}},    {"007", 7, {"007"}},          {"+5", 5, {"+5"}},
	    {"70", 7, {"70", "7"}}, {"seven", 7, {"seven", "7"}},
	};
	for (const auto& c : cases) {
		kuSWFScriptObject* object = kuSWFScriptObject::Alloc();
		object->Set(c.first, kuSWFScriptVar("named"));
		object->Set(c.index, kuSWFScriptVar("indexed"));
		EXPECT_EQ(Names(object), c.names) << c.first;
		EXPECT_STREQ(object->Get(c.index).ToString().c_str(), "indexed") << c.first;
		// the same records put back in place of others keep their reading
		kuSWFScriptObject* copy = kuSWFScriptObject::Alloc();
		copy->Set(1, kuSWFScriptVar(1));
		copy->SetRecords(object->GetRecords());
		EXPECT_EQ(Names(copy), c.names) << c.first;
		EXPECT_STREQ(copy->Get(c.index).ToString().c_str(), "indexed") << c.first;
		EXPECT_TRUE(copy->Get(1).IsUndefined()) << c.first;
		// cleared, the object holds plain names again
		object->Clear();
		object->Set(c.index, kuSWFScriptVar("again"));
		EXPECT_EQ(Names(object), std::vector<std::string>{std::to_string(c.index)}) << c.first;
		copy->Release();
		object->Release();
	}
}

// An array write finds "length" where it last was, and an index its element where elements lie in order, only
// after checking: truncation moves records, and a name that reads as an index ahead of the plain one takes it.
TEST_F(ScriptObjects, ArrayWritesCheckWhereTheyFoundTheirRecordsBefore) {
	o->Set("k", kuSWFScriptVar("k"));
	o->Set("0", kuSWFScriptVar("zero"));
	o->MakeArray();
	o->Set(5, kuSWFScriptVar("five"));
	EXPECT_EQ(Names(o), (std::vector<std::string>{"k", "0", "length", "5"}));
	o->Set("length", kuSWFScriptVar(0));
	EXPECT_EQ(Names(o), (std::vector<std::string>{"k", "length"})) << "\"length\" moved down";
	EXPECT_TRUE(o->Get(5).IsUndefined());
	o->Set("x", kuSWFScriptVar("x"));  // where "length" was
	o->Set(3, kuSWFScriptVar("three"));
	EXPECT_EQ(o->Get("length").ToInteger(), 4);
	EXPECT_STREQ(o->Get("x").ToString().c_str(), "x");
	EXPECT_STREQ(o->Get(3).ToString().c_str(), "three");

	// "07" first, the plain "7" at the place an element 7 has in order: the index reads the first
	kuSWFScriptObject* odd = kuSWFScriptObject::Alloc();
	odd->Set("07", kuSWFScriptVar("first"));
	for (const char* name : {"a", "b", "c", "d", "e", "f", "g"}) {
		odd->Set(name, kuSWFScriptVar(name));
	}
	odd->Set("7", kuSWFScriptVar("plain"));
	EXPECT_STREQ(odd->Get(7).ToString().c_str(), "first");
	odd->Release();
}

TEST_F(ScriptObjects, ChainsTakeEveryByteOfANameUnsigned) {
	// bytes above 0x7f must land in a chain (they used to sum negative)
	const char* names[] = {"\xc3\xa9t\xc3\xa9", "\xff\xff\xff", "a", "A", "", "toString", "\x80"};
	for (const char* name : names) {
		const int chain = kuSWFScriptObject::HashName(name);
		EXPECT_GE(chain, 0);
		EXPECT_LT(chain, 16);
		o->Set(name, kuSWFScriptVar(name));
	}
	for (const char* name : names) {
		EXPECT_STREQ(o->Get(name).ToString().c_str(), name);
	}
	// the sum of byte x (position + 119), & 15
	EXPECT_EQ(kuSWFScriptObject::HashName("ab"), ((97 * 119) + (98 * 120)) & 15);
	EXPECT_EQ(kuSWFScriptObject::HashName("\xff"), (255 * 119) & 15);
}

// The sum taken four bytes a step is the byte-by-byte sum at every length, every way the name ends within a
// step, and the sums of the names the runtime writes worked out when compiling are those of their names.
TEST_F(ScriptObjects, NameSumsAreTheSumOfEveryByteAtEveryLength) {
	const auto byteByByte = [](const std::string& name) {
		unsigned int sum = 0;
		for (size_t i = 0; i < name.size(); i++) {
			sum += static_cast<unsigned char>(name[i]) * static_cast<unsigned int>(i + 119);
		}
		return sum;
	};
	const std::string bytes = "aZ0_\xff\x80\x01~\xc3\xa9xyz";
	for (size_t length = 0; length <= bytes.size(); length++) {
		const std::string name = bytes.substr(0, length);
		EXPECT_EQ(kuSWFScriptObject::NameSum(name.c_str()), byteByByte(name)) << length;
		EXPECT_EQ(kuSWFScriptObject::HashName(name.c_str()), static_cast<int>(byteByByte(name) & 15)) << length;
	}
	const struct {
		unsigned int sum;
		const char* name;
	} kept[] = {{kuSWFScriptObject::SUM_THIS, "this"},
	            {kuSWFScriptObject::SUM_ARGUMENTS, "arguments"},
	            {kuSWFScriptObject::SUM_SUPER, "super"},
	            {kuSWFScriptObject::SUM_LENGTH, "length"},
	            {kuSWFScriptObject::SUM_ONLOAD, "onLoad"}};
	for (const auto& k : kept) {
		EXPECT_EQ(k.sum, byteByByte(k.name)) << k.name;
	}
	// a name written with its sum is the name written plainly
	o->Set("arguments", kuSWFScriptObject::SUM_ARGUMENTS, kuSWFScriptVar(1));
	EXPECT_EQ(o->Get("arguments").ToInteger(), 1);
}

// Records are told apart by their names' whole sums before their texts: names of one sum must still each
// find their own record, own and inherited, and a write to one must not reach the other.
TEST_F(ScriptObjects, NamesOfTheSameSumKeepTheirOwnRecords) {
	ASSERT_EQ(kuSWFScriptObject::NameSum("aca"), kuSWFScriptObject::NameSum("bab"));
	kuSWFScriptObject* proto = kuSWFScriptObject::Alloc();
	proto->Set("aca", kuSWFScriptVar("inherited aca"));
	o->SetPrototype(proto);
	proto->Release();
	EXPECT_STREQ(o->Get("aca").ToString().c_str(), "inherited aca");
	EXPECT_FALSE(o->HasProperty("bab"));
	o->Set("bab", kuSWFScriptVar("own bab"));
	EXPECT_STREQ(o->Get("bab").ToString().c_str(), "own bab");
	EXPECT_STREQ(o->Get("aca").ToString().c_str(), "inherited aca");
	o->Set("aca", kuSWFScriptVar("own aca"));
	EXPECT_STREQ(o->Get("aca").ToString().c_str(), "own aca");
	EXPECT_STREQ(proto->Get("aca").ToString().c_str(), "inherited aca");
	EXPECT_STREQ(o->Get("bab").ToString().c_str(), "own bab");
	EXPECT_EQ(o->NumVariables(), 2);
	// records put back find their chains and sums again
	const kuList<kuSWFScriptObject::swfNamedVar_t, TAG_SWF> records = o->GetRecords();
	o->Clear();
	o->SetRecords(records);
	EXPECT_STREQ(o->Get("bab").ToString().c_str(), "own bab");
	EXPECT_STREQ(o->Get("aca").ToString().c_str(), "own aca");
}

// A name is looked for in an object's chain only when some record of the object had its sum's bit: names
// are found whichever way their records came (made one by one, put back whole, rebuilt after an array was
// cut short, made again after the object was emptied), own and through a prototype, and absent ones not.
TEST_F(ScriptObjects, RecordsAreFoundWhicheverWayTheyCame) {
	std::vector<std::string> names;
	for (int i = 0; i < 300; i++) {
		names.push_back("n" + std::to_string(i * 7));
	}
	kuSWFScriptObject* made = kuSWFScriptObject::Alloc();
	for (int i = 0; i < 300; i++) {
		made->Set(names[i].c_str(), kuSWFScriptVar(i));
	}
	kuSWFScriptObject* putBack = kuSWFScriptObject::Alloc();
	putBack->SetRecords(made->GetRecords());
	kuSWFScriptObject* child = kuSWFScriptObject::Alloc();
	child->SetPrototype(putBack);
	for (int i = 0; i < 300; i++) {
		const char* name = names[i].c_str();
		EXPECT_EQ(made->Get(name).ToInteger(), i) << name;
		EXPECT_EQ(putBack->GetVariable(name, false), &putBack->GetRecords()[i]) << name;
		EXPECT_EQ(child->Get(name).ToInteger(), i) << name;
		EXPECT_FALSE(child->HasProperty((names[i] + "x").c_str())) << name;
	}
	made->ClearKeepStorage();
	EXPECT_FALSE(made->HasProperty(names[5].c_str()));
	made->Set(names[5].c_str(), kuSWFScriptVar(55));
	EXPECT_EQ(made->Get(names[5].c_str()).ToInteger(), 55);

	kuSWFScriptObject* array = kuSWFScriptObject::Alloc();
	array->MakeArray();
	for (int i = 0; i < 40; i++) {
		array->Set(i, kuSWFScriptVar(i * 2));
	}
	array->Set("length", kuSWFScriptVar(30));
	for (int i = 0; i < 40; i++) {
		const std::string name = std::to_string(i);
		EXPECT_EQ(array->HasProperty(name.c_str()), i < 30) << name;
		EXPECT_EQ(array->Get(name.c_str()).ToInteger(), i < 30 ? i * 2 : 0) << name;
	}
	EXPECT_EQ(array->Get("length").ToInteger(), 30);
	for (kuSWFScriptObject* o : {made, putBack, child, array}) {
		o->Release();
	}
}

// Storage kept from one use to the next: a slot's old name stays only where the new one is that very name.
TEST_F(ScriptObjects, RecordsInKeptStorageTakeTheirNewNames) {
	ASSERT_EQ(kuSWFScriptObject::NameSum("aca"), kuSWFScriptObject::NameSum("bab"));
	const char* const rounds[][3] = {{"aca", "this", "x"}, {"bab", "this", "y"}, {"bab", "that", "y"}};
	for (const auto& names : rounds) {
		o->ClearKeepStorage();
		for (const char* name : names) {
			o->Set(name, kuSWFScriptVar(name));
		}
		ASSERT_EQ(o->NumVariables(), 3);
		for (int i = 0; i < 3; i++) {
			EXPECT_STREQ(o->GetVariableAt(i).name.c_str(), names[i]);
			EXPECT_STREQ(o->Get(names[i]).ToString().c_str(), names[i]);
		}
	}
	EXPECT_FALSE(o->HasProperty("aca"));
	EXPECT_FALSE(o->HasProperty("x"));
}

// Records put back take the place of those held, whose values go; an object's own records put back stay.
TEST_F(ScriptObjects, RecordsPutBackReplaceTheHeldOnes) {
	kuSWFScriptObject* held = kuSWFScriptObject::Alloc();
	o->Set("held", kuSWFScriptVar(held));
	o->Set("n", kuSWFScriptVar(1));
	const kuList<kuSWFScriptObject::swfNamedVar_t, TAG_SWF> mine = o->GetRecords();
	EXPECT_EQ(held->GetRefCount(), 3);
	o->SetRecords(o->GetRecords());
	EXPECT_EQ(o->NumVariables(), 2);
	EXPECT_EQ(o->GetObject("held"), held);
	EXPECT_EQ(held->GetRefCount(), 3);
	kuSWFScriptObject* other = kuSWFScriptObject::Alloc();
	other->Set("m", kuSWFScriptVar(2));
	o->SetRecords(other->GetRecords());
	other->Release();
	EXPECT_EQ(held->GetRefCount(), 2) << "the record that held it went";
	EXPECT_FALSE(o->HasProperty("held"));
	EXPECT_EQ(o->Get("m").ToInteger(), 2);
	o->SetRecords(mine);
	EXPECT_EQ(o->Get("n").ToInteger(), 1);
	EXPECT_EQ(o->GetObject("held"), held);
	held->Release();
}

// A native that makes a new object for every read, which nothing but the value read holds.
class MakesObjects : public kuSWFScriptNativeVariable {
public:
	void Set(kuSWFScriptObject*, const kuSWFScriptVar&) override {}
	kuSWFScriptVar Get(kuSWFScriptObject*) override {
		kuSWFScriptObject* made = kuSWFScriptObject::Alloc();
		kuSWFScriptObject* inner = kuSWFScriptObject::Alloc();
		inner->Set("leaf", kuSWFScriptVar(5));
		made->Set("inner", kuSWFScriptVar(inner));
		inner->Release();
		const kuSWFScriptVar value(made);
		made->Release();
		return value;
	}
};

TEST_F(ScriptObjects, NestedPathsThroughANativeHoldWhatItMadeAlongThePath) {
	MakesObjects native;
	o->SetNative("made", &native);
	EXPECT_EQ(o->GetNestedVar("made", "inner", "leaf").ToInteger(), 5);
	EXPECT_TRUE(o->GetNestedVar("made").IsObject());
	EXPECT_TRUE(o->GetNestedVar("made", "inner", "missing").IsUndefined());
	EXPECT_EQ(o->GetNestedObj("made", "missing"), nullptr) << "a missing step gives nothing of the step before";
	EXPECT_EQ(o->GetNestedSprite("made", "inner", "leaf"), nullptr);
	EXPECT_EQ(o->GetNestedText("made", "missing", "leaf"), nullptr);
	o->SetNative("made", nullptr);
}

TEST_F(ScriptObjects, NestedPathsStopAtTheFirstNonObject) {
	kuSWFScriptObject* path[6];
	kuSWFScriptObject* at = o;
	for (int i = 0; i < 5; i++) {
		path[i] = kuSWFScriptObject::Alloc();
		at->Set(va("n%d", i), kuSWFScriptVar(path[i]));
		path[i]->Release();
		at = path[i];
	}
	at->Set("n5", kuSWFScriptVar(66));
	path[5] = nullptr;
	EXPECT_EQ(o->GetNestedVar("n0", "n1", "n2", "n3", "n4", "n5").ToInteger(), 66);
	EXPECT_EQ(o->GetNestedObj("n0", "n1"), path[1]);
	EXPECT_TRUE(o->GetNestedVar(nullptr).IsUndefined());
	EXPECT_TRUE(o->GetNestedVar("n0", "missing", "n2").IsUndefined());
	path[0]->Set("number", kuSWFScriptVar(3));
	EXPECT_TRUE(o->GetNestedVar("n0", "number", "n2").IsUndefined()) << "a number before the last name";
	EXPECT_EQ(o->GetNestedVar("n0", "number").ToInteger(), 3);
	EXPECT_EQ(o->GetNestedSprite("n0"), nullptr);
}

TEST_F(ScriptObjects, DefaultValueCallsInOrderAndFallsBackToItsBrackets) {
	auto* toString = new Answer(kuSWFScriptVar("text"));
	auto* valueOf = new Answer(kuSWFScriptVar(4));
	o->Set("toString", Fn(toString));
	o->Set("valueOf", Fn(valueOf));
	EXPECT_STREQ(o->DefaultValue(true).ToString().c_str(), "text");
	EXPECT_EQ(toString->calledOn, o);
	EXPECT_EQ(toString->numParms, 0);
	EXPECT_EQ(o->DefaultValue(false).ToInteger(), 4);
	EXPECT_STREQ(kuSWFScriptVar(o).ToString().c_str(), "text") << "strings ask toString first";
	EXPECT_EQ(kuSWFScriptVar(o).ToInteger(), 4) << "numbers ask valueOf first";

	kuSWFScriptObject* plain = kuSWFScriptObject::Alloc();
	plain->Set("toString", kuSWFScriptVar(3));  // not a function
	auto* returnsObject = new Answer(kuSWFScriptVar(plain));
	plain->Set("valueOf", Fn(returnsObject));
	EXPECT_STREQ(plain->DefaultValue(true).ToString().c_str(), "[object]");
	plain->Clear();  // break the cycle through the function's answer
	returnsObject = nullptr;
	plain->Release();

	kuSWFSpriteInstance root, child;
	child.parent = &root;
	child.name = "button";
	kuSWFTextInstance text;
	struct row_t {
		std::function<void(kuSWFScriptObject*)> bind;
		const char* text;
		const char* addressed;
	};
	const row_t rows[] = {
	    {[&](kuSWFScriptObject* x) { x->SetSprite(&child); }, "[button]", nullptr},
	    {[&](kuSWFScriptObject* x) { x->SetSprite(&root); }, "[_root]", nullptr},
	    {[&](kuSWFScriptObject* x) { x->SetSprite(nullptr); }, "[NULL]", nullptr},
	    {[&](kuSWFScriptObject* x) { x->SetText(&text); }, "[edittext]", "[edittext:%p]"},
	    {[&](kuSWFScriptObject* x) { x->MakeArray(); }, "[array]", "[array:%p]"},
	    {[&](kuSWFScriptObject*) {}, "[object]", "[object:%p]"},
	};
	for (const row_t& r : rows) {
		kuSWFScriptObject* x = kuSWFScriptObject::Alloc();
		r.bind(x);
		EXPECT_STREQ(x->DefaultValue(true).ToString().c_str(), r.text);
		if (r.addressed != nullptr) {
			cvarSystem->SetCVarBool("swf_debugShowAddress", true);
			EXPECT_STREQ(x->DefaultValue(false).ToString().c_str(), va(r.addressed, static_cast<void*>(x)));
			cvarSystem->SetCVarBool("swf_debugShowAddress", false);
		}
		x->Release();
	}
}

TEST_F(ScriptObjects, PrintOutAlignsItsColumns) {
	o->PrintToConsole();
	EXPECT_EQ(testCommon.prints, "No subelements\n");
	for (int i = 0; i < 20; i++) {
		o->Set(i, kuSWFScriptVar(i * i));
	}
	o->Set("a longer name", kuSWFScriptVar("text"));
	testCommon.Clear();
	o->PrintToConsole();
	std::vector<std::string> lines;
	for (size_t at = 0, next; (next = testCommon.prints.find('\n', at)) != std::string::npos; at = next + 1) {
		lines.push_back(testCommon.prints.substr(at, next - at));
	}
	ASSERT_EQ(lines.size(), 24u);
	EXPECT_EQ(lines[0], "21 subelements:");
	EXPECT_EQ(lines[1], "Name            Type       Value");
	EXPECT_EQ(lines[2], std::string(60, '-'));
	EXPECT_EQ(lines[3], "0               number     0");
	EXPECT_EQ(lines[22], "19              number     361");
	EXPECT_EQ(lines[23], "a longer name   string     text");
}

}  // namespace
