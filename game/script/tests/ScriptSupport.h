#ifndef GAME_SCRIPT_TESTS_SCRIPTSUPPORT_H
#define GAME_SCRIPT_TESTS_SCRIPTSUPPORT_H

// Shared by the script tests: object types and fields built as the compiler
// builds them, and the output of a host command.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "framework/files/File.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/script/Script_Program.h"
#include "game/script/Script_Thread.h"
#include "kulib/Lib.h"
#include "tests/support/TestCommon.h"

namespace kuScriptTest {

// The game clock at t, and the events due by then run.
inline void RunTo(int t) {
	gameLocal.time = t;
	gameLocal.slowTimeGroup.time = t;
	kuEvent::ServiceEvents();
}

// A log entry "text#thread@time" for the running thread at the game's time.
inline std::string ThreadLogEntry(const char* text) {
	return std::string(text) + "#" + std::to_string(kuThread::CurrentThreadNum()) + "@" +
	       std::to_string(gameLocal.time);
}

// An object type named name deriving from base, with its defining definition in the global namespace.
inline kuTypeDef* ObjectType(const char* name, kuTypeDef* base = &type_object) {
	kuProgram& program = gameLocal.program;
	const int size = (base == &type_object) ? 0 : base->Size();
	kuTypeDef* type = program.AllocType(etype_object, nullptr, name, size, base);
	type->def = program.AllocDef(type, name, &def_namespace, false);
	return type;
}

// A field of target's type in the object type; the definition holds its offset.
inline kuVarDef* Field(kuTypeDef* object, kuTypeDef* target, const char* name) {
	kuProgram& program = gameLocal.program;
	kuTypeDef newtype(etype_field, &def_field, va("%s field", target->Name()), type_field.Size(), target);
	kuTypeDef* fieldType = program.GetType(newtype, true);
	kuVarDef* def = program.AllocDef(fieldType, name, object->def, false);
	object->AddField(fieldType, name);
	return def;
}

// A method of the object type with a self parameter and no others.
inline function_t* Method(kuTypeDef* object, const char* name, kuTypeDef* returnType = &type_void) {
	kuProgram& program = gameLocal.program;
	kuTypeDef newtype(etype_function, &def_function, va("%s::%s", object->Name(), name), type_function.Size(),
	                  returnType);
	newtype.AddFunctionParm(object, "self");
	kuVarDef* def = program.AllocDef(program.GetType(newtype, true), name, object->def, true);
	function_t& func = program.AllocFunction(def);
	object->AddFunction(&func);
	return &func;
}

// The text of the error a call raises; "<no error>" when it returns.
inline std::string Error(const std::function<void()>& f) {
	try {
		f();
	} catch (const kuException& e) {
		return e.GetError();
	}
	return "<no error>";
}

// The text of the error or fatal error a call raises, a fatal one marked "fatal: "; "<no error>" when it returns.
inline std::string AnyError(const std::function<void()>& f) {
	try {
		f();
	} catch (const kuTestFatalError& e) {
		return "fatal: " + e.text;
	} catch (const kuException& e) {
		return e.GetError();
	}
	return "<no error>";
}

// Standard output of a host command, which must end well.
inline std::string RunCommand(const std::string& command) {
	std::string out;
	FILE* p = popen(command.c_str(), "r");
	EXPECT_NE(p, nullptr);
	if (p == nullptr) {
		return out;
	}
	char chunk[4096];
	for (size_t n; (n = fread(chunk, 1, sizeof(chunk), p)) > 0;) {
		out.append(chunk, n);
	}
	EXPECT_EQ(pclose(p), 0) << out;
	return out;
}

// Every thread saved on its own, as the game's save writes them: the state and the strings.
using files_t = std::pair<std::unique_ptr<kuFile_Memory>, std::unique_ptr<kuFile_Memory>>;

inline files_t SaveThreads() {
	kuFile_Memory* s = new kuFile_Memory("state");
	kuFile_Memory* t = new kuFile_Memory("strings");
	{
		kuSaveGame savegame(s, t, SAVEGAME_VERSION);
		for (int i = 0; i < kuThread::GetThreads().Num(); i++) {
			savegame.AddObject(kuThread::GetThreads()[i]);
		}
		savegame.WriteObjectList();
		savegame.Close();
	}
	return files_t(std::unique_ptr<kuFile_Memory>(s), std::unique_ptr<kuFile_Memory>(t));
}

// The saved threads made again; the event queue is the caller's to run.
inline void RestoreThreads(const files_t& files) {
	const kuFile_Memory& state = *files.first;
	const kuFile_Memory& strings = *files.second;
	kuFile_Memory s("state", state.GetDataPtr(), state.Length());
	kuFile_Memory t("strings", strings.GetDataPtr(), strings.Length());
	kuRestoreGame savegame(&s, &t, SAVEGAME_VERSION);
	savegame.CreateObjects();
	savegame.RestoreObjects();
}

}  // namespace kuScriptTest

#endif
