// Window expressions: operator levels and their right grouping, terms, the time register,
// tables and variables, evaluation reuse, limits, and the register records.

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclTable.h"
#include "framework/files/DemoFile.h"
#include "framework/files/File.h"
#include "ui/tests/GuiTestSupport.h"

namespace {

// Loads small GUIs whose desktop declares variables with expressions, evaluates them and compares
// the numbers. Loading compiles each expression into registers and operations; EvalRegs then runs
// them and writes the results into the window's variables, so a test sets the time or state first,
// evaluates, and reads the variable last. Other tests fill a bare window's tables, write and
// reread register lists, or repeat the whole path while allocations fail. Warnings collect in
// testCommon, which tests clear before they count or match them.
class ExpressionTest : public GuiTest {
protected:
	// Each call loads under a new file name, so no GUI stands in for an earlier one. Numbering
	// restarts at guis/e0.gui for each test, because gtest builds a new fixture. A failed load is
	// reported, but null is still returned.
	kuUserInterfaceLocal* Gui(const std::string& body) {
		kuUserInterfaceLocal* gui =
		    Load("windowDef Desktop { " + body + " }", ("guis/e" + std::to_string(count++) + ".gui").c_str());
		EXPECT_NE(gui, nullptr);
		return gui;
	}
	// The float v of a desktop, evaluated at the time given.
	float Value(const std::string& body, int time = 0) {
		kuUserInterfaceLocal* gui = Gui(body);
		if (gui == nullptr || gui->GetDesktop() == nullptr) {
			return -12345;
		}
		gui->SetTime(time);
		kuWindow* desktop = gui->GetDesktop();
		// The result is read from v afterwards, so the return value is dropped; true forces a new
		// evaluation.
		desktop->EvalRegs(-1, true);
		kuWinFloat* v = dynamic_cast<kuWinFloat*>(desktop->GetWinVarByName("v"));
		EXPECT_NE(v, nullptr);
		return v != nullptr ? v->value : -12345;
	}
	int Warnings(const std::string& part) const {
		int n = 0;
		for (const std::string& w : testCommon.warnings) {
			// Adds one for each warning that contains the text, however often it occurs in it.
			n += w.find(part) != std::string::npos;
		}
		return n;
	}
	int count = 0;
};

TEST_F(ExpressionTest, OperatorsBindByLevelAndGroupToTheRight) {
	// Rows that tell the rules apart: 2 * 3 + 1 is 7, where grouping to the right alone would give
	// 2 * (3 + 1) = 8. 7.9 % 2.5 truncates both sides, 7 % 2 = 1, and a zero divisor gives 0. In
	// -3 + 1 the minus belongs to the number, else it would be -(3 + 1) = -4. A lone "." reads as
	// 0.
	struct case_t {
		const char* expr;
		float value;
	} const cases[] = {
	    {"10 - 4 - 3", 9},                                                  // 10 - (4 - 3)
	    {"8 / 4 * 2", 1},                                                   // 8 / (4 * 2)
	    {"5 - 2 + 1", 2},                                                   // 5 - (2 + 1)
	    {"1 + 2 * 3", 7},         {"2 * 3 + 1", 7},     {"2 < 3 == 1", 0},  // 2 < (3 == 1)
	    {"1 || 0 && 0", 1},       {"(10 - 4) - 3", 3},  {"7.9 % 2.5", 1},  {"5 % 0", 0},
	    {"-7 % 2", -1},           {"2 >= 2", 1},        {"2 <= 1", 0},     {"3 != 3", 0},
	    {"-3 + 1", -2},           {"- . + 4", 4},       {"0 ? 5 : 6", 6},  {"1 ? 5 : 6", 5},
	    {"1 ? 2 : 0 ? 3 : 4", 2}, {"0 ? 2 : 1 + 1", 2},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.expr);
		EXPECT_FLOAT_EQ(Value(std::string("float v ") + c.expr), c.value);
	}
}

TEST_F(ExpressionTest, TimeIsRegisterZeroInAnyCase) {
	EXPECT_FLOAT_EQ(Value("float v time", 250), 250);
	EXPECT_FLOAT_EQ(Value("float v TiMe * 2", 250), 500);
	// without ":" the false branch is the time, and the token after the true branch is eaten
	kuUserInterfaceLocal* gui = Gui("float v 0 ? 5 eaten float w 3");
	gui->SetTime(77);
	gui->GetDesktop()->EvalRegs(-1, true);
	// 77 differs from both 5 and 3, so it can only have come from the time; w holding 3 shows that
	// parsing went on right after the eaten token.
	EXPECT_FLOAT_EQ(static_cast<kuWinFloat*>(gui->GetDesktop()->GetWinVarByName("v"))->value, 77);
	EXPECT_FLOAT_EQ(static_cast<kuWinFloat*>(gui->GetDesktop()->GetWinVarByName("w"))->value, 3);
}

TEST_F(ExpressionTest, ATemporaryNeverTakesTheTimeRegister) {
	// the first register of this window is the result of a variable term
	EXPECT_FLOAT_EQ(Value("float v textscale + time", 1000), 1000);
	// The sum above came to the time alone, so textscale added 0. The same body is loaded again to
	// look at its first operation, where 1 is the first register number after the time's 0.
	kuUserInterfaceLocal* gui = Gui("float v textscale + time");
	EXPECT_EQ(gui->GetDesktop()->expressionOps[0].c, 1);
}

TEST_F(ExpressionTest, ConstantsAreSharedAndTemporariesAreNot) {
	kuUserInterfaceLocal* gui = Gui("float a 2 + 2 float b 2");
	const kuWindow* d = gui->GetDesktop();
	// register 0, the constant 2, the sum's temporary; b's 2 reuses the constant
	EXPECT_EQ(d->expressionRegisters.Num(), 3);
	// a constant equal to a temporary's 0 gets its own register
	gui = Gui("float a 1 + 1 float b 0");
	// Register 0, the constant 1, the sum's temporary and the constant 0 make 4. Had b shared the
	// temporary, it would read 2 after evaluation.
	EXPECT_EQ(gui->GetDesktop()->expressionRegisters.Num(), 4);
}

TEST_F(ExpressionTest, TermsReadTablesAndVariables) {
	const kuDeclTable* table = static_cast<const kuDeclTable*>(declManager->FindType(DECL_TABLE, "gui_ramp", false));
	ASSERT_NE(table, nullptr);
	// The expected values come from the table's own lookup, so the test holds whatever the table
	// contains.
	EXPECT_FLOAT_EQ(Value("float v gui_ramp[0.5]"), table->TableLookup(0.5f));
	EXPECT_FLOAT_EQ(Value("float v gui_ramp[time / 1000]", 250), table->TableLookup(0.25f));
	// The four components differ, so the value read tells which one was taken.
	const std::string child = "windowDef a { rect 0, 0, 1, 1 forecolor 0.5, 1.5, 2.5, 3.5 textscale 2.5 } ";
	EXPECT_FLOAT_EQ(Value(child + "float v \"a::forecolor\"[2]"), 2.5f);
	// a vec4 without brackets reads the component the time register names while it holds 0 to 3
	EXPECT_FLOAT_EQ(Value(child + "float v \"a::forecolor\"", 0), 0.5f);
	EXPECT_FLOAT_EQ(Value(child + "float v \"a::forecolor\"", 2), 2.5f);
	// 9 is no component number, so the first component is read.
	EXPECT_FLOAT_EQ(Value(child + "float v \"a::forecolor\"", 9), 0.5f);
	EXPECT_FLOAT_EQ(Value(child + "float v \"a::text\" + 1"), 1);  // an empty text reads 0
	// a name of this window's own is stored into its variable, which leaves its expression
	kuUserInterfaceLocal* own = Gui("float f 2.5 float v f + 1");
	own->GetDesktop()->EvalRegs(-1, true);
	// f adds 0 and not its 2.5, so v is 1 rather than 3.5.
	EXPECT_FLOAT_EQ(static_cast<kuWinFloat*>(own->GetDesktop()->GetWinVarByName("v"))->value, 1);
	EXPECT_FALSE(own->GetDesktop()->registers.FindReg("f")->active);
	// a name that appears later is looked up once the GUI is parsed
	EXPECT_FLOAT_EQ(Value("float v \"b::textscale\" + 1 windowDef b { rect 0, 0, 1, 1 textscale 4 }"), 5);
	kuUserInterfaceLocal* gui = Gui("float v \"gui::hp\" * 2");
	gui->SetStateString("hp", "21");
	// The state changed after loading, so the bound variables must fetch it before the evaluation;
	// the string "21" then counts as a number and gives 42.
	for (kuWinVar* var : gui->GetDesktop()->updateVars) {
		var->Update();
	}
	gui->GetDesktop()->EvalRegs(-1, true);
	EXPECT_FLOAT_EQ(static_cast<kuWinFloat*>(gui->GetDesktop()->GetWinVarByName("v"))->value, 42);
}

TEST_F(ExpressionTest, BadTermsAndDivisionsWarn) {
	// A bad term counts as 0, which makes rect + 1 come to 1, while a division by zero keeps its
	// dividend, 10. The last warning text stops at guis/e because the file number depends on the
	// loads before it.
	struct case_t {
		const char* body;
		const char* warning;
		float value;
	} const cases[] = {
	    {"float v - x", "Bad negative number 'x'", 0},
	    {"float v rect + 1", "Var expression not vec4, float or int 'rect'", 1},
	    {"float v 10 / 0", "Divide by zero in window 'Desktop' in guis/e", 10},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.body);
		// Without this, a warning from the previous case could satisfy the check.
		testCommon.Clear();
		const float v = Value(c.body);
		EXPECT_TRUE(Warned(c.warning));
		EXPECT_FLOAT_EQ(v, c.value);
	}
}

TEST_F(ExpressionTest, EvalRegsReusesTheLastEvaluationUnlessForced) {
	kuUserInterfaceLocal* gui = Gui("float v 1 / 0");
	kuUserInterfaceLocal* other = Gui("float v 2");
	// Makes the last evaluation another window's, so the first unforced call on gui has to run its
	// expression.
	other->GetDesktop()->EvalRegs(-1, true);
	testCommon.Clear();
	kuWindow* d = gui->GetDesktop();
	d->EvalRegs(1, false);
	d->EvalRegs(1, false);
	// The division warns once per real evaluation: one for the two unforced calls, then one for
	// each forced call, 3 in all.
	EXPECT_EQ(Warnings("Divide by zero"), 1);
	d->EvalRegs(1, true);
	d->EvalRegs(1, true);
	EXPECT_EQ(Warnings("Divide by zero"), 3);
}

TEST_F(ExpressionTest, ANewWindowWhereAnOldOneWasReadsItsOwnValues) {
	kuUserInterfaceLocal* gui = Gui("");
	// Both windows are built in the same storage and so share one address. Placement new leaves
	// the destructor calls to the test.
	alignas(kuWindow) unsigned char storage[sizeof(kuWindow)];
	kuWindow* first = new (storage) kuWindow(gui);
	const int r1 = first->ExpressionConstant(3);
	EXPECT_FLOAT_EQ(first->EvalRegs(r1, true), 3);
	first->~kuWindow();
	kuWindow* second = new (storage) kuWindow(gui);
	const int r2 = second->ExpressionConstant(7);
	ASSERT_EQ(r1, r2);
	// Window address and register number both match the evaluation just made, so reuse judged by
	// these alone would return 3.
	EXPECT_FLOAT_EQ(second->EvalRegs(r2, false), 7);
	second->~kuWindow();
}

TEST_F(ExpressionTest, BoundOrScriptSetVariablesLeaveTheirExpression) {
	kuUserInterfaceLocal* gui = Gui("float a 1 + 1 float b 2 + 2 float c 3 + 3");
	kuWindow* d = gui->GetDesktop();
	kuWinFloat* a = static_cast<kuWinFloat*>(d->GetWinVarByName("a"));
	kuWinFloat* b = static_cast<kuWinFloat*>(d->GetWinVarByName("b"));
	kuWinFloat* c = static_cast<kuWinFloat*>(d->GetWinVarByName("c"));
	// Three ways to detach a variable: binding it to a state key, turning its evaluation off, and
	// disabling its register by a name in another case.
	a->SetGuiInfo(&gui->State(), "a");
	b->SetEval(false);
	d->DisableRegister("C");
	// None of the expressions gives -1 (they give 2, 4 and 6), so a variable still written by its
	// register would show.
	a->value = b->value = c->value = -1;
	d->EvalRegs(-1, true);
	EXPECT_FLOAT_EQ(a->value, -1);
	EXPECT_FLOAT_EQ(b->value, -1);
	EXPECT_FLOAT_EQ(c->value, -1);
}

TEST_F(ExpressionTest, LimitsWarnAndFallBack) {
	kuUserInterfaceLocal* gui = Gui("");
	kuWindow w(gui);
	// Register 0 is already the time, so the constant i lands in register i and the loop fills the
	// table exactly.
	for (int i = 1; i < kuWindow::MAX_EXPRESSION_REGISTERS; i++) {
		ASSERT_EQ(w.ExpressionConstant((float)i), i);
	}
	testCommon.Clear();
	// A full table gives register 0 instead of an index past the end. 5000 must not be among the
	// constants made above.
	EXPECT_EQ(w.ExpressionConstant(5000), 0);
	EXPECT_EQ(w.ExpressionTemporary(), 0);
	EXPECT_TRUE(Warned("expressionConstant: gui guis/e0.gui hit MAX_EXPRESSION_REGISTERS"));
	EXPECT_TRUE(Warned("expressionTemporary: gui guis/e0.gui hit MAX_EXPRESSION_REGISTERS"));
	EXPECT_EQ(w.ExpressionConstant(17), 17);  // an existing constant is still found
	for (int i = 0; i < kuWindow::MAX_EXPRESSION_OPS; i++) {
		w.ExpressionOp();
	}
	// With the table full, the first operation is handed out again, so the caller still gets a
	// valid one to write to.
	EXPECT_EQ(w.ExpressionOp(), &w.expressionOps[0]);
	EXPECT_TRUE(Warned("expressionOp: gui guis/e0.gui hit MAX_EXPRESSION_OPS"));
}

// ----- records -----

std::string Record(const kuRegisterList& list) {
	kuFile_Memory f("save");
	list.WriteToSaveGame(&f);
	// The length is passed along because a binary record may contain zero bytes.
	return std::string(f.GetDataPtr(), f.Length());
}

bool Read(kuRegisterList& list, const std::string& bytes) {
	kuFile_Memory f("save", bytes.data(), (int)bytes.size());
	return list.ReadFromSaveGame(&f);
}

TEST_F(ExpressionTest, RegisterRecordsRestoreValuesOfTheSameDescription) {
	const char* body = "float v time * 2 definevec4 c 1, 2, 3, 4 rect 0, 0, 10, 10";
	kuUserInterfaceLocal* gui = Gui(body);
	kuUserInterfaceLocal* same = Gui(body);
	kuUserInterfaceLocal* other = Gui("float v time * 3 definevec4 c 1, 2, 3, 4");
	kuWindow* d = gui->GetDesktop();
	// 99 is not what the expression gives at time 0, so finding it in the other GUI proves that it
	// came from the record.
	static_cast<kuWinFloat*>(d->GetWinVarByName("v"))->value = 99;
	d->DisableRegister("rect");
	const std::string bytes = Record(d->registers);
	kuWindow* s = same->GetDesktop();
	ASSERT_TRUE(Read(s->registers, bytes));
	EXPECT_FLOAT_EQ(static_cast<kuWinFloat*>(s->GetWinVarByName("v"))->value, 99);
	EXPECT_FALSE(s->registers.FindReg("rect")->active);
	// another description's registers, a damaged type or index, a short record: refused, never fatal
	EXPECT_FALSE(Read(other->GetDesktop()->registers, bytes));
	std::string patched = bytes;
	patched[4 + 1] = 9;  // the first register's type
	EXPECT_FALSE(Read(s->registers, patched));
	patched = bytes;
	// One flipped bit makes the index differ from the one this description compiles to.
	patched[4 + 1 + 2 + 4] ^= 0x10;  // its first index
	EXPECT_FALSE(Read(s->registers, patched));
	// Tries each shorter length, from an empty record to one byte missing.
	for (size_t n = 0; n < bytes.size(); n++) {
		EXPECT_FALSE(Read(s->registers, bytes.substr(0, n))) << n;
	}
	EXPECT_TRUE(testCommon.fatalErrors.empty());
}

TEST_F(ExpressionTest, RegisterDemoRecordsReplaceTheList) {
	kuUserInterfaceLocal* gui = Gui("float v time * 2 definevec4 c 1, 2, 3, 4");
	const kuRegisterList& from = gui->GetDesktop()->registers;
	{
		// The scope ends the writer before the same file is opened for reading.
		kuDemoFile out;
		ASSERT_TRUE(out.OpenForWriting("registers.demo"));
		from.WriteToDemoFile(&out);
		out.Close();
	}
	kuDemoFile in;
	ASSERT_TRUE(in.OpenForReading("registers.demo"));
	kuRegisterList to;
	ASSERT_TRUE(to.ReadFromDemoFile(&in));
	ASSERT_EQ(to.Num(), from.Num());
	for (int i = 0; i < to.Num(); i++) {
		EXPECT_STREQ(to[i]->name.c_str(), from[i]->name.c_str());
		EXPECT_EQ(to[i]->type, from[i]->type);
		EXPECT_EQ(to[i]->count, from[i]->count);
		// The record carries names and types but ties no register to a window's variable.
		EXPECT_EQ(to[i]->var, nullptr);
	}
	EXPECT_NE(to.FindReg("V"), nullptr);
	// the end of the stream is a failed read, not a register
	EXPECT_FALSE(to.ReadFromDemoFile(&in));
}

}  // namespace

namespace {

// Every allocation of the expression compiler, its registers and their records failing in turn.
TEST_F(ExpressionTest, CompilerAndRecordsSurviveEveryFailedAllocation) {
	const std::string body =
	    "windowDef a { rect 0, 0, 1, 1 forecolor 0.5, 1.5, 2.5, 3.5 } "
	    "float v (1 + 2) * 3 - 4 / 2 % 3 float w 0 ? 1 : 2 + 3 float x gui_ramp[time / 100] "
	    "float y \"a::forecolor\"[2] + \"gui::hp\" + later definevec4 c 1, 2, 3, 4 float later 2 "
	    "onAction { if (time > 1 && 2 < 9 || \"gui::hp\" == 0) { set \"cmd\" \"go\" ; } }";
	Put("guis/sweep.gui", "windowDef Desktop { " + body + " }");
	const int runs = kuTestSweepAllocationFailures([&]() {
		// Drops the loaded GUIs, so each run parses the file again instead of finding the earlier
		// result.
		uiManager->Shutdown();
		kuUserInterfaceLocal* gui = static_cast<kuUserInterfaceLocal*>(uiManager->FindGui("guis/sweep.gui", true));
		if (gui == nullptr || gui->GetDesktop() == nullptr) {
			return false;
		}
		kuWindow* d = gui->GetDesktop();
		kuWinFloat* w = dynamic_cast<kuWinFloat*>(d->GetWinVarByName("w"));
		// later is the last variable declared, so its register shows that parsing got that far.
		if (w == nullptr || d->registers.FindReg("later") == nullptr) {
			return false;
		}
		d->EvalRegs(-1, true);
		// 0 ? 1 : 2 + 3 takes the whole sum as its false branch, hence 5. Returning false marks a
		// run that did not complete.
		if (w->value != 5) {
			return false;
		}
		kuFile_Memory f("save");
		d->registers.WriteToSaveGame(&f);
		kuFile_Memory in("save", static_cast<const char*>(f.GetDataPtr()), f.Length());
		return d->registers.ReadFromSaveGame(&in);
	});
	// A low count would mean that the sweep had hardly reached the code.
	EXPECT_GT(runs, 10);
}

}  // namespace

namespace {

// A name given again as another kind of variable leaves its register holding that other kind; the
// register must not read the variable as the kind it was made for.
TEST_F(ExpressionTest, ARegisterNamedAgainAsAnotherKindTransfersNothingWrong) {
	// The pairs mix a rectangle, a vec4 and a bool with a float, the first pair in both orders. No
	// value is compared: the test is that loading and both evaluations get through.
	for (const char* body : {"rect 1, 2, 3, 4 float rect 5 + time", "float rect 5 rect 1, 2, 3, 4",
	                         "definevec4 textscale 1, 2, 3, 4 textscale 2", "visible 1 float visible time"}) {
		SCOPED_TRACE(body);
		kuUserInterfaceLocal* gui = Gui(body);
		ASSERT_NE(gui, nullptr);
		gui->SetTime(7);
		gui->GetDesktop()->EvalRegs(-1, true);
		gui->GetDesktop()->EvalRegs(1, false);
	}
}

}  // namespace
