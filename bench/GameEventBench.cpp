// Game events: dispatch of a two-argument event against a plain virtual call
// of the same handler, "is a" against dynamic_cast, and posting plus servicing
// 4096 events against a std::priority_queue of std::function doing the same.
// After the table it prints each game-event time over its standard twin.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "game/Class.h"
#include "game/Entity.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "tests/support/TestCommon.h"

namespace {

// Each Ku function has a Std twin doing equal work on the same BenchReceiver or the same object
// list, so the two times can be divided. EV_BenchPair leads to Event_Pair through the declared
// event table, while the Std side calls that method directly; both add to sum, which is read at
// the end so the work can't be dropped. The event and class systems must be up before any
// benchmark makes an object, so main starts them first, then frees the shared list and shuts down
// in reverse order.
const kuEventDef EV_BenchPair("benchPair", "df");

class BenchReceiver : public kuClass {
public:
	CLASS_PROTOTYPE(BenchReceiver);
	int64_t sum = 0;
	virtual void Event_Pair(int a, float b);
};

// Not inlined, so both sides pay for a real call. The float is truncated before adding: arguments
// 3 and 2.0 raise sum by 5.
__attribute__((noinline)) void BenchReceiver::Event_Pair(int a, float b) {
	sum += a + static_cast<int64_t>(b);
}

CLASS_DECLARATION(kuClass, BenchReceiver)
EVENT(EV_BenchPair, BenchReceiver::Event_Pair)
END_CLASS

// A chain of entity classes for the "is a" test.
class BenchActor : public kuEntity {
public:
	CLASS_PROTOTYPE(BenchActor);
};
class BenchMonster : public BenchActor {
public:
	CLASS_PROTOTYPE(BenchMonster);
};
class BenchBoss : public BenchMonster {
public:
	CLASS_PROTOTYPE(BenchBoss);
};
CLASS_DECLARATION(kuEntity, BenchActor)
END_CLASS
CLASS_DECLARATION(BenchActor, BenchMonster)
END_CLASS
CLASS_DECLARATION(BenchMonster, BenchBoss)
END_CLASS

void KuDispatchTwoArgs(benchmark::State& state) {
	BenchReceiver r;
	kuClass* object = &r;
	// The arguments are packed once, outside the timed loop. Their order must follow the event's
	// format "df": the integer first, then the float carried in an integer-sized word.
	intptr_t words[D_EVENT_MAXARGS] = {3, static_cast<intptr_t>(kuEventArg(2.0f).value)};
	for (auto _ : state) {
		object->ProcessEventArgPtr(&EV_BenchPair, words);
		benchmark::ClobberMemory();
	}
	benchmark::DoNotOptimize(r.sum);
}

void StdDispatchTwoArgs(benchmark::State& state) {
	BenchReceiver r;
	BenchReceiver* object = &r;
	// Hides the pointer's origin from the optimiser, which could otherwise see that it points at r
	// and turn the virtual call into a direct one.
	benchmark::DoNotOptimize(object);
	for (auto _ : state) {
		object->Event_Pair(3, 2.0f);
		benchmark::ClobberMemory();
	}
	benchmark::DoNotOptimize(r.sum);
}

std::vector<kuClass*>& Mixed() {
	// Built on first use and shared by both type tests. The classes alternate, 64 objects of each,
	// so a test for BenchMonster succeeds for monsters and bosses, 128 of 256, and successive
	// objects differ in type.
	static std::vector<kuClass*> objects = [] {
		std::vector<kuClass*> list;
		for (int i = 0; i < 256; i++) {
			switch (i % 4) {
				case 0:
					list.push_back(new BenchReceiver);
					break;
				case 1:
					list.push_back(new BenchActor);
					break;
				case 2:
					list.push_back(new BenchMonster);
					break;
				default:
					list.push_back(new BenchBoss);
					break;
			}
		}
		return list;
	}();
	return objects;
}

void KuIsA(benchmark::State& state) {
	const std::vector<kuClass*>& objects = Mixed();
	for (auto _ : state) {
		int n = 0;
		for (const kuClass* object : objects) {
			n += object->IsType(BenchMonster::Type);
		}
		benchmark::DoNotOptimize(n);
	}
	state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(objects.size()));
}

void StdIsA(benchmark::State& state) {
	const std::vector<kuClass*>& objects = Mixed();
	for (auto _ : state) {
		int n = 0;
		for (const kuClass* object : objects) {
			n += dynamic_cast<const BenchMonster*>(object) != nullptr;
		}
		benchmark::DoNotOptimize(n);
	}
	state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(objects.size()));
}

const int NUM_QUEUED = 4096;

// Delays of a tick's posts: many at once, the rest spread over a second.
int Delay(int i) {
	// Every third post is due at once. For the others the multiplication scatters the order: i = 1
	// gives 919, i = 2 gives 838. The largest product, 4095 * 7919, still fits in an int.
	return (i % 3 == 0) ? 0 : (i * 7919) % 1000;
}

void KuPostAndService4096(benchmark::State& state) {
	BenchReceiver r;
	for (auto _ : state) {
		for (int i = 0; i < NUM_QUEUED; i++) {
			r.PostEventMS(&EV_BenchPair, Delay(i), i, 2.0f);
		}
		// The step of 1000 is longer than the longest delay, 999, so the posts of one iteration
		// needn't wait for the next.
		gameLocal.slowTimeGroup.time += 1000;
		gameLocal.SelectTimeGroup(0);
		kuEvent::ServiceEvents();
	}
	benchmark::DoNotOptimize(r.sum);
	state.SetItemsProcessed(state.iterations() * NUM_QUEUED);
}

void StdPostAndService4096(benchmark::State& state) {
	BenchReceiver r;
	struct queued_t {
		int time;
		int sequence;
		std::function<void()> call;
		// Reversed on purpose: priority_queue keeps its greatest element on top, and here that
		// must be the earliest time. Equal times go by the lower sequence, so posts due together
		// run in posting order.
		bool operator<(const queued_t& o) const { return time != o.time ? time > o.time : sequence > o.sequence; }
	};
	std::priority_queue<queued_t> queue;
	int now = 0;
	for (auto _ : state) {
		for (int i = 0; i < NUM_QUEUED; i++) {
			const float b = 2.0f;
			queue.push({now + Delay(i), i, [&r, i, b] { r.Event_Pair(i, b); }});
		}
		now += 1000;
		// Nothing is left over, since the latest post is due at the old now + 999. That lets
		// sequence start again from 0 in the next iteration.
		while (!queue.empty() && queue.top().time <= now) {
			queue.top().call();
			queue.pop();
		}
	}
	benchmark::DoNotOptimize(r.sum);
	state.SetItemsProcessed(state.iterations() * NUM_QUEUED);
}

BENCHMARK(KuDispatchTwoArgs);
BENCHMARK(StdDispatchTwoArgs);
BENCHMARK(KuIsA);
BENCHMARK(StdIsA);
BENCHMARK(KuPostAndService4096);
BENCHMARK(StdPostAndService4096);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	kuEvent::Init();
	kuClass::Init();
	const int result = kuBenchRatioMain(argc, argv, "game event time / standard time:", 20);
	// The list must go while the class system is still up. If a filter skipped both type tests,
	// this call builds the list just to delete it.
	for (kuClass* object : Mixed()) {
		delete object;
	}
	kuClass::Shutdown();
	kuEvent::Shutdown();
	kuTestStopServices();
	return result;
}
