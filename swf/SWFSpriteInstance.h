#ifndef SWF_SWFSPRITEINSTANCE_H
#define SWF_SWFSPRITEINSTANCE_H

// One playing copy of a timeline: the movie's main timeline or a clip placed
// on another one. It owns a display list sorted by depth, executes its
// definition's commands frame by frame, queues the frame actions and runs
// them through its action function, and makes and frees the child instances
// its entries need (from the movie's pools). Its own placement lives in its
// parent's entry. One thread, the one that drives the movie; scripts it runs
// may re-enter it, and an instance that a script frees while it is running
// goes back to its pool only once the running code has left it.

#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "swf/SWFDisplayEntry.h"
#include "swf/SWFScriptVar.h"
#include "swf/SWFSpriteInstancePrototype.h"

class kuMaterial;
class kuSWF;
class kuSWFBitStream;
class kuSWFScriptObject;
class kuSWFScriptFunction_Script;
class kuSWFSprite;
struct swfSpriteCommand_t;

// A frame action waiting to run: a block inside the definition's commands, not copied.
struct swfQueuedAction_t {
	const byte* data = nullptr;
	int dataLength = 0;
};

class kuSWFSpriteInstance {
public:
	// Clips nest at most this deep; a placement deeper is refused, warned.
	static const int MAX_NESTING = 64;

	kuSWFSpriteInstance();
	~kuSWFSpriteInstance();
	kuSWFSpriteInstance(const kuSWFSpriteInstance&) = delete;
	kuSWFSpriteInstance& operator=(const kuSWFSpriteInstance&) = delete;

	// ---- lifecycle and the display list (SWF_SpriteInstance.cpp)

	// Binds a fresh instance, runs the definition's init actions and plays;
	// currentFrame stays 0 for the creator to run frame 1.
	void Init(kuSWFSprite* definition, kuSWFSpriteInstance* parentInstance, int entryDepth);
	// The new entry, or null when the depth is taken or the character would
	// nest without end (its definition is this instance's or an ancestor's, or
	// it would be deeper than MAX_NESTING). Valid until the next change of the list.
	swfDisplayEntry_t* AddDisplayEntry(int entryDepth, int characterID);
	swfDisplayEntry_t* FindDisplayEntry(int entryDepth);
	void RemoveDisplayEntry(int entryDepth);
	// Frees every entry and its instances; currentFrame becomes 0.
	void FreeDisplayList();
	// Depths are taken in 16 bits, as entries keep them.
	void SwapDepths(int depth1, int depth2);
	// The first child sprite (in depth order) of that name, case ignored.
	kuSWFSpriteInstance* FindChildSprite(const char* childName);
	// "/" starts at the root, ".." goes up; never null: an unknown step warns and gives this instance.
	kuSWFSpriteInstance* ResolveTarget(const char* path);

	// ---- timeline

	// One frame of the visible tree, children first; true when something below may still run.
	bool Run();
	// Runs onLoad, onEnterFrame and the queued actions, then the children's; the instance's visibility.
	bool RunActions();
	void RunTo(int targetFrame);
	void NextFrame();
	void PrevFrame();
	void Play();
	void Stop();
	void SetVisible(bool visible);
	// Something may have come for RunActions to do here: this instance and the ancestors that were quiet are not.
	void StirActions();
	bool IsVisible() const { return isVisible; }

	// One timeline command over its body (SWF_PlaceObject.cpp, DoAction here).
	void PlaceObject2(kuSWFBitStream& bitstream);
	void PlaceObject3(kuSWFBitStream& bitstream);
	void RemoveObject2(kuSWFBitStream& bitstream);
	void DoAction(kuSWFBitStream& bitstream);

	// ---- frames, by decimal number or label

	int FindFrame(const char* frame) const;
	bool FrameExists(const char* frame) const;
	bool IsBetweenFrames(const char* first, const char* last) const;
	// gotoAndPlay
	void PlayFrame(const kuSWFParmList& parms);
	void PlayFrame(const char* frame);
	void PlayFrame(int frame);
	// gotoAndStop
	void StopFrame(const kuSWFParmList& parms);
	void StopFrame(const char* frame);
	void StopFrame(int frame);

	// ---- transform and appearance, through the parent's entry

	float GetXPos() const;
	float GetYPos(bool overallPos = false) const;
	void SetXPos(float x);
	void SetYPos(float y);
	void SetPos(float x, float y);
	void SetRotation(float degrees);
	void SetScale(float x, float y);
	// 1.0 = 100 percent; a negative target leaves that axis.
	void SetMoveToScale(float x, float y);
	// One step of the scale animation; false when nothing changed.
	bool UpdateMoveToScale(float step);
	void SetAlpha(float alpha);
	// Null clears the override; a width or height of -1 takes the material's own.
	void SetMaterial(const kuMaterial* material, int width = -1, int height = -1);
	const kuMaterial* GetMaterial() const { return materialOverride; }

	// Measures of an entry matrix: the axis lengths in percent, and the rotation in degrees.
	static float GetXScale(const swfMatrix_t& matrix);
	static float GetYScale(const swfMatrix_t& matrix);
	static float GetRotation(const swfMatrix_t& matrix);
	// One axis to s percent, keeping its direction.
	static void SetXScale(swfMatrix_t& matrix, float s);
	static void SetYScale(swfMatrix_t& matrix, float s);

	kuSWFScriptObject* GetScriptObject() { return scriptObject; }
	kuSWF* GetMovie() const;
	// The display entry in the parent that holds this very instance, else null.
	swfDisplayEntry_t* FindOwnEntry() const;
	// The same for a property change: null for the main timeline, and null with a warning naming
	// `what` when the parent's entry is missing.
	swfDisplayEntry_t* OwnEntry(const char* what) const;

	// ---- pooling (the movie's allocator keeps objects constructed)

	// Tears down a live instance back to the fresh state, keeping its buffers
	// and, when nobody else holds them, its script object and action function.
	void Recycle();
	// Called by the movie when a script frees an instance that is running:
	// it is detached now and recycled when the running code leaves it.
	bool IsBusy() const { return busy > 0; }
	bool IsReleasePending() const { return releasePending; }
	void DetachForRelease();

	bool isPlaying = true;
	bool isVisible = true;
	bool childrenRunning = true;
	bool firstRun = false;
	// while firstRun: the script objects' OnLoadChanges when this one was last found without an onLoad
	bool onLoadAbsent = false;
	uint32_t onLoadAbsentAt = 0;
	// This instance and every one below it were last found with nothing for RunActions to do while the script
	// objects' OnLoadChanges stood at actionsQuietAt: no queued action, no onEnterFrame function, no onLoad to
	// come. A parent's RunActions passes such a child by; whatever could give one of them something to do stirs
	// it (StirActions).
	bool actionsQuiet = false;
	uint32_t actionsQuietAt = 0;
	uint16_t currentFrame = 0;
	uint16_t frameCount = 0;
	kuSWFSprite* sprite = nullptr;
	kuSWFSpriteInstance* parent = nullptr;
	int depth = 0;
	int itemIndex = 0;
	const kuMaterial* materialOverride = nullptr;
	uint16_t materialWidth = 0;
	uint16_t materialHeight = 0;
	float xOffset = 0.0f;
	float yOffset = 0.0f;
	float moveToXScale = 1.0f;
	float moveToYScale = 1.0f;
	int stereoDepth = 0;
	kuSWFScriptObject* scriptObject = nullptr;
	kuList<swfDisplayEntry_t, TAG_SWF> displayList;
	// The entries a backward goto took off the list: the target frame's placements take back those that stand at
	// the same depth with the same character, with their state, and the rest are freed once it is reached.
	kuList<swfDisplayEntry_t, TAG_SWF> rewoundList;
	// The entries at the rewound list's start that were placed again, left there rather than shifting the rest.
	int rewoundTaken = 0;
	kuStr name;
	// The record of the parent's script object that the placement's name went to, -1 when none is known: the
	// name is undefined through it when this instance goes, while it still holds the name.
	int nameRecord = -1;
	kuList<swfQueuedAction_t, TAG_SWF> actions;
	kuSWFScriptFunction_Script* actionScript = nullptr;
	kuSWFScriptVar onEnterFrame;

private:
	friend class kuSWFSpriteBusy;
	int busy = 0;                 // code of this instance on the stack
	bool releasePending = false;  // freed while busy

	// The script object has an onLoad, own or inherited; not looked for again while nothing could give it one.
	bool HasOnLoad();
	// Index of the entry at the depth by binary search, or -1.
	int FindEntryIndex(int entryDepth) const;
	// Index of the first entry at or past the depth by binary search: where an entry of the depth is or goes.
	int FindEntryPlace(int entryDepth) const;
	// The entry at the depth: the one at index when it is still there, else searched for; null when none.
	swfDisplayEntry_t* EntryAt(int index, int entryDepth);
	// AddDisplayEntry at the place FindEntryPlace gave for a free depth.
	swfDisplayEntry_t* AddDisplayEntryAt(int index, int entryDepth, int characterID);
	// The entry put into the list at index (its sorted place); valid until the next change of the list.
	swfDisplayEntry_t* InsertEntry(const swfDisplayEntry_t& fresh, int index);
	// A child instance of an entry back to the movie's pools.
	void FreeEntryInstances(swfDisplayEntry_t& entry);
	// The entries of the rewound list back to the movie's pools.
	void FreeRewoundList();
	// The script object's name property of a child, set or undefined, through the record a write before gave
	// (-1: none); the record written, or -1.
	int SetChildProperty(const char* childName, kuSWFScriptObject* value, int record);
	// The bodies of the two placement forms, read as far as a placement reads them (SWF_PlaceObject.cpp).
	static void ReadPlaceObject2(kuSWFBitStream& bitstream, swfPlacement_t& placement);
	static void ReadPlaceObject3(kuSWFBitStream& bitstream, swfPlacement_t& placement);
	// A placement command of the definition, its body read the first time and kept with it.
	void PlaceCommand(swfSpriteCommand_t& command);
	// One placement of either form; tagName begins its warnings.
	void Place(const swfPlacement_t& placement, const char* tagName);
	// The character part of a placement: the entry the fields go to, with its index, or null when a warning
	// ended the command or the character's scripts took the entry away.
	swfDisplayEntry_t* PlaceCharacter(const swfPlacement_t& placement, int& index, const char* tagName);
	// Runs one block through the action function on the script object.
	void CallActions(const byte* data, int length);
	// To the frame FindFrame gives for the text, when it is past 0; a positive number as FindFrame gives its digits.
	void RunToFrame(const char* frame);
	void RunToFrame(int frame);
	// Calls a function value with the script object as this and no arguments.
	void CallFunction(const kuSWFScriptVar& function);
	void Teardown(bool keepBuffers);
};

// Holds an instance while its code runs; the last holder to leave recycles an
// instance freed meanwhile. The holder must not use the instance once
// IsReleasePending says it was freed.
class kuSWFSpriteBusy {
public:
	explicit kuSWFSpriteBusy(kuSWFSpriteInstance* instance) : instance(instance) { instance->busy++; }
	~kuSWFSpriteBusy();
	kuSWFSpriteBusy(const kuSWFSpriteBusy&) = delete;
	kuSWFSpriteBusy& operator=(const kuSWFSpriteBusy&) = delete;

private:
	kuSWFSpriteInstance* instance;
};

#endif
