#ifndef SWF_SWF_H
#define SWF_SWF_H

// A UI movie: made by name with the sound world that plays its sounds; game
// code sets values and natives on its globals and root, activates it, draws
// it and feeds it events, and invokes its script functions by name. A movie
// that fails to load (frameRate 0) stays constructed and inert. One thread
// at a time (the one that drives the movie).

#include "kulib/Str.h"
#include "kulib/containers/BlockAlloc.h"
#include "kulib/containers/List.h"
#include "kulib/math/Vector.h"
#include "swf/SWFDictionary.h"
#include "swf/SWFScriptFunction.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFScriptVar.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"

class kuFile;
class kuMaterial;
class kuRenderSystem;
class kuSoundWorld;
class kuSWFShapeParser;
struct sysEvent_t;

// The drawing state handed down the display tree, copied for each child.
struct swfRenderState_t {
	swfMatrix_t matrix;  // character units to render pixels
	swfColorXform_t cxf;
	const kuMaterial* material = nullptr;  // replaces every fill below, when set
	int materialWidth = 0;                 // 0: not given
	int materialHeight = 0;
	int activeMasks = 0;  // masks in force; -2 / -1 while drawing a mask into / out of the stencil
	uint8_t blendMode = 0;
	float ratio = 0.0f;
	int stereoDepth = 0;
};

// A button token of texts and the art shown for it.
struct swfTooltipIcon_t {
	const char* key;
	const char* xbImage;
	const char* psImage;  // empty for the mouse
	int width;
	int height;
	int baseline;
};

// A button token found in a text being drawn, and the icon drawn for it.
struct swfTooltipIconFound_t {
	int startIndex = 0;  // byte offsets of the token in the string
	int endIndex = 0;
	const kuMaterial* material = nullptr;
	int16_t imageWidth = 0;  // pixels; 0 without a material
	int16_t imageHeight = 0;
	int baseline = 0;
};

class kuFont;

class kuSWF {
public:
	// The movie "swf/" + name + ".swf" (see Algorithms of the constructor in
	// SWF_Main.cpp). A name that could leave the game folder (".." in it, ':'
	// or a leading slash) is refused, warned: nothing is read or written for it.
	explicit kuSWF(const char* name, kuSoundWorld* soundWorld = nullptr);
	~kuSWF();
	kuSWF(const kuSWF&) = delete;
	kuSWF& operator=(const kuSWF&) = delete;

	const char* GetName() const { return name.c_str(); }
	// The movie's path, lowered, with slashes and the ".swf" extension.
	const char* GetFileName() const { return filename.c_str(); }
	// A movie whose frame rate is 0 is not loaded.
	bool IsLoaded() const { return frameRate != 0; }
	// Activating an inactive movie restarts its main timeline.
	void Activate(bool b);
	bool IsActive() const { return isActive; }
	// Loaded, active and inhibited by its script: whether controls go to the movie.
	bool InhibitControl();
	// Plays the sound shader on the channel of the sound world while active; -1 when inactive or without a world.
	int PlaySound(const char* sound, int channel = 0, bool blocking = false);
	// Stops the channel, active or not.
	void StopSound(int channel = 0);
	bool UseCircleForAccept() { return false; }
	// 2 on the PC; 0 while a game pad is in use or once after forceNonPCPlatform.
	int GetPlatform();
	// Calls the root's function of that name, if any.
	void Invoke(const char* functionName, const kuSWFParmList& parms);
	void Invoke(const char* functionName, const kuSWFParmList& parms, bool& functionExists);
	// The same with a caller-held cache of the function value.
	void Invoke(const char* functionName, const kuSWFParmList& parms, kuSWFScriptVar& scriptVar);

	// Advances an active movie's timeline by the time passed and draws it
	// through gui's 2D calls: the stage fitted to the height, black bars, the
	// cursor. Allocates nothing but the strings and lines of the edit texts drawn.
	void Render(kuRenderSystem* gui, int time = 0, bool isSplitscreen = false);
	// The frame's drawing calls these around all it draws, on the thread that draws movies. When
	// swf_printTexts has been given a new value, every text drawn between them is printed at the end:
	// its movie, its screen rectangle in pixels and the string it shows, then the screen's size.
	static void BeginFrameTexts();
	static void EndFrameTexts();
	// One system event (SWF_Events.cpp): true when a script handler took it. A
	// movie takes events only while loaded, active and, when it asks for that,
	// inhibiting control.
	bool HandleEvent(const sysEvent_t* event);
	// The script object hit at (x, y) in the units of the state's matrix, or null;
	// what is hit inside a sprite with mouse handlers reports that sprite.
	kuSWFScriptObject* HitTest(kuSWFSpriteInstance* spriteInstance, const swfRenderState_t& renderState, int x, int y,
	                           kuSWFScriptObject* parentObject);
	// The script object of the main timeline.
	kuSWFScriptObject& GetRootObject() { return *mainspriteInstance->GetScriptObject(); }
	// The movie's global object, which its scripts read.
	kuSWFScriptObject* GetGlobal() { return globals; }
	kuSWFSpriteInstance* GetMainSpriteInstance() { return mainspriteInstance; }
	kuSWFScriptObject* GetShortcutKeys() { return shortcutKeys; }
	kuSoundWorld* GetSoundWorld() { return soundWorld; }
	const kuList<swfTooltipIcon_t, TAG_SWF>& GetTooltipIcons() const { return tooltipIcons; }

	// ---- the instance pools: objects stay constructed for reuse

	// A fresh sprite instance; the caller calls its Init.
	kuSWFSpriteInstance* AllocSpriteInstance();
	// Recycles the instance; one whose code is running is detached now and recycled when that code leaves it.
	void FreeSpriteInstance(kuSWFSpriteInstance* instance);
	kuSWFTextInstance* AllocTextInstance();
	// A field whose script object is still held stays out of the pool until the holders let go.
	void FreeTextInstance(kuSWFTextInstance* instance);
	int SpriteInstancesInUse() const { return spriteInstanceAllocator.GetAllocCount(); }
	// What is left of the read's corner tests for filling shapes and glyphs.
	int64_t ClipWorkLeft() const { return clipWorkLeft; }
	// Script functions made over this movie's bytes, invalidated when it ends.
	kuSWFScriptFunction_Script* scriptFunctions = nullptr;

	// ---- drawing (SWF_Render.cpp)

	void RenderSprite(kuRenderSystem* gui, kuSWFSpriteInstance* spriteInstance, const swfRenderState_t& renderState,
	                  int time = 0, bool isSplitscreen = false);
	void RenderShape(kuRenderSystem* gui, const kuSWFShape* shape, const swfRenderState_t& renderState);
	void RenderMorphShape(kuRenderSystem* gui, const kuSWFShape* shape, const swfRenderState_t& renderState);
	// stencilMode -2 puts the mask into the stencil, -1 takes it out.
	void RenderMask(kuRenderSystem* gui, const swfDisplayEntry_t* mask, const swfRenderState_t& renderState,
	                const int stencilMode);
	uint64_t GLStateForRenderState(const swfRenderState_t& renderState);
	// One edit text (SWF_RenderText.cpp): the string, its lines, icons, subtitle steps and glyphs.
	void RenderEditText(kuRenderSystem* gui, kuSWFTextInstance* textInstance, const swfRenderState_t& renderState,
	                    int time = 0, bool isSplitscreen = false);
	// A w x h rectangle at (x, y) in the text's units through the matrix, in the current colour.
	void DrawEditCursor(kuRenderSystem* gui, float x, float y, float w, float h, const swfMatrix_t& matrix);
	// Fills tooltipIconsFound with the button tokens of the string, sorted by offset.
	void FindTooltipIcons(kuStr* text);
	// Valid while one text is drawn.
	kuList<swfTooltipIconFound_t, TAG_SWF> tooltipIconsFound;
	// Stage-pixel rectangles and corners scaled to virtual units, through renderSystem.
	void DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
	                    const kuMaterial* material);
	void DrawStretchPic(const kuVec4& topLeft, const kuVec4& topRight, const kuVec4& bottomRight,
	                    const kuVec4& bottomLeft, const kuMaterial* material);

	// Masks one sprite holds in force at once; more are ignored, warned.
	static constexpr int MAX_MASKS = 256;
	// Corner tests the shapes and glyphs of one movie may take to fill, 64 times a shape's own: without it a
	// font of thousands of glyphs, each a few bytes of curve that spend a shape's whole budget, would stall its
	// reader for minutes.
	static constexpr int64_t MAX_MOVIE_CLIP_WORK = int64_t(1) << 28;

	// ---- reading the container (SWF_Load.cpp)

	// Reads the container at the path through the file system. A file that
	// cannot be read or is refused warns and leaves the movie not loaded; a
	// damaged body loads in part. Writes the image atlas "generated/" + the
	// path with ".tga" for its extension. Once per movie, loading thread.
	bool LoadSWF(const char* path);
	// As LoadSWF over a container already in memory (borrowed for the call);
	// path names the atlas.
	bool LoadSWFFromMemory(const byte* data, int length, const char* path);
	// A zlib stream into output; the part of output the stream does not fill
	// is zeroed. True only when the whole stream ended inside output.
	static bool Inflate(const byte* input, int inputLength, byte* output, int outputLength);
	// "????" for codes without a name.
	static const char* GetTagName(swfTag_t tag);
	// The action's name without its prefix; "???" for End and codes without a name.
	static const char* GetActionName(swfAction_t action);

	// ---- the compiled cache (SWF_Binary.cpp)

	// Fills stage, main sprite and dictionary from the cache at the path (an
	// in-memory file through the file system). False, with the movie as it was,
	// when the cache is missing, empty, of another format or stale against
	// sourceTime (the container's time stamp, -1 when absent; any stamp is good
	// in production mode). False, warned, with the movie cleared as before a
	// parse, when the cache is damaged.
	bool LoadBinary(const char* filename, int64_t sourceTime);
	// The same over an open file; cacheName is for the warnings.
	bool LoadBinaryFromFile(kuFile* file, int64_t sourceTime, const char* cacheName);
	// Writes the movie's cache under fs_basepath: built in memory, written
	// beside the old cache and renamed over it only when every byte was
	// written. A path outside "generated/" or a failed write is warned and
	// leaves the old cache, or none.
	void WriteBinary(const char* filename);
	// The whole cache into the file; false when a write fell short.
	bool WriteBinaryToFile(kuFile* file) const;
	// A relative path inside "generated/" that cannot climb out of it.
	static bool IsGeneratedPath(const char* path);
	// Gives a parser of one shape or glyph what is left of the movie's budget of corner tests, up to a shape's
	// own, and returns what it gave; SpendClipWork takes what the parser used from the budget.
	int64_t GrantClipWork(kuSWFShapeParser& parser);
	void SpendClipWork(const kuSWFShapeParser& parser, int64_t granted);
	// Empty main sprite, empty dictionary, no stage: the state a parse starts from.
	void ClearForParse();

	// ---- dictionaries kept for the next movie of the same file (SWF_Load.cpp)

	// While on, a loaded movie that is deleted keeps what it read (the stage, the main timeline and the
	// dictionary: shapes, sprites, fonts, texts and images) for the next movie made of the same file, which
	// then builds only its instances: the globals, the main timeline's first frame with its display lists and
	// script objects, as a fresh load of the file gives them. For fuzz targets and tests that make one movie
	// again and again. The file counts as unchanged while its and its cache's time stamps, swf_loadBinary and
	// com_productionMode are; the caller keeps the declarations and fonts up while it keeps dictionaries.
	// Off by default; turning it off frees what is kept. Main thread.
	static void KeepDictionaries(bool keep);
	static bool KeepsDictionaries();

	// ---- glyph outlines kept for later fonts (SWF_Text.cpp)

	// While on, the triangles cut from each font glyph's outline are kept by the outline's bytes, and a glyph of
	// any later font whose outline has the same bytes takes them instead of cutting it again, with the warnings
	// its reading gave, shown again, and the corner tests its cutting spent, spent again; it is taken only where
	// it is granted at least the work it was cut with, and one whose cutting ran out is cut each time. For fuzz
	// targets and tests that read many movies sharing glyphs. What is kept stays under MAX_KEPT_GLYPH_BYTES (all
	// of it goes when a new one would pass it). Off by default; turning it off frees what is kept. Main thread.
	static void KeepGlyphs(bool keep);
	static const int MAX_KEPT_GLYPH_BYTES = 16 << 20;

	// For one movie used by many owners in turn (a fuzz target keeps one a process): KeepStart, called as the
	// movie is made, records the state construction leaves, and Rewind brings the movie back to it without
	// reading the file or running its first frame again: the display list freed, the globals, the main
	// timeline's object and the shortcut keys with the records the first frame's scripts left them, the
	// functions made since let go of, the movie inactive. What those records point to is not restored: an
	// object they share that an owner changed stays changed, and the owner checks for that.
	void KeepStart();
	void Rewind();
	bool KeepsStart() const { return keptStart != nullptr; }

	// ---- the dictionary (SWF_Dictionary.cpp)

	// The new slot of a character, with an empty payload of its type; null (warned) for a duplicate.
	kuSWFDictionaryEntry* AddDictionaryEntry(int characterID, swfDictType_t type);
	// The slot when it has that type; null, warned, otherwise.
	kuSWFDictionaryEntry* FindDictionaryEntry(int characterID, swfDictType_t type);
	// Any slot below the count, an empty one too; null, warned, past it. In line: the drawing walk asks once a
	// display entry every frame.
	kuSWFDictionaryEntry* FindDictionaryEntry(int characterID) {
		return characterID >= 0 && characterID < dictionary.Num() ? dictionary.Ptr() + characterID
		                                                          : MissingDictionaryEntry(characterID);
	}
	// Warns of an id past the dictionary; null.
	kuSWFDictionaryEntry* MissingDictionaryEntry(int characterID);

	// ---- definition tags, each over its own tag body
	void DefineSprite(kuSWFBitStream& bitstream);
	void FileAttributes(kuSWFBitStream& bitstream);
	void Metadata(kuSWFBitStream& bitstream);
	void SetBackgroundColor(kuSWFBitStream& bitstream);
	void DefineSound(kuSWFBitStream& bitstream);

	// ---- shapes (SWF_ShapeParser.cpp) and texts (SWF_Text.cpp)
	void DefineShape(kuSWFBitStream& bitstream);
	void DefineShape2(kuSWFBitStream& bitstream);
	void DefineShape3(kuSWFBitStream& bitstream);
	void DefineShape4(kuSWFBitStream& bitstream);
	void DefineMorphShape(kuSWFBitStream& bitstream);
	void DefineFont2(kuSWFBitStream& bitstream);
	void DefineFont3(kuSWFBitStream& bitstream);
	void DefineText(kuSWFBitStream& bitstream);
	void DefineText2(kuSWFBitStream& bitstream);
	void DefineTextX(kuSWFBitStream& bitstream, bool rgba);
	void DefineEditText(kuSWFBitStream& bitstream);

	// ---- bitmaps and the atlas (SWF_Image.cpp)
	void JPEGTables(kuSWFBitStream& bitstream);
	void DefineBits(kuSWFBitStream& bitstream);
	void DefineBitsJPEG2(kuSWFBitStream& bitstream);
	void DefineBitsJPEG3(kuSWFBitStream& bitstream);
	void DefineBitsLossless(kuSWFBitStream& bitstream);
	void DefineBitsLossless2(kuSWFBitStream& bitstream);
	// Defines an image character from RGBA pixels, which the caller keeps.
	void LoadImage(int characterID, const byte* imageData, int width, int height);
	// Packs every queued image, fills in their entries and writes the atlas.
	void WriteSwfImageAtlas(const char* filename);

	// 4x4 blocks left in the atlas for more images; an image that would take
	// more is left out, warned, before it is decoded.
	int64_t AtlasBlocksLeft() const { return ATLAS_BLOCKS * ATLAS_BLOCKS - queuedBlocks; }
	bool ImageFitsAtlas(int characterID, int width, int height);
	// 4x4 blocks that hold n pixels and at least one border pixel on each side.
	static int BlocksFor(int n);

	// Once per kind of tag that the player skips (buttons, sounds, video, PlaceObject).
	void WarnUnsupported(swfTag_t tag);

	// A decoder of baseline JPEG from memory that keeps the tables it was given.
	class kuDecompressJPEG;

	// Longest side of an image: with its border it fills the atlas's 1024 blocks.
	static const int MAX_IMAGE_SIDE = 4094;
	// Blocks on a side of the atlas.
	static const int ATLAS_BLOCKS = 1024;
	// A compressed body inflates to at most this, and at most 256 times its compressed size.
	static const uint32_t MAX_INFLATED_BODY = 64u << 20;

	kuStr filename;
	int64_t timestamp = -1;  // of the source, -1 when absent
	float frameWidth = 0.0f;
	float frameHeight = 0.0f;
	uint16_t frameRate = 0;  // 8.8 frames a second as stored
	float renderBorder = 0.0f;
	float stageScale = 1.0f;
	kuVec2 scaleToVirtual = kuVec2(1.0f, 1.0f);
	// While Render draws the display tree: the object in focus, looked up for the first text and again after a
	// script ran, where every text looked it up.
	struct {
		bool drawing = false;
		bool known = false;
		const kuSWFScriptObject* object = nullptr;
	} frameFocus;
	// The text RenderEditText lays out, kept for its room: most fields' texts outgrow a string's own buffer, and
	// each drawing of one made and freed a block. Busy while a drawing uses it.
	kuStr drawnText;
	bool drawnTextBusy = false;
	int lastRenderTime = 0;
	bool isActive = false;
	bool inhibitControl = false;
	bool useInhibitControl = true;
	bool mouseEnabled = false;
	bool useMouse = true;
	bool blackbars = false;
	bool crop = false;
	bool paused = false;
	bool hasHitObject = false;
	bool forceNonPCPlatform = false;  // one-shot: the next platform query answers 0
	int random = 0;                   // seed of the movie's generator
	kuSWFScriptObject* mouseObject = nullptr;
	kuSWFScriptObject* hoverObject = nullptr;
	kuSWFSprite* mainsprite = nullptr;
	kuSWFSpriteInstance* mainspriteInstance = nullptr;
	kuSWFScriptObject* globals = nullptr;
	kuSWFScriptObject* shortcutKeys = nullptr;
	// The key names shortcutKeys.clear writes, made at its first call and shared by every one after it: the menus
	// clear the table on each update of their commands.
	kuList<kuSWFScriptVar, TAG_SWF> shortcutKeyNames;
	kuSoundWorld* soundWorld = nullptr;  // not owned
	const kuMaterial* atlasMaterial = nullptr;

	// Shared by all movies, in stage units; -1 until known.
	static int mouseX;
	static int mouseY;
	static bool isMouseInClientArea;
	// The time every movie plays and seeds by, in milliseconds: the wall clock unless a caller that must play
	// the same frames however fast it runs sets its own.
	static int (*clock)();

	// ---- natives of the global object (SWF_Main.cpp)

#define SWF_NATIVE_FUNCTION(function)                                                            \
	class kuSWFScriptFunction_##function : public kuSWFScriptFunction_Nested<kuSWF> {            \
	public:                                                                                      \
		kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override; \
	};                                                                                           \
	kuSWFScriptFunction_##function scriptFunction_##function;

	SWF_NATIVE_FUNCTION(shortcutKeys_clear)
	SWF_NATIVE_FUNCTION(deactivate)
	SWF_NATIVE_FUNCTION(inhibitControl)
	SWF_NATIVE_FUNCTION(useInhibit)
	SWF_NATIVE_FUNCTION(precacheSound)
	SWF_NATIVE_FUNCTION(playSound)
	SWF_NATIVE_FUNCTION(stopSounds)
	SWF_NATIVE_FUNCTION(getPlatform)
	SWF_NATIVE_FUNCTION(getTruePlatform)
	SWF_NATIVE_FUNCTION(getLocalString)
	SWF_NATIVE_FUNCTION(swapPADBButtons)
	SWF_NATIVE_FUNCTION(getCVarInteger)
	SWF_NATIVE_FUNCTION(setCVarInteger)
	SWF_NATIVE_FUNCTION(strReplace)
	SWF_NATIVE_FUNCTION(acos)
	SWF_NATIVE_FUNCTION(cos)
	SWF_NATIVE_FUNCTION(sin)
	SWF_NATIVE_FUNCTION(round)
	SWF_NATIVE_FUNCTION(pow)
	SWF_NATIVE_FUNCTION(sqrt)
	SWF_NATIVE_FUNCTION(abs)
	SWF_NATIVE_FUNCTION(rand)
	SWF_NATIVE_FUNCTION(floor)
	SWF_NATIVE_FUNCTION(ceil)
	SWF_NATIVE_FUNCTION(toUpper)
#undef SWF_NATIVE_FUNCTION

	// Read-only: reading asks getPlatform (with its side effect).
	class kuSWFScriptNativeVar_platform : public kuSWFScriptNativeVariable_Nested<kuSWFScriptFunction_getPlatform> {
	public:
		bool IsReadOnly() override { return true; }
		void Set(kuSWFScriptObject* object, const kuSWFScriptVar& value) override {}
		kuSWFScriptVar Get(kuSWFScriptObject* object) override;
	};
	class kuSWFScriptNativeVar_blackbars : public kuSWFScriptNativeVariable_Nested<kuSWF> {
	public:
		void Set(kuSWFScriptObject* object, const kuSWFScriptVar& value) override;
		kuSWFScriptVar Get(kuSWFScriptObject* object) override;
	};
	class kuSWFScriptNativeVar_crop : public kuSWFScriptNativeVariable_Nested<kuSWF> {
	public:
		void Set(kuSWFScriptObject* object, const kuSWFScriptVar& value) override;
		kuSWFScriptVar Get(kuSWFScriptObject* object) override;
	};
	kuSWFScriptNativeVar_platform swfScriptVar_platform;
	kuSWFScriptNativeVar_blackbars swfScriptVar_blackbars;
	kuSWFScriptNativeVar_crop swfScriptVar_crop;

	// "Object": calling it does nothing; its prototype is the object it holds.
	class kuSWFScriptFunction_Object : public kuSWFScriptFunction {
	public:
		kuSWFScriptFunction_Object() { object.SetNoAutoDelete(true); }
		kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
			return kuSWFScriptVar();
		}
		void AddRef() override {}
		void Release() override {}
		kuSWFScriptObject* GetPrototype() override { return &object; }
		void SetPrototype(kuSWFScriptObject* prototype) override {}

	private:
		kuSWFScriptObject object;
	};
	kuSWFScriptFunction_Object scriptFunction_Object;

	kuList<kuSWFDictionaryEntry, TAG_SWF> dictionary;
	kuList<swfTooltipIcon_t, TAG_SWF> tooltipIcons;
	const kuMaterial* guiSolid = nullptr;
	const kuMaterial* guiCursor_arrow = nullptr;
	const kuMaterial* guiCursor_hand = nullptr;
	const kuMaterial* white = nullptr;
	kuList<swfPackImage_t, TAG_SWF> packImages;
	kuDecompressJPEG* jpeg = nullptr;

private:
	kuStr name;
	float renderWidth = 0.0f;  // of the last Render, for the screen-edge anchors
	float renderHeight = 0.0f;
	// The walk of one sprite's display list, masks in force on the stack.
	void RenderDisplayList(kuRenderSystem* gui, kuSWFSpriteInstance* spriteInstance,
	                       const swfRenderState_t& renderState, int time, bool isSplitscreen);
	// Moves a child named "_..." to the screen edge its name says.
	void AnchorChild(kuSWFSpriteInstance* parent, kuSWFSpriteInstance* child, const swfDisplayEntry_t& entry,
	                 const swfRenderState_t& incoming, swfRenderState_t& childState) const;
	int warnedKinds = 0;
	// What is left of the parse's budget of corner tests for filling shapes and glyphs, warned once when spent.
	int64_t clipWorkLeft = MAX_MOVIE_CLIP_WORK;
	bool warnedClipWork = false;
	int64_t queuedBlocks = 0;  // of the images waiting for the atlas
	kuBlockAlloc<kuSWFSpriteInstance, 16, TAG_BLOCKALLOC> spriteInstanceAllocator;
	kuBlockAlloc<kuSWFTextInstance, 16, TAG_BLOCKALLOC> textInstanceAllocator;
	// Freed fields whose script objects are still held: kept out of the pool until they are let go.
	kuList<kuSWFTextInstance*, TAG_SWF> heldTextInstances;

	void Build();
	struct swfKeptStart_t;
	swfKeptStart_t* keptStart = nullptr;
	void FreeKeptStart();
	// Takes what a deleted movie of this file kept, when it was read under the same time stamps and settings.
	bool TakeKeptDictionary();
	// Hands the stage, main timeline and dictionary to the store of kept dictionaries; the movie is left with none.
	void KeepDictionary();
	int64_t keepCacheTime = -1;  // the cache's time stamp when this movie was read, for the store
	int keepLoadBinary = 0;      // swf_loadBinary then
	int keepProductionMode = 0;  // com_productionMode then
	// A glyph's advance at the scale, with the stroke's spacer while the text has a stroke.
	float GlyphAdvance(const kuFont* font, const kuSWFTextInstance* t, float scale, uint32_t c) const;
	// The parts of HandleEvent.
	bool HandleMouseButton(const sysEvent_t* event);
	bool HandleKey(const sysEvent_t* event);
	bool HandleMouseMove(const sysEvent_t* event);
	// A counted reference in mouseObject or hoverObject replaced, the old one released.
	static void SetHeldObject(kuSWFScriptObject*& slot, kuSWFScriptObject* object);
	// Everything the movie holds back to its owners; safe on a movie built in part. With keepDictionary, what it
	// read goes to the store of kept dictionaries once its instances are gone.
	void FreeAll(bool keepDictionary = false);
	// A material by name, made by default when missing; null before the declarations exist.
	static const kuMaterial* FindMaterial(const char* materialName);
};

#endif
