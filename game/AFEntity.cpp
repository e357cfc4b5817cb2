/*
 * Registers the articulated-figure classes under their parents, with no event handlers of their
 * own.
 */
#include "game/AFEntity.h"

CLASS_DECLARATION(kuEntity, kuAFAttachment)
END_CLASS

CLASS_DECLARATION(kuEntity, kuAFEntity_Base)
END_CLASS

CLASS_DECLARATION(kuAFEntity_Base, kuAFEntity_Generic)
END_CLASS

CLASS_DECLARATION(kuAFEntity_Base, kuAFEntity_WithAttachedHead)
END_CLASS
