/*
 * Defines the actor events, with a string argument for the script state and an integer for the
 * leg, and registers the actor class.
 */
#include "game/Actor.h"

const kuEventDef AI_SetState("setState", "s");
const kuEventDef EV_Footstep("footstep");
const kuEventDef EV_FootstepLeft("leftFoot");
const kuEventDef EV_FootstepRight("rightFoot");
const kuEventDef EV_EnableWalkIK("EnableWalkIK");
const kuEventDef EV_DisableWalkIK("DisableWalkIK");
const kuEventDef EV_EnableLegIK("EnableLegIK", "d");
const kuEventDef EV_DisableLegIK("DisableLegIK", "d");

CLASS_DECLARATION(kuEntity, kuActor)
END_CLASS
