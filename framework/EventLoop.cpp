/*
 * Runs a frame's events until the empty one, taking pushed events first and then those of the
 * platform or of a journal being played back. GetEvent chooses between the ring and GetRealEvent,
 * and only the latter touches the journal, so pushed events are never recorded. An event's data
 * block has one owner at a time: the ring, then the loop, which frees it after dispatch. Init has
 * to run before the first event for the journal to be open.
 */
#include "framework/EventLoop.h"

#include <cstdint>
#include <cstring>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/files/FileSystem.h"
#include "kulib/Heap.h"

namespace {

kuCVar com_journal("com_journal", "0", CVAR_SYSTEM | CVAR_INITONLY, "1 = record journal, 2 = play back journal", 0, 2,
                   kuCmdSystem::ArgCompletion_Integer<0, 2>);

// One record of "journal.dat": the event's 32-byte image in little-endian order, then its data block.
const int JOURNAL_RECORD_SIZE = 32;

void PackEvent(const sysEvent_t& ev, uint8_t out[JOURNAL_RECORD_SIZE]) {
	// Bytes 28 to 31 hold no field, so clearing the record first keeps stray memory out of the
	// file. The pointer is widened to 64 bits to give the same layout for either pointer size.
	memset(out, 0, JOURNAL_RECORD_SIZE);
	const int32_t type = ev.type;
	const uint64_t data = reinterpret_cast<uintptr_t>(ev.data);
	memcpy(out + 0, &type, 4);
	memcpy(out + 4, &ev.value, 4);
	memcpy(out + 8, &ev.value2, 4);
	memcpy(out + 12, &ev.dataLength, 4);
	memcpy(out + 16, &data, 8);
	memcpy(out + 24, &ev.deviceNum, 4);
}

// False for what no recording can have written: a damaged file may hold any numbers.
bool UnpackEvent(const uint8_t in[JOURNAL_RECORD_SIZE], sysEvent_t& ev) {
	ev = sysEvent_t{};
	int32_t type = 0;
	memcpy(&type, in + 0, 4);
	memcpy(&ev.value, in + 4, 4);
	memcpy(&ev.value2, in + 8, 4);
	memcpy(&ev.dataLength, in + 12, 4);
	memcpy(&ev.deviceNum, in + 24, 4);
	// The type is tested as a plain integer, before the cast to the enum. Data lengths from 0 to
	// 65536 pass.
	if (type < SEV_NONE || type > SEV_CONSOLE || ev.dataLength < 0 || ev.dataLength > kuEventLoop::MAX_JOURNAL_DATA) {
		return false;
	}
	ev.type = static_cast<sysEventType_t>(type);
	return true;  // the recorded pointer means nothing here
}

}  // namespace

kuEventLoop eventLoopLocal;
kuEventLoop* eventLoop = &eventLoopLocal;

kuEventLoop::kuEventLoop() {
	memset(pushedEvents, 0, sizeof(pushedEvents));
}

kuEventLoop::~kuEventLoop() {
	// Head and tail only grow, and the mask turns them into slots, which needs MAX_PUSHED_EVENTS
	// to be a power of two. With tail 66 and head 70, the waiting events lie in slots 2 to 5.
	for (; pushedEventsTail < pushedEventsHead; pushedEventsTail++) {
		Mem_Free16(pushedEvents[pushedEventsTail & (MAX_PUSHED_EVENTS - 1)].data);
	}
}

void kuEventLoop::Init() {
	initialTimeOffset = Sys_Milliseconds();
	const int level = com_journal.GetInteger();
	if (level == 1) {
		common->Printf("Journaling events\n");
		com_journalFile = fileSystem->OpenFileWrite("journal.dat");
		com_journalDataFile = fileSystem->OpenFileWrite("journaldata.dat");
	} else if (level == 2) {
		common->Printf("Replaying journaled events\n");
		com_journalFile = fileSystem->OpenFileRead("journal.dat");
		com_journalDataFile = fileSystem->OpenFileRead("journaldata.dat");
	}
	// Both files or neither: the one that did open is closed again, and the variable goes to 0 so
	// that JournalLevel reports no journaling.
	if (level != 0 && (com_journalFile == nullptr || com_journalDataFile == nullptr)) {
		if (com_journalFile != nullptr) {
			fileSystem->CloseFile(com_journalFile);
		}
		if (com_journalDataFile != nullptr) {
			fileSystem->CloseFile(com_journalDataFile);
		}
		com_journal.SetInteger(0);
		com_journalFile = nullptr;
		com_journalDataFile = nullptr;
		common->Printf("Couldn't open journal files\n");
	}
}

void kuEventLoop::Shutdown() {
	if (com_journalFile != nullptr) {
		fileSystem->CloseFile(com_journalFile);
		com_journalFile = nullptr;
	}
	if (com_journalDataFile != nullptr) {
		fileSystem->CloseFile(com_journalDataFile);
		com_journalDataFile = nullptr;
	}
}

int kuEventLoop::JournalLevel() const {
	return com_journal.GetInteger();
}

int kuEventLoop::Milliseconds() {
	return Sys_Milliseconds() - initialTimeOffset;
}

sysEvent_t kuEventLoop::GetRealEvent() {
	uint8_t record[JOURNAL_RECORD_SIZE];
	if (com_journal.GetInteger() == 2 && com_journalFile != nullptr) {
		// A short read is fatal, so playback also stops here when the recording has no more
		// records.
		if (com_journalFile->Read(record, JOURNAL_RECORD_SIZE) != JOURNAL_RECORD_SIZE) {
			common->FatalError("Error reading from journal file");
		}
		sysEvent_t ev;
		if (!UnpackEvent(record, ev)) {
			common->FatalError("Error reading from journal file");
		}
		if (ev.dataLength != 0) {
			ev.data = Mem_ClearedAlloc(ev.dataLength, TAG_TEMP);
			if (ev.data == nullptr) {
				common->FatalError("kuEventLoop: out of memory for a journal event of %d bytes", ev.dataLength);
			}
			if (com_journalFile->Read(ev.data, ev.dataLength) != ev.dataLength) {
				Mem_Free16(ev.data);
				common->FatalError("Error reading from journal file");
			}
			if (ev.type == SEV_CONSOLE) {
				static_cast<char*>(ev.data)[ev.dataLength - 1] = '\0';  // a typed line is always ended
			}
		}
		return ev;
	}
	sysEvent_t ev = Sys_GetEvent();
	// The empty event that ends a frame is recorded too, so playback hands out the same events in
	// each frame.
	if (com_journal.GetInteger() == 1 && com_journalFile != nullptr) {
		PackEvent(ev, record);
		if (com_journalFile->Write(record, JOURNAL_RECORD_SIZE) != JOURNAL_RECORD_SIZE) {
			common->FatalError("Error writing to journal file");
		}
		if (ev.dataLength != 0 && com_journalFile->Write(ev.data, ev.dataLength) != ev.dataLength) {
			common->FatalError("Error writing to journal file");
		}
	}
	return ev;
}

void kuEventLoop::PushEvent(sysEvent_t* event) {
	if (pushedEventsHead - pushedEventsTail < MAX_PUSHED_EVENTS) {
		pushOverflowWarned = false;
	} else {
		if (!pushOverflowWarned) {
			common->Printf("WARNING: Com_PushEvent overflow\n");
			pushOverflowWarned = true;
		}
		// The oldest event will not be dispatched any more, so its data is freed here. With tail 0
		// and head 64, slot 0 is freed, the tail moves to 1 and the new event goes into slot 0.
		Mem_Free16(pushedEvents[pushedEventsTail & (MAX_PUSHED_EVENTS - 1)].data);
		pushedEventsTail++;
	}
	pushedEvents[pushedEventsHead & (MAX_PUSHED_EVENTS - 1)] = *event;
	pushedEventsHead++;
}

sysEvent_t kuEventLoop::GetEvent() {
	if (pushedEventsHead > pushedEventsTail) {
		// Once the tail has passed the slot, its old data pointer is not freed by the ring again;
		// the block now belongs to the caller.
		pushedEventsTail++;
		return pushedEvents[(pushedEventsTail - 1) & (MAX_PUSHED_EVENTS - 1)];
	}
	return GetRealEvent();
}

void kuEventLoop::ProcessEvent(sysEvent_t ev) {
	if (ev.type == SEV_KEY) {
		// Key state is updated before the event is passed on, so handlers already see the new
		// state.
		kuKeyInput::PreliminaryKeyEvent(ev.value, ev.value2 != 0);
	}
	if (ev.type == SEV_CONSOLE) {
		if (ev.data != nullptr) {
			cmdSystem->BufferCommandText(EXEC_APPEND, static_cast<const char*>(ev.data));
			cmdSystem->BufferCommandText(EXEC_APPEND, "\n");
		}
	} else {
		common->ProcessEvent(&ev);
	}
	// Handlers may use the data only during the call.
	Mem_Free16(ev.data);
}

int kuEventLoop::RunEventLoop(bool commandExecution) {
	for (;;) {
		if (commandExecution) {
			cmdSystem->ExecuteCommandBuffer();
		}
		sysEvent_t ev = GetEvent();
		if (ev.type == SEV_NONE) {
			Mem_Free16(ev.data);  // only a damaged journal gives the empty event data
			return 0;
		}
		ProcessEvent(ev);
	}
}
