// The key bindings screen's rows rebuilt from a full set of bindings - each of the 37 rows' commands
// looked up over every key, its names joined pad first - against one pass over the key table that hands
// every bound key's name to its command's row.

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

#include "bench/support/BenchMain.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/KeyInput.h"
#include "game/menus/MenuScreen_Shell_Bindings.h"
#include "tests/support/TestCommon.h"

namespace {

// The name BindingRows joins KuBindingRows to StdBindingRows, and the aim allows the first up to
// eight times the second's time.
const kuBenchAims aims("time / one pass over the key table collecting every command's keys",
                       {{"BindingRows", kuBenchAim::AtMost(8.0)}});

// The shipped keyboard and mouse bindings and a pad layout's.
const char* const BINDS[][2] = {
    {"W", "_forward"},
    {"S", "_back"},
    {"A", "_moveLeft"},
    {"D", "_moveRight"},
    {"UPARROW", "_forward"},
    {"DOWNARROW", "_back"},
    {"LEFTARROW", "_left"},
    {"RIGHTARROW", "_right"},
    {"SPACE", "_moveUp"},
    {"C", "_moveDown"},
    {"CTRL", "_moveDown"},
    {"SHIFT", "_speed"},
    {"MOUSE1", "_attack"},
    {"MOUSE2", "_zoom"},
    {"R", "_impulse13"},
    {"E", "_use"},
    {"PGUP", "_lookUp"},
    {"PGDN", "_lookDown"},
    {"F", "_impulse19"},
    {"TAB", "_impulse19"},
    {"1", "_impulse0"},
    {"2", "_impulse1"},
    {"3", "_impulse2"},
    {"4", "_impulse3"},
    {"5", "_impulse4"},
    {"6", "_impulse5"},
    {"7", "_impulse6"},
    {"8", "_impulse7"},
    {"9", "_impulse8"},
    {"0", "_impulse9"},
    {"Q", "_impulse11"},
    {"MWHEELUP", "_impulse15"},
    {"MWHEELDOWN", "_impulse14"},
    {"F5", "savegame quick"},
    {"F9", "loadgame quick"},
    {"F12", "screenshot"},
    {"T", "clientMessageMode"},
    {"Y", "clientMessageMode 1"},
    {"JOY1", "_moveUp"},
    {"JOY2", "_moveDown"},
    {"JOY3", "_use"},
    {"JOY4", "_impulse13"},
    {"JOY5", "_impulse15"},
    {"JOY6", "_impulse14"},
    {"JOY_TRIGGER1", "_zoom"},
    {"JOY_TRIGGER2", "_attack"},
    {"JOY_STICK1_UP", "_forward"},
    {"JOY_STICK1_DOWN", "_back"},
    {"JOY_DPAD_UP", "_impulse19"},
};

bool StartOnce() {
	// Both benchmarks call this, and the library may call each of them more than once, so the flag
	// keeps the services and bindings from being set up again. Key input is initialised before the
	// first binding is stored.
	static bool started = false;
	if (!started) {
		started = true;
		kuTestStartServices();
		kuKeyInput::Init();
		for (const auto& bind : BINDS) {
			kuKeyInput::SetBinding(kuKeyInput::StringToKeyNum(bind[0]), bind[1]);
		}
		cvarSystem->SetCVarBool("in_useJoystick", true);
	}
	return true;
}

void KuBindingRows(benchmark::State& state) {
	StartOnce();
	// The list lives outside the loop, so every rebuild after the first starts from rows that are
	// already filled.
	kuList<kuList<kuStr>> rows;
	for (auto _ : state) {
		kuMenuScreen_Shell_Bindings::BuildRows(rows);
		benchmark::DoNotOptimize(rows.Num());
	}
}
BENCHMARK(KuBindingRows);

void StdBindingRows(benchmark::State& state) {
	StartOnce();
	std::unordered_map<std::string, int> rowOf;
	for (int i = 0; i < kuMenuScreen_Shell_Bindings::NUM_BINDS; i++) {
		// The index is built outside the timed loop, so the baseline pays only for lookups. If two
		// rows share a command, emplace keeps the first. The stored number is also the row's
		// position in the list, because the loop below adds rows in the same order.
		rowOf.emplace(kuMenuScreen_Shell_Bindings::keyboardBinds[i].bind, i);
	}
	kuList<kuList<kuStr>> rows;
	for (auto _ : state) {
		rows.Clear();
		for (const auto& info : kuMenuScreen_Shell_Bindings::keyboardBinds) {
			kuList<kuStr>& row = rows.Alloc();
			row.Append(info.display);
			// The empty second column must exist before the key pass, which appends names to it by
			// index. A command with no key keeps it empty.
			row.Append("");
		}
		for (int key = 0; key < K_LAST_KEY; key++) {
			const char* binding = kuKeyInput::GetBinding(key);
			// An unbound key gives an empty string and is skipped before the lookup.
			if (binding[0] == '\0') {
				continue;
			}
			const auto found = rowOf.find(binding);
			// Keys can be bound to commands that no row shows, and those are dropped.
			if (found == rowOf.end()) {
				continue;
			}
			kuStr& text = rows[found->second][1];
			// The separator goes in only when a name is already there. The three keys bound to
			// _forward give three names and two separators, in key number order and not pad first
			// as in the screen's own rows.
			if (text.Length() > 0) {
				text += ", ";
			}
			text += kuKeyInput::KeyNumToString(key);
		}
		benchmark::DoNotOptimize(rows.Num());
	}
}
BENCHMARK(StdBindingRows);

}  // namespace
