#include "game/Mover.h"

const kuEventDef EV_TeamBlocked("<teamblocked>", "ee");
const kuEventDef EV_PartBlocked("<partblocked>", "e");
const kuEventDef EV_ReachedPos("<reachedpos>", nullptr);
const kuEventDef EV_ReachedAng("<reachedang>", nullptr);

CLASS_DECLARATION(kuEntity, kuPlat)
END_CLASS
