#ifndef GAME_MENUS_TESTS_RECORDINGCOMMANDS_H
#define GAME_MENUS_TESTS_RECORDINGCOMMANDS_H

// A command system that runs nothing and records every command handed to it:
// tokenised lines with their arguments, and command text as it came. While
// installed it stands in for the engine's.

#include <string>
#include <vector>

#include "framework/console/CmdSystem.h"
#include "kulib/CmdArgs.h"

namespace menutest {

class RecordingCommands : public kuCmdSystem {
public:
	struct command_t {
		cmdExecution_t exec;
		std::vector<std::string> args;  // empty for command text
		std::string text;               // command text, empty for tokenised lines
	};
	std::vector<command_t> commands;

	void Install() {
		previous = cmdSystem;
		cmdSystem = this;
	}
	void Remove() { cmdSystem = previous; }

	void Init() override {}
	void Shutdown() override {}
	void AddCommand(const char*, cmdFunction_t, int, const char*, argCompletion_t) override {}
	void RemoveCommand(const char*) override {}
	void RemoveFlaggedCommands(int) override {}
	void CommandCompletion(void (*)(const char*)) override {}
	void ArgCompletion(const char*, void (*)(const char*)) override {}
	void ExecuteCommandText(const char* text) override { commands.push_back({EXEC_NOW, {}, text}); }
	void AppendCommandText(const char* text) override { commands.push_back({EXEC_APPEND, {}, text}); }
	void BufferCommandText(cmdExecution_t exec, const char* text) override { commands.push_back({exec, {}, text}); }
	void ExecuteCommandBuffer() override {}
	void ExecuteCommandTextApart(const char* text) override { commands.push_back({EXEC_NOW, {}, text}); }
	void ArgCompletion_FolderExtension(const kuCmdArgs&, void (*)(const char*), const char*, int, ...) override {}
	void ArgCompletion_DeclName(const kuCmdArgs&, void (*)(const char*), int) override {}
	void BufferCommandArgs(cmdExecution_t exec, const kuCmdArgs& args) override {
		command_t c{exec, {}, ""};
		for (int i = 0; i < args.Argc(); i++) {
			c.args.push_back(args.Argv(i));
		}
		commands.push_back(c);
	}
	void SetupReloadEngine(const kuCmdArgs&) override {}
	bool PostReloadEngine() override { return false; }

private:
	kuCmdSystem* previous = nullptr;
};

}  // namespace menutest

#endif
