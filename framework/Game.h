#ifndef FRAMEWORK_GAME_H
#define FRAMEWORK_GAME_H

// What the engine asks of the game module. Reached through the global `game`,
// null until the game module is started.

class kuDict;

class kuGame {
public:
	virtual ~kuGame() {}

	// Precaches the media a spawn-argument dictionary names.
	virtual void CacheDictionaryMedia(const kuDict* dict) = 0;
};

extern kuGame* game;

#endif
