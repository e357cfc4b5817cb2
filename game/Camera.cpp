/*
 * Registers kuCamera, abstract and without event rows, under kuEntity.
 */
#include "game/Camera.h"

ABSTRACT_DECLARATION(kuEntity, kuCamera)
END_CLASS
