#ifndef GAME_TESTS_SUPPORT_WHOLESAVE_H
#define GAME_TESTS_SUPPORT_WHOLESAVE_H

// A whole save as the object-list fuzz target reads one (through ReadWholeSave): the object list, one record of
// each plain kind, the event queues, then the objects' own records. A test that saves its objects this way shows
// that they read back through the general reader, and its files, the string file's length first, are a seed of
// that target.

#include <vector>

#include "game/Event.h"
#include "game/physics/Clip.h"
#include "game/tests/support/SaveFiles.h"
#include "kulib/Dict.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/geometry/Winding.h"
#include "renderer/world/RenderWorld.h"
#include "sound/sound.h"

// The plain records as read back.
struct wholeSave_t {
	kuStr text;
	kuClass* first = nullptr;
	kuDict dict;
};

// The objects, with first and its spawn keys in the plain records; the queues as they stand.
inline void WriteWholeSave(SaveFiles& files, const std::vector<kuClass*>& objects, const char* text, kuEntity* first) {
	files.Write([&](kuSaveGame& save) {
		for (kuClass* obj : objects) {
			save.AddObject(obj);
		}
		save.WriteObjectList();
		save.WriteString(text);
		save.WriteObject(first);
		save.WriteDict(&first->spawnArgs);
		save.WriteWinding(kuWinding());
		save.WriteRenderLight(renderLight_s{});
		save.WriteRenderView(renderView_s{});
		save.WriteRefSound(refSound_t{});
		save.WriteUsercmd(usercmd_t{});
		save.WriteTrace(trace_s{});
		save.WriteTraceModel(kuTraceModel());
		save.WriteClipModel(nullptr);
		kuEvent::Save(&save);
	});
}

// Reads it all back, the queued events appended to the queues; the reader's error is thrown.
inline void ReadWholeSave(kuRestoreGame& restore, wholeSave_t& out) {
	kuWinding winding;
	renderLight_s light;
	renderView_s view;
	refSound_t sound;
	usercmd_t cmd;
	trace_s trace;
	kuTraceModel trm;
	kuClipModel* clip = nullptr;
	restore.CreateObjects();
	restore.ReadString(out.text);
	restore.ReadObject(out.first);
	restore.ReadDict(&out.dict);
	restore.ReadWinding(winding);
	restore.ReadRenderLight(light);
	restore.ReadRenderView(view);
	restore.ReadRefSound(sound);
	restore.ReadUsercmd(cmd);
	restore.ReadTrace(trace);
	restore.ReadTraceModel(trm);
	restore.ReadClipModel(clip);
	delete clip;
	kuEvent::Restore(&restore);
	restore.RestoreObjects();
}

#endif
