#include "game/Actor.h"

CLASS_DECLARATION(kuEntity, kuActor)
END_CLASS
