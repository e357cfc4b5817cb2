/*
 * Registers kuPlayerStart as a child of kuEntity with an empty event table.
 */
#include "game/PlayerStart.h"

CLASS_DECLARATION(kuEntity, kuPlayerStart)
END_CLASS
