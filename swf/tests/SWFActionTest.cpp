// The action interpreter over assembled blocks: each executed code as a row
// of operands and result, every Push type, branches, With, Return and End,
// functions of both forms with their registers, arguments and closures,
// constant pools, variables along the scope chain, members, calls, classes,
// enumeration, target paths, timeline and property codes on sprites, and the
// bounds that keep bytecode from files safe: missing operands, tables, runs
// that never end, nesting without end and argument counts past the stack.

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "kulib/CVar.h"
#include "kulib/math/Random.h"
#include "swf/tests/SWFActionAssembler.h"
#include "swf/tests/SWFTimelineWriter.h"
#include "tests/support/TempFolder.h"

namespace {

using strings_t = std::vector<std::string>;

std::string Show(const kuSWFScriptVar& v) {
	return std::string(v.TypeOf()) + " " + v.ToString().c_str();
}

class SWFActionTest : public testing::Test {
protected:
	void SetUp() override {
		testCommon.Clear();
		// sprite 10: three frames, the last labelled "end"; the main timeline places it as "clip"
		bytes_t defs = DefineSprite(10, {bytes_t(), bytes_t(), Label("end")});
		PutGameFile("swf/actions.swf",
		            TimelineMovie(defs, {Place({.depth = 1, .character = 10, .name = "clip"}), bytes_t()}));
		swf = std::make_unique<kuSWF>("actions");
		RemoveGameFile("swf/actions.swf");
		swf->Activate(true);
		root = swf->GetMainSpriteInstance();
		clip = root->FindChildSprite("clip");
		ASSERT_NE(clip, nullptr);
		testCommon.Clear();
	}
	void TearDown() override { swf_debug.SetInteger(0); }

	// Runs the block as a frame action of the instance; the code stays alive meanwhile.
	kuSWFScriptVar RunOn(kuSWFSpriteInstance* instance, const actionBytes_t& code) {
		blocks.push_back(code);
		kuSWFScriptFunction_Script* f = instance->actionScript;
		f->data = blocks.back().data();
		f->length = static_cast<int>(blocks.back().size());
		return f->Call(instance->GetScriptObject(), kuSWFParmList());
	}
	kuSWFScriptVar Run(const actionBytes_t& code) { return RunOn(root, code); }
	// A block ending in Return gives the top of its stack.
	std::string Result(kuActionAssembler& a) { return Show(Run(a.Op(Action_Return).Bytes())); }

	std::unique_ptr<kuSWF> swf;
	kuSWFSpriteInstance* root = nullptr;
	kuSWFSpriteInstance* clip = nullptr;
	std::vector<actionBytes_t> blocks;  // code that functions defined by the tests point into
};

using A = kuActionAssembler;

TEST_F(SWFActionTest, EachCodeAsARowOfOperandsAndResult) {
	const struct {
		const char* what;
		A code;
		const char* result;
	} rows[] = {
	    {"Add", A().Str("1").Int(2).Op(Action_Add), "number 3"},
	    {"Subtract", A().Int(2).Float(0.5f).Op(Action_Subtract), "number 1.5"},
	    {"Multiply", A().Int(3).Bool(true).Op(Action_Multiply), "number 3"},
	    {"Divide by 0", A().Int(1).Int(0).Op(Action_Divide), "number inf"},
	    {"Equals", A().Str("2").Float(2.0f).Op(Action_Equals), "boolean true"},
	    {"Less", A().Int(1).Int(2).Op(Action_Less), "boolean true"},
	    {"And", A().Bool(true).Int(0).Op(Action_And), "boolean false"},
	    {"Or", A().Int(0).Int(3).Op(Action_Or), "boolean true"},
	    {"Not", A().Int(0).Op(Action_Not), "boolean true"},
	    {"StringEquals", A().Str("ab").Str("ab").Op(Action_StringEquals), "boolean true"},
	    {"StringLength", A().Str("four").Op(Action_StringLength), "number 4"},
	    {"StringExtract", A().Str("abc").Int(0).Int(2).Op(Action_StringExtract), "string ab"},
	    {"StringExtract from before the start", A().Str("abc").Int(-5).Int(2).Op(Action_StringExtract), "string ab"},
	    {"ToInteger", A().Float(-2.7f).Op(Action_ToInteger), "number -2"},
	    {"ToInteger of NaN", A().Str("x").Op(Action_ToNumber).Op(Action_ToInteger), "number 0"},
	    {"StringAdd", A().Str("a").Int(1).Op(Action_StringAdd), "string a1"},
	    {"StringLess", A().Str("a").Str("b").Op(Action_StringLess), "boolean true"},
	    {"StringGreater", A().Str("b").Str("a").Op(Action_StringGreater), "boolean true"},
	    {"CharToAscii", A().Str("\xC3\xA9").Op(Action_CharToAscii), "number -61"},
	    {"CharToAscii empty", A().Str("").Op(Action_CharToAscii), "number 0"},
	    {"AsciiToChar", A().Int(321).Op(Action_AsciiToChar), "string A"},
	    {"AsciiToChar 0", A().Int(0).Op(Action_AsciiToChar), "string "},
	    {"Modulo", A().Int(7).Int(-3).Op(Action_Modulo), "number 1"},
	    {"Modulo by 0", A().Int(7).Int(0).Op(Action_Modulo), "undefined [undefined]"},
	    {"smallest int modulo -1", A().Int(INT32_MIN).Int(-1).Op(Action_Modulo), "number 0"},
	    {"TypeOf", A().Null().Op(Action_TypeOf), "string null"},
	    {"Add2 text", A().Str("1").Int(2).Op(Action_Add2), "string 12"},
	    {"Add2 text after", A().Int(2).Str("1").Op(Action_Add2), "string 21"},
	    {"Add2 numbers", A().Int(2).Float(0.25f).Op(Action_Add2), "number 2.25"},
	    {"Less2 texts", A().Str("b").Str("a").Op(Action_Less2), "boolean false"},
	    {"Less2 numbers", A().Str("10").Int(9).Op(Action_Less2), "boolean false"},
	    {"Greater", A().Str("b").Str("a").Op(Action_Greater), "boolean true"},
	    {"Equals2", A().Str("3").Int(3).Op(Action_Equals2), "boolean true"},
	    {"StrictEquals", A().Str("3").Int(3).Op(Action_StrictEquals), "boolean false"},
	    {"ToNumber", A().Str("2.5").Op(Action_ToNumber), "number 2.5"},
	    {"ToString", A().Bool(true).Op(Action_ToString), "string true"},
	    {"PushDuplicate", A().Int(4).Op(Action_PushDuplicate).Op(Action_Add), "number 8"},
	    {"StackSwap", A().Int(1).Int(2).Op(Action_StackSwap).Op(Action_Subtract), "number 1"},
	    {"Increment", A().Int(1).Op(Action_Increment), "number 2"},
	    {"Decrement", A().Str("1").Op(Action_Decrement), "number 0"},
	    {"BitAnd", A().Int(12).Int(10).Op(Action_BitAnd), "number 8"},
	    {"BitOr", A().Int(12).Int(10).Op(Action_BitOr), "number 14"},
	    {"BitXor", A().Int(12).Int(10).Op(Action_BitXor), "number 6"},
	    {"BitLShift of a negative", A().Int(-1).Int(4).Op(Action_BitLShift), "number -16"},
	    {"BitLShift by 33", A().Int(1).Int(33).Op(Action_BitLShift), "number 2"},
	    {"BitRShift", A().Int(-16).Int(2).Op(Action_BitRShift), "number -4"},
	    {"BitURShift", A().Int(-1).Int(28).Op(Action_BitURShift), "number 15"},
	    {"Pop", A().Int(1).Int(2).Op(Action_Pop), "number 1"},
	    {"Delete leaves nothing", A().Int(9).Str("o").Str("m").Op(Action_Delete), "number 9"},
	    {"Delete2 leaves nothing", A().Int(9).Str("m").Op(Action_Delete2), "number 9"},
	    {"double halves", A().Double(0.1), "number 0.1"},
	    {"null", A().Null(), "null [null]"},
	    {"a missing operand reads undefined", A().Int(5).Op(Action_Subtract), "number -5"},
	    {"an empty stack", A().Op(Action_Not), "boolean true"},
	    {"a register past the table", A().Int(3).StoreRegister(200).Reg(200), "undefined [undefined]"},
	    {"a constant past the pool", A().Pool({"x"}).Const(5), "undefined [undefined]"},
	    {"a constant", A().Pool({"x", "y"}).Const(1), "string y"},
	    {"a constant by a 16-bit index", A().Pool({"x", "y"}).Record(Action_Push, {9, 1, 0}), "string y"},
	    {"a register", A().Int(3).StoreRegister(1).Op(Action_Pop).Reg(1), "number 3"},
	    {"a push type past 9 is skipped", A().Record(Action_Push, {10, 7, 9, 0, 0, 0}), "number 9"},
	};
	for (auto row : rows) {
		EXPECT_EQ(Result(row.code), row.result) << row.what;
	}
}

TEST_F(SWFActionTest, BranchesWithReturnAndEnd) {
	// a counting loop: r1 = 0; while r1 < 5: r1++
	A loop;
	loop.Int(0).StoreRegister(1).Op(Action_Pop);
	loop.Label("top").Reg(1).Int(5).Op(Action_Less).Op(Action_Not).If("out");
	loop.Reg(1).Op(Action_Increment).StoreRegister(1).Op(Action_Pop).Jump("top");
	loop.Label("out").Reg(1);
	EXPECT_EQ(Result(loop), "number 5");

	EXPECT_EQ(Show(Run(A().Int(1).JumpBy(-100).Int(2).Op(Action_Return).Bytes())), "undefined [undefined]");
	EXPECT_EQ(Show(Run(A().Int(1).JumpBy(200).Bytes())), "undefined [undefined]");
	EXPECT_EQ(Show(Run(A().Int(1).Op(Action_End).Op(Action_Return).Bytes())), "undefined [undefined]");
	EXPECT_EQ(Show(Run(actionBytes_t())), "undefined [undefined]");

	// a Return inside a With body ends only the body
	kuSWFScriptObject* object = kuSWFScriptObject::Alloc();
	root->GetScriptObject()->Set("o", kuSWFScriptVar(object));
	object->Release();
	A with;
	with.Str("o").Op(Action_GetVariable);
	with.With(A().Str("inner").Int(1).Op(Action_DefineLocal).Int(7).Op(Action_Return).Bytes());
	with.Int(8);
	EXPECT_EQ(Result(with), "number 8");
	EXPECT_EQ(Show(object->Get("inner")), "number 1") << "DefineLocal in a With body writes to its object";

	swf_debug.SetInteger(1);
	testCommon.Clear();
	EXPECT_EQ(Result(A().Int(3).With(A().Int(9).Bytes()).Int(4)), "number 4");
	EXPECT_NE(testCommon.prints.find("SWF: with() invalid object specified\n"), std::string::npos);

	// an unhandled code ends the block
	testCommon.Clear();
	EXPECT_EQ(Show(Run(A().Int(1).Op(Action_Throw).Int(2).Op(Action_Return).Bytes())), "undefined [undefined]");
	EXPECT_EQ(testCommon.warnings, strings_t{"SWF: Unhandled Action Throw"});
}

TEST_F(SWFActionTest, TraceAndTheListings) {
	swf_debug.SetInteger(1);
	Run(A().Str("hello").Op(Action_Trace).Bytes());
	EXPECT_NE(testCommon.prints.find("SWF Trace: hello\n"), std::string::npos);
	swf_debug.SetInteger(0);
	testCommon.Clear();
	Run(A().Str("quiet").Op(Action_Trace).Bytes());
	EXPECT_EQ(testCommon.prints.find("SWF Trace"), std::string::npos);

	swf_debug.SetInteger(4);
	root->actionScript->registers[2] = kuSWFScriptVar(5);
	Run(A().Int(1).Str("s").Op(Action_Pop).Bytes());
	EXPECT_NE(testCommon.prints.find("SWF0: code Action_Push\n"), std::string::npos);
	EXPECT_NE(testCommon.prints.find("  A: 1 (number)\n  B: 0 (number)\n"), std::string::npos) << testCommon.prints;
	EXPECT_NE(testCommon.prints.find(" R2: 5 (number)\n"), std::string::npos);
	EXPECT_NE(testCommon.prints.find("SWF0: code Action_Pop\n"), std::string::npos);
}

TEST_F(SWFActionTest, FunctionsArgumentsRegistersAndClosures) {
	// function f(a, b) { return a + "," + b + "," + arguments.length; }
	A body;
	body.Str("a").Op(Action_GetVariable).Str(",").Op(Action_Add2).Str("b").Op(Action_GetVariable).Op(Action_Add2);
	body.Str(",").Op(Action_Add2).Str("arguments").Op(Action_GetVariable).Str("length").Op(Action_GetMember);
	body.Op(Action_Add2).Op(Action_Return);
	Run(A().DefineFunction("f", {"a", "b"}, body.Bytes()).Bytes());
	ASSERT_TRUE(root->GetScriptObject()->Get("f").IsFunction()) << "a named function goes to the this object";
	const auto call = [&](std::vector<int> args) {
		A c;
		for (auto it = args.rbegin(); it != args.rend(); ++it) {
			c.Int(*it);
		}
		c.Int(static_cast<int>(args.size())).Str("f").Op(Action_CallFunction);
		return Result(c);
	};
	EXPECT_EQ(call({1}), "string 1,[undefined],1");
	EXPECT_EQ(call({1, 2, 3}), "string 1,2,3");

	// the stack of a call starts with the arguments and their count on top
	Run(A().DefineFunction("count", {}, A().Op(Action_Return).Bytes()).Bytes());
	EXPECT_EQ(Result(A().Int(8).Int(9).Int(2).Str("count").Op(Action_CallFunction)), "number 2");

	// DefineFunction2: PreloadThis to r1, PreloadArguments to r2, a parameter in r3
	A body2;
	body2.Reg(1).Op(Action_TypeOf).Reg(2).Str("length").Op(Action_GetMember).Op(Action_Add2).Reg(3).Op(Action_Add2);
	body2.Op(Action_Return);
	Run(A().DefineFunction2("g", 3, 0x01 | 0x04, {{3, "p"}}, body2.Bytes()).Bytes());
	EXPECT_EQ(Result(A().Str("P").Int(1).Str("g").Op(Action_CallFunction)), "string movieclip1P");

	// PreloadParent on the root: no parent, null
	Run(A().DefineFunction2("h", 1, 0x80, {}, A().Reg(1).Op(Action_Return).Bytes()).Bytes());
	EXPECT_EQ(Result(A().Int(0).Str("h").Op(Action_CallFunction)), "null [null]");

	// a parameter bound past the registers is a local only, warned
	testCommon.Clear();
	Run(A().DefineFunction2("k", 2, 0, {{3, "q"}}, A().Str("q").Op(Action_GetVariable).Op(Action_Return).Bytes())
	        .Bytes());
	EXPECT_EQ(testCommon.warnings, strings_t{"SWF: Parameter q in function k bound to out of range register 3"});
	EXPECT_EQ(Result(A().Int(5).Int(1).Str("k").Op(Action_CallFunction)), "number 5");

	// preloads past the register count are skipped, warned
	testCommon.Clear();
	Run(A().DefineFunction2("m", 0, 0x01 | 0x04 | 0x100, {}, A().Int(1).Op(Action_Return).Bytes()).Bytes());
	EXPECT_EQ(Result(A().Int(0).Str("m").Op(Action_CallFunction)), "number 1");
	EXPECT_EQ(CountWarnings("is past the function's 1 registers and is skipped"), 3);

	// a closure: make() defines and returns inner, which reads make's local after make has returned
	A inner;
	inner.Str("x").Op(Action_GetVariable).Op(Action_Return);
	A make;
	make.Str("x").Str("kept").Op(Action_DefineLocal);
	make.DefineFunction("", {}, inner.Bytes()).Op(Action_Return);
	Run(A().DefineFunction("make", {}, make.Bytes()).Bytes());
	Run(A().Str("fn").Int(0).Str("make").Op(Action_CallFunction).Op(Action_SetVariable).Bytes());
	EXPECT_EQ(Result(A().Int(0).Str("fn").Op(Action_CallFunction)), "string kept");
}

TEST_F(SWFActionTest, EachDefineFunction2FlagPreloadsOrSuppresses) {
	// called as a method of a plain object, inside a frame action whose own activation has this,
	// arguments (none) and super (the sprite prototype): suppressed names are found there
	Run(A().Str("o").Int(0).Op(Action_InitObject).Op(Action_SetVariable).Bytes());
	const auto typeOf = [](const char* name) { return A().Str(name).Op(Action_GetVariable).Op(Action_TypeOf); };
	const auto argumentCount = A().Str("arguments").Op(Action_GetVariable).Str("length").Op(Action_GetMember);
	const struct {
		int flags;
		A body;
		const char* result;
	} rows[] = {
	    {0x00, typeOf("this"), "string object"},
	    {0x02, typeOf("this"), "string movieclip"},
	    {0x00, argumentCount, "number 2"},
	    {0x08, argumentCount, "number 0"},
	    {0x00, typeOf("super"), "string null"},
	    {0x20, typeOf("super"), "string object"},
	    {0x01, A().Reg(1).Op(Action_TypeOf), "string object"},
	    {0x04, A().Reg(1).Str("length").Op(Action_GetMember), "number 2"},
	    {0x10, A().Reg(1).Op(Action_TypeOf), "string null"},
	    {0x40, A().Reg(1).Op(Action_TypeOf), "string movieclip"},
	    {0x80, A().Reg(1).Op(Action_TypeOf), "string null"},
	    {0x100, A().Reg(1).Str("_global").Op(Action_GetVariable).Op(Action_StrictEquals), "boolean true"},
	    // in the table's order, one register each: this, arguments, super, root, parent, global
	    {0x1D5, A().Reg(6).Op(Action_TypeOf).Reg(5).Op(Action_TypeOf).Op(Action_Add2), "string objectnull"},
	};
	for (auto row : rows) {
		SCOPED_TRACE(row.flags);
		Run(A().DefineFunction2("flagged", 8, row.flags, {}, row.body.Op(Action_Return).Bytes()).Bytes());
		Run(A().Str("o")
		        .Op(Action_GetVariable)
		        .Str("flagged")
		        .Str("flagged")
		        .Op(Action_GetVariable)
		        .Op(Action_SetMember)
		        .Bytes());
		EXPECT_EQ(Result(A().Int(1).Int(2).Int(2).Str("o").Op(Action_GetVariable).Str("flagged").Op(Action_CallMethod)),
		          row.result);
	}
	// a parameter in a register of 255 fits the 256 registers
	Run(A().DefineFunction2("wide", 255, 0, {{255, "p"}}, A().Reg(255).Op(Action_Return).Bytes()).Bytes());
	EXPECT_EQ(Result(A().Str("top").Int(1).Str("wide").Op(Action_CallFunction)), "string top");
	EXPECT_TRUE(testCommon.warnings.empty());
}

TEST_F(SWFActionTest, RecursionSharesRegisters) {
	// function r(n) { r1 = n; if (n > 0) r(n - 1); return r1; }: the caller sees the inner call's r1
	A body;
	body.Reg(3).StoreRegister(1).Op(Action_Pop);
	body.Reg(3).Int(0).Op(Action_Greater).Op(Action_Not).If("done");
	body.Reg(3).Op(Action_Decrement).Int(1).Str("r").Op(Action_CallFunction).Op(Action_Pop);
	body.Label("done").Reg(1).Op(Action_Return);
	Run(A().DefineFunction2("r", 3, 0, {{3, "n"}}, body.Bytes()).Bytes());
	EXPECT_EQ(Result(A().Int(3).Int(1).Str("r").Op(Action_CallFunction)), "number 0");
}

// Each call has an activation of its own, empty whatever the calls before left in theirs: a local starts
// undefined on every call, the closures two calls made keep their own locals, and a call inside a call of the
// same function does not take the outer call's.
TEST_F(SWFActionTest, EachCallHasAnEmptyActivationOfItsOwn) {
	// function t() { var seen = typeof loc; var loc = 1; return seen; }
	A t;
	t.Str("loc").Op(Action_GetVariable).Op(Action_TypeOf).Str("loc").Int(1).Op(Action_DefineLocal);
	t.Op(Action_Return);
	Run(A().DefineFunction("t", {}, t.Bytes()).Bytes());
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(Result(A().Int(0).Str("t").Op(Action_CallFunction)), "string undefined") << i;
	}

	// function make(n) { var x = n; return function () { return x; }; }
	A inner;
	inner.Str("x").Op(Action_GetVariable).Op(Action_Return);
	A make;
	make.Str("x").Str("n").Op(Action_GetVariable).Op(Action_DefineLocal);
	make.DefineFunction("", {}, inner.Bytes()).Op(Action_Return);
	Run(A().DefineFunction("make", {"n"}, make.Bytes()).Bytes());
	Run(A().Str("f1").Int(1).Int(1).Str("make").Op(Action_CallFunction).Op(Action_SetVariable).Bytes());
	Run(A().Str("f2").Int(2).Int(1).Str("make").Op(Action_CallFunction).Op(Action_SetVariable).Bytes());
	EXPECT_EQ(Result(A().Int(0).Str("f1").Op(Action_CallFunction)), "number 1");
	EXPECT_EQ(Result(A().Int(0).Str("f2").Op(Action_CallFunction)), "number 2");

	// function d(n) { var v = n; if (n > 0) d(n - 1); return v; }
	A d;
	d.Str("v").Str("n").Op(Action_GetVariable).Op(Action_DefineLocal);
	d.Str("n").Op(Action_GetVariable).Int(0).Op(Action_Greater).Op(Action_Not).If("done");
	d.Str("n").Op(Action_GetVariable).Op(Action_Decrement).Int(1).Str("d").Op(Action_CallFunction).Op(Action_Pop);
	d.Label("done").Str("v").Op(Action_GetVariable).Op(Action_Return);
	Run(A().DefineFunction("d", {"n"}, d.Bytes()).Bytes());
	for (int i = 0; i < 2; i++) {
		EXPECT_EQ(Result(A().Int(3).Int(1).Str("d").Op(Action_CallFunction)), "number 3") << i;
	}
	EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];
}

// A call keeps its arguments array and its stack's room for the next one only when nothing holds them any
// more: an arguments object a call kept stays its own, a call inside a call of the same function has arguments
// and a stack of its own, and what a call left on its stack is let go at its end.
TEST_F(SWFActionTest, EachCallHasArgumentsAndAStackOfItsOwn) {
	// function keep(a) { return arguments; }: each call's object stays as it made it
	Run(A().DefineFunction("keep", {"a"}, A().Str("arguments").Op(Action_GetVariable).Op(Action_Return).Bytes())
	        .Bytes());
	for (const char* name : {"first", "second", "third"}) {
		Run(A().Str(name).Str(name).Int(1).Str("keep").Op(Action_CallFunction).Op(Action_SetVariable).Bytes());
	}
	for (const char* name : {"first", "second", "third"}) {
		EXPECT_EQ(Result(A().Str(name).Op(Action_GetVariable).Int(0).Op(Action_GetMember)),
		          std::string("string ") + name);
		EXPECT_EQ(Result(A().Str(name).Op(Action_GetVariable).Str("length").Op(Action_GetMember)), "number 1") << name;
	}
	EXPECT_EQ(
	    Result(A().Str("first").Op(Action_GetVariable).Str("second").Op(Action_GetVariable).Op(Action_StrictEquals)),
	    "boolean false");
	// the same with the arguments in a register (preloaded, not a local)
	Run(A().DefineFunction2("keepReg", 1, 0x04 | 0x08, {}, A().Reg(1).Op(Action_Return).Bytes()).Bytes());
	Run(A().Str("r1").Int(11).Int(1).Str("keepReg").Op(Action_CallFunction).Op(Action_SetVariable).Bytes());
	Run(A().Str("r2").Int(22).Int(1).Str("keepReg").Op(Action_CallFunction).Op(Action_SetVariable).Bytes());
	EXPECT_EQ(Result(A().Str("r1").Op(Action_GetVariable).Int(0).Op(Action_GetMember)), "number 11");

	// function sum(n) { return n + (n > 0 ? sum(n - 1) : 0) + arguments[0] - n; }: n waits on the stack and
	// arguments[0] is read after the nested call
	A sum;
	sum.Str("n").Op(Action_GetVariable);
	sum.Str("n").Op(Action_GetVariable).Int(0).Op(Action_Greater).If("deeper");
	sum.Int(0).Jump("add");
	sum.Label("deeper").Str("n").Op(Action_GetVariable).Op(Action_Decrement).Int(1).Str("sum").Op(Action_CallFunction);
	sum.Label("add").Op(Action_Add2);
	sum.Str("arguments").Op(Action_GetVariable).Int(0).Op(Action_GetMember).Op(Action_Add2);
	sum.Str("n").Op(Action_GetVariable).Op(Action_Subtract).Op(Action_Return);
	Run(A().DefineFunction("sum", {"n"}, sum.Bytes()).Bytes());
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(Result(A().Int(4).Int(1).Str("sum").Op(Action_CallFunction)), "number 10") << i;
	}

	// function drop() { o; o; o; return 0; } leaves nothing held once it returns
	kuSWFScriptObject* o = kuSWFScriptObject::Alloc();
	root->GetScriptObject()->Set("o", kuSWFScriptVar(o));
	A drop;
	drop.Str("o").Op(Action_GetVariable).Str("o").Op(Action_GetVariable).Str("o").Op(Action_GetVariable);
	drop.Op(Action_Pop).Op(Action_Pop).Op(Action_Pop).Int(0).Op(Action_Return);
	Run(A().DefineFunction("drop", {}, drop.Bytes()).Bytes());
	for (int i = 0; i < 2; i++) {
		EXPECT_EQ(Result(A().Int(0).Str("drop").Op(Action_CallFunction)), "number 0");
		EXPECT_EQ(o->GetRefCount(), 2) << "the test's and the property's: " << i;
	}
	o->Release();
	EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];
}

TEST_F(SWFActionTest, ConstantPoolsAreCopiedAtDefinition) {
	A body;
	body.Const(0).Op(Action_Return);
	Run(A().Pool({"first"}).DefineFunction("p", {}, body.Bytes()).Pool({"second"}).Bytes());
	EXPECT_EQ(Result(A().Int(0).Str("p").Op(Action_CallFunction)), "string first");
	EXPECT_EQ(Result(A().Const(0)), "string second") << "the frame's pool stays with its function";
}

TEST_F(SWFActionTest, VariablesMembersAndCalls) {
	kuSWFScriptObject* g = swf->GetGlobal();
	g->Set("a.b", kuSWFScriptVar(4));
	EXPECT_EQ(Result(A().Str("a.b").Op(Action_GetVariable)), "number 4") << "names are never split";
	EXPECT_EQ(Result(A().Str("_root").Op(Action_GetVariable).Op(Action_TypeOf)), "string movieclip");
	Run(A().Str("newVar").Int(3).Op(Action_SetVariable).Bytes());
	EXPECT_EQ(Show(root->GetScriptObject()->Get("newVar")), "number 3") << "a new variable goes to the this object";
	Run(A().Str("a.b").Int(6).Op(Action_SetVariable).Bytes());
	EXPECT_EQ(Show(g->Get("a.b")), "number 6") << "an existing one where it is";

	EXPECT_EQ(Result(A().Str("abc").Str("length").Op(Action_GetMember)), "number 3");
	EXPECT_EQ(Result(A().Int(5).Str("length").Op(Action_GetMember)), "undefined [undefined]");
	EXPECT_EQ(Result(A().Str("x").Int(1).Int(2).Op(Action_InitArray).Float(1.0f).Op(Action_GetMember)), "string x");
	EXPECT_EQ(Result(A().Str("k").Int(1).Int(1).Op(Action_InitObject).Str("k").Op(Action_GetMember)), "number 1");
	EXPECT_EQ(Result(A().Null().Str("k").Op(Action_GetMember)), "undefined [undefined]");

	// a native on the globals is called with the globals as this
	EXPECT_EQ(Result(A().Float(2.5f).Int(1).Str("round").Op(Action_CallFunction)), "number 3");
	EXPECT_EQ(Result(A().Int(0).Str("nothing").Op(Action_CallFunction)), "undefined [undefined]");
	// a method of an object
	Run(A().Str("obj").Int(0).Op(Action_InitObject).Op(Action_SetVariable).Bytes());
	Run(A().Str("obj")
	        .Op(Action_GetVariable)
	        .Str("twice")
	        .DefineFunction(
	            "", {"v"},
	            A().Str("v").Op(Action_GetVariable).Op(Action_PushDuplicate).Op(Action_Add).Op(Action_Return).Bytes())
	        .Op(Action_SetMember)
	        .Bytes());
	EXPECT_EQ(Result(A().Int(21).Int(1).Str("obj").Op(Action_GetVariable).Str("twice").Op(Action_CallMethod)),
	          "number 42");
	// argument counts past the stack take what it holds
	EXPECT_EQ(Result(A().Int(4).Int(1000000).Str("round").Op(Action_CallFunction)), "undefined [undefined]");
	EXPECT_EQ(Result(A().Int(2).Int(-5).Str("pow").Op(Action_CallFunction)), "undefined [undefined]");
}

TEST_F(SWFActionTest, ClassesThroughNewObjectExtendsAndProto) {
	// function Base() { this.kind = "base"; }  Base.prototype.hello = function() { return "hi"; }
	A base;
	base.Str("this").Op(Action_GetVariable).Str("kind").Str("base").Op(Action_SetMember);
	Run(A().DefineFunction("Base", {}, base.Bytes()).Bytes());
	// classes are looked up on the globals
	swf->GetGlobal()->Set("Base", root->GetScriptObject()->Get("Base"));
	Run(A().Str("Base")
	        .Op(Action_GetVariable)
	        .Str("prototype")
	        .Op(Action_GetMember)
	        .Str("hello")
	        .DefineFunction("", {}, A().Str("hi").Op(Action_Return).Bytes())
	        .Op(Action_SetMember)
	        .Bytes());
	EXPECT_EQ(Result(A().Int(0).Str("Base").Op(Action_NewObject).Str("kind").Op(Action_GetMember)), "string base");
	EXPECT_EQ(Result(A().Int(0).Int(0).Str("Base").Op(Action_NewObject).Str("hello").Op(Action_CallMethod)),
	          "string hi");
	EXPECT_EQ(Result(A().Int(0)
	                     .Str("Base")
	                     .Op(Action_NewObject)
	                     .Str("__proto__")
	                     .Op(Action_GetMember)
	                     .Str("Base")
	                     .Op(Action_GetVariable)
	                     .Str("prototype")
	                     .Op(Action_GetMember)
	                     .Op(Action_StrictEquals)),
	          "boolean true");

	// Derived extends Base: the prototype chain reaches Base's methods
	Run(A().DefineFunction("Derived", {}, actionBytes_t()).Bytes());
	swf->GetGlobal()->Set("Derived", root->GetScriptObject()->Get("Derived"));
	Run(A().Str("Derived").Op(Action_GetVariable).Str("Base").Op(Action_GetVariable).Op(Action_Extends).Bytes());
	EXPECT_EQ(Result(A().Int(0).Int(0).Str("Derived").Op(Action_NewObject).Str("hello").Op(Action_CallMethod)),
	          "string hi");
	// the superclass constructor through an empty method name
	EXPECT_EQ(Result(A().Int(0)
	                     .Str("Derived")
	                     .Op(Action_GetVariable)
	                     .Str("prototype")
	                     .Op(Action_GetMember)
	                     .Str("")
	                     .Op(Action_CallMethod)),
	          "undefined [undefined]");

	// NewObject Array and unknown classes
	EXPECT_EQ(Result(A().Str("y").Str("x").Int(2).Str("Array").Op(Action_NewObject).Int(0).Op(Action_GetMember)),
	          "string x");
	testCommon.Clear();
	EXPECT_EQ(Result(A().Int(0).Str("Nope").Op(Action_NewObject).Op(Action_TypeOf)), "string object");
	EXPECT_EQ(testCommon.warnings, strings_t{"SWF: Unknown class definition Nope"});
	// Extends of values that are not functions does nothing
	EXPECT_EQ(Result(A().Int(7).Int(1).Int(2).Op(Action_Extends)), "number 7");
}

TEST_F(SWFActionTest, EnumerationAndTargetPaths) {
	Run(A().Str("e").Str("one").Int(1).Str("two").Int(2).Int(2).Op(Action_InitObject).Op(Action_SetVariable).Bytes());
	EXPECT_EQ(Result(A().Str("e").Op(Action_Enumerate).Op(Action_Add2).Op(Action_Add2)), "string [null]twoone");
	EXPECT_EQ(Result(A().Int(4).Op(Action_Enumerate2)), "null [null]");
	root->name = "top";
	EXPECT_EQ(Result(A().Str("clip").Op(Action_GetVariable).Op(Action_TargetPath)), "string top.clip");
	EXPECT_EQ(Result(A().Int(1).Op(Action_TargetPath)), "undefined [undefined]");
}

TEST_F(SWFActionTest, TimelineTargetAndPropertyCodesDriveSprites) {
	clip->Stop();
	RunOn(clip, A().GotoFrame(2).Bytes());
	EXPECT_EQ(clip->currentFrame, 3);
	RunOn(clip, A().Op(Action_PrevFrame).Bytes());
	EXPECT_EQ(clip->currentFrame, 2);
	RunOn(root, A().SetTarget("clip").GoToLabel("end").Op(Action_Play).Bytes());
	EXPECT_EQ(clip->currentFrame, 3);
	EXPECT_TRUE(clip->isPlaying);
	// GotoFrame2 acts on the this sprite even after a SetTarget
	root->Stop();
	RunOn(root, A().SetTarget("clip").Op(Action_Stop).Int(1).GotoFrame2(true).Bytes());
	EXPECT_FALSE(clip->isPlaying);
	EXPECT_TRUE(root->isPlaying);
	EXPECT_EQ(root->currentFrame, 1);
	RunOn(root, A().SetTarget("clip").Str("end").GotoFrame2(false, 0).Bytes());
	EXPECT_EQ(root->currentFrame, 1) << "the root has no label end: FindFrame stays";

	// properties by number on the resolved sprite's object
	clip = root->FindChildSprite("clip");
	clip->GetScriptObject()->Set("_alpha", kuSWFScriptVar(0.5f));
	EXPECT_EQ(Result(A().Str("clip").Int(6).Op(Action_GetProperty)), "number 0.5");
	Run(A().Str("clip").Int(0).Int(12).Op(Action_SetProperty).Bytes());
	EXPECT_EQ(Show(clip->GetScriptObject()->Get("_x")), "number 12");
	Run(A().Str("clip").Int(13).Str("renamed").Op(Action_SetProperty).Bytes());
	EXPECT_EQ(Show(clip->GetScriptObject()->Get("_name")), "string clip") << "a read-only property";
	EXPECT_STREQ(GetPropertyName(20), "_mousex");
	EXPECT_STREQ(GetPropertyName(22), "");
}

TEST_F(SWFActionTest, RandomNumbersFollowTheMoviesSeed) {
	swf->random = 99;
	kuRandom2 generator(99);
	for (int i = 0; i < 50; i++) {
		const int expected = (generator.RandomInt() >> 12) % 10;  // max 10 keeps the top 3 of 15 bits
		const int r = Run(A().Int(10).Op(Action_RandomNumber).Op(Action_Return).Bytes()).GetInteger();
		EXPECT_EQ(r, expected);
		EXPECT_LT(r, 8);
	}
	const int seed = swf->random;
	EXPECT_EQ(Result(A().Int(0).Op(Action_RandomNumber)), "number 0");
	EXPECT_EQ(swf->random, seed) << "max 0 does not advance the seed";
	EXPECT_EQ(Result(A().Int(100000).Op(Action_RandomNumber)), "number 0");
}

TEST_F(SWFActionTest, RunsThatNeverEndOrNestWithoutEndAreStopped) {
	testCommon.Clear();
	EXPECT_EQ(Show(Run(A().Label("l").Jump("l").Bytes())), "undefined [undefined]");
	EXPECT_EQ(CountWarnings("a script ran 1000000 records without ending"), 1);

	// function f() { return f(); }
	Run(A().DefineFunction("f", {}, A().Int(0).Str("f").Op(Action_CallFunction).Op(Action_Return).Bytes()).Bytes());
	testCommon.Clear();
	EXPECT_EQ(Result(A().Int(0).Str("f").Op(Action_CallFunction)), "undefined [undefined]");
	EXPECT_EQ(CountWarnings("scripts nest deeper than 256 runs"), 1);
	// a text doubled without end
	testCommon.Clear();
	A doubling;
	doubling.Str("0123456789abcdef").StoreRegister(1).Op(Action_Pop);
	doubling.Label("l").Reg(1).Reg(1).Op(Action_StringAdd).StoreRegister(1).Op(Action_Pop).Jump("l");
	EXPECT_EQ(Show(Run(doubling.Bytes())), "undefined [undefined]");
	EXPECT_EQ(CountWarnings("a script made a text of more than 1048576 bytes"), 1);
	EXPECT_EQ(root->actionScript->registers[1].ToString().Length(), 1 << 20);
	// texts below that length, made again and again: a megabyte copied per record
	testCommon.Clear();
	A repeating;
	repeating.Str("0123456789abcdef").StoreRegister(1).Op(Action_Pop);
	for (int i = 0; i < 15; i++) {  // 512 KiB
		repeating.Reg(1).Reg(1).Op(Action_StringAdd).StoreRegister(1).Op(Action_Pop);
	}
	repeating.Label("l").Reg(1).Reg(1).Op(Action_Add2).Op(Action_Pop).Jump("l");
	EXPECT_EQ(Show(Run(repeating.Bytes())), "undefined [undefined]");
	EXPECT_EQ(CountWarnings("a script made more than 67108864 bytes of text"), 1);
	EXPECT_EQ(CountWarnings("records without ending"), 0);
	// values pushed without end, by one record of many values and by nested calls that each push some
	testCommon.Clear();
	A pushing;
	pushing.Label("l").Record(Action_Push, actionBytes_t(4000, 3)).Jump("l");
	EXPECT_EQ(Show(Run(pushing.Bytes())), "undefined [undefined]");
	EXPECT_EQ(CountWarnings("scripts held more than 65536 values on their stacks"), 1);
	EXPECT_EQ(CountWarnings("records without ending"), 0);
	EXPECT_EQ(kuSWFStack::Held(), 0);
	testCommon.Clear();
	// function p() { push 4000 values; p(); }
	A p;
	p.Record(Action_Push, actionBytes_t(4000, 3)).Int(0).Str("p").Op(Action_CallFunction);
	Run(A().DefineFunction("p", {}, p.Bytes()).Bytes());
	EXPECT_EQ(Show(Run(A().Int(0).Str("p").Op(Action_CallFunction).Bytes())), "undefined [undefined]");
	EXPECT_EQ(CountWarnings("scripts held more than 65536 values on their stacks"), 1);
	EXPECT_EQ(CountWarnings("scripts nest deeper"), 0);
	EXPECT_EQ(kuSWFStack::Held(), 0);
	// a megabyte of text made by each run and kept on the root: the runs past the bound of text held end
	testCommon.Clear();
	const int64_t heldBefore = kuSWFScriptString::LiveBytes();
	const int runs = 80;
	for (int i = 0; i < runs; i++) {
		A keep;
		keep.Str("t" + std::to_string(i)).Str("0123456789abcdef").StoreRegister(1).Op(Action_Pop);
		for (int d = 0; d < 16; d++) {
			keep.Reg(1).Reg(1).Op(Action_StringAdd).StoreRegister(1).Op(Action_Pop);
		}
		keep.Reg(1).Op(Action_SetVariable);
		Run(keep.Bytes());
	}
	int kept = 0;
	for (int i = 0; i < runs; i++) {
		kept += root->GetScriptObject()->Get(("t" + std::to_string(i)).c_str()).ToString().Length() == (1 << 20);
	}
	EXPECT_GT(kept, 32);
	EXPECT_LT(kept, 64);
	EXPECT_EQ(CountWarnings("scripts held more than 67108864 bytes of text"), runs - kept);
	EXPECT_LE(kuSWFScriptString::LiveBytes(), heldBefore + (64 << 20));
	EXPECT_EQ(CountWarnings("bytes of text; the run is ended"), runs - kept) << "only the bound of text held";
	// the level came back: a plain block still runs
	EXPECT_EQ(Result(A().Int(1)), "number 1");
}

// A recursive call stacks its activation above its caller's: a name of the root is looked for in every one.
// Those look-ups count against the run's bound once the chain is deep, where calls at the depth bound spent
// a hundred times their records' worth in them.
TEST_F(SWFActionTest, LookUpsAlongADeepScopeChainCountAgainstTheRecordBound) {
	const int loops = 20000;
	// function d(n) { if (n > 0) return d(n - 1); do count = count + 1; while (count < loops); }
	A d;
	d.Str("n").Op(Action_GetVariable).Int(0).Op(Action_Greater).Op(Action_Not).If("bottom");
	d.Str("n").Op(Action_GetVariable).Op(Action_Decrement).Int(1).Str("d").Op(Action_CallFunction);
	d.Op(Action_Return);
	d.Label("bottom").Str("count").Str("count").Op(Action_GetVariable).Op(Action_Increment);
	d.Op(Action_SetVariable).Str("count").Op(Action_GetVariable).Int(loops).Op(Action_Less2).If("bottom");
	Run(A().DefineFunction("d", {"n"}, d.Bytes()).Bytes());
	const struct {
		int depth;
		int counted;  // 0: short of the loops
		int warnings;
	} cases[] = {{0, loops, 0}, {8, loops, 0}, {200, 0, 1}};
	for (const auto& c : cases) {
		testCommon.Clear();
		Run(A().Str("count").Int(0).Op(Action_SetVariable).Bytes());
		Run(A().Int(c.depth).Int(1).Str("d").Op(Action_CallFunction).Bytes());
		const int counted = root->GetScriptObject()->Get("count").ToInteger();
		if (c.counted != 0) {
			EXPECT_EQ(counted, c.counted) << c.depth;
		} else {
			EXPECT_GT(counted, 0) << c.depth;
			EXPECT_LT(counted, loops / 2) << c.depth;
		}
		EXPECT_EQ(CountWarnings("a script ran 1000000 records without ending"), c.warnings) << c.depth;
	}
}

TEST_F(SWFActionTest, FunctionsHeldPastTheirMovieGiveUndefinedAndLeakNothing) {
	// a closure cycle: make() stores inner in its own activation, and inner's scope holds that activation
	A make;
	make.Str("inner").DefineFunction("", {}, A().Int(5).Op(Action_Return).Bytes()).Op(Action_DefineLocal);
	make.Str("inner").Op(Action_GetVariable).Op(Action_Return);
	Run(A().DefineFunction("make", {}, make.Bytes()).Bytes());
	kuSWFScriptVar held = Run(A().Int(0).Str("make").Op(Action_CallFunction).Op(Action_Return).Bytes());
	ASSERT_TRUE(held.IsFunction());
	EXPECT_EQ(Show(held.GetFunction()->Call(nullptr, kuSWFParmList())), "number 5");
	swf.reset();
	// the movie is gone: the function still answers, with undefined, and the cycle was broken
	EXPECT_EQ(Show(held.GetFunction()->Call(nullptr, kuSWFParmList())), "undefined [undefined]");
}

TEST_F(SWFActionTest, FrameAndInitActionsRunAsBytecodeOnTheirSprites) {
	const auto act = [](A code) {
		const actionBytes_t b = code.Bytes();
		return Tag(Tag_DoAction, bytes_t(b.begin(), b.end()));
	};
	// the clip's init action names a variable of its own; its frame 1 counts on the root
	const actionBytes_t init = A().Str("born").Bool(true).Op(Action_SetVariable).Bytes();
	bytes_t initTag = U16(10);
	initTag.insert(initTag.end(), init.begin(), init.end());
	bytes_t defs = DefineSprite(10,
	                            {act(A().Str("_root")
	                                     .Op(Action_GetVariable)
	                                     .Str("frames")
	                                     .Str("_root")
	                                     .Op(Action_GetVariable)
	                                     .Str("frames")
	                                     .Op(Action_GetMember)
	                                     .Op(Action_Increment)
	                                     .Op(Action_SetMember))},
	                            Tag(Tag_DoInitAction, initTag));
	PutGameFile("swf/bytecode.swf", TimelineMovie(defs, {act(A().Str("frames").Int(0).Op(Action_SetVariable)) +
	                                                         Place({.depth = 1, .character = 10, .name = "clip"}),
	                                                     act(A().GotoFrame(0).Op(Action_Stop))}));
	kuSWF movie("bytecode");
	RemoveGameFile("swf/bytecode.swf");
	movie.Activate(true);
	kuSWFSpriteInstance* main = movie.GetMainSpriteInstance();
	kuSWFSpriteInstance* child = main->FindChildSprite("clip");
	ASSERT_NE(child, nullptr);
	EXPECT_EQ(Show(child->GetScriptObject()->Get("born")), "boolean true");
	EXPECT_EQ(Show(main->GetScriptObject()->Get("frames")), "number 1");
	main->Run();
	main->RunActions();  // frame 2 sends the timeline back to frame 1 and stops it there
	EXPECT_EQ(main->currentFrame, 1);
	EXPECT_FALSE(main->isPlaying);
	EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];
}

// Nearly every frame action of a timeline is a stop and an end, or an end alone: each runs as the records do.
TEST_F(SWFActionTest, AStopAndEndOrAnEndAloneRunAsTheirRecords) {
	const actionBytes_t stop = {Action_Stop, Action_End};
	const actionBytes_t end = {Action_End};
	const actionBytes_t stopThenMore = {Action_Stop, Action_End, Action_Play};
	const actionBytes_t stopThenPlay = {Action_Stop, Action_Play, Action_End};
	struct row_t {
		const char* name;
		const actionBytes_t* code;
		bool thisIsClip;  // else a plain object: the function's own sprite is the target
		bool clipPlays;
	};
	const row_t rows[] = {
	    {"stop", &stop, true, false},
	    {"end", &end, true, true},
	    {"nothing after the end runs", &stopThenMore, true, false},
	    {"a stop and more", &stopThenPlay, true, true},
	    {"stop on the sprite of a plain object's call", &stop, false, true},
	};
	kuSWFScriptObject* plain = kuSWFScriptObject::Alloc();
	for (const row_t& row : rows) {
		SCOPED_TRACE(row.name);
		clip->Play();
		root->Play();
		// the main timeline's function, run on the clip's object or on a plain one
		blocks.push_back(*row.code);
		kuSWFScriptFunction_Script* f = root->actionScript;
		f->data = blocks.back().data();
		f->length = static_cast<int>(blocks.back().size());
		EXPECT_TRUE(f->Call(row.thisIsClip ? clip->GetScriptObject() : plain, kuSWFParmList()).IsUndefined());
		EXPECT_EQ(clip->isPlaying, row.clipPlays);
		EXPECT_EQ(root->isPlaying, row.thisIsClip);
	}
	plain->Release();
	root->actionScript->length = 0;
	EXPECT_TRUE(root->actionScript->Call(clip->GetScriptObject(), kuSWFParmList()).IsUndefined()) << "no code";
	EXPECT_TRUE(clip->isPlaying);

	// the trace names each record of the two
	swf_debug.SetInteger(3);
	testCommon.Clear();
	RunOn(clip, stop);
	EXPECT_FALSE(clip->isPlaying);
	EXPECT_NE(testCommon.prints.find("SWF0: code Action_Stop\nSWF0: code Action_End\n"), std::string::npos)
	    << testCommon.prints;
	swf_debug.SetInteger(0);
	EXPECT_TRUE(testCommon.warnings.empty());
}

// Blocks written in the text form of tools/swf_asm.py run as the records it lays out.
TEST_F(SWFActionTest, TextProgramsFromTheAssemblerToolRun) {
	const std::string dirPath = kuMakeTempFolder("vork3-swfasm-");
	ASSERT_FALSE(dirPath.empty());
	const char* dir = dirPath.c_str();
	const std::string source = std::string(dir) + "/program.txt";
	const std::string block = std::string(dir) + "/program.bin";
	FILE* f = fopen(source.c_str(), "w");
	ASSERT_NE(f, nullptr);
	fputs(
	    "ConstantPool \"sum\"\n"
	    "DefineFunction add(a, b) {\n"
	    "  Push \"a\"\n  GetVariable\n  Push \"b\"\n  GetVariable\n  Add2\n  Return\n}\n"
	    "DefineFunction2 twice(r1:x) regs 2 flags 0 {\n  Push r:1, 2\n  Multiply\n  Return\n}\n"
	    "# a loop that counts 3 down to 0 in register 0\n"
	    "Push 3\nStoreRegister 0\nPop\n"
	    "loop:\n  Push r:0\n  Decrement\n  StoreRegister 0\n  If loop\n"
	    "Push 4, 1, \"twice\"\nCallFunction\n"
	    "Push 3, 2, 2, \"add\"\nCallFunction\n"
	    "Add2\nPush r:0\nAdd2\nPush c:0\nStackSwap\nSetVariable\nPush c:0\nGetVariable\nReturn\n",
	    f);
	fclose(f);
	const std::string cmd = "/usr/bin/python3 tools/swf_asm.py '" + source + "' --block '" + block + "'";
	ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
	actionBytes_t code;
	f = fopen(block.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	for (int c; (c = fgetc(f)) != EOF;) {
		code.push_back(static_cast<uint8_t>(c));
	}
	fclose(f);
	// 4 * 2 + (2 + 3) + 0
	EXPECT_EQ(Show(Run(code)), "number 13");
	EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];
	// a branch to a label of another block is refused with the line
	f = fopen(source.c_str(), "w");
	fputs("DefineFunction f() {\n  inner:\n  Stop\n}\nJump inner\n", f);
	fclose(f);
	EXPECT_NE(system((cmd + " 2>/dev/null").c_str()), 0);
	(void)system(("rm -rf '" + std::string(dir) + "'").c_str());
}

// The assembler's records read back alike through an independent reader of movie files.
TEST(SWFAssemblerToolTest, AnIndependentReaderListsTheRecordsItWrites) {
	if (system("/usr/bin/python3 -c 'import yaswfp' 2>/dev/null") != 0) {
		GTEST_SKIP() << "python3-yaswfp is not installed";
	}
	EXPECT_EQ(system("/usr/bin/python3 tools/swf_asm.py --check"), 0);
}

}  // namespace
