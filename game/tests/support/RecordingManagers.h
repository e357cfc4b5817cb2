/*
 * A Managers object points four global managers at its own member doubles and clears the log, so
 * the lines read afterwards date from the latest installation. Calls then reach the doubles
 * through the globals: the declaration double may add a line and passes the call on, while the
 * others answer with fixed values, apart from a small box trace in the collision double. The log
 * is shared by all of them and outlives them, so it can still be read once the globals are
 * restored. A real declaration manager has to be in place before a Managers is built, because the
 * forwards dereference the pointer saved from it.
 */
#ifndef GAME_TESTS_SUPPORT_RECORDINGMANAGERS_H
#define GAME_TESTS_SUPPORT_RECORDINGMANAGERS_H

// Managers that record what the game asks of them, for the map tests, the
// map fuzz target and the map benchmark: a declaration manager that forwards
// to the real one, and collision, render model and GUI managers that load
// nothing. Install swaps the globals; Remove puts the real ones back.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "cm/CollisionModel.h"
#include "framework/decls/DeclManager.h"
#include "kulib/Dict.h"
#include "kulib/geometry/TraceModel.h"
#include "renderer/models/ModelManager.h"
#include "ui/UserInterface.h"

namespace kuRecording {

// Every call, as "what name" lines in order.
inline std::vector<std::string>& Log() {
	// As a static inside an inline function, this is one vector for every source file that
	// includes the header, built on first use.
	static std::vector<std::string> log;
	return log;
}
inline void Record(const std::string& line) {
	Log().push_back(line);
}

// Records the calls made from outside; what the real manager asks of itself while it works is not recorded.
class Decls : public kuDeclManager {
public:
	// Filled in by the constructor of Managers. Every forward dereferences it unchecked, so a
	// Decls used on its own needs it set first.
	kuDeclManager* real = nullptr;
	// The number of recorded calls now being forwarded. At 0 a call comes from outside; a lookup
	// that comes back through declManager while FindType is still running finds 1 and leaves no
	// line.
	int depth = 0;

	// Counts one level of forwarding for as long as it lives.
	struct Inside {
		// In the body, depth is the parameter, which hides the member; both refer to the same
		// counter, so the increment reaches Decls::depth.
		explicit Inside(int& depth) : depth(depth) { depth++; }
		// Running in the destructor, the decrement comes after the real manager has returned and
		// also when an exception unwinds the call, so the log does not fall silent for good.
		~Inside() { depth--; }
		// A copy would decrement twice for one increment and leave the counter negative, and then
		// Outer would record nothing.
		Inside(const Inside&) = delete;
		Inside& operator=(const Inside&) = delete;
		int& depth;
	};
	// Has to be called before the method creates its Inside; afterwards depth is at least 1 and
	// the line would be dropped.
	void Outer(const std::string& line) const {
		if (depth == 0) {
			Record(line);
		}
	}
	// Builds the line for a lookup: type 3 and name "a/b" give "find 3 a/b" with makeDefault and
	// "look 3 a/b" without. The name is appended to a std::string, so it must not be null.
	std::string Find(bool makeDefault, int type, const char* name) const {
		return std::string(makeDefault ? "find " : "look ") + std::to_string(type) + " " + name;
	}

	// Only methods that call Outer add to the log; plain forwards like this one write nothing and
	// leave depth as it is.
	void Init() override { real->Init(); }
	void Init2() override { real->Init2(); }
	void Shutdown() override { real->Shutdown(); }
	void Reload(bool force) override { real->Reload(force); }
	void BeginLevelLoad() override { real->BeginLevelLoad(); }
	void EndLevelLoad() override { real->EndLevelLoad(); }
	void RegisterDeclType(const char* typeName, declType_t type, kuDeclAllocatorFunc allocator) override {
		real->RegisterDeclType(typeName, type, allocator);
	}
	void RegisterDeclFolder(const char* folder, const char* extension, declType_t defaultType) override {
		real->RegisterDeclFolder(folder, extension, defaultType);
	}
	int GetChecksum() const override { return real->GetChecksum(); }
	int GetNumDeclTypes() const override { return real->GetNumDeclTypes(); }
	bool IsRegistered(int type) const override { return real->IsRegistered(type); }
	const char* GetDeclNameFromType(declType_t type) const override { return real->GetDeclNameFromType(type); }
	declType_t GetDeclTypeFromName(const char* typeName) const override { return real->GetDeclTypeFromName(typeName); }
	// The line is written before the forward, so the log keeps the order of the calls and also
	// holds lookups that find nothing.
	const kuDecl* FindType(declType_t type, const char* name, bool makeDefault) override {
		Outer(Find(makeDefault, type, name));
		Inside inside(depth);
		return real->FindType(type, name, makeDefault);
	}
	// Writes the same line as FindType; the log does not show whether a request was passed.
	const kuDecl* FindTypeOrRequest(declType_t type, const char* name, bool makeDefault,
	                                declRequest_t* request) override {
		Outer(Find(makeDefault, type, name));
		Inside inside(depth);
		return real->FindTypeOrRequest(type, name, makeDefault, request);
	}
	void ParseRequested() override { real->ParseRequested(); }
	// Unlike FindType, this lookup leaves no line.
	const kuDecl* FindDeclWithoutParsing(declType_t type, const char* name, bool makeDefault) override {
		return real->FindDeclWithoutParsing(type, name, makeDefault);
	}
	void ReloadFile(const char* filename, bool force) override { real->ReloadFile(filename, force); }
	int GetNumDecls(declType_t type) override { return real->GetNumDecls(type); }
	const kuDecl* DeclByIndex(declType_t type, int index, bool forceParse) override {
		return real->DeclByIndex(type, index, forceParse);
	}
	void ListType(const kuCmdArgs& args, declType_t type) override { real->ListType(args, type); }
	void PrintType(const kuCmdArgs& args, declType_t type) override { real->PrintType(args, type); }
	kuDecl* CreateNewDecl(declType_t type, const char* name, const char* fileName) override {
		return real->CreateNewDecl(type, name, fileName);
	}
	bool RenameDecl(declType_t type, const char* oldName, const char* newName) override {
		return real->RenameDecl(type, oldName, newName);
	}
	void MediaPrint(const char* fmt, ...) override {
		char text[1024];
		va_list args;
		va_start(args, fmt);
		// Cuts the text to 1023 characters and the terminator, so for longer messages the log and
		// the real manager both get the shortened text.
		vsnprintf(text, sizeof(text), fmt, args);
		va_end(args);
		Outer(std::string("print ") + text);
		Inside inside(depth);
		// The variable arguments cannot be handed on through "...", so the finished text goes as
		// an argument of "%s". Passed as the format itself, a text such as "50% done" would have
		// its percent sign read as a conversion.
		real->MediaPrint("%s", text);
	}
	void WritePrecacheCommands(kuFile* f) override { real->WritePrecacheCommands(f); }
	// The typed lookups put their own declaration type in the line, so a material found here reads
	// the same in the log as one found through FindType with DECL_MATERIAL.
	const kuMaterial* FindMaterial(const char* name, bool makeDefault) override {
		Outer(Find(makeDefault, DECL_MATERIAL, name));
		Inside inside(depth);
		return real->FindMaterial(name, makeDefault);
	}
	const kuDeclSkin* FindSkin(const char* name, bool makeDefault) override {
		Outer(Find(makeDefault, DECL_SKIN, name));
		Inside inside(depth);
		return real->FindSkin(name, makeDefault);
	}
	const kuSoundShader* FindSound(const char* name, bool makeDefault) override {
		Outer(Find(makeDefault, DECL_SOUND, name));
		Inside inside(depth);
		return real->FindSound(name, makeDefault);
	}
	const kuMaterial* MaterialByIndex(int index, bool forceParse) override {
		return real->MaterialByIndex(index, forceParse);
	}
	const kuDeclSkin* SkinByIndex(int index, bool forceParse) override { return real->SkinByIndex(index, forceParse); }
	const kuSoundShader* SoundByIndex(int index, bool forceParse) override {
		return real->SoundByIndex(index, forceParse);
	}
	void Touch(const kuDecl* decl) override { real->Touch(decl); }
};

// Holds a single box as its whole collision state. Loading is only logged, and contents and
// contacts come back as 0.
class CollisionModels : public kuCollisionModelManager {
public:
	// Differs from the 0 that LoadModel returns, which is how Translation tells a clip model from
	// everything else.
	static const int TRM_HANDLE = 1;
	// Relative to the model's origin; Translation adds modelOrigin to it.
	kuBounds trmBounds;

	void LoadMap(const kuMapFile*) override { Record("cm LoadMap"); }
	void FreeMap() override { Record("cm FreeMap"); }
	void Preload(const char* mapName) override { Record(std::string("cm Preload ") + mapName); }
	int LoadModel(const char* modelName) override {
		Record(std::string("cm LoadModel ") + modelName);
		return 0;
	}
	// The clip models' boxes: the last one set up answers the point traces against it.
	int SetupTrmModel(const kuTraceModel& trm, const kuMaterial*) override {
		trmBounds = trm.bounds;
		// Each setup gets the same handle, so a trace against an earlier clip model is also
		// measured with the newest box.
		return TRM_HANDLE;
	}
	const char* GetModelName(int) const override { return ""; }
	bool GetModelBounds(int, kuBounds&) const override { return false; }
	bool GetModelContents(int, int&) const override { return false; }
	bool GetModelVertex(int, int, kuVec3&) const override { return false; }
	bool GetModelEdge(int, int, kuVec3&, kuVec3&) const override { return false; }
	bool GetModelPolygon(int, int, kuFixedWinding&) const override { return false; }
	// The world is empty; a point trace stops where it enters a clip model's box, and boxes pass through each
	// other.
	void Translation(trace_s* results, const kuVec3& start, const kuVec3& end, const kuTraceModel* trm,
	                 const kuMat3& axis, int, int model, const kuVec3& modelOrigin, const kuMat3&) override {
		*results = trace_s{};
		// Start from a full, unhindered move; the returns below rely on this result being complete
		// already.
		results->fraction = 1.0f;
		results->endPos = end;
		results->endAxis = axis;
		if (model != TRM_HANDLE || trm != nullptr) {
			return;
		}
		// The part of the segment inside the box, as fractions of its length, narrowed axis by
		// axis. With a box of -8 to 8 at x = 100 and a trace from x = 0 to 200 through its middle,
		// x gives 92 / 200 = 0.46 and 108 / 200 = 0.54, so the trace stops at 0.46, where x is 92.
		float enter = 0.0f;
		float leave = 1.0f;
		const kuVec3 dir = end - start;
		for (int i = 0; i < 3; i++) {
			const float lo = modelOrigin[i] + trmBounds[0][i];
			const float hi = modelOrigin[i] + trmBounds[1][i];
			// No movement along this axis, so dividing would be by zero. The start either lies
			// outside the box here, which rules out a hit, or the axis sets no limit.
			if (dir[i] == 0.0f) {
				if (start[i] < lo || start[i] > hi) {
					return;
				}
				continue;
			}
			float t0 = (lo - start[i]) / dir[i];
			float t1 = (hi - start[i]) / dir[i];
			// Moving towards lower coordinates meets the high face first: from x = 200 to 0 in the
			// example above, t0 is 0.54 and t1 is 0.46 before the swap.
			if (t0 > t1) {
				std::swap(t0, t1);
			}
			enter = std::max(enter, t0);
			leave = std::min(leave, t1);
		}
		// A box behind the start or past the end leaves enter above leave. One that is first
		// touched exactly at the end has enter 1 and counts as a miss. A start inside the box
		// gives fraction 0 and an end at the start. Only these two fields change on a hit; the
		// contact data stays zeroed.
		if (enter <= leave && enter < 1.0f) {
			results->fraction = enter;
			results->endPos = start + dir * enter;
		}
	}
	int Contents(const kuVec3&, const kuTraceModel*, const kuMat3&, int, int, const kuVec3&, const kuMat3&) override {
		return 0;
	}
	int Contacts(contactInfo_t*, const int, const kuVec3&, const kuVec6&, const float, const kuTraceModel*,
	             const kuMat3&, int, int, const kuVec3&, const kuMat3&) override {
		return 0;
	}
	// The bare moveables of the tests name no model: the empty name is a 16-unit box, every other none.
	bool TrmFromModel(const char* name, kuTraceModel& trm) override {
		// The null test must come first, since the second one reads the first character.
		if (name == nullptr || name[0] != '\0') {
			return false;
		}
		trm.SetupBox(16.0f);
		return true;
	}
	void Rotation(trace_s* results, const kuVec3& start, const kuRotation& rotation, const kuTraceModel*,
	              const kuMat3& axis, int, int, const kuVec3&, const kuMat3&) override {
		*results = trace_s{};
		// Nothing blocks a rotation: it always completes, with the start point and the axis both
		// turned by the full rotation.
		results->fraction = 1.0f;
		results->endPos = rotation * start;
		results->endAxis = axis * rotation.ToMat3();
	}
	void DrawModel(int, const kuVec3&, const kuMat3&, const kuVec3&, const float) override {}
	void DebugOutput(const kuVec3&) override {}
	void ModelInfo(int) override {}
	void ListModels() override {}
	bool WriteCollisionModelForMapEntity(const kuMapEntity*, const char*, bool) override { return false; }
};

// Has no models at all: FindModel logs the name it was asked for and returns null, and the other
// lookups return null without a line.
class RenderModels : public kuRenderModelManager {
public:
	kuRenderModel* DefaultModel() override { return nullptr; }
	kuRenderModel* AllocModel() override { return nullptr; }
	void AddModel(kuRenderModel*) override {}
	void RemoveModel(kuRenderModel*) override {}
	kuRenderModel* FindModel(const char* modelName) override {
		Record(std::string("model FindModel ") + modelName);
		return nullptr;
	}
	kuRenderModel* CheckModel(const char*) override { return nullptr; }
	void BeginLevelLoad() override {}
	void EndLevelLoad() override {}
	void Init() override {}
	void Shutdown() override {}
	void Preload(const kuPreloadManifest&) override {}
	void FreeModel(kuRenderModel*) override {}
	void ReloadModels(bool) override {}
	void WritePrecacheCommands(kuFile*) override {}
	void FreeModelVertexCaches() override {}
	void PrintMemInfo(MemInfo_t*) override {}
};

// A GUI that records the file it is loaded from.
class Gui : public kuUserInterface {
public:
	const char* Name() const override { return ""; }
	const char* Comment() const override { return ""; }
	bool IsInteractive() const override { return false; }
	bool IsUniqued() const override { return false; }
	void SetUniqued(bool) override {}
	bool InitFromFile(const char* qpath, bool rebuild, bool cache) override {
		// The suffix appears only when both flags are set; with just one of them the line looks
		// the same as with neither.
		Record(std::string("gui InitFromFile ") + qpath + (rebuild && cache ? " rebuild cache" : ""));
		return true;
	}
	const char* HandleEvent(const sysEvent_t*, int, bool*) override { return ""; }
	void HandleNamedEvent(const char*) override {}
	void Redraw(int, bool) override {}
	void DrawCursor() override {}
	const kuDict& State() const override { return state; }
	void DeleteStateVar(const char*) override {}
	void SetStateString(const char*, const char*) override {}
	void SetStateBool(const char*, const bool) override {}
	void SetStateInt(const char*, const int) override {}
	void SetStateFloat(const char*, const float) override {}
	const char* GetStateString(const char*, const char*) const override { return ""; }
	bool GetStateBool(const char*, const char*) const override { return false; }
	int GetStateInt(const char*, const char*) const override { return 0; }
	float GetStateFloat(const char*, const char*) const override { return 0.0f; }
	void StateChanged(int, bool) override {}
	const char* Activate(bool, int) override { return ""; }
	void Trigger(int) override {}
	void ReadFromDemoFile(kuDemoFile*) override {}
	void WriteToDemoFile(kuDemoFile*) override {}
	bool WriteToSaveGame(kuFile*) const override { return false; }
	bool ReadFromSaveGame(kuFile*) override { return false; }
	void SetKeyBindingNames() override {}
	void SetCursor(float, float) override {}
	float CursorX() override { return 0.0f; }
	float CursorY() override { return 0.0f; }

private:
	// Stays empty, as the setters drop their values; it exists so that State has a dictionary to
	// return by reference.
	kuDict state;
};

class Guis : public kuUserInterfaceManager {
public:
	void Init() override {}
	void Shutdown() override {}
	void Touch(const char*) override {}
	void WritePrecacheCommands(kuFile*) override {}
	void SetDrawingDC() override {}
	void SetSize(float, float) override {}
	void BeginLevelLoad() override {}
	void EndLevelLoad(const char*) override {}
	void Preload(const char*) override {}
	void Reload(bool) override {}
	void ListGuis() const override {}
	bool CheckGui(const char*) const override { return false; }
	// The caller owns the new GUI and gives it back through DeAlloc, which deletes it. Both leave
	// a line, so a test can match the two counts.
	kuUserInterface* Alloc() const override {
		Record("gui Alloc");
		return new Gui;
	}
	void DeAlloc(kuUserInterface* gui) override {
		Record("gui DeAlloc");
		delete gui;
	}
	kuUserInterface* FindGui(const char*, bool, bool, bool) override { return nullptr; }
	kuUserInterface* FindDemoGui(const char*) override { return nullptr; }
	kuListGUI* AllocListGUI() const override { return nullptr; }
	void FreeListGUI(kuListGUI*) override {}
};

// Installs the doubles over the globals while it lives.
class Managers {
public:
	// The real pointers are saved before the globals are overwritten. In the other order
	// decls.real would point at decls itself and each forward would call itself without end.
	Managers() {
		decls.real = declManager;
		realCollision = collisionModelManager;
		realModels = renderModelManager;
		realGuis = uiManager;
		declManager = &decls;
		collisionModelManager = &collision;
		renderModelManager = &models;
		uiManager = &guis;
		Log().clear();
	}
	// The body runs before the members are destroyed, so the globals never point at dead doubles.
	// If two of these are alive at once, the later one has to go first, or the globals end up
	// pointing at the doubles of the one already gone.
	~Managers() {
		declManager = decls.real;
		collisionModelManager = realCollision;
		renderModelManager = realModels;
		uiManager = realGuis;
	}
	// The globals hold the addresses of this object's members, so a copy would restore them while
	// the original was still meant to be installed.
	Managers(const Managers&) = delete;
	Managers& operator=(const Managers&) = delete;

private:
	// Also keeps the saved declaration manager in its real pointer, which is why only three saved
	// pointers follow.
	Decls decls;
	CollisionModels collision;
	RenderModels models;
	Guis guis;
	kuCollisionModelManager* realCollision;
	kuRenderModelManager* realModels;
	kuUserInterfaceManager* realGuis;
};

}  // namespace kuRecording

#endif
