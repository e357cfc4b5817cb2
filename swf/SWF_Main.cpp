// The movie object: construction, the global object and its natives, the
// shortcut keys, activation, sounds and invocation by name.

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>

#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "kulib/CVar.h"
#include "kulib/Heap.h"
#include "kulib/LangDict.h"
#include "kulib/math/Math.h"
#include "kulib/math/Random.h"
#include "sound/SoundShader.h"
#include "sound/sound.h"
#include "swf/SWF.h"
#include "swf/SWFDecompressJPEG.h"
#include "swf/SWFScriptFunction.h"
#include "sys/Sys.h"

kuCVar swf_loadBinary("swf_loadBinary", "1", CVAR_INTEGER | CVAR_STATIC,
                      "used to set whether to load binary swf from generated");
kuCVar swf_debugInvoke("swf_debugInvoke", "0", CVAR_INTEGER, "debug swf functions being called from game.");

// The pointer position is static and so shared by all movies; -1 means that no movie has placed it
// yet.
int kuSWF::mouseX = -1;
// The time source is a pointer, so it can be replaced. It seeds the random numbers and stamps
// lastRenderTime on activation.
int (*kuSWF::clock)() = Sys_Milliseconds;
int kuSWF::mouseY = -1;
bool kuSWF::isMouseInClientArea = false;

namespace {

// The mouse rows leave one of their two images empty, which is why Build tests each name before
// looking it up.
const swfTooltipIcon_t TOOLTIP_ICONS[] = {
    {"<JOY1>", "guis/assets/hud/controller/pada/a", "guis/assets/hud/controller/padb/cross", 37, 37, 0},
    {"<JOY2>", "guis/assets/hud/controller/pada/b", "guis/assets/hud/controller/padb/circle", 37, 37, 0},
    {"<JOY3>", "guis/assets/hud/controller/pada/x", "guis/assets/hud/controller/padb/square", 37, 37, 0},
    {"<JOY4>", "guis/assets/hud/controller/pada/y", "guis/assets/hud/controller/padb/triangle", 37, 37, 0},
    {"<JOY_TRIGGER2>", "guis/assets/hud/controller/pada/rt", "guis/assets/hud/controller/padb/r2", 64, 52, 0},
    {"<JOY_TRIGGER1>", "guis/assets/hud/controller/pada/lt", "guis/assets/hud/controller/padb/l2", 64, 52, 0},
    {"<JOY5>", "guis/assets/hud/controller/pada/lb", "guis/assets/hud/controller/padb/l1", 52, 32, 0},
    {"<JOY6>", "guis/assets/hud/controller/pada/rb", "guis/assets/hud/controller/padb/r1", 52, 32, 0},
    {"<MOUSE1>", "guis/assets/hud/controller/mouse1", "", 64, 52, 0},
    {"<MOUSE2>", "guis/assets/hud/controller/mouse2", "", 64, 52, 0},
    {"<MOUSE3>", "guis/assets/hud/controller/mouse3", "", 64, 52, 0},
};

// Key name to action name; the key named in the table of key names is "TAB".
const char* const SHORTCUT_KEYS[][2] = {
    {"JOY1", "ENTER"},
    {"JOY2", "BACKSPACE"},
    {"JOY3", "START"},
    {"JOY5", "LB"},
    {"JOY6", "RB"},
    {"JOY9", "START"},
    {"JOY10", "BACKSPACE"},
    {"JOY_DPAD_UP", "UP"},
    {"JOY_DPAD_DOWN", "DOWN"},
    {"JOY_DPAD_LEFT", "LEFT"},
    {"JOY_DPAD_RIGHT", "RIGHT"},
    {"JOY_STICK1_UP", "STICK1_UP"},
    {"JOY_STICK1_DOWN", "STICK1_DOWN"},
    {"JOY_STICK1_LEFT", "STICK1_LEFT"},
    {"JOY_STICK1_RIGHT", "STICK1_RIGHT"},
    {"JOY_STICK2_UP", "STICK2_UP"},
    {"JOY_STICK2_DOWN", "STICK2_DOWN"},
    {"JOY_STICK2_LEFT", "STICK2_LEFT"},
    {"JOY_STICK2_RIGHT", "STICK2_RIGHT"},
    {"KP_ENTER", "ENTER"},
    {"MWHEELDOWN", "MWHEEL_DOWN"},
    {"MWHEELUP", "MWHEEL_UP"},
    {"TAB", "TAB"},
    {"LEFTARROW", "LEFT"},
    {"RIGHTARROW", "RIGHT"},
    {"UPARROW", "UP"},
    {"DOWNARROW", "DOWN"},
};

const char* const NO_SOUND_WORLD = "No playing sound world on soundSystem in swf play sound!";

// A name that could reach outside the game folder once it is part of a path.
bool UnsafeMovieName(const char* name) {
	// The name is tested as it was given, before slashes are converted, so both kinds count at the
	// start. Two dots are refused anywhere, even inside a plain name such as a..b.
	return name[0] == '/' || name[0] == '\\' || strchr(name, ':') != nullptr || strstr(name, "..") != nullptr;
}

// Booleans count as numbers here. The floor and ceil natives use this to turn away strings and
// undefined values instead of converting them.
bool IsNumberKind(const kuSWFScriptVar& v) {
	return v.GetType() == kuSWFScriptVar::SWF_VAR_FLOAT || v.GetType() == kuSWFScriptVar::SWF_VAR_BOOL ||
	       v.GetType() == kuSWFScriptVar::SWF_VAR_INTEGER;
}

}  // namespace

// Gives null when there is no declaration manager or materials are not registered, so a movie can
// be built without them. Users of the stored materials must expect null.
const kuMaterial* kuSWF::FindMaterial(const char* materialName) {
	if (declManager == nullptr || !declManager->IsRegistered(DECL_MATERIAL)) {
		return nullptr;
	}
	return declManager->FindMaterial(materialName, true);
}

kuSWF::kuSWF(const char* name_, kuSoundWorld* soundWorld_) : name(name_ != nullptr ? name_ : "") {
	// out of memory unwinds: what was built goes back before the error leaves
	try {
		Build();
	} catch (...) {
		// A destructor does not run for an object whose constructor throws, so this is the only
		// cleanup such a movie gets.
		FreeAll();
		throw;
	}
	// Assigned after Build, so the scripts of the first frame have already run by the time the
	// sound world is set.
	soundWorld = soundWorld_;
}

// Sets the movie up in a fixed order: materials, file name, content, global object, main instance,
// natives, and last the first frame's scripts, which may use all of these. A movie that fails to
// load still gets its globals and an empty main timeline.
void kuSWF::Build() {
	// The seed comes from the clock, so two movies built at the same reading produce the same
	// random numbers.
	random = clock();
	mainsprite = Mem_New<kuSWFSprite, TAG_SWF>(this);

	guiSolid = FindMaterial("guiSolid");
	guiCursor_arrow = FindMaterial("ui/assets/guicursor_arrow");
	guiCursor_hand = FindMaterial("ui/assets/guicursor_hand");
	white = FindMaterial("_white");

	for (const swfTooltipIcon_t& icon : TOOLTIP_ICONS) {
		tooltipIcons.Append(icon);
	}
	// The results are not stored; the loop is there for the lookups themselves.
	for (const swfTooltipIcon_t& icon : tooltipIcons) {
		if (icon.xbImage[0] != '\0') {
			FindMaterial(icon.xbImage);
		}
		if (icon.psImage[0] != '\0') {
			FindMaterial(icon.psImage);
		}
	}

	// the prefix test is case-sensitive and comes before lowering
	if (kuStr::Cmpn(name.c_str(), "swf/", 4) != 0) {
		// Only an exact lower-case prefix with a forward slash counts: swf/Menu becomes
		// swf/menu.swf, but Swf/Menu becomes swf/swf/menu.swf.
		filename = "swf/";
	}
	filename += name;
	// Only the letters A to Z are lowered. The result is also the key under which kept
	// dictionaries are found.
	for (int i = 0; i < filename.Length(); i++) {
		if (filename[i] >= 'A' && filename[i] <= 'Z') {
			filename[i] = static_cast<char>(filename[i] + ('a' - 'A'));
		}
	}
	filename.BackSlashesToSlashes();
	filename.SetFileExtension(".swf");

	// An unsafe name only skips the loading; the rest of Build runs as for a movie without
	// content.
	const bool unsafe = UnsafeMovieName(name.c_str());
	if (unsafe) {
		kuLib::Warning("%s: the movie name leaves the game folder and is not loaded", filename.c_str());
	}
	kuStr cachePath = "generated/";
	// swf/menu.swf is cached as generated/swf/menu.bswf.
	cachePath += filename;
	cachePath.SetFileExtension(".bswf");
	if (!unsafe && name.Length() > 0) {
		// No buffer is passed: the call is made for the time stamp alone, which a kept dictionary
		// must match.
		fileSystem->ReadFile(filename.c_str(), nullptr, &timestamp);
		const bool useCache = swf_loadBinary.GetInteger() != 0;
		// These three values have to be in place before TakeKeptDictionary, which compares them
		// with those of the kept movie.
		if (KeepsDictionaries()) {
			fileSystem->ReadFile(cachePath.c_str(), nullptr, &keepCacheTime);
			keepLoadBinary = swf_loadBinary.GetInteger();
			keepProductionMode = cvarSystem->GetCVarInteger("com_productionMode");
		}
		// Sources are tried from cheapest to dearest: a kept dictionary, then the binary cache,
		// then the movie file itself.
		if (!KeepsDictionaries() || !TakeKeptDictionary()) {
			bool fromCache = false;
			if (useCache) {
				int64_t sourceTime = -1;
				fileSystem->ReadFile(filename.c_str(), nullptr, &sourceTime);
				fromCache = LoadBinary(cachePath.c_str(), sourceTime);
			}
			// The order of the tests matters: the file is read only if the cache gave nothing, and
			// the cache is written only after a successful read and with caching switched on.
			if (!fromCache && LoadSWF(filename.c_str()) && useCache) {
				WriteBinary(cachePath.c_str());
				// the cache written now is what the next read of the file would find
				if (KeepsDictionaries()) {
					fileSystem->ReadFile(cachePath.c_str(), nullptr, &keepCacheTime);
				}
			}
		}
		kuStr atlas = cachePath;
		atlas.SetFileExtension(".tga");
		atlasMaterial = FindMaterial(atlas.c_str());
	}

	globals = kuSWFScriptObject::Alloc();
	// The object now holds a reference to itself, so releasing it would not be enough to free it;
	// FreeAll clears it first.
	globals->Set("_global", globals);
	globals->Set("Object", &scriptFunction_Object);

	// The main instance has to exist before the natives are registered, because _root is set to
	// its script object.
	mainspriteInstance = AllocSpriteInstance();
	mainspriteInstance->Init(mainsprite, nullptr, 0);

	shortcutKeys = kuSWFScriptObject::Alloc();
	scriptFunction_shortcutKeys_clear.Bind(this);
	// The clear native doubles as the code that first fills the table. It reaches the table
	// through the movie, so shortcutKeys must be assigned and the function bound before this call.
	scriptFunction_shortcutKeys_clear.Call(shortcutKeys, kuSWFParmList());
	globals->Set("shortcutKeys", shortcutKeys);

	struct native_t {
		const char* name;
		kuSWFScriptFunction_Nested<kuSWF>* function;
	};
	// The row with a null function is no native: the loop sets that name to the main timeline's
	// object.
	const native_t natives[] = {{"deactivate", &scriptFunction_deactivate},
	                            {"inhibitControl", &scriptFunction_inhibitControl},
	                            {"useInhibit", &scriptFunction_useInhibit},
	                            {"precacheSound", &scriptFunction_precacheSound},
	                            {"playSound", &scriptFunction_playSound},
	                            {"stopSounds", &scriptFunction_stopSounds},
	                            {"getPlatform", &scriptFunction_getPlatform},
	                            {"getTruePlatform", &scriptFunction_getTruePlatform},
	                            {"getLocalString", &scriptFunction_getLocalString},
	                            {"swapPADBButtons", &scriptFunction_swapPADBButtons},
	                            {"_root", nullptr},
	                            {"strReplace", &scriptFunction_strReplace},
	                            {"getCVarInteger", &scriptFunction_getCVarInteger},
	                            {"setCVarInteger", &scriptFunction_setCVarInteger},
	                            {"acos", &scriptFunction_acos},
	                            {"cos", &scriptFunction_cos},
	                            {"sin", &scriptFunction_sin},
	                            {"round", &scriptFunction_round},
	                            {"pow", &scriptFunction_pow},
	                            {"sqrt", &scriptFunction_sqrt},
	                            {"abs", &scriptFunction_abs},
	                            {"rand", &scriptFunction_rand},
	                            {"floor", &scriptFunction_floor},
	                            {"ceil", &scriptFunction_ceil},
	                            {"toUpper", &scriptFunction_toUpper}};
	for (const native_t& native : natives) {
		if (native.function == nullptr) {
			globals->Set(native.name, mainspriteInstance->GetScriptObject());
			continue;
		}
		native.function->Bind(this);
		globals->Set(native.name, native.function);
	}

	// This variable is bound to the getPlatform function and not to the movie, so reading it is
	// the same as calling that function. The loop above has already bound the function itself.
	swfScriptVar_platform.Bind(&scriptFunction_getPlatform);
	swfScriptVar_blackbars.Bind(this);
	swfScriptVar_crop.Bind(this);
	globals->SetNative("platform", &swfScriptVar_platform);
	globals->SetNative("blackbars", &swfScriptVar_blackbars);
	// Three names share one variable, so setting any of them changes what the other two read.
	globals->SetNative("cropToHeight", &swfScriptVar_crop);
	globals->SetNative("cropToFit", &swfScriptVar_crop);
	globals->SetNative("crop", &swfScriptVar_crop);

	// the first frame's scripts run quietly
	const int debug = swf_debug.GetInteger();
	swf_debug.SetInteger(0);
	{
		// While held, the instance counts as busy, so a release asked for by its own scripts is
		// put off until the hold ends.
		kuSWFSpriteBusy hold(mainspriteInstance);
		mainspriteInstance->Run();
		mainspriteInstance->RunActions();
		mainspriteInstance->RunTo(0);
	}
	swf_debug.SetInteger(debug);

	// the pointer starts at the centre of the first movie that has a stage: one that could not be read has none
	if (mouseX == -1 && frameWidth > 0.0f) {
		// The position is static, so later movies leave it alone. A first stage of 640 by 480 puts
		// the pointer at 320, 240.
		mouseX = static_cast<int>(frameWidth / 2.0f);
	}
	if (mouseY == -1 && frameHeight > 0.0f) {
		mouseY = static_cast<int>(frameHeight / 2.0f);
	}
}

kuSWF::~kuSWF() {
	// Only a movie that loaded passes its dictionary on; otherwise the next one would take over an
	// empty result.
	FreeAll(KeepsDictionaries() && IsLoaded());
}

// ---- kept start

namespace {

// Each free slot of the pool destroyed and made anew, the free list in the order it had.
template <class T, int blockSize, memTag_t tag>
void RenewFreeSlots(kuBlockAlloc<T, blockSize, tag>& pool) {
	kuList<T*, TAG_SWF> slots;
	// One more than the count keeps the step above zero when no slot is free, and lets the list
	// take every slot in a single allocation.
	slots.SetGranularity(pool.GetFreeCount() + 1);
	for (int n = pool.GetFreeCount(); n > 0; n--) {
		slots.Append(pool.Alloc());
	}
	// The pool hands out the slot freed last, so freeing backwards restores the order. Slots taken
	// as A, B, C are freed as C, B, A, and A is next out again.
	for (int i = slots.Num() - 1; i >= 0; i--) {
		slots[i]->~T();
		new (slots[i]) T();
		pool.Free(slots[i]);
	}
}

// The most a free instance keeps of each list and of its name: a use that grew one past this gives it back.
const int KEPT_POOLED_ENTRIES = 64;

// Within the bound, and never less than one step of the list's growth.
template <class T>
void KeepPooledList(kuList<T, TAG_SWF>& list) {
	// Clearing gives up the storage, so a list that was too large also passes the second test and
	// ends with exactly one step of room.
	if (list.NumAllocated() > KEPT_POOLED_ENTRIES) {
		list.Clear();
	}
	if (list.NumAllocated() < list.GetGranularity()) {
		list.Resize(list.GetGranularity());
	}
}

// The free instances keep their script object, timeline function and buffers, within a bound, and go back to
// the free list by address, lowest first out: every use of a rewound movie takes the same slots in the same
// order, so that each placement finds the room its last use made and makes no new blocks, whatever order the
// use before freed them in. Each list keeps at least one step of room, so that a slot a use takes for other
// work than the last one's only ever grows a list, freeing what it held: a fuzzer takes a use that ends
// holding more blocks than it began with for a leak, and runs it again to look for one.
template <int blockSize, memTag_t tag>
void KeepPooledSpriteBuffers(kuBlockAlloc<kuSWFSpriteInstance, blockSize, tag>& pool) {
	kuList<kuSWFSpriteInstance*, TAG_SWF> slots;
	slots.SetGranularity(pool.GetFreeCount() + 1);
	for (int n = pool.GetFreeCount(); n > 0; n--) {
		slots.Append(pool.Alloc());
	}
	// the slots a use made objects in first, the ones the walk above made and no use has had last
	std::sort(slots.begin(), slots.end(), [](const kuSWFSpriteInstance* a, const kuSWFSpriteInstance* b) {
		const bool usedA = a->scriptObject != nullptr;
		const bool usedB = b->scriptObject != nullptr;
		// std::less is used because a plain comparison of pointers into different blocks has no
		// guaranteed order, and the sort needs one.
		return usedA != usedB ? usedA : std::less<const kuSWFSpriteInstance*>()(a, b);
	});
	// Freed from the back, so that the first slot of the sorted list is the first one handed out.
	for (int i = slots.Num() - 1; i >= 0; i--) {
		kuSWFSpriteInstance* slot = slots[i];
		KeepPooledList(slot->displayList);
		KeepPooledList(slot->rewoundList);
		KeepPooledList(slot->actions);
		if (slot->name.GetAlloced() > KEPT_POOLED_ENTRIES) {
			slot->name.Clear();
		}
		if (slot->scriptObject != nullptr) {
			if (slot->scriptObject->GetRecords().NumAllocated() > KEPT_POOLED_ENTRIES) {
				slot->scriptObject->Clear();
			}
			// Clearing above may have dropped the storage, so a step of room is reserved again in
			// either case.
			slot->scriptObject->ReserveRecords(slot->scriptObject->GetRecords().GetGranularity());
		}
		if (slot->actionScript != nullptr) {
			// what a use's code left in its pool and parameters holds texts: those go
			slot->actionScript->constants.Clear();
			slot->actionScript->parameters.Clear();
		}
		pool.Free(slot);
	}
}

}  // namespace

// A copy of the movie's changeable state, written by KeepStart and read by Rewind. The record
// lists and script values hold references, so the objects they name stay alive as long as this
// does. A member added to the movie or the root instance that scripts can change needs a field
// here and a line in both methods.
struct kuSWF::swfKeptStart_t {
	kuList<kuSWFScriptObject::swfNamedVar_t, TAG_SWF> globals;
	kuList<kuSWFScriptObject::swfNamedVar_t, TAG_SWF> root;
	kuList<kuSWFScriptObject::swfNamedVar_t, TAG_SWF> shortcutKeys;
	// held, so that it stays in the movie's list: the functions made later stand before it
	kuSWFScriptFunction_Script* newestFunction = nullptr;
	kuList<kuSWFScriptVar, TAG_SWF> rootRegisters;
	kuList<swfQueuedAction_t, TAG_SWF> rootActions;
	kuSWFScriptVar rootOnEnterFrame;
	kuStr rootName;
	bool rootPlaying = true;
	bool rootVisible = true;
	bool rootChildrenRunning = true;
	bool rootFirstRun = false;
	const kuMaterial* rootMaterial = nullptr;
	uint16_t rootMaterialWidth = 0;
	uint16_t rootMaterialHeight = 0;
	float rootXOffset = 0.0f;
	float rootYOffset = 0.0f;
	float rootMoveToXScale = 1.0f;
	float rootMoveToYScale = 1.0f;
	int rootStereoDepth = 0;
	int rootItemIndex = 0;
	float renderBorder = 0.0f;
	float stageScale = 1.0f;
	kuVec2 scaleToVirtual;
	float renderWidth = 0.0f;
	float renderHeight = 0.0f;
	int lastRenderTime = 0;
	bool inhibitControl = false;
	bool useInhibitControl = true;
	bool mouseEnabled = false;
	bool useMouse = true;
	bool blackbars = false;
	bool crop = false;
	bool paused = false;
	bool hasHitObject = false;
	bool forceNonPCPlatform = false;
	int random = 0;
};

// Records the present state as the one Rewind returns to. An earlier record is freed first, so the
// latest call counts. Without a main instance, globals or shortcut table it does nothing.
void kuSWF::KeepStart() {
	if (mainspriteInstance == nullptr || globals == nullptr || shortcutKeys == nullptr) {
		return;
	}
	FreeKeptStart();
	swfKeptStart_t* start = Mem_New<swfKeptStart_t, TAG_SWF>();
	start->globals = globals->GetRecords();
	start->root = mainspriteInstance->GetScriptObject()->GetRecords();
	start->shortcutKeys = shortcutKeys->GetRecords();
	// New functions are put at the head of the list, so all those made later stand before this
	// one. Were it freed, the walk in Rewind would miss its stopping point and run on through the
	// older functions.
	start->newestFunction = scriptFunctions;
	if (start->newestFunction != nullptr) {
		start->newestFunction->AddRef();
	}
	const kuSWFSpriteInstance& root = *mainspriteInstance;
	// The root instance may have no timeline function; its registers then stay empty here, and
	// Rewind makes the same test.
	if (root.actionScript != nullptr) {
		start->rootRegisters = root.actionScript->registers;
	}
	start->rootActions = root.actions;
	start->rootOnEnterFrame = root.onEnterFrame;
	start->rootName = root.name;
	start->rootPlaying = root.isPlaying;
	start->rootVisible = root.isVisible;
	start->rootChildrenRunning = root.childrenRunning;
	start->rootFirstRun = root.firstRun;
	start->rootMaterial = root.materialOverride;
	start->rootMaterialWidth = root.materialWidth;
	start->rootMaterialHeight = root.materialHeight;
	start->rootXOffset = root.xOffset;
	start->rootYOffset = root.yOffset;
	start->rootMoveToXScale = root.moveToXScale;
	start->rootMoveToYScale = root.moveToYScale;
	start->rootStereoDepth = root.stereoDepth;
	start->rootItemIndex = root.itemIndex;
	start->renderBorder = renderBorder;
	start->stageScale = stageScale;
	start->scaleToVirtual = scaleToVirtual;
	start->renderWidth = renderWidth;
	start->renderHeight = renderHeight;
	start->lastRenderTime = lastRenderTime;
	start->inhibitControl = inhibitControl;
	start->useInhibitControl = useInhibitControl;
	start->mouseEnabled = mouseEnabled;
	start->useMouse = useMouse;
	start->blackbars = blackbars;
	start->crop = crop;
	start->paused = paused;
	start->hasHitObject = hasHitObject;
	start->forceNonPCPlatform = forceNonPCPlatform;
	start->random = random;
	keptStart = start;
}

// Puts the movie back to the state KeepStart recorded, without reading the file again. It does
// nothing if no state was recorded or if the main timeline is running, since its display list and
// registers would change under its own code. Afterwards the movie is inactive until Activate is
// called.
void kuSWF::Rewind() {
	if (keptStart == nullptr || mainspriteInstance == nullptr || mainspriteInstance->IsBusy()) {
		return;
	}
	const swfKeptStart_t& start = *keptStart;
	isActive = false;
	// The objects under the mouse may belong to instances that are about to go, so these
	// references are dropped first.
	SetHeldObject(mouseObject, nullptr);
	SetHeldObject(hoverObject, nullptr);
	// the records first: what the scripts made since lets go of the instances' objects, so that the pooled
	// instances keep theirs for the next placements
	kuSWFSpriteInstance& root = *mainspriteInstance;
	globals->SetRecords(start.globals);
	root.GetScriptObject()->SetRecords(start.root);
	shortcutKeys->SetRecords(start.shortcutKeys);
	// the functions made since go as the movie's end would take them, but the timelines of instances, which
	// the pooled ones run again
	kuList<kuSWFScriptFunction_Script*, TAG_SWF> made;
	// If no function existed at the start, newestFunction is null and the whole list is walked.
	for (kuSWFScriptFunction_Script* f = scriptFunctions; f != nullptr && f != start.newestFunction;
	     f = f->nextInMovie) {
		// A function that is its own sprite's timeline is passed over; any other one made since
		// the start is collected.
		if (f->defaultSprite == nullptr || f->defaultSprite->actionScript != f) {
			// The extra reference keeps each collected function valid while others are
			// invalidated, as one may hold the last reference to another. For the same reason the
			// releases wait for a loop of their own.
			f->AddRef();
			made.Append(f);
		}
	}
	for (kuSWFScriptFunction_Script* f : made) {
		f->Invalidate();
	}
	for (kuSWFScriptFunction_Script* f : made) {
		f->Release();
	}
	// The display list goes after the functions and the records, when the scripts' references to
	// its instances have been dropped.
	root.FreeDisplayList();
	// the instances gone cleared their names on the main timeline's object, some of them names it did not hold
	root.GetScriptObject()->SetRecords(start.root);
	if (root.actionScript != nullptr) {
		root.actionScript->registers = start.rootRegisters;
	}
	root.actions = start.rootActions;
	root.onEnterFrame = start.rootOnEnterFrame;
	root.name = start.rootName;
	root.isPlaying = start.rootPlaying;
	root.isVisible = start.rootVisible;
	root.childrenRunning = start.rootChildrenRunning;
	root.firstRun = start.rootFirstRun;
	// This flag is not part of the kept state; every rewind starts it at false.
	root.onLoadAbsent = false;
	root.materialOverride = start.rootMaterial;
	root.materialWidth = start.rootMaterialWidth;
	root.materialHeight = start.rootMaterialHeight;
	root.xOffset = start.rootXOffset;
	root.yOffset = start.rootYOffset;
	root.moveToXScale = start.rootMoveToXScale;
	root.moveToYScale = start.rootMoveToYScale;
	root.stereoDepth = start.rootStereoDepth;
	root.itemIndex = start.rootItemIndex;
	renderBorder = start.renderBorder;
	stageScale = start.stageScale;
	scaleToVirtual = start.scaleToVirtual;
	renderWidth = start.renderWidth;
	renderHeight = start.renderHeight;
	lastRenderTime = start.lastRenderTime;
	inhibitControl = start.inhibitControl;
	useInhibitControl = start.useInhibitControl;
	mouseEnabled = start.mouseEnabled;
	useMouse = start.useMouse;
	blackbars = start.blackbars;
	crop = start.crop;
	paused = start.paused;
	hasHitObject = start.hasHitObject;
	forceNonPCPlatform = start.forceNonPCPlatform;
	random = start.random;
	tooltipIconsFound.Clear();
	// fields nobody holds any more go back to the pool, and every free text slot starts over without the
	// buffers its earlier uses grew; the free sprite slots keep theirs, in the order the next use takes them
	for (int i = heldTextInstances.Num() - 1; i >= 0; i--) {
		if (heldTextInstances[i]->GetScriptObject()->GetRefCount() <= 1) {
			textInstanceAllocator.Free(heldTextInstances[i]);
			heldTextInstances.RemoveIndex(i);
		}
	}
	KeepPooledSpriteBuffers(spriteInstanceAllocator);
	// This runs after the held fields were returned, so their slots are renewed as well.
	RenewFreeSlots(textInstanceAllocator);
}

void kuSWF::FreeKeptStart() {
	if (keptStart == nullptr) {
		return;
	}
	swfKeptStart_t* start = keptStart;
	// The member is cleared before anything is released, so code reached from the release finds no
	// kept state.
	keptStart = nullptr;
	if (start->newestFunction != nullptr) {
		start->newestFunction->Release();
	}
	Mem_Delete(start);
}

// Frees everything the movie owns, both at its normal end and when Build throws halfway, so each
// part must cope with being absent. The order matters: functions let go of their scopes, then
// instances go, then the dictionary they read from, and the pools holding their memory come last.
void kuSWF::FreeAll(bool keepDictionary) {
	FreeKeptStart();
	// functions may outlive the movie in game code's hands: they let go of their code and scopes now
	while (scriptFunctions != nullptr) {
		scriptFunctions->Invalidate();
	}
	FreeSpriteInstance(mainspriteInstance);
	mainspriteInstance = nullptr;
	// the instances are gone: what they read can go to the next movie of this file
	if (keepDictionary) {
		// Once moved out, the main sprite is null and the dictionary empty, so the frees that
		// follow do not touch what was kept.
		KeepDictionary();
	}
	Mem_Delete(mainsprite);
	mainsprite = nullptr;
	for (kuSWFDictionaryEntry& entry : dictionary) {
		entry.FreePayload();
	}
	if (mouseObject != nullptr) {
		mouseObject->Release();
		mouseObject = nullptr;
	}
	if (hoverObject != nullptr) {
		hoverObject->Release();
		hoverObject = nullptr;
	}
	// clearing breaks the object's reference to itself
	if (globals != nullptr) {
		globals->Clear();
	}
	tooltipIcons.Clear();
	if (globals != nullptr) {
		globals->Release();
		globals = nullptr;
	}
	// The table holds its own clear function and whatever scripts stored in it, so it is emptied
	// before the reference is dropped, as globals is.
	if (shortcutKeys != nullptr) {
		shortcutKeys->Clear();
		shortcutKeys->Release();
		shortcutKeys = nullptr;
	}
	// The list does not own the pixel blocks, so they are freed one by one before it is cleared.
	for (swfPackImage_t& image : packImages) {
		Mem_Free16(image.pixels);
		image.pixels = nullptr;
	}
	packImages.Clear();
	if (jpeg != nullptr) {
		Mem_Delete(jpeg);
		jpeg = nullptr;
	}
	dictionary.Clear();
	// The list points into the text pool, so it is emptied before the pool gives up its blocks.
	heldTextInstances.Clear();
	textInstanceAllocator.Shutdown();
	spriteInstanceAllocator.Shutdown();
}

// ---- pools

kuSWFSpriteInstance* kuSWF::AllocSpriteInstance() {
	return spriteInstanceAllocator.Alloc();
}

// Accepts null. An instance in use is only detached here and goes back to the pool later; any
// other one is recycled first, so that the slot is ready for its next use.
void kuSWF::FreeSpriteInstance(kuSWFSpriteInstance* instance) {
	if (instance == nullptr) {
		return;
	}
	if (instance->IsBusy()) {
		// its code is on the stack: the last holder recycles it (kuSWFSpriteBusy)
		instance->DetachForRelease();
		return;
	}
	instance->Recycle();
	spriteInstanceAllocator.Free(instance);
}

kuSWFTextInstance* kuSWF::AllocTextInstance() {
	// fields whose objects nobody holds any more can be used again
	for (int i = heldTextInstances.Num() - 1; i >= 0; i--) {
		// The instance itself accounts for one reference, so a count of 1 or less means that no
		// script still has the object.
		if (heldTextInstances[i]->GetScriptObject()->GetRefCount() <= 1) {
			textInstanceAllocator.Free(heldTextInstances[i]);
			heldTextInstances.RemoveIndexFast(i);
		}
	}
	return textInstanceAllocator.Alloc();
}

void kuSWF::FreeTextInstance(kuSWFTextInstance* instance) {
	if (instance == nullptr) {
		return;
	}
	// Detaching comes first, so that a script still holding the object no longer reaches the movie
	// through it.
	instance->Detach();
	// a held object would otherwise come back bound to the next field made in this slot
	if (instance->GetScriptObject()->GetRefCount() > 1) {
		// The slot waits in this list until AllocTextInstance or Rewind finds its object released.
		heldTextInstances.Append(instance);
		return;
	}
	textInstanceAllocator.Free(instance);
}

// ---- activation, platform, sounds, invocation

void kuSWF::Activate(bool b) {
	if (!isActive && b) {
		inhibitControl = false;
		lastRenderTime = clock();
		// Scripts run below could ask for the main instance to be released; the hold keeps it
		// valid until this block ends.
		kuSWFSpriteBusy hold(mainspriteInstance);
		mainspriteInstance->FreeDisplayList();
		mainspriteInstance->Play();
		mainspriteInstance->Run();
		mainspriteInstance->RunActions();
	}
	// The flag is set last, so the first frame's scripts still run as inactive, and a playSound
	// among them returns without playing.
	isActive = b;
}

// True only when the movie is loaded and active and both flags are set: inhibitControl asks for
// it, and useInhibitControl can veto it.
bool kuSWF::InhibitControl() {
	if (!IsLoaded() || !isActive || !inhibitControl) {
		return false;
	}
	return useInhibitControl;
}

int kuSWF::GetPlatform() {
	// The forced answer holds for one call: the flag is cleared on reading, even when the joystick
	// setting alone would give 0.
	const bool forced = forceNonPCPlatform;
	forceNonPCPlatform = false;
	if ((cvarSystem != nullptr && cvarSystem->GetCVarInteger("in_useJoystick") != 0) || forced) {
		return 0;
	}
	return 2;
}

// Gives -1 without playing when the movie is inactive or has no sound world. Only the second case
// warns.
int kuSWF::PlaySound(const char* sound, int channel, bool blocking) {
	if (!isActive) {
		return -1;
	}
	if (soundWorld == nullptr) {
		kuLib::Warning("%s", NO_SOUND_WORLD);
		return -1;
	}
	return soundWorld->PlayShaderDirectly(sound, channel);
}

void kuSWF::StopSound(int channel) {
	if (soundWorld == nullptr) {
		kuLib::Warning("%s", NO_SOUND_WORLD);
		return;
	}
	// A null sound on a channel is how the sound world is told to stop it. Unlike PlaySound this
	// has no test for an active movie, so sounds can be stopped after deactivation.
	soundWorld->PlayShaderDirectly(nullptr, channel);
}

void kuSWF::Invoke(const char* functionName, const kuSWFParmList& parms) {
	bool functionExists;
	Invoke(functionName, parms, functionExists);
}

void kuSWF::Invoke(const char* functionName, const kuSWFParmList& parms, bool& functionExists) {
	// The value is a local copy that holds the function, so the call stays valid even if the
	// script replaces the name on the root object.
	const kuSWFScriptVar function = GetRootObject().Get(functionName);
	if (swf_debugInvoke.GetInteger() != 0) {
		kuLib::Printf("SWF: Invoke %s with %d parms (%s)\n", functionName, parms.Num(), filename.c_str());
	}
	functionExists = function.IsFunction();
	if (functionExists) {
		function.GetFunction()->Call(nullptr, parms);
	}
}

// Lets the caller keep the looked-up function: the first call fills scriptVar, and later calls
// with the same variable skip the lookup. A name that is not a function is looked up again each
// time.
void kuSWF::Invoke(const char* functionName, const kuSWFParmList& parms, kuSWFScriptVar& scriptVar) {
	if (!scriptVar.IsFunction()) {
		scriptVar = GetRootObject().Get(functionName);
	}
	if (scriptVar.IsFunction()) {
		// the value keeps the function alive through the call
		const kuSWFScriptVar function = scriptVar;
		function.GetFunction()->Call(nullptr, parms);
	}
}

// ---- natives

kuSWFScriptVar kuSWF::kuSWFScriptFunction_shortcutKeys_clear::Call(kuSWFScriptObject* thisObject,
                                                                   const kuSWFParmList& parms) {
	// Resets the table to its defaults: entries that scripts added are gone and changed ones get
	// their first action back, so JOY1 means ENTER again.
	kuSWFScriptObject* keys = pThis->shortcutKeys;
	// the table is filled again at once: its storage stays
	keys->ClearKeepStorage();
	// Emptying the table also removed this function, so it has to be put back or scripts could
	// clear only once.
	keys->Set("clear", this);
	// The action names are made into script values once per movie and reused by later calls. The
	// list runs parallel to SHORTCUT_KEYS, so index i must mean the same row in both.
	kuList<kuSWFScriptVar, TAG_SWF>& names = pThis->shortcutKeyNames;
	if (names.Num() == 0) {
		names.SetGranularity(static_cast<int>(sizeof(SHORTCUT_KEYS) / sizeof(SHORTCUT_KEYS[0])));
		for (const auto& pair : SHORTCUT_KEYS) {
			names.Append(kuSWFScriptVar(pair[1]));
		}
	}
	for (int i = 0; i < names.Num(); i++) {
		keys->Set(SHORTCUT_KEYS[i][0], names.Ptr()[i]);
	}
	return kuSWFScriptVar();
}

kuSWFScriptVar kuSWF::kuSWFScriptFunction_deactivate::Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) {
	pThis->isActive = false;
	return kuSWFScriptVar();
}

kuSWFScriptVar kuSWF::kuSWFScriptFunction_inhibitControl::Call(kuSWFScriptObject* thisObject,
                                                               const kuSWFParmList& parms) {
	// A call without arguments counts as false.
	pThis->inhibitControl = parms.Num() > 0 && parms[0].ToBool();
	return kuSWFScriptVar();
}

kuSWFScriptVar kuSWF::kuSWFScriptFunction_useInhibit::Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) {
	pThis->useInhibitControl = parms.Num() > 0 && parms[0].ToBool();
	return kuSWFScriptVar();
}

kuSWFScriptVar kuSWF::kuSWFScriptFunction_precacheSound::Call(kuSWFScriptObject* thisObject,
                                                              const kuSWFParmList& parms) {
	// The result is a usable name in every case: that of the shader if one is found, otherwise the
	// name that was passed in.
	const kuStr soundName = parms.Num() > 0 ? parms[0].ToString() : kuStr();
	if (declManager == nullptr || !declManager->IsRegistered(DECL_SOUND)) {
		return kuSWFScriptVar(soundName);
	}
	const kuSoundShader* shader = declManager->FindSound(soundName.c_str(), true);
	return kuSWFScriptVar(shader != nullptr ? shader->GetName() : soundName.c_str());
}

kuSWFScriptVar kuSWF::kuSWFScriptFunction_playSound::Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) {
	if (parms.Num() > 0) {
		// The channel is 0 when the script gives none.
		const int channel = parms.Num() > 1 ? parms[1].ToInteger() : 0;
		pThis->PlaySound(parms[0].ToString().c_str(), channel);
	}
	return kuSWFScriptVar();
}

kuSWFScriptVar kuSWF::kuSWFScriptFunction_stopSounds::Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) {
	// The argument counts only when it is the sole one; with none, or with two or more, channel 0
	// is stopped.
	pThis->StopSound(parms.Num() == 1 ? parms[0].ToInteger() : 0);
	return kuSWFScriptVar();
}

kuSWFScriptVar kuSWF::kuSWFScriptFunction_getPlatform::Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) {
	return kuSWFScriptVar(pThis->GetPlatform());
}

kuSWFScriptVar kuSWF::kuSWFScriptFunction_getTruePlatform::Call(kuSWFScriptObject* thisObject,
                                                                const kuSWFParmList& parms) {
	// A constant, equal to what GetPlatform gives without a joystick, so neither the joystick
	// setting nor the forced flag affects it.
	return kuSWFScriptVar(2);
}

kuSWFScriptVar kuSWF::kuSWFScriptFunction_getLocalString::Call(kuSWFScriptObject* thisObject,
                                                               const kuSWFParmList& parms) {
	if (parms.Num() < 1) {
		return kuSWFScriptVar();
	}
	const kuStr key = parms[0].ToString();
	return kuSWFScriptVar(kuLocalization::GetString(key.c_str()));
}

kuSWFScriptVar kuSWF::kuSWFScriptFunction_swapPADBButtons::Call(kuSWFScriptObject* thisObject,
                                                                const kuSWFParmList& parms) {
	return kuSWFScriptVar(false);
}

kuSWFScriptVar kuSWF::kuSWFScriptFunction_getCVarInteger::Call(kuSWFScriptObject* thisObject,
                                                               const kuSWFParmList& parms) {
	// A missing name or variable system reads as the integer 0, not as an undefined value, so
	// scripts can calculate with the result.
	if (parms.Num() < 1 || cvarSystem == nullptr) {
		return kuSWFScriptVar(0);
	}
	return kuSWFScriptVar(cvarSystem->GetCVarInteger(parms[0].ToString().c_str()));
}

kuSWFScriptVar kuSWF::kuSWFScriptFunction_setCVarInteger::Call(kuSWFScriptObject* thisObject,
                                                               const kuSWFParmList& parms) {
	if (parms.Num() < 2 || cvarSystem == nullptr) {
		return kuSWFScriptVar();
	}
	const kuStr cvarName = parms[0].ToString();
	// a movie is outside input: it may not set what the console itself guards
	const kuCVar* cvar = cvarSystem->Find(cvarName.c_str());
	// Any one of the three flags is enough to refuse. The script gets no error back, only the
	// console shows the warning.
	if (cvar != nullptr && (cvar->GetFlags() & (CVAR_READONLY | CVAR_INITONLY | CVAR_CHEAT)) != 0) {
		kuLib::Warning("%s: setCVarInteger refused for %s, a read-only, init-only or cheat variable",
		               pThis->filename.c_str(), cvarName.c_str());
		return kuSWFScriptVar();
	}
	cvarSystem->SetCVarInteger(cvarName.c_str(), parms[1].ToInteger());
	return kuSWFScriptVar();
}

kuSWFScriptVar kuSWF::kuSWFScriptFunction_strReplace::Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) {
	// Any other number of arguments gives an empty string, where the maths natives below give an
	// undefined value.
	if (parms.Num() != 3) {
		return kuSWFScriptVar("");
	}
	kuStr text = parms[0].ToString();
	const kuStr from = parms[1].ToString();
	const kuStr to = parms[2].ToString();
	text.Replace(from.c_str(), to.c_str());
	return kuSWFScriptVar(text);
}

kuSWFScriptVar kuSWF::kuSWFScriptFunction_acos::Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) {
	// A wrong number of arguments returns an undefined value without a warning, here and in the
	// other maths natives up to abs.
	if (parms.Num() != 1) {
		return kuSWFScriptVar();
	}
	return kuSWFScriptVar(kuMath::ACos(parms[0].ToFloat()));
}

kuSWFScriptVar kuSWF::kuSWFScriptFunction_cos::Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) {
	if (parms.Num() != 1) {
		return kuSWFScriptVar();
	}
	return kuSWFScriptVar(cosf(parms[0].ToFloat()));
}

kuSWFScriptVar kuSWF::kuSWFScriptFunction_sin::Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) {
	if (parms.Num() != 1) {
		return kuSWFScriptVar();
	}
	return kuSWFScriptVar(sinf(parms[0].ToFloat()));
}

kuSWFScriptVar kuSWF::kuSWFScriptFunction_round::Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) {
	if (parms.Num() != 1) {
		return kuSWFScriptVar();
	}
	// The result is an integer value, while floor and ceil return floats. Half is added before the
	// conversion, so 2.7 goes in as 3.2.
	return kuSWFScriptVar(kuSWFScriptVar::FloatToInteger(parms[0].ToFloat() + 0.5f));
}

kuSWFScriptVar kuSWF::kuSWFScriptFunction_pow::Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) {
	if (parms.Num() != 2) {
		return kuSWFScriptVar();
	}
	return kuSWFScriptVar(powf(parms[0].ToFloat(), parms[1].ToFloat()));
}

kuSWFScriptVar kuSWF::kuSWFScriptFunction_sqrt::Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) {
	if (parms.Num() != 1) {
		return kuSWFScriptVar();
	}
	return kuSWFScriptVar(kuMath::Sqrt(parms[0].ToFloat()));
}

kuSWFScriptVar kuSWF::kuSWFScriptFunction_abs::Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) {
	if (parms.Num() != 1) {
		return kuSWFScriptVar();
	}
	return kuSWFScriptVar(fabsf(parms[0].ToFloat()));
}

kuSWFScriptVar kuSWF::kuSWFScriptFunction_rand::Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) {
	float low = 0.0f;
	float range = 1.0f;
	// Without arguments the range is 0 to 1, with one it is 0 to that value, and with two it runs
	// from the first to the second: 5 and 8 give low 5 and range 3, so a draw of 0.5 returns 6.5.
	if (parms.Num() == 1) {
		range = parms[0].ToFloat();
	} else if (parms.Num() >= 2) {
		low = parms[0].ToFloat();
		range = parms[1].ToFloat() - low;
	}
	// The generator lives only for this call; its seed is carried over in the movie. As Rewind
	// restores that seed, a rewound movie draws the same numbers again.
	kuRandom2 generator(pThis->random);
	const float r = generator.RandomFloat();
	pThis->random = generator.GetSeed();
	return kuSWFScriptVar(low + r * range);
}

kuSWFScriptVar kuSWF::kuSWFScriptFunction_floor::Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) {
	// Unlike the other maths natives, floor and ceil check the kind of the argument too: a string
	// is refused with a warning, even if it holds digits.
	if (parms.Num() != 1 || !IsNumberKind(parms[0])) {
		kuLib::Warning("Invalid parameters specified for floor");
		return kuSWFScriptVar();
	}
	return kuSWFScriptVar(floorf(parms[0].ToFloat()));
}

kuSWFScriptVar kuSWF::kuSWFScriptFunction_ceil::Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) {
	if (parms.Num() != 1 || !IsNumberKind(parms[0])) {
		kuLib::Warning("Invalid parameters specified for ceil");
		return kuSWFScriptVar();
	}
	return kuSWFScriptVar(ceilf(parms[0].ToFloat()));
}

kuSWFScriptVar kuSWF::kuSWFScriptFunction_toUpper::Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) {
	if (parms.Num() != 1 || !parms[0].IsString()) {
		kuLib::Warning("Invalid parameters specified for toUpper");
		return kuSWFScriptVar();
	}
	const kuStr key = parms[0].ToString();
	// The text is first looked up as a localisation key, and the result is what gets raised.
	kuStr text = kuLocalization::GetString(key.c_str());
	// Only the letters a to z change; accented letters and the bytes of multi-byte characters stay
	// as they are.
	for (int i = 0; i < text.Length(); i++) {
		if (text[i] >= 'a' && text[i] <= 'z') {
			text[i] = static_cast<char>(text[i] - ('a' - 'A'));
		}
	}
	return kuSWFScriptVar(text);
}

kuSWFScriptVar kuSWF::kuSWFScriptNativeVar_platform::Get(kuSWFScriptObject* object) {
	// pThis is the getPlatform function here. Reading the variable therefore also uses up a forced
	// platform, just as calling the function does.
	return pThis->Call(nullptr, kuSWFParmList());
}

void kuSWF::kuSWFScriptNativeVar_blackbars::Set(kuSWFScriptObject* object, const kuSWFScriptVar& value) {
	pThis->blackbars = value.ToBool();
}

kuSWFScriptVar kuSWF::kuSWFScriptNativeVar_blackbars::Get(kuSWFScriptObject* object) {
	return kuSWFScriptVar(pThis->blackbars);
}

void kuSWF::kuSWFScriptNativeVar_crop::Set(kuSWFScriptObject* object, const kuSWFScriptVar& value) {
	// Serves crop, cropToFit and cropToHeight alike, so the movie cannot tell which of the names
	// was set.
	pThis->crop = value.ToBool();
}

kuSWFScriptVar kuSWF::kuSWFScriptNativeVar_crop::Get(kuSWFScriptObject* object) {
	return kuSWFScriptVar(pThis->crop);
}

// Each kind of content has its own bit in warnedKinds, so a movie warns once per kind and not once
// per tag: after a DefineButton, a DefineButton2 is silent, while a first StartSound still warns.
// The bits are kept with the dictionary, so a movie that takes it over does not repeat them. A new
// kind needs the next free power of two.
void kuSWF::WarnUnsupported(swfTag_t tag) {
	int kind;
	const char* what;
	switch (tag) {
		case Tag_DefineButton:
		case Tag_DefineButton2:
		case Tag_DefineButtonCxform:
		case Tag_DefineButtonSound:
			kind = 1;
			what = "buttons";
			break;
		case Tag_DefineSound:
		case Tag_StartSound:
		case Tag_StartSound2:
		case Tag_SoundStreamHead:
		case Tag_SoundStreamHead2:
		case Tag_SoundStreamBlock:
			kind = 2;
			what = "sounds";
			break;
		case Tag_DefineVideoStream:
		case Tag_VideoFrame:
			kind = 4;
			what = "video";
			break;
		case Tag_PlaceObject:
			kind = 8;
			what = "PlaceObject tags";
			break;
		case Tag_DefineMorphShape2:
			kind = 16;
			what = "second-form morph shapes";
			break;
		default:
			// Tags outside these groups are passed over without a word.
			return;
	}
	if ((warnedKinds & kind) == 0) {
		warnedKinds |= kind;
		kuLib::Warning("%s: %s are not supported and are left out (first: %s)", filename.c_str(), what,
		               GetTagName(tag));
	}
}
