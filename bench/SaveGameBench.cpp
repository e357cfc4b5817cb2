// Save games of 1024 and 4096 objects that point at each other: writing and
// reading them against moving the same bytes through a memory file alone, so
// that the ratio shows whether the reference look-up stays near linear.
// After the table it prints each save-game time over its memory-file twin.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/RatioReporter.h"
#include "framework/files/File.h"
#include "game/Class.h"
#include "game/Event.h"
#include "game/SaveGame.h"
#include "tests/support/TestCommon.h"

namespace {

// Every node writes this many references, so a graph of 1024 nodes asks for 8192 object look-ups
// in a save and as many again in a restore.
const int LINKS = 8;

class BenchNode : public kuClass {
public:
	CLASS_PROTOTYPE(BenchNode);
	int value = 0;
	kuClass* links[LINKS] = {};
	// The value goes first and then the links in array order. Restore must read the same fields in
	// the same order, so a field added to one has to be added to the other at the same place.
	void Save(kuSaveGame* savefile) const {
		savefile->WriteInt(value);
		for (const kuClass* link : links) {
			savefile->WriteObject(link);
		}
	}
	void Restore(kuRestoreGame* savefile) {
		savefile->ReadInt(value);
		for (kuClass*& link : links) {
			savefile->ReadObject(link);
		}
	}
};
CLASS_DECLARATION(kuClass, BenchNode)
END_CLASS

struct graph_t {
	std::vector<BenchNode*> nodes;
	explicit graph_t(int n) {
		// All nodes are made before any link is set, because a link may point at a node further on
		// in the list.
		for (int i = 0; i < n; i++) {
			nodes.push_back(static_cast<BenchNode*>(kuClass::CreateInstance("BenchNode")));
		}
		for (int i = 0; i < n; i++) {
			nodes[i]->value = i;
			for (int j = 0; j < LINKS; j++) {
				// Node 0 links to 1, 132, 263 and so on up to 918, and node 1 starts at 8. As 7
				// and 131 are odd and the sizes used are powers of two, a node's eight targets
				// differ and each node is the target of exactly eight links, so no part of the
				// list is favoured.
				nodes[i]->links[j] = nodes[(i * 7 + j * 131 + 1) % n];
			}
		}
	}
	~graph_t() {
		for (BenchNode* node : nodes) {
			delete node;
		}
	}
	void Write(kuFile_Memory& state, kuFile_Memory& strings) const {
		kuSaveGame save(&state, &strings, SAVEGAME_VERSION);
		for (BenchNode* node : nodes) {
			// The whole graph is registered before the list is written, since the links run both
			// forwards and backwards through it.
			save.AddObject(node);
		}
		save.WriteObjectList();
		save.Close();
	}
};

void KuWriteSave(benchmark::State& state) {
	graph_t graph(static_cast<int>(state.range(0)));
	for (auto _ : state) {
		// The files are made inside the loop, so each save grows them from empty. The graph is
		// built outside it and is not timed.
		kuFile_Memory stateFile("state");
		kuFile_Memory stringFile("strings");
		graph.Write(stateFile, stringFile);
		benchmark::DoNotOptimize(stateFile.Length());
	}
}

// The same bytes written through the memory file alone.
void StdWriteSave(benchmark::State& state) {
	graph_t graph(static_cast<int>(state.range(0)));
	kuFile_Memory stateFile("state");
	kuFile_Memory stringFile("strings");
	graph.Write(stateFile, stringFile);
	const int length = stateFile.Length();
	for (auto _ : state) {
		kuFile_Memory out("state");
		const char* p = stateFile.GetDataPtr();
		for (int i = 0; i < length; i += 4) {
			// Words of four bytes stand for the small writes of a save. The last piece is cut to
			// what is left: a length of 10 would go out as 4, 4 and 2.
			out.Write(p + i, length - i < 4 ? length - i : 4);
		}
		benchmark::DoNotOptimize(out.Length());
	}
}

void KuReadSave(benchmark::State& state) {
	graph_t graph(static_cast<int>(state.range(0)));
	kuFile_Memory stateFile("state");
	kuFile_Memory stringFile("strings");
	graph.Write(stateFile, stringFile);
	const char* stateData = stateFile.GetDataPtr();
	const char* stringData = stringFile.GetDataPtr();
	for (auto _ : state) {
		// New files over the same saved bytes let each restore start again from the first byte.
		kuFile_Memory in("state", stateData, stateFile.Length());
		kuFile_Memory strings("strings", stringData, stringFile.Length());
		kuRestoreGame restore(&in, &strings, SAVEGAME_VERSION);
		restore.CreateObjects();
		restore.RestoreObjects();
		// The restored objects are separate from the graph's own nodes and are deleted each time,
		// or every iteration would leave another n of them behind.
		restore.DeleteObjects();
	}
}

// The same bytes read through the memory file alone, plus the objects made and deleted.
void StdReadSave(benchmark::State& state) {
	const int n = static_cast<int>(state.range(0));
	graph_t graph(n);
	kuFile_Memory stateFile("state");
	kuFile_Memory stringFile("strings");
	graph.Write(stateFile, stringFile);
	const char* stateData = stateFile.GetDataPtr();
	const int length = stateFile.Length();
	std::vector<kuClass*> made(static_cast<size_t>(n));
	for (auto _ : state) {
		kuFile_Memory in("state", stateData, length);
		char word[4];
		for (int i = 0; i < length; i += 4) {
			in.Read(word, 4);
		}
		for (kuClass*& obj : made) {
			// Making and deleting n nodes by name is part of a restore too, so with it in the twin
			// the ratio is left with the cost of fields and references.
			obj = kuClass::CreateInstance("BenchNode");
		}
		for (kuClass* obj : made) {
			delete obj;
		}
		benchmark::DoNotOptimize(word[0]);
	}
}

}  // namespace

BENCHMARK(KuWriteSave)->Arg(1024)->Arg(4096);
BENCHMARK(StdWriteSave)->Arg(1024)->Arg(4096);
BENCHMARK(KuReadSave)->Arg(1024)->Arg(4096);
BENCHMARK(StdReadSave)->Arg(1024)->Arg(4096);

int main(int argc, char** argv) {
	kuTestStartServices();
	// The nodes are created by class name, so events and classes are started before any benchmark
	// runs and shut down in reverse order afterwards.
	kuEvent::Init();
	kuClass::Init();
	const int result = kuBenchRatioMain(argc, argv, "save-game time / memory-file time:", 20);
	kuClass::Shutdown();
	kuEvent::Shutdown();
	kuTestStopServices();
	return result;
}
