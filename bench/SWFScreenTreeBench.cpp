// The shipped shell movie's screen trees on the display side: each screen sprite
// of 97 to 175 instances placed on the root, run for a frame and removed, in
// turn, against copying each display list of the trees into a list made and freed
// for it. After the table it prints the trees' time over the copies' and the trees
// (items: instances).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/support/MenuBench.h"
#include "bench/support/RatioReporter.h"
#include "kulib/CVar.h"
#include "swf/SWF.h"
#include "tests/support/TestCommon.h"

extern kuCVar swf_timescale;

namespace {

const int FREE_DEPTH = 0xFFF0;  // above everything the shell's root places

struct benchTree_t {
	int characterID = 0;
	int instances = 0;       // sprite and text instances of the tree, its own included
	int entries = 0;         // display entries of the tree
	std::vector<int> lists;  // the length of each sprite instance's display list
};

void Count(const kuSWFSpriteInstance* sprite, benchTree_t& tree) {
	tree.instances++;
	tree.lists.push_back(sprite->displayList.Num());
	for (const swfDisplayEntry_t& e : sprite->displayList) {
		tree.entries++;
		if (e.textInstance != nullptr) {
			tree.instances++;
		}
		if (e.spriteInstance != nullptr) {
			Count(e.spriteInstance, tree);
		}
	}
}

// The shell movie, loaded once, and its screen-sized sprite characters.
struct benchShell_t {
	std::unique_ptr<kuSWF> swf;
	std::vector<benchTree_t> trees;
	int instances = 0;

	benchShell_t() {
		if (!kuBenchStartMenuServices("base/swf/shell.swf", "swf/bench_screentree.swf")) {
			return;
		}
		// the shell's text font, as a font of fixed advances
		const std::string font = FixedAdvanceFont();
		if (fileSystem->WriteFile("newfonts/Arial_Narrow/48.dat", font.data(), static_cast<int>(font.size()),
		                          "fs_basepath") != static_cast<int>(font.size())) {
			return;
		}
		swf_timescale.SetFloat(0.0f);
		swf = std::make_unique<kuSWF>("bench_screentree");
		if (!swf->IsLoaded()) {
			swf.reset();
			return;
		}
		swf->Activate(true);
		kuSWFSpriteInstance* root = swf->GetMainSpriteInstance();
		for (int id = 0; id < swf->dictionary.Num(); id++) {
			if (swf->dictionary[id].type != SWF_DICT_SPRITE) {
				continue;
			}
			benchTree_t tree;
			tree.characterID = id;
			swfDisplayEntry_t* entry = root->AddDisplayEntry(FREE_DEPTH, id);
			if (entry != nullptr && entry->spriteInstance != nullptr) {
				Count(entry->spriteInstance, tree);
			}
			root->RemoveDisplayEntry(FREE_DEPTH);
			if (tree.instances >= 97 && tree.instances <= 175) {
				trees.push_back(tree);
				instances += tree.instances;
			}
		}
		testCommon.Clear();
	}
};

benchShell_t& Shell() {
	static benchShell_t shell;
	return shell;
}

void KuScreenTree(benchmark::State& state) {
	benchShell_t& shell = Shell();
	if (shell.trees.empty()) {
		state.SkipWithError(KU_BENCH_SKIPPED "the shipped shell movie is not built");
		return;
	}
	kuSWFSpriteInstance* root = shell.swf->GetMainSpriteInstance();
	for (auto _ : state) {
		for (const benchTree_t& tree : shell.trees) {
			swfDisplayEntry_t* entry = root->AddDisplayEntry(FREE_DEPTH, tree.characterID);
			if (entry != nullptr && entry->spriteInstance != nullptr) {
				kuSWFSpriteInstance* screen = entry->spriteInstance;
				screen->Run();
				screen->RunActions();
			}
			root->RemoveDisplayEntry(FREE_DEPTH);
		}
	}
	testCommon.Clear();
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * shell.instances);
}
BENCHMARK(KuScreenTree);

void StdScreenTree(benchmark::State& state) {
	benchShell_t& shell = Shell();
	if (shell.trees.empty()) {
		state.SkipWithError(KU_BENCH_SKIPPED "the shipped shell movie is not built");
		return;
	}
	// every display list of every tree, copied into lists of their own made and freed each time
	kuList<swfDisplayEntry_t, TAG_SWF> source;
	source.SetNum(256);
	for (int i = 0; i < source.Num(); i++) {
		source[i].depth = static_cast<uint16_t>(i);
		source[i].characterID = static_cast<uint16_t>(i);
	}
	for (auto _ : state) {
		for (const benchTree_t& tree : shell.trees) {
			for (int length : tree.lists) {
				kuList<swfDisplayEntry_t, TAG_SWF> copy;
				for (int i = 0; i < length && i < source.Num(); i++) {
					copy.Append(source[i]);
				}
				benchmark::DoNotOptimize(copy.Ptr());
			}
		}
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * shell.instances);
}
BENCHMARK(StdScreenTree);

}  // namespace

int main(int argc, char** argv) {
	const int result =
	    kuBenchRatioMain(argc, argv, "screen trees placed, run and removed / display entries copied:", 20);
	for (const benchTree_t& tree : Shell().trees) {
		printf("  character %d: %d instances, %d display entries\n", tree.characterID, tree.instances, tree.entries);
	}
	Shell().swf.reset();
	swf_timescale.SetFloat(1.0f);
	return result;
}
