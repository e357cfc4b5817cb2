// A dynamic list of 10,000 rows shown in 10 slots of the menu tests' fixture
// movie: its update - the ten visible rows poured into their buttons, states
// and indicators - against writing those ten rows' texts into the slots
// directly. The cost must not grow with the rows, so the same update over a
// table of 10 rows is a second row of its own.

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "bench/support/BenchMain.h"
#include "bench/support/MenuBench.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/menus/MenuHandler.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "kulib/CVar.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFTextInstance.h"
#include "swf/tests/SWFTestHelpers.h"
#include "tests/support/TestCommon.h"

namespace {

const kuBenchAims aims("time / the ten rows' texts written into the slots directly (Rows: / the update over 10 rows)",
                       {{"ListUpdate", kuBenchAim::AtMost(8.0)}, {"ListRows", kuBenchAim::AtMost(1.5)}});

constexpr int SLOTS = 10;

class benchList_t {
public:
	kuMenuHandler handler;
	kuMenuWidget_DynamicList* list = nullptr;
	kuList<kuList<kuStr>> rows;
	bool ok = false;

	static bool StartOnce() { return kuBenchStartMenuServices("game/menus/tests/data/menu.swf", "swf/benchlist.swf"); }

	explicit benchList_t(int numRows) {
		if (!StartOnce()) {
			return;
		}
		handler.Initialize("benchlist", nullptr);
		if (!handler.GetGUI()->IsLoaded()) {
			return;
		}
		handler.ActivateMenu(true);
		list = new kuMenuWidget_DynamicList;
		list->SetSpritePath("optList");
		handler.AddChild(list);
		list->Initialize(&handler);
		list->SetNumVisibleOptions(SLOTS);
		for (int i = 0; i < SLOTS; i++) {
			list->AddChild(new kuMenuWidget_Button);
		}
		for (int i = 0; i < numRows; i++) {
			kuList<kuStr>& row = rows.Alloc();
			row.Append(va("Option %d", i));
			row.Append(va("%d", i * 7));
		}
		list->SetListData(rows);
		// a window in the middle of the table, the focus in its fourth slot
		list->SetViewOffset(numRows / 2 < numRows - SLOTS ? numRows / 2 : 0);
		list->SetViewIndex(list->GetViewOffset() + 3);
		list->SetFocusIndex(3, true);
		ok = true;
	}
	~benchList_t() { handler.Cleanup(); }
};

// The list's update over a table of numRows rows.
void UpdateOver(benchmark::State& state, int numRows) {
	benchList_t bench(numRows);
	if (!bench.ok) {
		state.SkipWithError("the fixture movie did not load");
		return;
	}
	for (auto _ : state) {
		bench.list->Update();
	}
}

void KuListUpdate(benchmark::State& state) {
	UpdateOver(state, 10000);
}
BENCHMARK(KuListUpdate);

// The ten visible rows' texts, written into the slots' labels.
void StdListUpdate(benchmark::State& state) {
	benchList_t bench(10000);
	if (!bench.ok) {
		state.SkipWithError("the fixture movie did not load");
		return;
	}
	kuSWFScriptObject& root = bench.handler.GetGUI()->GetRootObject();
	const int offset = bench.list->GetViewOffset();
	for (auto _ : state) {
		for (int i = 0; i < SLOTS; i++) {
			const kuList<kuStr>& row = bench.rows[offset + i];
			for (int c = 0; c < row.Num(); c++) {
				kuSWFTextInstance* text = root.GetNestedText("optList", va("item%d", i), va("label%d", c), "txtVal");
				text->SetText(row[c].c_str());
				text->SetStrokeInfo(true, 0.75f, 2.0f);
			}
		}
		benchmark::ClobberMemory();
	}
}
BENCHMARK(StdListUpdate);

void KuListRows(benchmark::State& state) {
	UpdateOver(state, 10000);
}
BENCHMARK(KuListRows);

void StdListRows(benchmark::State& state) {
	UpdateOver(state, SLOTS);
}
BENCHMARK(StdListRows);

}  // namespace
