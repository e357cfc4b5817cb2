#include "game/Fx.h"

CLASS_DECLARATION(kuEntity, kuEntityFx)
END_CLASS
