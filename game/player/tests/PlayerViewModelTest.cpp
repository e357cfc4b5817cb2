// The first-person view against an independent Python model
// (tools/player_view_model.py) over tables of cases: the bob with its step and
// landing offsets on real walks, the field of view with zoom and its clamps,
// the view weapon's offsets, sway and lag, the smoothing of another player's
// position on a client, and entering and leaving influence levels.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "game/physics/tests/PythonTool.h"
#include "game/tests/support/MoveGame.h"
#include "game/weapons/Weapon.h"

namespace {

using namespace kuMoveGame;

// The game's core in single player unless a test says otherwise.
class RoleCommon : public kuTestCommon {
public:
	bool multiplayer = false;
	bool client = false;
	bool IsMultiplayer() override { return multiplayer; }
	bool IsClient() override { return client; }
};
// Defined ahead of the environment, which takes its address: objects of one source file are
// constructed in the order of their definitions. The tests flip its flags around single calls.
RoleCommon roles;

// The shared game test support's error helper is not needed here.
[[maybe_unused]] std::string (*const unusedError)(const std::function<void()>&) = &Error;

const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&roles, CopyMoveGameFiles));

// One line of JSON for the model.
class Case {
public:
	// The text is left open, without its closing brace, so that further keys can be appended; Line
	// supplies the brace.
	explicit Case(const char* kind) { text = std::string("{\"kind\": \"") + kind + "\""; }
	Case& N(const char* key, double v) {
		char buf[64];
		// Nine significant digits are enough to carry any float over to the model and back without
		// loss.
		snprintf(buf, sizeof(buf), "%.9g", v);
		return Raw(key, buf);
	}
	Case& V(const char* key, const kuVec3& v) { return List(key, {v.x, v.y, v.z}); }
	Case& A(const char* key, const kuAngles& a) { return List(key, {a.pitch, a.yaw, a.roll}); }
	// Flattened row by row, in the same order as Mat gives for the results.
	Case& M(const char* key, const kuMat3& m) {
		return List(key, {m[0].x, m[0].y, m[0].z, m[1].x, m[1].y, m[1].z, m[2].x, m[2].y, m[2].z});
	}
	Case& List(const char* key, const std::vector<double>& values) {
		std::string list = "[";
		for (size_t i = 0; i < values.size(); i++) {
			char buf[64];
			snprintf(buf, sizeof(buf), "%s%.9g", i > 0 ? ", " : "", values[i]);
			list += buf;
		}
		return Raw(key, list + "]");
	}
	// Every other appender ends here. The value goes in as it is, without quotes or escaping, so
	// it has to be valid JSON already. Returning the object allows the calls to be chained.
	Case& Raw(const char* key, const std::string& value) {
		text += std::string(", \"") + key + "\": " + value;
		return *this;
	}
	// Leaves the text as it was, so the brace is not part of the stored state. The newline
	// matters: the file holds one case a line, and answers are matched to cases by line.
	std::string Line() const { return text + "}\n"; }

private:
	std::string text;
};

// A result of the game's, to be compared with the model's numbers under key.
struct expect_t {
	// Appears in failure messages only; the key is what finds the numbers in the model's answer.
	std::string label;
	std::string key;
	std::vector<float> values;
	// The largest difference allowed for each value. 0 asks for equality and is used for counters,
	// times and flags, which are carried as floats.
	float tolerance;
};

std::vector<float> Vec(const kuVec3& v) {
	return {v.x, v.y, v.z};
}
std::vector<float> Mat(const kuMat3& m) {
	return {m[0].x, m[0].y, m[0].z, m[1].x, m[1].y, m[1].z, m[2].x, m[2].y, m[2].z};
}

// A test collects cases with Add and ends with Compare, which runs the model once over the whole
// batch and not once for each case.
class PlayerViewModelTest : public GameTest {
protected:
	std::string cases;
	// Entry n holds what is expected of line n of the cases. One case can have several entries,
	// each with its own key and tolerance.
	std::vector<std::vector<expect_t>> expects;

	// The roles outlive the test, so a fatal failure between setting and clearing them would carry
	// a multiplayer or client game into the next one. They are reset before the base class tears
	// down, which then runs as in single player.
	void TearDown() override {
		roles.multiplayer = false;
		roles.client = false;
		GameTest::TearDown();
	}

	// The line and its expectations are added together, which keeps the two lists in step; adding
	// to one alone would shift each later comparison.
	void Add(const Case& c, std::vector<expect_t> e) {
		cases += c.Line();
		expects.push_back(std::move(e));
	}

	// Runs the model over the cases added and compares each of its lines with the game's results.
	void Compare() {
		const char* name = "viewcases.txt";
		// The model reads the cases from this file, so a failed or short write ends the comparison
		// here. A fatal check leaves this function only, and each test calls Compare as its last
		// statement.
		ASSERT_EQ(fileSystem->WriteFile(name, cases.data(), static_cast<int>(cases.size()), "fs_basepath"),
		          static_cast<int>(cases.size()));
		const std::string path = fileSystem->RelativePathToOSPath(name, "fs_basepath").c_str();
		// The quotes keep a path with spaces together as one argument. The command's output is
		// split into lines below.
		std::istringstream out(
		    kuPythonTool::Shell(kuPythonTool::Python() + " tools/player_view_model.py '" + path + "'"));
		std::string line;
		size_t n = 0;
		for (; std::getline(out, line) && n < expects.size(); n++) {
			for (const expect_t& e : expects[n]) {
				std::vector<float> model;
				ASSERT_TRUE(kuPythonTool::Numbers<float>(line, e.key.c_str(), strtof, model)) << e.key << ": " << line;
				// The sizes must agree before the loop, which indexes both lists with the same i.
				ASSERT_EQ(model.size(), e.values.size()) << e.label << " " << e.key;
				for (size_t i = 0; i < model.size(); i++) {
					EXPECT_NEAR(e.values[i], model[i], e.tolerance) << e.label << " " << e.key << "[" << i << "]";
				}
			}
		}
		// Without this check a model that stopped early, or printed nothing at all, would pass,
		// since the loop would simply end after fewer lines.
		EXPECT_EQ(n, expects.size()) << "the model answered every case";
	}

	// The weapon the player made for itself, with no slot to load: the tick leaves its fields alone.
	kuWeapon* Arm() {
		kuWeapon* w = Player()->weapon.GetEntity();
		EXPECT_NE(w, nullptr);
		Player()->idealWeapon = -1;
		return w;
	}
};

// The bob of each tick of a walk: the state before the tick is put back and the step run again with the
// physics the tick left, so the model sees exactly what the game's step did.
TEST_F(PlayerViewModelTest, TheBobWithItsStepAndLandingOffsetsFollowsTheModel) {
	struct row_t {
		const char* what;
		kuVec3 at;
		int forward, right, buttons;
		// Ticks run before the first sample, to get the walk going, and then ticks compared. The
		// stairs have no warm-up, so the climb is sampled from its start.
		int warm, samples;
		kuVec3 push;
		int landChange;  // a landing at the first sample
		int level;       // the influence level during the step
		bool spectatingMp;
		// A variable changed for this row alone, or null for none.
		const char* cvar;
		float value;
	};
	const kuVec3 flat(-200, -96, 0);
	const kuVec3 stairs(64, kuMoveMap::STAIRS_Y, 0);
	// The rows differ from plain walking mostly in one thing each, such as a button, a push, a
	// landing or a changed variable, so the name of a failing row points to the part of the bob
	// that went wrong.
	const row_t rows[] = {
	    {"walking", flat, 127, 0, 0, 30, 30, vec3_origin, 0, 0, false, nullptr, 0},
	    {"running", flat, 127, 0, BUTTON_RUN, 30, 30, vec3_origin, 0, 0, false, nullptr, 0},
	    {"crouching", flat, 127, 0, BUTTON_CROUCH, 30, 30, vec3_origin, 0, 0, false, nullptr, 0},
	    {"strafing back", flat + kuVec3(200, 0, 0), -127, 127, 0, 20, 20, vec3_origin, 0, 0, false, nullptr, 0},
	    {"up the stairs", stairs, 127, 0, 0, 0, 60, vec3_origin, 0, 0, false, nullptr, 0},
	    {"stairs, small steps capped", stairs, 127, 0, BUTTON_RUN, 0, 40, vec3_origin, 0, 0, false, "pm_stepsize", 3},
	    {"a landing", flat, 127, 0, 0, 20, 35, vec3_origin, -20, 0, false, nullptr, 0},
	    {"standing, pushed", flat, 0, 0, 0, 5, 5, kuVec3(60, -30, 0), 0, 0, false, nullptr, 0},
	    {"walking, pushed", flat, 127, 0, 0, 20, 10, kuVec3(20, 10, 0), 0, 0, false, nullptr, 0},
	    {"influence level 2", flat, 127, 0, 0, 20, 10, vec3_origin, 0, 2, false, nullptr, 0},
	    {"spectating in multiplayer", flat, 127, 0, 0, 20, 10, vec3_origin, 0, 0, true, nullptr, 0},
	    {"jumping", flat, 127, 0, BUTTON_JUMP, 20, 30, vec3_origin, 0, 0, false, nullptr, 0},
	    {"fast walk bob", flat, 127, 0, 0, 20, 30, vec3_origin, 0, 0, false, "pm_walkbob", 1.7f},
	    {"tall bob up, capped", flat, 127, 0, 0, 20, 30, vec3_origin, 0, 0, false, "pm_bobup", 0.08f},
	};
	cvarSystem->SetCVarFloat("pm_stamina", 0.0f);
	for (const row_t& row : rows) {
		SCOPED_TRACE(row.what);
		// The old value is kept as a string and put back after the row, so a changed step size or
		// bob does not reach the rows that follow.
		const std::string old = row.cvar != nullptr ? cvarSystem->GetCVarString(row.cvar) : "";
		if (row.cvar != nullptr) {
			cvarSystem->SetCVarFloat(row.cvar, row.value);
		}
		// Stops the input of the previous row before the player is put at the new start.
		Move(0, 0, 0);
		Place(row.at);
		Move(row.forward, row.right, row.buttons);
		Run(row.warm);
		kuPlayer* p = Player();
		// The landing is set up by hand: these two fields are what the bob reads of one. Dated
		// now, it gets older with each sample, and the model is given the same two values.
		if (row.landChange != 0) {
			p->landChange = row.landChange;
			p->landTime = gameLocal.time;
		}
		for (int i = 0; i < row.samples; i++) {
			// These three must be read before the tick, which moves them on.
			const int cycle = p->bobCycle;
			const int stepTime = p->stepUpTime;
			const float stepDelta = p->stepUpDelta;
			Run(1);
			// The tick has already run the bob once. Without putting these back, the call below
			// would advance the cycle a second time, and the model, told the old cycle, would
			// disagree.
			p->bobCycle = cycle;
			p->stepUpTime = stepTime;
			p->stepUpDelta = stepDelta;
			Case c("bob");
			c.N("time", gameLocal.time).N("prev", gameLocal.previousTime);
			// The velocity is the one the tick left, and the push is the same vector that is
			// passed to BobCycle below.
			c.V("vel", Phys().GetLinearVelocity()).V("push", row.push);
			c.V("grav", Phys().GetGravityNormal()).M("gravAxis", Phys().GetGravityAxis());
			c.A("viewAngles", p->viewAngles);
			c.N("ground", Phys().HasGroundContacts()).N("influence", row.level).N("mp", row.spectatingMp);
			c.N("spectating", row.spectatingMp).N("otherClient", 0);
			c.N("forward", p->usercmd.forwardMove).N("right", p->usercmd.rightMove);
			c.N("crouch", Phys().IsCrouching()).N("bobFrac", p->bobFrac).N("cycle", cycle);
			// The foot and the sine are not put back; the model is given them as the tick left
			// them, which is also what the call below finds.
			c.N("foot", p->bobFoot).N("fracsin", p->bobfracsin);
			c.N("stepped", Phys().HasSteppedUp()).N("stepUp", Phys().GetStepUp());
			c.N("stepUpTime", stepTime).N("stepUpDelta", stepDelta);
			c.N("landChange", p->landChange).N("landTime", p->landTime);
			// Read by name for every case, so the model sees the value a row has set and not a
			// default of its own.
			for (const char* name : {"walkbob", "runbob", "crouchbob", "runpitch", "runroll", "bobpitch", "bobroll",
			                         "bobup", "stepsize"}) {
				c.N(name, cvarSystem->GetCVarFloat((std::string("pm_") + name).c_str()));
			}
			const int level = p->influenceLevel;
			const bool spectating = p->spectating;
			// The influence level, spectating and multiplayer are switched for this single call
			// and undone right after it. The ticks of the walk thus run with the player's ordinary
			// state, and the movement is the same as without them.
			p->influenceLevel = row.level;
			p->spectating = row.spectatingMp;
			roles.multiplayer = row.spectatingMp;
			p->BobCycle(row.push);
			roles.multiplayer = false;
			p->influenceLevel = level;
			p->spectating = spectating;
			const std::string label = std::string(row.what) + " tick " + std::to_string(i);
			// Tolerances follow the kind of value: the cycle, the foot and the step time are whole
			// numbers and must match exactly, while speeds, angles and offsets may differ by
			// rounding.
			Add(c, {{label, "xyspeed", {p->xyspeed}, 1e-3f},
			        {label, "cycle", {static_cast<float>(p->bobCycle)}, 0.0f},
			        {label, "foot", {static_cast<float>(p->bobFoot)}, 0.0f},
			        {label, "fracsin", {p->bobfracsin}, 1e-5f},
			        {label, "angles", {p->viewBobAngles.pitch, p->viewBobAngles.yaw, p->viewBobAngles.roll}, 1e-4f},
			        {label, "offset", Vec(p->viewBob), 1e-3f},
			        {label, "stepUpDelta", {p->stepUpDelta}, 1e-3f},
			        {label, "stepUpTime", {static_cast<float>(p->stepUpTime)}, 0.0f}});
		}
		if (row.cvar != nullptr) {
			cvarSystem->SetCVarString(row.cvar, old.c_str());
		}
	}
	Compare();
}

TEST_F(PlayerViewModelTest, TheFieldOfViewWithZoomAndItsClampsFollowsTheModel) {
	struct row_t {
		const char* what;
		bool fx;
		float fov;
		bool mp;
		// Field of view an influence sets, with 0 for none.
		float influence;
		int zoomFrom;  // the zoom's start relative to now; its length 0 for none
		int zoomLength;
		float zoomStart, zoomEnd;
		bool honor, held;
		int weaponZoom;  // no weapon when -1
	};
	// The zoom rows cover the time before, during and after: a start of -50 with length 200 is a
	// quarter of the way in, 30 has not begun, and -300 ended 100 ms ago. Other rows put two
	// sources against each other, such as the effect over an influence, to show which one wins.
	const row_t rows[] = {
	    {"the default", false, 80, false, 0, 0, 0, 0, 0, true, false, -1},
	    {"wide", false, 130, false, 0, 0, 0, 0, 0, true, false, -1},
	    {"too narrow", false, 0.5f, false, 0, 0, 0, 0, 0, true, false, -1},
	    {"too wide", false, 200, false, 0, 0, 0, 0, 0, true, false, -1},
	    {"negative", false, -5, false, 0, 0, 0, 0, 0, true, false, -1},
	    {"wide in multiplayer", false, 130, true, 0, 0, 0, 0, 0, true, false, -1},
	    {"narrow in multiplayer", false, 50, true, 0, 0, 0, 0, 0, true, false, -1},
	    {"the effect", true, 90, false, 0, 0, 0, 0, 0, true, false, -1},
	    {"the effect in multiplayer", true, 130, true, 0, 0, 0, 0, 0, true, false, -1},
	    {"the effect over an influence", true, 90, false, 30, 0, 0, 0, 0, true, false, -1},
	    {"an influence", false, 90, false, 200, 0, 0, 0, 0, true, true, 40},
	    {"a narrow influence", false, 90, false, 0.25f, 0, 0, 0, 0, true, false, -1},
	    {"zooming in", false, 90, false, 0, -50, 200, 90, 40, true, true, 40},
	    {"a zoom not started", false, 90, false, 0, 30, 200, 75, 40, true, true, 40},
	    {"a zoom past the wide end", false, 90, false, 0, -20, 200, 300, 250, true, false, -1},
	    {"a zoom in multiplayer", false, 90, true, 0, -150, 200, 40, 100, true, false, -1},
	    {"a zoom that ended", false, 90, false, 0, -300, 200, 90, 40, true, false, -1},
	    {"held with a weapon", false, 90, false, 0, 0, 0, 0, 0, true, true, 40},
	    {"held, not honoured", false, 90, false, 0, 0, 0, 0, 0, false, true, 40},
	    {"held without a weapon", false, 90, false, 0, 0, 0, 0, 0, true, true, -1},
	    {"a weapon's zoom of 0", false, 90, false, 0, 0, 0, 0, 0, true, true, 0},
	    {"a weapon's zoom of 500", false, 90, false, 0, 0, 0, 0, 0, true, true, 500},
	    {"a weapon's zoom in multiplayer", false, 90, true, 0, 0, 0, 0, 0, true, true, 40},
	    {"released with a weapon", false, 90, false, 0, 0, 0, 0, 0, true, false, 40},
	};
	kuWeapon* w = Arm();
	// Three rounds, seven ticks apart, repeat the table at different game times. The zooms are
	// placed relative to now, so each row means the same in every round.
	for (int when = 0; when < 3; when++) {
		Run(7);
		for (const row_t& row : rows) {
			kuPlayer* p = Player();
			cvarSystem->SetCVarFloat("g_fov", row.fov);
			roles.multiplayer = row.mp;
			p->fxFov = row.fx;
			p->influenceFov = row.influence;
			p->zoomFov.Init(gameLocal.time + row.zoomFrom, row.zoomLength, row.zoomStart, row.zoomEnd);
			p->usercmd.buttons = static_cast<uint8_t>(row.held ? BUTTON_ZOOM : 0);
			// Rows without a weapon only clear the player's handle; w keeps pointing at the
			// weapon, so a later row can attach it again.
			p->weapon.SetEntity(row.weaponZoom >= 0 ? w : nullptr);
			// Set on w in every row, attached or not, so that no row inherits the zoom of the one
			// before.
			w->zoomFov = row.weaponZoom;
			const float got = p->CalcFov(row.honor);
			roles.multiplayer = false;
			Case c("fov");
			c.N("time", gameLocal.time).N("fx", row.fx).N("gfov", row.fov).N("mp", row.mp);
			c.N("influenceFov", row.influence);
			c.N("zoomStart", gameLocal.time + row.zoomFrom).N("zoomLength", row.zoomLength);
			c.N("zoomFrom", row.zoomStart).N("zoomTo", row.zoomEnd);
			c.N("honor", row.honor).N("zoomHeld", row.held).N("weapon", row.weaponZoom >= 0);
			c.N("weaponZoom", row.weaponZoom);
			Add(c, {{std::string(row.what) + " at " + std::to_string(gameLocal.time), "fov", {got}, 1e-3f}});
		}
	}
	// The effect and the influence stay on the player after the loop, so both are switched off
	// before the test ends.
	Player()->fxFov = false;
	Player()->influenceFov = 0.0f;
	Compare();
}

TEST_F(PlayerViewModelTest, TheViewWeaponsOffsetsSwayAndLagFollowTheModel) {
	struct row_t {
		const char* what;
		int time;
		int frame;
		// How many accelerations have been logged altogether. It may exceed the ring's size, as in
		// the row with 40, where the newest have overwritten the oldest.
		int accelCount;
		int accelSpacing;  // ms between logged accelerations, the newest now
		float offsetTime, offsetScale;
		int averages;
		float angleScale, angleMax;
		float xyspeed;
		int cycle;
		float fracsin;
		// The depth of the landing, and how many ms ago it happened; a change of 0 means there was
		// none.
		int landChange, landAgo;
		float gunScale;
		bool mp;
		float mpScale;
	};
	// The rows aim at edges: frame 40 comes before the history of view angles has filled and 64 is
	// a multiple of its length, averages run from 1 up to 64, and the landings lie 90, 300 and 450
	// ms back to fall into the way down, the way up and the time after.
	const row_t rows[] = {
	    {"standing", 5000, 300, 0, 0, 400, 0.005f, 10, 0.25f, 10, 0, 0, 0, 0, 1000, 1, false, 0},
	    {"turning early", 5000, 40, 0, 0, 400, 0.005f, 10, 0.25f, 10, 0, 0, 0, 0, 1000, 1, false, 0},
	    {"turning at frame 64", 5000, 64, 0, 0, 400, 0.005f, 10, 0.25f, 10, 0, 0, 0, 0, 1000, 1, false, 0},
	    {"one average", 5000, 200, 0, 0, 400, 0.005f, 1, 0.25f, 10, 0, 0, 0, 0, 1000, 1, false, 0},
	    {"two averages", 5000, 200, 0, 0, 400, 0.005f, 2, 0.5f, 40, 0, 0, 0, 0, 1000, 1, false, 0},
	    {"the whole history", 5000, 777, 0, 0, 400, 0.005f, 64, 1, 3, 0, 0, 0, 0, 1000, 1, false, 0},
	    {"walking, first half", 7300, 500, 3, 60, 400, 0.005f, 10, 0.25f, 10, 140, 60, 0.8f, 0, 1000, 1, false, 0},
	    {"walking, second half", 7300, 500, 3, 60, 400, 0.005f, 10, 0.25f, 10, 140, 190, 0.6f, 0, 1000, 1, false, 0},
	    {"many bounces", 9100, 901, 40, 30, 400, 0.01f, 10, 0.25f, 10, 220, 130, 1, 0, 1000, 1, false, 0},
	    {"a full log", 9100, 901, 16, 20, 400, 0.01f, 10, 0.25f, 10, 220, 130, 1, 0, 1000, 1, false, 0},
	    {"old bounces", 9100, 901, 5, 300, 400, 0.01f, 10, 0.25f, 10, 0, 0, 0, 0, 1000, 1, false, 0},
	    {"landing, going down", 4100, 400, 0, 0, 400, 0.005f, 10, 0.25f, 10, 0, 0, 0, -24, 90, 1, false, 0},
	    {"landing, coming up", 4100, 400, 0, 0, 400, 0.005f, 10, 0.25f, 10, 0, 0, 0, -24, 300, 1, false, 0},
	    {"landing over", 4100, 400, 0, 0, 400, 0.005f, 10, 0.25f, 10, 0, 0, 0, -24, 450, 1, false, 0},
	    {"a doubled gun", 12345, 1234, 4, 50, 300, 0.02f, 8, 0.3f, 5, 180, 200, 0.9f, -10, 200, 2, false, 0},
	    {"multiplayer sway", 12345, 1234, 4, 50, 300, 0.02f, 8, 0.3f, 5, 180, 200, 0.9f, 0, 1000, 1, true, 0.5f},
	    {"multiplayer, no sway", 12345, 1234, 4, 50, 300, 0.02f, 8, 0.3f, 5, 180, 200, 0.9f, 0, 1000, 1, true, 0},
	};
	kuWeapon* w = Arm();
	Run(3);
	kuPlayer* p = Player();
	// The rows overwrite the game's time and frame number, so both are saved here and put back
	// after the loop.
	const int time = gameLocal.time;
	const int frame = gameLocal.frameNumber;
	unsigned seed = 12345u;
	// A small generator with a fixed seed, so a failure comes back on the next run. The arithmetic
	// is unsigned and wraps by definition; 16 bits of the state are spread over lo to hi, with
	// both ends possible.
	auto random = [&](float lo, float hi) {
		seed = seed * 1103515245u + 12345u;
		return lo + (hi - lo) * static_cast<float>((seed >> 8) & 0xffff) / 65535.0f;
	};
	for (const row_t& row : rows) {
		gameLocal.time = row.time;
		gameLocal.frameNumber = row.frame;
		roles.multiplayer = row.mp;
		cvarSystem->SetCVarFloat("g_gunScale", row.gunScale);
		cvarSystem->SetCVarFloat("g_mpWeaponAngleScale", row.mpScale);
		w->weaponOffsetTime = row.offsetTime;
		w->weaponOffsetScale = row.offsetScale;
		w->weaponAngleOffsetAverages = row.averages;
		w->weaponAngleOffsetScale = row.angleScale;
		w->weaponAngleOffsetMax = row.angleMax;
		// views turning across the wrap now and then
		std::vector<double> history;
		for (int k = 0; k < kuPlayer::NUM_LOGGED_VIEW_ANGLES; k++) {
			// The language does not fix which of the three calls runs first. That has no effect on
			// the comparison, because the model is sent the angles as stored.
			p->loggedViewAngles[k] = kuAngles(random(-30, 30), random(-180, 180), random(-5, 5));
			history.insert(history.end(),
			               {p->loggedViewAngles[k].pitch, p->loggedViewAngles[k].yaw, p->loggedViewAngles[k].roll});
		}
		std::vector<double> accel;
		for (int k = 0; k < kuPlayer::NUM_LOGGED_ACCELS; k++) {
			// slot of index n - 1 - j is the j-th newest
			const int j = ((row.accelCount - 1 - k) % 16 + 16) % 16;
			// With a count of 3, slots 2, 1 and 0 hold ages 0, 1 and 2, and slot 15 holds age 3.
			// Entries beyond the count are filled as well, and the model is told the count. Adding
			// 16 before the second remainder is needed because % keeps the sign of a negative left
			// side.
			p->loggedAccel[k] = {row.time - j * row.accelSpacing, kuVec3(random(-200, 200), random(-200, 200), 200)};
			accel.insert(accel.end(), {static_cast<double>(p->loggedAccel[k].time), p->loggedAccel[k].dir.x,
			                           p->loggedAccel[k].dir.y, p->loggedAccel[k].dir.z});
		}
		// The running count goes in unreduced, and the game derives the slots from it.
		p->currentLoggedAccel = row.accelCount;
		p->firstPersonViewOrigin = kuVec3(random(-500, 500), random(-500, 500), random(-100, 100));
		p->firstPersonViewAxis = kuAngles(random(-60, 60), random(-180, 180), random(-10, 10)).ToMat3();
		p->xyspeed = row.xyspeed;
		p->bobCycle = row.cycle;
		p->bobfracsin = row.fracsin;
		p->landChange = row.landChange;
		p->landTime = row.time - row.landAgo;

		// The two partial offsets are also taken on their own. If the final position is off, these
		// tell whether the sway, the turning or the way they are combined is to blame.
		const kuVec3 accelOffset = p->GunAcceleratingOffset();
		const kuAngles turn = p->GunTurningOffset();
		kuVec3 origin;
		kuMat3 axis;
		p->CalculateViewWeaponPos(origin, axis);
		// The role is cleared only after all three calls, since the multiplayer rows are about
		// what those calls do with the angle scale.
		roles.multiplayer = false;

		Case c("gun");
		c.N("time", row.time).N("frame", row.frame);
		c.V("origin", p->firstPersonViewOrigin).M("axis", p->firstPersonViewAxis);
		// A nested list is built by hand because List takes a flat one: each entry is [time, x, y,
		// z], in slot order and not by age.
		std::string log = "[";
		for (int k = 0; k < kuPlayer::NUM_LOGGED_ACCELS; k++) {
			char buf[160];
			snprintf(buf, sizeof(buf), "%s[%.9g, %.9g, %.9g, %.9g]", k > 0 ? ", " : "", accel[k * 4], accel[k * 4 + 1],
			         accel[k * 4 + 2], accel[k * 4 + 3]);
			log += buf;
		}
		c.Raw("accel", log + "]");
		std::string views = "[";
		for (int k = 0; k < kuPlayer::NUM_LOGGED_VIEW_ANGLES; k++) {
			char buf[128];
			snprintf(buf, sizeof(buf), "%s[%.9g, %.9g, %.9g]", k > 0 ? ", " : "", history[k * 3], history[k * 3 + 1],
			         history[k * 3 + 2]);
			views += buf;
		}
		c.Raw("history", views + "]");
		c.N("accelCount", row.accelCount).N("offsetTime", row.offsetTime).N("offsetScale", row.offsetScale);
		c.N("averages", row.averages).N("angleScale", row.angleScale).N("angleMax", row.angleMax);
		c.N("xyspeed", row.xyspeed).N("cycle", row.cycle).N("fracsin", row.fracsin);
		c.N("mp", row.mp).N("mpAngleScale", row.mpScale);
		c.N("landChange", row.landChange).N("landTime", row.time - row.landAgo);
		c.V("grav", Phys().GetGravityNormal());
		c.N("gunX", g_gun_x.GetFloat()).N("gunY", g_gun_y.GetFloat()).N("gunZ", g_gun_z.GetFloat());
		c.N("gunScale", row.gunScale);
		// The final position adds up several offsets turned by the view axis, so it gets twice the
		// tolerance of its parts.
		Add(c, {{row.what, "accelOffset", Vec(accelOffset), 1e-3f},
		        {row.what, "turn", {turn.pitch, turn.yaw, turn.roll}, 1e-3f},
		        {row.what, "origin", Vec(origin), 2e-3f},
		        {row.what, "axis", Mat(axis), 1e-4f}});
	}
	// The last row's clock is far from the real one, so the saved values are put back before
	// anything else uses them.
	gameLocal.time = time;
	gameLocal.frameNumber = frame;
	Compare();
}

TEST_F(PlayerViewModelTest, AnotherPlayersSmoothedPositionFollowsTheModel) {
	// The smoothing is for players other than the local one, so a second is spawned in slot 1 and
	// given a few ticks to settle.
	gameLocal.SpawnPlayer(1);
	Run(5);
	auto* other = static_cast<kuPlayer*>(gameLocal.entities[1]);
	ASSERT_NE(other, nullptr);
	struct row_t {
		const char* what;
		kuPlayer* player;
		bool client;
		kuVec3 smoothed;  // relative to where the model is drawn
		bool updated;
		int framesAhead;  // of the smoothed frame
		float yaw;
		float factor;
	};
	kuPlayer* local = Player();
	// The distance decides between a gradual pull and a jump, and the rows stand on both sides of
	// the limit: 99.5 is just within it, 100 is on it, and (300, 400, 0) is 500 away. The last
	// four rows each break one condition for smoothing at all.
	const row_t rows[] = {
	    {"close behind", other, true, kuVec3(-30, 20, 5), false, 0, 30, 0.1f},
	    {"close, a strong pull", other, true, kuVec3(60, -40, -9), false, -3, -120, 0.7f},
	    {"just within 100", other, true, kuVec3(99.5f, 0, 0), false, 0, 0, 0.1f},
	    {"a jump of 100", other, true, kuVec3(0, 100, 0), false, 0, 0, 0.1f},
	    {"far", other, true, kuVec3(300, 400, 0), false, 0, 75, 0.1f},
	    {"already this frame", other, true, kuVec3(-30, 20, 5), true, 0, 30, 0.1f},
	    {"smoothed frame ahead", other, true, kuVec3(-30, 20, 5), false, 2, 30, 0.1f},
	    {"the local player", local, true, kuVec3(-30, 20, 5), false, 0, 30, 0.1f},
	    {"not a client", other, false, kuVec3(-30, 20, 5), false, 0, 30, 0.1f},
	};
	// The factor belongs to the game and not to the player, so it is saved here and restored after
	// the loop.
	const float factor = gameLocal.clientSmoothing;
	for (const row_t& row : rows) {
		kuPlayer* p = row.player;
		p->viewAngles.yaw = row.yaw;
		p->viewAxis = kuAngles(0, row.yaw, 0).ToMat3();
		// off a client the transform is the model offset itself
		kuVec3 modelOffset;
		kuMat3 unused;
		// This has to come before the roles are set below: it relies on the game not being a
		// client, which the previous row made sure of by clearing the flags.
		p->GetPhysicsToVisualTransform(modelOffset, unused);
		const kuVec3 physOrigin = p->GetPhysics()->GetOrigin();
		// The offset is added to the physics origin, so the distances named in the rows hold
		// wherever the player stands.
		p->smoothedOrigin = physOrigin + row.smoothed;
		p->smoothedOriginUpdated = row.updated;
		p->smoothedFrame = gameLocal.frameNumber + row.framesAhead;
		gameLocal.clientSmoothing = row.factor;
		roles.multiplayer = row.client;
		roles.client = row.client;
		// The case is filled in before the call, because the call can change the smoothed origin,
		// its frame and its flag. Those are compared afterwards as results and must reach the
		// model as they were beforehand.
		Case c("smooth");
		c.N("client", row.client).N("local", p == local).N("frame", gameLocal.frameNumber);
		c.N("smoothedFrame", p->smoothedFrame).N("updated", row.updated);
		c.V("physOrigin", physOrigin).M("physAxis", p->GetPhysics()->GetAxis()).M("viewAxis", p->viewAxis);
		c.V("modelOffset", modelOffset).V("smoothed", p->smoothedOrigin).N("factor", row.factor);
		c.N("viewYaw", row.yaw);
		kuVec3 origin;
		kuMat3 axis;
		EXPECT_TRUE(p->GetPhysicsToVisualTransform(origin, axis));
		// Both roles go back at once: the next row's first transform, and whatever else runs in
		// between, needs the single-player game.
		roles.multiplayer = false;
		roles.client = false;
		Add(c, {{row.what, "origin", Vec(origin), 1e-3f},
		        {row.what, "axis", Mat(axis), 1e-5f},
		        {row.what, "smoothed", Vec(p->smoothedOrigin), 1e-3f},
		        {row.what, "updated", {static_cast<float>(p->smoothedOriginUpdated)}, 0.0f},
		        {row.what, "smoothedFrame", {static_cast<float>(p->smoothedFrame)}, 0.0f}});
	}
	gameLocal.clientSmoothing = factor;
	Compare();
}

TEST_F(PlayerViewModelTest, EnteringAndLeavingInfluenceLevelsFollowsTheModel) {
	// The pairs include rises, falls and two that change nothing, 2 to 2 and 0 to 0, so the
	// effects of entering a level can be told from those of merely being in it.
	const struct { int from, to; } rows[] = {{0, 1}, {0, 2}, {0, 3}, {2, 2}, {0, 0}, {1, 3}, {2, 0}, {3, 0}, {3, 1}};
	for (const auto& row : rows) {
		const std::string what = std::to_string(row.from) + " to " + std::to_string(row.to);
		kuDict args;
		args.Set("classname", "test_projectile");
		kuEntity* shot = nullptr;
		ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &shot));
		// The number is kept because the entity may be deleted below, after which the pointer
		// could not be used to ask about it.
		const int shotNum = shot->entityNumber;
		kuPlayer* p = Player();
		// Written directly and not through SetInfluenceLevel, so that the starting level brings no
		// effects of its own.
		p->influenceLevel = row.from;
		// A speed other than zero is needed for a stop to show at all.
		Phys().SetLinearVelocity(kuVec3(50, 20, 0));
		p->SetInfluenceLevel(row.to);
		const bool stopped = Phys().GetLinearVelocity() == vec3_origin;
		const int level = p->GetInfluenceLevel();
		// Pending events are carried out before the slot is looked at, so a removal that was
		// posted as an event counts as done.
		kuEvent::ServiceEvents();
		const bool removed = gameLocal.entities[shotNum] == nullptr;
		// A projectile that survived is deleted here, so the next row starts with just its own.
		if (!removed) {
			delete gameLocal.entities[shotNum];
		}
		// Back to no influence by hand, again without the effects of leaving a level.
		p->influenceLevel = 0;
		Case c("influence");
		c.N("from", row.from).N("to", row.to);
		Add(c, {{what, "level", {static_cast<float>(level)}, 0.0f},
		        {what, "removesProjectiles", {static_cast<float>(removed)}, 0.0f},
		        {what, "stopsPlayer", {static_cast<float>(stopped)}, 0.0f}});
	}
	Compare();
}

}  // namespace
