// Sprite instances: lifecycle and pooling, the display list, the timeline,
// frames and gotos, and the transform and appearance of the parent's entry.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "kulib/containers/Sort.h"
#include "kulib/math/Math.h"
#include "renderer/materials/Material.h"
#include "swf/SWF.h"
#include "swf/SWFScriptFunction.h"

kuSWFSpriteBusy::~kuSWFSpriteBusy() {
	if (--instance->busy == 0 && instance->releasePending) {
		instance->releasePending = false;
		instance->GetMovie()->FreeSpriteInstance(instance);
	}
}

// ---- lifecycle and pooling

kuSWFSpriteInstance::kuSWFSpriteInstance() {}

kuSWFSpriteInstance::~kuSWFSpriteInstance() {
	Teardown(false);
}

kuSWF* kuSWFSpriteInstance::GetMovie() const {
	return sprite != nullptr ? sprite->swf : nullptr;
}

int kuSWFSpriteInstance::SetChildProperty(const char* childName, kuSWFScriptObject* value, int record) {
	if (scriptObject == nullptr || childName[0] == '\0') {
		return -1;
	}
	if (value != nullptr) {
		return scriptObject->SetKnown(record, childName, kuSWFScriptVar(value));
	}
	return scriptObject->SetKnown(record, childName, kuSWFScriptVar());
}

void kuSWFSpriteInstance::Teardown(bool keepBuffers) {
	if (parent != nullptr) {
		parent->SetChildProperty(name.c_str(), nullptr, nameRecord);
		parent = nullptr;
	}
	nameRecord = -1;
	if (sprite != nullptr) {
		FreeDisplayList();
	}
	if (!keepBuffers) {
		displayList.Clear();
		rewoundList.Clear();
	}
	// the function's scope holds the script object: let go of it first, unless both stay with the slot
	bool scopeHoldsObject = false;
	if (actionScript != nullptr) {
		if (keepBuffers && actionScript->GetRefCount() == 1) {
			actionScript->data = nullptr;
			actionScript->length = 0;
			scopeHoldsObject = actionScript->scope.Num() == 2 && actionScript->scope.Ptr()[1] == scriptObject;
			if (!scopeHoldsObject) {
				actionScript->SetScope(nullptr, 0);
			}
		} else {
			actionScript->defaultSprite = nullptr;
			actionScript->Release();
			actionScript = nullptr;
		}
	}
	if (scriptObject != nullptr) {
		if (keepBuffers && scriptObject->GetRefCount() == (scopeHoldsObject ? 2 : 1)) {
			// nobody else sees it: the next use of this slot takes it again, and the scope the next Init sets
			scriptObject->ClearKeepStorage();
		} else {
			if (scopeHoldsObject) {
				actionScript->SetScope(nullptr, 0);
			}
			// holders of the object now see a sprite object without a sprite
			scriptObject->SetSprite(nullptr);
			scriptObject->Clear();
			scriptObject->Release();
			scriptObject = nullptr;
		}
	}
	onEnterFrame.Free();
	if (keepBuffers) {
		actions.SetNum(0);
		name.Empty();
	} else {
		actions.Clear();
	}
}

void kuSWFSpriteInstance::Recycle() {
	Teardown(true);
	isPlaying = true;
	isVisible = true;
	childrenRunning = true;
	firstRun = false;
	actionsQuiet = false;
	currentFrame = 0;
	frameCount = 0;
	sprite = nullptr;
	parent = nullptr;
	depth = 0;
	itemIndex = 0;
	materialOverride = nullptr;
	materialWidth = 0;
	materialHeight = 0;
	xOffset = 0.0f;
	yOffset = 0.0f;
	moveToXScale = 1.0f;
	moveToYScale = 1.0f;
	stereoDepth = 0;
	releasePending = false;
}

void kuSWFSpriteInstance::DetachForRelease() {
	if (releasePending) {
		return;
	}
	releasePending = true;
	if (parent != nullptr) {
		parent->SetChildProperty(name.c_str(), nullptr, nameRecord);
		parent = nullptr;
	}
	nameRecord = -1;
	FreeDisplayList();
	actions.SetNum(0);
	isPlaying = false;
	isVisible = false;
}

void kuSWFSpriteInstance::Init(kuSWFSprite* definition, kuSWFSpriteInstance* parentInstance, int entryDepth) {
	kuSWFSpriteBusy hold(this);
	sprite = definition;
	parent = parentInstance;
	depth = entryDepth;
	frameCount = sprite->frameCount;

	if (scriptObject == nullptr) {
		scriptObject = kuSWFScriptObject::Alloc();
		scriptObject->SetPrototype(&spriteInstanceScriptObjectPrototype);
	}
	scriptObject->SetSprite(this);
	firstRun = true;
	onLoadAbsent = false;
	StirActions();

	if (actionScript == nullptr) {
		actionScript = new kuSWFScriptFunction_Script;
		actionScript->BindMovie(GetMovie());
	}
	kuSWFScriptObject* const scope[2] = {GetMovie()->globals, scriptObject};
	// a slot used before keeps the scope it had when it kept both objects
	const kuList<kuSWFScriptObject*, TAG_KULIB_LIST>& kept = actionScript->scope;
	if (kept.Num() != 2 || kept.Ptr()[0] != scope[0] || kept.Ptr()[1] != scope[1]) {
		actionScript->SetScope(scope, 2);
	}
	actionScript->defaultSprite = this;

	for (int i = 0; i < sprite->doInitActions.Num(); i++) {
		const kuSWFBitStream& block = sprite->doInitActions[i];
		CallActions(block.Ptr(), static_cast<int>(block.Length()));
		if (releasePending) {
			return;
		}
	}
	Play();
}

namespace {

// Shared by every call without arguments: a list is 16 values made and freed each time.
const kuSWFParmList noArguments;

}  // namespace

void kuSWFSpriteInstance::CallActions(const byte* data, int length) {
	actionScript->data = data;
	actionScript->length = length;
	actionScript->Call(scriptObject, noArguments);
}

void kuSWFSpriteInstance::CallFunction(const kuSWFScriptVar& function) {
	// the copy keeps the function alive while it runs
	const kuSWFScriptVar hold = function;
	if (hold.IsFunction()) {
		hold.GetFunction()->Call(scriptObject, noArguments);
	}
}

// ---- the display list

namespace {

// The first entry of a list sorted by depth, from the one given on, whose depth is at least the given one, or
// the count.
int FirstEntryAtOrPast(const kuList<swfDisplayEntry_t, TAG_SWF>& list, int entryDepth, int from = 0) {
	const swfDisplayEntry_t* entries = list.Ptr();
	int lo = from;
	int n = list.Num() - from;
	while (n > 0) {
		const int half = n / 2;
		if (entries[lo + half].depth < entryDepth) {
			lo += half + 1;
			n -= half + 1;
		} else {
			n = half;
		}
	}
	return lo;
}

}  // namespace

int kuSWFSpriteInstance::FindEntryIndex(int entryDepth) const {
	const int index = FirstEntryAtOrPast(displayList, entryDepth);
	return index < displayList.Num() && displayList.Ptr()[index].depth == entryDepth ? index : -1;
}

int kuSWFSpriteInstance::FindEntryPlace(int entryDepth) const {
	return FirstEntryAtOrPast(displayList, entryDepth);
}

swfDisplayEntry_t* kuSWFSpriteInstance::EntryAt(int index, int entryDepth) {
	// depths are unique: an entry of the depth at the index is the one a search would find
	if (index >= 0 && index < displayList.Num() && displayList.Ptr()[index].depth == entryDepth) {
		return displayList.Ptr() + index;
	}
	return FindDisplayEntry(entryDepth);
}

swfDisplayEntry_t* kuSWFSpriteInstance::FindDisplayEntry(int entryDepth) {
	const int index = FindEntryIndex(entryDepth);
	return index >= 0 ? displayList.Ptr() + index : nullptr;
}

swfDisplayEntry_t* kuSWFSpriteInstance::AddDisplayEntry(int entryDepth, int characterID) {
	// sorted by depth, each depth once: the place found by halving, where a walk of the list made placing a
	// timeline's children cost their number squared
	const int index = FirstEntryAtOrPast(displayList, entryDepth);
	if (index < displayList.Num() && displayList.Ptr()[index].depth == entryDepth) {
		return nullptr;
	}
	return AddDisplayEntryAt(index, entryDepth, characterID);
}

swfDisplayEntry_t* kuSWFSpriteInstance::AddDisplayEntryAt(int index, int entryDepth, int characterID) {
	kuSWF* movie = GetMovie();
	kuSWFDictionaryEntry* character = movie->FindDictionaryEntry(characterID);
	if (character != nullptr && character->type == SWF_DICT_SPRITE) {
		// a clip that contains itself would nest without end
		int nesting = 1;
		for (const kuSWFSpriteInstance* p = this; p != nullptr; p = p->parent, nesting++) {
			if (p->sprite == character->sprite) {
				kuLib::Warning("%s: sprite %d placed inside itself at depth %d is refused", movie->filename.c_str(),
				               characterID, entryDepth);
				return nullptr;
			}
		}
		if (nesting > MAX_NESTING) {
			kuLib::Warning("%s: sprite %d at depth %d nests deeper than %d clips and is refused",
			               movie->filename.c_str(), characterID, entryDepth, MAX_NESTING);
			return nullptr;
		}
	}

	swfDisplayEntry_t fresh;
	fresh.characterID = static_cast<uint16_t>(characterID);
	fresh.depth = static_cast<uint16_t>(entryDepth);
	// placed again on the way back to an earlier frame: the instance goes on as it was, its texts and frames kept
	const int rewound = FirstEntryAtOrPast(rewoundList, entryDepth, rewoundTaken);
	if (rewound < rewoundList.Num() && rewoundList.Ptr()[rewound].depth == entryDepth &&
	    rewoundList.Ptr()[rewound].characterID == characterID) {
		fresh.spriteInstance = rewoundList.Ptr()[rewound].spriteInstance;
		fresh.textInstance = rewoundList.Ptr()[rewound].textInstance;
		// the target frame places mostly in depth order: the first left is taken without a shift of the rest
		if (rewound == rewoundTaken) {
			rewoundTaken++;
		} else {
			rewoundList.RemoveIndex(rewound);
		}
		return InsertEntry(fresh, index);
	}
	swfDisplayEntry_t* const entry = InsertEntry(fresh, index);
	if (character == nullptr) {
		return entry;
	}

	if (character->type == SWF_DICT_SPRITE && character->sprite != nullptr) {
		kuSWFSpriteBusy holdThis(this);
		kuSWFSpriteInstance* child = movie->AllocSpriteInstance();
		entry->spriteInstance = child;
		kuSWFSpriteBusy holdChild(child);
		child->Init(character->sprite, this, entryDepth);
		if (child->IsReleasePending() || releasePending) {
			return nullptr;
		}
		child->RunTo(1);
		if (child->IsReleasePending() || releasePending) {
			return nullptr;
		}
		// init and frame actions may have changed this list
		return EntryAt(index, entryDepth);
	}
	if (character->type == SWF_DICT_EDITTEXT && character->edittext != nullptr) {
		kuSWFTextInstance* text = movie->AllocTextInstance();
		text->Init(character->edittext, movie);
		displayList.Ptr()[index].textInstance = text;
	}
	return displayList.Ptr() + index;
}

swfDisplayEntry_t* kuSWFSpriteInstance::InsertEntry(const swfDisplayEntry_t& fresh, int index) {
	// a timeline places its depths mostly in order: the end is taken without Insert's check and shift
	if (index == displayList.Num()) {
		displayList.Append(fresh);
	} else {
		displayList.Insert(fresh, index);
	}
	return displayList.Ptr() + index;
}

void kuSWFSpriteInstance::FreeEntryInstances(swfDisplayEntry_t& entry) {
	kuSWF* movie = GetMovie();
	if (entry.spriteInstance != nullptr) {
		kuSWFSpriteInstance* child = entry.spriteInstance;
		entry.spriteInstance = nullptr;
		movie->FreeSpriteInstance(child);
	}
	if (entry.textInstance != nullptr) {
		kuSWFTextInstance* text = entry.textInstance;
		entry.textInstance = nullptr;
		movie->FreeTextInstance(text);
	}
}

void kuSWFSpriteInstance::RemoveDisplayEntry(int entryDepth) {
	const int index = FindEntryIndex(entryDepth);
	if (index < 0) {
		return;
	}
	swfDisplayEntry_t entry = displayList[index];
	displayList.RemoveIndex(index);
	FreeEntryInstances(entry);
}

void kuSWFSpriteInstance::FreeDisplayList() {
	for (int i = 0; i < displayList.Num(); i++) {
		FreeEntryInstances(displayList.Ptr()[i]);
	}
	displayList.SetNum(0);
	FreeRewoundList();
	currentFrame = 0;
}

void kuSWFSpriteInstance::FreeRewoundList() {
	// taken off one at a time, the list's storage kept for the next rewind; those placed again stay
	while (rewoundList.Num() > rewoundTaken) {
		swfDisplayEntry_t entry = rewoundList[rewoundList.Num() - 1];
		rewoundList.SetNum(rewoundList.Num() - 1);
		kuSWFSpriteInstance* child = entry.spriteInstance;
		// a child of the same name placed again holds the name now: the one going must not clear it
		if (child != nullptr && scriptObject != nullptr && child->name[0] != '\0' &&
		    scriptObject->Get(child->name.c_str()).GetObject() != child->GetScriptObject()) {
			child->parent = nullptr;
		}
		FreeEntryInstances(entry);
	}
	rewoundList.SetNum(0);
	rewoundTaken = 0;
}

void kuSWFSpriteInstance::SwapDepths(int depth1, int depth2) {
	// a depth past 16 bits would otherwise land on a taken one without swapping it
	depth1 &= 0xFFFF;
	depth2 &= 0xFFFF;
	for (swfDisplayEntry_t& entry : displayList) {
		if (entry.depth == depth1) {
			entry.depth = static_cast<uint16_t>(depth2);
		} else if (entry.depth == depth2) {
			entry.depth = static_cast<uint16_t>(depth1);
		}
		if (entry.spriteInstance != nullptr) {
			entry.spriteInstance->depth = entry.depth;
		}
	}
	kuSort_SpriteDepth().Sort(displayList.Ptr(), displayList.Num());
}

kuSWFSpriteInstance* kuSWFSpriteInstance::FindChildSprite(const char* childName) {
	for (swfDisplayEntry_t& entry : displayList) {
		if (entry.spriteInstance != nullptr && kuStr::Icmp(entry.spriteInstance->name.c_str(), childName) == 0) {
			return entry.spriteInstance;
		}
	}
	return nullptr;
}

kuSWFSpriteInstance* kuSWFSpriteInstance::ResolveTarget(const char* path) {
	if (path == nullptr || path[0] == '\0') {
		return this;
	}
	kuSWFSpriteInstance* at = this;
	const char* rest = path;
	if (rest[0] == '/') {
		while (at->parent != nullptr) {
			at = at->parent;
		}
		rest++;
	}
	// every "/" ends one name; empty names are looked up like any other
	for (;;) {
		const char* slash = strchr(rest, '/');
		const int length = slash != nullptr ? static_cast<int>(slash - rest) : static_cast<int>(strlen(rest));
		char step[256];
		const int n = length < static_cast<int>(sizeof(step)) - 1 ? length : static_cast<int>(sizeof(step)) - 1;
		memcpy(step, rest, n);
		step[n] = '\0';
		kuSWFSpriteInstance* next = strcmp(step, "..") == 0 ? at->parent : at->FindChildSprite(step);
		if (next == nullptr) {
			kuLib::Warning("SWF: Could not resolve %s, %s not found", path, step);
			return this;
		}
		at = next;
		if (slash == nullptr) {
			return at;
		}
		rest = slash + 1;
	}
}

// ---- the timeline

bool kuSWFSpriteInstance::Run() {
	if (!isVisible) {
		return false;
	}
	kuSWFSpriteBusy hold(this);
	if (childrenRunning) {
		childrenRunning = false;
		for (int i = 0; i < displayList.Num(); i++) {
			kuSWFSpriteInstance* child = displayList.Ptr()[i].spriteInstance;
			if (child != nullptr && child->Run()) {
				childrenRunning = true;
			}
			if (releasePending) {
				return false;
			}
		}
	}
	if (isPlaying) {
		if (currentFrame == frameCount) {
			if (frameCount > 1) {
				RunTo(1);
			}
		} else {
			NextFrame();
		}
	}
	return !releasePending && (childrenRunning || isPlaying);
}

namespace {

// The sprite prototype's chain as last found without an onLoad, and OnLoadChanges then: every clip's object
// inherits it, and each new clip's first frame searched it again.
struct prototypeOnLoad_t {
	bool absent = false;
	uint32_t at = 0;
};
thread_local prototypeOnLoad_t spritePrototypeOnLoad;

// Stirs of any instance: a RunActions during which one came does not take its instance for quiet.
thread_local uint32_t actionStirs = 0;

// Quiet at the OnLoadChanges given: passed by its parent's RunActions.
bool IsQuiet(const kuSWFSpriteInstance* instance, uint32_t changes) {
	return instance->actionsQuiet && instance->actionsQuietAt == changes;
}

}  // namespace

void kuSWFSpriteInstance::StirActions() {
	actionStirs++;
	actionsQuiet = false;
	// a quiet instance has only quiet children, so that the climb ends at the first one that is not
	for (kuSWFSpriteInstance* p = parent; p != nullptr && p->actionsQuiet; p = p->parent) {
		p->actionsQuiet = false;
	}
}

bool kuSWFSpriteInstance::HasOnLoad() {
	const uint32_t changes = kuSWFScriptObject::OnLoadChanges();
	if (onLoadAbsent && onLoadAbsentAt == changes) {
		return false;
	}
	bool found;
	if (scriptObject->GetPrototype() == &spriteInstanceScriptObjectPrototype) {
		found = scriptObject->HasOwnProperty("onLoad", kuSWFScriptObject::SUM_ONLOAD);
		if (!found && !(spritePrototypeOnLoad.absent && spritePrototypeOnLoad.at == changes)) {
			found = spriteInstanceScriptObjectPrototype.HasProperty("onLoad", kuSWFScriptObject::SUM_ONLOAD);
			spritePrototypeOnLoad.absent = !found;
			spritePrototypeOnLoad.at = changes;
		}
	} else {
		found = scriptObject->HasProperty("onLoad", kuSWFScriptObject::SUM_ONLOAD);
	}
	onLoadAbsent = !found;
	onLoadAbsentAt = changes;
	return found;
}

bool kuSWFSpriteInstance::RunActions() {
	const uint32_t changes = kuSWFScriptObject::OnLoadChanges();
	if (!isVisible) {
		actions.SetNum(0);
		// nothing below runs while it is hidden; showing it stirs it
		actionsQuiet = true;
		actionsQuietAt = changes;
		return false;
	}
	kuSWFSpriteBusy hold(this);
	// stirs while this runs stop here, and are counted
	actionsQuiet = false;
	const uint32_t stirs = actionStirs;
	if (firstRun && HasOnLoad()) {
		firstRun = false;
		CallFunction(scriptObject->Get("onLoad"));
		if (releasePending) {
			return false;
		}
	}
	if (onEnterFrame.IsFunction()) {
		CallFunction(onEnterFrame);
		if (releasePending) {
			return false;
		}
	}
	// the actions run may queue more, clear the queue or free this instance
	for (int i = 0; i < actions.Num(); i++) {
		const swfQueuedAction_t action = actions[i];
		CallActions(action.data, action.dataLength);
		if (releasePending) {
			return false;
		}
	}
	actions.SetNum(0);
	for (int i = 0; i < displayList.Num(); i++) {
		kuSWFSpriteInstance* child = displayList.Ptr()[i].spriteInstance;
		if (child != nullptr && !IsQuiet(child, changes)) {
			child->RunActions();
		}
		if (releasePending) {
			return false;
		}
	}
	// quiet when nothing is left to do here or below and nothing came meanwhile
	bool quiet = actionStirs == stirs && kuSWFScriptObject::OnLoadChanges() == changes &&
	             (!firstRun || (onLoadAbsent && onLoadAbsentAt == changes)) && !onEnterFrame.IsFunction() &&
	             actions.Num() == 0;
	for (int i = 0; quiet && i < displayList.Num(); i++) {
		const kuSWFSpriteInstance* child = displayList.Ptr()[i].spriteInstance;
		quiet = child == nullptr || IsQuiet(child, changes);
	}
	actionsQuiet = quiet;
	actionsQuietAt = changes;
	return true;
}

void kuSWFSpriteInstance::RunTo(int targetFrame) {
	if (targetFrame == currentFrame || sprite == nullptr) {
		return;
	}
	kuSWFSpriteBusy hold(this);
	if (targetFrame < currentFrame) {
		// the timeline is played again from its start; what the target frame places again is kept
		FreeRewoundList();
		rewoundList.Swap(displayList);
		currentFrame = 0;
	}
	if (targetFrame <= 0) {
		FreeRewoundList();
		return;
	}
	const int lastFrame = sprite->frameOffsets.Num() - 1;
	if (lastFrame < 1) {
		FreeRewoundList();
		return;
	}
	if (targetFrame > lastFrame) {
		targetFrame = lastFrame;
	}
	// both frames lie within the offsets, and each command the walk takes within the commands
	const uint32_t* offsets = sprite->frameOffsets.Ptr();
	const int first = static_cast<int>(offsets[currentFrame]);
	const int end = static_cast<int>(offsets[targetFrame]);
	const int targetStart = static_cast<int>(offsets[targetFrame - 1]);
	for (int c = first; c < end && c < sprite->commands.Num(); c++) {
		swfSpriteCommand_t& command = sprite->commands.Ptr()[c];
		// a borrowed reader of its own: the definition is shared by every instance of it
		kuSWFBitStream stream;
		switch (command.tag) {
			case Tag_DoAction:
				if (c >= targetStart) {
					stream.Load(command.stream.Ptr(), command.stream.Length(), false);
					DoAction(stream);
				}
				break;
			case Tag_PlaceObject2:
			case Tag_PlaceObject3:
				PlaceCommand(command);
				break;
			case Tag_RemoveObject2:
				stream.Load(command.stream.Ptr(), command.stream.Length(), false);
				RemoveObject2(stream);
				break;
			case Tag_StartSound:
				break;
			default:
				kuLib::Printf("Run Sprite: Unhandled tag %s\n", kuSWF::GetTagName(command.tag));
				break;
		}
		if (releasePending) {
			return;
		}
	}
	currentFrame = static_cast<uint16_t>(targetFrame);
	FreeRewoundList();
}

void kuSWFSpriteInstance::NextFrame() {
	if (currentFrame < frameCount) {
		RunTo(currentFrame + 1);
	}
}

void kuSWFSpriteInstance::PrevFrame() {
	if (currentFrame > 1) {
		RunTo(currentFrame - 1);
	}
}

void kuSWFSpriteInstance::Play() {
	for (kuSWFSpriteInstance* p = parent; p != nullptr; p = p->parent) {
		p->childrenRunning = true;
	}
	isPlaying = true;
}

void kuSWFSpriteInstance::Stop() {
	isPlaying = false;
}

void kuSWFSpriteInstance::SetVisible(bool visible) {
	// what came below a hidden instance waited for it to be shown
	if (visible && !isVisible) {
		StirActions();
	}
	isVisible = visible;
	if (visible) {
		for (kuSWFSpriteInstance* p = parent; p != nullptr; p = p->parent) {
			p->childrenRunning = true;
		}
	}
}

void kuSWFSpriteInstance::DoAction(kuSWFBitStream& bitstream) {
	swfQueuedAction_t& action = actions.Alloc();
	action.data = bitstream.ReadPtr();
	action.dataLength = static_cast<int>(bitstream.Length());
	StirActions();
}

// ---- frames

int kuSWFSpriteInstance::FindFrame(const char* frame) const {
	// a freed instance a stale binding still points at has no frames to go to
	if (sprite == nullptr) {
		return 0;
	}
	const int number = atoi(frame);
	if (number > 0) {
		return number;
	}
	for (const swfFrameLabel_t& label : sprite->frameLabels) {
		if (kuStr::Icmp(label.frameLabel.c_str(), frame) == 0) {
			return static_cast<int>(label.frameNum);
		}
	}
	kuLib::Warning("Could not find frame '%s' in sprite '%s'", frame, name.c_str());
	return currentFrame;
}

bool kuSWFSpriteInstance::FrameExists(const char* frame) const {
	if (sprite == nullptr) {
		return false;
	}
	const int number = atoi(frame);
	if (number > 0) {
		return number <= frameCount;
	}
	for (const swfFrameLabel_t& label : sprite->frameLabels) {
		if (kuStr::Icmp(label.frameLabel.c_str(), frame) == 0) {
			return true;
		}
	}
	return false;
}

void kuSWFSpriteInstance::RunToFrame(const char* frame) {
	const int target = FindFrame(frame);
	if (target > 0) {
		RunTo(target);
	}
}

void kuSWFSpriteInstance::RunToFrame(int frame) {
	// FindFrame of a positive number's digits: the number, for a sprite that has frames
	if (sprite != nullptr) {
		RunTo(frame);
	}
}

bool kuSWFSpriteInstance::IsBetweenFrames(const char* first, const char* last) const {
	return FindFrame(first) <= currentFrame && currentFrame <= FindFrame(last);
}

void kuSWFSpriteInstance::PlayFrame(const kuSWFParmList& parms) {
	if (parms.Num() < 1) {
		kuLib::Warning("gotoAndPlay: expected 1 parameter");
		return;
	}
	kuSWFSpriteBusy hold(this);
	// the queue's room stays for the actions of the frame gone to
	actions.SetNum(0);
	const kuSWFScriptVar& arg = parms[0];
	// a positive integer's text is the digits that name it
	if (arg.GetType() == kuSWFScriptVar::SWF_VAR_INTEGER && arg.ToInteger() > 0) {
		RunToFrame(arg.ToInteger());
	} else {
		const kuStr frame = arg.ToString();
		RunToFrame(frame.c_str());
	}
	if (!releasePending) {
		Play();
	}
}

void kuSWFSpriteInstance::PlayFrame(const char* frame) {
	// the list form's steps for a text, without a script string made of it
	kuSWFSpriteBusy hold(this);
	// the queue's room stays for the actions of the frame gone to
	actions.SetNum(0);
	RunToFrame(frame);
	if (!releasePending) {
		Play();
	}
}

void kuSWFSpriteInstance::PlayFrame(int frame) {
	// the list form's steps for an integer value, whose text is its decimal digits
	kuSWFSpriteBusy hold(this);
	// the queue's room stays for the actions of the frame gone to
	actions.SetNum(0);
	if (frame > 0) {
		RunToFrame(frame);
	} else {
		// looked for as a label
		char text[16];
		snprintf(text, sizeof(text), "%i", frame);
		RunToFrame(text);
	}
	if (!releasePending) {
		Play();
	}
}

void kuSWFSpriteInstance::StopFrame(const kuSWFParmList& parms) {
	if (parms.Num() < 1) {
		kuLib::Warning("gotoAndStop: expected 1 parameter");
		return;
	}
	kuSWFSpriteBusy hold(this);
	const kuSWFScriptVar& arg = parms[0];
	const int type = arg.GetType();
	const bool numeric = type == kuSWFScriptVar::SWF_VAR_FLOAT || type == kuSWFScriptVar::SWF_VAR_BOOL ||
	                     type == kuSWFScriptVar::SWF_VAR_INTEGER;
	if (numeric && arg.ToInteger() <= 0) {
		RunTo(1);
	} else if (type == kuSWFScriptVar::SWF_VAR_INTEGER) {
		RunToFrame(arg.ToInteger());
	} else {
		const kuStr frame = arg.ToString();
		RunToFrame(frame.c_str());
	}
	if (!releasePending) {
		Stop();
	}
}

void kuSWFSpriteInstance::StopFrame(const char* frame) {
	// a text is never numeric: the list form's steps for it, without a script string made of it
	kuSWFSpriteBusy hold(this);
	RunToFrame(frame);
	if (!releasePending) {
		Stop();
	}
}

void kuSWFSpriteInstance::StopFrame(int frame) {
	// the list form's steps for an integer value: up to 0 the first frame, else the frame its digits name
	kuSWFSpriteBusy hold(this);
	if (frame <= 0) {
		RunTo(1);
	} else {
		RunToFrame(frame);
	}
	if (!releasePending) {
		Stop();
	}
}

// ---- transform and appearance

namespace {

// sqrt(1 / q), or INFINITY for a vector too short to normalise.
float InverseLength(float a, float b) {
	return kuMath::InvSqrt(a * a + b * b);
}

float Length(float a, float b) {
	return (a * a + b * b) * InverseLength(a, b);
}

// Rounds a percentage to whole percent as the bar graphs compare them.
int Whole(float v) {
	return kuSWFScriptVar::FloatToInteger(v + 0.5f);
}

}  // namespace

float kuSWFSpriteInstance::GetXScale(const swfMatrix_t& matrix) {
	return Length(matrix.xx, matrix.yx) * 100.0f;
}

float kuSWFSpriteInstance::GetYScale(const swfMatrix_t& matrix) {
	return Length(matrix.xy, matrix.yy) * 100.0f;
}

float kuSWFSpriteInstance::GetRotation(const swfMatrix_t& matrix) {
	const float r = InverseLength(matrix.xy, matrix.yy);
	const float nx = matrix.xy * r;
	const float ny = matrix.yy * r;
	float angle;
	if (ny <= -1.0f) {
		angle = kuMath::PI;
	} else if (ny >= 1.0f) {
		angle = 0.0f;
	} else {
		angle = acosf(ny);
	}
	angle *= kuMath::M_RAD2DEG;
	return nx > 0.0f ? -angle : angle;
}

void kuSWFSpriteInstance::SetXScale(swfMatrix_t& matrix, float s) {
	const float f = s / 100.0f;
	if (Length(matrix.xx, matrix.yx) == 0.0f) {
		matrix.xx = f;
		matrix.yx = 0.0f;
		return;
	}
	const float r = InverseLength(matrix.xx, matrix.yx);
	matrix.xx = matrix.xx * r * f;
	matrix.yx = matrix.yx * r * f;
}

void kuSWFSpriteInstance::SetYScale(swfMatrix_t& matrix, float s) {
	const float f = s / 100.0f;
	if (Length(matrix.xy, matrix.yy) == 0.0f) {
		matrix.yy = f;
		matrix.xy = 0.0f;
		return;
	}
	const float r = InverseLength(matrix.xy, matrix.yy);
	matrix.xy = matrix.xy * r * f;
	matrix.yy = matrix.yy * r * f;
}

swfDisplayEntry_t* kuSWFSpriteInstance::FindOwnEntry() const {
	if (parent == nullptr) {
		return nullptr;
	}
	const int index = parent->FindEntryIndex(depth);
	if (index < 0 || parent->displayList[index].spriteInstance != this) {
		return nullptr;
	}
	return &parent->displayList[index];
}

swfDisplayEntry_t* kuSWFSpriteInstance::OwnEntry(const char* what) const {
	if (parent == nullptr) {
		return nullptr;
	}
	swfDisplayEntry_t* entry = FindOwnEntry();
	if (entry == nullptr) {
		kuLib::Warning("%s: Couldn't find our display entry in our parents display list", what);
	}
	return entry;
}

float kuSWFSpriteInstance::GetXPos() const {
	if (parent == nullptr) {
		return 0.0f;
	}
	const swfDisplayEntry_t* entry = FindOwnEntry();
	if (entry == nullptr) {
		kuLib::Warning("GetXPos: Couldn't find our display entry in our parent's display list for depth %d", depth);
		return 0.0f;
	}
	return entry->matrix.tx;
}

float kuSWFSpriteInstance::GetYPos(bool overallPos) const {
	if (parent == nullptr) {
		return 0.0f;
	}
	const swfDisplayEntry_t* entry = FindOwnEntry();
	if (entry == nullptr) {
		kuLib::Warning("GetYPos: Couldn't find our display entry in our parents display list for depth %d", depth);
		return 0.0f;
	}
	return entry->matrix.ty;
}

void kuSWFSpriteInstance::SetXPos(float x) {
	swfDisplayEntry_t* entry = OwnEntry("_x");
	if (entry == nullptr) {
		return;
	}
	entry->matrix.tx = x;
}

void kuSWFSpriteInstance::SetYPos(float y) {
	swfDisplayEntry_t* entry = OwnEntry("_y");
	if (entry == nullptr) {
		return;
	}
	entry->matrix.ty = y;
}

void kuSWFSpriteInstance::SetPos(float x, float y) {
	swfDisplayEntry_t* entry = OwnEntry("_y");
	if (entry == nullptr) {
		return;
	}
	entry->matrix.tx = x;
	entry->matrix.ty = y;
}

void kuSWFSpriteInstance::SetRotation(float degrees) {
	swfDisplayEntry_t* entry = OwnEntry("_rotation");
	if (entry == nullptr) {
		return;
	}
	swfMatrix_t& m = entry->matrix;
	const float sx = Length(m.xx, m.yx);
	const float sy = Length(m.xy, m.yy);
	const float theta = degrees * kuMath::M_DEG2RAD;
	const float s = sinf(theta);
	const float c = cosf(theta);
	m.xx = sx * c;
	m.yx = sx * s;
	m.xy = -sy * s;
	m.yy = sy * c;
}

void kuSWFSpriteInstance::SetScale(float x, float y) {
	swfDisplayEntry_t* entry = OwnEntry("scale");
	if (entry == nullptr) {
		return;
	}
	SetXScale(entry->matrix, x);
	SetYScale(entry->matrix, y);
}

void kuSWFSpriteInstance::SetMoveToScale(float x, float y) {
	moveToXScale = x;
	moveToYScale = y;
}

bool kuSWFSpriteInstance::UpdateMoveToScale(float step) {
	swfDisplayEntry_t* entry = OwnEntry("SetMoveToScale");
	if (entry == nullptr) {
		return false;
	}
	float cx = GetXScale(entry->matrix);
	float cy = GetYScale(entry->matrix);
	const float gx = moveToXScale >= 0.0f ? moveToXScale * 100.0f : cx;
	const float gy = moveToYScale >= 0.0f ? moveToYScale * 100.0f : cy;
	if (Whole(cx) == Whole(gx) && Whole(cy) == Whole(gy)) {
		return false;
	}
	auto approach = [step](float& current, float goal) {
		if (Whole(current) == Whole(goal) || goal < 0.0f) {
			return;
		}
		if (current > goal) {
			current -= step;
			if (current > 100.0f) {
				current = 100.0f;
			}
			if (current < goal) {
				current = goal;
			}
		} else if (current < goal) {
			current += step;
			if (current > goal) {
				current = goal;
			} else if (current < 0.0f) {
				current = 0.0f;
			}
		}
	};
	approach(cx, gx);
	approach(cy, gy);
	SetScale(cx, cy);
	return true;
}

void kuSWFSpriteInstance::SetAlpha(float alpha) {
	swfDisplayEntry_t* entry = OwnEntry("_alpha");
	if (entry == nullptr) {
		return;
	}
	entry->cxf.mul.w = alpha;
}

void kuSWFSpriteInstance::SetMaterial(const kuMaterial* material, int width, int height) {
	materialOverride = material;
	int w = 0;
	int h = 0;
	if (material != nullptr && material->GetNumStages() > 0) {
		const shaderStage_t* stage = material->GetStage(0);
		if (stage != nullptr && stage->texture.cinematic != nullptr) {
			w = 256;
			h = 256;
		} else {
			w = material->GetImageWidth();
			h = material->GetImageHeight();
		}
	}
	materialWidth = static_cast<uint16_t>(width >= 0 ? width : w);
	materialHeight = static_cast<uint16_t>(height >= 0 ? height : h);
}
