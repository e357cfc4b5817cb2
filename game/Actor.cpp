#include "game/Actor.h"

const kuEventDef AI_SetState("setState", "s");

CLASS_DECLARATION(kuEntity, kuActor)
END_CLASS
