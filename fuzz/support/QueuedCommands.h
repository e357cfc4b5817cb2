#ifndef FUZZ_SUPPORT_QUEUEDCOMMANDS_H
#define FUZZ_SUPPORT_QUEUEDCOMMANDS_H

// The commands the shell's screens queue (the video restart, the maps, the saves): those that would quit, start a
// map, restart the video or sound, write a file or exec a script are recorded instead of run, and the queue runs at
// each input's end as the game's frame would run it. Left queued, they filled the buffer from one input to the
// next, and a later input ran what an earlier one asked for.

#include <string>
#include <vector>

#include "framework/console/CmdSystem.h"
#include "fuzz/support/Fuzz.h"

class KuFuzzQueuedCommands {
public:
	// Once, before the first input queues any.
	static void Record() {
		static const bool recording = [] {
			for (const char* name : {"quit", "exec", "writeConfig", "vid_restart", "s_restart", "reloadEngine", "map",
			                         "devmap", "disconnect", "restartMap", "loadgame", "savegame"}) {
				cmdSystem->RemoveCommand(name);
				cmdSystem->AddCommand(name, Recorder, CMD_SYSTEM, "records the command");
			}
			cmdSystem->AddCommand(MARK, Marker, CMD_SYSTEM, "marks the end of the queue");
			return true;
		}();
		KuFuzzCheck(recording);
	}

	// At an input's start: the queue is as the last input's end left it, empty (a line of its own queued now runs
	// first, and nothing recorded ran before it).
	static void CheckEmpty() {
		Forget();
		KuFuzzCheck(Drained() && recorded.empty());
	}

	// At an input's end: runs whatever the input queued, to the last line (a queued wait would leave the rest), and
	// no line named a command that does not exist.
	static void Run() {
		cmdSystem->ExecuteCommandBuffer();
		const size_t ran = recorded.size();
		KuFuzzCheck(Drained() && recorded.size() == ran);
		KuFuzzCheck(testCommon.prints.find("Unknown command") == std::string::npos);
	}

	// The commands recorded since the input began or the last Forget, a line of their words each; forgotten
	// before the input ends, so that it ends holding the blocks it began with.
	static const std::vector<std::vector<std::string>>& Recorded() { return recorded; }
	static std::string RecordedText() {
		std::string text;
		for (const std::vector<std::string>& words : recorded) {
			for (size_t i = 0; i < words.size(); i++) {
				text += (i > 0 ? " " : "") + words[i];
			}
			text += "\n";
		}
		return text;
	}
	static void Forget() {
		recorded.clear();
		recorded.shrink_to_fit();
	}

private:
	static constexpr const char* MARK = "kuFuzzQueueMark";
	static constexpr const char* MARK_LINE = "kuFuzzQueueMark\n";

	static void Recorder(const kuCmdArgs& args) {
		std::vector<std::string> words;
		for (int i = 0; i < args.Argc(); i++) {
			words.emplace_back(args.Argv(i));
		}
		recorded.push_back(words);
	}
	static void Marker(const kuCmdArgs&) { marked = true; }

	// Whether a line queued now runs at once, that is whether nothing (a wait, a line past the per-call limit)
	// stood before it.
	static bool Drained() {
		marked = false;
		cmdSystem->BufferCommandText(EXEC_APPEND, MARK_LINE);
		cmdSystem->ExecuteCommandBuffer();
		return marked;
	}

	static inline std::vector<std::vector<std::string>> recorded;
	static inline bool marked = false;
};

#endif
