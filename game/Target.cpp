#include "game/Target.h"

CLASS_DECLARATION(kuEntity, kuTarget)
END_CLASS
