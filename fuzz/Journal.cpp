// Replays arbitrary bytes as an event journal: every record and data length is
// read from the input, so a damaged journal must end in the replay's own fatal
// error, never in a crash, a huge allocation or a read past the data.

#include "framework/EventLoop.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/File.h"
#include "fuzz/support/Fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	cvarSystem->Find("com_journal")->SetInteger(2);
	kuFile_Memory* journal = new kuFile_Memory("journal.dat", reinterpret_cast<const char*>(data), (int)size);
	eventLoop->com_journalFile = journal;
	try {
		// typed lines are only buffered: running them could quit or write files
		for (int frame = 0; frame < 64; frame++) {
			eventLoop->RunEventLoop(false);
		}
	} catch (const kuTestFatalError& e) {
		KuFuzzAcceptFatal(e, {"Error reading from journal file", "kuEventLoop: out of memory"});
	}
	eventLoop->com_journalFile = nullptr;
	delete journal;
	cvarSystem->Find("com_journal")->SetInteger(0);
	cmdSystem->Shutdown();  // empties the buffer
	cmdSystem->Init();
	return 0;
}
