/*
 * Declares the tables that tie map objects, animation states and sprites together by number. A row
 * of mobjinfo describes one kind of object and holds the numbers of its states; a state row gives
 * a sprite, a frame, a duration, an action and the next state, so an animation is a chain followed
 * through nextState. The sprite number in turn selects a name in sprnames. The links are plain
 * ints, so enums, counts and rows must keep the same order: a wrong link still compiles.
 */
#ifndef CLASSIC_INFO_H
#define CLASSIC_INFO_H

// The object tables: animation states, kinds of map object and sprite names. The rows are data, written by
// tools/classic_info.py into info.cpp; the numbers below come from the same script.

#include "classic/m_fixed.h"

struct mobj_t;

// Length of tempStates, so valid state numbers run from 0 to 966. A nextState or a state field of
// a kind outside that range would index past the rows.
const int NUMSTATES = 967;
// Must match mobjtype_t, which has no closing count of its own: its last value is 136, which makes
// 137 rows with row 0.
const int NUMMOBJTYPES = 137;

// --- generated numbers: begin
enum spritenum_t : int {
	// Numbering starts at 0 and follows the order of the names. A name put in the middle raises
	// the number of those after it, and sprnames has to shift in step.
	SPR_TROO,
	SPR_SHTG,
	SPR_PUNG,
	SPR_PISG,
	SPR_PISF,
	SPR_SHTF,
	SPR_SHT2,
	SPR_CHGG,
	SPR_CHGF,
	SPR_MISG,
	SPR_MISF,
	SPR_SAWG,
	SPR_PLSG,
	SPR_PLSF,
	SPR_QVZG,
	SPR_QVZF,
	SPR_BLUD,
	SPR_PUFF,
	SPR_BAL1,
	SPR_BAL2,
	SPR_PLSS,
	SPR_PLSE,
	SPR_MISL,
	SPR_QVS1,
	SPR_QVE1,
	SPR_QVE2,
	SPR_TFOG,
	SPR_IFOG,
	SPR_PLAY,
	SPR_POSS,
	SPR_SPOS,
	SPR_VILE,
	SPR_FIRE,
	SPR_FATB,
	SPR_FBXP,
	SPR_SKEL,
	SPR_MANF,
	SPR_FATT,
	SPR_CPOS,
	SPR_SARG,
	SPR_HEAD,
	SPR_BAL7,
	SPR_BOSS,
	SPR_BOS2,
	SPR_SKUL,
	SPR_SPID,
	SPR_BSPI,
	SPR_APLS,
	SPR_APBX,
	SPR_CYBR,
	SPR_PAIN,
	SPR_SSWV,
	SPR_KOBL,
	SPR_BBRN,
	SPR_BOSF,
	SPR_ARM1,
	SPR_ARM2,
	SPR_BAR1,
	SPR_BEXP,
	SPR_FCAN,
	SPR_BON1,
	SPR_BON2,
	SPR_BKEY,
	SPR_RKEY,
	SPR_YKEY,
	SPR_BSKU,
	SPR_RSKU,
	SPR_YSKU,
	SPR_STIM,
	SPR_MEDI,
	SPR_SOUL,
	SPR_PINV,
	SPR_PSTR,
	SPR_PINS,
	SPR_MEGA,
	SPR_SUIT,
	SPR_PMAP,
	SPR_PVIS,
	SPR_CLIP,
	SPR_AMMO,
	SPR_ROCK,
	SPR_BROK,
	SPR_CELL,
	SPR_CELP,
	SPR_SHEL,
	SPR_SBOX,
	SPR_BPAK,
	SPR_QVUG,
	SPR_MGUN,
	SPR_CSAW,
	SPR_LAUN,
	SPR_PLAS,
	SPR_SHOT,
	SPR_SGN2,
	SPR_COLU,
	SPR_SMT2,
	SPR_GOR1,
	SPR_POL2,
	SPR_POL5,
	SPR_POL4,
	SPR_POL3,
	SPR_POL1,
	SPR_POL6,
	SPR_GOR2,
	SPR_GOR3,
	SPR_GOR4,
	SPR_GOR5,
	SPR_SMIT,
	SPR_COL1,
	SPR_COL2,
	SPR_COL3,
	SPR_COL4,
	SPR_CAND,
	SPR_CBRA,
	SPR_COL6,
	SPR_TRE1,
	SPR_TRE2,
	SPR_ELEC,
	SPR_CEYE,
	SPR_FSKU,
	SPR_COL5,
	SPR_TBLU,
	SPR_TGRN,
	SPR_TRED,
	SPR_SMBT,
	SPR_SMGT,
	SPR_SMRT,
	SPR_HDB1,
	SPR_HDB2,
	SPR_HDB3,
	SPR_HDB4,
	SPR_HDB5,
	SPR_HDB6,
	SPR_POB1,
	SPR_POB2,
	SPR_BRS1,
	SPR_TLMP,
	SPR_TLP2,
	// The count, not a sprite: 138 names stand before it, numbered 0 to 137. In sprnames this
	// index is the slot of the closing null.
	NUMSPRITES
};

enum mobjtype_t : int {
	// The values count up by position; the numbers at the right are only remarks and do not fix
	// anything. Moving a name therefore changes which row of mobjinfo it selects.
	MT_PLAYER,           // 0
	MT_ZOMBIEMAN,        // 1
	MT_SHOTGUNTROOPER,   // 2
	MT_RAISER,           // 3
	MT_RAISERFIRE,       // 4
	MT_BONEWALKER,       // 5
	MT_BONEMISSILE,      // 6
	MT_BONESMOKE,        // 7
	MT_BLOATER,          // 8
	MT_BLOATERSHOT,      // 9
	MT_HEAVYGUNNER,      // 10
	MT_IMP,              // 11
	MT_DEMON,            // 12
	MT_SPECTRE,          // 13
	MT_FLOATER,          // 14
	MT_BARON,            // 15
	MT_BARONMISSILE,     // 16
	MT_KNIGHT,           // 17
	MT_SKULL,            // 18
	MT_SPIDERBOSS,       // 19
	MT_ARACHNID,         // 20
	MT_COLOSSUS,         // 21
	MT_SPAWNERORB,       // 22
	MT_SOLDIER,          // 23
	MT_KOBL,             // 24
	MT_BRAIN,            // 25
	MT_BRAINSPITTER,     // 26
	MT_BRAINSPOT,        // 27
	MT_SPAWNCUBE,        // 28
	MT_SPAWNFIRE,        // 29
	MT_BARREL,           // 30
	MT_IMPBALL,          // 31
	MT_FLOATERBALL,      // 32
	MT_ROCKET,           // 33
	MT_PLASMA,           // 34
	MT_QVZSHOT,          // 35
	MT_ARACHNIDPLASMA,   // 36
	MT_PUFF,             // 37
	MT_BLOOD,            // 38
	MT_TELEFOG,          // 39
	MT_ITEMFOG,          // 40
	MT_TELEPORTSPOT,     // 41
	MT_QVZFLASH,         // 42
	MT_ARMOR,            // 43
	MT_MEGAARMOR,        // 44
	MT_HEALTHBONUS,      // 45
	MT_ARMORBONUS,       // 46
	MT_BLUECARD,         // 47
	MT_REDCARD,          // 48
	MT_YELLOWCARD,       // 49
	MT_YELLOWSKULL,      // 50
	MT_REDSKULL,         // 51
	MT_BLUESKULL,        // 52
	MT_STIMPACK,         // 53
	MT_MEDIKIT,          // 54
	MT_SUPERCHARGE,      // 55
	MT_INVULNERABILITY,  // 56
	MT_BERSERK,          // 57
	MT_INVISIBILITY,     // 58
	MT_RADSUIT,          // 59
	MT_COMPUTERMAP,      // 60
	MT_LIGHTVISOR,       // 61
	MT_MEGASPHERE,       // 62
	MT_CLIP,             // 63
	MT_BULLETBOX,        // 64
	MT_ROCKETAMMO,       // 65
	MT_ROCKETBOX,        // 66
	MT_CELL,             // 67
	MT_CELLPACK,         // 68
	MT_SHELLS,           // 69
	MT_SHELLBOX,         // 70
	MT_BACKPACK,         // 71
	MT_QVZGUN,           // 72
	MT_CHAINGUN,         // 73
	MT_CHAINSAW,         // 74
	MT_LAUNCHER,         // 75
	MT_PLASMAGUN,        // 76
	MT_SHOTGUN,          // 77
	MT_SUPERSHOTGUN,     // 78
	// The names from here on join a sprite stem and a number. The number keeps apart kinds that
	// share a stem: GOR2_50 is 102 and GOR2_59 is 106.
	MT_DECO_TLMP_85,     // 79
	MT_DECO_TLP2_86,     // 80
	MT_DECO_COLU_2028,   // 81
	MT_DECO_COL1_30,     // 82
	MT_DECO_COL2_31,     // 83
	MT_DECO_COL3_32,     // 84
	MT_DECO_COL4_33,     // 85
	MT_DECO_COL6_37,     // 86
	MT_DECO_COL5_36,     // 87
	MT_DECO_CEYE_41,     // 88
	MT_DECO_FSKU_42,     // 89
	MT_DECO_TRE1_43,     // 90
	MT_DECO_TBLU_44,     // 91
	MT_DECO_TGRN_45,     // 92
	MT_DECO_TRED_46,     // 93
	MT_DECO_SMBT_55,     // 94
	MT_DECO_SMGT_56,     // 95
	MT_DECO_SMRT_57,     // 96
	MT_DECO_SMIT_47,     // 97
	MT_DECO_ELEC_48,     // 98
	MT_DECO_CAND_34,     // 99
	MT_DECO_CBRA_35,     // 100
	MT_DECO_GOR1_49,     // 101
	MT_DECO_GOR2_50,     // 102
	MT_DECO_GOR3_51,     // 103
	MT_DECO_GOR4_52,     // 104
	MT_DECO_GOR5_53,     // 105
	MT_DECO_GOR2_59,     // 106
	MT_DECO_GOR4_60,     // 107
	MT_DECO_GOR3_61,     // 108
	MT_DECO_GOR5_62,     // 109
	MT_DECO_GOR1_63,     // 110
	MT_DECO_HEAD_22,     // 111
	MT_DECO_PLAY_15,     // 112
	MT_DECO_POSS_18,     // 113
	MT_DECO_SARG_21,     // 114
	MT_DECO_SKUL_23,     // 115
	MT_DECO_TROO_20,     // 116
	MT_DECO_SPOS_19,     // 117
	MT_DECO_PLAY_10,     // 118
	MT_DECO_PLAY_12,     // 119
	MT_DECO_POL2_28,     // 120
	MT_DECO_POL5_24,     // 121
	MT_DECO_POL4_27,     // 122
	MT_DECO_POL3_29,     // 123
	MT_DECO_POL1_25,     // 124
	MT_DECO_POL6_26,     // 125
	MT_DECO_TRE2_54,     // 126
	MT_DECO_FCAN_70,     // 127
	MT_DECO_HDB1_73,     // 128
	MT_DECO_HDB2_74,     // 129
	MT_DECO_HDB3_75,     // 130
	MT_DECO_HDB4_76,     // 131
	MT_DECO_HDB5_77,     // 132
	MT_DECO_HDB6_78,     // 133
	MT_DECO_POB1_79,     // 134
	MT_DECO_POB2_80,     // 135
	MT_DECO_BRS1_81,     // 136
};
// --- generated numbers: end

// State numbers the game code names.
enum {
	// These values are written out because only a few rows have names. Inserting a row in
	// tempStates ahead of one of them moves that row, and the number here must move with it.
	S_NULL = 0,
	S_LIGHTDONE = 1,
	S_BLOOD2 = 91,
	S_BLOOD3 = 92,
	S_PUFF = 93,
	S_PUFF3 = 95,
	S_PLAY = 149,
	// The run states are consecutive, 150 to 153, so a test from S_PLAY_RUN1 to S_PLAY_RUN4 covers
	// the four of them.
	S_PLAY_RUN1 = 150,
	S_PLAY_RUN4 = 153,
	S_PLAY_ATK1 = 154,
	S_PLAY_ATK2 = 155,
	S_VILE_HEAL1 = 266,
	S_BRAINEXPLODE1 = 799,
};

// Called with the object (or, for weapon rows, the player) and null (or the weapon sprite).
typedef void (*actionf_t)(void* object, void* extra);

// One step of an animation. Rows filled by position depend on the order of these fields, and since
// nearly all are ints, two swapped fields would still compile.
struct statedef_t {
	// A spritenum_t value kept as an int; it has to be below NUMSPRITES to name a sprite.
	int sprite;
	// The flag shares the int with the frame number and must be masked off before the number is
	// used: 0x8003 is frame 3 at full bright.
	int frame;  // 0x8000: full bright
	int tics;   // -1: for ever
	actionf_t action;
	// A row number, not a pointer, so a copied table links to its own rows and not back to
	// tempStates.
	int nextState;
	int misc1, misc2;
};

// What the objects of one kind have in common, one row for each mobjtype_t value. As with the
// states, the field order is part of the data format of the rows.
struct mobjkind_t {
	int editorNumber;
	// This and the other state fields are row numbers, so one shared kind row works with the
	// separate state copy of each instance.
	int spawnState;
	int spawnHealth;
	int seeState;
	int seeSound;
	int reactionTime;
	int attackSound;
	int painState;
	int painChance;
	int painSound;
	int meleeState;
	int missileState;
	int deathState;
	int extremeDeathState;
	int deathSound;
	// Declared as a plain int, unlike radius and height, so the type does not tell its scale. The
	// compiler converts between the two without a warning.
	int speed;
	// In 16.16 fixed point, like height: 20 units are stored as 20 * 65536 = 1310720.
	fixed16_t radius;
	fixed16_t height;
	int mass;
	int damage;
	int activeSound;
	int flags;
	int raiseState;
};

// Four-letter stems of the sprite lumps, then null.
extern const char* const sprnames[NUMSPRITES + 1];
// The read-only rows each instance copies into its own `states` when it is set up.
extern const statedef_t tempStates[NUMSTATES];
// Indexed by mobjtype_t, so MT_IMP reads row 11. It is const: what changes during play has to live
// in the object, not here.
extern const mobjkind_t mobjinfo[NUMMOBJTYPES];

#endif
