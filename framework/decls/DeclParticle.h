#ifndef FRAMEWORK_DECLPARTICLE_H
#define FRAMEWORK_DECLPARTICLE_H

// Particle systems: up to 32 stages, each an independently emitted population
// of textured quads with its own material, timing, spawn shape, motion, size,
// rotation, orientation and colour fade. A parsed declaration is kept in a
// binary cache ("generated/particles/<name>.bprt") that later parses of the
// same text load instead. The stages turn one particle into vertices for the
// particle model, the particle deform and the game's smoke.
//   particle name { [depthHack f] { material m count n time t ... } ... }

#include "framework/decls/DeclManager.h"
#include "kulib/Lexer.h"
#include "kulib/containers/List.h"
#include "kulib/geometry/Bounds.h"
#include "kulib/geometry/DrawVert.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Random.h"
#include "kulib/math/Vector.h"

class kuCVar;
class kuDeclTable;
class kuMaterial;
struct renderEntity_s;
struct renderView_s;

extern kuCVar binaryLoadParticles;

// Truncation toward zero that stays defined for any float: saturates at the int range, NaN is 0.
inline int ParticleTruncate(float f) {
	if (!(f == f)) {
		return 0;
	}
	if (f >= 2147483520.0f) {
		return 2147483520;
	}
	if (f <= -2147483648.0f) {
		return -2147483647 - 1;
	}
	return (int)f;
}

// One row of the kind tables: name, argument count, description.
struct ParticleParmDesc {
	const char* name;
	int count;
	const char* desc;
};

extern const ParticleParmDesc ParticleDistributionDesc[];
extern const ParticleParmDesc ParticleDirectionDesc[];
extern const ParticleParmDesc ParticleOrientationDesc[];
extern const ParticleParmDesc ParticleCustomDesc[];

// Everything the caller knows of one particle of one stage.
struct particleGen_t {
	const renderEntity_s* renderEntity;  // axis (aimed and view-facing quads, world gravity), colour parameters
	const renderView_s* renderView;      // view axis rows: forward, left, up
	int index;                           // 0 .. count - 1
	float frac;                          // of the life elapsed, 0 .. 1
	kuRandom random;                     // advanced by every draw
	kuVec3 origin;                       // emitter origin, added after the axis
	kuMat3 axis;                         // emitter axis
	float age;                           // seconds since spawn
	kuRandom startRandom;                // the state the particle started with; trails replay from it
	float frameBlend;                    // set by ParticleTexCoords: how far to the next frame
};

// A value over a particle's life: a table when set, else from .. to.
class kuParticleParm {
public:
	const kuDeclTable* table = nullptr;
	float from = 0.0f;
	float to = 0.0f;

	float Eval(float frac, kuRandom& rand) const;
	// The integral from 0 to frac in lives; tables cannot be integrated (0, with a message).
	float Integrate(float frac, kuRandom& rand) const;
};

// The kind numbers are the rows of the tables above.
enum { DISTRIBUTION_RECT, DISTRIBUTION_CYLINDER, DISTRIBUTION_SPHERE };
enum { DIRECTION_CONE, DIRECTION_OUTWARD };
enum { CUSTOMPATH_STANDARD, CUSTOMPATH_HELIX, CUSTOMPATH_FLIES, CUSTOMPATH_ORBIT, CUSTOMPATH_DRIP };
enum { ORIENTATION_VIEW, ORIENTATION_AIMED, ORIENTATION_X, ORIENTATION_Y, ORIENTATION_Z };

class alignas(16) kuParticleStage {
public:
	kuParticleStage();
	virtual ~kuParticleStage() {}

	// The starting values of every parsed stage; cycles, hidden and bounds stay.
	void Default();

	const char* GetCustomPathName() const;
	const char* GetCustomPathDesc() const;
	int NumCustomPathParms() const;
	// The first ParticleCustomDesc row of that name (any case); 0 for an unknown name.
	void SetCustomPathType(const char* name);

	// 1, or the trail segments + 1 when aimed; doubled with more than one animation frame.
	int NumQuadsPerParticle() const;
	// Writes at most 4 * NumQuadsPerParticle() vertices; 0 when the particle is fully faded.
	int CreateParticle(particleGen_t* g, kuDrawVert* verts) const;
	void ParticleOrigin(particleGen_t* g, kuVec3& origin) const;
	int ParticleVerts(particleGen_t* g, const kuVec3 origin, kuDrawVert* verts) const;
	void ParticleTexCoords(particleGen_t* g, kuDrawVert* verts) const;
	void ParticleColors(particleGen_t* g, kuDrawVert* verts) const;

	const kuMaterial* material;
	int count;     // per cycle
	float cycles;  // 0: never stops
	int cycleMs;   // (time + deadTime) in ms
	float bunching;
	float time;  // seconds a particle lives
	float timeOffset;
	float deadTime;
	int distribution;
	float distributionArgs[4];
	int direction;
	float directionArgs[4];
	kuParticleParm speed;
	float gravity;
	bool gravityWorld;
	bool randomDistribution;
	bool entityColor;
	int customPathType;
	float customPathArgs[8];
	kuVec3 offset;
	int animationFrames;
	float animationRate;
	float angle;  // degrees; 0 is a random angle per particle
	kuParticleParm rotation;
	int orientation;
	float orientationArgs[4];
	kuParticleParm size;
	kuParticleParm aspect;
	kuVec4 color;
	kuVec4 fadeColor;
	float fadeIn;
	float fadeOut;
	float fadeIndex;
	bool hidden;  // set only by the cache
	float boundsExpansion;
	kuBounds bounds;  // of the particle origins, expanded
};

class kuDeclParticle : public kuDecl {
public:
	kuDeclParticle() { stages.SetGranularity(16); }
	~kuDeclParticle() override;

	size_t Size() const override { return sizeof(kuDeclParticle); }
	const char* DefaultDefinition() const override;
	bool Parse(const char* text, const int textLength, bool allowBinary) override;
	void FreeData() override;

	// The text from the model, set as the declaration's text.
	bool RebuildTextSource();
	// RebuildTextSource, then into its source file; a file name registers it there first.
	bool Save(const char* fileName = nullptr);

	// Cache: "generated/particles/<name>.bprt". A stale checksum is refused outside production
	// mode; a file that is short, holds a length or count it cannot back, or goes on past its
	// end is refused and leaves the declaration without stages. f must know its length (a
	// memory file).
	void WriteBinary(kuFile* f, uint32_t checksum) const;
	bool LoadBinary(kuFile* f, uint32_t checksum);
	static kuStr CachePath(const char* name);

	kuList<kuParticleStage*> stages;
	kuBounds bounds;
	float depthHack = 0.0f;

	static const int MAX_PARTICLE_STAGES = 32;

private:
	void GetStageBounds(kuParticleStage* stage);
	kuParticleStage* ParseParticleStage(kuLexer& src);
	void ParseParms(kuLexer& src, float* parms, int maxParms);
	void ParseParametric(kuLexer& src, kuParticleParm* parm);
	void WriteStage(kuFile* f, kuParticleStage* stage);
	void WriteParticleParm(kuFile* f, kuParticleParm* parm, const char* name);
	bool ReadStage(kuFile* f, kuParticleStage* stage);
};

#endif
