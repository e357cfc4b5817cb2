// The model manager: names, extensions and default cubes, caches taken or refused, level loads with their
// report lines, the built-in models, the console commands, precache lines and the memory report.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/File_Manifest.h"
#include "kulib/CmdArgs.h"
#include "renderer/models/ModelManager.h"
#include "renderer/models/tests/ModelTestSupport.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestCommon.h"

namespace {

// Counts the look-ups a level load asks of it.
class TouchCounter : public kuRenderModelStatic {
public:
	int touches = 0;
	// Replaces the base method and only counts, so the number shows how often the manager calls
	// it.
	void TouchData() override { touches++; }
};

// Each test gets a freshly initialized manager, on top of what DeclTest sets up. Models handed to
// the manager are left to it; those a test keeps or takes back, it deletes itself.
class ModelManagerTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		Put("materials/test.mtr", MODEL_TEST_MATERIALS);
		Start();
		renderModelManager->Init();
		// Drops whatever start-up and Init printed or warned, so a test that compares messages
		// sees just its own.
		testCommon.Clear();
	}
	void TearDown() override {
		renderModelManager->Shutdown();
		// Console variables outlive a single test, so the two that tests here change are put back
		// before the next one runs.
		cvarSystem->SetCVarInteger("com_productionMode", 0);
		cvarSystem->SetCVarBool("preload_MapModels", true);
		DeclTest::TearDown();
	}
	// A finished one-square model under the name.
	kuRenderModelStatic* Built(const char* name) {
		// The caller owns the result: it either passes it to AddModel or deletes it. InitEmpty
		// leaves the model not reloadable, which the precache test relies on.
		kuRenderModelStatic* m = new kuRenderModelStatic;
		m->InitEmpty(name);
		// One square has 4 vertices and 2 triangles, the numbers the listModels test looks for.
		modelSurface_t s = {0, declManager->FindMaterial("textures/test/lit"), Square(0, 1)};
		m->AddSurface(s);
		m->FinishSurfaces();
		return m;
	}
	// Writes the model's cache where the manager looks for the source name, stamped like the source.
	void PutCache(const char* source, const char* cache, bool stampLikeSource = true) {
		// The read passes no buffer because just the stamp is wanted. The source must therefore be
		// in place before this call, unless the test runs in production mode, where the stamp
		// doesn't matter.
		int64_t stamp = -1;
		fileSystem->ReadFile(source, nullptr, &stamp);
		kuRenderModelStatic* m = Built(source);
		// Built gives a model that is not reloadable, while one that stands for a source file is.
		// The flag has to be set before the model is written.
		m->reloadable = true;
		if (!stampLikeSource) {
			// A source stamped 1500000000 gets a cache stamped 1499999900, which no longer matches
			// it.
			stamp -= 100;
		}
		kuFile* f = fileSystem->OpenFileWrite(cache, "fs_basepath");
		// A failed ASSERT returns from this helper only; the calling test goes on and fails at its
		// own checks.
		ASSERT_NE(f, nullptr);
		m->WriteBinaryModel(f, &stamp);
		fileSystem->CloseFile(f);
		delete m;
	}
	// Counts how often the text occurs in the output of listModels, so a name that is part of a
	// longer listed name counts too. Earlier prints are lost, since they are cleared first.
	int Listed(const char* name) {
		int n = 0;
		testCommon.prints.clear();
		cmdSystem->ExecuteCommandText("listModels");
		// The step past the start of each match keeps the search from finding the same one again.
		for (size_t at = 0; (at = testCommon.prints.find(name, at)) != std::string::npos; at++) {
			n++;
		}
		return n;
	}
};

TEST_F(ModelManagerTest, NamesAreFoundWithoutCaseAndKeptInLowerCase) {
	kuRenderModel* a = renderModelManager->FindModel("Models/Crate.LWO");
	ASSERT_NE(a, nullptr);
	EXPECT_STREQ(a->Name(), "models/crate.lwo");
	EXPECT_EQ(renderModelManager->FindModel("models/crate.lwo"), a);
	EXPECT_EQ(renderModelManager->CheckModel("MODELS/CRATE.lwo"), a);
	// No name gives no model at all, not even a default cube.
	EXPECT_EQ(renderModelManager->FindModel(nullptr), nullptr);
	EXPECT_EQ(renderModelManager->FindModel(""), nullptr);
	EXPECT_EQ(renderModelManager->CheckModel(""), nullptr);
}

TEST_F(ModelManagerTest, MissingModelsAreDefaultCubesOnlyOnceFindModelListedThem) {
	// This has to come before FindModel, which lists a cube under the name and so changes what
	// CheckModel returns.
	EXPECT_EQ(renderModelManager->CheckModel("models/missing.lwo"), nullptr);
	EXPECT_EQ(Listed("models/missing.lwo"), 0);
	kuRenderModel* cube = renderModelManager->FindModel("models/missing.lwo");
	ASSERT_NE(cube, nullptr);
	EXPECT_TRUE(cube->IsDefaultModel());
	// A missing .lwo file still counts as reloadable, unlike the names of unknown type in the next
	// test.
	EXPECT_TRUE(cube->IsReloadable());
	EXPECT_EQ(cube->Bounds()[1], kuVec3(8, 8, 8));
	EXPECT_EQ(renderModelManager->CheckModel("models/missing.lwo"), cube);
	EXPECT_EQ(Listed("models/missing.lwo"), 1);
}

TEST_F(ModelManagerTest, UnknownExtensionsWarnAndNoExtensionIsQuietlyADefaultCube) {
	const struct {
		const char* name;
		// In the third name the dot belongs to a folder. Taking everything after the last dot
		// would give the extension "b/thing" and a warning, so only the last part of the path may
		// be searched.
		bool warns;
	} cases[] = {{"models/thing.xyz", true}, {"models/thing", false}, {"models/a.b/thing", false}};
	for (const auto& c : cases) {
		testCommon.Clear();
		EXPECT_EQ(renderModelManager->CheckModel(c.name), nullptr) << c.name;
		kuRenderModel* m = renderModelManager->FindModel(c.name);
		ASSERT_NE(m, nullptr) << c.name;
		EXPECT_TRUE(m->IsDefaultModel()) << c.name;
		EXPECT_FALSE(m->IsReloadable()) << c.name;
		bool warned = false;
		// Looks for the exact text among all warnings, so other warnings neither fail the test nor
		// satisfy it.
		for (const std::string& w : testCommon.warnings) {
			warned = warned || w == std::string("unknown model type '") + c.name + "'";
		}
		EXPECT_EQ(warned, c.warns) << c.name;
	}
}

TEST_F(ModelManagerTest, LongNamesAreKeptWholeSoTheyNeverShareAModel) {
	// The stem is 7 + 300 = 307 characters long and the names first differ in the one after it.
	// Cut to a buffer of, say, 256, both would become the same name and b would be the same model
	// as a.
	const std::string stem = "models/" + std::string(300, 'a');
	kuRenderModel* a = renderModelManager->FindModel((stem + "1.lwo").c_str());
	kuRenderModel* b = renderModelManager->FindModel((stem + "2.lwo").c_str());
	EXPECT_NE(a, b);
	EXPECT_EQ(std::string(a->Name()), stem + "1.lwo");
	EXPECT_EQ(renderModelManager->FindModel((stem + "2.LWO").c_str()), b);
}

TEST_F(ModelManagerTest, ACurrentCacheIsTakenAndAStaleOrDamagedOneFallsBackToTheSource) {
	// The text is no valid model, so parsing the source ends in a default cube. IsDefaultModel
	// therefore tells which way was taken: false means the cache, true means the source.
	Put("models/box.lwo", "not read", 1500000000);
	// The cache path is the source name under generated/rendermodels, with a b put before the
	// extension: .lwo becomes .blwo.
	PutCache("models/box.lwo", "generated/rendermodels/models/box.blwo");
	kuRenderModel* m = renderModelManager->FindModel("models/box.lwo");
	EXPECT_FALSE(m->IsDefaultModel()) << "from the cache";
	EXPECT_EQ(m->NumSurfaces(), 1);
	EXPECT_TRUE(m->IsLevelLoadReferenced());

	Put("models/stale.lwo", "not read", 1500000000);
	PutCache("models/stale.lwo", "generated/rendermodels/models/stale.blwo", false);
	EXPECT_TRUE(renderModelManager->FindModel("models/stale.lwo")->IsDefaultModel());

	Put("models/torn.lwo", "not read", 1500000000);
	PutCache("models/torn.lwo", "generated/rendermodels/models/torn.blwo");
	const std::string cache = root + "/B/base/generated/rendermodels/models/torn.blwo";
	// The cache is written whole with a matching stamp and then cut to 40 bytes, so it passes for
	// current but ends in the middle of its data.
	ASSERT_EQ(truncate(cache.c_str(), 40), 0);
	EXPECT_TRUE(renderModelManager->FindModel("models/torn.lwo")->IsDefaultModel());
	// A refused cache is no error: the manager goes on to the source.
	EXPECT_TRUE(testCommon.errors.empty());
}

TEST_F(ModelManagerTest, EveryLevelLoadReadsTheModelsFromTheirCurrentCaches) {
	// the sources would parse to default cubes: a real model comes from its cache
	Put("models/box.lwo", "not read", 1500000000);
	PutCache("models/box.lwo", "generated/rendermodels/models/box.blwo");
	Put("models/shipped.lwo", "not read", 1500000000);
	PutCache("models/shipped.lwo", "generated/rendermodels/models/shipped.blwo");
	// The source goes only after PutCache has read its stamp. From then on the cache stands alone
	// and must still be taken.
	ASSERT_EQ(unlink((root + "/B/base/models/shipped.lwo").c_str()), 0);
	Put("models/stale.lwo", "not read", 1500000000);
	PutCache("models/stale.lwo", "generated/rendermodels/models/stale.blwo", false);
	const struct {
		const char* name;
		bool cached;
	} cases[] = {{"models/box.lwo", true}, {"models/shipped.lwo", true}, {"models/stale.lwo", false}};
	// The first round creates the models. In the later rounds BeginLevelLoad purges models already
	// listed and FindModel loads them again, a different path that must make the same choice
	// between cache and source.
	for (int load = 0; load < 3; load++) {
		renderModelManager->BeginLevelLoad();
		for (const auto& c : cases) {
			const kuRenderModel* m = renderModelManager->FindModel(c.name);
			ASSERT_NE(m, nullptr);
			EXPECT_EQ(!m->IsDefaultModel(), c.cached) << "level load " << load << ": " << c.name;
		}
		renderModelManager->EndLevelLoad();
	}
	EXPECT_TRUE(testCommon.errors.empty());
}

TEST_F(ModelManagerTest, NamesThatWouldLeaveTheCacheFolderNeverReachIt) {
	// Two dots in a row are refused anywhere, even inside a folder name such as a..b where they
	// don't lead upwards. A single leading dot is allowed.
	const struct {
		const char* name;
		bool safe;
	} cases[] = {{"models/box.lwo", true},        {"models/../box.lwo", false}, {"/etc/box.lwo", false},
	             {"\\models\\box.lwo", false},    {"c:/models/box.lwo", false}, {"models/a..b/box.lwo", false},
	             {"models/.hidden/box.lwo", true}};
	for (const auto& c : cases) {
		EXPECT_EQ(R_SafeModelCacheName(c.name), c.safe) << c.name;
	}
	// in production mode any stamp is taken, so only the name decides
	cvarSystem->SetCVarInteger("com_productionMode", 1);
	// This is where models/../box.lwo would end up if it were simply appended:
	// generated/rendermodels/models/../box.blwo is generated/rendermodels/box.blwo. A usable cache
	// waits there, so a default cube proves that the name was refused.
	PutCache("models/box.lwo", "generated/rendermodels/box.blwo");
	EXPECT_TRUE(renderModelManager->FindModel("models/../box.lwo")->IsDefaultModel());
	// The counterpart: a cache written the same way under an accepted name does load, so the
	// refusal above wasn't caused by the cache itself.
	PutCache("models/box.lwo", "generated/rendermodels/models/box.blwo");
	EXPECT_FALSE(renderModelManager->FindModel("models/box.lwo")->IsDefaultModel());
}

TEST_F(ModelManagerTest, TheBuiltInModelsAreListedAndNeverPurgedOrFreed) {
	kuRenderModel* def = renderModelManager->DefaultModel();
	ASSERT_NE(def, nullptr);
	// The built-in name keeps its capitals, unlike names that go through FindModel, yet look-ups
	// still ignore case.
	EXPECT_STREQ(def->Name(), "_DEFAULT");
	EXPECT_TRUE(def->IsDefaultModel());
	kuRenderModel* beam = renderModelManager->CheckModel("_BEAM");
	kuRenderModel* sprite = renderModelManager->CheckModel("_sprite");
	ASSERT_NE(beam, nullptr);
	ASSERT_NE(sprite, nullptr);
	EXPECT_EQ(beam->IsDynamicModel(), DM_CONTINUOUS);
	EXPECT_FALSE(beam->SupportsBinaryModel());
	// An ordinary file model for contrast. It is purged below, which shows that the built-in
	// models stay loaded although a purge took place.
	kuRenderModel* file = renderModelManager->FindModel("models/a.lwo");
	renderModelManager->BeginLevelLoad();
	EXPECT_FALSE(file->IsLoaded());
	EXPECT_TRUE(def->IsLoaded() && beam->IsLoaded() && sprite->IsLoaded());
	renderModelManager->EndLevelLoad();
	const struct {
		kuRenderModel* model;
		const char* error;
	} cases[] = {{def, "kuRenderModelManager::FreeModel: can't free the default model"},
	             {beam, "kuRenderModelManager::FreeModel: can't free the beam model"},
	             {sprite, "kuRenderModelManager::FreeModel: can't free the sprite model"}};
	for (const auto& c : cases) {
		testCommon.Clear();
		// The error arrives as an exception, so FreeModel is left before anything is freed, and
		// the message is still recorded for the checks below.
		EXPECT_THROW(renderModelManager->FreeModel(c.model), kuException);
		ASSERT_EQ(testCommon.errors.size(), 1u);
		EXPECT_EQ(testCommon.errors[0], c.error);
	}
	EXPECT_STREQ(renderModelManager->CheckModel("_default")->Name(), "_DEFAULT") << "still there";
	// A null model is accepted and ignored.
	renderModelManager->FreeModel(nullptr);
	renderModelManager->FreeModel(renderModelManager->AllocModel());  // unlisted: destroyed
}

TEST_F(ModelManagerTest, ALevelLoadPurgesKeepsLoadsAndReportsWhatItDid) {
	// With the three built-in models, these two make the five models that both reports below add
	// up to.
	kuRenderModel* used = renderModelManager->FindModel("models/used.lwo");
	kuRenderModel* dropped = renderModelManager->FindModel("models/dropped.lwo");
	renderModelManager->BeginLevelLoad();
	EXPECT_FALSE(used->IsLoaded());
	EXPECT_FALSE(used->IsLevelLoadReferenced());
	EXPECT_EQ(renderModelManager->FindModel("models/used.lwo"), used);
	EXPECT_TRUE(used->IsLoaded()) << "loaded again at its first use";
	// Cleared here so that the text searched below comes from EndLevelLoad alone.
	testCommon.prints.clear();
	renderModelManager->EndLevelLoad();
	EXPECT_TRUE(used->IsLoaded());
	EXPECT_FALSE(dropped->IsLoaded());
	EXPECT_NE(testCommon.prints.find("----- kuRenderModelManagerLocal::EndLevelLoad -----\n"), std::string::npos);
	// The dropped model was already purged by BeginLevelLoad, so the end purges 0 and counts it
	// among the 5 kept, although it isn't loaded.
	EXPECT_NE(testCommon.prints.find("    0 models purged from previous level,     5 models kept.\n"),
	          std::string::npos)
	    << testCommon.prints;
	// The used model was loaded by FindModel during the level load, which leaves nothing to load
	// at the end, and the line is left out.
	EXPECT_EQ(testCommon.prints.find("new models loaded"), std::string::npos);

	// one loaded but left unmarked is purged at the end; one marked while purged is loaded there
	renderModelManager->BeginLevelLoad();
	renderModelManager->FindModel("models/used.lwo");
	// FindModel has loaded and marked the model; taking the mark away makes it one that the level
	// doesn't need.
	used->SetLevelLoadReferenced(false);
	// Only the mark is set, without a look-up, so the model stays purged until EndLevelLoad loads
	// it.
	dropped->SetLevelLoadReferenced(true);
	testCommon.prints.clear();
	renderModelManager->EndLevelLoad();
	EXPECT_FALSE(used->IsLoaded());
	EXPECT_TRUE(dropped->IsLoaded());
	// Purged is the used model; kept are the three built-in ones and the dropped one, 1 + 4 = 5.
	// The dropped one also counts as the 1 new model below.
	EXPECT_NE(testCommon.prints.find("    1 models purged from previous level,     4 models kept.\n"),
	          std::string::npos)
	    << testCommon.prints;
	EXPECT_NE(testCommon.prints.find("    1 new models loaded in "), std::string::npos) << testCommon.prints;
}

TEST_F(ModelManagerTest, ALoadedModelAskedForInALevelLoadIsTouchedOnce) {
	TouchCounter* m = new TouchCounter;
	// InitEmpty makes it not reloadable. A purged model would be loaded at its first look-up, and
	// this test needs one that is still loaded.
	m->InitEmpty("models/touched");
	renderModelManager->AddModel(m);
	renderModelManager->BeginLevelLoad();  // not reloadable: stays loaded
	ASSERT_TRUE(m->IsLoaded());
	renderModelManager->CheckModel("models/touched");
	// The second look-up within the same level load must not touch the model again.
	renderModelManager->CheckModel("models/touched");
	EXPECT_EQ(m->touches, 1);
	renderModelManager->EndLevelLoad();
	renderModelManager->CheckModel("models/touched");
	EXPECT_EQ(m->touches, 1) << "outside a level load";
}

TEST_F(ModelManagerTest, TheModelListedLastOfANameIsFoundUntilItIsRemoved) {
	kuRenderModelStatic* first = Built("models/twin");
	// The names differ in case only, so they count as the same name. AddModel lists both all the
	// same, neither refusing nor replacing one.
	kuRenderModelStatic* second = Built("models/TWIN");
	renderModelManager->AddModel(first);
	renderModelManager->AddModel(second);
	EXPECT_EQ(renderModelManager->CheckModel("models/twin"), second);
	// RemoveModel takes the model off the list without destroying it, so second stays valid and
	// belongs to the test again. The first model stays listed and is left to the manager.
	renderModelManager->RemoveModel(second);
	EXPECT_EQ(renderModelManager->CheckModel("models/twin"), first);
	renderModelManager->RemoveModel(second);  // not listed: ignored
	delete second;
}

TEST_F(ModelManagerTest, TheCommandsListPrintTouchAndReload) {
	kuRenderModelStatic* m = Built("models/shown");
	renderModelManager->AddModel(m);
	const std::string list = Run("listModels");
	EXPECT_EQ(list.find(" mem   srf verts tris\n ---   --- ----- ----\n"), 0u) << list;
	// The row shows 1 surface, 4 vertices and 2 triangles. The memory column before them is left
	// out of the comparison.
	EXPECT_NE(list.find("   1    4    2 models/shown\n"), std::string::npos) << list;
	// The shown model and the three built-in ones make 4.
	EXPECT_NE(list.find("4 loaded models\ntotal memory: "), std::string::npos) << list;

	EXPECT_EQ(Run("printModel"), "usage: printModel <modelName>\n");
	EXPECT_EQ(Run("printModel models/nowhere.lwo"), "model \"models/nowhere.lwo\" not found\n");
	// The first line has 13 characters and the second 14, together 27; whatever follows them is
	// left open.
	EXPECT_EQ(Run("printModel models/shown").substr(0, 27), "models/shown\nStatic model.\n");

	EXPECT_EQ(Run("touchModel"), "usage: touchModel <modelName>\n");
	testCommon.screenUpdates = 0;
	EXPECT_EQ(Run("touchModel models/nowhere.lwo"), "touchModel models/nowhere.lwo\n...not found\n");
	// The screen is updated once for the command, even when the model isn't found.
	EXPECT_EQ(testCommon.screenUpdates, 1);
	EXPECT_EQ(Run("touchModel models/shown"), "touchModel models/shown\n");

	// Gives the reload commands a reloadable model to work on; the built one is not.
	renderModelManager->FindModel("models/reloaded.lwo");
	EXPECT_EQ(Run("reloadModels ALL").substr(0, 29), "Reloading all model files...\n");
	EXPECT_EQ(Run("reloadModels").substr(0, 36), "Checking for changed model files...\n");
}

TEST_F(ModelManagerTest, PrecacheLinesQuoteNamesThatAreNotPlainWords) {
	const char* names[] = {"models/plain-1.lwo", "models/with space.lwo", "models/semi;colon.lwo"};
	for (const char* name : names) {
		renderModelManager->FindModel(name);
	}
	// Kept out of the array because a quote inside the name would end the quoted argument early.
	// It gets a warning instead of a line.
	renderModelManager->FindModel("models/\"quoted\".lwo");
	renderModelManager->AddModel(Built("_area0"));  // not reloadable: no line
	kuFile* f = fileSystem->OpenFileWrite("precache.cfg", "fs_savepath");
	ASSERT_NE(f, nullptr);
	// The look-ups above may have printed or warned as well; from here on only
	// WritePrecacheCommands does.
	testCommon.Clear();
	renderModelManager->WritePrecacheCommands(f);
	fileSystem->CloseFile(f);
	const std::string want =
	    "touchModel \"models/plain-1.lwo\"\ntouchModel \"models/with space.lwo\"\n"
	    "touchModel \"models/semi;colon.lwo\"\n";
	// The commands are printed as well as written. Default cubes get their line too, since none of
	// these files exists, while the built-in models get none.
	EXPECT_EQ(testCommon.prints, want);
	std::string file = kuReadWholeFile(root + "/S/base/precache.cfg");
	// Carriage returns are taken out, so the comparison holds for either kind of line ending.
	file.erase(std::remove(file.begin(), file.end(), '\r'), file.end());
	EXPECT_EQ(file, want);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "model 'models/\"quoted\".lwo' cannot be written as a touch command");
	// each line reads back as the command and the one whole name
	size_t at = 0;
	for (const char* name : names) {
		const size_t end = want.find('\n', at);
		kuCmdArgs args;
		args.TokenizeString(want.substr(at, end - at).c_str(), false);
		// Two arguments, the command and the name, mean that neither the space nor the semicolon
		// split the quoted name.
		ASSERT_EQ(args.Argc(), 2) << name;
		EXPECT_STREQ(args.Argv(1), name);
		at = end + 1;
	}
}

TEST_F(ModelManagerTest, TheMemoryReportListsLoadedModelsLargestFirst) {
	kuRenderModelStatic* big = Built("models/big");
	// A second surface, so that the model differs in size from a plain Built one.
	modelSurface_t s = {0, declManager->FindMaterial("textures/test/lit"), Box(0, 1)};
	big->AddSurface(s);
	renderModelManager->AddModel(big);
	MemInfo_t mi;
	// The report's file name is this text with _models.txt added, under the save path.
	mi.filebase = "maps/report";
	renderModelManager->PrintMemInfo(&mi);
	std::string report = kuReadWholeFile(root + "/S/base/maps/report_models.txt");
	report.erase(std::remove(report.begin(), report.end(), '\r'), report.end());
	ASSERT_FALSE(report.empty());
	EXPECT_NE(report.find(kuStr::FormatNumber(big->Memory()).c_str() + std::string(" models/big\n")), std::string::npos)
	    << report;
	// largest first
	long previous = -1;
	// Walks the rows from the top and stops at the first empty line, which parts them from the
	// total.
	for (size_t at = 0; at < report.size() && report[at] != '\n';) {
		std::string number;
		for (; report[at] != ' '; at++) {
			// The sizes are written with thousands separators, so 1,234 has to become 1234 before
			// atol reads it; otherwise it would stop at the comma and give 1.
			if (report[at] != ',') {
				number += report[at];
			}
		}
		const long mem = atol(number.c_str());
		// Models of the same size may follow each other; only a larger one after a smaller one
		// fails.
		EXPECT_TRUE(previous < 0 || mem <= previous) << report;
		previous = mem;
		at = report.find('\n', at) + 1;
	}
	// The built-in models are counted too, so the total is more than the big model alone.
	EXPECT_GT(mi.modelAssetsTotal, big->Memory());
	EXPECT_NE(report.find("\nTotal model bytes allocated: " +
	                      std::string(kuStr::FormatNumber(mi.modelAssetsTotal).c_str()) + "\n"),
	          std::string::npos);
}

TEST_F(ModelManagerTest, PreloadDoesNothingWhenSwitchedOffAndCountsContainerEntries) {
	kuPreloadManifest manifest;
	manifest.AddModel("models/preloaded.lwo");
	cvarSystem->SetCVarBool("preload_MapModels", false);
	testCommon.prints.clear();
	renderModelManager->Preload(manifest);
	// Switched off, Preload doesn't even print its summary line.
	EXPECT_EQ(testCommon.prints, "");
	// CheckModel is used because FindModel would list the model itself and hide whether Preload
	// had.
	EXPECT_EQ(renderModelManager->CheckModel("models/preloaded.lwo"), nullptr);
	cvarSystem->SetCVarBool("preload_MapModels", true);
	renderModelManager->Preload(manifest);
	// The manifest names one model, but the count is of entries found in a resource container, so
	// it stays 0.
	EXPECT_NE(testCommon.prints.find("00000 models preloaded ( or were already loaded ) in "), std::string::npos)
	    << "no resource container holds it";
}

TEST_F(ModelManagerTest, EachExtensionMakesItsModelClass) {
	// There is no such file. The class follows from the extension alone, before it is known
	// whether the contents can be loaded.
	EXPECT_NE(dynamic_cast<kuRenderModelMD3*>(renderModelManager->FindModel("models/a.md3")), nullptr);
	EXPECT_NE(dynamic_cast<kuRenderModelPrt*>(renderModelManager->FindModel("smoke.prt")), nullptr);
	EXPECT_NE(dynamic_cast<kuRenderModelLiquid*>(renderModelManager->FindModel("models/pool.liquid")), nullptr);
	kuRenderModel* lwo = renderModelManager->FindModel("models/a.LWO");
	EXPECT_EQ(dynamic_cast<kuRenderModelMD3*>(lwo), nullptr);
	EXPECT_NE(dynamic_cast<kuRenderModelStatic*>(lwo), nullptr);
	EXPECT_FALSE(renderModelManager->FindModel("smoke.prt")->IsDefaultModel()) << "a declaration is always found";
	// a level load purges them and their next use loads them again for good
	renderModelManager->BeginLevelLoad();
	// The last name was first asked for as models/a.LWO and finds that same model.
	for (const char* name : {"models/a.md3", "smoke.prt", "models/pool.liquid", "models/a.lwo"}) {
		kuRenderModel* m = renderModelManager->FindModel(name);
		EXPECT_TRUE(m->IsLoaded()) << name;
	}
	renderModelManager->EndLevelLoad();
}

}  // namespace
