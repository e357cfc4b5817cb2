/*
 * Registers the moveable entity as a plain child of kuEntity.
 */
#include "game/Moveable.h"

CLASS_DECLARATION(kuEntity, kuMoveable)
END_CLASS
