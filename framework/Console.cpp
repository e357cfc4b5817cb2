// The console until it is drawn: it takes no events and stays closed.

#include "framework/Console.h"

namespace {

class kuConsoleLocal : public kuConsole {
public:
	void Init() override {}
	void Shutdown() override {}
	void Print(const char* text) override {}
	void ClearNotifyLines() override {}
	bool Active() override { return false; }
	void Open() override {}
	void Close() override {}
	bool ProcessEvent(const sysEvent_t* event, bool forceAccept) override { return false; }
};

kuConsoleLocal consoleLocal;

}  // namespace

kuConsole* console = &consoleLocal;
