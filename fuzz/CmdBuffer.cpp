// Drives the command buffer and the variable system with arbitrary text:
// line splitting, quoting, "$" references and every variable command, then
// checks that typed variables keep their rules and that an archived value
// written and read back comes back as itself and runs nothing.
//
// Byte 0 picks the roads; the rest is the text.
//   bit 0: appended to the buffer, which then runs a few times (waits count calls)
//   bit 1: run at once as one line
//   bit 2: set as the value of each typed variable
//   bit 3: written to and read back from an archive
//   bit 4: moved to a dictionary and set back from it

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/File.h"
#include "fuzz/support/Fuzz.h"
#include "kulib/Dict.h"

namespace {

kuCVar fuzz_bool("fuzz_bool", "0", CVAR_BOOL, "");
kuCVar fuzz_range("fuzz_range", "1", CVAR_INTEGER, "", 0, 3);
kuCVar fuzz_floatRange("fuzz_floatRange", "0.5", CVAR_FLOAT, "", -1, 1);
const char* fuzzPicks[] = {"low", "mid", "high", nullptr};
kuCVar fuzz_pick("fuzz_pick", "low", 0, "", fuzzPicks);
kuCVar fuzz_int("fuzz_int", "0", CVAR_INTEGER, "");
kuCVar fuzz_float("fuzz_float", "0", CVAR_FLOAT, "");
kuCVar fuzz_text("fuzz_text", "", 0, "");
// CVAR_TOOL marks the one variable the archive check writes.
kuCVar fuzz_archived("fuzz_archived", "", CVAR_ARCHIVE | CVAR_TOOL, "");

// Only the commands of the two systems: the rest would quit, crash, sleep or write files.
const std::set<std::string> kept = {"listCmds",      "listSystemCmds", "listRendererCmds",
                                    "listSoundCmds", "listGameCmds",   "listToolCmds",
                                    "exec",          "vstr",           "echo",
                                    "parse",         "wait",           "toggle",
                                    "set",           "seta",           "sets",
                                    "sett",          "setu",           "reset",
                                    "listCvars",     "cvar_restart",   "cvarAdd"};
std::set<std::string> others;

void StartCommands() {
	cmdSystem->Shutdown();  // also empties the buffer and any wait
	cmdSystem->Init();
	cvarSystem->Init();
	others.clear();
	cmdSystem->CommandCompletion([](const char* s) {
		if (!kept.count(s)) {
			others.insert(s);
		}
	});
	for (const std::string& name : others) {
		cmdSystem->RemoveCommand(name.c_str());
	}
}

bool armed = false;
void Boom(const kuCmdArgs& args) {
	if (armed) {
		abort();  // text read back from the archive ran a command
	}
}

class kuTextFile : public kuFile {
public:
	std::string text;
	int Write(const void* buffer, int len) override {
		text.append((const char*)buffer, len);
		return len;
	}
};

void CheckTypedVariables() {
	const char* b = fuzz_bool.GetString();
	if (strcmp(b, "0") != 0 && strcmp(b, "1") != 0) {
		abort();
	}
	if (fuzz_range.GetInteger() < 0 || fuzz_range.GetInteger() > 3 ||
	    fuzz_range.GetInteger() != atoi(fuzz_range.GetString())) {
		abort();
	}
	if (!(fuzz_floatRange.GetFloat() >= -1.0f && fuzz_floatRange.GetFloat() <= 1.0f)) {
		abort();
	}
	const char* pick = fuzz_pick.GetString();
	if (strcmp(pick, fuzzPicks[fuzz_pick.GetInteger()]) != 0) {
		abort();
	}
	if (fuzz_float.GetFloat() != fuzz_float.GetFloat()) {
		abort();  // never NaN
	}
}

void CheckArchiveCycle(const std::string& value) {
	// one "$" alone reads as a variable reference, and the tokeniser keeps 2048 bytes a line
	if (value.size() > 1000 || value == "$" || value.find('\0') != std::string::npos) {
		return;
	}
	fuzz_archived.SetString(value.c_str());
	kuTextFile file;
	cvarSystem->WriteFlaggedVariables(CVAR_TOOL, "seta", &file);
	fuzz_archived.SetString("before reading");
	std::string expected = value;
	for (char& c : expected) {
		if (c == '"') {
			c = '\'';
		} else if (c == '\n' || c == '\r') {
			c = ' ';
		}
	}
	StartCommands();  // an empty buffer: only the written lines run
	cmdSystem->AddCommand("fuzz_boom", Boom, CMD_SYSTEM, "");
	armed = true;
	cmdSystem->BufferCommandText(EXEC_APPEND, file.text.c_str());
	cmdSystem->ExecuteCommandBuffer();
	armed = false;
	cmdSystem->RemoveCommand("fuzz_boom");
	if (expected != fuzz_archived.GetString()) {
		abort();
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size < 1) {
		return 0;
	}
	static bool started = false;
	if (!started) {
		StartCommands();
		// Holds every variable's name and value in the text pool for the whole run, so that a moved dictionary
		// going frees only the texts an input changed: each pool entry freed walks the whole pool.
		// (never freed, so that it cannot outlive the pool at exit)
		static kuDict* const held = new kuDict;
		cvarSystem->MoveCVarsToDict(CVAR_ALL, *held, false);
		started = true;
	}
	const int roads = data[0];
	const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
	try {
		if (roads & 1) {
			cmdSystem->BufferCommandText(EXEC_APPEND, text.c_str());
			for (int i = 0; i < 4; i++) {
				cmdSystem->ExecuteCommandBuffer();
			}
		}
		if (roads & 2) {
			cmdSystem->BufferCommandText(EXEC_NOW, text.c_str());
			cmdSystem->ArgCompletion(text.c_str(), [](const char*) {});
			cvarSystem->ArgCompletion(text.c_str(), [](const char*) {});
		}
		if (roads & 4) {
			for (kuCVar* var :
			     {&fuzz_bool, &fuzz_range, &fuzz_floatRange, &fuzz_pick, &fuzz_int, &fuzz_float, &fuzz_text}) {
				var->SetString(text.c_str());
			}
			const std::string line = "cvarAdd fuzz_floatRange " + text;
			cmdSystem->ExecuteCommandText(line.c_str());
		}
		CheckTypedVariables();
		if (roads & 8) {
			CheckArchiveCycle(text);
		}
		if (roads & 16) {
			fuzz_text.SetString(text.c_str());
			kuDict dict;
			cvarSystem->MoveCVarsToDict(CVAR_ALL, dict, (roads & 32) != 0);
			cvarSystem->SetCVarsFromDict(dict);
		}
	} catch (kuException&) {
	} catch (kuTestFatalError&) {
	}
	// Variables the text created go, and the buffer starts empty for the next input.
	cmdSystem->ExecuteCommandText("cvar_restart");
	StartCommands();
	return 0;
}
