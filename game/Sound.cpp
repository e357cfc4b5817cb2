/*
 * Declares kuSound as a kuEntity subclass with no own events.
 */
#include "game/Sound.h"

CLASS_DECLARATION(kuEntity, kuSound)
END_CLASS
