// The finale's story texts and the cast call's captions.

#include "classic/f_finale.h"

// Shown after episode 1. The header's extern declaration gives these const pointers external
// linkage, so the include above must stay. Rows are broken by hand because F_TextWrite does not
// wrap; at 11 pixels a row from y = 10, the twelfth row here starts at 131.
const char* const e1text =
    "The relay is silent and the outpost is\n"
    "yours. Every gate on the rim lies open,\n"
    "and the dust settles on what is left of\n"
    "the garrison that came before you.\n"
    "\n"
    "But the lift at the end of the salt mines\n"
    "does not go up. It goes down, into a\n"
    "heat no drill ever reached, and the\n"
    "cables hum with something that breathes.\n"
    "\n"
    "You check your rounds and step inside.\n"
    "The doors close. The light turns red.";

// Shown after episode 2, ahead of the VICTORY2 picture. A longer text also delays that picture, by
// 3 tics for each added character.
const char* const e2text =
    "The quiet ward was not quiet for long.\n"
    "You have walked out of the lantern hall\n"
    "with more scars than you can count, and\n"
    "the tide locks have drained behind you.\n"
    "\n"
    "From the last tower you see the truth:\n"
    "the annex was never sunk. It was moved,\n"
    "stone by stone, to the far side of a\n"
    "sky that has no stars at all.\n"
    "\n"
    "There is only one way home from here,\n"
    "and it runs straight through them.";

// Shown after episode 3. When its time is up the music changes and the scrolling picture begins.
const char* const e3text =
    "The thing in the red terraces is dead,\n"
    "and its hooks hang still.\n"
    "\n"
    "The ground shakes, a seam of white light\n"
    "opens under your boots, and you fall\n"
    "through it into cold grass and rain.\n"
    "\n"
    "Home. Or something that looks like it.\n"
    "The towns are burning on the horizon.\n"
    "Whatever followed you through is already\n"
    "here, and it has been busy.";

// Shown after episode 4 and followed by ENDPIC. Mixed case makes no difference on screen, as the
// glyph lookup turns letters into capitals.
const char* const e4text =
    "The last of the furnace lords falls, and\n"
    "the fires it fed go dark one by one.\n"
    "\n"
    "You stand on the ashes of the gate they\n"
    "built to reach your world and feel it\n"
    "cool under your feet.\n"
    "\n"
    "No one will ever know what you did here.\n"
    "That is fine. You know.";

// Shown after map 6 in game mode 2, and also the text for any game mode that F_StartFinale does
// not list, there over F_SKY1.
const char* const c1text =
    "YOU HAVE FOUGHT YOUR WAY OUT OF THE\n"
    "DOCKS. THE SHUTTLES ARE WRECKED AND THE\n"
    "SKY ABOVE THE PORT IS THICK WITH SMOKE.\n"
    "\n"
    "SOMEWHERE IN THE CITY THE SURVIVORS ARE\n"
    "HOLDING OUT. THE RADIO GIVES YOU ONE\n"
    "WORD BEFORE IT DIES: DEEPER.\n"
    "\n"
    "YOU RELOAD AND HEAD FOR THE TUNNELS.";

// Shown after map 11, over RROCK14.
const char* const c2text =
    "THE TUNNELS OPEN INTO A SHELTER WHERE\n"
    "A FEW HUNDRED PEOPLE WAIT FOR A SHIP\n"
    "THAT CANNOT LAUNCH. A SHIELD OF FIRE\n"
    "SITS OVER THE PAD, FED FROM SOMEWHERE\n"
    "IN THE OLD TOWN.\n"
    "\n"
    "SOMEONE HAS TO SHUT IT DOWN.\n"
    "EVERYONE LOOKS AT YOU.";

// Shown after map 20, over RROCK07.
const char* const c3text =
    "THE SHIELD FALLS AND THE SHIP RISES ON\n"
    "A COLUMN OF WHITE FIRE. THE LAST OF THE\n"
    "SURVIVORS ARE SAFE.\n"
    "\n"
    "YOU ARE NOT. THE STREETS BEHIND YOU ARE\n"
    "FULL, AND THE ONLY ROAD LEFT LEADS TO\n"
    "THE HEART OF THE INVASION, WHERE THE\n"
    "GATE STILL BURNS.";

// Shown after map 30, which is the last map outside missions 4 and 5, so a button here starts the
// cast call.
const char* const c4text =
    "THE GREAT HEAD THAT SPAT OUT THE HORDE\n"
    "SPLITS, SCREAMS AND COLLAPSES INTO ITS\n"
    "OWN MACHINERY. THE GATE FLICKERS, THEN\n"
    "FOLDS AWAY INTO NOTHING.\n"
    "\n"
    "SILENCE. REAL SILENCE, FOR THE FIRST\n"
    "TIME IN WEEKS.\n"
    "\n"
    "YOU SIT DOWN ON THE WARM STONE AND WAIT\n"
    "FOR THE SUN TO COME UP OVER A WORLD\n"
    "THAT IS YOURS AGAIN.";

// Shown for map 15; a button then leads on to the next map.
const char* const c5text =
    "CONGRATULATIONS: YOU FOUND THE HIDDEN\n"
    "LEVEL. IT SEEMS SOMEONE BUILT A PLACE\n"
    "HERE LONG BEFORE THE INVASION, AND THEY\n"
    "DID NOT WANT VISITORS.\n"
    "\n"
    "BE CAREFUL WHAT YOU WAKE UP.";

// Shown for map 31, and left by a button like the text for map 15.
const char* const c6text =
    "CONGRATULATIONS AGAIN: YOU FOUND THE\n"
    "HIDDEN LEVEL BEHIND THE HIDDEN LEVEL.\n"
    "\n"
    "NOBODY WILL BELIEVE YOU.\n"
    "GET OUT WHILE YOU STILL CAN.";

// Belongs to mission 5 and its last map, 8; the cast call follows.
const char* const c7text =
    "THE LAST FORTRESS OF THE VALLEY LIES IN\n"
    "RUINS AND ITS WARDENS ARE GONE.\n"
    "\n"
    "THE ROAD SOUTH IS OPEN. FOR A WHILE AT\n"
    "LEAST, THE PEOPLE OF THE VALLEY CAN\n"
    "SLEEP WITHOUT WATCHING THE HILLS.";

// Belongs to mission 4 and its last map, 21; the cast call follows.
const char* const c8Text =
    "THE STATION GOES DARK AROUND YOU, DECK\n"
    "BY DECK, AS THE REACTOR STARVES.\n"
    "\n"
    "WHATEVER WAS GROWING DOWN HERE WILL NOT\n"
    "GROW ANY MORE. YOU TAKE THE LAST LIFT UP\n"
    "AND DO NOT LOOK BACK.";

// Members appear in this order: 17 of them and the closing row. The null name is what ends the
// table, since type 0 is a real row, used by the last member. F_CastTicker returns to the first
// entry there, so the closing row must stay last.
const castinfo_t castorder[18] = {
    {"RIFLEMAN", 1},         {"SCATTER GUARD", 2}, {"ROTARY GUNNER", 10}, {"SPINE THROWER", 11}, {"GNASHER", 12},
    {"FLAME SKULL", 18},     {"FLOATING EYE", 14}, {"WARDEN KNIGHT", 17}, {"WARDEN LORD", 15},   {"SPIDER DRONE", 20},
    {"BLOATED SPAWNER", 22}, {"BONE STALKER", 5},  {"FURNACE HULK", 8},   {"PYRE PRIEST", 3},    {"BRAIN WALKER", 19},
    {"SIEGE TITAN", 21},     {"OUR HERO", 0},      {nullptr, 0},
};
