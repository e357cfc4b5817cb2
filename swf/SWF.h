#ifndef SWF_SWF_H
#define SWF_SWF_H

// A UI movie as the engine core uses it: made from its name, activated,
// drawn and fed events; its root object names its sprites and text fields.
// Least form: the constructor does not read the movie yet, so every movie is
// not loaded and stays inert: it draws nothing, takes no event and names no
// sprite or text. LoadSWF reads a container into the dictionary (shapes,
// fonts and texts tessellated), timelines and image atlas (SWF_Load.cpp,
// SWF_Image.cpp); nothing plays them yet.

#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "swf/SWFDictionary.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFScriptVar.h"

class kuMaterial;
class kuRenderSystem;
class kuSoundWorld;
struct sysEvent_t;

class kuSWFSpriteInstance {
public:
	// The instance name its parent gave it; the main sprite has no parent.
	kuStr name;
	kuSWFSpriteInstance* parent = nullptr;

	void SetVisible(bool visible) { isVisible = visible; }
	bool IsVisible() const { return isVisible; }
	// -1 takes the material's own size.
	void SetMaterial(const kuMaterial* material, int width = -1, int height = -1) { materialOverride = material; }
	const kuMaterial* GetMaterial() const { return materialOverride; }

private:
	bool isVisible = true;
	const kuMaterial* materialOverride = nullptr;
};

class kuSWFTextInstance {
public:
	// A "#str_" key is shown as its localised text.
	void SetText(const char* s) { text = s; }
	const kuStr& GetText() const { return text; }
	void SetStrokeInfo(bool use, float scale = 0.75f, float weight = 1.75f) {
		useStroke = use;
		strokeScale = scale;
		strokeWeight = weight;
	}

	kuStr text;
	bool useStroke = false;
	float strokeScale = 0.75f;
	float strokeWeight = 1.75f;
};

class kuSWF {
public:
	// The movie of that name, "swf/" + name + ".swf"; the engine core passes no sound world.
	explicit kuSWF(const char* name, kuSoundWorld* soundWorld = nullptr);
	~kuSWF();
	kuSWF(const kuSWF&) = delete;
	kuSWF& operator=(const kuSWF&) = delete;

	const char* GetName() const { return name.c_str(); }
	// "swf/" + name + ".swf".
	const char* GetFileName() const { return filename.c_str(); }
	// A movie whose frame rate is 0 is not loaded.
	bool IsLoaded() const { return frameRate != 0; }
	// Activating an inactive movie restarts its main timeline.
	void Activate(bool b) { isActive = b; }
	bool IsActive() const { return isActive; }
	// Draws an active movie through the render system's 2D calls.
	void Render(kuRenderSystem* renderSystem, int time = 0, bool isSplitscreen = false) {}
	bool HandleEvent(const sysEvent_t* event) { return false; }
	kuSWFScriptObject& GetRootObject() { return root; }
	// The movie's global object, which its scripts read.
	kuSWFScriptObject* GetGlobal() { return &globals; }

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

	// ---- the dictionary (SWF_Dictionary.cpp)

	// The new slot of a character, with an empty payload of its type; null (warned) for a duplicate.
	kuSWFDictionaryEntry* AddDictionaryEntry(int characterID, swfDictType_t type);
	// The slot when it has that type; null, warned, otherwise.
	kuSWFDictionaryEntry* FindDictionaryEntry(int characterID, swfDictType_t type);
	// Any slot below the count, an empty one too; null, warned, past it.
	kuSWFDictionaryEntry* FindDictionaryEntry(int characterID);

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
	float frameWidth = 0.0f;
	float frameHeight = 0.0f;
	uint16_t frameRate = 0;  // 8.8 frames a second as stored
	kuSWFSprite* mainsprite = nullptr;
	kuList<kuSWFDictionaryEntry, TAG_SWF> dictionary;
	kuList<swfPackImage_t, TAG_SWF> packImages;
	kuDecompressJPEG* jpeg = nullptr;

private:
	kuStr name;
	bool isActive = false;
	int warnedKinds = 0;
	int64_t queuedBlocks = 0;  // of the images waiting for the atlas
	kuSWFScriptObject root;
	kuSWFScriptObject globals;
};

#endif
