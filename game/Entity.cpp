#include "game/Entity.h"

#include "game/Game_local.h"

const kuEventDef EV_Activate("activate", "e");

ABSTRACT_DECLARATION(kuClass, kuEntity)
END_CLASS

kuEntity::kuEntity() : entityNumber(ENTITYNUM_NONE), timeGroup(0), fl{} {}

kuEntity::~kuEntity() {}
