#ifndef GAME_GRABBER_H
#define GAME_GRABBER_H

// The grabber a weapon carries. For now only what the weapon calls: it is made
// ready, told each frame whether its weapon is hidden, and given its drag
// distance; picking up and throwing come with the grabber's own code.

class kuPlayer;

class kuGrabber {
public:
	void Initialize() { dragDistance = 0.0f; }
	// Returns the grabber state: 0 while it looks for something to hold (nothing to hold yet).
	int Update(kuPlayer* /*player*/, bool /*hide*/) { return 0; }
	void SetDragDistance(float distance) { dragDistance = distance; }
	float GetDragDistance() const { return dragDistance; }

private:
	float dragDistance = 0.0f;
};

#endif
