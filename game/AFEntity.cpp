#include "game/AFEntity.h"

CLASS_DECLARATION(kuEntity, kuAFAttachment)
END_CLASS
