#ifndef RENDERER_MODEL_LWO_H
#define RENDERER_MODEL_LWO_H

// Reader of "lwo" object files, both the "LWO2" form and the older "LWOB" form, into a tree of
// plain records that the imported-mesh conversion turns into surfaces. Every read stops at its
// chunk's or the file's end and every index from the file is checked against its list; a bad file
// gives null and prints nothing. The records belong to the caller of lwGetObject, who frees them
// with lwFreeObject. One running byte count is shared by the readers: one file at a time.

#include <cstdint>

class kuFile;

// Four-character identifiers as the file stores them (big-endian).
#define LWID_(a, b, c, d) \
	(((unsigned int)(a) << 24) | ((unsigned int)(b) << 16) | ((unsigned int)(c) << 8) | (unsigned int)(d))

struct st_lwSurface;

// ---- plug-ins, envelopes, clips ----

struct st_lwPlugin {
	st_lwPlugin* next;
	st_lwPlugin* prev;
	char* ordinal;
	char* name;
	int flags;
	void* data;
};

struct st_lwKey {
	st_lwKey* next;
	st_lwKey* prev;
	float value;
	float time;
	unsigned int shape;
	float tension;
	float continuity;
	float bias;
	float params[4];
};

struct st_lwEnvelope {
	st_lwEnvelope* next;
	st_lwEnvelope* prev;
	int index;
	int type;
	char* name;
	st_lwKey* keys;
	int numKeys;
	int preBehavior;
	int postBehavior;
	st_lwPlugin* channelFilters;
	int numChannelFilters;
};

struct st_lwValueEnv {
	float value;
	int envelope;
};

struct st_lwVectorEnv {
	float value[3];
	int envelope;
};

struct st_lwClipStill {
	char* name;
};

struct st_lwClipSequence {
	char* prefix;
	char* suffix;
	int digits;
	int flags;
	int offset;
	int start;
	int end;
};

struct st_lwClipAnim {
	char* name;
	char* server;
	void* data;
};

struct st_lwClipReference {
	char* name;
	int referenceIndex;
};

struct st_lwClipCycle {
	char* name;
	int low;
	int high;
};

struct st_lwClip {
	st_lwClip* next;
	st_lwClip* prev;
	int index;
	unsigned int type;
	union {
		st_lwClipStill still;
		st_lwClipSequence seq;
		st_lwClipAnim anim;
		st_lwClipReference xref;
		st_lwClipCycle cycle;
	} source;
	float startTime;
	float duration;
	float frameRate;
	st_lwValueEnv contrast;
	st_lwValueEnv brightness;
	st_lwValueEnv saturation;
	st_lwValueEnv hue;
	st_lwValueEnv gamma;
	int negative;
	st_lwPlugin* imageFilters;
	st_lwPlugin* pixelFilters;
	int numImageFilters;
	int numPixelFilters;
};

// ---- textures and surfaces ----

struct st_lwTMap {
	st_lwVectorEnv size;
	st_lwVectorEnv center;
	st_lwVectorEnv rotation;
	st_lwVectorEnv falloff;
	int falloffType;
	char* referenceObject;
	int coordinateSystem;
};

struct st_lwImageMapParams {
	int clipIndex;
	int projection;
	char* vmapName;
	int axis;
	int wrapWidthType;
	int wrapHeightType;
	st_lwValueEnv wrapWidth;
	st_lwValueEnv wrapHeight;
	float antialiasStrength;
	int antialiasFlags;
	int pixelBlending;
	st_lwValueEnv sticky;
	st_lwValueEnv amplitude;
};

struct st_lwProceduralParams {
	int axis;
	float value[3];
	char* name;
	void* data;
};

struct st_lwGradientKey {
	float input;
	float rgba[4];
};

struct st_lwGradientParams {
	char* parameterName;
	char* itemName;
	float start;
	float end;
	int repeat;
	st_lwGradientKey* keys;
	short* interpolation;
	int numKeys;            // entries of keys
	int numInterpolations;  // entries of interpolation
};

struct st_lwTexture {
	st_lwTexture* next;
	st_lwTexture* prev;
	char* ordinal;
	unsigned int type;
	unsigned int channel;
	st_lwValueEnv opacity;
	short opacityType;
	short enabled;
	short negative;
	short axis;
	union {
		st_lwImageMapParams imap;
		st_lwProceduralParams proc;
		st_lwGradientParams grad;
	} params;
	st_lwTMap mapping;
};

struct st_lwChannel {
	float value;
	int envelope;
	st_lwTexture* textures;
};

struct st_lwColorChannel {
	float rgb[3];
	int envelope;
	st_lwTexture* textures;
};

struct st_lwMapChannel {
	st_lwChannel channel;
	int options;
	int clipIndex;
	float seamAngle;
};

struct st_lwLineParams {
	short enabled;
	unsigned short flags;
	st_lwValueEnv size;
};

struct st_lwSurface {
	st_lwSurface* next;
	st_lwSurface* prev;
	char* name;
	char* sourceName;
	st_lwColorChannel color;
	st_lwChannel luminosity;
	st_lwChannel diffuse;
	st_lwChannel specularity;
	st_lwChannel glossiness;
	st_lwMapChannel reflection;
	st_lwMapChannel transparency;
	st_lwChannel refractionIndex;
	st_lwChannel translucency;
	st_lwChannel bump;
	float smoothingAngle;
	int sides;
	float alpha;
	int alphaMode;
	st_lwValueEnv colorHighlights;
	st_lwValueEnv colorFilter;
	st_lwValueEnv additiveTransparency;
	st_lwValueEnv diffuseSharpness;
	st_lwValueEnv glow;
	st_lwLineParams line;
	st_lwPlugin* shaders;
	int numShaders;
};

// ---- geometry ----

struct st_lwVMap {
	st_lwVMap* next;
	st_lwVMap* prev;
	char* name;
	unsigned int type;
	int dimension;
	int numEntries;
	int perPolygon;
	int* pointIndices;
	int* polygonIndices;
	float** values;
	int baseIndex;
};

struct st_lwVMapRef {
	st_lwVMap* vmap;
	int entry;
};

struct st_lwPointEntry {
	float xyz[3];
	int numPolygons;
	int* polygons;
	int numVMapRefs;
	st_lwVMapRef* vmapRefs;
};

struct st_lwCorner {
	int pointIndex;
	float normal[3];
	int numVMapRefs;
	st_lwVMapRef* vmapRefs;
};

struct st_lwPolygonEntry {
	// The record after lwResolvePolySurfaces; while reading, tagIndex names the surface's tag.
	st_lwSurface* surface;
	int tagIndex;
	int part;
	int smoothingGroup;
	int flags;
	unsigned int type;
	float normal[3];
	int numCorners;
	st_lwCorner* corners;
};

struct st_lwPointList {
	int numPoints;
	int chunkStart;
	st_lwPointEntry* points;
};

struct st_lwPolygonList {
	int numPolygons;
	int chunkStart;
	int numCorners;
	int cornerChunkStart;
	st_lwPolygonEntry* polygons;
};

struct st_lwTagList {
	int numTags;
	int chunkStart;
	char** names;
};

struct st_lwLayer {
	st_lwLayer* next;
	st_lwLayer* prev;
	char* name;
	int index;
	int parent;
	int flags;
	float pivot[3];
	float bounds[6];
	st_lwPointList points;
	st_lwPolygonList polygons;
	int numVMaps;
	st_lwVMap* vmaps;
};

struct st_lwObject {
	int64_t fileTime;
	st_lwLayer* layers;
	st_lwEnvelope* envelopes;
	st_lwClip* clips;
	st_lwSurface* surfaces;
	st_lwTagList tags;
	int numLayers;
	int numEnvelopes;
	int numClips;
	int numSurfaces;
};

// ---- entry points ----

// Reads a file of either form through the file system. On failure returns null and, through the
// pointers that are not null, the identifier of the chunk being read and the file position reached.
st_lwObject* lwGetObject(const char* filename, unsigned int* failID, int* failpos);
st_lwObject* lwGetObject5(const char* filename, unsigned int* failID, int* failpos);
// Null is ignored.
void lwFreeObject(st_lwObject* object);

// The envelope's value at a time; 0 without keys.
float evalEnvelope(st_lwEnvelope* env, float time);
// Tangents of the interval between two neighbouring keys.
float outgoing(st_lwKey* key0, st_lwKey* key1);
float incoming(st_lwKey* key0, st_lwKey* key1);
st_lwClip* lwFindClip(st_lwClip* list, int index);
st_lwEnvelope* lwFindEnvelope(st_lwEnvelope* list, int index);

// ---- pieces, open for the tests ----

st_lwSurface* lwDefaultSurface();
void lwFreeSurface(st_lwSurface* surf);
void lwFreeClip(st_lwClip* clip);
void lwFreeEnvelope(st_lwEnvelope* env);

// Field readers on memory: each reads at *bp, never past end, and advances *bp; a read that would
// pass end sets the failure marker and returns 0 (null) without moving.
int sgetI1(const unsigned char** bp, const unsigned char* end);
int sgetI2(const unsigned char** bp, const unsigned char* end);
int sgetI4(const unsigned char** bp, const unsigned char* end);
int sgetU1(const unsigned char** bp, const unsigned char* end);
int sgetU2(const unsigned char** bp, const unsigned char* end);
int sgetU4(const unsigned char** bp, const unsigned char* end);
int sgetVX(const unsigned char** bp, const unsigned char* end);
float sgetF4(const unsigned char** bp, const unsigned char* end);
char* sgetS0(const unsigned char** bp, const unsigned char* end);

// Field readers on a file, with the same marker.
int getI1(kuFile* fp);
int getI2(kuFile* fp);
int getI4(kuFile* fp);
int getU1(kuFile* fp);
int getU2(kuFile* fp);
int getU4(kuFile* fp);
int getVX(kuFile* fp);
float getF4(kuFile* fp);
char* getS0(kuFile* fp);
void* getbytes(kuFile* fp, int size);
void skipbytes(kuFile* fp, int n);
// The running count of bytes read; -9999 once a read failed.
void set_flen(int i);
int get_flen();

#endif
