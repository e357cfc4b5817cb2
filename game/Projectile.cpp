#include "game/Projectile.h"

CLASS_DECLARATION(kuEntity, kuProjectile)
END_CLASS
