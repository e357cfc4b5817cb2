// Cameras: the path file reader's errors with their file and line, the
// missing-key errors, the frame an animated camera shows over a driven clock
// (interpolation, cuts, passes, stops, another camera taking over, and the
// passes of no length), triggering, the view of fixed and attached cameras,
// the player's view taken over, and the save record.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/physics/tests/PythonTool.h"
#include "game/script/Script_Thread.h"
#include "game/tests/support/BoxGame.h"
#include "game/tests/support/GameSaves.h"
#include "game/world/Camera.h"
#include "kulib/Heap.h"
#include "kulib/Lexer.h"

namespace {

// The tests spawn cameras by these class names, and each spawnclass decides the C++ type, which
// the casts in the spawn helpers below depend on.
const char* const cameraDefs = R"(
entityDef camera_anim { "spawnclass" "kuCameraAnim" }
entityDef camera_view { "spawnclass" "kuCameraView" }
)";

// Both files are written before the base SetUp runs, so they are already in place when it does its
// work.
class Environment : public kuBoxGame::Environment {
public:
	void SetUp() override {
		kuBoxGame::WriteFile("def/cameras.def", cameraDefs);
		// the shipped definitions script, which every script compiles after
		std::ifstream in("base/script/vork_defs.script");
		std::stringstream defs;
		defs << in.rdbuf();
		kuBoxGame::WriteFile("script/vork_defs.script", defs.str());
		kuBoxGame::Environment::SetUp();
	}
};
// Googletest takes ownership of the registered environment and runs its SetUp before the first
// test, so the pointer must not be deleted here.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

// A path of n frames along x, 100 units apart, looking ahead, with the rate and cuts given.
std::string Path(int n, int rate, const std::vector<int>& cuts) {
	std::string text = "MD5Version 10\ncommandline \"test\"\nnumFrames " + std::to_string(n) + "\nframeRate " +
	                   std::to_string(rate) + "\nnumCuts " + std::to_string(cuts.size()) + "\ncuts {\n";
	for (int c : cuts) {
		text += std::to_string(c) + "\n";
	}
	text += "}\ncamera {\n";
	for (int i = 0; i < n; i++) {
		// Only x differs between frames, so a view's x alone tells which frame, or which blend of
		// two, is shown: x 250 is halfway between frames 2 and 3.
		text += "( " + std::to_string(i * 100) + " 0 0 ) ( 0 0 0 ) 90\n";
	}
	return text + "}\n";
}

// Runs f and returns the message of the kuException it throws. A run without one gives "<no
// error>", which can be compared like a message; exceptions of other types pass through.
std::string ErrorOf(const std::function<void()>& f) {
	try {
		f();
	} catch (const kuException& e) {
		return e.GetError();
	}
	return "<no error>";
}

class CameraTest : public kuBoxGame::GameTest {
protected:
	// Numbers the path files and camera names. Googletest makes a new fixture for each test, so it
	// starts at 0 again and later tests write over the files of earlier ones.
	int serial = 0;

	void SetUp() override {
		GameTest::SetUp();
		LoadBox(true);
	}
	void TearDown() override {
		// The cvar is global and outlives the fixture, so it is put back for the next test.
		g_debugCinematic.SetBool(false);
		GameTest::TearDown();
	}
	// An animated camera over the path text, with the keys given.
	kuCameraAnim* Anim(const std::string& path, const std::vector<std::pair<std::string, std::string>>& keys = {}) {
		// Raised before anything can throw, so a camera that fails to spawn still uses up its
		// number. The first call writes cameras/test1.md5camera and names the camera cam1.
		const std::string file = "cameras/test" + std::to_string(++serial) + ".md5camera";
		kuBoxGame::WriteFile(file, path);
		kuDict args;
		args.Set("classname", "camera_anim");
		args.Set("name", ("cam" + std::to_string(serial)).c_str());
		// The file is found in two steps: "anim" holds a name, here "path", and the key "anim
		// path" holds the file for that name.
		args.Set("anim", "path");
		// the extension is the reader's own
		args.Set("anim path", ("cameras/test" + std::to_string(serial) + ".md5").c_str());
		for (const auto& k : keys) {
			args.Set(k.first.c_str(), k.second.c_str());
		}
		kuEntity* ent = nullptr;
		// A damaged path leaves through here as a kuException for ErrorOf to catch. The cast below
		// is unchecked and holds because cameraDefs ties camera_anim to kuCameraAnim.
		EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
		return static_cast<kuCameraAnim*>(ent);
	}
	// Sets every game clock to t.
	static void Clock(int t) {
		// The old times are kept before they are overwritten: after Clock(1000) and Clock(1050),
		// previousTime is 1000 and time 1050. Only these fields change; no game frame is run, so a
		// test can jump any distance at once.
		gameLocal.slowTimeGroup.previousTime = gameLocal.slowTimeGroup.time;
		gameLocal.slowTimeGroup.time = t;
		gameLocal.fastTimeGroup.time = t;
		gameLocal.previousTime = gameLocal.time;
		gameLocal.time = t;
	}
	// Asking for the view is more than a read: when the clock is past the path's end, it is this
	// call that makes the camera give the view back.
	static float ViewX(kuCamera* cam) {
		renderView_s view = {};
		cam->GetViewParms(&view);
		return view.viewOrigin.x;
	}
};

TEST_F(CameraTest, TheReaderStopsAtEachDamageWithItsFileAndLine) {
	struct case_t {
		const char* what;
		std::string text;
		const char* error;
	};
	const std::string good = Path(3, 24, {1});
	auto swap = [&](const std::string& from, const std::string& to) {
		std::string t = good;
		// Replaces the first match only. The text in from must occur in the good path, since
		// replace throws std::out_of_range when find returns npos.
		t.replace(t.find(from), from.size(), to);
		return t;
	};
	const case_t cases[] = {
	    {"version", swap("MD5Version 10", "MD5Version 9"), "line 1: Invalid version 9.  Should be version 10"},
	    {"frames", swap("numFrames 3", "numFrames 0"), "line 3: Invalid number of frames: 0"},
	    {"rate", swap("frameRate 24", "frameRate -5"), "line 4: Invalid framerate: -5"},
	    {"cut count", swap("numCuts 1", "numCuts 4"), "line 5: Invalid number of camera cuts: 4"},
	    {"negative cuts", swap("numCuts 1", "numCuts -1"), "line 5: Invalid number of camera cuts: -1"},
	    {"cut at 0", swap("{\n1\n}", "{\n0\n}"), "line 7: Invalid camera cut"},
	    {"cut past the end", swap("{\n1\n}", "{\n3\n}"), "line 7: Invalid camera cut"},
	    {"keyword", swap("frameRate", "rate"), "line 4: expected 'frameRate' but found 'rate'"},
	    // nothing after the command line: no path, and an error, not an empty path
	    {"ends after the command line", "MD5Version 10\ncommandline", "line 2: couldn't find expected 'numFrames'"},
	    {"frames cut short", good.substr(0, good.size() - 20), "line 12: couldn't read expected floating point number"},
	};
	// Follows serial by hand, since Anim throws and returns no camera to ask for its name.
	int n = serial;
	for (const case_t& c : cases) {
		const std::string error = ErrorOf([&] { Anim(c.text); });
		n++;
		const std::string where = "/cameras/test" + std::to_string(n) + ".md5camera, line ";
		EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
		EXPECT_NE(error.find(where), std::string::npos) << c.what << ": " << error;
		// The exception stopped the spawn partway, so the map is ended and loaded again to give
		// the next case a fresh start.
		gameLocal.MapShutdown();
		LoadBox(true);
	}
}

TEST_F(CameraTest, AReaderRunOutOfMemoryAtAnyStepFailsCleanlyAndThenReadsThePath) {
	const std::string text = Path(40, 24, {5, 9, 30});
	const int runs = kuTestSweepAllocationFailures([&] {
		// The parser and the lists are made inside the lambda, so each run starts with empty ones
		// and no frames of an earlier run can satisfy the checks.
		kuLexer parser(text.c_str(), static_cast<int>(text.size()), "sweep.md5camera",
		               LEXER_NOSTRINGCONCAT | LEXER_NOSTRINGESCAPES | LEXER_ALLOWPATHNAMES);
		int rate = 0;
		kuList<int> cuts;
		kuList<cameraFrame_t> frames;
		kuCameraAnim::ParseCameraFile(parser, rate, cuts, frames);
		EXPECT_EQ(frames.Num(), 40);
		EXPECT_EQ(cuts.Num(), 3);
		EXPECT_EQ(rate, 24);
		return true;
	});
	// the lists' growth is where it can run out
	EXPECT_GT(runs, 1);
}

TEST_F(CameraTest, MissingKeysAndFilesStopTheMapWithTheCamerasName) {
	struct case_t {
		std::vector<std::pair<const char*, const char*>> keys;
		const char* error;
	};
	// The cases follow the lookup step by step: no name, a name without its file key, a file key
	// that is empty and counts as missing, and a file that does not exist. The last shows the
	// extension being added to the key's value.
	const case_t cases[] = {
	    {{}, "Missing 'anim' key on 'lost'"},
	    {{{"anim", "fly"}}, "Missing 'anim fly' key on 'lost'"},
	    {{{"anim", "fly"}, {"anim fly", ""}}, "Missing 'anim fly' key on 'lost'"},
	    {{{"anim", "fly"}, {"anim fly", "cameras/none"}}, "Unable to load 'cameras/none.md5camera' on 'lost'"},
	};
	for (const case_t& c : cases) {
		kuDict args;
		args.Set("classname", "camera_anim");
		args.Set("name", "lost");
		for (const auto& k : c.keys) {
			args.Set(k.first, k.second);
		}
		const std::string error = ErrorOf([&] { gameLocal.SpawnEntityDef(args); });
		EXPECT_NE(error.find(c.error), std::string::npos) << error;
		gameLocal.MapShutdown();
		LoadBox(true);
	}
}

TEST_F(CameraTest, TheFileGivesItsRateCutsAndFrames) {
	// The offset is origin minus old_origin: 10 20 30 less 10 20 0 gives 0 0 30, so the first
	// frame, stored at 0 0 0, is seen at 0 0 30.
	kuCameraAnim* cam = Anim(Path(4, 30, {1, 3}), {{"origin", "10 20 30"}, {"old_origin", "10 20 0"}});
	EXPECT_EQ(cam->GetFrameRate(), 30);
	ASSERT_EQ(cam->GetCuts().Num(), 2);
	EXPECT_EQ(cam->GetCuts()[1], 3);
	ASSERT_EQ(cam->GetFrames().Num(), 4);
	EXPECT_EQ(cam->GetFrames()[3].t, kuVec3(300, 0, 0));
	EXPECT_TRUE(cam->cinematic);
	// every frame is moved by the camera's offset from where the path was made
	Clock(1000);
	cam->Start();
	renderView_s view = {};
	cam->GetViewParms(&view);
	EXPECT_EQ(view.viewOrigin, kuVec3(0, 0, 30));
}

// Each case plays one path on a clock set by hand and probes the view at chosen times after the
// start, in rising order because a stop cannot be undone by a later probe.
TEST_F(CameraTest, FramesFollowTheClockWithCutsPassesAndStops) {
	struct probe_t {
		int at;       // ms after the start
		float x;      // the view's x: 100 a file frame
		bool stopped  // the camera has given the view back
		    = false;
	};
	struct case_t {
		const char* what;
		int frames;
		int rate;
		std::vector<int> cuts;
		const char* cycle;
		std::vector<probe_t> probes;
	};
	// At 10 frames a second a frame lasts 100 ms, so five frames have four steps and stop at 400
	// ms with x equal to the milliseconds. The blend left out at a cut takes no time, so that path
	// stops at 300. A repeated pass lasts all five frames, 500 ms, so the second ends at 500 + 400
	// = 900. Two frames at 5000 a second last under 1 ms. The endless probe falls on a multiple of
	// 500, so it shows frame 0.
	const case_t cases[] = {
	    {"interpolated", 5, 10, {}, "0", {{0, 0}, {50, 50}, {250, 250}, {399, 399}, {400, 400, true}}},
	    // file frames 2 and 3 are never blended: the view jumps from 200 to 300
	    {"cut", 5, 10, {2}, "0", {{150, 150}, {199, 199}, {200, 300}, {250, 350}, {300, 400, true}}},
	    // the second pass starts 500 ms on: the first frame until then, not frames before it
	    {"two passes", 5, 10, {}, "2", {{450, 0}, {499, 0}, {550, 50}, {899, 399}, {900, 400, true}}},
	    {"one frame", 1, 10, {}, "0", {{0, 0}, {100000, 0}}},
	    // a pass shorter than a millisecond plays once instead of restarting for ever
	    {"pass of no length", 2, 5000, {}, "-1", {{0, 0}, {1, 100, true}}},
	    // an endless path a long way on still answers at once
	    {"endless", 5, 10, {}, "-1", {{100000000, 0}, {100000050, 50}}},
	};
	for (const case_t& c : cases) {
		kuCameraAnim* cam = Anim(Path(c.frames, c.rate, c.cuts), {{"cycle", c.cycle}});
		const int t0 = 1000;
		// The clock is set before Start because the probes' offsets are counted from the time at
		// which the camera starts.
		Clock(t0);
		cam->Start();
		EXPECT_EQ(gameLocal.GetCamera(), cam);
		for (const probe_t& p : c.probes) {
			Clock(t0 + p.at);
			// The view has to be made before the game's camera is checked, since making it is what
			// ends the path.
			EXPECT_NEAR(ViewX(cam), p.x, 0.05f) << c.what << " at +" << p.at;
			EXPECT_EQ(gameLocal.GetCamera() == nullptr, p.stopped) << c.what << " at +" << p.at;
		}
		// The one-frame and endless cameras are still running here, so the view is taken from them
		// before they are deleted.
		gameLocal.SetCamera(nullptr);
		delete cam;
	}
}

// The generated paths (tools/make_camera_data.py): the shipped one and the reader's fuzz seeds.
std::string SourceFile(const std::string& path) {
	// A file that cannot be opened gives an empty string, which the caller checks for. Binary mode
	// keeps the bytes as they are on disk.
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// The Python model reads the same file on its own. First both must agree on failure or on the
// rate, cuts and number of frames; then the model's views at a list of times are compared with the
// camera's.
TEST_F(CameraTest, AnIndependentReaderAndModelAgreeOnTheGeneratedPathsAndTheirFrames) {
	struct case_t {
		const char* file;
		const char* cycle;
		// The damaged files have 0 here and for views, as they are done with before any view is
		// made.
		int step;  // ms between views
		int views;
	};
	const case_t cases[] = {
	    {"base/cameras/camtest.md5camera", "-1", 97, 100},
	    {"fuzz/corpus/CameraFile/shipped.md5camera", "2", 211, 50},
	    {"fuzz/corpus/CameraFile/cuts.md5camera", "3", 7, 40},
	    {"fuzz/corpus/CameraFile/one_frame.md5camera", "0", 1000, 5},
	    {"fuzz/corpus/CameraFile/bad_version.md5camera", "0", 0, 0},
	    {"fuzz/corpus/CameraFile/bad_cut.md5camera", "0", 0, 0},
	    {"fuzz/corpus/CameraFile/cut_frames.md5camera", "0", 0, 0},
	};
	for (const case_t& c : cases) {
		const std::string text = SourceFile(c.file);
		ASSERT_FALSE(text.empty()) << c.file;
		const std::string read = kuPythonTool::Shell(kuPythonTool::Python() + " tools/camera_model.py read " + c.file);
		kuCameraAnim* cam = nullptr;
		const std::string error = ErrorOf([&] { cam = Anim(text, {{"cycle", c.cycle}}); });
		if (read.find("\"error\"") != std::string::npos) {
			EXPECT_NE(error, "<no error>") << c.file << ": " << read;
			// the messages of the file's own checks are the same
			const size_t at = read.find("Invalid");
			// Only messages beginning with "Invalid" are compared, up to the closing quote. For
			// another kind of error it is enough that both readers refuse the file.
			if (at != std::string::npos) {
				const std::string message = read.substr(at, read.find('"', at) - at);
				EXPECT_NE(error.find(message), std::string::npos) << c.file << ": " << error;
			}
			gameLocal.MapShutdown();
			LoadBox(true);
			continue;
		}
		ASSERT_EQ(error, "<no error>") << c.file;
		ASSERT_NE(cam, nullptr);
		// The comma after the number keeps a rate of 24 from matching 240.
		EXPECT_NE(read.find("\"rate\": " + std::to_string(cam->GetFrameRate()) + ","), std::string::npos) << read;
		// Rebuilds the list as the model prints it, for example "cuts": [1, 3], so that order and
		// number are compared in one search.
		std::string cuts = "\"cuts\": [";
		for (int i = 0; i < cam->GetCuts().Num(); i++) {
			cuts += (i > 0 ? ", " : "") + std::to_string(cam->GetCuts()[i]);
		}
		EXPECT_NE(read.find(cuts + "]"), std::string::npos) << c.file << ": " << read.substr(0, 200);
		// Two of the opening brackets belong to the cut list and the frame list; each of the
		// others opens one frame.
		EXPECT_EQ(static_cast<int>(std::count(read.begin(), read.end(), '[')) - 2, cam->GetFrames().Num()) << c.file;

		const int t0 = 2000;
		std::string times;
		for (int i = 0; i < c.views; i++) {
			// The model is given absolute times, the same ones the game clock is set to: 2000,
			// 2097, 2194 and so on for the first file.
			times += " " + std::to_string(t0 + i * c.step);
		}
		std::istringstream model(kuPythonTool::Shell(kuPythonTool::Python() + " tools/camera_model.py views " + c.file +
		                                             " " + c.cycle + " " + std::to_string(t0) + times));
		Clock(t0);
		cam->Start();
		for (int i = 0; i < c.views; i++) {
			int t = 0, stopped = 0;
			float x = 0.0f, y = 0.0f, z = 0.0f, fov = 0.0f;
			// Stops the test when the model prints fewer views than asked for, instead of
			// comparing the zeros set above.
			ASSERT_TRUE(model >> t >> x >> y >> z >> fov >> stopped) << c.file << " view " << i;
			Clock(t);
			renderView_s view = {};
			cam->GetViewParms(&view);
			const kuVec3 want(x, y, z);
			EXPECT_LT((view.viewOrigin - want).Length(), 0.01f) << c.file << " at " << t;
			EXPECT_NEAR(view.fovX, fov, 0.01f) << c.file << " at " << t;
			// Checked after GetViewParms, which is what ends a path that has run out.
			EXPECT_EQ(gameLocal.GetCamera() == nullptr, stopped != 0) << c.file << " at " << t;
		}
		gameLocal.SetCamera(nullptr);
		delete cam;
	}
}

TEST_F(CameraTest, AnEndingPathHandsTheViewToTheCameraItTriggers) {
	kuDict args;
	args.Set("classname", "camera_view");
	args.Set("name", "next");
	// Without this key a camera_view ignores being triggered, and the path's end would leave the
	// game with no camera.
	args.Set("trigger", "1");
	args.Set("origin", "7 8 9");
	kuEntity* next = nullptr;
	ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &next));
	kuCameraAnim* cam = Anim(Path(3, 10, {}), {{"target", "next"}});
	Tick();  // the targets are found
	Clock(5000);
	cam->Start();
	Clock(5300);
	renderView_s view = {};
	// By 300 ms the three frames are over. This one call ends the path, triggers the target and
	// fills the view from the camera that took over, so no frame is drawn from the finished path.
	cam->GetViewParms(&view);
	EXPECT_EQ(gameLocal.GetCamera(), next);
	EXPECT_EQ(view.viewOrigin, kuVec3(7, 8, 9));
}

TEST_F(CameraTest, ActivateStartsAndStopsAndThePlayerSeesThroughTheCamera) {
	kuCameraAnim* cam = Anim(Path(5, 10, {}), {{"origin", "0 0 0"}});
	kuPlayer* player = Player();
	Tick();
	ASSERT_NE(player->GetRenderView(), nullptr);
	// The player's own view must not be at the origin to begin with, or finding it there after the
	// trigger would prove nothing.
	EXPECT_NE(player->GetRenderView()->viewOrigin, kuVec3(0, 0, 0));
	cam->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(player));
	EXPECT_EQ(gameLocal.GetCamera(), cam);
	EXPECT_EQ(cam->GetStartTime(), gameLocal.time);
	// the view of this frame was made already: it is made again, through the camera's first frame
	EXPECT_EQ(player->GetRenderView()->viewOrigin, kuVec3(0, 0, 0));
	Tick(6);  // 100 ms: frame 1
	const renderView_s* rv = player->GetRenderView();
	ASSERT_NE(rv, nullptr);
	// A hundred units in each 100 ms make x equal to the milliseconds since the start.
	EXPECT_NEAR(rv->viewOrigin.x, static_cast<float>(gameLocal.time - cam->GetStartTime()), 0.05f);
	// Activating the camera that is already showing switches it off.
	cam->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(player));
	EXPECT_EQ(gameLocal.GetCamera(), nullptr);
	Tick();
	// back to the player's own view: from the eye, moved to the head's nodal point along the view
	const renderView_s* own = player->GetRenderView();
	// With gravity straight down and a level view the two Z terms cancel, leaving only the step of
	// g_viewNodalX forward. When the view is pitched they no longer cancel, so both are needed.
	const kuVec3 nodal = player->GetEyePosition() + player->GetPhysics()->GetGravityNormal() * g_viewNodalZ.GetFloat() +
	                     own->viewAxis[0] * g_viewNodalX.GetFloat() + own->viewAxis[2] * g_viewNodalZ.GetFloat();
	EXPECT_NEAR((own->viewOrigin - nodal).Length(), 0.0f, 1e-3f);
	EXPECT_NE(own->viewOrigin, player->GetEyePosition()) << "the nodal point is not the eye";
}

TEST_F(CameraTest, AScriptWaitingForTheRunningPathWakesWhenItEnds) {
	kuCameraAnim* cam = Anim(Path(3, 10, {}));
	const std::string name = cam->GetName();
	// The function watch starts the camera and then waits for it, while late only waits. Each
	// prints once it gets past its wait, so the prints show which thread was held.
	ASSERT_TRUE(gameLocal.program.CompileText("maps/camwait.script",
	                                          ("void watch() {\n\tsys.trigger($" + name + ");\n\tsys.waitFor($" + name +
	                                           ");\n\tsys.print(\"woke \" + sys.getTime() * 1000);\n}\n"
	                                           "void late() {\n\tsys.waitFor($" +
	                                           name + ");\n\tsys.print(\"late\");\n}\n")
	                                              .c_str(),
	                                          true));
	// Ties the $ name used in the script to this camera, and so has to come before either thread
	// starts.
	gameLocal.program.SetEntity(name.c_str(), cam);
	kuBoxGame::roles.Clear();
	const int t0 = gameLocal.time;
	(new kuThread(gameLocal.program.FindFunction("watch")))->Start();
	EXPECT_EQ(gameLocal.GetCamera(), cam);
	// The camera keeps the number of the one thread waiting for it, and 0 when there is none.
	EXPECT_NE(cam->GetThreadNum(), 0);
	// a second thread is not the camera's to wake: it goes on at once
	(new kuThread(gameLocal.program.FindFunction("late")))->Start();
	Tick();
	// An exact match: it also shows that the first thread has not printed yet.
	EXPECT_EQ(kuBoxGame::roles.prints, "late");
	// the path of 300 ms ends as a view is made of it
	while (gameLocal.GetCamera() != nullptr && gameLocal.time < t0 + 1000) {
		// The limit of one second of game time makes a path that never ends fail the check below
		// instead of looping for ever.
		Tick();
	}
	EXPECT_EQ(gameLocal.GetCamera(), nullptr);
	EXPECT_EQ(cam->GetThreadNum(), 0);
	// The path's end only frees the thread; one more game frame lets it run on and print.
	Tick();
	EXPECT_NE(kuBoxGame::roles.prints.find("woke "), std::string::npos) << kuBoxGame::roles.prints;
}

TEST_F(CameraTest, ADeletedPathCameraIsNoLongerTheGamesCameraEvenWithThePlayerDead) {
	for (const int health : {100, 0}) {
		kuCameraAnim* cam = Anim(Path(3, 10, {}));
		cam->Start();
		ASSERT_EQ(gameLocal.GetCamera(), cam);
		Player()->health = health;
		// Deleted while it is still running, so the destructor itself has to take the camera away
		// from the game, whatever the player's health.
		delete cam;
		EXPECT_EQ(gameLocal.GetCamera(), nullptr) << health;
		Player()->health = 100;
	}
}

TEST_F(CameraTest, ACameraViewShowsItsOwnViewOrLooksFromOneEntityAtAnother) {
	auto view = [](const std::vector<std::pair<const char*, const char*>>& keys) {
		kuDict args;
		args.Set("classname", "camera_view");
		for (const auto& k : keys) {
			args.Set(k.first, k.second);
		}
		kuEntity* ent = nullptr;
		EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
		return static_cast<kuCameraView*>(ent);
	};
	kuCameraView* fixed = view({{"name", "fixed"}, {"origin", "1 2 3"}, {"angle", "90"}, {"fov", "60"}});
	kuCameraView* aimed = view({{"name", "aimed"}, {"attachedTo", "t1"}, {"attachedView", "start"}});
	kuCameraView* screen = view({{"name", "screen"}, {"cameraTarget", "fixed"}});
	Tick();
	// A camera given no cameraTarget gets its own name there, while one that names another keeps
	// it.
	EXPECT_STREQ(fixed->spawnArgs.GetString("cameraTarget"), "fixed");
	EXPECT_STREQ(screen->spawnArgs.GetString("cameraTarget"), "fixed");
	EXPECT_FLOAT_EQ(fixed->GetFov(), 60.0f);

	renderView_s v = {};
	fixed->GetViewParms(&v);
	EXPECT_EQ(v.viewOrigin, kuVec3(1, 2, 3));
	// An angle of 90 turns the forward axis from x to y.
	EXPECT_NEAR(v.viewAxis[0].y, 1.0f, 1e-5f);
	EXPECT_FLOAT_EQ(v.fovX, 60.0f);

	// Both entities belong to the box map. The aimed camera stands at the one in "attachedTo" and
	// looks towards the one in "attachedView".
	kuEntity* t1 = gameLocal.FindEntity("t1");
	kuEntity* start = gameLocal.FindEntity("start");
	ASSERT_EQ(aimed->GetAttachedTo(), t1);
	ASSERT_EQ(aimed->GetAttachedView(), start);
	aimed->GetViewParms(&v);
	EXPECT_EQ(v.viewOrigin, t1->GetPhysics()->GetOrigin());
	kuVec3 dir = start->GetPhysics()->GetOrigin() - t1->GetPhysics()->GetOrigin();
	dir.Normalize();
	EXPECT_NEAR((v.viewAxis[0] - dir).Length(), 0.0f, 1e-5f);

	// a trigger switches it on and off only with "trigger" set
	fixed->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	EXPECT_EQ(gameLocal.GetCamera(), nullptr);
	// Changed after the spawn and still obeyed, so the key is looked up at the trigger and not
	// remembered from spawning.
	fixed->spawnArgs.Set("trigger", "1");
	fixed->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	EXPECT_EQ(gameLocal.GetCamera(), fixed);
	fixed->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	EXPECT_EQ(gameLocal.GetCamera(), nullptr);
}

TEST_F(CameraTest, ASavedPathCameraComesBackWhereItWas) {
	kuCameraAnim* cam = Anim(Path(5, 10, {2}), {{"cycle", "3"}});
	const std::string name = cam->GetName();
	Tick();
	cam->Start();
	const int start = cam->GetStartTime();
	const kuGameSaves::save_t save = kuGameSaves::Save();
	// The game is shut down and started afresh, so whatever the checks find can only have come
	// from the save or from files.
	gameLocal.Shutdown();
	gameLocal.Init();
	// Kept as a lambda because the restore runs once here with full memory and is then handed on
	// for the out-of-memory restores.
	auto restore = [this](kuFile* state, kuFile* strings) {
		return gameLocal.InitFromSaveGame("maps/box.map", &room, nullptr, state, strings, SAVEGAME_VERSION);
	};
	{
		kuFile_Memory stateIn("state", reinterpret_cast<const char*>(save.state.data()),
		                      static_cast<int>(save.state.size()));
		kuFile_Memory stringsIn("strings", reinterpret_cast<const char*>(save.strings.data()),
		                        static_cast<int>(save.strings.size()));
		ASSERT_TRUE(restore(&stateIn, &stringsIn));
	}
	kuEntity* ent = gameLocal.FindEntity(name.c_str());
	// The type is checked before the cast, which would otherwise read a wrong object's fields.
	ASSERT_TRUE(ent != nullptr && ent->IsType(kuCameraAnim::Type));
	const kuCameraAnim* copy = static_cast<kuCameraAnim*>(ent);
	EXPECT_EQ(copy->GetStartTime(), start);
	// The start time and the cycle together place the camera on its path, so both must survive the
	// save.
	EXPECT_EQ(copy->GetCycle(), 3);
	EXPECT_EQ(copy->GetFrameRate(), 10);
	EXPECT_EQ(copy->GetFrames().Num(), 5);  // read from the file again
	EXPECT_EQ(copy->GetCuts().Num(), 1);
	// The restored map is ended first, so the restores that follow do not begin on top of it.
	gameLocal.MapShutdown();
	kuGameSaves::ExpectOutOfMemoryRestoresLeaveNothing(save, restore);
}

}  // namespace
