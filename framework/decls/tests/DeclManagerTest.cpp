/*
 * Checks the declaration manager as its callers see it: names, folder loading, parsing on first
 * use, reloading, level changes, writing back, console commands and lookups from other threads.
 * Most tests write files with Put, call Start and then look declarations up. Looking up with
 * FindType is what parses; DeclByIndex with false and FindDeclWithoutParsing let a test see the
 * state without changing it. The declaration object stays the same through reload, purge, adoption
 * and rewind, so many tests compare pointers.
 */
#include <thread>

#include "framework/decls/DeclEntityDef.h"
#include "framework/decls/DeclManagerLocal.h"
#include "framework/decls/DeclSkin.h"
#include "framework/decls/DeclTable.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "framework/files/File.h"

namespace {

TEST(DeclNames, Canonical) {
	const struct {
		const char* in;
		const char* out;
	} cases[] = {
	    {"Textures\\Base\\Wall.TGA", "textures/base/wall"},
	    {"models/a.b/c", "models/a"},
	    {"plain", "plain"},
	    {"", ""},
	    {"x.y.z", "x"},
	    {"Dir.V2\\File.Tga", "dir"},
	    {".tga", ""},
	    {"MiXeD_09", "mixed_09"},
	};
	for (const auto& c : cases) {
		char out[1024];
		// Lower-cases, turns backslashes into slashes and cuts at the first dot, even one in a
		// folder name: "models/a.b/c" gives "models/a".
		kuDeclManagerLocal::MakeNameCanonical(c.in, out, sizeof(out));
		EXPECT_STREQ(out, c.out) << c.in;
		// a record is looked up again by the name it stores
		char again[1024];
		kuDeclManagerLocal::MakeNameCanonical(out, again, sizeof(again));
		EXPECT_STREQ(again, out) << c.in;
	}
	// cut to the buffer, always terminated
	const std::string longName(2000, 'a');
	char out[1024];
	kuDeclManagerLocal::MakeNameCanonical(longName.c_str(), out, sizeof(out));
	EXPECT_EQ(strlen(out), 1023u);
}

TEST_F(DeclTest, FoundInFoldersAndParsedOnFirstUse) {
	Put("def/monsters.def",
	    "entityDef monster_a { \"health\" \"10\" }\n"
	    "// a comment\n"
	    "entityDef monster_b { \"health\" \"20\" }\n");
	Put("skins/s.skin", "skin red { model m1 \"*\" red_mat }\n");
	// The table sits in a material file; its keyword outweighs the type of the folder.
	Put("materials/m.mtr", "table t1 { { 1, 2 } }\nred_mat { { map red } }\n");
	Start();

	EXPECT_EQ(declManager->GetNumDeclTypes(), 15);
	EXPECT_EQ(declManager->GetNumDecls(DECL_ENTITYDEF), 2);
	EXPECT_EQ(declManager->GetNumDecls(DECL_SKIN), 1);
	EXPECT_EQ(declManager->GetNumDecls(DECL_TABLE), 1);
	EXPECT_EQ(declManager->GetNumDecls(DECL_MATERIAL), 1);
	// nothing is parsed at start-up
	for (declType_t type : {DECL_ENTITYDEF, DECL_SKIN, DECL_TABLE, DECL_MATERIAL}) {
		// DeclByIndex gets false and FindDeclWithoutParsing is used for the state, since a normal
		// lookup would parse and spoil the check.
		EXPECT_EQ(
		    declManager->FindDeclWithoutParsing(type, declManager->DeclByIndex(type, 0, false)->GetName())->GetState(),
		    DS_UNPARSED);
	}

	const kuDecl* b = declManager->FindType(DECL_ENTITYDEF, "monster_b");
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(b->GetState(), DS_PARSED);
	EXPECT_STREQ(static_cast<const kuDeclEntityDef*>(b)->dict.GetString("health"), "20");
	// the stored text runs from the end of the previous block, comments included
	EXPECT_EQ(Text(b), "\n// a comment\nentityDef monster_b { \"health\" \"20\" }");
	EXPECT_EQ(b->GetLineNum(), 1);
	EXPECT_STREQ(b->GetFileName(), "def/monsters.def");
	EXPECT_EQ(declManager->FindDeclWithoutParsing(DECL_ENTITYDEF, "monster_a")->GetState(), DS_UNPARSED);
	// a block without keyword takes the folder's type
	EXPECT_NE(declManager->FindDeclWithoutParsing(DECL_MATERIAL, "red_mat", false), nullptr);
	EXPECT_TRUE(testCommon.warnings.empty());
}

TEST_F(DeclTest, NamesAreLookedUpCanonically) {
	Put("materials/m.mtr", "textures/base/wall { }\n");
	// Names with dots are cut when stored: "A.B.c" becomes "a" and "ta......x" becomes "ta".
	Put("def/dots.def", "entityDef A.B.c { }\nentityDef ta......x { }\nentityDef .def { }\n");
	Start();
	const kuDecl* a = declManager->FindType(DECL_MATERIAL, "Textures\\Base\\Wall.TGA");
	EXPECT_EQ(a, declManager->FindType(DECL_MATERIAL, "textures/base/wall"));
	// An implicit record here would mean that the file's entry was missed and a default made in
	// its place.
	EXPECT_FALSE(a->IsImplicit());

	// every declaration a file yields is found again by the name it reports
	const int numDefs = declManager->GetNumDecls(DECL_ENTITYDEF);
	ASSERT_EQ(numDefs, 3);
	for (int i = 0; i < numDefs; i++) {
		const kuDecl* decl = declManager->DeclByIndex(DECL_ENTITYDEF, i, false);
		EXPECT_EQ(declManager->FindType(DECL_ENTITYDEF, decl->GetName(), false), decl) << decl->GetName();
		EXPECT_FALSE(decl->IsImplicit()) << decl->GetName();
	}
	EXPECT_EQ(declManager->FindType(DECL_ENTITYDEF, "a.b.c", false), declManager->FindType(DECL_ENTITYDEF, "a", false));

	const kuDecl* empty = declManager->FindType(DECL_ENTITYDEF, "");
	EXPECT_EQ(empty, declManager->FindType(DECL_ENTITYDEF, nullptr));
	EXPECT_STREQ(empty->GetName(), "_emptyname");
}

TEST_F(DeclTest, UnknownNamesCreateImplicitRecordsOnlyWhenAsked) {
	Start();
	// With false a miss returns null and adds nothing to the list; with true it adds a defaulted
	// record that belongs to no file.
	EXPECT_EQ(declManager->FindType(DECL_TABLE, "nothing", false), nullptr);
	EXPECT_EQ(declManager->GetNumDecls(DECL_TABLE), 0);
	const kuDecl* decl = declManager->FindType(DECL_TABLE, "nothing", true);
	ASSERT_NE(decl, nullptr);
	EXPECT_EQ(declManager->GetNumDecls(DECL_TABLE), 1);
	EXPECT_TRUE(decl->IsImplicit());
	EXPECT_STREQ(decl->GetFileName(), "<implicit file>");
	EXPECT_EQ(decl->GetState(), DS_DEFAULTED);
	// DECL_MAX_TYPES doubles as the answer for an unknown type name.
	EXPECT_EQ(declManager->GetDeclTypeFromName("nosuchtype"), DECL_MAX_TYPES);
	EXPECT_EQ(declManager->GetDeclTypeFromName("ENTITYDEF"), DECL_ENTITYDEF);
}

// A declaration used before its file is loaded takes the file's definition, and
// reloading it (its implicit owner names no file) does not end the program.
TEST_F(DeclTest, ImplicitRecordAdoptsLaterDefinition) {
	Start();
	const kuDeclEntityDef* early =
	    static_cast<const kuDeclEntityDef*>(declManager->FindType(DECL_ENTITYDEF, "late_def"));
	ASSERT_NE(early, nullptr);
	EXPECT_EQ(early->GetState(), DS_DEFAULTED);
	// This must come while the record is still implicit, which is the case the reload has to
	// survive.
	const_cast<kuDeclEntityDef*>(early)->Reload();

	Put("mod/late.def", "entityDef late_def { \"speed\" \"5\" }\n");
	// Registering a folder loads its files at once, and a definition found there takes over the
	// implicit record rather than counting as a duplicate.
	declManager->RegisterDeclFolder("mod", ".def", DECL_ENTITYDEF);
	EXPECT_FALSE(Warned("previously defined"));
	// The pointer handed out before the file was loaded must stay good, so adoption fills the old
	// object.
	EXPECT_EQ(declManager->FindType(DECL_ENTITYDEF, "late_def"), early);
	EXPECT_FALSE(early->IsImplicit());
	EXPECT_EQ(early->GetState(), DS_PARSED);
	EXPECT_STREQ(early->dict.GetString("speed"), "5");
	EXPECT_STREQ(early->GetFileName(), "mod/late.def");
}

// A fixture that keeps the manager between cases: what a case loaded, looked up and took over goes, what was
// there before is as it was, and the same folder read again reads its file afresh.
TEST_F(DeclTest, RewindToAMarkForgetsWhatCameSince) {
	Put("def/a.def", "entityDef one { \"v\" \"1\" }\nentityDef two { \"v\" \"2\" }\n");
	Start();
	const kuDeclEntityDef* one = static_cast<const kuDeclEntityDef*>(declManager->FindType(DECL_ENTITYDEF, "one"));
	// Taken by index without parsing, so that "two" is still unparsed when the mark is set.
	const kuDecl* two = declManager->DeclByIndex(DECL_ENTITYDEF, 1, false);
	ASSERT_STREQ(two->GetName(), "two");
	const kuDeclEntityDef* early = static_cast<const kuDeclEntityDef*>(declManager->FindType(DECL_ENTITYDEF, "early"));
	ASSERT_TRUE(one != nullptr && early != nullptr);
	const int files = declManagerLocal.NumLoadedFiles();
	kuDeclMark mark;
	// The mark covers three kinds of record: "one" parsed, "two" unparsed and "early" implicit and
	// defaulted.
	declManagerLocal.Mark(mark);

	// The second text changes the values and the order and has no table, so anything left over
	// from the first pass would show.
	const char* const texts[] = {
	    "entityDef early { \"v\" \"e\" }\nentityDef three { \"v\" \"3\" }\ntable t { { 4 } }\n",
	    "entityDef three { \"v\" \"30\" }\nentityDef early { \"v\" \"f\" }\n",
	};
	for (const char* text : texts) {
		Put("mod/b.def", text);
		testCommon.Clear();
		declManager->RegisterDeclFolder("mod", ".def", DECL_ENTITYDEF);
		EXPECT_FALSE(Warned("previously defined")) << text;
		const kuDeclEntityDef* three =
		    static_cast<const kuDeclEntityDef*>(declManager->FindType(DECL_ENTITYDEF, "three"));
		// The value follows the text of this pass; 3 in the second pass would mean that the file
		// was not read again.
		EXPECT_STREQ(three->dict.GetString("v"), strstr(text, "\"30\"") != nullptr ? "30" : "3");
		EXPECT_EQ(declManager->FindType(DECL_ENTITYDEF, "early"), early);
		EXPECT_FALSE(early->IsImplicit());
		EXPECT_STREQ(early->GetFileName(), "mod/b.def");
		// Parses "two" so that the rewind has a parse to undo, and the next line adds an implicit
		// table to be dropped.
		declManager->FindType(DECL_ENTITYDEF, "two");
		declManager->FindType(DECL_TABLE, "looked_up");
		EXPECT_EQ(declManager->GetNumDecls(DECL_ENTITYDEF), 4);

		declManagerLocal.RewindTo(mark);
		EXPECT_EQ(declManager->GetNumDecls(DECL_ENTITYDEF), 3) << text;
		EXPECT_EQ(declManager->GetNumDecls(DECL_TABLE), 0);
		EXPECT_EQ(declManagerLocal.NumLoadedFiles(), files);
		EXPECT_EQ(declManager->FindType(DECL_ENTITYDEF, "three", false), nullptr);
		EXPECT_EQ(declManager->FindType(DECL_TABLE, "t", false), nullptr);
		// the records of then: the same objects, with their owner, state and data of then
		EXPECT_TRUE(early->IsImplicit());
		EXPECT_EQ(early->GetState(), DS_DEFAULTED);
		EXPECT_STREQ(early->dict.GetString("v"), "");
		EXPECT_EQ(two->GetState(), DS_UNPARSED);
		EXPECT_EQ(declManager->FindType(DECL_ENTITYDEF, "one"), one);
		EXPECT_STREQ(one->dict.GetString("v"), "1");
	}
	// the files of then split as before, and a name made since and gone is a new record again
	testCommon.Clear();
	declManager->ReloadFile("def/a.def", true);
	EXPECT_TRUE(testCommon.warnings.empty());
	EXPECT_STREQ(static_cast<const kuDeclEntityDef*>(declManager->FindType(DECL_ENTITYDEF, "two"))->dict.GetString("v"),
	             "2");
	const kuDecl* again = declManager->FindType(DECL_ENTITYDEF, "three");
	EXPECT_TRUE(again->IsImplicit());
	// Indexes 0 to 2 belong to one, two and early, so the new record reuses the place of the one
	// that was dropped.
	EXPECT_EQ(again->Index(), 3);
}

TEST_F(DeclTest, MalformedFilesWarnWithFileAndLineAndGoOn) {
	const struct {
		const char* text;
		const char* warning;
	} cases[] = {
	    {"table { { 1 } }\ntable ok { { 1 } }\n", "file def/bad.def, line 1: Missing decl name"},
	    {"\n\ntable t x\ntable ok { { 1 } }\n", "line 3: Expecting '{' but found 'x'"},
	    {"table ok { { 1 } }\ntable ok { { 2 } }\n", "table 'ok' previously defined at def/bad.def:1"},
	    {"table ok { { 1 } }\ntable", "Type without definition at end of file"},
	    {"table ok { { 1 } }\n{ junk }", "Missing decl name"},
	};
	// Each text holds one fault and a good table "ok" with the value 1, which must survive whether
	// it stands before or after the fault.
	for (const auto& c : cases) {
		Put("def/bad.def", c.text);
		testCommon.Clear();
		Start();
		EXPECT_TRUE(Warned(c.warning)) << c.text;
		const kuDeclTable* ok = static_cast<const kuDeclTable*>(declManager->FindType(DECL_TABLE, "ok", false));
		ASSERT_NE(ok, nullptr) << c.text;
		EXPECT_EQ(ok->GetState(), DS_PARSED);
		// In the duplicate case this also proves that the first definition wins: 1, not 2.
		EXPECT_FLOAT_EQ(ok->TableLookup(0.0f), 1.0f);
		EXPECT_TRUE(testCommon.fatalErrors.empty());
		declManager->Shutdown();
		started = false;
	}
}

TEST_F(DeclTest, FolderWithoutTypeWarnsNoType) {
	Put("misc/a.txt", "orphan { }\ntable t { { 3 } }\n");
	Start();
	// DECL_MAX_TYPES gives the folder no type of its own: "orphan" then has none to fall back on,
	// while "t" names its type.
	declManager->RegisterDeclFolder("misc", ".txt", DECL_MAX_TYPES);
	EXPECT_TRUE(Warned("file misc/a.txt, line 1: No type"));
	EXPECT_NE(declManager->FindType(DECL_TABLE, "t", false), nullptr);
}

TEST_F(DeclTest, ReloadSplitsChangedFilesOnly) {
	// The last argument acts as the file's time, which the plain reload compares to decide whether
	// a file has changed.
	Put("def/a.def", "entityDef one { \"v\" \"1\" }\nentityDef two { \"v\" \"2\" }\n", 1000000);
	Start();
	const kuDeclEntityDef* one = static_cast<const kuDeclEntityDef*>(declManager->FindType(DECL_ENTITYDEF, "one"));
	const kuDeclEntityDef* two = static_cast<const kuDeclEntityDef*>(declManager->FindType(DECL_ENTITYDEF, "two"));
	const std::string oldTwo = Text(two);

	// unchanged: nothing is split again
	Put("def/a.def", "entityDef one { \"v\" \"9\" }\n", 1000000);
	// The content differs but the time does not, so the file is passed over and the old value
	// stays.
	EXPECT_EQ(Run("reloadDecls"), "reloading changed decl files:\n");
	EXPECT_STREQ(one->dict.GetString("v"), "1");

	// changed: the parsed ones are parsed again, a removed one keeps its text but defaults
	Put("def/a.def", "entityDef one { \"v\" \"9\" }\n", 2000000);
	Run("reloadDecls");
	EXPECT_STREQ(one->dict.GetString("v"), "9");
	EXPECT_EQ(declManager->FindType(DECL_ENTITYDEF, "one"), one);
	// The file no longer defines "two", but callers may still hold its pointer, so the object
	// stays and takes default values.
	EXPECT_EQ(two->GetState(), DS_DEFAULTED);
	EXPECT_EQ(Text(two), oldTwo);
	EXPECT_STREQ(two->dict.GetString("DEFAULTED"), "1");

	EXPECT_EQ(Run("reloadDecls all"), "reloading all decl files:\n");
}

// A file that went away is reported; its declarations stay as they were and the program goes on.
TEST_F(DeclTest, ReloadOfAVanishedFileWarns) {
	Put("def/a.def", "entityDef one { \"v\" \"1\" }\n");
	Start();
	const kuDeclEntityDef* one = static_cast<const kuDeclEntityDef*>(declManager->FindType(DECL_ENTITYDEF, "one"));
	// Removes the file behind the manager's back, after it was loaded, so only the reload can
	// notice.
	ASSERT_EQ(system(("rm '" + root + "/B/base/def/a.def'").c_str()), 0);
	Run("reloadDecls all");
	EXPECT_TRUE(Warned("couldn't load def/a.def"));
	EXPECT_TRUE(testCommon.fatalErrors.empty());
	EXPECT_STREQ(one->dict.GetString("v"), "1");
}

TEST_F(DeclTest, LevelLoadPurgesButKeepsObjects) {
	Put("def/a.def", "entityDef one { \"v\" \"1\" }\n");
	Start();
	const kuDeclEntityDef* one = static_cast<const kuDeclEntityDef*>(declManager->FindType(DECL_ENTITYDEF, "one"));
	declManager->BeginLevelLoad();
	EXPECT_EQ(one->GetState(), DS_UNPARSED);
	// A purged object is not empty: it holds the default definition until the next lookup parses
	// it.
	EXPECT_STREQ(one->dict.GetString("DEFAULTED"), "1");
	// Without "all" the listing skips unparsed declarations, though the total still counts them.
	EXPECT_EQ(Run("listEntityDefs"), "--------------------\n--------------------\n0 of 1 entityDef\n");
	EXPECT_EQ(declManager->FindType(DECL_ENTITYDEF, "one"), one);
	EXPECT_STREQ(one->dict.GetString("v"), "1");
	EXPECT_EQ(Run("listEntityDefs"), "--------------------\n*    0: one\n--------------------\n1 of 1 entityDef\n");
}

TEST_F(DeclTest, RegisteringATypeTwiceKeepsTheFirst) {
	Start();
	// The number DECL_TABLE is taken, so the type keeps its first name; the warning carries the
	// new name, not the old one.
	declManager->RegisterDeclType("other", DECL_TABLE, kuDeclAllocator<kuDecl>);
	EXPECT_TRUE(Warned("kuDeclManager::RegisterDeclType: type 'other' already exists"));
	EXPECT_STREQ(declManager->GetDeclNameFromType(DECL_TABLE), "table");
}

TEST_F(DeclTest, ChecksumIgnoresImplicitAndPdaFamily) {
	Put("def/a.def", "entityDef one { \"v\" \"1\" }\n");
	Start();
	const int sum = declManager->GetChecksum();
	// A lookup that creates a record must not change the sum, or it would depend on what had been
	// asked for so far.
	declManager->FindType(DECL_ENTITYDEF, "implicit_one");
	EXPECT_EQ(declManager->GetChecksum(), sum);
	Put("newpdas/p.pda", "pda p1 { }\nemail e1 { }\nvideo v1 { }\naudio a1 { }\n");
	declManager->RegisterDeclFolder("newpdas", ".pda", DECL_PDA);
	EXPECT_EQ(declManager->GetNumDecls(DECL_EMAIL), 1);
	EXPECT_EQ(declManager->GetChecksum(), sum);
	Put("def/b.def", "entityDef two { }\n");
	// Registering the same folder again picks up the new file. This is the counter-check that an
	// ordinary definition does change the sum.
	declManager->RegisterDeclFolder("def", ".def", DECL_ENTITYDEF);
	EXPECT_NE(declManager->GetChecksum(), sum);
}

TEST_F(DeclTest, RenameKeepsRecordFindable) {
	Put("def/a.def", "entityDef one { }\n");
	Start();
	const kuDecl* one = declManager->FindType(DECL_ENTITYDEF, "one");
	EXPECT_TRUE(declManager->RenameDecl(DECL_ENTITYDEF, "one", "ONE_Renamed"));
	// The new name is stored in canonical form, so "ONE_Renamed" is found in lower case.
	EXPECT_EQ(declManager->FindType(DECL_ENTITYDEF, "one_renamed", false), one);
	EXPECT_EQ(declManager->FindType(DECL_ENTITYDEF, "one", false), nullptr);
	// Both names are the same once canonical; the record must not lose its entry when it is
	// renamed to itself.
	EXPECT_TRUE(declManager->RenameDecl(DECL_ENTITYDEF, "one_renamed", "One_Renamed"));
	EXPECT_EQ(declManager->FindType(DECL_ENTITYDEF, "one_renamed", false), one);
	EXPECT_FALSE(declManager->RenameDecl(DECL_ENTITYDEF, "missing", "x"));
}

TEST_F(DeclTest, NewDeclarationsAreWrittenBackIntoTheirFile) {
	Put("def/a.def", "entityDef one { \"v\" \"1\" }\n// tail\n", 1000000);
	Start();
	kuDecl* fresh = declManager->CreateNewDecl(DECL_ENTITYDEF, "Fresh", "def\\new.def");
	ASSERT_NE(fresh, nullptr);
	EXPECT_EQ(Text(fresh), "entityDef fresh {\n\t\"DEFAULTED\"\t\"1\"\n}");
	EXPECT_TRUE(fresh->ReplaceSourceFileText());
	EXPECT_EQ(Contents("def/new.def"), Text(fresh));

	// an edit replaces the block in place and keeps the rest of the file
	kuDecl* one = const_cast<kuDecl*>(declManager->FindType(DECL_ENTITYDEF, "one"));
	one->SetText("entityDef one { \"v\" \"22\" }");
	EXPECT_TRUE(one->ReplaceSourceFileText());
	// Only the block's own range is replaced, even though the new text is longer by one character:
	// what follows moves along.
	EXPECT_EQ(Contents("def/a.def"), "entityDef one { \"v\" \"22\" }\n// tail\n");
	// The write updates what the manager remembers of the file, or its own save would look like a
	// foreign change and block the next.
	EXPECT_FALSE(one->SourceFileChanged());

	// edited elsewhere: refused, file untouched
	PutWritten("def/a.def", "entityDef one { \"v\" \"33\" }\n", 3000000);
	EXPECT_TRUE(one->SourceFileChanged());
	one->SetText("entityDef one { }");
	EXPECT_FALSE(one->ReplaceSourceFileText());
	EXPECT_TRUE(Warned("The file def/a.def has been modified outside of the engine."));
	EXPECT_EQ(Contents("def/a.def"), "entityDef one { \"v\" \"33\" }\n");

	kuDecl* implicitDecl = const_cast<kuDecl*>(declManager->FindType(DECL_ENTITYDEF, "nowhere"));
	EXPECT_FALSE(implicitDecl->ReplaceSourceFileText());
	EXPECT_TRUE(Warned("Can't save implicit declaration nowhere."));
}

TEST_F(DeclTest, ParsingFromAnotherThreadIsRefused) {
	Put("def/a.def", "entityDef one { }\nentityDef two { }\n");
	Start();
	const kuDecl* one = declManager->FindType(DECL_ENTITYDEF, "one");
	const kuDecl* fromThread = nullptr;
	bool refused = false;
	std::thread worker([&] {
		// "one" was parsed on the main thread, so this lookup needs no parse and works from here.
		fromThread = declManager->FindType(DECL_ENTITYDEF, "one");
		// Caught inside the thread, because an exception that leaves a thread's function ends the
		// program.
		try {
			declManager->FindType(DECL_ENTITYDEF, "two");
		} catch (const kuException&) {
			refused = true;
		}
	});
	// The results are plain variables; joining first makes them readable here without a lock.
	worker.join();
	EXPECT_EQ(fromThread, one);
	EXPECT_TRUE(refused);
	EXPECT_EQ(declManager->FindDeclWithoutParsing(DECL_ENTITYDEF, "two")->GetState(), DS_UNPARSED);
}

TEST_F(DeclTest, LookupsFromAnotherThreadAskTheMainThreadToParse) {
	Put("def/a.def", "entityDef one { }\nentityDef two { \"v\" \"2\" }\nentityDef three { }\n");
	Start();
	declManager->BeginLevelLoad();  // as a map starts: every declaration has its object, holding its default
	const kuDecl* one = declManager->FindType(DECL_ENTITYDEF, "one");
	// what the other thread got, and what it was told, call by call
	struct found_t {
		const kuDecl* decl;
		declRequest_t request;
	} got[6] = {};
	auto lookUp = [&](int i, const char* name, bool makeDefault) {
		got[i].decl = declManager->FindTypeOrRequest(DECL_ENTITYDEF, name, makeDefault, &got[i].request);
	};
	std::thread worker([&] {
		lookUp(0, "one", false);      // parsed: found as FindType finds it
		lookUp(1, "two", false);      // held back, asked for
		lookUp(2, "two", false);      // asked for already
		lookUp(3, "three", true);     // held back: its object as it stands
		lookUp(4, "nowhere", false);  // no such declaration: nothing to ask for
	});
	worker.join();
	EXPECT_EQ(got[0].decl, one);
	EXPECT_EQ(got[0].request, DECL_REQUEST_NONE);
	// Without makeDefault an unparsed declaration comes back as null; the request value tells it
	// apart from one that does not exist, which gives DECL_REQUEST_NONE.
	EXPECT_EQ(got[1].decl, nullptr);
	EXPECT_EQ(got[1].request, DECL_REQUEST_NEW);
	EXPECT_EQ(got[2].decl, nullptr);
	EXPECT_EQ(got[2].request, DECL_REQUEST_PENDING);
	// With makeDefault the caller gets the object itself, still holding default values.
	EXPECT_EQ(got[3].decl, declManager->FindDeclWithoutParsing(DECL_ENTITYDEF, "three"));
	EXPECT_EQ(got[3].request, DECL_REQUEST_NEW);
	EXPECT_EQ(got[4].decl, nullptr);
	EXPECT_EQ(got[4].request, DECL_REQUEST_NONE);
	EXPECT_EQ(declManager->FindDeclWithoutParsing(DECL_ENTITYDEF, "nowhere", false), nullptr);
	EXPECT_EQ(declManager->FindDeclWithoutParsing(DECL_ENTITYDEF, "two")->GetState(), DS_UNPARSED);

	// between ticks the main thread parses what was asked for, once each
	declManager->ParseRequested();
	EXPECT_EQ(declManager->FindDeclWithoutParsing(DECL_ENTITYDEF, "two")->GetState(), DS_PARSED);
	EXPECT_EQ(declManager->FindDeclWithoutParsing(DECL_ENTITYDEF, "three")->GetState(), DS_PARSED);
	const kuDecl* two = nullptr;
	std::thread again([&] { two = declManager->FindTypeOrRequest(DECL_ENTITYDEF, "two", false, &got[5].request); });
	again.join();
	EXPECT_EQ(two, declManager->FindType(DECL_ENTITYDEF, "two"));
	EXPECT_EQ(got[5].request, DECL_REQUEST_NONE);
	EXPECT_STREQ(static_cast<const kuDeclEntityDef*>(two)->dict.GetString("v"), "2");

	// a new level forgets what the last one asked for
	declManager->BeginLevelLoad();
	std::thread after([&] { lookUp(0, "one", false); });
	after.join();
	EXPECT_EQ(got[0].request, DECL_REQUEST_NEW);
	// Drops the request for "one" just made, so the ParseRequested below finds nothing to do and
	// "one" stays unparsed.
	declManager->BeginLevelLoad();
	declManager->ParseRequested();
	EXPECT_EQ(declManager->FindDeclWithoutParsing(DECL_ENTITYDEF, "one")->GetState(), DS_UNPARSED);
}

TEST_F(DeclTest, ListingsAndPrints) {
	Put("def/a.def", "entityDef one { \"v\" \"1\" }\n");
	Start();
	// Printing looks up without creating, so a mistyped name leaves no record behind.
	EXPECT_EQ(Run("printSkin nosuch"), "skin 'nosuch' not found.\n");
	EXPECT_EQ(declManager->GetNumDecls(DECL_SKIN), 0);
	EXPECT_EQ(Run("printEntityDef"), "USAGE: Print<decl type> <decl name> [type specific parms]\n");
	// Printing does not parse or mark the declaration either, so its state can be inspected as it
	// is.
	EXPECT_EQ(Run("printEntityDef one"),
	          "entityDef one:\nsource: def/a.def:1\n----------\nentityDef one { \"v\" \"1\" }\n----------\n"
	          "Unparsed.\nNever referenced.\n");
	declManager->FindType(DECL_ENTITYDEF, "one");
	const std::string printed = Run("printEntityDef one");
	EXPECT_NE(printed.find("Parsed.\nCurrently referenced this level.\n"), std::string::npos) << printed;

	EXPECT_EQ(Run("listEntityDefs all"), "--------------------\n*    0: one\n--------------------\n1 of 1 entityDef\n");
	declManager->BeginLevelLoad();
	// The star marks a declaration used in this level, the dot one used only before it.
	EXPECT_EQ(Run("listEntityDefs all"), "--------------------\n.    0: one\n--------------------\n1 of 1 entityDef\n");
	declManager->FindType(DECL_ENTITYDEF, "ghost");
	// "D" marks a defaulted declaration. The number is the index in the full list, so "one" is not
	// shown but still counts in the total.
	EXPECT_EQ(Run("listEntityDefs"), "--------------------\n*D   1: ghost\n--------------------\n1 of 2 entityDef\n");

	EXPECT_EQ(Run("touch material nosuch"), "material 'nosuch' not found\n");
	EXPECT_EQ(declManager->GetNumDecls(DECL_MATERIAL), 0);
	const std::string usage = Run("touch");
	EXPECT_EQ(usage.rfind("usage: touch <type> <name>\nvalid types: table material skin sound entityDef ", 0), 0u)
	    << usage;
	EXPECT_EQ(Run("touch nosuchtype x"), "unknown decl type 'nosuchtype'\n");
	Run("touch entityDef one");
	EXPECT_EQ(declManager->FindDeclWithoutParsing(DECL_ENTITYDEF, "one")->GetState(), DS_PARSED);

	const std::string summary = Run("listDecls");
	EXPECT_NE(summary.find("    2 entityDef\n"), std::string::npos) << summary;
	EXPECT_NE(summary.find(" total decls is "), std::string::npos) << summary;
	EXPECT_NE(summary.find("KB in text, "), std::string::npos) << summary;

	const std::string frequencies = Run("listHuffmanFrequencies");
	EXPECT_EQ(frequencies.rfind("// compression ratio = ", 0), 0u);
	EXPECT_NE(frequencies.find("\t0x00000001, 0x00078fb6, 0x000352a7,"), std::string::npos) << frequencies;
}

// The precache file is replayed as commands: every name must come back as one argument of one command.
TEST_F(DeclTest, PrecacheCommandsQuoteNames) {
	Start();
	declManager->FindType(DECL_ENTITYDEF, "plain/name");
	// Unquoted, the space would split the name and the semicolon would start a second command,
	// quit.
	declManager->FindType(DECL_ENTITYDEF, "odd name;quit");
	// A quote inside the name cannot be written within quotes, so this name is left out with a
	// warning.
	declManager->FindType(DECL_ENTITYDEF, "with\"quote");
	kuFile_Memory file;
	declManager->WritePrecacheCommands(&file);
	std::string text(file.GetDataPtr(), file.Length());
	// Removes carriage returns so that the comparison does not depend on the line ending written.
	for (size_t at; (at = text.find('\r')) != std::string::npos;) {
		text.erase(at, 1);
	}
	EXPECT_EQ(text, "touch entityDef plain/name\ntouch entityDef \"odd name;quit\"\n");
	EXPECT_TRUE(Warned("cannot be written as a touch command"));

	// Purges the declarations so that a defaulted state afterwards can only come from the replayed
	// commands.
	declManager->BeginLevelLoad();
	cmdSystem->BufferCommandText(EXEC_APPEND, text.c_str());
	cmdSystem->ExecuteCommandBuffer();
	EXPECT_EQ(declManager->FindDeclWithoutParsing(DECL_ENTITYDEF, "odd name;quit")->GetState(), DS_DEFAULTED);
	EXPECT_EQ(declManager->FindDeclWithoutParsing(DECL_ENTITYDEF, "plain/name")->GetState(), DS_DEFAULTED);
	EXPECT_EQ(declManager->GetNumDecls(DECL_ENTITYDEF), 3);
}

// Each run splits the file again and parses every declaration in it from the default state.
TEST_F(DeclTest, OutOfMemoryWhileLoadingAndParsing) {
	Put("oom/a.def",
	    "entityDef base { \"a\" \"1\" }\nentityDef one { \"inherit\" \"base\" \"b\" \"2\" }\n"
	    "table t { clamp { 1, 2, 3 } }\nskin s { model m \"*\" wall }\n");
	Start();
	declManager->RegisterDeclFolder("oom", ".def", DECL_ENTITYDEF);
	const int runs = kuTestSweepAllocationFailures([&] {
		declManager->BeginLevelLoad();
		declManager->ReloadFile("oom/a.def", true);
		// Parsing "one" also needs "base" for its inherit key, so one lookup leads to another and
		// a failure can strike in either.
		const kuDeclEntityDef* one = static_cast<const kuDeclEntityDef*>(declManager->FindType(DECL_ENTITYDEF, "one"));
		const kuDeclSkin* skin = declManager->FindSkin("s");
		const kuDeclTable* table = static_cast<const kuDeclTable*>(declManager->FindType(DECL_TABLE, "t"));
		EXPECT_STREQ(one->dict.GetString("a"), "1");
		EXPECT_STREQ(one->dict.GetString("b"), "2");
		EXPECT_STREQ(skin->GetAssociatedModel(0), "m");
		// With clamp, 1.0 gives the last value, 3; a table that had lost the flag would wrap round
		// to the first, 1.
		EXPECT_FLOAT_EQ(table->TableLookup(1.0f), 3.0f);
		return true;
	});
	EXPECT_GT(runs, 1);
}

}  // namespace
