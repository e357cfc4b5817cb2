// The engine reaches the game through these; the executable points them at the
// game it is linked with (engine tests install games of their own).

#include "game/Game.h"

#include "game/GameEdit.h"

kuGame* game = nullptr;

kuGameEditLocal gameEditLocal;
kuGameEdit* gameEdit = nullptr;
