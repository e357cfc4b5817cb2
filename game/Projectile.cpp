#include "game/Projectile.h"

const kuEventDef EV_Explode("<explode>", nullptr);

CLASS_DECLARATION(kuEntity, kuProjectile)
END_CLASS
