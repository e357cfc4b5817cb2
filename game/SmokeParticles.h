#ifndef GAME_SMOKEPARTICLES_H
#define GAME_SMOKEPARTICLES_H

// The pool of smoke particles that entities emit. For now its life from map
// load to map shutdown; the particles come with the entity layer.

class kuSmokeParticles {
public:
	void Init() { initialized = true; }
	void Shutdown() { initialized = false; }
	bool IsInitialized() const { return initialized; }
	// Returns the smokes whose time ran out to the pool.
	void FreeSmokes() {}

private:
	bool initialized = false;
};

#endif
