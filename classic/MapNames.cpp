// The map titles of each classic variant, in map order.

#include "classic/VorkLib.h"

namespace VorkLib {

// Six tables of title strings, one for each row of App_Expansion_Data_Local, whose mapNames field
// points at them. The index counts from 0, so map n of a plain numbered table is at n - 1. In this
// first table an episode takes nine slots: E2M3 is at (2 - 1) * 9 + (3 - 1) = 11. Through mapNames
// the array length is lost, so code that walks a table has to bring its own bound or stop at a
// null, and only the tables with spare slots have one.
const char* const Vork_MapNames[40] = {
    "E1M1: Outpost",
    "E1M2: Relay Station",
    "E1M3: Coolant Works",
    "E1M4: Ore Silos",
    "E1M5: Signal Tower",
    "E1M6: Drift Yard",
    "E1M7: Pump House",
    "E1M8: Salt Mines",
    "E1M9: Cargo Lift",
    "E2M1: Sunken Annex",
    "E2M2: Ash Gardens",
    "E2M3: Iron Chapel",
    "E2M4: Glass Vault",
    "E2M5: Cinder Gate",
    "E2M6: Tidal Locks",
    "E2M7: Bone Quarry",
    "E2M8: Quiet Ward",
    "E2M9: Lantern Hall",
    "E3M1: Red Terraces",
    "E3M2: Spire of Hooks",
    "E3M3: Mire Depot",
    "E3M4: Ember Cellars",
    "E3M5: Hollow Keep",
    "E3M6: Pale Causeway",
    "E3M7: Thorn Archive",
    "E3M8: Black Aqueduct",
    "E3M9: Last Furnace",
    "E4M1: Moon Docks",
    "E4M2: Static Fields",
    "E4M3: Cobalt Maze",
    "E4M4: Orbital Yard",
    "E4M5: Vent Shafts",
    "E4M6: Dust Reactor",
    "E4M7: Echo Wells",
    "E4M8: Frost Foundry",
    "E4M9: Gravel Pits",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// All 32 slots hold a title, so no null marks the end; index 14 gives "15: Lower Wards". The
// declared size must stay equal to the one in VorkLib.h, or the two declarations conflict.
const char* const Vork2_MapNames[32] = {
    "1: Gateway",      "2: Loading Bay",   "3: Sump",          "4: Steam Tunnels", "5: The Crossing",
    "6: Split Level",  "7: Kiln",          "8: Sorting Floor", "9: Long Gallery",  "10: Cistern",
    "11: Watch Post",  "12: The Rookery",  "13: Burnt Mill",   "14: Tar Pools",    "15: Lower Wards",
    "16: Old Depot",   "17: Switchyard",   "18: Smelter",      "19: Junction",     "20: Flooded Halls",
    "21: The Spindle", "22: Catacomb Row", "23: Red Market",   "24: Ridge Camp",   "25: Lock Keeper",
    "26: Skyway",      "27: Brass Works",  "28: The Hive",     "29: Cold Storage", "30: Great Vault",
    "31: Hidden Yard", "32: Deep Cellar",
};

// Reached through row 2 of the variant table. A const array is private to its source file by
// default; the extern declaration in VorkLib.h is what lets VorkLib.cpp link to it.
const char* const KRX_MapNames[32] = {
    "1: Landfall",     "2: Shipwright",    "3: The Wharf",     "4: Canal Street", "5: Chain Works", "6: Beacon",
    "7: Rust Belt",    "8: Weigh House",   "9: Quarry Rim",    "10: The Bellows", "11: Slag Heap",  "12: Sluice Gate",
    "13: Dock Nine",   "14: Ropewalk",     "15: Tin Chapel",   "16: The Furrows", "17: Fuel Dump",  "18: Siege Line",
    "19: Crane Deck",  "20: Grain Tower",  "21: Night Market", "22: Copper Hill", "23: Breakwater", "24: Marsh Station",
    "25: Foundry Row", "26: Turbine Hall", "27: The Gallows",  "28: Lime Kilns",  "29: Cut Bank",   "30: Black Pier",
    "31: Tern Island", "32: Far Shore",
};

// Used by row 3. The number inside each string is plain text, so moving an entry changes which map
// it names without changing the number displayed.
const char* const Kest_MapNames[32] = {
    "1: Intake",       "2: Sample Room",   "3: Isolation",     "4: Cold Lab",        "5: Centrifuge",
    "6: Test Chamber", "7: Observation",   "8: Specimen Hold", "9: Decontamination", "10: Coolant Loop",
    "11: Array",       "12: Containment",  "13: Gene Vault",   "14: Control Deck",   "15: Core Sample",
    "16: Echo Lab",    "17: Reactor Ring", "18: Fault Line",   "19: Deep Bore",      "20: Pressure Hull",
    "21: Overflow",    "22: Signal Lab",   "23: The Tank",     "24: Wet Works",      "25: Relay Core",
    "26: Breach",      "27: Lower Labs",   "28: Prism",        "29: Failsafe",       "30: Meltdown",
    "31: Aftermath",   "32: Silence",
};

// Holds 21 titles; indexes 21 to 23 are null, so a lookup past map 21 has to expect a null pointer
// instead of an empty string.
const char* const Zent_MapNames[24] = {
    "1: Threshold",
    "2: Cut Stone",
    "3: Amber Halls",
    "4: Wind Tunnels",
    "5: The Warren",
    "6: Slate Caves",
    "7: Iron Steps",
    "8: Hunter's Lodge",
    "9: Fallen Bridge",
    "10: Ore Trail",
    "11: Chalk Cliffs",
    "12: The Cradle",
    "13: Stormdrain",
    "14: Lamp Works",
    "15: Glow Pits",
    "16: Sentry Hill",
    "17: Ravine",
    "18: Thicket",
    "19: High Bastion",
    "20: Spillway",
    "21: Crown Seat",
    nullptr,
    nullptr,
    nullptr,
};

// Nine titles, then nulls at indexes 9 to 11. This is the shortest table: the bound of 32 that
// fits Vork2_MapNames would read past its end.
const char* const Solta_MapNames[12] = {
    "1: First Light", "2: Tollgate",    "3: Shale Docks", "4: Crosswind", "5: Lowlands", "6: Signal Fire",
    "7: Brine Works", "8: Old Torvane", "9: Last Stand",  nullptr,        nullptr,       nullptr,
};

}  // namespace VorkLib
