// The event loop: dispatch order, typed lines into the command buffer, the
// pushed-event ring, and the journal recorded and replayed, including damaged
// journal files.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/EventLoop.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/FileSystem.h"
#include "kulib/Heap.h"
#include "sys/Sys.h"
#include "tests/support/TestCommon.h"

namespace {

// Records every event the loop offers to the engine core.
class RecordingCommon : public kuTestCommon {
public:
	std::string seen;
	bool ProcessEvent(const sysEvent_t* ev) override {
		seen += std::to_string(ev->type) + ":" + std::to_string(ev->value) + ":" + std::to_string(ev->value2) + ":" +
		        std::to_string(ev->deviceNum) + " ";
		return true;
	}
};

std::string probed;
void Probe_f(const kuCmdArgs& args) {
	probed += std::string(args.Args()) + ";";
}

void QueueLine(const char* text) {
	const int len = (int)strlen(text) + 1;
	char* data = static_cast<char*>(Mem_Alloc16(len, TAG_TEMP));
	memcpy(data, text, len);
	Sys_QueEvent(SEV_CONSOLE, 0, 0, len, data, 0);
}

class EventLoopTest : public testing::Test {
protected:
	RecordingCommon recorder;
	kuCommon* saved = nullptr;

	void SetUp() override {
		saved = common;
		common = &recorder;
		probed.clear();
		cmdSystem->AddCommand("journalProbe", Probe_f, CMD_SYSTEM, "records its arguments");
		Sys_ClearEvents();
	}
	void TearDown() override {
		eventLoop->Shutdown();
		SetJournal(0);
		cmdSystem->RemoveCommand("journalProbe");
		Sys_ClearEvents();
		common = saved;
	}

	static void SetJournal(int level) { cvarSystem->Find("com_journal")->SetInteger(level); }

	// Three frames: a key, a typed line and a mouse move; nothing; a character.
	std::string RunScriptedFrames(bool queue) {
		recorder.seen.clear();
		if (queue) {
			Sys_QueEvent(SEV_KEY, 30, 1, 0, nullptr, 0);
			QueueLine("journalProbe alpha beta\n");
			Sys_QueEvent(SEV_MOUSE, -3, 7, 0, nullptr, 0);
		}
		eventLoop->RunEventLoop(true);
		recorder.seen += "| ";
		eventLoop->RunEventLoop(true);
		recorder.seen += "| ";
		if (queue) {
			Sys_QueEvent(SEV_CHAR, 'x', 0, 0, nullptr, 2);
		}
		eventLoop->RunEventLoop(true);
		recorder.seen += "|";
		return recorder.seen + " " + probed;
	}
};

TEST_F(EventLoopTest, LinesGoToTheCommandBufferAndTheRestToTheEngineCore) {
	const std::string run = RunScriptedFrames(true);
	EXPECT_EQ(run, "1:30:1:0 3:-3:7:0 | | 2:120:0:2 | alpha beta;");
	EXPECT_EQ(recorder.prints.find("ournal"), std::string::npos) << "no journal without com_journal";
}

TEST_F(EventLoopTest, RecordedJournalReplaysTheSameEventsFrameByFrame) {
	SetJournal(1);
	eventLoop->Init();
	EXPECT_NE(recorder.prints.find("Journaling events\n"), std::string::npos);
	const std::string recorded = RunScriptedFrames(true);
	eventLoop->Shutdown();
	// every event and every frame's closing empty event, with the line's bytes after its record
	EXPECT_EQ(fileSystem->GetFileLength("journal.dat"), 32 * 7 + (int)strlen("journalProbe alpha beta\n") + 1);

	probed.clear();
	SetJournal(2);
	eventLoop->Init();
	EXPECT_NE(recorder.prints.find("Replaying journaled events\n"), std::string::npos);
	// live input is not consulted during a replay
	Sys_QueEvent(SEV_KEY, 99, 1, 0, nullptr, 0);
	const std::string replayed = RunScriptedFrames(false);
	EXPECT_EQ(replayed, recorded);
}

TEST_F(EventLoopTest, MissingJournalTurnsJournalingOff) {
	fileSystem->RemoveFile("journal.dat");
	SetJournal(2);
	eventLoop->Init();
	EXPECT_NE(recorder.prints.find("Couldn't open journal files\n"), std::string::npos);
	EXPECT_EQ(eventLoop->JournalLevel(), 0);
	EXPECT_EQ(RunScriptedFrames(true), "1:30:1:0 3:-3:7:0 | | 2:120:0:2 | alpha beta;");
}

std::string Record(int type, int value, int dataLength) {
	std::string r(32, '\0');
	memcpy(&r[0], &type, 4);
	memcpy(&r[4], &value, 4);
	memcpy(&r[12], &dataLength, 4);
	return r;
}

// Every length a replay reads is bounded by what is in the file and by what a recording can hold.
TEST_F(EventLoopTest, DamagedJournalEndsTheReplayWithItsError) {
	const struct {
		const char* what;
		std::string bytes;
	} cases[] = {
	    {"short record", Record(1, 30, 0).substr(0, 10)},
	    {"negative length", Record(7, 0, -5)},
	    {"huge length", Record(7, 0, 1 << 30)},
	    {"length past the end", Record(7, 0, 40) + "echo"},
	    {"unknown type", Record(77, 0, 0)},
	    {"no closing record", Record(1, 30, 0)},
	};
	for (const auto& c : cases) {
		fileSystem->WriteFile("journal.dat", c.bytes.data(), (int)c.bytes.size());
		fileSystem->WriteFile("journaldata.dat", "", 0);
		SetJournal(2);
		eventLoop->Init();
		std::string fatal;
		try {
			eventLoop->RunEventLoop(true);
			eventLoop->RunEventLoop(true);
		} catch (const kuTestFatalError& e) {
			fatal = e.text;
		}
		EXPECT_EQ(fatal, "Error reading from journal file") << c.what;
		eventLoop->Shutdown();
	}
}

TEST_F(EventLoopTest, FullPushRingDropsItsOldestAndWarnsOnce) {
	for (int i = 0; i < 70; i++) {
		sysEvent_t ev{};
		ev.type = SEV_KEY;
		ev.value = i;
		ev.value2 = 1;
		if (i == 0) {
			// the ring owns the data of what it drops
			ev.dataLength = 8;
			ev.data = Mem_ClearedAlloc(8, TAG_TEMP);
		}
		eventLoop->PushEvent(&ev);
	}
	size_t warnings = 0;
	for (size_t at = recorder.prints.find("Com_PushEvent overflow"); at != std::string::npos;
	     at = recorder.prints.find("Com_PushEvent overflow", at + 1)) {
		warnings++;
	}
	EXPECT_EQ(warnings, 1u);
	recorder.seen.clear();
	Sys_QueEvent(SEV_CHAR, 'p', 0, 0, nullptr, 0);
	eventLoop->RunEventLoop(true);
	// the pushed events come before the platform's, oldest surviving first
	EXPECT_EQ(recorder.seen.rfind("1:6:1:0 1:7:1:0 ", 0), 0u) << recorder.seen;
	EXPECT_NE(recorder.seen.find("1:69:1:0 2:112:0:0 "), std::string::npos) << recorder.seen;
}

}  // namespace

namespace {

TEST_F(EventLoopTest, ReplaySurvivesEveryAllocationFailure) {
	SetJournal(1);
	eventLoop->Init();
	const std::string recorded = RunScriptedFrames(true);
	eventLoop->Shutdown();
	const int runs = kuTestSweepAllocationFailures([&] {
		probed.clear();
		eventLoop->Shutdown();
		SetJournal(2);
		eventLoop->Init();
		if (eventLoop->JournalLevel() != 2) {
			return false;  // the files could not be opened
		}
		const bool same = RunScriptedFrames(false) == recorded;
		eventLoop->Shutdown();
		return same;
	});
	EXPECT_GT(runs, 1);
}

}  // namespace
