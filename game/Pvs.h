#ifndef GAME_PVS_H
#define GAME_PVS_H

// Potentially visible sets of a map's render areas. For now their life from
// map load to map shutdown and the handles the game keeps.

enum pvsType_t { PVS_PORTAL_STATE = 0, PVS_IGNORE_PORTAL_STATE = 1, PVS_ALL_CONNECTED = 2 };

// A current set: its slot 0..63, -1 for none, and a check value.
struct pvsHandle_s {
	int i;
	unsigned int h;
};
typedef pvsHandle_s pvsHandle_t;

class kuPVS {
public:
	void Init() { initialized = true; }
	void Shutdown() { initialized = false; }
	bool IsInitialized() const { return initialized; }

private:
	bool initialized = false;
};

#endif
