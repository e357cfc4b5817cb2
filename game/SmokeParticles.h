#ifndef GAME_SMOKEPARTICLES_H
#define GAME_SMOKEPARTICLES_H

// The pool of smoke particles that entities emit. For now its life from map
// load to map shutdown and how long an emission runs; the particles come with
// the entity layer.

class kuDeclParticle;
class kuMat3;
class kuVec3;

class kuSmokeParticles {
public:
	void Init() { initialized = true; }
	void Shutdown() { initialized = false; }
	bool IsInitialized() const { return initialized; }
	// Returns the smokes whose time ran out to the pool.
	void FreeSmokes() {}
	// One frame of the system started at systemStartTime (game ms); false once every stage has run all its
	// cycles, or for no system. A stage of 0 cycles never ends.
	bool EmitSmoke(const kuDeclParticle* smoke, int systemStartTime, float diversity, const kuVec3& origin,
	               const kuMat3& axis, int timeGroup);

private:
	bool initialized = false;
};

#endif
