// Reader of "lwo" object files: field readers, the chunk loops of both forms, geometry, surfaces and
// textures, clips and envelopes, and the post-processing of each layer.

#include "renderer/models/Model_lwo.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#include "framework/files/FileSystem.h"
#include "kulib/File.h"
#include "kulib/Heap.h"
#include "kulib/Lib.h"
#include "kulib/Str.h"
#include "kulib/math/Math.h"

namespace {

constexpr memTag_t LWO_TAG = TAG_RENDER_STATIC;
// Negative, so callers can test for failure with get_flen() < 0; a count of bytes starts at zero
// and only grows.
constexpr int FLEN_ERROR = -9999;

// Bytes consumed since the last reset, or FLEN_ERROR after a failed read.
int flen;

// These are compared with what getU4 reads, so LWID_ has to put the first letter in the highest
// byte, as Big32 does with the first byte of the file.
constexpr unsigned int ID_FORM = LWID_('F', 'O', 'R', 'M');
constexpr unsigned int ID_LWO2 = LWID_('L', 'W', 'O', '2');
constexpr unsigned int ID_LWOB = LWID_('L', 'W', 'O', 'B');
constexpr unsigned int ID_LAYR = LWID_('L', 'A', 'Y', 'R');
constexpr unsigned int ID_PNTS = LWID_('P', 'N', 'T', 'S');
constexpr unsigned int ID_POLS = LWID_('P', 'O', 'L', 'S');
constexpr unsigned int ID_PTAG = LWID_('P', 'T', 'A', 'G');
constexpr unsigned int ID_VMAP = LWID_('V', 'M', 'A', 'P');
constexpr unsigned int ID_VMAD = LWID_('V', 'M', 'A', 'D');
constexpr unsigned int ID_BBOX = LWID_('B', 'B', 'O', 'X');
constexpr unsigned int ID_TAGS = LWID_('T', 'A', 'G', 'S');
constexpr unsigned int ID_SRFS = LWID_('S', 'R', 'F', 'S');
constexpr unsigned int ID_ENVL = LWID_('E', 'N', 'V', 'L');
constexpr unsigned int ID_CLIP = LWID_('C', 'L', 'I', 'P');
constexpr unsigned int ID_SURF = LWID_('S', 'U', 'R', 'F');
constexpr unsigned int ID_FACE = LWID_('F', 'A', 'C', 'E');
constexpr unsigned int ID_PART = LWID_('P', 'A', 'R', 'T');
constexpr unsigned int ID_SMGP = LWID_('S', 'M', 'G', 'P');

template <typename T>
T* lwAlloc() {
	// The zeroed memory is relied on: list links, owned pointers and counts must start at null or
	// zero for the list helpers and the free functions to work on a record that is only partly
	// read.
	return static_cast<T*>(Mem_ClearedAlloc(sizeof(T), LWO_TAG));
}

// Grows an array to newCount entries, copying the old ones and clearing the new; null on failure
// (the old array is then still the caller's).
template <typename T>
T* lwGrow(T* old, int oldCount, int newCount) {
	// Growing to nothing counts as a failure, so a chunk that would leave its list empty makes its
	// reader fail.
	if (newCount <= 0 || (uint64_t)newCount > UINT64_MAX / sizeof(T)) {
		return nullptr;
	}
	T* grown = static_cast<T*>(Mem_Alloc16((uint64_t)newCount * sizeof(T), LWO_TAG));
	if (grown == nullptr) {
		return nullptr;
	}
	if (oldCount > 0) {
		// The old array is left alone here; callers free it themselves once everything they need
		// has been allocated, so a failed growth leaves their list as it was.
		memcpy(grown, old, (size_t)oldCount * sizeof(T));
	}
	memset(grown + oldCount, 0, (size_t)(newCount - oldCount) * sizeof(T));
	return grown;
}

template <typename T>
void lwListAdd(T** list, T* node) {
	if (*list == nullptr) {
		*list = node;
		return;
	}
	T* tail = *list;
	while (tail->next != nullptr) {
		tail = tail->next;
	}
	tail->next = node;
	node->prev = tail;
}

// Adds a node read by a reader and counts it; false when the reader failed.
template <typename T>
bool lwListAppend(T** list, int* count, T* node) {
	if (node == nullptr) {
		return false;
	}
	lwListAdd(list, node);
	(*count)++;
	return true;
}

// Before the first node that compares greater, so equal nodes keep file order.
template <typename T>
void lwListInsert(T** list, T* node, int (*compare)(T*, T*)) {
	T* prev = nullptr;
	T* at = *list;
	// Passing over equal nodes too puts a new one behind them: a key at time 1 inserted into 0, 1,
	// 2 lands between the old 1 and the 2.
	while (at != nullptr && compare(at, node) <= 0) {
		prev = at;
		at = at->next;
	}
	node->prev = prev;
	node->next = at;
	if (prev == nullptr) {
		*list = node;
	} else {
		prev->next = node;
	}
	if (at != nullptr) {
		at->prev = node;
	}
}

template <typename T>
void lwListFree(T* list, void (*freeNode)(T*)) {
	while (list != nullptr) {
		T* next = list->next;
		freeNode(list);
		list = next;
	}
}

// The bits are copied into the float and not converted as a number: 0x3F800000 gives 1.0, while
// 0x00000001, the smallest denormal, gives 0.
float FloatOfBits(uint32_t bits) {
	// Denormals read as zero.
	if ((bits & 0x7F800000u) == 0 && (bits & 0x007FFFFFu) != 0) {
		bits = 0;
	}
	float f;
	memcpy(&f, &bits, 4);
	return f;
}

// The bytes are widened before the shift, so a first byte of 0x80 or more does not run into a sign
// bit; 00 00 01 02 gives 258.
uint32_t Big32(const unsigned char* b) {
	return ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | (uint32_t)b[3];
}

bool Failed() {
	return flen == FLEN_ERROR;
}

// The failure sticks: every field reader after it returns zero or null without touching the file,
// until set_flen puts a count in its place. A caller must therefore test for it before the next
// set_flen.
void Fail() {
	flen = FLEN_ERROR;
}

// Reads exactly n bytes, or fails.
bool ReadExact(kuFile* fp, void* out, int n) {
	if (Failed()) {
		return false;
	}
	// A short read fails as a whole and adds nothing to the count, though the file position may
	// have moved.
	if (fp->Read(out, n) != n) {
		Fail();
		return false;
	}
	flen += n;
	return true;
}

int BytesLeft(kuFile* fp) {
	return fp->Length() - fp->Tell();
}

// A block of n bytes with one zero after them, so that a name block always ends in a terminator.
char* getname(kuFile* fp, int n) {
	if (Failed()) {
		return nullptr;
	}
	if (n <= 0 || n > BytesLeft(fp)) {
		Fail();
		return nullptr;
	}
	char* block = static_cast<char*>(Mem_ClearedAlloc((uint64_t)n + 1, LWO_TAG));
	if (block == nullptr) {
		Fail();
		return nullptr;
	}
	if (!ReadExact(fp, block, n)) {
		Mem_Free16(block);
		return nullptr;
	}
	return block;
}

}  // namespace

// ==== field readers ==========================================================================

void set_flen(int i) {
	flen = i;
}

int get_flen() {
	return flen;
}

int getU1(kuFile* fp) {
	unsigned char b = 0;
	// A failed read gives 0, which a file may also hold, so only the state of flen tells the two
	// apart; the other number readers do the same.
	return ReadExact(fp, &b, 1) ? b : 0;
}

int getI1(kuFile* fp) {
	unsigned char b = 0;
	return ReadExact(fp, &b, 1) ? (int)(signed char)b : 0;
}

int getU2(kuFile* fp) {
	unsigned char b[2] = {0, 0};
	return ReadExact(fp, b, 2) ? (b[0] << 8) | b[1] : 0;
}

int getI2(kuFile* fp) {
	unsigned char b[2] = {0, 0};
	// The 16-bit cast brings in the sign: FF FE gives -2, where getU2 gives 65534.
	return ReadExact(fp, b, 2) ? (int)(int16_t)((b[0] << 8) | b[1]) : 0;
}

int getU4(kuFile* fp) {
	unsigned char b[4] = {0, 0, 0, 0};
	// A value of 2^31 or more comes back negative: identifiers are cast to unsigned by their
	// callers, and chunk sizes are refused by ChunkSize.
	return ReadExact(fp, b, 4) ? (int)Big32(b) : 0;
}

int getI4(kuFile* fp) {
	return getU4(fp);
}

int getVX(kuFile* fp) {
	unsigned char b[4] = {0, 0, 0, 0};
	if (!ReadExact(fp, b, 1)) {
		return 0;
	}
	// Indexes below 0xFF00 take two bytes; a first byte of 0xFF announces a three-byte index
	// instead. So 01 02 gives 258 and FF 01 00 00 gives 65536.
	if (b[0] != 0xFF) {
		return ReadExact(fp, b + 1, 1) ? (b[0] << 8) | b[1] : 0;
	}
	return ReadExact(fp, b + 1, 3) ? (b[1] << 16) | (b[2] << 8) | b[3] : 0;
}

float getF4(kuFile* fp) {
	unsigned char b[4] = {0, 0, 0, 0};
	return ReadExact(fp, b, 4) ? FloatOfBits(Big32(b)) : 0.0f;
}

char* getS0(kuFile* fp) {
	if (Failed()) {
		return nullptr;
	}
	// The string is measured a byte at a time, then read in one go from its remembered start,
	// together with the byte that may pad it to an even length.
	const int pos = fp->Tell();
	int len = 0;
	for (;;) {
		unsigned char c;
		if (fp->Read(&c, 1) != 1) {
			Fail();
			return nullptr;
		}
		len++;
		if (c == 0) {
			break;
		}
	}
	// An empty string takes two bytes and comes back as null without a failure, so after a null
	// the caller has to ask Failed() which it was.
	if (len == 1) {
		if (fp->Seek(pos + 2, FS_FROM_START) != 0) {
			Fail();
			return nullptr;
		}
		flen += 2;
		return nullptr;
	}
	// len counts the terminator: "ab" has 3 and takes 4 bytes, "abc" has 4 and takes 4.
	const int size = (len + 1) & ~1;
	char* s = static_cast<char*>(Mem_ClearedAlloc((uint64_t)size + 1, LWO_TAG));
	if (s == nullptr || fp->Seek(pos, FS_FROM_START) != 0 || fp->Read(s, size) != size) {
		Mem_Free16(s);
		Fail();
		return nullptr;
	}
	flen += size;
	return s;
}

// A size of zero or less fails just as one past the end of the file does, so a null from here
// always comes with the failure set.
void* getbytes(kuFile* fp, int size) {
	if (Failed()) {
		return nullptr;
	}
	// Checked against the file before allocating, so a damaged size costs nothing.
	if (size <= 0 || size > BytesLeft(fp)) {
		Fail();
		return nullptr;
	}
	void* block = Mem_ClearedAlloc((uint64_t)size, LWO_TAG);
	if (block == nullptr) {
		Fail();
		return nullptr;
	}
	if (!ReadExact(fp, block, size)) {
		Mem_Free16(block);
		return nullptr;
	}
	return block;
}

void skipbytes(kuFile* fp, int n) {
	if (Failed()) {
		return;
	}
	if (n < 0 || n > BytesLeft(fp) || fp->Seek(n, FS_FROM_CURRENT) != 0) {
		Fail();
		return;
	}
	flen += n;
}

namespace {

bool Have(const unsigned char* bp, const unsigned char* end, int n) {
	// The in-memory readers use the same flen and failure as the file readers, so one check after
	// a mixed run of both covers them all.
	if (Failed() || end - bp < n) {
		Fail();
		return false;
	}
	flen += n;
	return true;
}

}  // namespace

int sgetU1(const unsigned char** bp, const unsigned char* end) {
	if (!Have(*bp, end, 1)) {
		return 0;
	}
	return *(*bp)++;
}

int sgetI1(const unsigned char** bp, const unsigned char* end) {
	if (!Have(*bp, end, 1)) {
		return 0;
	}
	return (int)(signed char)*(*bp)++;
}

int sgetU2(const unsigned char** bp, const unsigned char* end) {
	if (!Have(*bp, end, 2)) {
		return 0;
	}
	const int v = ((*bp)[0] << 8) | (*bp)[1];
	*bp += 2;
	return v;
}

int sgetI2(const unsigned char** bp, const unsigned char* end) {
	return (int)(int16_t)sgetU2(bp, end);
}

int sgetU4(const unsigned char** bp, const unsigned char* end) {
	if (!Have(*bp, end, 4)) {
		return 0;
	}
	const uint32_t v = Big32(*bp);
	*bp += 4;
	return (int)v;
}

int sgetI4(const unsigned char** bp, const unsigned char* end) {
	return sgetU4(bp, end);
}

int sgetVX(const unsigned char** bp, const unsigned char* end) {
	if (Failed() || *bp >= end) {
		Fail();
		return 0;
	}
	const unsigned char* b = *bp;
	if (b[0] != 0xFF) {
		if (!Have(b, end, 2)) {
			return 0;
		}
		*bp += 2;
		return (b[0] << 8) | b[1];
	}
	if (!Have(b, end, 4)) {
		return 0;
	}
	*bp += 4;
	return (b[1] << 16) | (b[2] << 8) | b[3];
}

float sgetF4(const unsigned char** bp, const unsigned char* end) {
	if (!Have(*bp, end, 4)) {
		return 0.0f;
	}
	const float f = FloatOfBits(Big32(*bp));
	*bp += 4;
	return f;
}

char* sgetS0(const unsigned char** bp, const unsigned char* end) {
	if (Failed()) {
		return nullptr;
	}
	const unsigned char* b = *bp;
	// The search is bounded by the block, so a missing terminator is found out without reading
	// beyond it.
	const unsigned char* zero = static_cast<const unsigned char*>(memchr(b, 0, (size_t)(end - b)));
	if (zero == nullptr) {
		// A name that runs past its block.
		Fail();
		return nullptr;
	}
	const int len = (int)(zero - b);
	if (len == 0) {
		// The pad byte may be missing when an empty name is the last thing in the block.
		const int step = end - b >= 2 ? 2 : 1;
		*bp += step;
		flen += step;
		return nullptr;
	}
	// len leaves out the terminator here, so "ab" and "abc" both need 4 bytes. When the block ends
	// before the pad byte, only what is there is copied, and the cleared allocation supplies the
	// rest.
	const int size = (len + 2) & ~1;
	const int take = size <= end - b ? size : (int)(end - b);
	char* s = static_cast<char*>(Mem_ClearedAlloc((uint64_t)size, LWO_TAG));
	if (s == nullptr) {
		Fail();
		return nullptr;
	}
	memcpy(s, b, (size_t)take);
	*bp += take;
	flen += take;
	return s;
}

// ==== free functions ========================================================================

namespace {

void lwFreePlugin(st_lwPlugin* p) {
	if (p == nullptr) {
		return;
	}
	Mem_Free16(p->ordinal);
	Mem_Free16(p->name);
	Mem_Free16(p->data);
	Mem_Free16(p);
}

void lwFreeTexture(st_lwTexture* t) {
	if (t == nullptr) {
		return;
	}
	Mem_Free16(t->ordinal);
	// The type decides which parameter block owns memory, so it has to be set before that block is
	// filled and must not change afterwards.
	switch (t->type) {
		case LWID_('I', 'M', 'A', 'P'):
			Mem_Free16(t->params.imap.vmapName);
			break;
		case LWID_('P', 'R', 'O', 'C'):
			Mem_Free16(t->params.proc.name);
			Mem_Free16(t->params.proc.data);
			break;
		case LWID_('G', 'R', 'A', 'D'):
			Mem_Free16(t->params.grad.parameterName);
			Mem_Free16(t->params.grad.itemName);
			Mem_Free16(t->params.grad.keys);
			Mem_Free16(t->params.grad.interpolation);
			break;
		default:
			break;
	}
	Mem_Free16(t->mapping.referenceObject);
	Mem_Free16(t);
}

void lwFreeKey(st_lwKey* k) {
	Mem_Free16(k);
}

void lwFreeVMap(st_lwVMap* vm) {
	if (vm == nullptr) {
		return;
	}
	Mem_Free16(vm->name);
	Mem_Free16(vm->pointIndices);
	Mem_Free16(vm->polygonIndices);
	// All values lie in one block that starts at values[0]; the other entries only point into it
	// and must not be freed.
	if (vm->values != nullptr) {
		Mem_Free16(vm->values[0]);
		Mem_Free16(vm->values);
	}
	Mem_Free16(vm);
}

void lwFreePoints(st_lwPointList* point) {
	if (point->points != nullptr) {
		for (int i = 0; i < point->numPoints; i++) {
			Mem_Free16(point->points[i].polygons);
			Mem_Free16(point->points[i].vmapRefs);
		}
		Mem_Free16(point->points);
	}
	memset(point, 0, sizeof(*point));
}

void lwFreePolygons(st_lwPolygonList* plist) {
	if (plist->polygons != nullptr) {
		for (int i = 0; i < plist->numPolygons; i++) {
			st_lwPolygonEntry& p = plist->polygons[i];
			if (p.corners != nullptr) {
				// Each corner may own its references, so they go first, while the shared corner
				// block is still there.
				for (int j = 0; j < p.numCorners; j++) {
					Mem_Free16(p.corners[j].vmapRefs);
				}
			}
		}
		// The corners of all polygons are one allocation, and only the first polygon's pointer is
		// its start.
		Mem_Free16(plist->polygons[0].corners);
		Mem_Free16(plist->polygons);
	}
	// A polygon reader that fails frees the list itself, and the object's release comes here
	// again; the cleared record makes that second pass do nothing.
	memset(plist, 0, sizeof(*plist));
}

void lwFreeTags(st_lwTagList* tlist) {
	if (tlist->names != nullptr) {
		for (int i = 0; i < tlist->numTags; i++) {
			Mem_Free16(tlist->names[i]);
		}
		Mem_Free16(tlist->names);
	}
	memset(tlist, 0, sizeof(*tlist));
}

void lwFreeLayer(st_lwLayer* layer) {
	if (layer == nullptr) {
		return;
	}
	Mem_Free16(layer->name);
	lwFreePoints(&layer->points);
	lwFreePolygons(&layer->polygons);
	lwListFree(layer->vmaps, lwFreeVMap);
	Mem_Free16(layer);
}

}  // namespace

void lwFreeClip(st_lwClip* clip) {
	if (clip == nullptr) {
		return;
	}
	lwListFree(clip->imageFilters, lwFreePlugin);
	lwListFree(clip->pixelFilters, lwFreePlugin);
	// As with textures, the type names the member that owns memory; a clip whose type is unknown
	// had its source skipped and owns none.
	switch (clip->type) {
		case LWID_('S', 'T', 'I', 'L'):
			Mem_Free16(clip->source.still.name);
			break;
		case LWID_('I', 'S', 'E', 'Q'):
			Mem_Free16(clip->source.seq.prefix);
			Mem_Free16(clip->source.seq.suffix);
			break;
		case LWID_('A', 'N', 'I', 'M'):
			Mem_Free16(clip->source.anim.name);
			Mem_Free16(clip->source.anim.server);
			Mem_Free16(clip->source.anim.data);
			break;
		case LWID_('X', 'R', 'E', 'F'):
			Mem_Free16(clip->source.xref.name);
			break;
		case LWID_('S', 'T', 'C', 'C'):
			Mem_Free16(clip->source.cycle.name);
			break;
		default:
			break;
	}
	Mem_Free16(clip);
}

void lwFreeEnvelope(st_lwEnvelope* env) {
	if (env == nullptr) {
		return;
	}
	Mem_Free16(env->name);
	lwListFree(env->keys, lwFreeKey);
	lwListFree(env->channelFilters, lwFreePlugin);
	Mem_Free16(env);
}

void lwFreeSurface(st_lwSurface* surf) {
	if (surf == nullptr) {
		return;
	}
	Mem_Free16(surf->name);
	Mem_Free16(surf->sourceName);
	lwListFree(surf->shaders, lwFreePlugin);
	// These ten lists are the ones AddTexture and lwGetSurface5 fill; a further channel that gains
	// textures needs a place here too, or they leak.
	st_lwTexture* lists[] = {surf->color.textures,
	                         surf->luminosity.textures,
	                         surf->diffuse.textures,
	                         surf->specularity.textures,
	                         surf->glossiness.textures,
	                         surf->reflection.channel.textures,
	                         surf->transparency.channel.textures,
	                         surf->refractionIndex.textures,
	                         surf->translucency.textures,
	                         surf->bump.textures};
	for (st_lwTexture* t : lists) {
		lwListFree(t, lwFreeTexture);
	}
	Mem_Free16(surf);
}

// Polygons only borrow their surface pointers: the surfaces are freed from the object's own list,
// once each.
void lwFreeObject(st_lwObject* object) {
	if (object == nullptr) {
		return;
	}
	lwListFree(object->layers, lwFreeLayer);
	lwListFree(object->envelopes, lwFreeEnvelope);
	lwListFree(object->clips, lwFreeClip);
	lwListFree(object->surfaces, lwFreeSurface);
	lwFreeTags(&object->tags);
	Mem_Free16(object);
}

// ==== sub-chunk frame =======================================================================

namespace {

// Rounds a sub-chunk size up to even.
int Even(int size) {
	return size + (size & 1);
}

// After a handler: fails on an overrun, skips what it left. False on failure.
bool FinishSub(kuFile* fp, int sz) {
	const int n = get_flen();
	if (n < 0 || n > sz) {
		return false;
	}
	// A handler that used 6 of 10 bytes leaves 4 to skip, which is how unknown sub-chunks and
	// trailing fields are passed over.
	if (n < sz) {
		skipbytes(fp, sz - n);
	}
	return !Failed();
}

// The next sub-chunk header; false unless all six bytes were read.
bool NextSub(kuFile* fp, unsigned int& id, int& sz) {
	set_flen(0);
	id = (unsigned int)getU4(fp);
	// The stored size leaves out the pad byte, so rounding it here is what keeps the walk on the
	// next header.
	sz = Even(getU2(fp));
	return get_flen() == 6;
}

// Sub-chunks from the one whose header was just read until `size` bytes past `pos` are used; `handle`
// reads one sub-chunk's fields and returns false when the record must fail. An exact walk also fails
// when the last sub-chunk runs past the end.
template <typename Handler>
bool SubsFrom(kuFile* fp, int pos, int size, bool exact, unsigned int id, int sz, Handler handle) {
	if (get_flen() < 0) {
		return false;
	}
	for (;;) {
		// flen counts the bytes of one sub-chunk at a time, so a handler can work out what is left
		// of it as sz - get_flen().
		set_flen(0);
		if (!handle(id, sz) || !FinishSub(fp, sz)) {
			return false;
		}
		// Progress is measured by file position, because flen starts over with each sub-chunk; pos
		// may lie before fields that the caller read itself, and these then count too.
		const int used = fp->Tell() - pos;
		if (used >= size) {
			return !exact || used == size;
		}
		if (!NextSub(fp, id, sz)) {
			return false;
		}
	}
}

st_lwPlugin* ReadFilter(kuFile* fp, int sz) {
	st_lwPlugin* filt = lwAlloc<st_lwPlugin>();
	if (filt == nullptr) {
		Fail();
		return nullptr;
	}
	filt->name = getS0(fp);
	filt->flags = getU2(fp);
	// The data has no length of its own: it is whatever the name and flags leave of the sub-chunk.
	filt->data = getbytes(fp, sz - get_flen());
	if (Failed()) {
		lwFreePlugin(filt);
		return nullptr;
	}
	return filt;
}

// A value and its envelope: of a parameter, or of a surface channel.
template <class T>
void ReadValueEnv(kuFile* fp, T& v) {
	v.value = getF4(fp);
	v.envelope = getVX(fp);
}

void ReadVectorEnv(kuFile* fp, st_lwVectorEnv& v) {
	for (float& f : v.value) {
		f = getF4(fp);
	}
	v.envelope = getVX(fp);
}

}  // namespace

// ==== clips and envelopes ===================================================================

namespace {

st_lwClip* NewClip() {
	st_lwClip* clip = lwAlloc<st_lwClip>();
	if (clip != nullptr) {
		clip->contrast.value = 1.0f;
		clip->brightness.value = 1.0f;
		clip->saturation.value = 1.0f;
		clip->gamma.value = 1.0f;
	}
	return clip;
}

st_lwClip* lwGetClip(kuFile* fp, int cksize) {
	st_lwClip* clip = NewClip();
	if (clip == nullptr) {
		return nullptr;
	}
	// Taken before the index, so that the walk measures the whole chunk, index included.
	const int pos = fp->Tell();
	set_flen(0);
	clip->index = getU4(fp);
	clip->type = (unsigned int)getU4(fp);
	const int first = Even(getU2(fp));
	// The clip's type doubles as the identifier of its first sub-chunk, which holds the source;
	// from the second on, the identifier selects a property.
	bool source = true;
	const bool ok = SubsFrom(fp, pos, cksize, true, clip->type, first, [&](unsigned int id, int sz) {
		if (source) {
			switch (clip->type) {
				case LWID_('S', 'T', 'I', 'L'):
					clip->source.still.name = getS0(fp);
					break;
				case LWID_('I', 'S', 'E', 'Q'):
					clip->source.seq.digits = getU1(fp);
					clip->source.seq.flags = getU1(fp);
					clip->source.seq.offset = getI2(fp);
					clip->source.seq.start = getI2(fp);
					clip->source.seq.end = getI2(fp);
					clip->source.seq.prefix = getS0(fp);
					clip->source.seq.suffix = getS0(fp);
					break;
				case LWID_('A', 'N', 'I', 'M'):
					clip->source.anim.name = getS0(fp);
					clip->source.anim.server = getS0(fp);
					clip->source.anim.data = getbytes(fp, sz - get_flen());
					break;
				case LWID_('X', 'R', 'E', 'F'):
					clip->source.xref.referenceIndex = getI4(fp);
					clip->source.xref.name = getS0(fp);
					break;
				case LWID_('S', 'T', 'C', 'C'):
					clip->source.cycle.low = getI2(fp);
					clip->source.cycle.high = getI2(fp);
					clip->source.cycle.name = getS0(fp);
					break;
				default:
					break;
			}
			source = false;
		} else {
			switch (id) {
				case LWID_('T', 'I', 'M', 'E'):
					clip->startTime = getF4(fp);
					clip->duration = getF4(fp);
					clip->frameRate = getF4(fp);
					break;
				case LWID_('C', 'O', 'N', 'T'):
					ReadValueEnv(fp, clip->contrast);
					break;
				case LWID_('B', 'R', 'I', 'T'):
					ReadValueEnv(fp, clip->brightness);
					break;
				case LWID_('S', 'A', 'T', 'R'):
					ReadValueEnv(fp, clip->saturation);
					break;
				case LWID_('H', 'U', 'E', ' '):
					ReadValueEnv(fp, clip->hue);
					break;
				case LWID_('G', 'A', 'M', 'M'):
					ReadValueEnv(fp, clip->gamma);
					break;
				case LWID_('N', 'E', 'G', 'A'):
					clip->negative = getU2(fp);
					break;
				case LWID_('I', 'F', 'L', 'T'):
				case LWID_('P', 'F', 'L', 'T'): {
					st_lwPlugin* filt = ReadFilter(fp, sz);
					// Both filter kinds have the same layout and differ only in the list they
					// join; a filter that could not be read is null and fails the clip.
					if (id == LWID_('I', 'F', 'L', 'T')) {
						return lwListAppend(&clip->imageFilters, &clip->numImageFilters, filt);
					}
					return lwListAppend(&clip->pixelFilters, &clip->numPixelFilters, filt);
				}
				default:
					break;
			}
		}
		return true;
	});
	if (!ok) {
		lwFreeClip(clip);
		return nullptr;
	}
	return clip;
}

int CompareKeys(st_lwKey* k1, st_lwKey* k2) {
	// A NaN time compares equal to everything, so such a key goes to the end of the list.
	return k1->time > k2->time ? 1 : (k1->time < k2->time ? -1 : 0);
}

st_lwEnvelope* lwGetEnvelope(kuFile* fp, int cksize) {
	st_lwEnvelope* env = lwAlloc<st_lwEnvelope>();
	if (env == nullptr) {
		return nullptr;
	}
	const int pos = fp->Tell();
	set_flen(0);
	env->index = getVX(fp);
	const unsigned int first = (unsigned int)getU4(fp);
	const int firstSize = Even(getU2(fp));
	// The key read last: a "SPAN" describes the curve of that key, wherever the sorted list has
	// put it.
	st_lwKey* key = nullptr;
	const bool ok = SubsFrom(fp, pos, cksize, true, first, firstSize, [&](unsigned int id, int sz) {
		switch (id) {
			case LWID_('T', 'Y', 'P', 'E'):
				env->type = getU2(fp);
				break;
			case LWID_('N', 'A', 'M', 'E'):
				Mem_Free16(env->name);
				env->name = getS0(fp);
				break;
			case LWID_('P', 'R', 'E', ' '):
				env->preBehavior = getU2(fp);
				break;
			case LWID_('P', 'O', 'S', 'T'):
				env->postBehavior = getU2(fp);
				break;
			case LWID_('K', 'E', 'Y', ' '): {
				const float time = getF4(fp);
				const float value = getF4(fp);
				// Leaving early is enough, since FinishSub sees the failure and ends the walk; no
				// key with made-up zeros gets into the list.
				if (Failed()) {
					break;
				}
				key = lwAlloc<st_lwKey>();
				if (key == nullptr) {
					return false;
				}
				key->time = time;
				key->value = value;
				lwListInsert(&env->keys, key, CompareKeys);
				env->numKeys++;
				break;
			}
			case LWID_('S', 'P', 'A', 'N'): {
				// A span ahead of every key has nothing to describe and fails the envelope.
				if (key == nullptr) {
					return false;
				}
				key->shape = (unsigned int)getU4(fp);
				// The shape takes 4 bytes and each parameter 4, so a size of 16 gives 3. More than
				// four are cut to the room in f, and FinishSub skips the rest.
				int nparams = (sz - 4) / 4;
				if (nparams > 4) {
					nparams = 4;
				}
				float f[4] = {0, 0, 0, 0};
				for (int i = 0; i < nparams; i++) {
					f[i] = getF4(fp);
				}
				switch (key->shape) {
					case LWID_('T', 'C', 'B', ' '):
						key->tension = f[0];
						key->continuity = f[1];
						key->bias = f[2];
						break;
					case LWID_('B', 'E', 'Z', '2'):
					case LWID_('B', 'E', 'Z', 'I'):
					case LWID_('H', 'E', 'R', 'M'):
						for (int i = 0; i < nparams; i++) {
							key->params[i] = f[i];
						}
						break;
					default:
						break;
				}
				break;
			}
			case LWID_('C', 'H', 'A', 'N'):
				return lwListAppend(&env->channelFilters, &env->numChannelFilters, ReadFilter(fp, sz));
			default:
				break;
		}
		return true;
	});
	if (!ok) {
		lwFreeEnvelope(env);
		return nullptr;
	}
	return env;
}

}  // namespace

st_lwClip* lwFindClip(st_lwClip* list, int index) {
	for (st_lwClip* c = list; c != nullptr; c = c->next) {
		if (c->index == index) {
			return c;
		}
	}
	return nullptr;
}

st_lwEnvelope* lwFindEnvelope(st_lwEnvelope* list, int index) {
	for (st_lwEnvelope* e = list; e != nullptr; e = e->next) {
		if (e->index == index) {
			return e;
		}
	}
	return nullptr;
}

// ==== envelope evaluation ===================================================================

namespace {

constexpr unsigned int SHAPE_TCB = LWID_('T', 'C', 'B', ' ');
constexpr unsigned int SHAPE_HERM = LWID_('H', 'E', 'R', 'M');
constexpr unsigned int SHAPE_BEZI = LWID_('B', 'E', 'Z', 'I');
constexpr unsigned int SHAPE_LINE = LWID_('L', 'I', 'N', 'E');
constexpr unsigned int SHAPE_STEP = LWID_('S', 'T', 'E', 'P');
constexpr unsigned int SHAPE_BEZ2 = LWID_('B', 'E', 'Z', '2');

// Wraps v into [lo, hi]; the wrap is taken of v - lo so that lo need not be a multiple of the range.
float range(float v, float lo, float hi, int* i) {
	// Brings 7 in [0, 5] to 2 with a count of 1, and -1 to 4 with a count of -1. An empty interval
	// has no wrap to take, so it answers lo, which keeps the divisions below from a zero.
	const float r = hi - lo;
	if (r == 0.0f) {
		if (i != nullptr) {
			*i = 0;
		}
		return lo;
	}
	const double d = (double)v - (double)lo;
	const float w = (float)((double)lo + d - (double)r * floor(d / (double)r));
	if (i != nullptr) {
		const double n = ((double)w - (double)v) / (double)r;
		// The quotient is a whole number up to rounding error; the half added away from zero makes
		// the cast give that whole number.
		const double c = w > v ? n + 0.5 : n - 0.5;
		// Counts beyond an int (or of a NaN time) are not representable: clamp them.
		*i = c == c ? -(int)fmax(fmin(c, 2147483647.0), -2147483647.0) : 0;
	}
	return w;
}

// h1 and h2 weigh the two values and add up to 1; h3 and h4 weigh the tangents. Halfway, at 0.5,
// they are 0.5, 0.5, 0.125 and -0.125.
void hermite(float t, float* h1, float* h2, float* h3, float* h4) {
	const float t2 = t * t;
	const float t3 = t * t2;
	*h2 = 3.0f * t2 - t3 - t3;
	*h1 = 1.0f - *h2;
	*h4 = t3 - t2;
	*h3 = *h4 - t2 + t;
}

// The four control values are turned into a cubic and evaluated by nested multiplication; t = 0
// gives x0 and t = 1 gives x3.
float bezier(float x0, float x1, float x2, float x3, float t) {
	const float c = 3.0f * (x1 - x0);
	const float b = 3.0f * (x2 - x1) - c;
	const float a = x3 - x0 - c - b;
	return ((a * t + b) * t + c) * t + x0;
}

// The curve parameter whose time is the wanted one; stops when the interval can no longer halve.
float bez2_time(float x0, float x1, float x2, float x3, float time, float* t0, float* t1) {
	for (;;) {
		const float v = *t0 + (*t1 - *t0) * 0.5f;
		const float t = bezier(x0, x1, x2, x3, v);
		if (fabsf(time - t) <= 0.0001f || v <= *t0 || v >= *t1) {
			return v;
		}
		// The halving relies on times that grow with the parameter: a time that came out too late
		// moves the upper end down.
		if (t > time) {
			*t1 = v;
		} else {
			*t0 = v;
		}
	}
}

// Time and value are two curves over one parameter: the parameter is found from the time first,
// then used for the value.
float bez2(st_lwKey* key0, st_lwKey* key1, float time) {
	float x, y, t0 = 0.0f, t1 = 1.0f;
	if (key0->shape == SHAPE_BEZ2) {
		x = key0->time + key0->params[2];
	} else {
		// A key of another shape has no handle of its own here, so one is placed a third of the
		// way along the interval.
		x = key0->time + (key1->time - key0->time) / 3.0f;
	}
	const float t = bez2_time(key0->time, x, key1->time + key1->params[0], key1->time, time, &t0, &t1);
	if (key0->shape == SHAPE_BEZ2) {
		y = key0->value + key0->params[3];
	} else {
		y = key0->value + key0->params[1] / 3.0f;
	}
	return bezier(key0->value, y, key1->params[1] + key1->value, key1->value, t);
}

}  // namespace

// The tangent leaving key0 towards key1, given as the change over this interval. With a key before
// key0, the share of this interval in the two is applied: for LINE keys (0, 0), (1, 2), (3, 4) the
// middle key gives 2/3 * (2 + 2), about 2.67.
float outgoing(st_lwKey* key0, st_lwKey* key1) {
	float a, b, d, t, out;
	switch (key0->shape) {
		case SHAPE_TCB:
			a = (1.0f - key0->tension) * (1.0f + key0->continuity) * (1.0f + key0->bias);
			b = (1.0f - key0->tension) * (1.0f - key0->continuity) * (1.0f - key0->bias);
			d = key1->value - key0->value;
			if (key0->prev != nullptr) {
				t = (key1->time - key0->time) / (key1->time - key0->prev->time);
				out = t * (a * (key0->value - key0->prev->value) + b * d);
			} else {
				out = b * d;
			}
			break;
		case SHAPE_LINE:
			d = key1->value - key0->value;
			if (key0->prev != nullptr) {
				t = (key1->time - key0->time) / (key1->time - key0->prev->time);
				out = t * (key0->value - key0->prev->value + d);
			} else {
				out = d;
			}
			break;
		case SHAPE_BEZI:
		case SHAPE_HERM:
			out = key0->params[1];
			if (key0->prev != nullptr) {
				out *= (key1->time - key0->time) / (key1->time - key0->prev->time);
			}
			break;
		case SHAPE_BEZ2:
			out = key0->params[3] * (key1->time - key0->time);
			// A handle with almost no length in time would divide by about zero; a fixed large
			// factor stands in for the steep slope.
			if (fabsf(key0->params[2]) > 1e-5f) {
				out /= key0->params[2];
			} else {
				out *= 1e5f;
			}
			break;
		default:
			out = 0.0f;
			break;
	}
	return out;
}

// The mirror of outgoing: the tangent arriving at key1, weighted by the key after it instead of
// the one before.
float incoming(st_lwKey* key0, st_lwKey* key1) {
	float a, b, d, t, in;
	switch (key1->shape) {
		case SHAPE_TCB:
			a = (1.0f - key1->tension) * (1.0f - key1->continuity) * (1.0f + key1->bias);
			b = (1.0f - key1->tension) * (1.0f + key1->continuity) * (1.0f - key1->bias);
			d = key1->value - key0->value;
			if (key1->next != nullptr) {
				t = (key1->time - key0->time) / (key1->next->time - key0->time);
				in = t * (b * (key1->next->value - key1->value) + a * d);
			} else {
				in = a * d;
			}
			break;
		case SHAPE_LINE:
			d = key1->value - key0->value;
			if (key1->next != nullptr) {
				t = (key1->time - key0->time) / (key1->next->time - key0->time);
				in = t * (key1->next->value - key1->value + d);
			} else {
				in = d;
			}
			break;
		case SHAPE_BEZI:
		case SHAPE_HERM:
			in = key1->params[0];
			if (key1->next != nullptr) {
				in *= (key1->time - key0->time) / (key1->next->time - key0->time);
			}
			break;
		case SHAPE_BEZ2:
			in = key1->params[1] * (key1->time - key0->time);
			if (fabsf(key1->params[0]) > 1e-5f) {
				in /= key1->params[0];
			} else {
				in *= 1e5f;
			}
			break;
		default:
			in = 0.0f;
			break;
	}
	return in;
}

float evalEnvelope(st_lwEnvelope* env, float time) {
	// No envelope and no keys both give 0; a single key, below, is a constant at any time.
	if (env == nullptr || env->numKeys == 0 || env->keys == nullptr) {
		return 0.0f;
	}
	if (env->numKeys == 1) {
		return env->keys->value;
	}
	st_lwKey* skey = env->keys;
	st_lwKey* ekey = skey;
	while (ekey->next != nullptr) {
		ekey = ekey->next;
	}
	const float tlen = ekey->time - skey->time;
	float offset = 0.0f;
	int noff;
	// The repeating behaviours bring a time outside the keys back inside, the same on either side.
	const auto repeat = [&](int behavior) {
		switch (behavior) {
			case 2:
				time = range(time, skey->time, ekey->time, nullptr);
				break;
			case 3:
				time = range(time, skey->time, ekey->time, &noff);
				if (noff % 2) {
					time = tlen - time;
				}
				break;
			case 4:
				time = range(time, skey->time, ekey->time, &noff);
				// Each wrap adds the rise of a whole pass: with keys (0, 0) and (5, 10), time 7
				// becomes 2 with an offset of 10, and time -1 becomes 4 with an offset of -10.
				offset = (float)noff * (ekey->value - skey->value);
				break;
			default:
				break;
		}
	};

	if (time < skey->time) {
		switch (env->preBehavior) {
			case 0:
				return 0.0f;
			case 1:
				return skey->value;
			case 5:
				if (skey->next == nullptr) {
					return 0.0f;
				}
				// Goes on in a straight line with the slope at the first key: LINE keys (0, 0) and
				// (1, 10) give -5 at time -0.5.
				return skey->value + (time - skey->time) * outgoing(skey, skey->next) / (skey->next->time - skey->time);
			default:
				repeat(env->preBehavior);
				break;
		}
	} else if (time > ekey->time) {
		switch (env->postBehavior) {
			case 0:
				return 0.0f;
			case 1:
				return ekey->value;
			case 5:
				if (ekey->prev == nullptr) {
					return 0.0f;
				}
				return ekey->value + (time - ekey->time) * incoming(ekey->prev, ekey) / (ekey->time - ekey->prev->time);
			default:
				repeat(env->postBehavior);
				break;
		}
	}

	// The interval; it stops at the last key when a behaviour left the time outside the keys.
	st_lwKey* key0 = env->keys;
	while (key0->next != nullptr && key0->next->next != nullptr && time > key0->next->time) {
		key0 = key0->next;
	}
	st_lwKey* key1 = key0->next;
	if (key1 == nullptr) {
		return 0.0f;
	}
	// A time exactly on a key returns its value unrounded, without evaluating a curve.
	if (time == key0->time) {
		return key0->value + offset;
	}
	if (time == key1->time) {
		return key1->value + offset;
	}
	const float t = (time - key0->time) / (key1->time - key0->time);
	// The key that ends the interval decides how it is interpolated; the shape of key0 only enters
	// through outgoing and bez2.
	switch (key1->shape) {
		case SHAPE_TCB:
		case SHAPE_BEZI:
		case SHAPE_HERM: {
			const float out = outgoing(key0, key1);
			const float in = incoming(key0, key1);
			float h1, h2, h3, h4;
			hermite(t, &h1, &h2, &h3, &h4);
			return h1 * key0->value + h2 * key1->value + h3 * out + h4 * in + offset;
		}
		case SHAPE_BEZ2:
			return bez2(key0, key1, time) + offset;
		case SHAPE_LINE:
			return key0->value + t * (key1->value - key0->value) + offset;
		case SHAPE_STEP:
			return key0->value + offset;
		default:
			return offset;
	}
}

// ==== surfaces and textures =================================================================

st_lwSurface* lwDefaultSurface() {
	// These are the values a surface has when its chunk does not mention them. The same record
	// serves for polygons whose tag matches no surface; its smoothing angle stays 0, so they are
	// shaded flat.
	st_lwSurface* surf = lwAlloc<st_lwSurface>();
	if (surf == nullptr) {
		return nullptr;
	}
	const float grey = std::bit_cast<float>(0x3F48C88Au);
	surf->color.rgb[0] = grey;
	surf->color.rgb[1] = grey;
	surf->color.rgb[2] = grey;
	surf->diffuse.value = 1.0f;
	surf->glossiness.value = 0.4f;
	surf->bump.value = 1.0f;
	surf->refractionIndex.value = 1.0f;
	surf->sides = 1;
	return surf;
}

namespace {

st_lwTexture* NewTexture(unsigned int type) {
	st_lwTexture* tex = lwAlloc<st_lwTexture>();
	if (tex == nullptr) {
		return nullptr;
	}
	tex->type = type;
	// Sizes and opacity that no sub-chunk gives are 1, and a texture counts as enabled until
	// "ENAB" says otherwise.
	tex->mapping.size.value[0] = 1.0f;
	tex->mapping.size.value[1] = 1.0f;
	tex->mapping.size.value[2] = 1.0f;
	tex->opacity.value = 1.0f;
	tex->enabled = 1;
	return tex;
}

// A walk of sub-chunks over `size` bytes from the current position; `handle` reads one sub-chunk's
// fields and returns false when the record must fail. On success flen holds the bytes consumed.
template <typename Handler>
bool WalkSubs(kuFile* fp, int size, Handler handle) {
	if (Failed()) {
		return false;
	}
	const int pos = fp->Tell();
	// The walk resets flen for every sub-chunk, yet it may itself run inside one. The count on
	// entry is therefore kept and the bytes walked are added at the end: 2 before and 24 walked
	// leave 26 for the enclosing FinishSub.
	const int before = get_flen();
	const unsigned int id = (unsigned int)getU4(fp);
	const int sz = Even(getU2(fp));
	// Not exact: unlike for clips and envelopes, a last sub-chunk reaching past size is accepted
	// here.
	if (!SubsFrom(fp, pos, size, false, id, sz, handle)) {
		return false;
	}
	set_flen(before + fp->Tell() - pos);
	return true;
}

// Reads the mapping nested in a "TMAP"; as WalkSubs leaves its bytes in flen, the caller's walk
// can check and finish the outer sub-chunk.
int lwGetTMap(kuFile* fp, int tmapsz, st_lwTMap* tmap) {
	return WalkSubs(fp, tmapsz, [&](unsigned int id, int) {
		switch (id) {
			case LWID_('S', 'I', 'Z', 'E'):
				ReadVectorEnv(fp, tmap->size);
				break;
			case LWID_('C', 'N', 'T', 'R'):
				ReadVectorEnv(fp, tmap->center);
				break;
			case LWID_('R', 'O', 'T', 'A'):
				ReadVectorEnv(fp, tmap->rotation);
				break;
			case LWID_('F', 'A', 'L', 'L'):
				tmap->falloffType = getU2(fp);
				ReadVectorEnv(fp, tmap->falloff);
				break;
			case LWID_('O', 'R', 'E', 'F'):
				// A second "OREF" replaces the first, whose string has to be freed here; the other
				// fields are plain numbers and are just overwritten.
				Mem_Free16(tmap->referenceObject);
				tmap->referenceObject = getS0(fp);
				break;
			case LWID_('C', 'S', 'Y', 'S'):
				tmap->coordinateSystem = getU2(fp);
				break;
			default:
				break;
		}
		return true;
	});
}

int lwGetTHeader(kuFile* fp, int hsz, st_lwTexture* tex) {
	set_flen(0);
	const int pos = fp->Tell();
	// The ordinal comes first, without a header of its own; CompareTextures sorts by it later.
	tex->ordinal = getS0(fp);
	if (Failed()) {
		return 0;
	}
	const int used = fp->Tell() - pos;
	// A header that holds just the ordinal is complete; WalkSubs would go on to read a sub-chunk
	// header that belongs to the next part.
	if (used >= hsz) {
		return 1;
	}
	return WalkSubs(fp, hsz - used, [&](unsigned int id, int) {
		switch (id) {
			case LWID_('C', 'H', 'A', 'N'):
				tex->channel = (unsigned int)getU4(fp);
				break;
			case LWID_('O', 'P', 'A', 'C'):
				tex->opacityType = (short)getU2(fp);
				ReadValueEnv(fp, tex->opacity);
				break;
			case LWID_('E', 'N', 'A', 'B'):
				tex->enabled = (short)getU2(fp);
				break;
			case LWID_('N', 'E', 'G', 'A'):
				tex->negative = (short)getU2(fp);
				break;
			case LWID_('A', 'X', 'I', 'S'):
				tex->axis = (short)getU2(fp);
				break;
			default:
				break;
		}
		return true;
	});
}

int lwGetImageMap(kuFile* fp, int rsz, st_lwTexture* tex) {
	st_lwImageMapParams& im = tex->params.imap;
	return WalkSubs(fp, rsz, [&](unsigned int id, int sz) {
		switch (id) {
			case LWID_('T', 'M', 'A', 'P'):
				return lwGetTMap(fp, sz, &tex->mapping) != 0;
			case LWID_('P', 'R', 'O', 'J'):
				im.projection = getU2(fp);
				break;
			case LWID_('V', 'M', 'A', 'P'):
				Mem_Free16(im.vmapName);
				im.vmapName = getS0(fp);
				break;
			case LWID_('A', 'X', 'I', 'S'):
				im.axis = getU2(fp);
				break;
			case LWID_('I', 'M', 'A', 'G'):
				im.clipIndex = getVX(fp);
				break;
			case LWID_('W', 'R', 'A', 'P'):
				im.wrapWidthType = getU2(fp);
				im.wrapHeightType = getU2(fp);
				break;
			case LWID_('W', 'R', 'P', 'W'):
				ReadValueEnv(fp, im.wrapWidth);
				break;
			case LWID_('W', 'R', 'P', 'H'):
				ReadValueEnv(fp, im.wrapHeight);
				break;
			case LWID_('A', 'A', 'S', 'T'):
				im.antialiasFlags = getU2(fp);
				im.antialiasStrength = getF4(fp);
				break;
			case LWID_('P', 'I', 'X', 'B'):
				im.pixelBlending = getU2(fp);
				break;
			case LWID_('S', 'T', 'C', 'K'):
				ReadValueEnv(fp, im.sticky);
				break;
			case LWID_('T', 'A', 'M', 'P'):
				ReadValueEnv(fp, im.amplitude);
				break;
			default:
				break;
		}
		return true;
	});
}

int lwGetProcedural(kuFile* fp, int rsz, st_lwTexture* tex) {
	st_lwProceduralParams& proc = tex->params.proc;
	return WalkSubs(fp, rsz, [&](unsigned int id, int sz) {
		switch (id) {
			case LWID_('T', 'M', 'A', 'P'):
				return lwGetTMap(fp, sz, &tex->mapping) != 0;
			case LWID_('A', 'X', 'I', 'S'):
				proc.axis = getU2(fp);
				break;
			case LWID_('V', 'A', 'L', 'U'):
				proc.value[0] = getF4(fp);
				// One, two or three floats may be present, and the size tells how many: 4, 8 or 12
				// bytes. Those absent keep what they held.
				if (sz >= 8) {
					proc.value[1] = getF4(fp);
				}
				if (sz >= 12) {
					proc.value[2] = getF4(fp);
				}
				break;
			case LWID_('F', 'U', 'N', 'C'):
				Mem_Free16(proc.name);
				Mem_Free16(proc.data);
				proc.data = nullptr;
				proc.name = getS0(fp);
				proc.data = getbytes(fp, sz - get_flen());
				break;
			default:
				break;
		}
		return true;
	});
}

int lwGetGradient(kuFile* fp, int rsz, st_lwTexture* tex) {
	st_lwGradientParams& grad = tex->params.grad;
	return WalkSubs(fp, rsz, [&](unsigned int id, int sz) {
		switch (id) {
			case LWID_('T', 'M', 'A', 'P'):
				return lwGetTMap(fp, sz, &tex->mapping) != 0;
			case LWID_('P', 'N', 'A', 'M'):
				Mem_Free16(grad.parameterName);
				grad.parameterName = getS0(fp);
				break;
			case LWID_('I', 'N', 'A', 'M'):
				Mem_Free16(grad.itemName);
				grad.itemName = getS0(fp);
				break;
			case LWID_('G', 'R', 'S', 'T'):
				grad.start = getF4(fp);
				break;
			case LWID_('G', 'R', 'E', 'N'):
				grad.end = getF4(fp);
				break;
			case LWID_('G', 'R', 'P', 'T'):
				grad.repeat = getU2(fp);
				break;
			case LWID_('F', 'K', 'E', 'Y'): {
				// A key takes 20 bytes, its input and four colour floats, so 60 bytes give 3 keys.
				const int n = sz / 20;
				Mem_Free16(grad.keys);
				// The count is zero while there is no array and is set only once the array exists,
				// so the two agree even if the allocation fails.
				grad.numKeys = 0;
				grad.keys = static_cast<st_lwGradientKey*>(
				    Mem_ClearedAlloc((uint64_t)(n > 0 ? n : 0) * sizeof(st_lwGradientKey), LWO_TAG));
				if (grad.keys == nullptr) {
					return false;
				}
				grad.numKeys = n;
				for (int i = 0; i < n; i++) {
					grad.keys[i].input = getF4(fp);
					for (float& c : grad.keys[i].rgba) {
						c = getF4(fp);
					}
				}
				break;
			}
			case LWID_('I', 'K', 'E', 'Y'): {
				const int n = sz / 2;
				Mem_Free16(grad.interpolation);
				grad.numInterpolations = 0;
				grad.interpolation =
				    static_cast<short*>(Mem_ClearedAlloc((uint64_t)(n > 0 ? n : 0) * sizeof(short), LWO_TAG));
				if (grad.interpolation == nullptr) {
					return false;
				}
				grad.numInterpolations = n;
				for (int i = 0; i < n; i++) {
					grad.interpolation[i] = (short)getU2(fp);
				}
				break;
			}
			default:
				break;
		}
		return true;
	});
}

st_lwTexture* lwGetTexture(kuFile* fp, int bloksz, unsigned int type) {
	st_lwTexture* tex = NewTexture(type);
	if (tex == nullptr) {
		return nullptr;
	}
	set_flen(0);
	const int hsz = getU2(fp);
	// On a failure from here on the texture is still owned by this function alone, since the
	// surface takes it only after a successful return.
	if (!lwGetTHeader(fp, hsz, tex)) {
		lwFreeTexture(tex);
		return nullptr;
	}
	const int rsz = (uint16_t)(bloksz - hsz - 6);
	int ok;
	switch (type) {
		case LWID_('I', 'M', 'A', 'P'):
			ok = lwGetImageMap(fp, rsz, tex);
			break;
		case LWID_('P', 'R', 'O', 'C'):
			ok = lwGetProcedural(fp, rsz, tex);
			break;
		default:
			ok = lwGetGradient(fp, rsz, tex);
			break;
	}
	if (!ok) {
		lwFreeTexture(tex);
		return nullptr;
	}
	set_flen(bloksz);
	return tex;
}

st_lwPlugin* lwGetShader(kuFile* fp, int bloksz) {
	st_lwPlugin* shdr = lwAlloc<st_lwPlugin>();
	if (shdr == nullptr) {
		return nullptr;
	}
	// Everything is measured from here, after the four type bytes the caller has read, and the
	// count left in flen at the end covers this stretch.
	const int pos = fp->Tell();
	set_flen(0);
	const int hsz = getU2(fp);
	const int hpos = fp->Tell();
	shdr->ordinal = getS0(fp);
	if (Failed()) {
		lwFreePlugin(shdr);
		return nullptr;
	}
	// The header is walked by its byte length; only "ENAB" is taken from it.
	const int hused = fp->Tell() - hpos;
	if (hused < hsz) {
		const bool ok = WalkSubs(fp, hsz - hused, [&](unsigned int id, int) {
			if (id == LWID_('E', 'N', 'A', 'B')) {
				shdr->flags = getU2(fp);
			}
			return true;
		});
		if (!ok) {
			lwFreePlugin(shdr);
			return nullptr;
		}
	}
	const int used = fp->Tell() - pos;
	if (used < bloksz) {
		const bool ok = WalkSubs(fp, bloksz - used, [&](unsigned int id, int sz) {
			if (id == LWID_('F', 'U', 'N', 'C')) {
				Mem_Free16(shdr->name);
				Mem_Free16(shdr->data);
				shdr->data = nullptr;
				shdr->name = getS0(fp);
				shdr->data = getbytes(fp, sz - get_flen());
			}
			return true;
		});
		if (!ok) {
			lwFreePlugin(shdr);
			return nullptr;
		}
	}
	set_flen(fp->Tell() - pos);
	return shdr;
}

int CompareTextures(st_lwTexture* a, st_lwTexture* b) {
	// Ordinals are compared as strings, not numbers, and a missing one is replaced so that Cmp
	// gets two valid pointers.
	return kuStr::Cmp(a->ordinal != nullptr ? a->ordinal : "", b->ordinal != nullptr ? b->ordinal : "");
}

int CompareShaders(st_lwPlugin* a, st_lwPlugin* b) {
	return kuStr::Cmp(a->ordinal != nullptr ? a->ordinal : "", b->ordinal != nullptr ? b->ordinal : "");
}

bool AddTexture(st_lwSurface* surf, st_lwTexture* tex) {
	st_lwTexture** list;
	// Each channel has its own list, sorted by ordinal. False means no list took the texture and
	// it still belongs to the caller.
	switch (tex->channel) {
		case LWID_('C', 'O', 'L', 'R'):
			list = &surf->color.textures;
			break;
		case LWID_('L', 'U', 'M', 'I'):
			list = &surf->luminosity.textures;
			break;
		case LWID_('D', 'I', 'F', 'F'):
			list = &surf->diffuse.textures;
			break;
		case LWID_('S', 'P', 'E', 'C'):
			list = &surf->specularity.textures;
			break;
		case LWID_('G', 'L', 'O', 'S'):
			list = &surf->glossiness.textures;
			break;
		case LWID_('R', 'E', 'F', 'L'):
			list = &surf->reflection.channel.textures;
			break;
		case LWID_('T', 'R', 'A', 'N'):
			list = &surf->transparency.channel.textures;
			break;
		case LWID_('R', 'I', 'N', 'D'):
			list = &surf->refractionIndex.textures;
			break;
		case LWID_('T', 'R', 'N', 'L'):
			list = &surf->translucency.textures;
			break;
		case LWID_('B', 'U', 'M', 'P'):
			list = &surf->bump.textures;
			break;
		default:
			return false;
	}
	lwListInsert(list, tex, CompareTextures);
	return true;
}

// Reads the sub-chunks of a surface until its end; `handle` as in WalkSubs.
template <typename Handler>
bool SurfaceSubs(kuFile* fp, int pos, int cksize, Handler handle) {
	// pos is the start of the whole chunk and not of this first header, so names already read
	// count towards cksize.
	const unsigned int id = (unsigned int)getU4(fp);
	const int sz = Even(getU2(fp));
	return SubsFrom(fp, pos, cksize, false, id, sz, handle);
}

st_lwSurface* lwGetSurface(kuFile* fp, int cksize) {
	st_lwSurface* surf = lwDefaultSurface();
	if (surf == nullptr) {
		return nullptr;
	}
	const int pos = fp->Tell();
	set_flen(0);
	// Both names may be null, since getS0 gives null for an empty one; later code compares them
	// through SameName or a null test.
	surf->name = getS0(fp);
	surf->sourceName = getS0(fp);
	const bool ok = SurfaceSubs(fp, pos, cksize, [&](unsigned int id, int sz) {
		switch (id) {
			case LWID_('C', 'O', 'L', 'R'):
				surf->color.rgb[0] = getF4(fp);
				surf->color.rgb[1] = getF4(fp);
				surf->color.rgb[2] = getF4(fp);
				surf->color.envelope = getVX(fp);
				break;
			case LWID_('L', 'U', 'M', 'I'):
				ReadValueEnv(fp, surf->luminosity);
				break;
			case LWID_('D', 'I', 'F', 'F'):
				ReadValueEnv(fp, surf->diffuse);
				break;
			case LWID_('S', 'P', 'E', 'C'):
				ReadValueEnv(fp, surf->specularity);
				break;
			case LWID_('G', 'L', 'O', 'S'):
				ReadValueEnv(fp, surf->glossiness);
				break;
			case LWID_('R', 'E', 'F', 'L'):
				ReadValueEnv(fp, surf->reflection.channel);
				break;
			case LWID_('R', 'F', 'O', 'P'):
				surf->reflection.options = getU2(fp);
				break;
			case LWID_('R', 'I', 'M', 'G'):
				surf->reflection.clipIndex = getVX(fp);
				break;
			case LWID_('R', 'S', 'A', 'N'):
				surf->reflection.seamAngle = getF4(fp);
				break;
			case LWID_('T', 'R', 'A', 'N'):
				ReadValueEnv(fp, surf->transparency.channel);
				break;
			case LWID_('T', 'R', 'O', 'P'):
				surf->transparency.options = getU2(fp);
				break;
			case LWID_('T', 'I', 'M', 'G'):
				surf->transparency.clipIndex = getVX(fp);
				break;
			case LWID_('R', 'I', 'N', 'D'):
				ReadValueEnv(fp, surf->refractionIndex);
				break;
			case LWID_('T', 'R', 'N', 'L'):
				ReadValueEnv(fp, surf->translucency);
				break;
			case LWID_('B', 'U', 'M', 'P'):
				ReadValueEnv(fp, surf->bump);
				break;
			case LWID_('C', 'L', 'R', 'H'):
				ReadValueEnv(fp, surf->colorHighlights);
				break;
			case LWID_('C', 'L', 'R', 'F'):
				ReadValueEnv(fp, surf->colorFilter);
				break;
			case LWID_('A', 'D', 'T', 'R'):
				ReadValueEnv(fp, surf->additiveTransparency);
				break;
			case LWID_('S', 'H', 'R', 'P'):
				ReadValueEnv(fp, surf->diffuseSharpness);
				break;
			case LWID_('G', 'V', 'A', 'L'):
				ReadValueEnv(fp, surf->glow);
				break;
			case LWID_('S', 'M', 'A', 'N'):
				surf->smoothingAngle = getF4(fp);
				break;
			case LWID_('S', 'I', 'D', 'E'):
				surf->sides = getU2(fp);
				break;
			case LWID_('A', 'L', 'P', 'H'):
				surf->alphaMode = getU2(fp);
				surf->alpha = getF4(fp);
				break;
			case LWID_('A', 'V', 'A', 'L'):
				surf->alpha = getF4(fp);
				break;
			case LWID_('L', 'I', 'N', 'E'):
				surf->line.enabled = 1;
				// The fields are optional from the end: 2 bytes hold the flags, 6 add the size and
				// 8 its envelope. "LINE" enables the lines even when empty.
				if (sz >= 2) {
					surf->line.flags = (unsigned short)getU2(fp);
				}
				if (sz >= 6) {
					surf->line.size.value = getF4(fp);
				}
				if (sz >= 8) {
					surf->line.size.envelope = getVX(fp);
				}
				break;
			case LWID_('B', 'L', 'O', 'K'): {
				const unsigned int type = (unsigned int)getU4(fp);
				if (Failed()) {
					return false;
				}
				switch (type) {
					case LWID_('I', 'M', 'A', 'P'):
					case LWID_('P', 'R', 'O', 'C'):
					case LWID_('G', 'R', 'A', 'D'): {
						st_lwTexture* tex = lwGetTexture(fp, sz - 4, type);
						if (tex == nullptr) {
							return false;
						}
						// A texture for an unknown channel is dropped and the surface goes on,
						// whereas one that cannot be read fails the surface.
						if (!AddTexture(surf, tex)) {
							lwFreeTexture(tex);
						}
						set_flen(sz);
						break;
					}
					case LWID_('S', 'H', 'D', 'R'): {
						st_lwPlugin* shdr = lwGetShader(fp, sz - 4);
						if (shdr == nullptr) {
							return false;
						}
						lwListInsert(&surf->shaders, shdr, CompareShaders);
						surf->numShaders++;
						// lwGetShader counted from after the type, so its 4 bytes are added;
						// FinishSub skips what remains of the block.
						set_flen(4 + get_flen());
						break;
					}
					default:
						break;
				}
				break;
			}
			default:
				break;
		}
		return true;
	});
	if (!ok) {
		lwFreeSurface(surf);
		return nullptr;
	}
	return surf;
}

// ---- the older form's surfaces ----

st_lwClip* ClipFromName(st_lwObject* obj, char* name) {
	// Takes over name: it ends up in the clip, or is freed here when there is no clip. The caller
	// must not use it again.
	st_lwClip* clip = NewClip();
	if (clip == nullptr) {
		Mem_Free16(name);
		return nullptr;
	}
	// The text marks a series of images: "wood (sequence)" is kept as an image sequence with the
	// prefix "wood", and any other name is a still image.
	char* seq = name != nullptr ? strstr(name, "(sequence)") : nullptr;
	if (seq != nullptr) {
		// The prefix ends before the blank that precedes the marker; a name starting with it has none.
		if (seq > name) {
			seq[-1] = 0;
		} else {
			seq[0] = 0;
		}
		clip->type = LWID_('I', 'S', 'E', 'Q');
		clip->source.seq.prefix = name;
		clip->source.seq.digits = 3;
	} else {
		clip->type = LWID_('S', 'T', 'I', 'L');
		clip->source.still.name = name;
	}
	obj->numClips++;
	// Numbered from 1, which leaves 0 free to say that a surface or texture has no clip.
	clip->index = obj->numClips;
	lwListAdd(&obj->clips, clip);
	return clip;
}

// Three position envelopes of a texture's velocity; the index of the first, 0 when one failed.
int VelocityEnvelopes(st_lwObject* obj, const float centre[3], const float velocity[3]) {
	static const char* const names[3] = {"Position.X", "Position.Y", "Position.Z"};
	for (int i = 0; i < 3; i++) {
		st_lwEnvelope* env = lwAlloc<st_lwEnvelope>();
		st_lwKey* k0 = lwAlloc<st_lwKey>();
		st_lwKey* k1 = lwAlloc<st_lwKey>();
		char* name = Mem_CopyString(names[i]);
		// All four allocations are tested together and freed together, so a half-made envelope
		// does not get into the list.
		if (env == nullptr || k0 == nullptr || k1 == nullptr || name == nullptr) {
			Mem_Free16(env);
			Mem_Free16(k0);
			Mem_Free16(k1);
			Mem_Free16(name);
			// Those already in the list are counted even though the caller gets 0; the object
			// frees them.
			obj->numEnvelopes += i;
			return 0;
		}
		k0->next = k1;
		k1->prev = k0;
		k0->value = centre[i];
		k0->time = 0.0f;
		k0->shape = SHAPE_LINE;
		// Two keys make a straight line and behaviour 5 carries it on at both ends: centre 2 and
		// velocity 0.5 give 2 at time 0, 17 at time 1 and 32 at time 2.
		k1->value = centre[i] + velocity[i] * 30.0f;
		k1->time = 1.0f;
		k1->shape = SHAPE_LINE;
		env->index = obj->numEnvelopes + i + 1;
		env->type = 0x301 + i;
		env->name = name;
		env->keys = k0;
		env->numKeys = 2;
		env->preBehavior = 5;
		env->postBehavior = 5;
		lwListAdd(&obj->envelopes, env);
	}
	obj->numEnvelopes += 3;
	// With three added to an empty list this is 3 - 2 = 1, the index given to the first.
	return obj->numEnvelopes - 2;
}

st_lwTexture* get_texture(char* s) {
	st_lwTexture* tex = NewTexture(0);
	if (tex == nullptr) {
		Mem_Free16(s);
		return nullptr;
	}
	// The words in the string decide the kind of texture. Either way the string is used up: an
	// image map frees it and a procedural texture keeps it as its name.
	if (strstr(s, "Image Map") != nullptr) {
		tex->type = LWID_('I', 'M', 'A', 'P');
		int projection = 0;
		if (strstr(s, "Planar")) {
			projection = 0;
		} else if (strstr(s, "Cylindrical")) {
			projection = 1;
		} else if (strstr(s, "Spherical")) {
			projection = 2;
		} else if (strstr(s, "Cubic")) {
			projection = 3;
		} else if (strstr(s, "Front")) {
			projection = 4;
		}
		tex->params.imap.projection = projection;
		tex->params.imap.antialiasStrength = 1.0f;
		tex->params.imap.amplitude.value = 1.0f;
		Mem_Free16(s);
	} else {
		tex->type = LWID_('P', 'R', 'O', 'C');
		tex->params.proc.name = s;
	}
	return tex;
}

st_lwSurface* lwGetSurface5(kuFile* fp, int cksize, st_lwObject* obj) {
	st_lwSurface* surf = lwDefaultSurface();
	if (surf == nullptr) {
		return nullptr;
	}
	const int pos = fp->Tell();
	set_flen(0);
	surf->name = getS0(fp);
	// A surface of this form is a flat run of sub-chunks: one opens a texture or shader and the
	// following ones change it. These variables carry the current one from one handler call to the
	// next; the surface's lists own the records.
	st_lwTexture* tex = nullptr;
	st_lwPlugin* shdr = nullptr;
	int i = 0;  // the axis a "TFLG" without an axis bit stores
	const bool ok = SurfaceSubs(fp, pos, cksize, [&](unsigned int id, int sz) {
		// Both are worked out before the switch, so they describe the texture that was current
		// when this sub-chunk began.
		const bool imap = tex != nullptr && tex->type == LWID_('I', 'M', 'A', 'P');
		const bool proc = tex != nullptr && tex->type == LWID_('P', 'R', 'O', 'C');
		switch (id) {
			case LWID_('C', 'O', 'L', 'R'):
				for (float& c : surf->color.rgb) {
					c = getU1(fp) / 255.0f;
				}
				break;
			case LWID_('F', 'L', 'A', 'G'): {
				const int flags = getU2(fp);
				// Flags switch on properties that the newer form stores as values, so each sets a
				// fixed value; a clear bit leaves the default alone.
				if (flags & 4) {
					surf->smoothingAngle = 1.56207f;
				}
				if (flags & 8) {
					surf->colorHighlights.value = 1.0f;
				}
				if (flags & 16) {
					surf->colorFilter.value = 1.0f;
				}
				if (flags & 128) {
					surf->diffuseSharpness.value = 0.5f;
				}
				if (flags & 256) {
					surf->sides = 3;
				}
				if (flags & 512) {
					surf->additiveTransparency.value = 1.0f;
				}
				break;
			}
			case LWID_('L', 'U', 'M', 'I'):
				// These are fixed-point numbers with 256 as one: 128 gives 0.5. "VLUM", "VDIF" and
				// "VSPC" give the same properties as floats, and whichever comes later holds.
				surf->luminosity.value = getI2(fp) / 256.0f;
				break;
			case LWID_('V', 'L', 'U', 'M'):
				surf->luminosity.value = getF4(fp);
				break;
			case LWID_('D', 'I', 'F', 'F'):
				surf->diffuse.value = getI2(fp) / 256.0f;
				break;
			case LWID_('V', 'D', 'I', 'F'):
				surf->diffuse.value = getF4(fp);
				break;
			case LWID_('S', 'P', 'E', 'C'):
				surf->specularity.value = getI2(fp) / 256.0f;
				break;
			case LWID_('V', 'S', 'P', 'C'):
				surf->specularity.value = getF4(fp);
				break;
			case LWID_('G', 'L', 'O', 'S'):
				// The glossiness is kept on a logarithmic scale: a stored 64 gives 4.159 /
				// 20.7944, about 0.2.
				surf->glossiness.value = (float)log((double)getU2(fp)) / 20.7944f;
				break;
			case LWID_('S', 'M', 'A', 'N'):
				surf->smoothingAngle = getF4(fp);
				break;
			case LWID_('R', 'E', 'F', 'L'):
				surf->reflection.channel.value = getI2(fp) / 256.0f;
				break;
			case LWID_('R', 'F', 'L', 'T'):
				surf->reflection.options = getU2(fp);
				break;
			case LWID_('R', 'I', 'M', 'G'): {
				char* name = getS0(fp);
				// An empty name is null without a failure and still makes a clip, so only the
				// failure state ends the surface.
				if (Failed()) {
					return false;
				}
				st_lwClip* clip = ClipFromName(obj, name);
				surf->reflection.clipIndex = clip != nullptr ? clip->index : 0;
				surf->reflection.options = 3;
				break;
			}
			case LWID_('R', 'S', 'A', 'N'):
				surf->reflection.seamAngle = getF4(fp);
				break;
			case LWID_('T', 'R', 'A', 'N'):
				surf->transparency.channel.value = getI2(fp) / 256.0f;
				break;
			case LWID_('R', 'I', 'N', 'D'):
				surf->refractionIndex.value = getF4(fp);
				break;
			case LWID_('B', 'T', 'E', 'X'):
			case LWID_('C', 'T', 'E', 'X'):
			case LWID_('D', 'T', 'E', 'X'):
			case LWID_('L', 'T', 'E', 'X'):
			case LWID_('R', 'T', 'E', 'X'):
			case LWID_('S', 'T', 'E', 'X'):
			case LWID_('T', 'T', 'E', 'X'): {
				// The name fills the sub-chunk, so it is read by length and not up to a
				// terminator.
				char* s = getname(fp, sz);
				if (s == nullptr) {
					return false;
				}
				tex = get_texture(s);
				if (tex == nullptr) {
					return false;
				}
				st_lwTexture** list;
				switch (id) {
					case LWID_('C', 'T', 'E', 'X'):
						list = &surf->color.textures;
						break;
					case LWID_('D', 'T', 'E', 'X'):
						list = &surf->diffuse.textures;
						break;
					case LWID_('S', 'T', 'E', 'X'):
						list = &surf->specularity.textures;
						break;
					case LWID_('R', 'T', 'E', 'X'):
						list = &surf->reflection.channel.textures;
						break;
					case LWID_('T', 'T', 'E', 'X'):
						list = &surf->transparency.channel.textures;
						break;
					case LWID_('L', 'T', 'E', 'X'):
						list = &surf->luminosity.textures;
						break;
					default:
						list = &surf->bump.textures;
						break;
				}
				// There is no ordinal here, so textures keep file order. From this point the
				// surface owns the texture, and a later failure frees it along with the surface.
				lwListAdd(list, tex);
				break;
			}
			case LWID_('S', 'H', 'D', 'R'): {
				st_lwPlugin* plugin = lwAlloc<st_lwPlugin>();
				if (plugin == nullptr) {
					return false;
				}
				plugin->name = getname(fp, sz);
				if (plugin->name == nullptr) {
					lwFreePlugin(plugin);
					return false;
				}
				lwListAdd(&surf->shaders, plugin);
				surf->numShaders++;
				shdr = plugin;
				break;
			}
			case LWID_('S', 'D', 'A', 'T'):
				// Without a shader there is nothing to hold the data.
				if (shdr != nullptr) {
					Mem_Free16(shdr->data);
					shdr->data = getbytes(fp, sz);
				}
				break;
			default:
				// Texture sub-chunks act on the current texture and are ignored before the first.
				if (tex == nullptr) {
					break;
				}
				switch (id) {
					case LWID_('T', 'F', 'L', 'G'): {
						const int flags = getU2(fp);
						// The axis bits are tested in turn, so the last one set wins: flags of 5
						// give axis 2.
						if (flags & 1) {
							i = 0;
						}
						if (flags & 2) {
							i = 1;
						}
						if (flags & 4) {
							i = 2;
						}
						tex->axis = (short)i;
						if (tex->type == LWID_('I', 'M', 'A', 'P')) {
							tex->params.imap.axis = i;
						} else {
							tex->params.proc.axis = i;
						}
						if (flags & 8) {
							tex->mapping.coordinateSystem = 1;
						}
						if (flags & 16) {
							tex->negative = 1;
						}
						if ((flags & 32) && imap) {
							tex->params.imap.pixelBlending = 1;
						}
						if ((flags & 64) && imap) {
							tex->params.imap.antialiasStrength = 1.0f;
							tex->params.imap.antialiasFlags = 1;
						}
						break;
					}
					case LWID_('T', 'S', 'I', 'Z'):
						for (float& f : tex->mapping.size.value) {
							f = getF4(fp);
						}
						i = 3;
						break;
					case LWID_('T', 'C', 'T', 'R'):
						for (float& f : tex->mapping.center.value) {
							f = getF4(fp);
						}
						i = 3;
						break;
					case LWID_('T', 'F', 'A', 'L'):
						for (float& f : tex->mapping.falloff.value) {
							f = getF4(fp);
						}
						i = 3;
						break;
					case LWID_('T', 'V', 'E', 'L'): {
						float v[3];
						for (float& f : v) {
							f = getF4(fp);
						}
						// Checked before the envelopes are made, so that none is built from the
						// zeros of a failed read.
						if (Failed()) {
							return false;
						}
						// The envelopes start from the centre known so far, so a "TCTR" has to
						// come before the "TVEL" to be part of them. The index of the first stands
						// for all three.
						tex->mapping.center.envelope = VelocityEnvelopes(obj, tex->mapping.center.value, v);
						i = 3;
						break;
					}
					case LWID_('T', 'C', 'L', 'R'):
						// A sub-chunk meant for one kind of texture is left unread for the other,
						// and FinishSub passes over it; storing it would touch the parameter block
						// of another type.
						if (proc) {
							for (float& f : tex->params.proc.value) {
								f = getU1(fp) / 255.0f;
							}
						}
						i = 3;
						break;
					case LWID_('T', 'V', 'A', 'L'):
						if (proc) {
							tex->params.proc.value[0] = getI2(fp) / 256.0f;
						}
						break;
					case LWID_('T', 'A', 'M', 'P'):
						if (imap) {
							tex->params.imap.amplitude.value = getF4(fp);
						}
						break;
					case LWID_('T', 'F', 'P', '0'):
						if (imap) {
							tex->params.imap.wrapWidth.value = getF4(fp);
						}
						break;
					case LWID_('T', 'F', 'P', '1'):
						if (imap) {
							tex->params.imap.wrapHeight.value = getF4(fp);
						}
						break;
					case LWID_('T', 'I', 'M', 'G'): {
						char* name = getS0(fp);
						if (Failed()) {
							return false;
						}
						// The clip joins the object whatever the texture's kind; only an image map
						// keeps its number.
						st_lwClip* clip = ClipFromName(obj, name);
						if (imap) {
							tex->params.imap.clipIndex = clip != nullptr ? clip->index : 0;
						}
						break;
					}
					case LWID_('T', 'A', 'A', 'S'):
						if (imap) {
							tex->params.imap.antialiasStrength = getF4(fp);
							tex->params.imap.antialiasFlags = 1;
						}
						break;
					case LWID_('T', 'R', 'E', 'F'):
						Mem_Free16(tex->mapping.referenceObject);
						tex->mapping.referenceObject = getname(fp, sz);
						break;
					case LWID_('T', 'O', 'P', 'C'):
						tex->opacity.value = getF4(fp);
						break;
					default:
						break;
				}
				break;
		}
		// Field readers report failure only through flen, so it is checked here once for all
		// cases.
		return !Failed();
	});
	if (!ok) {
		lwFreeSurface(surf);
		return nullptr;
	}
	return surf;
}

// ==== geometry chunks =======================================================================

int lwAllocPolygons(st_lwPolygonList* plist, int npols, int nverts) {
	// The sums are tested by subtraction because adding first could overflow an int.
	if (npols < 0 || nverts < 0 || npols > INT_MAX - plist->numPolygons || nverts > INT_MAX - plist->numCorners) {
		return 0;
	}
	st_lwPolygonEntry* polys = lwGrow(plist->polygons, plist->numPolygons, plist->numPolygons + npols);
	if (polys == nullptr) {
		return 0;
	}
	// All corners live in one array and the first polygon holds its start. Both arrays are grown
	// before either old one is freed, so a failure leaves the list as it was.
	st_lwCorner* oldCorners = plist->polygons != nullptr ? plist->polygons[0].corners : nullptr;
	st_lwCorner* corners = lwGrow(oldCorners, plist->numCorners, plist->numCorners + nverts);
	if (corners == nullptr) {
		Mem_Free16(polys);
		return 0;
	}
	Mem_Free16(plist->polygons);
	Mem_Free16(oldCorners);
	plist->polygons = polys;
	// Marks the first polygon of this chunk: later maps and tags number polygons from the last
	// "POLS" chunk and add this.
	plist->chunkStart = plist->numPolygons;
	plist->numPolygons += npols;
	plist->cornerChunkStart = plist->numCorners;
	plist->numCorners += nverts;
	// The corner array moved: point the old polygons into the new one.
	plist->polygons[0].corners = corners;
	// Each polygon's corners follow those of the one before: after polygons of 3 and 4 corners the
	// third starts at corner 7. The new polygons, whose corner counts are still zero, are left to
	// the caller.
	for (int i = 1; i < plist->chunkStart; i++) {
		plist->polygons[i].corners = plist->polygons[i - 1].corners + plist->polygons[i - 1].numCorners;
	}
	return 1;
}

int lwGetPoints(kuFile* fp, int cksize, st_lwPointList* point) {
	// A point is three floats, 12 bytes, so 36 bytes give 3 points; a remainder smaller than a
	// point is dropped.
	const int np = cksize / 12;
	unsigned char* buf = static_cast<unsigned char*>(getbytes(fp, cksize));
	if (buf == nullptr) {
		return 0;
	}
	// The whole chunk is in hand before the array grows, so a damaged size allocates nothing.
	st_lwPointEntry* grown = lwGrow(point->points, point->numPoints, point->numPoints + np);
	if (grown == nullptr) {
		Mem_Free16(buf);
		return 0;
	}
	Mem_Free16(point->points);
	point->points = grown;
	// Polygons and maps that follow count points from this chunk's first, not from the layer's.
	point->chunkStart = point->numPoints;
	point->numPoints += np;
	const unsigned char* b = buf;
	for (int i = 0; i < np; i++) {
		for (int j = 0; j < 3; j++, b += 4) {
			point->points[point->chunkStart + i].xyz[j] = FloatOfBits(Big32(b));
		}
	}
	Mem_Free16(buf);
	return 1;
}

int lwGetPolygons(kuFile* fp, int cksize, st_lwPolygonList* plist, int ptoffset) {
	if (cksize == 0) {
		return 1;
	}
	set_flen(0);
	const unsigned int type = (unsigned int)getU4(fp);
	unsigned char* buf = static_cast<unsigned char*>(getbytes(fp, cksize - 4));
	if (buf == nullptr || cksize != get_flen()) {
		Mem_Free16(buf);
		lwFreePolygons(plist);
		return 0;
	}
	const unsigned char* end = buf + cksize - 4;
	int npols = 0, nverts = 0;
	// The first pass only counts, so that both arrays can be made in one step; the reads that the
	// second pass repeats have been checked against the end here.
	for (const unsigned char* bp = buf; bp < end && !Failed();) {
		// The low 10 bits are the number of corners and the high 6 are flags: 0x0803 is 3 corners
		// with flag 0x0800.
		const int nv = sgetU2(&bp, end) & 0x3FF;
		nverts += nv;
		npols++;
		for (int j = 0; j < nv; j++) {
			sgetVX(&bp, end);
		}
	}
	// A corner list that runs past the block fails the chunk.
	if (Failed() || !lwAllocPolygons(plist, npols, nverts)) {
		Mem_Free16(buf);
		lwFreePolygons(plist);
		return 0;
	}
	const unsigned char* bp = buf;
	// The corners of the new chunk begin behind the old ones, and each polygon takes the next
	// numCorners of them.
	st_lwCorner* corner = plist->polygons[0].corners + plist->cornerChunkStart;
	for (int i = 0; i < npols; i++) {
		st_lwPolygonEntry& pp = plist->polygons[plist->chunkStart + i];
		const int nv = sgetU2(&bp, end);
		pp.numCorners = nv & 0x3FF;
		pp.flags = nv & 0xFC00;
		pp.type = type;
		pp.corners = corner;
		for (int j = 0; j < pp.numCorners; j++) {
			corner[j].pointIndex = sgetVX(&bp, end) + ptoffset;
		}
		corner += pp.numCorners;
	}
	Mem_Free16(buf);
	return 1;
}

int lwGetPolygons5(kuFile* fp, int cksize, st_lwPolygonList* plist, int ptoffset) {
	if (cksize == 0) {
		return 1;
	}
	set_flen(0);
	unsigned char* buf = static_cast<unsigned char*>(getbytes(fp, cksize));
	if (buf == nullptr) {
		lwFreePolygons(plist);
		return 0;
	}
	const unsigned char* end = buf + cksize;
	int npols = 0, nverts = 0;
	for (const unsigned char* bp = buf; bp < end && !Failed();) {
		const int nv = sgetU2(&bp, end);
		nverts += nv;
		npols++;
		// The corner numbers are all two bytes in this form, so they can be skipped at once, after
		// testing that they fit.
		if (end - bp < 2 * nv) {
			Fail();
			break;
		}
		bp += 2 * nv;
		const int i = sgetI2(&bp, end);
		if (i < 0) {
			sgetU2(&bp, end);  // the detail polygons follow as ordinary ones
		}
	}
	if (Failed() || !lwAllocPolygons(plist, npols, nverts)) {
		Mem_Free16(buf);
		lwFreePolygons(plist);
		return 0;
	}
	const unsigned char* bp = buf;
	st_lwCorner* corner = plist->polygons[0].corners + plist->cornerChunkStart;
	for (int i = 0; i < npols; i++) {
		st_lwPolygonEntry& pp = plist->polygons[plist->chunkStart + i];
		pp.numCorners = sgetU2(&bp, end);
		pp.type = ID_FACE;
		pp.corners = corner;
		for (int j = 0; j < pp.numCorners; j++) {
			corner[j].pointIndex = sgetU2(&bp, end) + ptoffset;
		}
		const int s = sgetI2(&bp, end);
		// Surface numbers start at 1 and the sign only says that a count of detail polygons
		// follows: 3 and -3 both become tag 2.
		if (s < 0) {
			pp.tagIndex = -s - 1;
			sgetU2(&bp, end);
		} else {
			pp.tagIndex = s - 1;
		}
		corner += pp.numCorners;
	}
	Mem_Free16(buf);
	return 1;
}

int lwGetTags(kuFile* fp, int cksize, st_lwTagList* tlist) {
	if (cksize == 0) {
		return 1;
	}
	set_flen(0);
	unsigned char* buf = static_cast<unsigned char*>(getbytes(fp, cksize));
	if (buf == nullptr) {
		return 0;
	}
	const unsigned char* end = buf + cksize;
	int ntags = 0;
	// Counts the names to size the array. "ab" with its terminator takes 4 bytes and so does
	// "abc"; a last name without its pad byte steps past the end, which also stops the loop.
	for (const unsigned char* bp = buf; bp < end;) {
		const unsigned char* zero = static_cast<const unsigned char*>(memchr(bp, 0, (size_t)(end - bp)));
		if (zero == nullptr) {
			// The last name runs past the chunk.
			Mem_Free16(buf);
			return 0;
		}
		const int len = (int)(zero - bp);
		bp += (len + 2) & ~1;
		ntags++;
	}
	char** names = lwGrow(tlist->names, tlist->numTags, tlist->numTags + ntags);
	if (names == nullptr) {
		Mem_Free16(buf);
		return 0;
	}
	Mem_Free16(tlist->names);
	tlist->names = names;
	tlist->chunkStart = tlist->numTags;
	tlist->numTags += ntags;
	const unsigned char* bp = buf;
	for (int i = 0; i < ntags; i++) {
		// An empty name also comes back as null, so it is noted beforehand to tell it from a name
		// that could not be read.
		const bool empty = *bp == 0;
		tlist->names[tlist->chunkStart + i] = sgetS0(&bp, end);
		if (Failed() || (!empty && tlist->names[tlist->chunkStart + i] == nullptr)) {
			Mem_Free16(buf);
			return 0;
		}
	}
	Mem_Free16(buf);
	return 1;
}

int lwGetPolygonTags(kuFile* fp, int cksize, st_lwTagList* tlist, st_lwPolygonList* plist) {
	set_flen(0);
	const unsigned int type = (unsigned int)getU4(fp);
	if (get_flen() < 0) {
		return 0;
	}
	// Other kinds of tag are skipped without failing the chunk. The identifier's 4 bytes are
	// already read, hence the smaller size.
	if (type != ID_SURF && type != ID_PART && type != ID_SMGP) {
		skipbytes(fp, cksize - 4);
		return Failed() ? 0 : 1;
	}
	while (get_flen() < cksize) {
		// Both numbers count from the latest chunk of their kind, so its start is added. A
		// surface's tag number is range-checked later, when lwResolvePolySurfaces looks it up.
		const int i = getVX(fp) + plist->chunkStart;
		const int j = getVX(fp) + tlist->chunkStart;
		const int n = get_flen();
		// A failed read turns the count negative, and this test comes before i and j are used.
		if (n < 0 || n > cksize) {
			return 0;
		}
		// The polygon number writes into the polygon array.
		if (i < 0 || i >= plist->numPolygons) {
			return 0;
		}
		switch (type) {
			case ID_SURF:
				plist->polygons[i].tagIndex = j;
				break;
			case ID_PART:
				plist->polygons[i].part = j;
				break;
			default:
				plist->polygons[i].smoothingGroup = j;
				break;
		}
	}
	return 1;
}

// Reads a vertex map in two passes over one block: the first counts and checks the entries, the
// second fills arrays of that size. With perpoly each entry names a polygon after its point, for
// values that belong to one corner instead of the whole point.
st_lwVMap* lwGetVMap(kuFile* fp, int cksize, int ptoffset, int poloffset, int perpoly) {
	set_flen(0);
	unsigned char* buf = static_cast<unsigned char*>(getbytes(fp, cksize));
	if (buf == nullptr) {
		return nullptr;
	}
	st_lwVMap* vmap = lwAlloc<st_lwVMap>();
	if (vmap == nullptr) {
		Mem_Free16(buf);
		return nullptr;
	}
	const unsigned char* end = buf + cksize;
	const unsigned char* bp = buf;
	vmap->perPolygon = perpoly;
	vmap->type = (unsigned int)sgetU4(&bp, end);
	vmap->dimension = sgetU2(&bp, end);
	vmap->name = sgetS0(&bp, end);
	const unsigned char* header = bp;
	int npts = 0;
	while (bp < end && !Failed()) {
		sgetVX(&bp, end);
		if (perpoly) {
			sgetVX(&bp, end);
		}
		if (end - bp < vmap->dimension * 4) {
			Fail();
			break;
		}
		bp += vmap->dimension * 4;
		npts++;
	}
	// A map without entries is refused as well, which spares the code below an allocation of
	// nothing.
	if (Failed() || npts == 0) {
		Mem_Free16(buf);
		lwFreeVMap(vmap);
		return nullptr;
	}
	vmap->numEntries = npts;
	vmap->pointIndices = static_cast<int*>(Mem_Alloc16((uint64_t)npts * sizeof(int), LWO_TAG));
	bool ok = vmap->pointIndices != nullptr;
	if (ok && perpoly) {
		vmap->polygonIndices = static_cast<int*>(Mem_Alloc16((uint64_t)npts * sizeof(int), LWO_TAG));
		ok = vmap->polygonIndices != nullptr;
	}
	// A map of dimension 0 only lists points, and values stays null.
	if (ok && vmap->dimension > 0) {
		vmap->values = static_cast<float**>(Mem_ClearedAlloc((uint64_t)npts * sizeof(float*), LWO_TAG));
		float* f =
		    static_cast<float*>(Mem_ClearedAlloc((uint64_t)npts * (uint64_t)vmap->dimension * sizeof(float), LWO_TAG));
		if (vmap->values == nullptr || f == nullptr) {
			// values[0] does not point at the block yet, so lwFreeVMap could not find it.
			Mem_Free16(f);
			ok = false;
		} else {
			for (int i = 0; i < npts; i++) {
				// With dimension 2, entry 3 starts at float 6 of the shared block.
				vmap->values[i] = f + (size_t)i * (size_t)vmap->dimension;
			}
		}
	}
	if (!ok) {
		Mem_Free16(buf);
		lwFreeVMap(vmap);
		return nullptr;
	}
	bp = header;
	for (int i = 0; i < npts; i++) {
		vmap->pointIndices[i] = sgetVX(&bp, end) + ptoffset;
		if (perpoly) {
			vmap->polygonIndices[i] = sgetVX(&bp, end) + poloffset;
		}
		for (int j = 0; j < vmap->dimension; j++) {
			vmap->values[i][j] = sgetF4(&bp, end);
		}
	}
	Mem_Free16(buf);
	return vmap;
}

// ==== post-processing =======================================================================

void dot_cross(const float a[3], const float b[3], float c[3]) {
	// The right-handed cross product: the x axis with the y axis gives the z axis, and swapped
	// operands turn the sign.
	c[0] = a[1] * b[2] - a[2] * b[1];
	c[1] = a[2] * b[0] - a[0] * b[2];
	c[2] = a[0] * b[1] - a[1] * b[0];
}

float dot(const float a[3], const float b[3]) {
	return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void normalize(float v[3]) {
	const float s = dot(v, v);
	const float r = kuMath::InvSqrt(s);
	// s times its inverse root is the length. For a zero vector the product is 0 or NaN, neither
	// of which passes the test, and the vector stays as it is.
	const float len = s * r;
	if (len > 0.0f) {
		v[0] /= len;
		v[1] /= len;
		v[2] /= len;
	}
}

// Every index the file gave must name an entry of its list before anything indexes with it.
int lwCheckIndices(const st_lwLayer* layer) {
	const int np = layer->points.numPoints;
	const int npols = layer->polygons.numPolygons;
	for (int i = 0; i < layer->polygons.numCorners; i++) {
		// The first polygon's pointer reaches the corners of every polygon, so one loop covers
		// them all.
		const int p = layer->polygons.polygons[0].corners[i].pointIndex;
		if (p < 0 || p >= np) {
			return 0;
		}
	}
	for (const st_lwVMap* vm = layer->vmaps; vm != nullptr; vm = vm->next) {
		for (int i = 0; i < vm->numEntries; i++) {
			if (vm->pointIndices[i] < 0 || vm->pointIndices[i] >= np) {
				return 0;
			}
			if (vm->perPolygon && (vm->polygonIndices[i] < 0 || vm->polygonIndices[i] >= npols)) {
				return 0;
			}
		}
	}
	return 1;
}

void lwGetBoundingBox(st_lwPointList* point, float bbox[6]) {
	if (point->numPoints == 0) {
		return;
	}
	// A box that the file gave is kept; one that is still all zeros is worked out from the points.
	for (int i = 0; i < 6; i++) {
		if (bbox[i] != 0.0f) {
			return;
		}
	}
	bbox[0] = bbox[1] = bbox[2] = 1e20f;
	bbox[3] = bbox[4] = bbox[5] = -1e20f;
	for (int i = 0; i < point->numPoints; i++) {
		for (int j = 0; j < 3; j++) {
			const float v = point->points[i].xyz[j];
			if (bbox[j] > v) {
				bbox[j] = v;
			}
			if (bbox[j + 3] < v) {
				bbox[j + 3] = v;
			}
		}
	}
}

void lwGetPolyNormals(st_lwPointList* point, st_lwPolygonList* polygon) {
	for (int i = 0; i < polygon->numPolygons; i++) {
		st_lwPolygonEntry& p = polygon->polygons[i];
		// Fewer than three corners span no plane, so the normal stays zero.
		if (p.numCorners < 3) {
			continue;
		}
		const float* p0 = point->points[p.corners[0].pointIndex].xyz;
		const float* p1 = point->points[p.corners[1].pointIndex].xyz;
		const float* pn = point->points[p.corners[p.numCorners - 1].pointIndex].xyz;
		float v1[3], v2[3];
		for (int k = 0; k < 3; k++) {
			// Edges run from the first corner to the second and to the last: the square (0, 0, 0),
			// (1, 0, 0), (1, 1, 0), (0, 1, 0) gives (1, 0, 0) and (0, 1, 0), and so the normal (0,
			// 0, 1).
			v1[k] = p1[k] - p0[k];
			v2[k] = pn[k] - p0[k];
		}
		dot_cross(v1, v2, p.normal);
		normalize(p.normal);
	}
}

int lwGetPointPolygons(st_lwPointList* point, st_lwPolygonList* polygon) {
	for (int i = 0; i < polygon->numPolygons; i++) {
		const st_lwPolygonEntry& p = polygon->polygons[i];
		for (int j = 0; j < p.numCorners; j++) {
			// The counts must start at zero, so this can run only once for a layer. A polygon that
			// uses a point at two corners is counted and listed twice.
			point->points[p.corners[j].pointIndex].numPolygons++;
		}
	}
	for (int i = 0; i < point->numPoints; i++) {
		st_lwPointEntry& pt = point->points[i];
		if (pt.numPolygons == 0) {
			continue;
		}
		pt.polygons = static_cast<int*>(Mem_ClearedAlloc((uint64_t)pt.numPolygons * sizeof(int), LWO_TAG));
		if (pt.polygons == nullptr) {
			return 0;
		}
		// The count goes back to zero to serve as the write position of the next loop, which
		// brings it up to the same number.
		pt.numPolygons = 0;
	}
	for (int i = 0; i < polygon->numPolygons; i++) {
		const st_lwPolygonEntry& p = polygon->polygons[i];
		for (int j = 0; j < p.numCorners; j++) {
			st_lwPointEntry& pt = point->points[p.corners[j].pointIndex];
			pt.polygons[pt.numPolygons++] = i;
		}
	}
	return 1;
}

bool SameName(const char* a, const char* b) {
	return a != nullptr && b != nullptr && kuStr::Cmp(a, b) == 0;
}

int lwResolvePolySurfaces(st_lwPolygonList* polygon, st_lwTagList* tlist, st_lwSurface** surf, int* nsurfs) {
	if (tlist->numTags == 0) {
		// Polygons without any tag go on one unnamed default surface, which smooths nothing.
		if (polygon->numPolygons == 0) {
			return 1;
		}
		st_lwSurface* def = *surf;
		// Looks for a surface without either name, so that a later layer shares the one made for
		// an earlier layer.
		while (def != nullptr && (def->name != nullptr || def->sourceName != nullptr)) {
			def = def->next;
		}
		if (def == nullptr) {
			def = lwDefaultSurface();
			if (def == nullptr) {
				return 0;
			}
			lwListAdd(surf, def);
			(*nsurfs)++;
		}
		for (int i = 0; i < polygon->numPolygons; i++) {
			polygon->polygons[i].surface = def;
		}
		return 1;
	}
	// One slot per tag, so names are compared once per tag and not once per polygon.
	st_lwSurface** s =
	    static_cast<st_lwSurface**>(Mem_ClearedAlloc((uint64_t)tlist->numTags * sizeof(st_lwSurface*), LWO_TAG));
	if (s == nullptr) {
		return 0;
	}
	for (int i = 0; i < tlist->numTags; i++) {
		for (st_lwSurface* st = *surf; st != nullptr; st = st->next) {
			if (SameName(st->name, tlist->names[i])) {
				s[i] = st;
				break;
			}
		}
	}
	for (int i = 0; i < polygon->numPolygons; i++) {
		const int index = polygon->polygons[i].tagIndex;
		if (index < 0 || index >= tlist->numTags) {
			Mem_Free16(s);
			return 0;
		}
		// A tag that names no surface gets a default one under the tag's name. Keeping it in s
		// lets the other polygons of that tag share it, and in the object's list a later layer
		// finds it by name.
		if (s[index] == nullptr) {
			st_lwSurface* def = lwDefaultSurface();
			if (def == nullptr) {
				Mem_Free16(s);
				return 0;
			}
			if (tlist->names[index] != nullptr) {
				def->name = Mem_CopyString(tlist->names[index]);
				if (def->name == nullptr) {
					lwFreeSurface(def);
					Mem_Free16(s);
					return 0;
				}
			}
			lwListAdd(surf, def);
			(*nsurfs)++;
			s[index] = def;
		}
		polygon->polygons[i].surface = s[index];
	}
	Mem_Free16(s);
	return 1;
}

void lwGetVertNormals(st_lwPointList* point, st_lwPolygonList* polygon) {
	for (int j = 0; j < polygon->numPolygons; j++) {
		st_lwPolygonEntry& pj = polygon->polygons[j];
		// Each polygon smooths by the angle of its own surface, so neighbours on different
		// surfaces can end up with different normals at one point.
		const float angle = pj.surface != nullptr ? pj.surface->smoothingAngle : 0.0f;
		for (int n = 0; n < pj.numCorners; n++) {
			float* normal = pj.corners[n].normal;
			normal[0] = pj.normal[0];
			normal[1] = pj.normal[1];
			normal[2] = pj.normal[2];
			if (angle <= 0.0f) {
				continue;
			}
			const st_lwPointEntry& pt = point->points[pj.corners[n].pointIndex];
			for (int g = 0; g < pt.numPolygons; g++) {
				const int h = pt.polygons[g];
				// The polygon's own normal is the starting value and must not be added again.
				if (h == j) {
					continue;
				}
				const st_lwPolygonEntry& ph = polygon->polygons[h];
				if (pj.smoothingGroup != ph.smoothingGroup) {
					continue;
				}
				const float d = dot(pj.normal, ph.normal);
				// Rounding can push the product of two unit normals just past 1, where acosf gives
				// NaN; the clamp answers the end angles instead.
				const float a = d <= -1.0f ? kuMath::PI : (d >= 1.0f ? 0.0f : acosf(d));
				// Neighbours within the angle count in full: faces 30 degrees apart (0.524) are
				// merged under an angle of 0.785 but not under 0.5.
				if (a > angle) {
					continue;
				}
				normal[0] += ph.normal[0];
				normal[1] += ph.normal[1];
				normal[2] += ph.normal[2];
			}
			normalize(normal);
		}
	}
}

int lwGetPointVMaps(st_lwPointList* point, st_lwVMap* vmap) {
	for (st_lwVMap* vm = vmap; vm != nullptr; vm = vm->next) {
		if (!vm->perPolygon) {
			for (int i = 0; i < vm->numEntries; i++) {
				// The same count, allocate and fill as in lwGetPointPolygons, with numVMapRefs as
				// the write position.
				point->points[vm->pointIndices[i]].numVMapRefs++;
			}
		}
	}
	for (int i = 0; i < point->numPoints; i++) {
		st_lwPointEntry& pt = point->points[i];
		if (pt.numVMapRefs > 0) {
			pt.vmapRefs =
			    static_cast<st_lwVMapRef*>(Mem_ClearedAlloc((uint64_t)pt.numVMapRefs * sizeof(st_lwVMapRef), LWO_TAG));
			if (pt.vmapRefs == nullptr) {
				return 0;
			}
			pt.numVMapRefs = 0;
		}
	}
	for (st_lwVMap* vm = vmap; vm != nullptr; vm = vm->next) {
		if (!vm->perPolygon) {
			for (int i = 0; i < vm->numEntries; i++) {
				st_lwPointEntry& pt = point->points[vm->pointIndices[i]];
				pt.vmapRefs[pt.numVMapRefs].vmap = vm;
				pt.vmapRefs[pt.numVMapRefs].entry = i;
				pt.numVMapRefs++;
			}
		}
	}
	return 1;
}

// The corner of an entry of a per-polygon map, or null when its point is not a corner of it.
st_lwCorner* CornerOf(st_lwPolygonList* polygon, const st_lwVMap* vm, int i) {
	st_lwPolygonEntry& pol = polygon->polygons[vm->polygonIndices[i]];
	for (int k = 0; k < pol.numCorners; k++) {
		if (pol.corners[k].pointIndex == vm->pointIndices[i]) {
			return &pol.corners[k];
		}
	}
	return nullptr;
}

int lwGetPolyVMaps(st_lwPolygonList* polygon, st_lwVMap* vmap) {
	for (st_lwVMap* vm = vmap; vm != nullptr; vm = vm->next) {
		if (vm->perPolygon) {
			for (int i = 0; i < vm->numEntries; i++) {
				st_lwCorner* c = CornerOf(polygon, vm, i);
				// An entry whose point is not a corner of its polygon is ignored; both passes ask
				// CornerOf, so they skip the same entries and the counts agree.
				if (c != nullptr) {
					c->numVMapRefs++;
				}
			}
		}
	}
	for (int i = 0; i < polygon->numCorners; i++) {
		st_lwCorner& c = polygon->polygons[0].corners[i];
		if (c.numVMapRefs > 0) {
			c.vmapRefs =
			    static_cast<st_lwVMapRef*>(Mem_ClearedAlloc((uint64_t)c.numVMapRefs * sizeof(st_lwVMapRef), LWO_TAG));
			if (c.vmapRefs == nullptr) {
				return 0;
			}
			c.numVMapRefs = 0;
		}
	}
	for (st_lwVMap* vm = vmap; vm != nullptr; vm = vm->next) {
		if (vm->perPolygon) {
			for (int i = 0; i < vm->numEntries; i++) {
				st_lwCorner* c = CornerOf(polygon, vm, i);
				if (c != nullptr) {
					c->vmapRefs[c->numVMapRefs].vmap = vm;
					c->vmapRefs[c->numVMapRefs].entry = i;
					c->numVMapRefs++;
				}
			}
		}
	}
	return 1;
}

int PostProcess(st_lwObject* object, st_lwLayer* layer, bool vmaps) {
	// The order matters: the indexes are checked before anything uses them, and the vertex normals
	// need the polygon normals, the polygons of each point and the smoothing angles of the
	// resolved surfaces. The map references come last because nothing else here needs them.
	if (!lwCheckIndices(layer)) {
		return 0;
	}
	lwGetBoundingBox(&layer->points, layer->bounds);
	lwGetPolyNormals(&layer->points, &layer->polygons);
	if (!lwGetPointPolygons(&layer->points, &layer->polygons)) {
		return 0;
	}
	if (!lwResolvePolySurfaces(&layer->polygons, &object->tags, &object->surfaces, &object->numSurfaces)) {
		return 0;
	}
	lwGetVertNormals(&layer->points, &layer->polygons);
	if (vmaps && (!lwGetPointVMaps(&layer->points, layer->vmaps) || !lwGetPolyVMaps(&layer->polygons, layer->vmaps))) {
		return 0;
	}
	return 1;
}

// A chunk's size as a count: 2^31 and more, and sizes that cannot be padded, are refused.
bool ChunkSize(int cksize, int& padded) {
	if (cksize < 0 || cksize == INT_MAX) {
		return false;
	}
	padded = cksize + (cksize & 1);
	return true;
}

struct failure_t {
	unsigned int* id;
	int* pos;
	void Set(unsigned int i, int p) const {
		if (id != nullptr) {
			*id = i;
		}
		if (pos != nullptr) {
			*pos = p;
		}
	}
	void Pos(int p) const {
		if (pos != nullptr) {
			*pos = p;
		}
	}
};

bool ReadLayr(kuFile* fp, int cksize, st_lwObject* object, st_lwLayer*& layer) {
	// The object starts with one layer, so the first "LAYR" describes that and only later ones add
	// a layer. layer is a reference: the chunks after this one go to the new layer.
	if (object->numLayers > 0) {
		st_lwLayer* next = lwAlloc<st_lwLayer>();
		if (next == nullptr) {
			return false;
		}
		lwListAdd(&object->layers, next);
		layer = next;
	}
	object->numLayers++;
	set_flen(0);
	layer->index = getU2(fp);
	layer->flags = getU2(fp);
	layer->pivot[0] = getF4(fp);
	layer->pivot[1] = getF4(fp);
	layer->pivot[2] = getF4(fp);
	layer->name = getS0(fp);
	const int rlen = get_flen();
	if (rlen < 0 || rlen > cksize) {
		return false;
	}
	// The parent is present only if two bytes are left: with an empty name 18 bytes are used, so a
	// size of 20 has one and 18 has not.
	if (rlen <= cksize - 2) {
		layer->parent = getU2(fp);
	}
	return FinishSub(fp, cksize);
}

bool ReadBbox(kuFile* fp, int cksize, st_lwLayer* layer) {
	set_flen(0);
	for (float& b : layer->bounds) {
		b = getF4(fp);
	}
	// FinishSub serves whole chunks here: fewer than 24 bytes fail, more are skipped.
	return FinishSub(fp, cksize);
}

// Opens a file and reads its form header; null when it cannot be read or is no form.
kuFile* OpenForm(const char* filename, const failure_t& failure, int& formsize, unsigned int& type) {
	kuFile* fp = fileSystem->OpenFileRead(filename, true, nullptr);
	if (fp == nullptr) {
		return nullptr;
	}
	set_flen(0);
	const unsigned int id = (unsigned int)getU4(fp);
	formsize = getU4(fp);
	type = (unsigned int)getU4(fp);
	// A failed read leaves a negative count, so anything but 12 means the header is cut short.
	if (get_flen() != 12) {
		fileSystem->CloseFile(fp);
		return nullptr;
	}
	if (id != ID_FORM) {
		fileSystem->CloseFile(fp);
		failure.Pos(12);
		return nullptr;
	}
	return fp;
}

// A new object with its first layer; on failure the file is closed.
st_lwObject* NewObject(kuFile* fp, const failure_t& failure) {
	st_lwObject* object = lwAlloc<st_lwObject>();
	st_lwLayer* layer = object != nullptr ? lwAlloc<st_lwLayer>() : nullptr;
	if (layer == nullptr) {
		failure.Set(ID_FORM, fp->Tell());
		Mem_Free16(object);
		fileSystem->CloseFile(fp);
		return nullptr;
	}
	object->layers = layer;
	return object;
}

bool SkipChunk(kuFile* fp, int size) {
	set_flen(0);
	skipbytes(fp, size);
	return !Failed();
}

// The chunks of a form until its size, each handed to `handle` with its padded size. The file is
// closed either way; on failure the object is freed and the failing chunk reported. `cid` is left
// on the last chunk read.
template <typename Handler>
bool ReadChunks(kuFile* fp, int formsize, const failure_t& failure, st_lwObject* object, unsigned int& cid,
                Handler handle) {
	set_flen(0);
	cid = (unsigned int)getU4(fp);
	int cksize = getU4(fp);
	bool ok = get_flen() >= 0;
	while (ok) {
		int padded;
		// The size is tested first, so a handler does not see a negative one.
		if (!ChunkSize(cksize, padded) || !handle(cid, padded)) {
			ok = false;
			break;
		}
		// formsize leaves out the 8 bytes of the form's own identifier and size, so a form of 100
		// bytes ends at position 108.
		if (formsize <= fp->Tell() - 8) {
			break;
		}
		set_flen(0);
		cid = (unsigned int)getU4(fp);
		cksize = getU4(fp);
		ok = get_flen() == 8;
	}
	if (!ok) {
		failure.Set(cid, fp->Tell());
	}
	fileSystem->CloseFile(fp);
	if (!ok) {
		// The caller's pointer is dead after false, so both callers return at once.
		lwFreeObject(object);
	}
	return ok;
}

}  // namespace

st_lwObject* lwGetObject5(const char* filename, unsigned int* failID, int* failpos) {
	const failure_t failure = {failID, failpos};
	int formsize = 0;
	unsigned int type = 0;
	kuFile* fp = OpenForm(filename, failure, formsize, type);
	if (fp == nullptr) {
		return nullptr;
	}
	if (type != ID_LWOB) {
		fileSystem->CloseFile(fp);
		failure.Pos(12);
		return nullptr;
	}
	st_lwObject* object = NewObject(fp, failure);
	if (object == nullptr) {
		return nullptr;
	}
	st_lwLayer* layer = object->layers;
	// This reader keeps to one layer and has no case for "LAYR" below, so the count is set at
	// once.
	object->numLayers = 1;

	unsigned int cid = 0;
	const bool ok = ReadChunks(fp, formsize, failure, object, cid, [&](unsigned int id, int padded) {
		switch (id) {
			case ID_PNTS:
				return lwGetPoints(fp, padded, &layer->points) != 0;
			case ID_POLS:
				return lwGetPolygons5(fp, padded, &layer->polygons, layer->points.chunkStart) != 0;
			case ID_SRFS:
				return lwGetTags(fp, padded, &object->tags) != 0;
			case ID_SURF:
				// The surface reader also gets the object, because image names and texture
				// velocities add clips and envelopes to it.
				return lwListAppend(&object->surfaces, &object->numSurfaces, lwGetSurface5(fp, padded, object));
			default:
				return SkipChunk(fp, padded);
		}
	});
	if (!ok) {
		return nullptr;
	}
	if (!PostProcess(object, layer, false)) {
		// No single chunk is to blame at this stage; the identifier of the last one read is
		// reported, and the position is left as it was.
		if (failID != nullptr) {
			*failID = cid;
		}
		lwFreeObject(object);
		return nullptr;
	}
	return object;
}

st_lwObject* lwGetObject(const char* filename, unsigned int* failID, int* failpos) {
	const failure_t failure = {failID, failpos};
	int formsize = 0;
	unsigned int type = 0;
	kuFile* fp = OpenForm(filename, failure, formsize, type);
	if (fp == nullptr) {
		return nullptr;
	}
	if (type == ID_LWOB) {
		// The older form's reader opens the file again by name, so this handle is closed first.
		fileSystem->CloseFile(fp);
		return lwGetObject5(filename, failID, failpos);
	}
	if (type != ID_LWO2) {
		fileSystem->CloseFile(fp);
		failure.Pos(12);
		return nullptr;
	}
	st_lwObject* object = NewObject(fp, failure);
	if (object == nullptr) {
		return nullptr;
	}
	st_lwLayer* layer = object->layers;
	// Taken now because ReadChunks closes the file.
	object->fileTime = fp->Timestamp();

	unsigned int cid = 0;
	const bool ok = ReadChunks(fp, formsize, failure, object, cid, [&](unsigned int id, int padded) {
		switch (id) {
			case ID_LAYR:
				return ReadLayr(fp, padded, object, layer);
			case ID_PNTS:
				return lwGetPoints(fp, padded, &layer->points) != 0;
			case ID_POLS:
				return lwGetPolygons(fp, padded, &layer->polygons, layer->points.chunkStart) != 0;
			case ID_VMAP:
			case ID_VMAD:
				// The offsets are those known when the map is read, so a map belongs to the "PNTS"
				// and "POLS" chunks before it.
				return lwListAppend(
				    &layer->vmaps, &layer->numVMaps,
				    lwGetVMap(fp, padded, layer->points.chunkStart, layer->polygons.chunkStart, id == ID_VMAD ? 1 : 0));
			case ID_PTAG:
				return lwGetPolygonTags(fp, padded, &object->tags, &layer->polygons) != 0;
			case ID_BBOX:
				return ReadBbox(fp, padded, layer);
			case ID_TAGS:
				return lwGetTags(fp, padded, &object->tags) != 0;
			case ID_ENVL:
				return lwListAppend(&object->envelopes, &object->numEnvelopes, lwGetEnvelope(fp, padded));
			case ID_CLIP:
				return lwListAppend(&object->clips, &object->numClips, lwGetClip(fp, padded));
			case ID_SURF:
				return lwListAppend(&object->surfaces, &object->numSurfaces, lwGetSurface(fp, padded));
			default:
				return SkipChunk(fp, padded);
		}
	});
	if (!ok) {
		return nullptr;
	}
	// Without a "LAYR" chunk the first layer still holds the geometry and counts as one.
	if (object->numLayers == 0) {
		object->numLayers = 1;
	}
	// This waits until all chunks are read, because a surface may come after the polygons whose
	// tags name it.
	for (st_lwLayer* l = object->layers; l != nullptr; l = l->next) {
		if (!PostProcess(object, l, true)) {
			if (failID != nullptr) {
				*failID = cid;
			}
			lwFreeObject(object);
			return nullptr;
		}
	}
	return object;
}
