// Arbitrary state and string files read back through the save-game reader with
// a few classes of its own: the first 4 bytes (little-endian) give the length of
// the string file that follows; the rest is the state file. Every input either
// reads through or fails with the reader's error, and either way leaves no
// object of the load alive.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cm/CollisionModel.h"
#include "framework/console/UsercmdGen.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/File.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GuiFuzz.h"
#include "fuzz/support/SaveInput.h"
#include "game/Class.h"
#include "game/Entity.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/anim/Anim_Blend.h"
#include "game/physics/Clip.h"
#include "game/tests/support/WholeSave.h"
#include "kulib/Dict.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/geometry/Winding.h"
#include "renderer/world/RenderWorld.h"
#include "sound/sound.h"

namespace {

class FuzzNode : public kuClass {
public:
	CLASS_PROTOTYPE(FuzzNode);
	int value = 0;
	kuClass* next = nullptr;
	kuStr label;
	void Save(kuSaveGame* savefile) const {
		savefile->WriteInt(value);
		savefile->WriteObject(next);
		savefile->WriteString(label.c_str());
	}
	void Restore(kuRestoreGame* savefile) {
		savefile->ReadInt(value);
		savefile->ReadObject(next);
		savefile->ReadString(label);
	}
};
CLASS_DECLARATION(kuClass, FuzzNode)
END_CLASS

const kuEventDef EV_FuzzNone("<fuzzNone>");
const kuEventDef EV_FuzzAll("<fuzzAll>", "edfsvt");

class FuzzEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(FuzzEntity);
	void Event_None() {}
	void Event_All(kuEntity*, int, float, const char*, const kuVec3&, trace_s*) {}
};
CLASS_DECLARATION(kuEntity, FuzzEntity)
EVENT(EV_FuzzNone, FuzzEntity::Event_None)
EVENT(EV_FuzzAll, FuzzEntity::Event_All)
END_CLASS

void Start() {
	static bool started = false;
	if (!started) {
		kuEvent::Init();
		kuClass::Init();
		// a GUI named in a render entity builds windows, which need the default font
		KuGuiFuzzFiles();
		started = true;
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	Start();
	KuFuzzSaveParts parts;
	if (!KuFuzzSplitSave(data, size, 1 << 20, parts)) {
		return 0;
	}
	kuFile_Memory stringFile("strings", parts.strings, parts.stringBytes);
	kuFile_Memory stateFile("state", parts.state, parts.stateBytes);
	gameLocal.Clear();
	gameLocal.gameState = GAMESTATE_ACTIVE;
	kuEvent::ClearEventList();
	// started and stopped per input, so the defaults it makes for names go with it
	declManager->Init();
	// the game's own type, registered as the game's start does: a saved animated entity names its model by it
	declManager->RegisterDeclType("model", DECL_MODELDEF, kuDeclAllocator<kuDeclModelDef>);
	declManager->Init2();
	uiManager->Init();
	const int base = kuClass::NumObjects();

	kuRestoreGame restore(&stateFile, &stringFile, SAVEGAME_VERSION);
	bool loaded = false;
	try {
		wholeSave_t whole;
		ReadWholeSave(restore, whole);
		loaded = true;
	} catch (const kuException&) {
		if (kuClass::NumObjects() != base) {
			abort();  // a failed load left objects behind
		}
	}
	if (loaded) {
		restore.DeleteObjects();
	}
	kuEvent::ClearEventList();
	kuClipModel::ClearTraceModelCache();
	// the GUIs and fonts of the load hold declarations of this input
	uiManager->Shutdown();
	R_ResetFonts();
	declManager->Shutdown();
	gameLocal.Clear();
	return 0;
}
