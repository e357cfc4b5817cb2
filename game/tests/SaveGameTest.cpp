// Save-game files: exact bytes of the string table and the scalar encodings,
// round trips of every typed operation and record, object graphs and save
// chains, the reader's failures and clean-up, file limits, the event queues.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cm/CollisionModel.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/UsercmdGen.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/File.h"
#include "game/Class.h"
#include "game/Entity.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/physics/Clip.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/SaveFiles.h"
#include "kulib/Dict.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/geometry/Winding.h"
#include "kulib/math/Angles.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"
#include "renderer/world/RenderWorld.h"
#include "sound/sound.h"
#include "tests/support/TestCommon.h"
#include "ui/UserInterface.h"

namespace {

// ---- test classes: a graph of objects and a chain with an inherited Save ----

std::vector<std::string> chainLog;

// Writes an integer and then an object reference, and Restore reads them back in the same order,
// since the state file carries no field names to match them by. Both methods log their own name,
// so a test can count the calls and see their order.
class SaveNode : public kuClass {
public:
	CLASS_PROTOTYPE(SaveNode);
	int value = 0;
	kuClass* next = nullptr;
	void Save(kuSaveGame* savefile) const {
		chainLog.push_back("SaveNode::Save");
		savefile->WriteInt(value);
		savefile->WriteObject(next);
	}
	void Restore(kuRestoreGame* savefile) {
		chainLog.push_back("SaveNode::Restore");
		savefile->ReadInt(value);
		savefile->ReadObject(next);
	}
};
// Registers the class under its name. The tests create it with CreateInstance("SaveNode"), and the
// hand-packed files name it by the same text, so renaming the class means changing those strings
// and their offsets too.
CLASS_DECLARATION(kuClass, SaveNode)
END_CLASS

// Inherits SaveNode's Save and Restore unchanged.
class PlainNode : public SaveNode {
public:
	CLASS_PROTOTYPE(PlainNode);
};
// PlainNode adds no Save of its own, so its Save is the very function its superclass has. The save
// must still run that function once for a PlainNode, not once per class level, and the object
// graph test counts this.
CLASS_DECLARATION(SaveNode, PlainNode)
END_CLASS

class NamedNode : public PlainNode {
public:
	CLASS_PROTOTYPE(NamedNode);
	kuStr label;
	// Writes only the label and doesn't call SaveNode::Save. The save walks the class chain from
	// the base down, so value and next are already in the file by now; a call to the base here
	// would write them twice and shift everything after them.
	void Save(kuSaveGame* savefile) const {
		chainLog.push_back("NamedNode::Save");
		savefile->WriteString(label.c_str());
	}
	void Restore(kuRestoreGame* savefile) {
		chainLog.push_back("NamedNode::Restore");
		savefile->ReadString(label);
	}
};
CLASS_DECLARATION(PlainNode, NamedNode)
END_CLASS

int presented = 0;

class SaveEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(SaveEntity);
	// Counts the calls instead of presenting anything, so a test can tell when in a load entities
	// are presented and how often.
	void Present() override { presented++; }
};
CLASS_DECLARATION(kuEntity, SaveEntity)
END_CLASS

std::vector<std::string> handled;

std::string Fmt(const char* fmt, ...) KU_PRINTF(1, 2);
// Formats into a fixed buffer, so text beyond 511 characters is cut. The longest text logged here
// carries a 200-character string and fits.
std::string Fmt(const char* fmt, ...) {
	char text[512];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	return text;
}

// The letters stand for the six parameters of Event_All in order: entity, integer, float, string,
// vector and trace. Change one side and the other must follow.
const kuEventDef EV_SaveTestAll("<saveTestAll>", "edfsvt");
const kuEventDef EV_SaveTestNone("<saveTestNone>");

class EventNode : public kuEntity {
public:
	CLASS_PROTOTYPE(EventNode);
	// Logs its arguments as text, so that events run before a save and after a load can be
	// compared as lists of strings. A null entity shows as -1.
	void Event_All(kuEntity* ent, int i, float f, const char* s, const kuVec3& v, trace_s* tr) {
		handled.push_back(
		    Fmt("all %d %d %g %s %g %g %g", ent != nullptr ? ent->entityNumber : -1, i, f, s, v.x, v.y, v.z));
		// A trace adds a second entry to the log and a null trace adds none, so one event leaves
		// either one or two entries. The queue test's expected total depends on this.
		if (tr != nullptr) {
			handled.push_back(Fmt("trace %g %d %d %s", tr->fraction, tr->contact.entityNum, tr->contact.clipModelId,
			                      tr->contact.material != nullptr ? tr->contact.material->GetName() : "-")
			                      .c_str());
		}
	}
	void Event_None() { handled.push_back(Fmt("none %d", entityNumber).c_str()); }
};
CLASS_DECLARATION(kuEntity, EventNode)
EVENT(EV_SaveTestAll, EventNode::Event_All)
EVENT(EV_SaveTestNone, EventNode::Event_None)
END_CLASS

class GameTestCommon : public kuTestCommon {};
GameTestCommon gameCommon;

// Runs during static initialisation, after gameCommon because that is defined above it in the same
// file. Google Test takes ownership of the environment and deletes it, so nothing here does.
const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&gameCommon));

std::vector<unsigned char> Bytes(const kuFile_Memory& file) {
	const unsigned char* p = reinterpret_cast<const unsigned char*>(file.GetDataPtr());
	return std::vector<unsigned char>(p, p + file.Length());
}

// Packs an integer the way the state file holds it, high byte first. The value goes through an
// unsigned type, so a negative one gives its two's complement bytes: -1 becomes ff ff ff ff.
void PutBE(std::vector<unsigned char>& out, int value) {
	const uint32_t v = static_cast<uint32_t>(value);
	out.insert(out.end(), {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
	                       static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)});
}

// Packs one entry of the string file: a four-byte length, low byte first unlike the state file's
// integers, then the text with no terminator. "SaveNode" therefore takes 4 + 8 = 12 bytes, and the
// next entry starts at offset 12.
void PutLEString(std::vector<unsigned char>& out, const std::string& s) {
	const uint32_t n = static_cast<uint32_t>(s.size());
	out.insert(out.end(), {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
	                       static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)});
	out.insert(out.end(), s.begin(), s.end());
}

class SaveGameTest : public testing::Test {
protected:
	void SetUp() override {
		kuEvent::ClearEventList();
		gameCommon.Clear();
		gameLocal.Clear();
		gameLocal.gameState = GAMESTATE_ACTIVE;
		chainLog.clear();
		handled.clear();
		presented = 0;
		// Objects alive before the test starts. The leak checks compare against this count rather
		// than zero, so objects that exist outside the test don't disturb them.
		baseObjects = kuClass::NumObjects();
		kuClipModel::ClearTraceModelCache();
	}
	void TearDown() override {
		// Turns each recorded fatal error into a test failure, so one that no check in the test
		// body looked for still shows.
		for (const std::string& f : gameCommon.fatalErrors) {
			ADD_FAILURE() << f;
		}
		kuEvent::ClearEventList();
		kuClipModel::ClearTraceModelCache();
		gameLocal.Clear();
	}
	int baseObjects = 0;
};

// ---- the writer's bytes ------------------------------------------------------

TEST_F(SaveGameTest, RepeatedStringsAreStoredOnceWithTheirOffsets) {
	SaveFiles files;
	// Offsets follow from the entry sizes: "abc" sits at 0 and takes 7 bytes, "de" sits at 7 and
	// takes 6, so "ABC" lands at 13. The second "abc" reuses offset 0, and the match is
	// case-sensitive. Null and the empty string are both stored as -1 and add nothing to the
	// string file.
	files.Write([](kuSaveGame& save) {
		save.WriteString("abc");
		save.WriteString("de");
		save.WriteString("abc");
		save.WriteString(nullptr);
		save.WriteString("");
		save.WriteString("ABC");
	});
	// each followed by the empty sound-world block (0) and the trace-model count (0)
	const std::vector<unsigned char> state = {0,    0,    0,    0,    0,    0,    0, 7, 0, 0,  0, 0, 0xff, 0xff,
	                                          0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 13, 0, 0, 0,    0};
	// no sound world in this engine core: only the trace-model count follows
	EXPECT_EQ(Bytes(files.state), state);
	const std::vector<unsigned char> strings = {3, 0,   0,   0, 'a', 'b', 'c', 2,   0,   0,
	                                            0, 'd', 'e', 3, 0,   0,   0,   'A', 'B', 'C'};
	EXPECT_EQ(Bytes(files.strings), strings);

	kuRestoreGame restore = files.Reader();
	const char* expected[] = {"abc", "de", "abc", "", "", "ABC"};
	for (const char* text : expected) {
		// Starts with text in it, so that a read of -1 which left the string alone would show.
		// Null and empty both have to come back as the empty string.
		kuStr s = "unchanged";
		restore.ReadString(s);
		EXPECT_STREQ(s.c_str(), text);
	}
}

TEST_F(SaveGameTest, ScalarsAreBigEndianAndRoundTrip) {
	SaveFiles files;
	const kuVec2 v2(1.5f, -2.0f);
	// The negative zero is there for the memcmp below: it equals plain zero under ==, so only a
	// comparison of bytes notices a lost sign bit.
	const kuVec3 v3(3.0f, 4.25f, -0.0f);
	const kuVec4 v4(1, 2, 3, 4);
	kuVec6 v6;
	for (int i = 0; i < 6; i++) {
		v6[i] = static_cast<float>(i) * 0.5f;
	}
	const kuBounds bounds(kuVec3(-1, -2, -3), kuVec3(4, 5, 6));
	kuMat3 mat;
	for (int i = 0; i < 9; i++) {
		mat[i / 3][i % 3] = static_cast<float>(i + 1);
	}
	const kuAngles angles(10, 20, 30);
	// Room for three points but only two added, so the size check below shows that the file holds
	// the points in use and not the capacity.
	kuWinding winding(3);
	winding.AddPoint(kuVec5(kuVec3(1, 2, 3), kuVec2(4, 5)));
	winding.AddPoint(kuVec5(kuVec3(6, 7, 8), kuVec2(9, 10)));
	const unsigned char raw[3] = {0xde, 0xad, 0x01};
	// Bytes above 0x7f, which are negative where char is signed. They have to pass through the
	// string file unchanged.
	const std::string high = "\xe9t\xe9\xff";
	files.Write([&](kuSaveGame& save) {
		save.WriteInt(0x01020304);
		save.WriteShort(-2);
		save.WriteFloat(1.0f);
		save.WriteByte(200);
		save.WriteSignedChar(-5);
		save.WriteBool(true);
		save.WriteJoint(-1);
		save.WriteVec2(v2);
		save.WriteVec3(v3);
		save.WriteVec4(v4);
		save.WriteVec6(v6);
		save.WriteBounds(bounds);
		save.WriteMat3(mat);
		save.WriteAngles(angles);
		save.WriteWinding(winding);
		save.Write(raw, 3);
		save.WriteString(high.c_str());
	});
	const std::vector<unsigned char> bytes = Bytes(files.state);
	// The first six writes: the integer 01 02 03 04, -2 as ff fe, 1.0f as 3f 80 00 00, then 200,
	// -5 as fb, and true as 1. That is 4 + 2 + 4 + 1 + 1 + 1 = 13 bytes, with no padding between
	// them.
	const std::vector<unsigned char> head = {1, 2, 3, 4, 0xff, 0xfe, 0x3f, 0x80, 0, 0, 200, 0xfb, 1};
	ASSERT_GE(bytes.size(), head.size());
	EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 13), head);
	// After the 13 bytes come the joint (4), the vectors (8, 12, 16, 24), bounds (24), matrix (36)
	// and angles (12). The winding takes 4 for its count and 2 points of 5 floats, the raw block 3
	// bytes, the string its 4-byte offset, and the last 4 are the trace-model count added at
	// close.
	EXPECT_EQ(bytes.size(), 13u + 4 + 8 + 12 + 16 + 24 + 24 + 36 + 12 + (4 + 40) + 3 + 4 + 4);

	kuRestoreGame restore = files.Reader();
	int i;
	short s;
	float f;
	unsigned char b;
	signed char c;
	bool flag;
	jointHandle_t joint;
	restore.ReadInt(i);
	restore.ReadShort(s);
	restore.ReadFloat(f);
	restore.ReadByte(b);
	restore.ReadSignedChar(c);
	restore.ReadBool(flag);
	restore.ReadJoint(joint);
	EXPECT_EQ(i, 0x01020304);
	EXPECT_EQ(s, -2);
	EXPECT_EQ(f, 1.0f);
	EXPECT_EQ(b, 200);
	EXPECT_EQ(c, -5);
	EXPECT_TRUE(flag);
	EXPECT_EQ(joint, -1);
	kuVec2 r2;
	kuVec3 r3;
	kuVec4 r4;
	kuVec6 r6;
	kuBounds rb;
	kuMat3 rm;
	kuAngles ra;
	kuWinding rw;
	unsigned char rraw[3];
	kuStr rhigh;
	restore.ReadVec2(r2);
	restore.ReadVec3(r3);
	restore.ReadVec4(r4);
	restore.ReadVec6(r6);
	restore.ReadBounds(rb);
	restore.ReadMat3(rm);
	restore.ReadAngles(ra);
	restore.ReadWinding(rw);
	restore.Read(rraw, 3);
	restore.ReadString(rhigh);
	EXPECT_EQ(memcmp(&r2, &v2, sizeof(r2)), 0);
	EXPECT_EQ(memcmp(&r3, &v3, sizeof(r3)), 0);
	EXPECT_EQ(memcmp(&r4, &v4, sizeof(r4)), 0);
	EXPECT_EQ(memcmp(&r6, &v6, sizeof(r6)), 0);
	EXPECT_EQ(memcmp(&rb, &bounds, sizeof(rb)), 0);
	EXPECT_EQ(memcmp(&rm, &mat, sizeof(rm)), 0);
	EXPECT_EQ(memcmp(&ra, &angles, sizeof(ra)), 0);
	ASSERT_EQ(rw.GetNumPoints(), 2);
	EXPECT_EQ(rw[1][4], 10.0f);
	EXPECT_EQ(memcmp(rraw, raw, 3), 0);
	EXPECT_EQ(high, rhigh.c_str());
}

TEST_F(SaveGameTest, DictionariesNullEmptyAndFull) {
	kuDict dict;
	dict.Set("classname", "light");
	dict.Set("name", "light_1");
	dict.Set("empty", "");
	kuDict empty;
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteDict(&dict);
		save.WriteDict(nullptr);
		save.WriteDict(&empty);
	});
	kuRestoreGame restore = files.Reader();
	kuDict out;
	// A key that isn't in the saved dictionary. Three pairs after the read, not four, prove that
	// ReadDict clears the target before filling it.
	out.Set("stale", "1");
	restore.ReadDict(&out);
	ASSERT_EQ(out.GetNumKeyVals(), 3);
	EXPECT_STREQ(out.GetKeyVal(1)->GetValue().c_str(), "light_1");
	EXPECT_STREQ(out.GetKeyVal(2)->GetValue().c_str(), "");
	restore.ReadDict(&out);  // -1 keeps it
	EXPECT_EQ(out.GetNumKeyVals(), 3);
	restore.ReadDict(&out);  // 0 empties it
	EXPECT_EQ(out.GetNumKeyVals(), 0);
}

// ---- objects -----------------------------------------------------------------

TEST_F(SaveGameTest, ObjectGraphsRoundTripAndEachSaveRunsOnce) {
	SaveNode* a = static_cast<SaveNode*>(kuClass::CreateInstance("SaveNode"));
	PlainNode* b = static_cast<PlainNode*>(kuClass::CreateInstance("PlainNode"));
	NamedNode* c = static_cast<NamedNode*>(kuClass::CreateInstance("NamedNode"));
	// Written below without ever being added to the save. WriteObject answers with a message
	// rather than an error, and the reference reads back as null.
	SaveNode unregistered;
	// The three objects form a ring, a to b to c and back to a. No creation order would let each
	// reference point at an object already restored, so the load has to create all of them before
	// it reads any fields.
	a->value = 1;
	a->next = b;
	b->value = 2;
	b->next = c;
	c->value = 3;
	c->next = a;
	c->label = "third";
	// Turned on so that the message about the unregistered object reaches the prints searched
	// below. The variable is global, so it is set back to 0 for the tests that follow.
	cvarSystem->SetCVarInteger("developer", 1);
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.AddObject(a);
		save.AddObject(b);
		// Adding b again must not register it twice; otherwise its Save would run twice and the
		// load would create four objects.
		save.AddObject(b);
		save.AddObject(c);
		save.WriteObjectList();
		save.WriteObject(nullptr);
		save.WriteObject(&unregistered);
		save.WriteObject(c);
	});
	// One SaveNode::Save for each of the three objects, including the PlainNode that inherits it,
	// then NamedNode::Save for c alone. The base part comes before the derived part, and objects
	// come in the order they were added.
	EXPECT_EQ(chainLog,
	          (std::vector<std::string>{"SaveNode::Save", "SaveNode::Save", "SaveNode::Save", "NamedNode::Save"}));
	EXPECT_NE(gameCommon.prints.find("kuSaveGame::WriteObject - WriteObject FindIndex failed\n"), std::string::npos);
	cvarSystem->SetCVarInteger("developer", 0);
	delete a;
	delete b;
	delete c;
	// The object on the stack is still alive here, yet the expected count doesn't include it.
	ASSERT_EQ(kuClass::NumObjects(), baseObjects);

	chainLog.clear();
	kuRestoreGame restore = files.Reader();
	// Loading goes in three steps: create blank objects from the class list, read the data written
	// after that list, then restore each object's fields. The fields were written at close, behind
	// everything else, so RestoreObjects has to come last.
	restore.CreateObjects();
	EXPECT_EQ(kuClass::NumObjects(), baseObjects + 3);
	kuClass* refs[3];
	for (kuClass*& ref : refs) {
		restore.ReadObject(ref);
	}
	EXPECT_EQ(refs[0], nullptr);
	EXPECT_EQ(refs[1], nullptr);
	ASSERT_NE(refs[2], nullptr);
	restore.RestoreObjects();
	EXPECT_EQ(chainLog, (std::vector<std::string>{"SaveNode::Restore", "SaveNode::Restore", "SaveNode::Restore",
	                                              "NamedNode::Restore"}));
	NamedNode* rc = static_cast<NamedNode*>(refs[2]);
	ASSERT_TRUE(rc->IsType(NamedNode::Type));
	EXPECT_STREQ(rc->label.c_str(), "third");
	EXPECT_EQ(rc->value, 3);
	SaveNode* ra = static_cast<SaveNode*>(rc->next);
	ASSERT_TRUE(ra != nullptr && ra->IsType(SaveNode::Type));
	EXPECT_EQ(ra->value, 1);
	SaveNode* rb = static_cast<SaveNode*>(ra->next);
	EXPECT_TRUE(rb->IsType(PlainNode::Type));
	// Following next from c through a and b has to lead back to the same c, not to a second copy
	// of it.
	EXPECT_EQ(rb->next, rc);
	delete ra;
	delete rb;
	delete rc;
}

TEST_F(SaveGameTest, RestoredEntitiesArePresentedOnce) {
	kuEntity* e1 = static_cast<kuEntity*>(kuClass::CreateInstance("SaveEntity"));
	kuEntity* e2 = static_cast<kuEntity*>(kuClass::CreateInstance("SaveEntity"));
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.AddObject(e1);
		save.AddObject(e2);
		save.WriteObjectList();
	});
	delete e1;
	delete e2;
	kuRestoreGame restore = files.Reader();
	restore.CreateObjects();
	// Entities exist at this point but their fields are still unread, so none may be presented
	// yet.
	EXPECT_EQ(presented, 0);
	restore.RestoreObjects();
	EXPECT_EQ(presented, 2);
	restore.DeleteObjects();
	EXPECT_EQ(kuClass::NumObjects(), baseObjects);
}

// Hand-packed state files: each failure prints its message and leaves no object of the load.
TEST_F(SaveGameTest, DamagedFilesFailCleanly) {
	// The two entries take 12 and 15 bytes, 27 in all. Offset 20 falls within the second text,
	// where the four bytes "chCl" read as a length reach far past the end. Offset 24 leaves 3
	// bytes, too few for a length.
	std::vector<unsigned char> strings;
	PutLEString(strings, "SaveNode");     // offset 0
	PutLEString(strings, "NoSuchClass");  // offset 12
	struct failure_t {
		const char* what;
		std::vector<int> ints;
		const char* error;
	};
	// The integers are consumed in the order of the reads below: object count, one name offset per
	// object, two object references, dictionary count, winding count. In {2, 0, 0, 3} two objects
	// exist, so reference 3 is one too many; in the dictionary case two null references come
	// before the count of 1000.
	const failure_t cases[] = {
	    {"unknown class", {2, 0, 12}, "kuRestoreGame::CreateObjects: Unknown class 'NoSuchClass'"},
	    {"index n + 1", {2, 0, 0, 3}, "kuRestoreGame::ReadObject: invalid object index"},
	    {"index -1", {2, 0, 0, -1}, "kuRestoreGame::ReadObject: invalid object index"},
	    {"object count past the file", {0x10000000, 0}, "kuRestoreGame: bad object count 268435456"},
	    {"negative object count", {-5}, "kuRestoreGame: bad object count -5"},
	    {"string offset past the string file", {1, 20}, "kuRestoreGame::ReadString: bad string offset 20"},
	    {"string offset into the last length", {1, 24}, "kuRestoreGame::ReadString: bad string offset 24"},
	    {"cut short", {1, 0}, "kuRestoreGame: the state file ends early"},
	    {"dictionary count past the file", {2, 0, 0, 0, 0, 1000}, "kuRestoreGame: bad dictionary pair count 1000"},
	    {"winding count past the file", {2, 0, 0, 0, 0, 0, 99}, "kuRestoreGame: bad winding point count 99"},
	};
	for (const failure_t& c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<unsigned char> state;
		for (int v : c.ints) {
			PutBE(state, v);
		}
		SaveFiles files;
		files.SetState(state);
		files.SetStrings(strings);
		kuRestoreGame restore = files.Reader();
		const std::string error = Error([&] {
			restore.CreateObjects();
			kuClass* obj;
			restore.ReadObject(obj);  // index 0 is always fine
			restore.ReadObject(obj);
			kuDict dict;
			restore.ReadDict(&dict);
			kuWinding w;
			restore.ReadWinding(w);
		});
		EXPECT_EQ(error, c.error);
		// The reader is still in scope here, so its objects must have been deleted when the load
		// failed and not by its destructor.
		EXPECT_EQ(kuClass::NumObjects(), baseObjects);
	}
}

// No GUI, or no state for it, fails the load: its state block cannot be skipped.
// A GUI manager that has no GUIs.
class NoGuis : public kuUserInterfaceManager {
public:
	void Init() override {}
	void Shutdown() override {}
	void Touch(const char*) override {}
	void WritePrecacheCommands(kuFile*) override {}
	void SetDrawingDC() override {}
	void SetSize(float, float) override {}
	void BeginLevelLoad() override {}
	void EndLevelLoad(const char*) override {}
	void Preload(const char*) override {}
	void Reload(bool) override {}
	void ListGuis() const override {}
	bool CheckGui(const char*) const override { return false; }
	// Alloc, FindGui and FindDemoGui return null, so no lookup through this manager gives a GUI.
	kuUserInterface* Alloc() const override { return nullptr; }
	void DeAlloc(kuUserInterface*) override {}
	kuUserInterface* FindGui(const char*, bool, bool, bool) override { return nullptr; }
	kuUserInterface* FindDemoGui(const char*) override { return nullptr; }
	kuListGUI* AllocListGUI() const override { return nullptr; }
	void FreeListGUI(kuListGUI*) override {}
};

TEST_F(SaveGameTest, GuisThatCannotBeRestoredFailTheLoad) {
	NoGuis noGuis;
	kuUserInterfaceManager* const realManager = uiManager;
	// uiManager is a global and now points at an object on this test's stack. It has to be put
	// back before the test ends, or later code would use a dead object.
	uiManager = &noGuis;
	std::vector<unsigned char> strings;
	PutLEString(strings, "SaveNode");
	PutLEString(strings, "guis/nosuchgui.gui");  // offset 12
	std::vector<unsigned char> state;
	PutBE(state, 1);
	PutBE(state, 0);
	PutBE(state, -1);  // no GUI: these 4 bytes only
	PutBE(state, 12);
	state.push_back(0);
	SaveFiles files;
	files.SetState(state);
	files.SetStrings(strings);
	kuRestoreGame restore = files.Reader();
	restore.CreateObjects();
	// Any non-null pointer will do, and it is never followed. It shows that reading -1 stores null
	// instead of leaving the variable alone.
	kuUserInterface* gui = reinterpret_cast<kuUserInterface*>(&restore);
	restore.ReadUserInterface(gui);
	EXPECT_EQ(gui, nullptr);
	EXPECT_EQ(Error([&] { restore.ReadUserInterface(gui); }),
	          "kuSaveGame::ReadUserInterface: ui failed to read properly\n");
	EXPECT_EQ(kuClass::NumObjects(), baseObjects);
	uiManager = realManager;
}

// A string entry whose stored length runs past the string file is refused, never read short.
TEST_F(SaveGameTest, StringLengthsAreBoundByTheStringFile) {
	std::vector<unsigned char> strings;
	PutLEString(strings, "abc");
	// Raises the low byte of the stored length from 3 to 4. The entry then asks for 4 + 4 = 8
	// bytes of a 7-byte file, the smallest possible overrun.
	strings[0] = 4;
	std::vector<unsigned char> state;
	PutBE(state, 0);
	SaveFiles files;
	files.SetState(state);
	files.SetStrings(strings);
	kuRestoreGame restore = files.Reader();
	kuStr s;
	EXPECT_EQ(Error([&] { restore.ReadString(s); }), "kuRestoreGame::ReadString: bad string offset 0");
}

// ---- limits and write failures -----------------------------------------------

// A file that takes only so many bytes.
class ShortFile : public kuFile_Memory {
public:
	explicit ShortFile(int room) : kuFile_Memory("short"), room(room) {}
	// Accepts what still fits and returns that smaller count, as a full disk would. Once room
	// reaches 0 every further write stores nothing and returns the count for an empty write.
	int Write(const void* buffer, int len) override {
		const int n = std::min(len, room);
		room -= n;
		return kuFile_Memory::Write(buffer, n);
	}

private:
	int room;
};

TEST_F(SaveGameTest, FilesAtTheirLimitsPassAndOneByteMoreFails) {
	const int fixed = 4;  // the trace-model count written at close
	struct limit_t {
		int stateBytes;
		int stringBytes;
		bool ok;
	};
	// The pairs sit exactly at a limit and one byte past it. The string cases keep the state file
	// at 8 bytes, a 4-byte string offset and the 4-byte closing count, so only the string file can
	// overflow there.
	const limit_t cases[] = {
	    {SAVEGAME_MAX_STATE_BYTES, 0, true},
	    {SAVEGAME_MAX_STATE_BYTES + 1, 0, false},
	    {8, SAVEGAME_MAX_STRING_BYTES, true},
	    {8, SAVEGAME_MAX_STRING_BYTES + 1, false},
	};
	for (const limit_t& c : cases) {
		SCOPED_TRACE(c.stateBytes + c.stringBytes);
		kuFile_Memory state("state");
		kuFile_Memory strings("strings");
		const std::vector<unsigned char> filler(SAVEGAME_MAX_STATE_BYTES, 'x');
		// The length prefix takes 4 bytes of the string file, so the text is 4 shorter than the
		// size wanted.
		const std::string text(static_cast<size_t>(c.stringBytes > 0 ? c.stringBytes - 4 : 0), 'y');
		const std::string error = Error([&] {
			kuSaveGame save(&state, &strings, SAVEGAME_VERSION);
			// What Close adds is taken off first, so the finished file has exactly stateBytes. In
			// the failing state case the filler itself still fits the limit, and the closing count
			// carries the total one byte over; the limit therefore has to cover what Close writes
			// as well.
			int bytes = c.stateBytes - fixed;
			if (c.stringBytes > 0) {
				save.WriteString(text.c_str());
				bytes -= 4;
			}
			save.Write(filler.data(), bytes);
			save.Close();
		});
		EXPECT_EQ(error, c.ok ? "<no error>" : "OVERFLOWED SAVE GAME FILE BUFFER");
		// Too large a save is an ordinary error that the game survives, not a fatal one.
		EXPECT_TRUE(gameCommon.fatalErrors.empty());
	}
}

TEST_F(SaveGameTest, FailedWritesAbandonTheSave) {
	// Five integers need 20 bytes and there is room for 10: two fit whole, the third loses half
	// and the rest are dropped. The error expected is the one Close gives, so a short write in the
	// middle must be remembered until then.
	ShortFile state(10);
	kuFile_Memory strings("strings");
	const std::string error = Error([&] {
		kuSaveGame save(&state, &strings, SAVEGAME_VERSION);
		for (int i = 0; i < 5; i++) {
			save.WriteInt(i);
		}
		save.Close();
	});
	EXPECT_EQ(error, "kuSaveGame::Close: writing the save game failed");

	// The string file can fail on its own: the text is 15 characters, so its entry needs 19 bytes
	// where 6 fit, while the state file takes everything.
	ShortFile shortStrings(6);
	kuFile_Memory state2("state");
	EXPECT_EQ(Error([&] {
		          kuSaveGame save(&state2, &shortStrings, SAVEGAME_VERSION);
		          save.WriteString("longer than six");
		          save.Close();
	          }),
	          "kuSaveGame::Close: writing the save game failed");
}

// ---- records of engine structures --------------------------------------------

TEST_F(SaveGameTest, RecordsRoundTripWithTheirSizes) {
	renderEntity_s ent;
	// The structures are zeroed before their fields are set because most are compared with memcmp
	// later, which also looks at padding bytes. The targets of those reads are zeroed for the same
	// reason.
	memset(&ent, 0, sizeof(ent));
	ent.hModel = renderModelManager->FindModel("models/box.lwo");
	ent.entityNumber = 17;
	ent.bounds = kuBounds(kuVec3(-1, -1, -1), kuVec3(1, 1, 1));
	ent.origin.Set(1, 2, 3);
	ent.axis = mat3_identity;
	ent.customMaterial = declManager->FindMaterial("textures/test/one", true);
	ent.materialParms[11] = 0.5f;
	ent.weaponDepthRange = true;
	ent.xraySkinIndex = 2;
	renderEntity_s emptyEnt;
	memset(&emptyEnt, 0, sizeof(emptyEnt));

	renderLight_s light;
	memset(&light, 0, sizeof(light));
	light.axis = mat3_identity;
	light.isPointLight = true;
	light.pointRadius.Set(300, 300, 300);
	light.lightNumber = 4;
	light.materialParms[3] = 1.0f;

	renderView_s view;
	memset(&view, 0, sizeof(view));
	view.viewId = 1;
	view.fovX = 90;
	view.fovY = 73.7f;
	view.closeZNear = true;
	view.times[0] = 12345;
	view.globalParms[11] = 7;

	refSound_t sound;
	memset(&sound, 0, sizeof(sound));
	sound.origin.Set(5, 6, 7);
	sound.waitfortrigger = true;
	sound.maxDistance = 400;
	sound.soundClass = 3;

	usercmd_t cmd;
	memset(&cmd, 0, sizeof(cmd));
	// Values at the edges of their fields: a button byte above 0x7f, a negative move, the lowest
	// 16-bit angle and a mouse value too large for one byte. A wrong width or sign in the reader
	// would change them.
	cmd.buttons = 0x81;
	cmd.forwardMove = -127;
	cmd.angles[1] = -32768;
	cmd.mouseY = 300;
	cmd.impulseSequence = 9;

	trace_s trace;
	memset(&trace, 0, sizeof(trace));
	trace.fraction = 0.25f;
	trace.endAxis = mat3_identity;
	trace.contact.material = declManager->FindMaterial("textures/test/two", true);
	trace.contact.entityNum = 42;
	trace.contact.clipModelId = -3;

	kuTraceModel trm(kuBounds(kuVec3(-8, -8, 0), kuVec3(8, 8, 64)));

	struct sized_t {
		const char* what;
		std::function<void(kuSaveGame&)> write;
		int bytes;
	};
	const sized_t sizes[] = {
	    {"render entity", [&](kuSaveGame& s) { s.WriteRenderEntity(ent); }, 184 + 12},
	    {"render light", [&](kuSaveGame& s) { s.WriteRenderLight(light); }, 204},
	    {"render view", [&](kuSaveGame& s) { s.WriteRenderView(view); }, 129},
	    {"sound reference", [&](kuSaveGame& s) { s.WriteRefSound(sound); }, 53},
	    {"user command", [&](kuSaveGame& s) { s.WriteUsercmd(cmd); }, 15},
	    {"contact", [&](kuSaveGame& s) { s.WriteContactInfo(trace.contact); }, 56},
	    {"trace", [&](kuSaveGame& s) { s.WriteTrace(trace); }, 108},
	    {"trace model", [&](kuSaveGame& s) { s.WriteTraceModel(trm); }, 2828},
	};
	for (const sized_t& c : sizes) {
		SCOPED_TRACE(c.what);
		kuFile_Memory state("state");
		kuFile_Memory strings("strings");
		kuSaveGame save(&state, &strings, SAVEGAME_VERSION);
		c.write(save);
		// Measured before Close, so the trace-model count isn't included. These are the sizes of
		// the records in the file, which need not equal sizeof of the structures.
		EXPECT_EQ(state.Length(), c.bytes);
		save.Close();
	}

	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteRenderEntity(ent);
		save.WriteRenderEntity(emptyEnt);
		save.WriteRenderLight(light);
		save.WriteRenderView(view);
		save.WriteRefSound(sound);
		save.WriteUsercmd(cmd);
		save.WriteTrace(trace);
		save.WriteTraceModel(trm);
	});
	const std::vector<unsigned char> bytes = Bytes(files.state);
	// the view's reserved integers are zeros; the user command's angle is high byte first
	const size_t viewAt = 2 * 196 + 204;
	EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + viewAt + 4, bytes.begin() + viewAt + 20),
	          std::vector<unsigned char>(16, 0));
	// The view's 129 bytes and the sound's 53 put the command at 778. Its second angle, -32768 or
	// 0x8000, must appear as 80 00.
	const size_t cmdAt = viewAt + 129 + 53;
	EXPECT_EQ(bytes[cmdAt + 5], 0x80);
	EXPECT_EQ(bytes[cmdAt + 6], 0x00);

	kuRestoreGame restore = files.Reader();
	renderEntity_s rent;
	// Filled with 0xff so that any field the reader skips stays visibly wrong. The pointers that
	// aren't restored, such as the callback, its context, the remote view and the joints, have to
	// come back null and not as leftovers.
	memset(&rent, 0xff, sizeof(rent));
	rent.remoteView = reinterpret_cast<renderView_s*>(&rent);
	restore.ReadRenderEntity(rent);
	EXPECT_EQ(rent.hModel, ent.hModel);
	EXPECT_EQ(rent.entityNumber, 17);
	EXPECT_EQ(rent.customMaterial, ent.customMaterial);
	EXPECT_EQ(rent.referenceMaterial, nullptr);
	EXPECT_EQ(rent.materialParms[11], 0.5f);
	EXPECT_TRUE(rent.weaponDepthRange);
	EXPECT_EQ(rent.xraySkinIndex, 2);
	EXPECT_EQ(rent.updateCallback, nullptr);
	EXPECT_EQ(rent.callbackContext, nullptr);
	EXPECT_EQ(rent.remoteView, nullptr);
	EXPECT_EQ(rent.jointCount, 0);
	EXPECT_EQ(rent.jointMats, nullptr);
	// Reads the empty entity into the structure just filled, so null references in the file must
	// overwrite the pointers from the first read.
	restore.ReadRenderEntity(rent);
	EXPECT_EQ(rent.hModel, nullptr);
	EXPECT_EQ(rent.customSkin, nullptr);
	EXPECT_EQ(rent.soundEmitter, nullptr);
	EXPECT_EQ(rent.guis[0], nullptr);

	renderLight_s rlight;
	memset(&rlight, 0, sizeof(rlight));
	restore.ReadRenderLight(rlight);
	EXPECT_EQ(memcmp(&rlight, &light, sizeof(light)), 0);
	renderView_s rview;
	memset(&rview, 0, sizeof(rview));
	restore.ReadRenderView(rview);
	EXPECT_EQ(memcmp(&rview, &view, sizeof(view)), 0);
	refSound_t rsound;
	memset(&rsound, 0, sizeof(rsound));
	restore.ReadRefSound(rsound);
	EXPECT_EQ(memcmp(&rsound, &sound, sizeof(sound)), 0);
	usercmd_t rcmd;
	memset(&rcmd, 0, sizeof(rcmd));
	restore.ReadUsercmd(rcmd);
	EXPECT_EQ(memcmp(&rcmd, &cmd, sizeof(cmd)), 0);
	trace_s rtrace;
	memset(&rtrace, 0, sizeof(rtrace));
	restore.ReadTrace(rtrace);
	EXPECT_EQ(memcmp(&rtrace, &trace, sizeof(trace)), 0);
	kuTraceModel rtrm;
	restore.ReadTraceModel(rtrm);
	EXPECT_TRUE(rtrm == trm);
	// Compares the whole polygon array byte for byte, in addition to the == above.
	EXPECT_EQ(memcmp(rtrm.polys, trm.polys, sizeof(trm.polys)), 0);
}

TEST_F(SaveGameTest, ClipModelsAndTheTraceModelCacheRoundTrip) {
	gameLocal.clip.Init();
	const kuTraceModel trm(kuBounds(kuVec3(-4, -4, -4), kuVec3(4, 4, 4)));
	kuEntity* owner = static_cast<kuEntity*>(kuClass::CreateInstance("SaveEntity"));
	SaveFiles files;
	int handle = -1;
	{
		// The inner block ends the clip model's life before its owner is deleted and the
		// trace-model cache is cleared. The handle is kept outside it, to check that the loaded
		// model gets the same one.
		kuClipModel clip(trm);
		handle = clip.GetTraceModelHandle();
		clip.Link(gameLocal.clip, owner, 3, kuVec3(10, 0, 0), mat3_identity);
		files.Write([&](kuSaveGame& save) {
			save.AddObject(owner);
			save.WriteObjectList();
			kuClipModel::SaveTraceModels(&save);
			save.WriteClipModel(&clip);
			save.WriteClipModel(nullptr);
		});
	}
	delete owner;
	// Empties the cache, so the trace model found after the load can only have come from the file.
	kuClipModel::ClearTraceModelCache();
	kuRestoreGame restore = files.Reader();
	restore.CreateObjects();
	// Comes before ReadClipModel, matching the order of the writes. The clip model refers to its
	// trace model by handle, which must have an entry by then.
	kuClipModel::RestoreTraceModels(&restore);
	kuClipModel* first = nullptr;
	// A non-null value that is never followed, so the null clip model has to be stored and not
	// just skipped.
	kuClipModel* second = reinterpret_cast<kuClipModel*>(&files);
	restore.ReadClipModel(first);
	restore.ReadClipModel(second);
	ASSERT_NE(first, nullptr);
	ASSERT_NE(kuClipModel::GetTraceModelEntry(handle), nullptr);
	EXPECT_EQ(kuClipModel::GetTraceModelEntry(handle)->refCount, 1);  // the count restarts at 0
	restore.RestoreObjects();
	EXPECT_EQ(second, nullptr);
	EXPECT_TRUE(first->GetEntity() != nullptr && first->GetEntity()->IsType(SaveEntity::Type));
	EXPECT_EQ(first->GetId(), 3);
	EXPECT_TRUE(first->IsLinked());
	EXPECT_EQ(first->GetOrigin(), kuVec3(10, 0, 0));
	EXPECT_EQ(first->GetTraceModelHandle(), handle);
	EXPECT_NE(handle & TRACE_MODEL_SAVED, 0);
	ASSERT_NE(kuClipModel::GetCachedTraceModel(handle), nullptr);
	EXPECT_TRUE(*kuClipModel::GetCachedTraceModel(handle) == trm);
	// The entity goes first because it is reached through the clip model, which is deleted after
	// it.
	delete first->GetEntity();
	delete first;
	gameLocal.clip.Shutdown();
}

// ---- the event queues --------------------------------------------------------

TEST_F(SaveGameTest, EventsOfBothQueuesRestoreInOrderWithTheirArguments) {
	gameLocal.slowTimeGroup.Set(1000, 984, 1000);
	// The two clocks differ, slow at 1000 and fast at 5000. An entity's timeGroup decides which
	// queue its events enter, and a due time is that clock plus the delay.
	gameLocal.fastTimeGroup.Set(5000, 4984, 5000);
	gameLocal.SelectTimeGroup(0);
	EventNode* slow = static_cast<EventNode*>(kuClass::CreateInstance("EventNode"));
	EventNode* fast = static_cast<EventNode*>(kuClass::CreateInstance("EventNode"));
	slow->entityNumber = 8;
	fast->entityNumber = 9;
	fast->timeGroup = 1;
	// slow is also passed as an event argument, so it has a place in the entity table and a spawn
	// id. After the load the same slot and id are filled again before the events run; fast is
	// never an argument and needs neither.
	gameLocal.entities[8] = slow;
	gameLocal.spawnIds[8] = 1;
	trace_s trace;
	memset(&trace, 0, sizeof(trace));
	trace.fraction = 0.5f;
	trace.contact.material = declManager->FindMaterial("textures/test/wall", true);
	trace.contact.entityNum = 77;
	trace.contact.clipModelId = 5;
	const std::string longText(200, 'z');
	slow->PostEventMS(&EV_SaveTestAll, 20, slow, 7, 1.5f, "hi", kuVec3(1, 2, 3), &trace);
	// Posted second but due first, at 1010 against 1020, so the queue has to sort by time and the
	// load has to keep that order.
	slow->PostEventMS(&EV_SaveTestNone, 10);
	// Covers the empty cases: a null entity, a null trace and a long string. It logs one entry
	// with -1 for the entity.
	slow->PostEventMS(&EV_SaveTestAll, 30, static_cast<kuEntity*>(nullptr), -1, 0.0f, longText.c_str(), kuVec3(0, 0, 0),
	                  static_cast<const trace_s*>(nullptr));
	fast->PostEventMS(&EV_SaveTestAll, 5, slow, 8, 2.5f, "fast", kuVec3(4, 5, 6), &trace);
	fast->PostEventMS(&EV_SaveTestNone, 1);
	ASSERT_EQ(kuEvent::NumQueued(), 3);
	ASSERT_EQ(kuEvent::NumFastQueued(), 2);

	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.AddObject(slow);
		save.AddObject(fast);
		save.WriteObjectList();
		save.WriteObject(slow);
		save.WriteObject(fast);
		kuEvent::Save(&save);
	});
	const auto runAll = [] {
		// Moves both clocks on by 1000, past the latest due times of 1030 and 5005, so each run
		// handles every queued event.
		gameLocal.slowTimeGroup.Set(2000, 1984, 2000);
		gameLocal.fastTimeGroup.Set(6000, 5984, 6000);
		gameLocal.SelectTimeGroup(0);
		kuEvent::ServiceEvents();
		kuEvent::ServiceFastEvents();
	};
	runAll();
	const std::vector<std::string> live = handled;
	// The slow queue logs 4 entries (one for the event without arguments, two for the one with a
	// trace, one for the null trace) and the fast queue 3, which makes 7.
	ASSERT_EQ(live.size(), 7u);
	handled.clear();
	delete slow;
	delete fast;
	gameLocal.Clear();

	gameLocal.slowTimeGroup.Set(1000, 984, 1000);
	kuRestoreGame restore = files.Reader();
	restore.CreateObjects();
	kuClass* objs[2];
	restore.ReadObject(objs[0]);
	restore.ReadObject(objs[1]);
	// The reads follow the writes: object list, two references, events. RestoreObjects comes after
	// the events because the objects' fields stand behind them in the file.
	kuEvent::Restore(&restore);
	restore.RestoreObjects();
	EXPECT_EQ(kuEvent::NumQueued(), 3);
	EXPECT_EQ(kuEvent::NumFastQueued(), 2);
	// the entity's own fields are its Restore's business, not the queue's
	EventNode* rslow = static_cast<EventNode*>(objs[0]);
	EventNode* rfast = static_cast<EventNode*>(objs[1]);
	rslow->entityNumber = 8;
	rfast->entityNumber = 9;
	rfast->timeGroup = 1;
	gameLocal.entities[8] = rslow;
	gameLocal.spawnIds[8] = 1;
	runAll();
	EXPECT_EQ(handled, live);
	// the contact's entity survives the save, and the material is found again by name
	EXPECT_EQ(std::count(live.begin(), live.end(), "trace 0.5 77 5 textures/test/wall"), 2);
	restore.DeleteObjects();
	gameLocal.Clear();
	EXPECT_EQ(kuClass::NumObjects(), baseObjects);
}

TEST_F(SaveGameTest, SavedEventsOfUnknownDefinitionsOrClassesFail) {
	std::vector<unsigned char> strings;
	PutLEString(strings, "EventNode");       // 0
	PutLEString(strings, "<noSuchEvent>");   // 13
	PutLEString(strings, "<saveTestNone>");  // 30
	PutLEString(strings, "NoSuchClass");     // 48
	struct case_t {
		std::vector<int> ints;
		const char* error;
	};
	// After the object list come the slow queue's count and, for each event, its due time, the
	// offsets of its name and class, the receiver's index and the argument size. The case with an
	// extra 0 has an empty slow queue, so its event is read from the fast one. The last case names
	// receiver 0, which is null.
	const case_t cases[] = {
	    {{1, 0, 1, 100, 13}, "kuEvent::Restore: unknown event '<noSuchEvent>'"},
	    {{1, 0, 1, 100, 30, 48}, "kuEvent::Restore: unknown class 'NoSuchClass' on event '<saveTestNone>'"},
	    {{1, 0, 1, 100, 30, 0, 1, 4},
	     "kuEvent::Restore: arg size (0) doesn't match saved arg size(4) on event '<saveTestNone>'"},
	    {{1, 0, 0, 1, 100, 30, 0, 1, 4},
	     "kuEvent::Restore: arg size (0) doesn't match saved arg size(4) on event '<saveTestNone>'"},
	    {{1, 0, 1, 100, 30, 0, 0, 0}, "kuEvent::Restore: no receiver for event '<saveTestNone>'"},
	};
	for (const case_t& c : cases) {
		std::vector<unsigned char> state;
		for (int v : c.ints) {
			PutBE(state, v);
		}
		SaveFiles files;
		files.SetState(state);
		files.SetStrings(strings);
		kuRestoreGame restore = files.Reader();
		EXPECT_EQ(Error([&] {
			          restore.CreateObjects();
			          kuEvent::Restore(&restore);
		          }),
		          c.error);
		EXPECT_EQ(kuClass::NumObjects(), baseObjects);
		EXPECT_EQ(kuEvent::NumQueued() + kuEvent::NumFastQueued(), 0);
	}
	// every event taken for a failed restore went back to the pool
	EventNode* node = static_cast<EventNode*>(kuClass::CreateInstance("EventNode"));
	// Posting 4096 events is how a lost one would show: had a failed restore kept its event, the
	// pool would run out before the last post.
	for (int i = 0; i < 4096; i++) {
		node->PostEventMS(&EV_SaveTestNone, 10);
	}
	EXPECT_EQ(kuEvent::NumQueued(), 4096);
	delete node;
}

// ---- allocation failures -----------------------------------------------------

TEST_F(SaveGameTest, ReadingSurvivesEveryAllocationFailure) {
	NamedNode* a = static_cast<NamedNode*>(kuClass::CreateInstance("NamedNode"));
	EventNode* e = static_cast<EventNode*>(kuClass::CreateInstance("EventNode"));
	a->value = 5;
	a->next = e;
	a->label = "first node";
	e->PostEventMS(&EV_SaveTestAll, 20, e, 7, 1.5f, "text", kuVec3(1, 2, 3), static_cast<const trace_s*>(nullptr));
	kuDict dict;
	dict.Set("key", "value");
	kuWinding winding(4);
	for (int i = 0; i < 4; i++) {
		winding.AddPoint(kuVec5(kuVec3(static_cast<float>(i), 0, 0), kuVec2(0, 0)));
	}
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.AddObject(a);
		save.AddObject(e);
		save.WriteObjectList();
		save.WriteDict(&dict);
		save.WriteWinding(winding);
		kuEvent::Save(&save);
	});
	delete a;
	delete e;
	kuEvent::ClearEventList();
	const int base = kuClass::NumObjects();

	const int runs = kuTestSweepAllocationFailures([&] {
		// Each run starts again from the beginning of the same saved files, with a new reader.
		files.Reopen();
		kuRestoreGame restore = files.Reader();
		bool ok = false;
		try {
			restore.CreateObjects();
			kuDict rdict;
			kuWinding rwinding;
			restore.ReadDict(&rdict);
			restore.ReadWinding(rwinding);
			kuEvent::Restore(&restore);
			restore.RestoreObjects();
			// Worked out before DeleteObjects, because deleting the receiver also removes its
			// queued event and the count would then be 0.
			ok = rdict.GetNumKeyVals() == 1 && rwinding.GetNumPoints() == 4 && kuEvent::NumQueued() == 1;
			restore.DeleteObjects();
		} catch (const kuException&) {
			// the load's objects, and with them its events, are gone
			EXPECT_EQ(kuClass::NumObjects(), base);
			EXPECT_EQ(kuEvent::NumQueued(), 0);
			kuEvent::ClearEventList();
			throw;
		} catch (...) {
			// an out-of-memory fatal error ends the program: nothing to keep clean
			restore.DeleteObjects();
			kuEvent::ClearEventList();
			throw;
		}
		kuEvent::ClearEventList();
		return ok;
	});
	// Guards against a sweep that never made an allocation fail, which would pass without testing
	// anything.
	EXPECT_GT(runs, 3);
	EXPECT_EQ(kuClass::NumObjects(), base);
}

// ---- an independent reader ----------------------------------------------------

void WriteHostFile(const std::string& path, const kuFile_Memory& file) {
	FILE* f = fopen(path.c_str(), "wb");
	// An ASSERT returns only from this helper, which is why the helper has to return void; the
	// test that called it carries on.
	ASSERT_NE(f, nullptr);
	fwrite(file.GetDataPtr(), 1, static_cast<size_t>(file.Length()), f);
	fclose(f);
}

// Returns the command's standard output, or an empty string if it can't be started. The exit
// status isn't looked at, so a script that stops early shows only through missing output. Lines
// longer than the buffer arrive in pieces and are joined again.
std::string RunPython(const std::string& command) {
	std::string out;
	FILE* p = popen(command.c_str(), "r");
	if (p == nullptr) {
		return out;
	}
	char line[1024];
	while (fgets(line, sizeof(line), p) != nullptr) {
		out += line;
	}
	pclose(p);
	return out;
}

TEST_F(SaveGameTest, AnIndependentReaderWalksOurSaveToTheEnd) {
	if (system("/usr/bin/python3 -c 'import struct' > /dev/null 2>&1") != 0) {
		GTEST_SKIP() << "python3 is not installed";
	}
	gameLocal.slowTimeGroup.Set(1000, 984, 1000);
	gameLocal.fastTimeGroup.Set(5000, 4984, 5000);
	NamedNode* node = static_cast<NamedNode*>(kuClass::CreateInstance("NamedNode"));
	EventNode* ent = static_cast<EventNode*>(kuClass::CreateInstance("EventNode"));
	EventNode* fastEnt = static_cast<EventNode*>(kuClass::CreateInstance("EventNode"));
	ent->entityNumber = 8;
	gameLocal.entities[8] = ent;
	gameLocal.spawnIds[8] = 1;
	fastEnt->timeGroup = 1;
	node->value = 42;
	node->next = ent;
	node->label = "node label";
	trace_s trace;
	memset(&trace, 0, sizeof(trace));
	trace.fraction = 0.5f;
	trace.contact.material = declManager->FindMaterial("textures/test/wall", true);
	trace.contact.entityNum = 77;
	ent->PostEventMS(&EV_SaveTestAll, 20, ent, 7, 1.5f, "hi", kuVec3(1, 2, 3), &trace);
	ent->PostEventMS(&EV_SaveTestNone, 10);
	fastEnt->PostEventMS(&EV_SaveTestNone, 1);

	kuDict dict;
	dict.Set("classname", "light");
	kuWinding winding(3);
	for (int i = 0; i < 3; i++) {
		winding.AddPoint(kuVec5(kuVec3(static_cast<float>(i), 1, 2), kuVec2(0, 1)));
	}
	renderEntity_s rent;
	memset(&rent, 0, sizeof(rent));
	rent.hModel = renderModelManager->FindModel("models/box.lwo");
	rent.entityNumber = 8;
	rent.customMaterial = trace.contact.material;
	rent.xraySkinIndex = 1;
	renderLight_s light;
	memset(&light, 0, sizeof(light));
	light.lightNumber = 3;
	light.material = declManager->FindMaterial("lights/round", true);
	renderView_s view;
	memset(&view, 0, sizeof(view));
	view.viewId = 1;
	view.times[0] = 999;
	refSound_t sound;
	memset(&sound, 0, sizeof(sound));
	sound.soundClass = 2;
	usercmd_t cmd;
	memset(&cmd, 0, sizeof(cmd));
	cmd.buttons = 5;
	cmd.forwardMove = -100;
	cmd.angles[1] = -2;
	cmd.impulseSequence = 3;
	kuTraceModel trm(kuBounds(kuVec3(-1, -1, -1), kuVec3(1, 1, 1)));

	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		// The order of adding sets the object indices, counted from 1 with 0 for null: node is 1,
		// ent 2 and fastEnt 3. The expected text below refers to them by these numbers.
		save.AddObject(node);
		save.AddObject(ent);
		save.AddObject(fastEnt);
		save.WriteObjectList();
		save.WriteString("first");
		save.WriteString("first");
		save.WriteDict(&dict);
		save.WriteDict(nullptr);
		save.WriteWinding(winding);
		save.WriteRenderEntity(rent);
		save.WriteRenderLight(light);
		save.WriteRenderView(view);
		save.WriteRefSound(sound);
		save.WriteUsercmd(cmd);
		save.WriteTrace(trace);
		save.WriteTraceModel(trm);
		save.WriteClipModel(nullptr);
		kuEvent::Save(&save);
	});
	kuEvent::ClearEventList();
	delete node;
	delete ent;
	delete fastEnt;
	gameLocal.Clear();

	const std::string dir = cvarSystem->GetCVarString("fs_savepath");  // this process's own folder
	WriteHostFile(dir + "/i106_state.bin", files.state);
	WriteHostFile(dir + "/i106_strings.bin", files.strings);
	// The script path is relative, so the test has to run from the folder that contains tools. The
	// quotes keep a save path with spaces in one piece.
	const std::string out = RunPython("/usr/bin/python3 tools/read_savegame.py '" + dir + "/i106_state.bin' '" + dir +
	                                  "/i106_strings.bin'");
	// The numbers follow from the setup. The events are due at 1000 + 10 and 1000 + 20 with
	// receiver 2, and the node holds 42 and a reference to object 2. A box has 8 corners, 12 edges
	// and 6 faces. The objects' fields come after the events and the trace-model count, since they
	// are written at close. fastEnt was never given an entity number and shows 4095.
	EXPECT_EQ(out,
	          "objects NamedNode EventNode EventNode\n"
	          "strings first first\n"
	          "dict [('classname', 'light')] None\n"
	          "winding 3\n"
	          "entity models/box.lwo 8 textures/test/wall 1\n"
	          "light 3 lights/round\n"
	          "view 1 999\n"
	          "sound  2\n"
	          "usercmd 5 -100 -2 3\n"
	          "trace 0.5 textures/test/wall 77\n"
	          "tracemodel 8 12 6\n"
	          "clipmodel False\n"
	          "event 1010 <saveTestNone> EventNode 2 - \n"
	          "event 1020 <saveTestAll> EventNode 2 7  trace 77 textures/test/wall\n"
	          "fast 1 <saveTestNone>\n"
	          "tracemodels 0\n"
	          "node 42 2 node label\n"
	          // the entity base with its default physics, whose owner is the entity's own object index
	          "entity 8 - flags 0x100 group 0 physics 2 0 0 0\n"
	          "entity 4095 - flags 0x100 group 1 physics 3 0 0 0\n"
	          "end\n");
}

}  // namespace
