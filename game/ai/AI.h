#ifndef GAME_AI_AI_H
#define GAME_AI_AI_H

// Monsters and combat nodes. For now the classes and the path queries the
// debug displays call, in their least form: a prediction that runs straight
// and a way around obstacles that is the straight line. Movement, attacks and
// the obstacle search come with the monster layer.

#include "game/Actor.h"

class kuAAS;
class kuPhysics;

// Where a predicted move ends.
struct predictedPath_t {
	kuVec3 endPos;
	kuVec3 endVelocity;
	int endTime;  // ms from the start
	int endEvent;
	const kuEntity* blockingEntity;
};

// The way a move takes around obstacles.
struct obstaclePath_t {
	kuVec3 seekPos;
	const kuEntity* firstObstacle;
	kuVec3 startPosOutsideObstacles;
	const kuEntity* startPosObstacle;
	kuVec3 seekPosOutsideObstacles;
	const kuEntity* seekPosObstacle;
};

class kuAI : public kuActor {
public:
	CLASS_PROTOTYPE(kuAI);

	// True when one of the stop events happened on the way.
	static bool PredictPath(const kuEntity* ent, const kuAAS* aas, const kuVec3& start, const kuVec3& velocity,
	                        int totalTime, int frameTime, int stopEvent, predictedPath_t& path);
	// True when the seek position is reached around the obstacles.
	static bool FindPathAroundObstacles(const kuPhysics* physics, const kuAAS* aas, const kuEntity* ignore,
	                                    const kuVec3& startPos, const kuVec3& seekPos, obstaclePath_t& path);
};

class kuCombatNode : public kuEntity {
public:
	CLASS_PROTOTYPE(kuCombatNode);

	// Draws every combat node: a box at its origin.
	static void DrawDebugInfo();
};

#endif
