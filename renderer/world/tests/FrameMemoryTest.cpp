// Frame memory: rounding, alignment and zeroing, the buffer switch, exhaustion on the front end and on job
// threads, and many threads allocating at once, job threads from chunks of their own.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "kulib/ParallelJobList.h"
#include "renderer/RenderCommands.h"
#include "renderer/world/RenderMemory.h"
#include "tests/support/TestCommon.h"

namespace {

class FrameMemoryTest : public ::testing::Test {
protected:
	void SetUp() override {
		testCommon.Clear();
		R_InitFrameData();
	}
	void TearDown() override { R_ShutdownFrameData(); }
	static int Allocated() { return frameData->allocated.load(); }
	// Fills the rest of the buffer so that exactly `left` bytes remain.
	static void LeaveOnly(int left) {
		const int used = MAX_FRAME_MEMORY - left - Allocated();
		frameData->allocated += used;
	}
};

TEST_F(FrameMemoryTest, RequestsRoundToWholeCacheLinesAndZeroOnlyThemselves) {
	struct sizeCase_t {
		int bytes;
		int taken;
	} cases[] = {{1, 128}, {127, 128}, {128, 128}, {129, 256}, {1000, 1024}, {0, 0}};
	for (const sizeCase_t& c : cases) {
		const int before = Allocated();
		uint8_t* block = static_cast<uint8_t*>(R_FrameAlloc(c.bytes));
		EXPECT_EQ(Allocated() - before, c.taken) << c.bytes;
		EXPECT_EQ(block, frameData->memory + before) << "handed out where the last one ended";
		EXPECT_EQ((uintptr_t)block % 128, 0u) << c.bytes;
		memset(block, 0xab, c.taken);
	}
	// dirty the next lines, switch twice to come back to this buffer, and check the new block is clean
	const int next = Allocated();
	memset(frameData->memory + next, 0xcd, 512);
	R_ToggleSmpFrame();
	R_ToggleSmpFrame();
	const int first = Allocated();
	uint8_t* block = static_cast<uint8_t*>(R_ClearedFrameAlloc(300, FRAME_KIND_OTHER));
	EXPECT_TRUE(std::all_of(block, block + 384, [](uint8_t b) { return b == 0; }));
	EXPECT_EQ(first, frameData->allocated.load() - 384);
	// a zero request returns the current end without clearing it
	frameData->memory[Allocated()] = 0x5a;
	uint8_t* none = static_cast<uint8_t*>(R_FrameAlloc(0));
	EXPECT_EQ(*none, 0x5a);
}

TEST_F(FrameMemoryTest, TheSwitchEmptiesTheOtherBufferBehindANoOpCommand) {
	frameData_t* before = frameData;
	R_FrameAlloc(5000);
	R_ToggleSmpFrame();
	EXPECT_NE(frameData, before);
	// the command head is the first allocation, on a cache line, and the only one
	EXPECT_EQ((uintptr_t)frameData->commandHead % 128, 0u);
	EXPECT_EQ(frameData->commandHead, frameData->commandTail);
	EXPECT_EQ(frameData->commandHead->commandId, 0);
	EXPECT_EQ(frameData->commandHead->next, nullptr);
	EXPECT_EQ((uint8_t*)frameData->commandHead + 128, frameData->memory + Allocated());
	EXPECT_LE(Allocated(), 256) << "alignment padding plus the command";

	// the high water mark only grows, and only at a switch
	const int high = before->highWater;
	EXPECT_GE(high, 5000);
	R_ToggleSmpFrame();  // back to `before`, used only for the command this time
	R_ToggleSmpFrame();
	EXPECT_EQ(before->highWater, high);
}

TEST_F(FrameMemoryTest, TheBufferFillsExactlyAndOneByteMoreIsTheRecoverableError) {
	LeaveOnly(256);
	EXPECT_NE(R_FrameAlloc(256), nullptr);
	EXPECT_EQ(Allocated(), MAX_FRAME_MEMORY);
	try {
		R_FrameAlloc(1);
		FAIL() << "no error";
	} catch (const kuException&) {
	}
	ASSERT_EQ(testCommon.errors.size(), 1u);
	EXPECT_NE(testCommon.errors[0].find("R_FrameAlloc ran out of memory. bytes = 128, end = 67108992"),
	          std::string::npos)
	    << testCommon.errors[0];
}

struct jobAlloc_t {
	void* block = reinterpret_cast<void*>(1);
};

void AllocInJob(void* data) {
	static_cast<jobAlloc_t*>(data)->block = R_FrameAlloc(4096, FRAME_KIND_DRAW_SURFACE);
}

TEST_F(FrameMemoryTest, AJobThatRunsOutDropsItsWorkAndTheFrontEndRaisesTheError) {
	parallelJobManager->Init();
	cvarSystem->SetCVarInteger("jobs_numThreads", 2);
	LeaveOnly(1024);
	kuParallelJobList* list = parallelJobManager->AllocJobList(JOBLIST_UTILITY, JOBLIST_PRIO_MEDIUM, 8, 4, nullptr);
	jobAlloc_t jobs[3];
	for (jobAlloc_t& job : jobs) {
		list->AddJobA(AllocInJob, &job);
	}
	list->Submit();
	list->Wait();
	parallelJobManager->FreeJobList(list);
	for (const jobAlloc_t& job : jobs) {
		EXPECT_EQ(job.block, nullptr) << "a job thread gets null, the program goes on";
	}
	EXPECT_TRUE(testCommon.errors.empty());
	EXPECT_THROW(R_CheckFrameAllocFailure(), kuException);
	ASSERT_EQ(testCommon.errors.size(), 1u);
	EXPECT_NE(testCommon.errors[0].find("R_FrameAlloc ran out of memory. bytes = 4096"), std::string::npos);
	// raised once
	R_CheckFrameAllocFailure();
	EXPECT_EQ(testCommon.errors.size(), 1u);
}

TEST_F(FrameMemoryTest, EightThreadsGetDisjointAlignedZeroedBlocks) {
	const int THREADS = 8;
	const int PER_THREAD = 2000;
	// dirty the memory the threads will get
	memset(frameData->memory + Allocated(), 0xee, 8 * 1024 * 1024);
	std::vector<std::vector<std::pair<uint8_t*, int>>> got(THREADS);
	std::atomic<bool> bad{false};
	std::vector<std::thread> threads;
	for (int t = 0; t < THREADS; t++) {
		threads.emplace_back([&got, &bad, t] {
			for (int i = 0; i < PER_THREAD; i++) {
				const int bytes = 1 + (i * 37 + t * 11) % 300;
				uint8_t* block = static_cast<uint8_t*>(R_FrameAlloc(bytes));
				if ((uintptr_t)block % 128 != 0 || block[0] != 0 || block[bytes - 1] != 0) {
					bad = true;
				}
				memset(block, t + 1, bytes);  // a shared line would show as another thread's byte
				got[t].push_back({block, bytes});
			}
		});
	}
	for (std::thread& th : threads) {
		th.join();
	}
	EXPECT_FALSE(bad);
	std::vector<std::pair<uint8_t*, int>> all;
	for (int t = 0; t < THREADS; t++) {
		for (const auto& b : got[t]) {
			EXPECT_EQ(b.first[b.second - 1], t + 1) << "another thread wrote into this block";
			all.push_back(b);
		}
	}
	std::sort(all.begin(), all.end());
	for (size_t i = 1; i < all.size(); i++) {
		ASSERT_GE(all[i].first, all[i - 1].first + all[i - 1].second) << "blocks overlap";
	}
}

// A job of many blocks of mixed sizes, some larger than a chunk; it marks each block with its own byte.
struct manyBlocksJob_t {
	int id = 0;
	bool bad = false;
	std::vector<std::pair<uint8_t*, int>> got;
};

void ManyBlocksJob(void* data) {
	manyBlocksJob_t* job = static_cast<manyBlocksJob_t*>(data);
	for (int i = 0; i < 300; i++) {
		const int bytes = i % 50 == 49 ? 20000 + i : 1 + (i * 37 + job->id * 11) % 3000;
		uint8_t* block = static_cast<uint8_t*>(R_FrameAlloc(bytes, FRAME_KIND_DRAW_SURFACE));
		if (block == nullptr || (uintptr_t)block % 128 != 0 || block[0] != 0 || block[bytes - 1] != 0) {
			job->bad = true;
			return;
		}
		memset(block, job->id + 1, bytes);
		job->got.push_back({block, bytes});
	}
}

TEST_F(FrameMemoryTest, JobThreadsGetDisjointAlignedZeroedBlocksFromChunksOfTheirOwn) {
	parallelJobManager->Init();
	cvarSystem->SetCVarInteger("jobs_numThreads", 4);
	memset(frameData->memory + Allocated(), 0xee, 32 * 1024 * 1024);
	const int JOBS = 32;
	kuParallelJobList* list = parallelJobManager->AllocJobList(JOBLIST_UTILITY, JOBLIST_PRIO_MEDIUM, JOBS, 0, nullptr);
	std::vector<manyBlocksJob_t> jobs(JOBS);
	for (int j = 0; j < JOBS; j++) {
		jobs[j].id = j;
		list->AddJobA(ManyBlocksJob, &jobs[j]);
	}
	list->Submit();
	list->Wait();
	parallelJobManager->FreeJobList(list);
	std::vector<std::pair<uint8_t*, int>> all;
	for (const manyBlocksJob_t& job : jobs) {
		EXPECT_FALSE(job.bad) << "job " << job.id << ": a block null, unaligned or not zeroed";
		for (const auto& b : job.got) {
			EXPECT_EQ(b.first[b.second - 1], job.id + 1) << "another job wrote into this block";
			all.push_back(b);
		}
	}
	std::sort(all.begin(), all.end());
	for (size_t i = 1; i < all.size(); i++) {
		ASSERT_GE(all[i].first, all[i - 1].first + all[i - 1].second) << "blocks overlap";
	}
	ASSERT_FALSE(all.empty());
	EXPECT_LE(all.back().first + all.back().second, frameData->memory + Allocated()) << "past what was taken";
	EXPECT_TRUE(testCommon.errors.empty());
}

TEST_F(FrameMemoryTest, NearTheEndJobsStillGetTheLastBytesOneByOne) {
	parallelJobManager->Init();
	cvarSystem->SetCVarInteger("jobs_numThreads", 2);
	// less than a chunk left: two blocks fit exactly, a third does not
	LeaveOnly(8192);
	kuParallelJobList* list = parallelJobManager->AllocJobList(JOBLIST_UTILITY, JOBLIST_PRIO_MEDIUM, 8, 4, nullptr);
	jobAlloc_t jobs[3];
	for (jobAlloc_t& job : jobs) {
		list->AddJobA(AllocInJob, &job);
	}
	list->Submit();
	list->Wait();
	parallelJobManager->FreeJobList(list);
	int served = 0;
	for (const jobAlloc_t& job : jobs) {
		served += job.block != nullptr ? 1 : 0;
	}
	EXPECT_EQ(served, 2);
	EXPECT_THROW(R_CheckFrameAllocFailure(), kuException);
	ASSERT_EQ(testCommon.errors.size(), 1u);
	EXPECT_NE(testCommon.errors[0].find("R_FrameAlloc ran out of memory. bytes = 4096"), std::string::npos);
}

}  // namespace
