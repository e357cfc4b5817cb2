// Arbitrary calls of the thread's and the entities' script events from a
// compiled script over a one-room map with a few entities. The input is read
// as calls: a byte picks the event, then each argument takes its bytes (an int
// or float of four, a vector of twelve, a text of a length byte and its
// characters, an entity by one byte). The script runs for a few ticks: it ends,
// waits or stops on a run-time error of the events' own, and nothing crashes.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "game/Class.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/script/Script_Program.h"
#include "game/script/Script_Thread.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"
#include "game/world/Camera.h"

class kuFuzzEventsCamera : public kuCamera {
public:
	CLASS_PROTOTYPE(kuFuzzEventsCamera);
	void GetViewParms(renderView_s*) override {}
};
CLASS_DECLARATION(kuCamera, kuFuzzEventsCamera)
END_CLASS

kuCVar fuzz_plain("fuzz_plain", "0", CVAR_GAME, "a variable the fuzzed script may set");
kuCVar fuzz_readonly("fuzz_readonly", "kept", CVAR_READONLY, "a variable the fuzzed script may not set");

namespace {

void Write(const char* path, const std::string& text) {
	KuFuzzCheck(fileSystem->WriteFile(path, text.data(), static_cast<int>(text.size()), "fs_basepath") > 0);
}

kuRecording::Managers* managers = nullptr;
kuRoomWorld* world = nullptr;
std::vector<const kuEventDef*> events;  // what a script can call: sys first, then entities
int numThreadEvents = 0;
const char* const names[] = {"plain", "animated", "camera", "other"};

const char* ScriptType(char c) {
	switch (c) {
		case 'd':
		case 'f':
			return "float";
		case 'v':
			return "vector";
		case 's':
			return "string";
		case 'e':
		case 'E':
			return "entity";
		default:
			return "void";
	}
}

// The declarations of every callable event, made from the definitions themselves.
std::string Declarations() {
	std::string text;
	for (const kuEventDef* ev : events) {
		text += std::string("scriptEvent ") + ScriptType(ev->GetReturnType()) + " " + ev->GetName() + "(";
		const char* format = ev->GetArgFormat() != nullptr ? ev->GetArgFormat() : "";
		for (int i = 0; format[i] != '\0'; i++) {
			text += std::string(i > 0 ? ", " : "") + ScriptType(format[i]) + " a" + std::to_string(i);
		}
		text += ");\n";
	}
	return text;
}

bool Callable(const kuEventDef* ev, const kuTypeInfo& type) {
	const char* format = ev->GetArgFormat() != nullptr ? ev->GetArgFormat() : "";
	return ev->GetName()[0] != '<' && strchr(format, 't') == nullptr && type.RespondsTo(*ev);
}

void SpawnEntities() {
	const kuTypeInfo* types[] = {&kuAnimatedEntity::Type, &kuAnimatedEntity::Type, &kuFuzzEventsCamera::Type,
	                             &kuAnimatedEntity::Type};
	for (int i = 0; i < 4; i++) {
		if (gameLocal.FindEntity(names[i]) != nullptr) {
			continue;
		}
		kuDict args;
		args.Set("name", names[i]);
		args.Set("origin", va("%d 0 0", i * 64));
		args.Set("target", names[(i + 1) % 4]);
		args.Set("snd_hit", "fuzz_sound");
		gameLocal.SpawnEntityType(*types[i], &args);
	}
}

void StartOnce() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	Write("script/vork_main.script", "float GAME_FPS;\nvoid vork_main() {\n}\nvoid handler() {\n}\n");
	Write("def/fuzz.def", "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n");
	Write("maps/fuzzevents.map", "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n");
	declManager->Init();
	declManager->Init2();
	cvarSystem->SetCVarBool("g_xp_bind_run_once", true);
	managers = new kuRecording::Managers;
	world = new kuRoomWorld;
	world->AddRoom(kuVec3(-512, -512, -512), kuVec3(512, 512, 512));
	gameLocal.Init();
	// the classes answer events once the game has started them
	for (int i = 0; i < kuEventDef::NumEventCommands(); i++) {
		const kuEventDef* ev = kuEventDef::GetEventCommand(i);
		if (Callable(ev, kuThread::Type)) {
			events.push_back(ev);
		}
	}
	numThreadEvents = static_cast<int>(events.size());
	for (int i = 0; i < kuEventDef::NumEventCommands(); i++) {
		const kuEventDef* ev = kuEventDef::GetEventCommand(i);
		if (Callable(ev, kuAnimatedEntity::Type) && !Callable(ev, kuThread::Type)) {
			events.push_back(ev);
		}
	}
	// The declarations are compiled once, into the program every input's restart goes back to; the compiler reads
	// the definitions script before each text, so after the start it holds none (reading them all again took
	// more than a third of an input's time).
	Write("script/vork_defs.script", Declarations());
	gameLocal.program.Startup("script/vork_main.script");
	gameLocal.InitFromNewMap("maps/fuzzevents.map", world, nullptr, -2, 0);
	Write("script/vork_defs.script", "// declared at the start\n");
	atexit([] {
		gameLocal.Shutdown();
		delete world;
		delete managers;
		declManager->Shutdown();
	});
}

class Reader {
public:
	Reader(const uint8_t* data, size_t size) : data(data), size(size) {}
	bool AtEnd() const { return pos >= size; }
	uint8_t Byte() { return pos < size ? data[pos++] : 0; }
	uint32_t Word() {
		uint32_t w = 0;
		for (int i = 0; i < 4; i++) {
			w = (w << 8) | Byte();
		}
		return w;
	}

private:
	const uint8_t* data;
	size_t size;
	size_t pos = 0;
};

// A number as script text: the lexer reads no infinities, so those and NaN become the widest finite values.
std::string Number(float f) {
	if (std::isnan(f)) {
		f = 0.0f;
	} else if (std::isinf(f)) {
		f = f > 0 ? 3.4e38f : -3.4e38f;
	}
	char text[48];
	snprintf(text, sizeof(text), "%.9g", static_cast<double>(f));
	// a negative literal as an expression the compiler folds
	return text[0] == '-' ? std::string("(0 - ") + (text + 1) + ")" : std::string(text);
}

std::string Float(Reader& in) {
	const uint32_t w = in.Word();
	float f;
	memcpy(&f, &w, sizeof(f));
	return Number(f);
}

std::string Text(Reader& in) {
	const int length = in.Byte() % 128;
	std::string text = "\"";
	for (int i = 0; i < length; i++) {
		const char c = static_cast<char>(in.Byte());
		if (c == '"' || c == '\\') {
			text += '\\';
			text += c;
		} else if (c == '\n') {
			text += "\\n";
		} else if (static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) > '~') {
			text += ' ';
		} else {
			text += c;
		}
	}
	return text + "\"";
}

std::string Argument(Reader& in, char format) {
	switch (format) {
		case 'd':
			// integers as the interpreter gets them: any float truncated
			return Number(static_cast<float>(static_cast<int32_t>(in.Word())));
		case 'f':
			return Float(in);
		case 'v': {
			// a vector literal holds plain numbers
			std::string v = "'";
			for (int i = 0; i < 3; i++) {
				const uint32_t w = in.Word();
				float f;
				memcpy(&f, &w, sizeof(f));
				if (std::isnan(f)) {
					f = 0.0f;
				} else if (std::isinf(f)) {
					f = f > 0 ? 3.4e38f : -3.4e38f;
				}
				char text[48];
				snprintf(text, sizeof(text), "%s%.9g", i > 0 ? " " : "", static_cast<double>(f));
				v += text;
			}
			return v + "'";
		}
		case 's':
			return Text(in);
		default: {
			const uint8_t pick = in.Byte();
			if (format == 'E' && pick >= 250) {
				return "$null_entity";
			}
			return std::string("$") + names[pick % 4];
		}
	}
}

// The run-time errors and game errors the events may raise for a script's values.
bool IsEventError(const char* text) {
	static const char* const parts[] = {"Entity number in string out of range.",
	                                    "Entity is not a camera",
	                                    "shader parm index (",
	                                    "Entity not found",
	                                    "Signal out of range",
	                                    "Function '",
	                                    "Unknown function '",
	                                    "doesn't have a GUI",
	                                    "Unknown damageDef",
	                                    "Event 'wait' called from outside thread",
	                                    "Cannot name entity",
	                                    "Multiple entities named",
	                                    "Invalid bounds",
	                                    "Tried to bind",
	                                    "Entity does not support skeletal models",
	                                    "not found for bind on",
	                                    "Exceeded maximum number of signals per object",
	                                    "has the wrong number of parameters for 'callFunction'",
	                                    "is the wrong type for 'callFunction'",
	                                    "call stack overflow",
	                                    "locals stack overflow",
	                                    "is targeting itself"};
	for (const char* part : parts) {
		if (strstr(text, part) != nullptr) {
			return true;
		}
	}
	return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 12)) {
		return 0;
	}
	StartOnce();
	SpawnEntities();
	Reader in(data, size);
	std::string body;
	for (int calls = 0; !in.AtEnd() && calls < 32; calls++) {
		const int index = in.Byte() % static_cast<int>(events.size());
		const kuEventDef* ev = events[index];
		const bool onThread = index < numThreadEvents;
		std::string call = onThread ? std::string("sys.") : "$" + std::string(names[in.Byte() % 4]) + ".";
		call += ev->GetName();
		call += "(";
		const char* format = ev->GetArgFormat() != nullptr ? ev->GetArgFormat() : "";
		for (int i = 0; format[i] != '\0'; i++) {
			std::string arg = Argument(in, format[i]);
			// only the target's own variables: one anyone may set, one read-only (a new name would make a
			// variable the replay never frees)
			if (i == 0 && strcmp(ev->GetName(), "setcvar") == 0) {
				arg = arg.size() % 2 == 0 ? "\"fuzz_plain\"" : "\"fuzz_readonly\"";
			}
			call += (i > 0 ? ", " : "") + arg;
		}
		body += "\t" + call + ");\n";
	}
	const std::string text = "void fuzzed() {\n" + body + "}\n";
	kuProgram& program = gameLocal.program;
	if (!program.CompileText("maps/fuzzevents.script", text.c_str(), true)) {
		fprintf(stderr, "the calls did not compile:\n%s\n%s\n", text.c_str(), testCommon.prints.c_str());
		abort();
	}
	for (const char* name : names) {
		program.SetEntity(name, gameLocal.FindEntity(name));
	}
	try {
		kuThread* thread = new kuThread(program.FindFunction("fuzzed"));
		thread->DelayedStart(0);
		for (int tick = 0; tick < 3; tick++) {
			gameLocal.time += 16;
			gameLocal.slowTimeGroup.time = gameLocal.time;
			gameLocal.newFrame = true;
			kuEvent::ServiceEvents();
		}
	} catch (const kuException& e) {
		// "error" raises the script's own text
		if (!IsEventError(e.GetError()) && body.find("sys.error(") == std::string::npos) {
			fprintf(stderr, "an error the events do not raise: %s\n%s\n", e.GetError(), text.c_str());
			abort();
		}
	}
	KuFuzzCheck(strcmp(fuzz_readonly.GetString(), "kept") == 0);
	// back to the map's own state: no threads, the four entities unbound and alone
	kuThread::Restart();
	gameLocal.frameCommandThread = nullptr;
	for (int i = 0; i < MAX_GENTITIES; i++) {
		kuEntity* ent = gameLocal.entities[i];
		if (ent == nullptr || ent == gameLocal.world) {
			continue;
		}
		bool ours = false;
		for (const char* name : names) {
			ours = ours || (strcmp(ent->GetName(), name) == 0 && ent->IsType(kuEntity::Type));
		}
		if (!ours || ent->IsBound()) {
			delete ent;
		}
	}
	kuEvent::ClearEventList();
	// and the program as the map left it, so the next input's function is new
	program.Restart();
	// what the input printed and asked of the managers goes with it: an input that ends with more blocks than it
	// began with is run again and its leaks searched for, which took most of the time
	kuRecording::Log().clear();
	KuFuzzReset();
	return 0;
}
