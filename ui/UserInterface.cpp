// The GUI manager: finding, sharing and freeing GUIs, the level-load cycle, the map's token cache.

#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "kulib/CVar.h"
#include "kulib/File.h"
#include "renderer/materials/Material.h"
#include "ui/ListGUILocal.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"

// SetDrawingDC reads this on each call: 1 draws with dcOptimized, 2 alternates between the two
// contexts, and any other value, 0 included, draws with dcOld.
kuCVar g_useNewGuiCode("g_useNewGuiCode", "1", CVAR_INTEGER | CVAR_GAME | CVAR_STATIC,
                       "use optimized device context code, 2 = toggle on/off every frame");

kuUserInterfaceManagerLocal uiManagerLocal;
// Code outside the GUI system holds the abstract pointer, while kuUserInterfaceLocal uses the
// object itself to reach the lists, the token parser and the screen rectangle.
kuUserInterfaceManager* uiManager = &uiManagerLocal;

namespace {

// A name the command line reads back as one path name without quotes.
bool IsPlainArgument(const char* name) {
	const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
	// The first character must be a letter or underscore, and a comment opener would make the
	// command reader drop the rest of the name. So "guis/main.gui" is plain, while
	// "guis/my-menu.gui" needs quotes because of its '-'.
	if (!letter(name[0]) || strstr(name, "//") != nullptr || strstr(name, "/*") != nullptr) {
		return false;
	}
	for (const char* p = name; *p; p++) {
		const char c = *p;
		if (!(letter(c) || (c >= '0' && c <= '9') || c == '/' || c == '.')) {
			return false;
		}
	}
	return true;
}

}  // namespace

kuUserInterfaceManagerLocal::kuUserInterfaceManagerLocal() {
	guis.SetGranularity(16);
	demoGuis.SetGranularity(16);
}

kuUserInterfaceManagerLocal::~kuUserInterfaceManagerLocal() {
	// GUIs are deleted by Shutdown; only the lists' storage goes here.
	guis.Clear();
	demoGuis.Clear();
}

void kuUserInterfaceManagerLocal::Init() {
	screenRect = kuRectangle(0, 0, 640, 480);
	dcOld.Init();
	dcOptimized.Init();
	SetDrawingDC();
}

// Applies to the context that SetDrawingDC chose last; does nothing while dc is still null.
void kuUserInterfaceManagerLocal::SetSize(float width, float height) {
	if (dc != nullptr) {
		dc->SetSize(width, height);
	}
}

// The lists are emptied right after their GUIs are deleted, so no dead pointer stays behind and a
// second call finds nothing to delete.
void kuUserInterfaceManagerLocal::Shutdown() {
	for (kuUserInterfaceLocal* gui : guis) {
		delete gui;
	}
	guis.Clear();
	for (kuUserInterfaceLocal* gui : demoGuis) {
		delete gui;
	}
	demoGuis.Clear();
	dcOld.Shutdown();
	dcOptimized.Shutdown();
	mapParser.Clear();
}

void kuUserInterfaceManagerLocal::SetDrawingDC() {
	static int toggle = 0;
	// The count advances in all modes, but mode 2 alone looks at its lowest bit: calls 0, 1, 2
	// pick optimized, old, optimized.
	const int before = toggle++;
	switch (g_useNewGuiCode.GetInteger()) {
		case 1:
			dc = &dcOptimized;
			break;
		case 2:
			dc = (before & 1) == 0 ? &dcOptimized : static_cast<kuDeviceContext*>(&dcOld);
			break;
		default:
			dc = &dcOld;
			break;
	}
}

// The check for an empty name is needed for ownership: InitFromFile refuses such a path before it
// adds the GUI to guis, and the release below would then leave an object that no list owns.
void kuUserInterfaceManagerLocal::Touch(const char* name) {
	if (name == nullptr || name[0] == '\0') {
		return;
	}
	// held by the manager once loaded
	std::unique_ptr<kuUserInterfaceLocal> gui(new kuUserInterfaceLocal);
	gui->InitFromFile(name, true);
	gui.release();
}

void kuUserInterfaceManagerLocal::WritePrecacheCommands(kuFile* f) {
	for (const kuUserInterfaceLocal* gui : guis) {
		const char* name = gui->source.c_str();
		// the file is replayed as commands: a name must stay one argument of one line
		if (strpbrk(name, "\"\n\r") != nullptr) {
			common->Warning("gui '%s' cannot be written as a touchGui command", name);
			continue;
		}
		char str[1024];
		const char* format = IsPlainArgument(name) ? "touchGui %s\n" : "touchGui \"%s\"\n";
		const int len = snprintf(str, sizeof(str), format, name);
		// snprintf returns the length the whole text needs, so a result of 1024 or more means the
		// line was cut and has lost its newline. A plain name of 1013 characters still fits: 9 +
		// 1013 + 1 = 1023.
		if (len < 0 || len >= (int)sizeof(str)) {
			common->Warning("gui '%s' cannot be written as a touchGui command", name);
			continue;
		}
		// The finished line goes through "%s" so that a '%' in a name is not taken as a format.
		common->Printf("%s", str);
		f->Printf("%s", str);
	}
}

// Starts the mark and sweep of a level change: counts drop to 0 here, FindGui raises them for the
// GUIs the level asks for, and EndLevelLoad deletes what is still at 0.
void kuUserInterfaceManagerLocal::BeginLevelLoad() {
	for (kuUserInterfaceLocal* gui : guis) {
		gui->ClearRefs();
	}
}

// Turns "maps/a" into "generated/guis/maps/a.bgui". On false the path argument is left as it was.
// Two dots are refused anywhere in the name, so "a..b" fails too.
bool kuUserInterfaceManagerLocal::CachePath(const char* mapName, kuStr& path) {
	// the name comes from the server: it must not lead out of the cache folder
	if (mapName == nullptr || mapName[0] == '\0' || mapName[0] == '/' || mapName[0] == '\\' ||
	    strstr(mapName, "..") != nullptr || strchr(mapName, ':') != nullptr) {
		return false;
	}
	path = va("generated/guis/%s.bgui", mapName);
	return true;
}

void kuUserInterfaceManagerLocal::Preload(const char* mapName) {
	if (mapName == nullptr || mapName[0] == '\0') {
		return;
	}
	kuStr path;
	if (!CachePath(mapName, path)) {
		common->Warning("map name '%s' cannot name a GUI token cache", mapName);
		// Drops the previous map's tokens; InitFromFile then falls back to the text files and
		// fills the parser from them.
		mapParser.Clear();
		return;
	}
	mapParser.LoadFromFile(path.c_str());
}

void kuUserInterfaceManagerLocal::EndLevelLoad(const char* mapName) {
	for (int i = 0; i < guis.Num();) {
		kuUserInterfaceLocal* gui = guis[i];
		// A GUI nobody took can still be a material's global GUI. Deleting it would leave that
		// material with a dead pointer, so the materials are searched until one names it.
		bool keep = gui->GetRefs() != 0;
		if (!keep && declManager != nullptr) {
			const int numMaterials = declManager->GetNumDecls(DECL_MATERIAL);
			for (int j = 0; j < numMaterials && !keep; j++) {
				const kuMaterial* material =
				    static_cast<const kuMaterial*>(declManager->DeclByIndex(DECL_MATERIAL, j, false));
				keep = material != nullptr && material->GlobalGui() == gui;
			}
		}
		// The index moves on for a kept GUI alone; after a removal slot i holds the next
		// candidate, and stepping would skip it.
		if (keep) {
			i++;
		} else {
			delete gui;
			guis.RemoveIndex(i);
		}
		common->UpdateLevelLoadPacifier();
	}
	if (cvarSystem->GetCVarBool("fs_buildresources") && mapName != nullptr && mapName[0] != '\0') {
		kuStr path;
		if (CachePath(mapName, path)) {
			mapParser.WriteToFile(path.c_str());
			if (kuFile* f = fileSystem->OpenFileRead(path.c_str())) {
				delete f;
			}
		} else {
			common->Warning("map name '%s' cannot name a GUI token cache", mapName);
		}
	}
	dcOld.Init();
	dcOptimized.Init();
}

// With all false, a GUI reloads when its file is newer than the time stored at loading. A file
// that yields no time leaves ts at -1, which is newer than nothing.
void kuUserInterfaceManagerLocal::Reload(bool all) {
	for (kuUserInterfaceLocal* gui : guis) {
		if (!all) {
			int64_t ts = -1;
			fileSystem->ReadFile(gui->source.c_str(), nullptr, &ts);
			if (!(gui->timeStamp < ts)) {
				continue;
			}
		}
		// InitFromFile assigns to source while it still reads the path it was given, so it must
		// get a copy. The GUI is already in guis, so the reload appends nothing and this loop over
		// the list stays valid.
		const kuStr source = gui->source;
		// the tokens kept from the last load are the old text
		mapParser.RemoveList(source.c_str());
		gui->InitFromFile(source.c_str(), true);
		common->Printf("reloading %s.\n", source.c_str());
	}
}

// Interactive GUIs count as unique and the others as copies, the same test by which FindGui
// decides on sharing. Sizes are the estimates of Size(): 1536 bytes print as 1.5k.
void kuUserInterfaceManagerLocal::ListGuis() const {
	common->Printf("\n   size   refs   name\n");
	size_t total = 0;
	int copies = 0, unique = 0;
	for (kuUserInterfaceLocal* gui : guis) {
		const size_t size = gui->Size();
		total += size;
		if (gui->IsInteractive()) {
			unique++;
		} else {
			copies++;
		}
		common->Printf("%6.1fk %4i (%s) %s ( %i transitions )\n", size / 1024.0f, gui->GetRefs(),
		               gui->IsInteractive() ? "unique" : "copy", gui->source.c_str(),
		               gui->desktop != nullptr ? gui->desktop->NumTransitions() : 0);
	}
	common->Printf("===========\n  %i total Guis ( %i copies, %i unique ), %.2f total Mbytes", guis.Num(), copies,
	               unique, total / (1024.0f * 1024.0f));
}

bool kuUserInterfaceManagerLocal::CheckGui(const char* qpath) const {
	kuFile* f = fileSystem->OpenFileRead(qpath);
	if (f == nullptr) {
		return false;
	}
	fileSystem->CloseFile(f);
	return true;
}

kuUserInterface* kuUserInterfaceManagerLocal::Alloc() const {
	return new kuUserInterfaceLocal;
}

// The pointer is looked up before it is used, so one that guis does not hold is ignored. The
// reference count is not consulted: a GUI that is found goes at once.
void kuUserInterfaceManagerLocal::DeAlloc(kuUserInterface* gui) {
	const int index = guis.FindIndex(static_cast<kuUserInterfaceLocal*>(gui));
	if (gui == nullptr || index < 0) {
		return;
	}
	delete guis[index];
	guis.RemoveIndex(index);
}

// The first GUI with this name, compared without case, decides. It is handed out again unless the
// caller needs its own or it is interactive; forceShared overrides both. Otherwise autoLoad
// decides between a new copy and null.
kuUserInterface* kuUserInterfaceManagerLocal::FindGui(const char* qpath, bool autoLoad, bool needUnique,
                                                      bool forceShared) {
	for (kuUserInterfaceLocal* gui : guis) {
		if (gui->source.Icmp(qpath) != 0) {
			continue;
		}
		if (!forceShared && (needUnique || gui->IsInteractive())) {
			break;
		}
		// Zero references mean that this is the first request since BeginLevelLoad, so the GUI is
		// built anew and the level does not inherit its old windows. The path is copied because
		// loading overwrites source.
		if (gui->GetRefs() == 0) {
			const kuStr source = gui->source;
			gui->InitFromFile(source.c_str(), true);
		}
		gui->AddRef();
		return gui;
	}
	if (!autoLoad) {
		return nullptr;
	}
	// The holder frees the object if the path is empty. After a successful load guis holds it,
	// with the reference count of 1 it was born with.
	std::unique_ptr<kuUserInterfaceLocal> gui(static_cast<kuUserInterfaceLocal*>(Alloc()));
	if (!gui->InitFromFile(qpath, true)) {
		return nullptr;
	}
	gui->SetUniqued(forceShared ? false : needUnique);
	return gui.release();
}

// Searches the GUIs that ReadFromDemoFile registered; it neither loads anything nor counts a
// reference.
kuUserInterface* kuUserInterfaceManagerLocal::FindDemoGui(const char* qpath) {
	for (kuUserInterfaceLocal* gui : demoGuis) {
		if (gui->source.Icmp(qpath) == 0) {
			return gui;
		}
	}
	return nullptr;
}

kuListGUI* kuUserInterfaceManagerLocal::AllocListGUI() const {
	return new kuListGUILocal;
}

void kuUserInterfaceManagerLocal::FreeListGUI(kuListGUI* listgui) {
	delete listgui;
}
