#include "game/Mover.h"

CLASS_DECLARATION(kuEntity, kuPlat)
END_CLASS
