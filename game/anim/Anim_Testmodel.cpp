#include "game/anim/Anim_Testmodel.h"

CLASS_DECLARATION(kuEntity, kuTestModel)
END_CLASS
