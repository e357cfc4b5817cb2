/*
 * Loads the picture data at start-up and hands out wall columns while drawing. The texture
 * directories become definitions plus, for each column, either a patch lump with an offset or a
 * place in a composite picture. R_GenerateLookup only sizes the composites; R_GetColumn has one
 * built when a column of it is first wanted, and again after the memory was reclaimed. Counts and
 * offsets read from the data are checked against the lump's length before use. Flats and sprites
 * are numbered from their first lump, so name lookups and precaching depend on R_InitData having
 * run.
 */
#include "classic/r_data.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/i_system.h"
#include "classic/p_mobj.h"
#include "classic/v_video.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"
#include "kulib/Str.h"

namespace {

// Through the instance's allocation hook, as every classic allocation goes.
void* ZoneAlloc(int size, int tag, void* owner) {
	return VorkLib::Z_Malloc ? VorkLib::Z_Malloc(size, tag, owner) : Z_Malloc(size, tag, owner);
}

const int TEXTURE_RECORD = 22;  // bytes before a record's placements
const int PLACEMENT = 10;

// What a damaged texture's column reads as: nothing drawn that was not in the data.
byte blankColumn[32768];

template <class T>
T* StaticArray(int64_t count) {
	// The allocator takes an int size, so the product is tested in 64 bits first. The memory is
	// zeroed, which other code here relies on: a column that no patch covers keeps lump 0, and a
	// sprite with a short lump keeps size 0.
	if (count < 0 || count * (int64_t)sizeof(T) > INT32_MAX) {
		I_Error("R_InitData: %lld entries refused", (long long)count);
	}
	void* p = ZoneAlloc((int)(count * sizeof(T)), ZTAG_STATIC, nullptr);
	memset(p, 0, count * sizeof(T));
	return (T*)p;
}

// A lump with its length, so that offsets found inside it can be checked.
struct lumpView_t {
	const byte* data;
	int size;
};

// The data is cached with a purgable tag: use it before anything else is allocated or loaded.
lumpView_t CachePatch(int lump) {
	lumpView_t view;
	view.data = (const byte*)W_CacheLumpNum(lump, ZTAG_CACHE);
	view.size = W_LumpLength(lump);
	return view;
}

// A lump too short for a header counts as 0 wide, so the column loops skip it.
int PatchWidth(const lumpView_t& patch) {
	return patch.size >= PATCH_HEADER ? V_ReadShort(patch.data) : 0;
}

// The offset of a patch's column inside its lump, or -1 when the table or the offset lies outside it.
int PatchColumnOffset(const lumpView_t& patch, int column) {
	// The table of 4-byte column offsets follows the header: column 2 has its entry at
	// PATCH_HEADER + 8, and all 4 bytes must lie inside the lump.
	const int64_t entry = PATCH_HEADER + (int64_t)column * 4;
	if (column < 0 || entry + 4 > patch.size) {
		return -1;
	}
	const int32_t offset = V_ReadLong(patch.data + entry);
	return offset >= 0 && offset < patch.size ? offset : -1;
}

// A private copy of a lump: a cached one keeps its purgable tag and could vanish under later allocations.
const byte* ReadWhole(int lump) {
	// The caller frees the copy with Z_Free. An empty lump still gets one byte, so there is a
	// block to free.
	const int size = W_LumpLength(lump);
	byte* data = (byte*)ZoneAlloc(size > 0 ? size : 1, ZTAG_STATIC, nullptr);
	W_ReadLump(lump, data);
	return data;
}

// A texture directory lump and the count it claims, checked against its length.
struct directory_t {
	// The defaults stand for an absent directory: no entries, and null data that needs no freeing.
	const byte* data = nullptr;
	int size = 0;
	int count = 0;
};

directory_t ReadDirectory(int lump) {
	directory_t dir;
	dir.size = W_LumpLength(lump);
	dir.data = ReadWhole(lump);
	if (dir.size < 4) {
		I_Error("R_InitTextures: bad texture directory");
	}
	dir.count = V_ReadLong(dir.data);
	// The lump opens with the count, followed by one 4-byte offset per texture: a count of 3 needs
	// at least 16 bytes. The product is taken in 64 bits so that a huge count cannot wrap and
	// pass.
	if (dir.count < 0 || 4 + (int64_t)dir.count * 4 > dir.size) {
		I_Error("R_InitTextures: bad texture directory");
	}
	return dir;
}

}  // namespace

void R_InitTextures() {
	// 1. the patch names as lump numbers, -1 for missing ones
	const int namesLump = W_GetNumForName("PNAMES");
	const int namesSize = W_LumpLength(namesLump);
	const byte* names = ReadWhole(namesLump);
	// The names lump holds a 4-byte count and then 8 bytes per name. A lump of 20 bytes that
	// claims 5 names is cut to (20 - 4) / 8 = 2.
	int numPatches = namesSize >= 4 ? V_ReadLong(names) : 0;
	if (numPatches < 0) {
		numPatches = 0;
	}
	if (numPatches > (namesSize - 4) / 8) {
		numPatches = (namesSize - 4) / 8;  // names past the lump's end are missing
	}
	int* patchLookup = (int*)ZoneAlloc((numPatches > 0 ? numPatches : 1) * (int)sizeof(int), ZTAG_STATIC, nullptr);
	for (int i = 0; i < numPatches; i++) {
		// A name of full length is stored without a terminator, so the copy adds one.
		char name[9];
		memcpy(name, names + 4 + i * 8, 8);
		name[8] = 0;
		patchLookup[i] = W_CheckNumForName(name);
	}
	Z_Free((void*)names);

	// On a later call the textures are already there; the block is skipped and just the
	// translation table is made anew.
	if (g->textureCount == 0) {
		// 3. the directories
		directory_t dir1 = ReadDirectory(W_GetNumForName("TEXTURE1"));
		directory_t dir2;
		if (W_CheckNumForName("TEXTURE2") != -1) {
			dir2 = ReadDirectory(W_GetNumForName("TEXTURE2"));
		}
		const int64_t count = (int64_t)dir1.count + dir2.count;
		// Keeps the int count far from overflow in the sizes computed below.
		if (count > INT32_MAX / 8) {
			I_Error("R_InitTextures: bad texture directory");
		}
		const int n = (int)count;
		g->textureDefs = StaticArray<texture_t*>(n);
		g->textureColumnLump = StaticArray<int16_t*>(n);
		g->textureColumnOffset = StaticArray<uint16_t*>(n);
		g->textureComposite = StaticArray<byte*>(n);
		g->textureCompositeSize = StaticArray<int>(n);
		g->textureWidthMask = StaticArray<int>(n);
		g->textureHeight = StaticArray<fixed16_t>(n);

		// 4. progress
		const int spriteStart = W_CheckNumForName("S_START");
		const int spriteEnd = W_CheckNumForName("S_END");
		// One dot for every 64 sprites and every 64 textures, rounded up: 125 textures give (125 +
		// 63) / 64 = 2, printed at 0 and 64.
		const int k = ((spriteEnd - 1 - spriteStart) + 63) / 64 + (n + 63) / 64;
		I_Printf("[");
		for (int i = 0; i < k; i++) {
			I_Printf(" ");
		}
		I_Printf("         ]");
		// k blanks, nine more and the bracket make k + 10 characters; stepping back over them puts
		// the first dot right after the opening bracket.
		for (int i = 0; i < k + 10; i++) {
			I_Printf("\x8");
		}

		// 5. the records
		const directory_t* dir = &dir1;
		for (int i = 0; i < n; i++) {
			if (!(i & 63)) {
				I_Printf(".");
			}
			// Texture numbers run on through both directories, while offsets are looked up by
			// position in each: with 100 entries in the first, texture 103 is entry 3 of the
			// second.
			const int index = i < dir1.count ? i : i - dir1.count;
			if (i == dir1.count) {
				dir = &dir2;
			}
			const int32_t offset = V_ReadLong(dir->data + 4 + index * 4);
			// The fixed part of the record has to fit before its placement count can be read; the
			// placements are then checked the same way.
			if (offset < 0 || offset > dir->size - TEXTURE_RECORD) {
				I_Error("R_InitTextures: bad texture directory");
			}
			const byte* record = dir->data + offset;
			const int placements = V_ReadShort(record + 20);
			if (placements < 0 || offset + TEXTURE_RECORD + (int64_t)placements * PLACEMENT > dir->size) {
				I_Error("R_InitTextures: bad texture directory");
			}
			// The definition ends in an array of placements, so its size depends on their number.
			texture_t* texture = (texture_t*)ZoneAlloc(
			    (int)(offsetof(texture_t, patches) + sizeof(texpatch_t) * placements), ZTAG_STATIC, nullptr);
			g->textureDefs[i] = texture;
			memcpy(texture->name, record, 8);
			texture->width = V_ReadShort(record + 12);
			texture->height = V_ReadShort(record + 14);
			texture->patchcount = (int16_t)placements;
			for (int j = 0; j < placements; j++) {
				const byte* placement = record + TEXTURE_RECORD + j * PLACEMENT;
				texpatch_t& patch = texture->patches[j];
				patch.originx = V_ReadShort(placement);
				patch.originy = V_ReadShort(placement + 2);
				const int name = V_ReadShort(placement + 4);
				// An index outside the names is treated like a missing patch, and both stop the
				// start-up below.
				patch.patch = name >= 0 && name < numPatches ? patchLookup[name] : -1;
				if (patch.patch == -1) {
					char textureName[9] = {};
					memcpy(textureName, texture->name, 8);
					I_Error("R_InitTextures: Missing patch in texture %s", textureName);
				}
			}

			// 6. column tables: at least one column, so that the width mask always lands inside them
			const int columns = texture->width > 0 ? texture->width : 1;
			g->textureColumnLump[i] = StaticArray<int16_t>(columns);
			g->textureColumnOffset[i] = StaticArray<uint16_t>(columns);
			// The largest power of two not above the width, less one: a width of 72 gives 64 and a
			// mask of 63. A width of 0 gives mask 0, which is the single column allocated above.
			int j = 1;
			while (j * 2 <= texture->width) {
				j <<= 1;
			}
			g->textureWidthMask[i] = j - 1;
			g->textureHeight[i] = texture->height * FRACUNIT;
		}
		// Must be set before the lookups are generated, because R_GenerateLookup refuses numbers
		// at or above it.
		g->textureCount = n;

		// 7.
		Z_Free((void*)dir1.data);
		if (dir2.data) {
			Z_Free((void*)dir2.data);
		}
		for (int i = 0; i < n; i++) {
			R_GenerateLookup(i);
		}
	}
	Z_Free(patchLookup);

	// 8.
	g->textureTranslation = StaticArray<int>((int64_t)g->textureCount + 1);
	// Each texture starts out translated to itself.
	for (int i = 0; i < g->textureCount; i++) {
		g->textureTranslation[i] = i;
	}
}

// Works in two passes. The first counts the patches over each column and notes the last one with
// its offset. The second leaves columns with one patch pointing into that lump and gives those
// with several a place in the composite. No pixels are copied here.
void R_GenerateLookup(int tex) {
	if (kuNever(tex < 0 || tex >= g->textureCount)) {
		return;
	}
	const texture_t* texture = g->textureDefs[tex];
	const int width = texture->width;
	const int height = texture->height > 0 ? texture->height : 0;
	g->textureComposite[tex] = nullptr;
	g->textureCompositeSize[tex] = 0;
	int16_t* columnLump = g->textureColumnLump[tex];
	uint16_t* columnOffset = g->textureColumnOffset[tex];
	byte* count = (byte*)ZoneAlloc(width > 0 ? width : 1, ZTAG_STATIC, nullptr);
	memset(count, 0, width > 0 ? width : 1);

	for (int j = 0; j < texture->patchcount; j++) {
		const texpatch_t& placement = texture->patches[j];
		const lumpView_t patch = CachePatch(placement.patch);
		const int x1 = placement.originx;
		const int x2 = x1 + PatchWidth(patch);
		// A patch may stick out on either side. One 64 wide at origin -8 covers columns 0 to 55
		// with its own columns 8 to 63.
		for (int x = x1 < 0 ? 0 : x1; x < (x2 < width ? x2 : width); x++) {
			const int offset = PatchColumnOffset(patch, x - x1);
			// The stored offset skips the 3 bytes before a post's pixels and has to fit in 16
			// bits.
			if (offset < 0 || offset + 3 > 0xffff) {
				continue;  // a column outside its lump covers nothing
			}
			// The count stops at 255; wrapping to 0 would make a crowded column look uncovered.
			if (count[x] < 255) {
				count[x]++;
			}
			columnLump[x] = (int16_t)placement.patch;
			columnOffset[x] = (uint16_t)(offset + 3);
		}
	}

	for (int x = 0; x < width; x++) {
		if (!count[x]) {
			char name[9] = {};
			memcpy(name, texture->name, 8);
			I_Printf("R_GenerateLookup: column without a patch (%s)\n", name);
			break;
		}
		if (count[x] > 1) {
			// -1 marks a composite column, and the offset is the size so far. With a height of
			// 128, the first two such columns start at 0 and 128 and the composite is 256 bytes.
			columnLump[x] = -1;
			columnOffset[x] = (uint16_t)g->textureCompositeSize[tex];
			// Offsets are 16 bits wide, so the composite may not grow past 65536 bytes.
			if (g->textureCompositeSize[tex] > 0x10000 - height) {
				I_Error("R_GenerateLookup: texture %i is >64k", tex);
			}
			g->textureCompositeSize[tex] += height;
		}
	}
	Z_Free(count);
}

void R_DrawColumnInCache(const byte* posts, byte* cache, int originy, int cacheheight, const byte* lumpEnd) {
	// A post is its top row, its length, one spare byte, the pixels and another spare byte. That
	// is length + 4 in all: a post of 10 pixels is followed by the next one 14 bytes on.
	for (const byte* post = posts; post + 1 < lumpEnd && post[0] != POST_END;) {
		int count = post[1];
		int position = originy + post[0];
		const byte* source = post + 3;
		if (position < 0) {
			count += position;
			position = 0;
		}
		// Cuts off what reaches below the texture: 20 pixels from row 120 in a height of 128 leave
		// 8. Otherwise they would run into the next column of the composite.
		if (position + count > cacheheight) {
			count = cacheheight - position;
		}
		// Pixels past the end of the lump are not read.
		if (count > 0 && source + count > lumpEnd) {
			count = source < lumpEnd ? (int)(lumpEnd - source) : 0;
		}
		if (count > 0) {
			memcpy(cache + position, source, count);
		}
		// Stops when the next post would start at or past the end, before the pointer is moved
		// there.
		if (lumpEnd - post <= post[1] + 4) {
			break;
		}
		post += post[1] + 4;
	}
}

// Called by R_GetColumn when the texture's slot is null. The allocator gets the slot's address as
// owner, and the block reaches R_GetColumn through that slot.
void R_GenerateComposite(int tex) {
	if (kuNever(tex < 0 || tex >= g->textureCount)) {
		return;
	}
	const texture_t* texture = g->textureDefs[tex];
	const int width = texture->width;
	const int height = texture->height > 0 ? texture->height : 0;
	// static while the patches are loaded, so that their loads cannot purge it; cache once built
	byte* block = (byte*)ZoneAlloc(g->textureCompositeSize[tex], ZTAG_STATIC, &g->textureComposite[tex]);
	const int16_t* columnLump = g->textureColumnLump[tex];
	const uint16_t* columnOffset = g->textureColumnOffset[tex];
	// Patches are painted in directory order, so a later one covers an earlier one where they
	// overlap.
	for (int j = 0; j < texture->patchcount; j++) {
		const texpatch_t& placement = texture->patches[j];
		const lumpView_t patch = CachePatch(placement.patch);
		const int x1 = placement.originx;
		const int x2 = x1 + PatchWidth(patch);
		for (int x = x1 < 0 ? 0 : x1; x < (x2 < width ? x2 : width); x++) {
			// This column has a single patch and is read straight from its lump; it has no room in
			// the composite.
			if (columnLump[x] >= 0) {
				continue;
			}
			const int offset = PatchColumnOffset(patch, x - x1);
			if (offset < 0 || columnOffset[x] + height > g->textureCompositeSize[tex]) {
				continue;
			}
			R_DrawColumnInCache(patch.data + offset, block + columnOffset[x], placement.originy, height,
			                    patch.data + patch.size);
		}
	}
	// From here on the block may be reclaimed by a later allocation, so this has to be the last
	// step.
	Z_ChangeTag2(block, ZTAG_CACHE);
}

// Returns the pixels of one column, from a patch lump or the composite. Both are purgable, so the
// pointer is good until the next allocation or load.
const byte* R_GetColumn(int tex, int col) {
	if (kuNever(tex < 0 || tex >= g->textureCount)) {
		return blankColumn;
	}
	// Wraps any column into the table, negative ones included: with mask 63, column 64 becomes 0
	// and -1 becomes 63.
	col &= g->textureWidthMask[tex];
	const int lump = g->textureColumnLump[tex][col];
	const int offset = g->textureColumnOffset[tex][col];
	if (lump > 0) {
		return (const byte*)W_CacheLumpNum(lump, ZTAG_CACHE) + offset;
	}
	const int height = g->textureDefs[tex]->height > 0 ? g->textureDefs[tex]->height : 0;
	// With no composite, an uncovered column has offset 0 and size 0, so a height of 128 fails the
	// test and the blank column is returned.
	if (offset + height > g->textureCompositeSize[tex] || height > (int)sizeof(blankColumn)) {
		return blankColumn;  // a column no patch covers
	}
	if (!g->textureComposite[tex]) {
		R_GenerateComposite(tex);
	}
	return g->textureComposite[tex] + offset;
}

void R_InitFlats() {
	// The markers themselves are left out: with F_START at lump 100 and F_END at 110 the flats are
	// lumps 101 to 109, nine in all.
	g->firstFlatLump = W_GetNumForName("F_START") + 1;
	g->lastFlatLump = W_GetNumForName("F_END") - 1;
	g->flatCount = g->lastFlatLump - g->firstFlatLump + 1;
	const int count = g->flatCount > 0 ? g->flatCount : 0;
	g->flatTranslation = StaticArray<int>((int64_t)count + 1);
	for (int i = 0; i < count; i++) {
		g->flatTranslation[i] = i;
	}
}

// Copies width and offsets out of each sprite's header as fixed-point numbers, so that they can be
// read without loading the picture. The three arrays are indexed from the first sprite lump.
void R_InitSpriteLumps() {
	g->firstSpriteLump = W_GetNumForName("S_START") + 1;
	g->lastSpriteLump = W_GetNumForName("S_END") - 1;
	g->spriteLumpCount = g->lastSpriteLump + 1 - g->firstSpriteLump;
	const int count = g->spriteLumpCount > 0 ? g->spriteLumpCount : 0;
	g->spriteWidth = StaticArray<fixed16_t>(count);
	g->spriteLeftOffset = StaticArray<fixed16_t>(count);
	g->spriteTopOffset = StaticArray<fixed16_t>(count);
	for (int i = 0; i < count; i++) {
		if (!(i & 63)) {
			I_Printf(".");
		}
		const lumpView_t patch = CachePatch(g->firstSpriteLump + i);
		if (patch.size >= PATCH_HEADER) {
			g->spriteWidth[i] = V_ReadShort(patch.data) * FRACUNIT;
			g->spriteLeftOffset[i] = V_ReadShort(patch.data + 4) * FRACUNIT;
			g->spriteTopOffset[i] = V_ReadShort(patch.data + 6) * FRACUNIT;
		}
	}
}

void R_InitColormaps() {
	const int lump = W_GetNumForName("COLORMAP");
	const int length = W_LumpLength(lump);
	if (length > INT32_MAX - 255) {
		I_Error("R_InitColormaps: COLORMAP of %i bytes refused", length);
	}
	// The table is moved up to the next address divisible by 256, at most 255 bytes into the
	// block, which is why 255 spare bytes are allocated. A block at 0x1234 puts it at 0x1300. The
	// block's own address is not kept, so the table cannot be handed to Z_Free.
	byte* block = (byte*)ZoneAlloc(length + 255, ZTAG_STATIC, nullptr);
	g->colormapTable = (byte*)(((uintptr_t)block + 255) & ~(uintptr_t)0xff);
	W_ReadLump(lump, g->colormapTable);
}

void R_InitData() {
	R_InitTextures();
	I_Printf("\nInitTextures");
	R_InitFlats();
	I_Printf("\nInitFlats");
	R_InitSpriteLumps();
	I_Printf("\nInitSprites");
	R_InitColormaps();
	I_Printf("\nInitColormaps");
}

int R_FlatNumForName(const char* name) {
	const int lump = W_CheckNumForName(name);
	// a lump outside the flats (a marker, a wall patch) is no flat: its number would index past the flats
	if (lump < g->firstFlatLump || lump > g->lastFlatLump) {
		char copy[9] = {};
		strncpy(copy, name, 8);
		I_Error("R_FlatNumForName: %s not found", copy);
	}
	return lump - g->firstFlatLump;
}

// Returns the texture number, or -1 when the name is unknown. A name starting with '-' means no
// texture and gives 0, the value R_AddLine takes for an absent middle picture. With equal names
// the first one wins.
int R_CheckTextureNumForName(const char* name) {
	if (name[0] == '-') {
		return 0;
	}
	for (int i = 0; i < g->textureCount; i++) {
		char stored[9] = {};
		memcpy(stored, g->textureDefs[i]->name, 8);
		if (kuStr::Icmpn(stored, name, 8) == 0) {
			return i;
		}
	}
	return -1;
}

// For names that must exist: a missing one is a fatal error here, where R_CheckTextureNumForName
// leaves the decision to its caller.
int R_TextureNumForName(const char* name) {
	const int i = R_CheckTextureNumForName(name);
	if (i == -1) {
		I_Error("R_TextureNumForName: %s not found", name);
	}
	return i;
}

// Loads the level's pictures ahead of time. Each part first marks what is used and then loads, so
// a picture shared by many sectors or walls is asked for once. The blocks stay purgable, so
// drawing code must still fetch them through the cache. Sprites are found through the thinker
// list, so the level's objects have to be spawned before this runs.
void R_PrecacheLevel() {
	if (g->demoPlayback) {
		return;
	}
	// flats of every floor and ceiling
	std::vector<byte> marks(size_t(g->flatCount > 0 ? g->flatCount : 0), 0);
	for (int i = 0; i < g->sectorCount; i++) {
		for (int pic : {g->sectorArray[i].floorPic, g->sectorArray[i].ceilingPic}) {
			if (pic >= 0 && pic < g->flatCount) {
				marks[size_t(pic)] = 1;
			}
		}
	}
	for (int i = 0; i < g->flatCount; i++) {
		if (marks[size_t(i)]) {
			W_CacheLumpNum(g->firstFlatLump + i, ZTAG_CACHE);
		}
	}
	// the patches of every wall texture and of the sky
	marks.assign(size_t(g->textureCount > 0 ? g->textureCount : 0), 0);
	// Numbers outside the texture list are ignored; marking them would write past the array.
	auto markTexture = [&](int texture) {
		if (texture >= 0 && texture < g->textureCount) {
			marks[size_t(texture)] = 1;
		}
	};
	for (int i = 0; i < g->sideCount; i++) {
		markTexture(g->sideArray[i].topTexture);
		markTexture(g->sideArray[i].midTexture);
		markTexture(g->sideArray[i].bottomTexture);
	}
	markTexture(g->skyTextureNum);
	for (int i = 0; i < g->textureCount; i++) {
		if (!marks[size_t(i)]) {
			continue;
		}
		const texture_t* texture = g->textureDefs[i];
		for (int j = 0; j < texture->patchcount; j++) {
			W_CacheLumpNum(texture->patches[j].patch, ZTAG_CACHE);
		}
	}
	// the pictures of every sprite a map object shows
	marks.assign(size_t(g->spriteDefCount > 0 ? g->spriteDefCount : 0), 0);
	for (thinker_s* t = g->thinkerCap.next; t != &g->thinkerCap; t = t->next) {
		// The routine tells which thinkers are map objects. The cast is valid for those alone, and
		// objects already marked removed no longer match.
		const int sprite = t->function == P_MobjThinker ? ((const mobj_t*)t)->sprite : -1;
		if (sprite >= 0 && sprite < g->spriteDefCount) {
			marks[size_t(sprite)] = 1;
		}
	}
	for (int i = 0; i < g->spriteDefCount; i++) {
		if (!marks[size_t(i)]) {
			continue;
		}
		const spritedef_t& def = g->spriteDefs[i];
		for (int f = 0; f < def.numFrames; f++) {
			const spriteframe_t& frame = def.spriteFrames[f];
			for (int r = 0; r < 8; r++) {
				// A frame without rotations keeps its one picture in the first slot, so the loop
				// asks for that same lump eight times.
				const int picture = frame.lump[frame.rotate ? r : 0];
				const int lump = g->firstSpriteLump + picture;
				if (picture >= 0 && lump < W_NumLumps()) {
					W_CacheLumpNum(lump, ZTAG_CACHE);
				}
			}
		}
	}
}
