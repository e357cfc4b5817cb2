#ifndef SWF_SWFDICTIONARY_H
#define SWF_SWFDICTIONARY_H

// What a movie keeps of its container: the character dictionary, indexed
// directly by character identifier, and each timeline as frames of commands.
// Every list has granularity 16 and tag TAG_SWF. Filled once by the loader;
// sprite instances only read it afterwards.

#include <cstdint>

#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "kulib/containers/RectAllocator.h"
#include "swf/SWFBitStream.h"
#include "swf/SWFDisplayEntry.h"

class kuFile;
class kuMaterial;
class kuSWF;
class kuSWFShape;
class kuSWFFont;
class kuSWFText;
class kuSWFEditText;

// Tag codes of the container.
// Any 10-bit code can come from a file, so the type holds every int.
enum swfTag_t : int {
	Tag_End = 0,
	Tag_ShowFrame = 1,
	Tag_DefineShape = 2,
	Tag_PlaceObject = 4,
	Tag_RemoveObject = 5,
	Tag_DefineBits = 6,
	Tag_DefineButton = 7,
	Tag_JPEGTables = 8,
	Tag_SetBackgroundColor = 9,
	Tag_DefineFont = 10,
	Tag_DefineText = 11,
	Tag_DoAction = 12,
	Tag_DefineFontInfo = 13,
	Tag_DefineSound = 14,
	Tag_StartSound = 15,
	Tag_DefineButtonSound = 17,
	Tag_SoundStreamHead = 18,
	Tag_SoundStreamBlock = 19,
	Tag_DefineBitsLossless = 20,
	Tag_DefineBitsJPEG2 = 21,
	Tag_DefineShape2 = 22,
	Tag_DefineButtonCxform = 23,
	Tag_Protect = 24,
	Tag_PlaceObject2 = 26,
	Tag_RemoveObject2 = 28,
	Tag_DefineShape3 = 32,
	Tag_DefineText2 = 33,
	Tag_DefineButton2 = 34,
	Tag_DefineBitsJPEG3 = 35,
	Tag_DefineBitsLossless2 = 36,
	Tag_DefineEditText = 37,
	Tag_DefineSprite = 39,
	Tag_FrameLabel = 43,
	Tag_SoundStreamHead2 = 45,
	Tag_DefineMorphShape = 46,
	Tag_DefineFont2 = 48,
	Tag_ExportAssets = 56,
	Tag_ImportAssets = 57,
	Tag_EnableDebugger = 58,
	Tag_DoInitAction = 59,
	Tag_DefineVideoStream = 60,
	Tag_VideoFrame = 61,
	Tag_DefineFontInfo2 = 62,
	Tag_EnableDebugger2 = 64,
	Tag_ScriptLimits = 65,
	Tag_SetTabIndex = 66,
	Tag_FileAttributes = 69,
	Tag_PlaceObject3 = 70,
	Tag_ImportAssets2 = 71,
	Tag_DefineFontAlignZones = 73,
	Tag_CSMTextSettings = 74,
	Tag_DefineFont3 = 75,
	Tag_SymbolClass = 76,
	Tag_Metadata = 77,
	Tag_DefineScalingGrid = 78,
	Tag_DoABC = 82,
	Tag_DefineShape4 = 83,
	Tag_DefineMorphShape2 = 84,
	Tag_DefineSceneAndFrameLabelData = 86,
	Tag_DefineBinaryData = 87,
	Tag_DefineFontName = 88,
	Tag_StartSound2 = 89
};

enum swfDictType_t : int {
	SWF_DICT_NULL = 0,  // empty slot
	SWF_DICT_IMAGE = 1,
	SWF_DICT_SHAPE = 2,
	SWF_DICT_MORPH = 3,
	SWF_DICT_SPRITE = 4,
	SWF_DICT_FONT = 5,
	SWF_DICT_TEXT = 6,
	SWF_DICT_EDITTEXT = 7
};

struct swfFrameLabel_t {
	kuStr frameLabel;
	uint32_t frameNum = 0;  // 1-based
};

// A timeline command: the tag and an owned copy of its body, and for a placement the body as read the first
// time the command ran.
struct swfSpriteCommand_t {
	swfTag_t tag = Tag_End;
	kuSWFBitStream stream;
	bool placementRead = false;
	swfPlacement_t placement;
};

// One timeline: the main movie's or a DefineSprite's.
class kuSWFSprite {
public:
	explicit kuSWFSprite(kuSWF* owner) : swf(owner) {}
	~kuSWFSprite();
	kuSWFSprite(const kuSWFSprite&) = delete;
	kuSWFSprite& operator=(const kuSWFSprite&) = delete;

	// The tag loop of this timeline: the frame count, then tags up to End or
	// the end of the stream. Definition tags go to the movie's handlers only
	// with parseDictionary (the main timeline); a sprite skips them.
	void Load(kuSWFBitStream& bitstream, bool parseDictionary);

	uint16_t GetFrameCount() const { return frameCount; }

	// One sprite record of the compiled cache at the file's position, into a
	// fresh sprite. False, with the sprite left in part, when the record does
	// not hold together or the file ends inside it (the caller clears it).
	bool Read(kuFile* file);
	// One sprite record at the file's position; false when a write fell short.
	bool Write(kuFile* file) const;
	// Back to a fresh sprite: no frames, labels, commands or command bytes.
	void Clear();

	kuSWF* swf;
	// Frames recorded: every ShowFrame makes one, whatever the header's count said.
	uint16_t frameCount = 0;
	// frameCount + 1 entries: frame f (from 1) plays commands frameOffsets[f - 1] up to frameOffsets[f].
	kuList<uint32_t, TAG_SWF> frameOffsets;
	kuList<swfFrameLabel_t, TAG_SWF> frameLabels;
	kuList<swfSpriteCommand_t, TAG_SWF> commands;
	kuList<kuSWFBitStream, TAG_SWF> doInitActions;
	// All command bodies of a sprite restored from the compiled cache; null when read from the container.
	byte* commandBuffer = nullptr;
};

// One character. Owns its payload; the material belongs to the declaration manager.
class kuSWFDictionaryEntry {
public:
	kuSWFDictionaryEntry() = default;
	~kuSWFDictionaryEntry();
	kuSWFDictionaryEntry(const kuSWFDictionaryEntry&) = delete;
	// Moving takes the type and the payload and leaves the source an empty
	// slot; the image fields are copied.
	kuSWFDictionaryEntry& operator=(kuSWFDictionaryEntry&& other) noexcept;
	kuSWFDictionaryEntry& operator=(const kuSWFDictionaryEntry& other) = delete;
	void FreePayload();

	swfDictType_t type = SWF_DICT_NULL;
	const kuMaterial* material = nullptr;
	kuSWFShape* shape = nullptr;
	kuSWFSprite* sprite = nullptr;
	kuSWFFont* font = nullptr;
	kuSWFText* text = nullptr;
	kuSWFEditText* edittext = nullptr;
	kuVec2i imageSize = kuVec2i(0, 0);
	kuVec2i imageAtlasOffset = kuVec2i(0, 0);
	kuVec4 channelScale = kuVec4(1.0f, 1.0f, 1.0f, 1.0f);
};

// An image waiting for the atlas.
struct swfPackImage_t {
	int characterId = 0;
	kuVec2i pixelSize = kuVec2i(0, 0);
	byte* pixels = nullptr;             // RGBA, TAG_SWF; freed when the atlas is written
	kuVec2i blockSize = kuVec2i(0, 0);  // 4x4 blocks holding the image and a border pixel on each side
};

#endif
