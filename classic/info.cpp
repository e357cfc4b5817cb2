// Written by tools/classic_info.py from the rows authored there; edit the script, not this file.

#include "classic/info.h"

#include "classic/p_enemy.h"
#include "classic/p_pspr.h"

namespace {
// Flag combined with a frame number in the frame column of tempStates. The highest frame used
// there is F(']') = 28, which needs only the low five bits, so the flag in bit 15 never collides
// with it: F('B') | BRIGHT is 1 | 0x8000 = 0x8001. Code that needs the plain frame number has to
// strip this bit first, or 0x8001 would be taken as frame 32769.
const int BRIGHT = 0x8000;
// Turns a frame letter into a zero-based frame number, so that the rows of tempStates can be
// written with letters: F('A') is 0 and F('Z') is 25. A sprite with more than 26 frames goes on
// with the characters that follow Z in ASCII. States 266 to 268 do this with '[', '\\' and ']',
// which give 26, 27 and 28; the doubled backslash is the escape for one character. Being
// constexpr, it can be evaluated at compile time and needs no start-up code for the table.
constexpr int F(char letter) {
	// Relies on the letters having consecutive codes, as they do in ASCII, and checks no range.
	// Only 'A' and the characters after it are usable: F('@') would be -1, and as a negative int
	// has all its high bits set, the BRIGHT bit would appear set even in a row that does not ask
	// for it. Lower-case letters do not fold to upper case either; F('a') is 32, not 0.
	return letter - 'A';
}
}  // namespace

// Sprite names by position, each four characters long, starting with TROO at index 0 and SHTG at
// index 1. Order matters: a name inserted in the middle shifts the index of every later one, so
// the SPR_ constants used by tempStates must keep the same order. The extra element leaves room
// for the closing nullptr, which lets a reader walk the list without knowing NUMSPRITES. Too many
// names fail to compile, but too few do not: the remaining elements silently become null pointers,
// and a walk to the first null still ends after the last name.
const char* const sprnames[NUMSPRITES + 1] = {
    "TROO", "SHTG", "PUNG", "PISG", "PISF", "SHTF", "SHT2", "CHGG", "CHGF", "MISG", "MISF", "SAWG", "PLSG",  "PLSF",
    "QVZG", "QVZF", "BLUD", "PUFF", "BAL1", "BAL2", "PLSS", "PLSE", "MISL", "QVS1", "QVE1", "QVE2", "TFOG",  "IFOG",
    "PLAY", "POSS", "SPOS", "VILE", "FIRE", "FATB", "FBXP", "SKEL", "MANF", "FATT", "CPOS", "SARG", "HEAD",  "BAL7",
    "BOSS", "BOS2", "SKUL", "SPID", "BSPI", "APLS", "APBX", "CYBR", "PAIN", "SSWV", "KOBL", "BBRN", "BOSF",  "ARM1",
    "ARM2", "BAR1", "BEXP", "FCAN", "BON1", "BON2", "BKEY", "RKEY", "YKEY", "BSKU", "RSKU", "YSKU", "STIM",  "MEDI",
    "SOUL", "PINV", "PSTR", "PINS", "MEGA", "SUIT", "PMAP", "PVIS", "CLIP", "AMMO", "ROCK", "BROK", "CELL",  "CELP",
    "SHEL", "SBOX", "BPAK", "QVUG", "MGUN", "CSAW", "LAUN", "PLAS", "SHOT", "SGN2", "COLU", "SMT2", "GOR1",  "POL2",
    "POL5", "POL4", "POL3", "POL1", "POL6", "GOR2", "GOR3", "GOR4", "GOR5", "SMIT", "COL1", "COL2", "COL3",  "COL4",
    "CAND", "CBRA", "COL6", "TRE1", "TRE2", "ELEC", "CEYE", "FSKU", "COL5", "TBLU", "TGRN", "TRED", "SMBT",  "SMGT",
    "SMRT", "HDB1", "HDB2", "HDB3", "HDB4", "HDB5", "HDB6", "POB1", "POB2", "BRS1", "TLMP", "TLP2", nullptr,
};

// sprite, frame, tics, action, next, misc1, misc2
const statedef_t tempStates[NUMSTATES] = {
    {SPR_TROO, F('A'), -1, nullptr, 0, 0, 0},                  // 0
    {SPR_SHTG, F('E'), 0, A_Light0, 0, 0, 0},                  // 1
    {SPR_PUNG, F('A'), 1, A_WeaponReady, 2, 0, 0},             // 2
    {SPR_PUNG, F('A'), 1, A_Lower, 3, 0, 0},                   // 3
    {SPR_PUNG, F('A'), 1, A_Raise, 4, 0, 0},                   // 4
    {SPR_PUNG, F('B'), 4, nullptr, 6, 0, 0},                   // 5
    {SPR_PUNG, F('C'), 4, A_Punch, 7, 0, 0},                   // 6
    {SPR_PUNG, F('D'), 5, nullptr, 8, 0, 0},                   // 7
    {SPR_PUNG, F('C'), 4, nullptr, 9, 0, 0},                   // 8
    {SPR_PUNG, F('B'), 5, A_ReFire, 2, 0, 0},                  // 9
    {SPR_PISG, F('A'), 1, A_WeaponReady, 10, 0, 0},            // 10
    {SPR_PISG, F('A'), 1, A_Lower, 11, 0, 0},                  // 11
    {SPR_PISG, F('A'), 1, A_Raise, 12, 0, 0},                  // 12
    {SPR_PISG, F('A'), 4, nullptr, 14, 0, 0},                  // 13
    {SPR_PISG, F('B'), 6, A_FirePistol, 15, 0, 0},             // 14
    {SPR_PISG, F('C'), 4, nullptr, 16, 0, 0},                  // 15
    {SPR_PISG, F('B'), 5, A_ReFire, 10, 0, 0},                 // 16
    {SPR_PISF, F('A') | BRIGHT, 7, A_Light1, 1, 0, 0},         // 17
    {SPR_SHTG, F('A'), 1, A_WeaponReady, 18, 0, 0},            // 18
    {SPR_SHTG, F('A'), 1, A_Lower, 19, 0, 0},                  // 19
    {SPR_SHTG, F('A'), 1, A_Raise, 20, 0, 0},                  // 20
    {SPR_SHTG, F('A'), 3, nullptr, 22, 0, 0},                  // 21
    {SPR_SHTG, F('A'), 7, A_FireShotgun, 23, 0, 0},            // 22
    {SPR_SHTG, F('B'), 5, nullptr, 24, 0, 0},                  // 23
    {SPR_SHTG, F('C'), 5, nullptr, 25, 0, 0},                  // 24
    {SPR_SHTG, F('D'), 4, nullptr, 26, 0, 0},                  // 25
    {SPR_SHTG, F('C'), 5, nullptr, 27, 0, 0},                  // 26
    {SPR_SHTG, F('B'), 5, nullptr, 28, 0, 0},                  // 27
    {SPR_SHTG, F('A'), 3, nullptr, 29, 0, 0},                  // 28
    {SPR_SHTG, F('A'), 7, A_ReFire, 18, 0, 0},                 // 29
    {SPR_SHTF, F('A') | BRIGHT, 4, A_Light1, 31, 0, 0},        // 30
    {SPR_SHTF, F('B') | BRIGHT, 3, A_Light2, 1, 0, 0},         // 31
    {SPR_SHT2, F('A'), 1, A_WeaponReady, 32, 0, 0},            // 32
    {SPR_SHT2, F('A'), 1, A_Lower, 33, 0, 0},                  // 33
    {SPR_SHT2, F('A'), 1, A_Raise, 34, 0, 0},                  // 34
    {SPR_SHT2, F('A'), 3, nullptr, 36, 0, 0},                  // 35
    {SPR_SHT2, F('A'), 7, A_FireShotgun2, 37, 0, 0},           // 36
    {SPR_SHT2, F('B'), 7, nullptr, 38, 0, 0},                  // 37
    {SPR_SHT2, F('C'), 7, A_CheckReload, 39, 0, 0},            // 38
    {SPR_SHT2, F('D'), 7, A_OpenShotgun2, 40, 0, 0},           // 39
    {SPR_SHT2, F('E'), 7, nullptr, 41, 0, 0},                  // 40
    {SPR_SHT2, F('F'), 7, A_LoadShotgun2, 42, 0, 0},           // 41
    {SPR_SHT2, F('G'), 6, nullptr, 43, 0, 0},                  // 42
    {SPR_SHT2, F('H'), 6, A_CloseShotgun2, 44, 0, 0},          // 43
    {SPR_SHT2, F('A'), 5, A_ReFire, 32, 0, 0},                 // 44
    {SPR_SHT2, F('B'), 7, nullptr, 46, 0, 0},                  // 45
    {SPR_SHT2, F('A'), 3, nullptr, 33, 0, 0},                  // 46
    {SPR_SHT2, F('I') | BRIGHT, 5, A_Light1, 48, 0, 0},        // 47
    {SPR_SHT2, F('J') | BRIGHT, 4, A_Light2, 1, 0, 0},         // 48
    {SPR_CHGG, F('A'), 1, A_WeaponReady, 49, 0, 0},            // 49
    {SPR_CHGG, F('A'), 1, A_Lower, 50, 0, 0},                  // 50
    {SPR_CHGG, F('A'), 1, A_Raise, 51, 0, 0},                  // 51
    {SPR_CHGG, F('A'), 4, A_FireCGun, 53, 0, 0},               // 52
    {SPR_CHGG, F('B'), 4, A_FireCGun, 54, 0, 0},               // 53
    {SPR_CHGG, F('B'), 0, A_ReFire, 49, 0, 0},                 // 54
    {SPR_CHGF, F('A') | BRIGHT, 5, A_Light1, 1, 0, 0},         // 55
    {SPR_CHGF, F('B') | BRIGHT, 5, A_Light2, 1, 0, 0},         // 56
    {SPR_MISG, F('A'), 1, A_WeaponReady, 57, 0, 0},            // 57
    {SPR_MISG, F('A'), 1, A_Lower, 58, 0, 0},                  // 58
    {SPR_MISG, F('A'), 1, A_Raise, 59, 0, 0},                  // 59
    {SPR_MISG, F('B'), 8, A_GunFlash, 61, 0, 0},               // 60
    {SPR_MISG, F('B'), 12, A_FireMissile, 62, 0, 0},           // 61
    {SPR_MISG, F('B'), 0, A_ReFire, 57, 0, 0},                 // 62
    {SPR_MISF, F('A') | BRIGHT, 3, A_Light1, 64, 0, 0},        // 63
    {SPR_MISF, F('B') | BRIGHT, 4, nullptr, 65, 0, 0},         // 64
    {SPR_MISF, F('C') | BRIGHT, 4, A_Light2, 66, 0, 0},        // 65
    {SPR_MISF, F('D') | BRIGHT, 4, A_Light2, 1, 0, 0},         // 66
    {SPR_SAWG, F('C'), 4, A_WeaponReady, 68, 0, 0},            // 67
    {SPR_SAWG, F('D'), 4, A_WeaponReady, 67, 0, 0},            // 68
    {SPR_SAWG, F('C'), 1, A_Lower, 69, 0, 0},                  // 69
    {SPR_SAWG, F('C'), 1, A_Raise, 70, 0, 0},                  // 70
    {SPR_SAWG, F('A'), 4, A_Saw, 72, 0, 0},                    // 71
    {SPR_SAWG, F('B'), 4, A_Saw, 73, 0, 0},                    // 72
    {SPR_SAWG, F('B'), 0, A_ReFire, 67, 0, 0},                 // 73
    {SPR_PLSG, F('A'), 1, A_WeaponReady, 74, 0, 0},            // 74
    {SPR_PLSG, F('A'), 1, A_Lower, 75, 0, 0},                  // 75
    {SPR_PLSG, F('A'), 1, A_Raise, 76, 0, 0},                  // 76
    {SPR_PLSG, F('A'), 3, A_FirePlasma, 78, 0, 0},             // 77
    {SPR_PLSG, F('B'), 20, A_ReFire, 74, 0, 0},                // 78
    {SPR_PLSF, F('A') | BRIGHT, 4, A_Light1, 1, 0, 0},         // 79
    {SPR_PLSF, F('B') | BRIGHT, 4, A_Light1, 1, 0, 0},         // 80
    {SPR_QVZG, F('A'), 1, A_WeaponReady, 81, 0, 0},            // 81
    {SPR_QVZG, F('A'), 1, A_Lower, 82, 0, 0},                  // 82
    {SPR_QVZG, F('A'), 1, A_Raise, 83, 0, 0},                  // 83
    {SPR_QVZG, F('A'), 20, A_QVZsound, 85, 0, 0},              // 84
    {SPR_QVZG, F('B'), 10, A_GunFlash, 86, 0, 0},              // 85
    {SPR_QVZG, F('B'), 10, A_FireQVZ, 87, 0, 0},               // 86
    {SPR_QVZG, F('B'), 20, A_ReFire, 81, 0, 0},                // 87
    {SPR_QVZF, F('A') | BRIGHT, 11, A_Light1, 89, 0, 0},       // 88
    {SPR_QVZF, F('B') | BRIGHT, 6, A_Light2, 1, 0, 0},         // 89
    {SPR_BLUD, F('C'), 8, nullptr, 91, 0, 0},                  // 90
    {SPR_BLUD, F('B'), 8, nullptr, 92, 0, 0},                  // 91
    {SPR_BLUD, F('A'), 8, nullptr, 0, 0, 0},                   // 92
    {SPR_PUFF, F('A') | BRIGHT, 4, nullptr, 94, 0, 0},         // 93
    {SPR_PUFF, F('B'), 4, nullptr, 95, 0, 0},                  // 94
    {SPR_PUFF, F('C'), 4, nullptr, 96, 0, 0},                  // 95
    {SPR_PUFF, F('D'), 4, nullptr, 0, 0, 0},                   // 96
    {SPR_BAL1, F('A') | BRIGHT, 4, nullptr, 98, 0, 0},         // 97
    {SPR_BAL1, F('B') | BRIGHT, 4, nullptr, 97, 0, 0},         // 98
    {SPR_BAL1, F('C') | BRIGHT, 6, nullptr, 100, 0, 0},        // 99
    {SPR_BAL1, F('D') | BRIGHT, 6, nullptr, 101, 0, 0},        // 100
    {SPR_BAL1, F('E') | BRIGHT, 6, nullptr, 0, 0, 0},          // 101
    {SPR_BAL2, F('A') | BRIGHT, 4, nullptr, 103, 0, 0},        // 102
    {SPR_BAL2, F('B') | BRIGHT, 4, nullptr, 102, 0, 0},        // 103
    {SPR_BAL2, F('C') | BRIGHT, 6, nullptr, 105, 0, 0},        // 104
    {SPR_BAL2, F('D') | BRIGHT, 6, nullptr, 106, 0, 0},        // 105
    {SPR_BAL2, F('E') | BRIGHT, 6, nullptr, 0, 0, 0},          // 106
    {SPR_PLSS, F('A') | BRIGHT, 6, nullptr, 108, 0, 0},        // 107
    {SPR_PLSS, F('B') | BRIGHT, 6, nullptr, 107, 0, 0},        // 108
    {SPR_PLSE, F('A') | BRIGHT, 4, nullptr, 110, 0, 0},        // 109
    {SPR_PLSE, F('B') | BRIGHT, 4, nullptr, 111, 0, 0},        // 110
    {SPR_PLSE, F('C') | BRIGHT, 4, nullptr, 112, 0, 0},        // 111
    {SPR_PLSE, F('D') | BRIGHT, 4, nullptr, 113, 0, 0},        // 112
    {SPR_PLSE, F('E') | BRIGHT, 4, nullptr, 0, 0, 0},          // 113
    {SPR_MISL, F('A') | BRIGHT, 1, nullptr, 114, 0, 0},        // 114
    {SPR_MISL, F('B') | BRIGHT, 8, A_Explode, 116, 0, 0},      // 115
    {SPR_MISL, F('C') | BRIGHT, 6, nullptr, 117, 0, 0},        // 116
    {SPR_MISL, F('D') | BRIGHT, 6, nullptr, 0, 0, 0},          // 117
    {SPR_QVS1, F('A') | BRIGHT, 4, nullptr, 119, 0, 0},        // 118
    {SPR_QVS1, F('B') | BRIGHT, 4, nullptr, 118, 0, 0},        // 119
    {SPR_QVE1, F('A') | BRIGHT, 8, nullptr, 121, 0, 0},        // 120
    {SPR_QVE1, F('B') | BRIGHT, 8, nullptr, 122, 0, 0},        // 121
    {SPR_QVE1, F('C') | BRIGHT, 8, A_QVZSpray, 123, 0, 0},     // 122
    {SPR_QVE1, F('D') | BRIGHT, 8, nullptr, 124, 0, 0},        // 123
    {SPR_QVE1, F('E') | BRIGHT, 8, nullptr, 125, 0, 0},        // 124
    {SPR_QVE1, F('F') | BRIGHT, 8, nullptr, 0, 0, 0},          // 125
    {SPR_QVE2, F('A') | BRIGHT, 8, nullptr, 127, 0, 0},        // 126
    {SPR_QVE2, F('B') | BRIGHT, 8, nullptr, 128, 0, 0},        // 127
    {SPR_QVE2, F('C') | BRIGHT, 8, nullptr, 129, 0, 0},        // 128
    {SPR_QVE2, F('D') | BRIGHT, 8, nullptr, 0, 0, 0},          // 129
    {SPR_TFOG, F('A') | BRIGHT, 6, nullptr, 131, 0, 0},        // 130
    {SPR_TFOG, F('B') | BRIGHT, 6, nullptr, 132, 0, 0},        // 131
    {SPR_TFOG, F('A') | BRIGHT, 6, nullptr, 133, 0, 0},        // 132
    {SPR_TFOG, F('B') | BRIGHT, 6, nullptr, 134, 0, 0},        // 133
    {SPR_TFOG, F('C') | BRIGHT, 6, nullptr, 135, 0, 0},        // 134
    {SPR_TFOG, F('D') | BRIGHT, 6, nullptr, 136, 0, 0},        // 135
    {SPR_TFOG, F('E') | BRIGHT, 6, nullptr, 137, 0, 0},        // 136
    {SPR_TFOG, F('F') | BRIGHT, 6, nullptr, 138, 0, 0},        // 137
    {SPR_TFOG, F('G') | BRIGHT, 6, nullptr, 139, 0, 0},        // 138
    {SPR_TFOG, F('H') | BRIGHT, 6, nullptr, 140, 0, 0},        // 139
    {SPR_TFOG, F('I') | BRIGHT, 6, nullptr, 141, 0, 0},        // 140
    {SPR_TFOG, F('J') | BRIGHT, 6, nullptr, 0, 0, 0},          // 141
    {SPR_IFOG, F('A') | BRIGHT, 6, nullptr, 143, 0, 0},        // 142
    {SPR_IFOG, F('B') | BRIGHT, 6, nullptr, 144, 0, 0},        // 143
    {SPR_IFOG, F('A') | BRIGHT, 6, nullptr, 145, 0, 0},        // 144
    {SPR_IFOG, F('B') | BRIGHT, 6, nullptr, 146, 0, 0},        // 145
    {SPR_IFOG, F('C') | BRIGHT, 6, nullptr, 147, 0, 0},        // 146
    {SPR_IFOG, F('D') | BRIGHT, 6, nullptr, 148, 0, 0},        // 147
    {SPR_IFOG, F('E') | BRIGHT, 6, nullptr, 0, 0, 0},          // 148
    {SPR_PLAY, F('A'), -1, nullptr, 0, 0, 0},                  // 149
    {SPR_PLAY, F('A'), 4, nullptr, 151, 0, 0},                 // 150
    {SPR_PLAY, F('B'), 4, nullptr, 152, 0, 0},                 // 151
    {SPR_PLAY, F('C'), 4, nullptr, 153, 0, 0},                 // 152
    {SPR_PLAY, F('D'), 4, nullptr, 150, 0, 0},                 // 153
    {SPR_PLAY, F('E'), 12, nullptr, 149, 0, 0},                // 154
    {SPR_PLAY, F('F') | BRIGHT, 6, nullptr, 154, 0, 0},        // 155
    {SPR_PLAY, F('G'), 4, nullptr, 157, 0, 0},                 // 156
    {SPR_PLAY, F('G'), 4, A_Pain, 149, 0, 0},                  // 157
    {SPR_PLAY, F('H'), 10, nullptr, 159, 0, 0},                // 158
    {SPR_PLAY, F('I'), 10, A_PlayerScream, 160, 0, 0},         // 159
    {SPR_PLAY, F('J'), 10, A_Fall, 161, 0, 0},                 // 160
    {SPR_PLAY, F('K'), 10, nullptr, 162, 0, 0},                // 161
    {SPR_PLAY, F('L'), 10, nullptr, 163, 0, 0},                // 162
    {SPR_PLAY, F('M'), 10, nullptr, 164, 0, 0},                // 163
    {SPR_PLAY, F('N'), -1, nullptr, 0, 0, 0},                  // 164
    {SPR_PLAY, F('O'), 5, nullptr, 166, 0, 0},                 // 165
    {SPR_PLAY, F('P'), 5, A_XScream, 167, 0, 0},               // 166
    {SPR_PLAY, F('Q'), 5, A_Fall, 168, 0, 0},                  // 167
    {SPR_PLAY, F('R'), 5, nullptr, 169, 0, 0},                 // 168
    {SPR_PLAY, F('S'), 5, nullptr, 170, 0, 0},                 // 169
    {SPR_PLAY, F('T'), 5, nullptr, 171, 0, 0},                 // 170
    {SPR_PLAY, F('U'), 5, nullptr, 172, 0, 0},                 // 171
    {SPR_PLAY, F('V'), 5, nullptr, 173, 0, 0},                 // 172
    {SPR_PLAY, F('W'), -1, nullptr, 0, 0, 0},                  // 173
    {SPR_POSS, F('A'), 10, A_Look, 175, 0, 0},                 // 174
    {SPR_POSS, F('B'), 10, A_Look, 174, 0, 0},                 // 175
    {SPR_POSS, F('A'), 4, A_Chase, 177, 0, 0},                 // 176
    {SPR_POSS, F('A'), 4, A_Chase, 178, 0, 0},                 // 177
    {SPR_POSS, F('B'), 4, A_Chase, 179, 0, 0},                 // 178
    {SPR_POSS, F('B'), 4, A_Chase, 180, 0, 0},                 // 179
    {SPR_POSS, F('C'), 4, A_Chase, 181, 0, 0},                 // 180
    {SPR_POSS, F('C'), 4, A_Chase, 182, 0, 0},                 // 181
    {SPR_POSS, F('D'), 4, A_Chase, 183, 0, 0},                 // 182
    {SPR_POSS, F('D'), 4, A_Chase, 176, 0, 0},                 // 183
    {SPR_POSS, F('E'), 10, A_FaceTarget, 185, 0, 0},           // 184
    {SPR_POSS, F('F'), 8, A_PosAttack, 186, 0, 0},             // 185
    {SPR_POSS, F('E'), 8, nullptr, 176, 0, 0},                 // 186
    {SPR_POSS, F('G'), 3, nullptr, 188, 0, 0},                 // 187
    {SPR_POSS, F('G'), 3, A_Pain, 176, 0, 0},                  // 188
    {SPR_POSS, F('H'), 5, nullptr, 190, 0, 0},                 // 189
    {SPR_POSS, F('I'), 5, A_Scream, 191, 0, 0},                // 190
    {SPR_POSS, F('J'), 5, A_Fall, 192, 0, 0},                  // 191
    {SPR_POSS, F('K'), 5, nullptr, 193, 0, 0},                 // 192
    {SPR_POSS, F('L'), -1, nullptr, 0, 0, 0},                  // 193
    {SPR_POSS, F('M'), 5, nullptr, 195, 0, 0},                 // 194
    {SPR_POSS, F('N'), 5, A_XScream, 196, 0, 0},               // 195
    {SPR_POSS, F('O'), 5, A_Fall, 197, 0, 0},                  // 196
    {SPR_POSS, F('P'), 5, nullptr, 198, 0, 0},                 // 197
    {SPR_POSS, F('Q'), 5, nullptr, 199, 0, 0},                 // 198
    {SPR_POSS, F('R'), 5, nullptr, 200, 0, 0},                 // 199
    {SPR_POSS, F('S'), 5, nullptr, 201, 0, 0},                 // 200
    {SPR_POSS, F('T'), 5, nullptr, 202, 0, 0},                 // 201
    {SPR_POSS, F('U'), -1, nullptr, 0, 0, 0},                  // 202
    {SPR_POSS, F('K'), 5, nullptr, 204, 0, 0},                 // 203
    {SPR_POSS, F('J'), 5, nullptr, 205, 0, 0},                 // 204
    {SPR_POSS, F('I'), 5, nullptr, 206, 0, 0},                 // 205
    {SPR_POSS, F('H'), 5, nullptr, 176, 0, 0},                 // 206
    {SPR_SPOS, F('A'), 10, A_Look, 208, 0, 0},                 // 207
    {SPR_SPOS, F('B'), 10, A_Look, 207, 0, 0},                 // 208
    {SPR_SPOS, F('A'), 3, A_Chase, 210, 0, 0},                 // 209
    {SPR_SPOS, F('A'), 3, A_Chase, 211, 0, 0},                 // 210
    {SPR_SPOS, F('B'), 3, A_Chase, 212, 0, 0},                 // 211
    {SPR_SPOS, F('B'), 3, A_Chase, 213, 0, 0},                 // 212
    {SPR_SPOS, F('C'), 3, A_Chase, 214, 0, 0},                 // 213
    {SPR_SPOS, F('C'), 3, A_Chase, 215, 0, 0},                 // 214
    {SPR_SPOS, F('D'), 3, A_Chase, 216, 0, 0},                 // 215
    {SPR_SPOS, F('D'), 3, A_Chase, 209, 0, 0},                 // 216
    {SPR_SPOS, F('E'), 10, A_FaceTarget, 218, 0, 0},           // 217
    {SPR_SPOS, F('F') | BRIGHT, 10, A_SPosAttack, 219, 0, 0},  // 218
    {SPR_SPOS, F('E'), 10, nullptr, 209, 0, 0},                // 219
    {SPR_SPOS, F('G'), 3, nullptr, 221, 0, 0},                 // 220
    {SPR_SPOS, F('G'), 3, A_Pain, 209, 0, 0},                  // 221
    {SPR_SPOS, F('H'), 5, nullptr, 223, 0, 0},                 // 222
    {SPR_SPOS, F('I'), 5, A_Scream, 224, 0, 0},                // 223
    {SPR_SPOS, F('J'), 5, A_Fall, 225, 0, 0},                  // 224
    {SPR_SPOS, F('K'), 5, nullptr, 226, 0, 0},                 // 225
    {SPR_SPOS, F('L'), -1, nullptr, 0, 0, 0},                  // 226
    {SPR_SPOS, F('M'), 5, nullptr, 228, 0, 0},                 // 227
    {SPR_SPOS, F('N'), 5, A_XScream, 229, 0, 0},               // 228
    {SPR_SPOS, F('O'), 5, A_Fall, 230, 0, 0},                  // 229
    {SPR_SPOS, F('P'), 5, nullptr, 231, 0, 0},                 // 230
    {SPR_SPOS, F('Q'), 5, nullptr, 232, 0, 0},                 // 231
    {SPR_SPOS, F('R'), 5, nullptr, 233, 0, 0},                 // 232
    {SPR_SPOS, F('S'), 5, nullptr, 234, 0, 0},                 // 233
    {SPR_SPOS, F('T'), 5, nullptr, 235, 0, 0},                 // 234
    {SPR_SPOS, F('U'), -1, nullptr, 0, 0, 0},                  // 235
    {SPR_SPOS, F('L'), 5, nullptr, 237, 0, 0},                 // 236
    {SPR_SPOS, F('K'), 5, nullptr, 238, 0, 0},                 // 237
    {SPR_SPOS, F('J'), 5, nullptr, 239, 0, 0},                 // 238
    {SPR_SPOS, F('I'), 5, nullptr, 240, 0, 0},                 // 239
    {SPR_SPOS, F('H'), 5, nullptr, 209, 0, 0},                 // 240
    {SPR_VILE, F('A'), 10, A_Look, 242, 0, 0},                 // 241
    {SPR_VILE, F('B'), 10, A_Look, 241, 0, 0},                 // 242
    {SPR_VILE, F('A'), 2, A_VileChase, 244, 0, 0},             // 243
    {SPR_VILE, F('A'), 2, A_VileChase, 245, 0, 0},             // 244
    {SPR_VILE, F('B'), 2, A_VileChase, 246, 0, 0},             // 245
    {SPR_VILE, F('B'), 2, A_VileChase, 247, 0, 0},             // 246
    {SPR_VILE, F('C'), 2, A_VileChase, 248, 0, 0},             // 247
    {SPR_VILE, F('C'), 2, A_VileChase, 249, 0, 0},             // 248
    {SPR_VILE, F('D'), 2, A_VileChase, 250, 0, 0},             // 249
    {SPR_VILE, F('D'), 2, A_VileChase, 251, 0, 0},             // 250
    {SPR_VILE, F('E'), 2, A_VileChase, 252, 0, 0},             // 251
    {SPR_VILE, F('E'), 2, A_VileChase, 253, 0, 0},             // 252
    {SPR_VILE, F('F'), 2, A_VileChase, 254, 0, 0},             // 253
    {SPR_VILE, F('F'), 2, A_VileChase, 243, 0, 0},             // 254
    {SPR_VILE, F('G') | BRIGHT, 0, A_VileStart, 256, 0, 0},    // 255
    {SPR_VILE, F('G') | BRIGHT, 10, A_FaceTarget, 257, 0, 0},  // 256
    {SPR_VILE, F('H') | BRIGHT, 8, A_VileTarget, 258, 0, 0},   // 257
    {SPR_VILE, F('I') | BRIGHT, 8, A_FaceTarget, 259, 0, 0},   // 258
    {SPR_VILE, F('J') | BRIGHT, 8, A_FaceTarget, 260, 0, 0},   // 259
    {SPR_VILE, F('K') | BRIGHT, 8, A_FaceTarget, 261, 0, 0},   // 260
    {SPR_VILE, F('L') | BRIGHT, 8, A_FaceTarget, 262, 0, 0},   // 261
    {SPR_VILE, F('M') | BRIGHT, 8, A_FaceTarget, 263, 0, 0},   // 262
    {SPR_VILE, F('N') | BRIGHT, 8, A_FaceTarget, 264, 0, 0},   // 263
    {SPR_VILE, F('O') | BRIGHT, 8, A_VileAttack, 265, 0, 0},   // 264
    {SPR_VILE, F('P') | BRIGHT, 20, nullptr, 243, 0, 0},       // 265
    {SPR_VILE, F('[') | BRIGHT, 10, nullptr, 267, 0, 0},       // 266
    {SPR_VILE, F('\\') | BRIGHT, 10, nullptr, 268, 0, 0},      // 267
    {SPR_VILE, F(']') | BRIGHT, 10, nullptr, 243, 0, 0},       // 268
    {SPR_VILE, F('Q'), 5, nullptr, 270, 0, 0},                 // 269
    {SPR_VILE, F('Q'), 5, A_Pain, 243, 0, 0},                  // 270
    {SPR_VILE, F('Q'), 7, nullptr, 272, 0, 0},                 // 271
    {SPR_VILE, F('R'), 7, A_Scream, 273, 0, 0},                // 272
    {SPR_VILE, F('S'), 7, A_Fall, 274, 0, 0},                  // 273
    {SPR_VILE, F('T'), 7, nullptr, 275, 0, 0},                 // 274
    {SPR_VILE, F('U'), 7, nullptr, 276, 0, 0},                 // 275
    {SPR_VILE, F('V'), 7, nullptr, 277, 0, 0},                 // 276
    {SPR_VILE, F('W'), 7, nullptr, 278, 0, 0},                 // 277
    {SPR_VILE, F('X'), 5, nullptr, 279, 0, 0},                 // 278
    {SPR_VILE, F('Y'), 5, nullptr, 280, 0, 0},                 // 279
    {SPR_VILE, F('Z'), -1, nullptr, 0, 0, 0},                  // 280
    {SPR_FIRE, F('A') | BRIGHT, 2, A_StartFire, 282, 0, 0},    // 281
    {SPR_FIRE, F('B') | BRIGHT, 2, A_Fire, 283, 0, 0},         // 282
    {SPR_FIRE, F('A') | BRIGHT, 2, A_Fire, 284, 0, 0},         // 283
    {SPR_FIRE, F('B') | BRIGHT, 2, A_Fire, 285, 0, 0},         // 284
    {SPR_FIRE, F('C') | BRIGHT, 2, A_FireCrackle, 286, 0, 0},  // 285
    {SPR_FIRE, F('B') | BRIGHT, 2, A_Fire, 287, 0, 0},         // 286
    {SPR_FIRE, F('C') | BRIGHT, 2, A_Fire, 288, 0, 0},         // 287
    {SPR_FIRE, F('B') | BRIGHT, 2, A_Fire, 289, 0, 0},         // 288
    {SPR_FIRE, F('C') | BRIGHT, 2, A_Fire, 290, 0, 0},         // 289
    {SPR_FIRE, F('D') | BRIGHT, 2, A_Fire, 291, 0, 0},         // 290
    {SPR_FIRE, F('C') | BRIGHT, 2, A_Fire, 292, 0, 0},         // 291
    {SPR_FIRE, F('D') | BRIGHT, 2, A_Fire, 293, 0, 0},         // 292
    {SPR_FIRE, F('C') | BRIGHT, 2, A_Fire, 294, 0, 0},         // 293
    {SPR_FIRE, F('D') | BRIGHT, 2, A_Fire, 295, 0, 0},         // 294
    {SPR_FIRE, F('E') | BRIGHT, 2, A_FireCrackle, 296, 0, 0},  // 295
    {SPR_FIRE, F('D') | BRIGHT, 2, A_Fire, 297, 0, 0},         // 296
    {SPR_FIRE, F('E') | BRIGHT, 2, A_Fire, 298, 0, 0},         // 297
    {SPR_FIRE, F('D') | BRIGHT, 2, A_Fire, 299, 0, 0},         // 298
    {SPR_FIRE, F('E') | BRIGHT, 2, A_Fire, 300, 0, 0},         // 299
    {SPR_FIRE, F('F') | BRIGHT, 2, A_Fire, 301, 0, 0},         // 300
    {SPR_FIRE, F('E') | BRIGHT, 2, A_Fire, 302, 0, 0},         // 301
    {SPR_FIRE, F('F') | BRIGHT, 2, A_Fire, 303, 0, 0},         // 302
    {SPR_FIRE, F('E') | BRIGHT, 2, A_Fire, 304, 0, 0},         // 303
    {SPR_FIRE, F('F') | BRIGHT, 2, A_Fire, 305, 0, 0},         // 304
    {SPR_FIRE, F('G') | BRIGHT, 2, A_FireCrackle, 306, 0, 0},  // 305
    {SPR_FIRE, F('H') | BRIGHT, 2, A_Fire, 307, 0, 0},         // 306
    {SPR_FIRE, F('G') | BRIGHT, 2, A_Fire, 308, 0, 0},         // 307
    {SPR_FIRE, F('H') | BRIGHT, 2, A_Fire, 309, 0, 0},         // 308
    {SPR_FIRE, F('G') | BRIGHT, 2, A_Fire, 310, 0, 0},         // 309
    {SPR_FIRE, F('H') | BRIGHT, 2, A_Fire, 0, 0, 0},           // 310
    {SPR_PUFF, F('B'), 4, nullptr, 312, 0, 0},                 // 311
    {SPR_PUFF, F('C'), 4, nullptr, 313, 0, 0},                 // 312
    {SPR_PUFF, F('B'), 4, nullptr, 314, 0, 0},                 // 313
    {SPR_PUFF, F('C'), 4, nullptr, 315, 0, 0},                 // 314
    {SPR_PUFF, F('D'), 4, nullptr, 0, 0, 0},                   // 315
    {SPR_FATB, F('A') | BRIGHT, 2, A_Tracer, 317, 0, 0},       // 316
    {SPR_FATB, F('B') | BRIGHT, 2, A_Tracer, 316, 0, 0},       // 317
    {SPR_FBXP, F('A') | BRIGHT, 8, nullptr, 319, 0, 0},        // 318
    {SPR_FBXP, F('B') | BRIGHT, 6, nullptr, 320, 0, 0},        // 319
    {SPR_FBXP, F('C') | BRIGHT, 4, nullptr, 0, 0, 0},          // 320
    {SPR_SKEL, F('A'), 10, A_Look, 322, 0, 0},                 // 321
    {SPR_SKEL, F('B'), 10, A_Look, 321, 0, 0},                 // 322
    {SPR_SKEL, F('A'), 2, A_Chase, 324, 0, 0},                 // 323
    {SPR_SKEL, F('A'), 2, A_Chase, 325, 0, 0},                 // 324
    {SPR_SKEL, F('B'), 2, A_Chase, 326, 0, 0},                 // 325
    {SPR_SKEL, F('B'), 2, A_Chase, 327, 0, 0},                 // 326
    {SPR_SKEL, F('C'), 2, A_Chase, 328, 0, 0},                 // 327
    {SPR_SKEL, F('C'), 2, A_Chase, 329, 0, 0},                 // 328
    {SPR_SKEL, F('D'), 2, A_Chase, 330, 0, 0},                 // 329
    {SPR_SKEL, F('D'), 2, A_Chase, 331, 0, 0},                 // 330
    {SPR_SKEL, F('E'), 2, A_Chase, 332, 0, 0},                 // 331
    {SPR_SKEL, F('E'), 2, A_Chase, 333, 0, 0},                 // 332
    {SPR_SKEL, F('F'), 2, A_Chase, 334, 0, 0},                 // 333
    {SPR_SKEL, F('F'), 2, A_Chase, 323, 0, 0},                 // 334
    {SPR_SKEL, F('G'), 0, A_FaceTarget, 336, 0, 0},            // 335
    {SPR_SKEL, F('G'), 6, A_SkelWhoosh, 337, 0, 0},            // 336
    {SPR_SKEL, F('H'), 6, A_FaceTarget, 338, 0, 0},            // 337
    {SPR_SKEL, F('I'), 6, A_SkelFist, 323, 0, 0},              // 338
    {SPR_SKEL, F('J') | BRIGHT, 0, A_FaceTarget, 340, 0, 0},   // 339
    {SPR_SKEL, F('J') | BRIGHT, 10, A_FaceTarget, 341, 0, 0},  // 340
    {SPR_SKEL, F('K'), 10, A_SkelMissile, 342, 0, 0},          // 341
    {SPR_SKEL, F('K'), 10, A_FaceTarget, 323, 0, 0},           // 342
    {SPR_SKEL, F('L'), 5, nullptr, 344, 0, 0},                 // 343
    {SPR_SKEL, F('L'), 5, A_Pain, 323, 0, 0},                  // 344
    {SPR_SKEL, F('L'), 7, nullptr, 346, 0, 0},                 // 345
    {SPR_SKEL, F('M'), 7, nullptr, 347, 0, 0},                 // 346
    {SPR_SKEL, F('N'), 7, A_Scream, 348, 0, 0},                // 347
    {SPR_SKEL, F('O'), 7, A_Fall, 349, 0, 0},                  // 348
    {SPR_SKEL, F('P'), 7, nullptr, 350, 0, 0},                 // 349
    {SPR_SKEL, F('Q'), -1, nullptr, 0, 0, 0},                  // 350
    {SPR_SKEL, F('Q'), 5, nullptr, 352, 0, 0},                 // 351
    {SPR_SKEL, F('P'), 5, nullptr, 353, 0, 0},                 // 352
    {SPR_SKEL, F('O'), 5, nullptr, 354, 0, 0},                 // 353
    {SPR_SKEL, F('N'), 5, nullptr, 355, 0, 0},                 // 354
    {SPR_SKEL, F('M'), 5, nullptr, 356, 0, 0},                 // 355
    {SPR_SKEL, F('L'), 5, nullptr, 323, 0, 0},                 // 356
    {SPR_MANF, F('A') | BRIGHT, 4, nullptr, 358, 0, 0},        // 357
    {SPR_MANF, F('B') | BRIGHT, 4, nullptr, 357, 0, 0},        // 358
    {SPR_MISL, F('B') | BRIGHT, 6, nullptr, 360, 0, 0},        // 359
    {SPR_MISL, F('C') | BRIGHT, 6, nullptr, 361, 0, 0},        // 360
    {SPR_MISL, F('D') | BRIGHT, 6, nullptr, 0, 0, 0},          // 361
    {SPR_FATT, F('A'), 15, A_Look, 363, 0, 0},                 // 362
    {SPR_FATT, F('B'), 15, A_Look, 362, 0, 0},                 // 363
    {SPR_FATT, F('A'), 4, A_Chase, 365, 0, 0},                 // 364
    {SPR_FATT, F('A'), 4, A_Chase, 366, 0, 0},                 // 365
    {SPR_FATT, F('B'), 4, A_Chase, 367, 0, 0},                 // 366
    {SPR_FATT, F('B'), 4, A_Chase, 368, 0, 0},                 // 367
    {SPR_FATT, F('C'), 4, A_Chase, 369, 0, 0},                 // 368
    {SPR_FATT, F('C'), 4, A_Chase, 370, 0, 0},                 // 369
    {SPR_FATT, F('D'), 4, A_Chase, 371, 0, 0},                 // 370
    {SPR_FATT, F('D'), 4, A_Chase, 372, 0, 0},                 // 371
    {SPR_FATT, F('E'), 4, A_Chase, 373, 0, 0},                 // 372
    {SPR_FATT, F('E'), 4, A_Chase, 374, 0, 0},                 // 373
    {SPR_FATT, F('F'), 4, A_Chase, 375, 0, 0},                 // 374
    {SPR_FATT, F('F'), 4, A_Chase, 364, 0, 0},                 // 375
    {SPR_FATT, F('G'), 20, A_FatRaise, 377, 0, 0},             // 376
    {SPR_FATT, F('H') | BRIGHT, 10, A_FatAttack1, 378, 0, 0},  // 377
    {SPR_FATT, F('I'), 5, A_FaceTarget, 379, 0, 0},            // 378
    {SPR_FATT, F('G'), 5, A_FaceTarget, 380, 0, 0},            // 379
    {SPR_FATT, F('H') | BRIGHT, 10, A_FatAttack2, 381, 0, 0},  // 380
    {SPR_FATT, F('I'), 5, A_FaceTarget, 382, 0, 0},            // 381
    {SPR_FATT, F('G'), 5, A_FaceTarget, 383, 0, 0},            // 382
    {SPR_FATT, F('H') | BRIGHT, 10, A_FatAttack3, 384, 0, 0},  // 383
    {SPR_FATT, F('I'), 5, A_FaceTarget, 385, 0, 0},            // 384
    {SPR_FATT, F('G'), 5, A_FaceTarget, 364, 0, 0},            // 385
    {SPR_FATT, F('J'), 3, nullptr, 387, 0, 0},                 // 386
    {SPR_FATT, F('J'), 3, A_Pain, 364, 0, 0},                  // 387
    {SPR_FATT, F('K'), 6, nullptr, 389, 0, 0},                 // 388
    {SPR_FATT, F('L'), 6, A_Scream, 390, 0, 0},                // 389
    {SPR_FATT, F('M'), 6, A_Fall, 391, 0, 0},                  // 390
    {SPR_FATT, F('N'), 6, nullptr, 392, 0, 0},                 // 391
    {SPR_FATT, F('O'), 6, nullptr, 393, 0, 0},                 // 392
    {SPR_FATT, F('P'), 6, nullptr, 394, 0, 0},                 // 393
    {SPR_FATT, F('Q'), 6, nullptr, 395, 0, 0},                 // 394
    {SPR_FATT, F('R'), 6, nullptr, 396, 0, 0},                 // 395
    {SPR_FATT, F('S'), 6, nullptr, 397, 0, 0},                 // 396
    {SPR_FATT, F('T'), -1, A_BossDeath, 0, 0, 0},              // 397
    {SPR_FATT, F('R'), 5, nullptr, 399, 0, 0},                 // 398
    {SPR_FATT, F('Q'), 5, nullptr, 400, 0, 0},                 // 399
    {SPR_FATT, F('P'), 5, nullptr, 401, 0, 0},                 // 400
    {SPR_FATT, F('O'), 5, nullptr, 402, 0, 0},                 // 401
    {SPR_FATT, F('N'), 5, nullptr, 403, 0, 0},                 // 402
    {SPR_FATT, F('M'), 5, nullptr, 404, 0, 0},                 // 403
    {SPR_FATT, F('L'), 5, nullptr, 405, 0, 0},                 // 404
    {SPR_FATT, F('K'), 5, nullptr, 364, 0, 0},                 // 405
    {SPR_CPOS, F('A'), 10, A_Look, 407, 0, 0},                 // 406
    {SPR_CPOS, F('B'), 10, A_Look, 406, 0, 0},                 // 407
    {SPR_CPOS, F('A'), 3, A_Chase, 409, 0, 0},                 // 408
    {SPR_CPOS, F('A'), 3, A_Chase, 410, 0, 0},                 // 409
    {SPR_CPOS, F('B'), 3, A_Chase, 411, 0, 0},                 // 410
    {SPR_CPOS, F('B'), 3, A_Chase, 412, 0, 0},                 // 411
    {SPR_CPOS, F('C'), 3, A_Chase, 413, 0, 0},                 // 412
    {SPR_CPOS, F('C'), 3, A_Chase, 414, 0, 0},                 // 413
    {SPR_CPOS, F('D'), 3, A_Chase, 415, 0, 0},                 // 414
    {SPR_CPOS, F('D'), 3, A_Chase, 408, 0, 0},                 // 415
    {SPR_CPOS, F('E'), 10, A_FaceTarget, 417, 0, 0},           // 416
    {SPR_CPOS, F('F') | BRIGHT, 4, A_CPosAttack, 418, 0, 0},   // 417
    {SPR_CPOS, F('E') | BRIGHT, 4, A_CPosAttack, 419, 0, 0},   // 418
    {SPR_CPOS, F('F'), 1, A_CPosRefire, 417, 0, 0},            // 419
    {SPR_CPOS, F('G'), 3, nullptr, 421, 0, 0},                 // 420
    {SPR_CPOS, F('G'), 3, A_Pain, 408, 0, 0},                  // 421
    {SPR_CPOS, F('H'), 5, nullptr, 423, 0, 0},                 // 422
    {SPR_CPOS, F('I'), 5, A_Scream, 424, 0, 0},                // 423
    {SPR_CPOS, F('J'), 5, A_Fall, 425, 0, 0},                  // 424
    {SPR_CPOS, F('K'), 5, nullptr, 426, 0, 0},                 // 425
    {SPR_CPOS, F('L'), 5, nullptr, 427, 0, 0},                 // 426
    {SPR_CPOS, F('M'), 5, nullptr, 428, 0, 0},                 // 427
    {SPR_CPOS, F('N'), -1, nullptr, 0, 0, 0},                  // 428
    {SPR_CPOS, F('O'), 5, nullptr, 430, 0, 0},                 // 429
    {SPR_CPOS, F('P'), 5, A_XScream, 431, 0, 0},               // 430
    {SPR_CPOS, F('Q'), 5, A_Fall, 432, 0, 0},                  // 431
    {SPR_CPOS, F('R'), 5, nullptr, 433, 0, 0},                 // 432
    {SPR_CPOS, F('S'), 5, nullptr, 434, 0, 0},                 // 433
    {SPR_CPOS, F('T'), -1, nullptr, 0, 0, 0},                  // 434
    {SPR_CPOS, F('N'), 5, nullptr, 436, 0, 0},                 // 435
    {SPR_CPOS, F('M'), 5, nullptr, 437, 0, 0},                 // 436
    {SPR_CPOS, F('L'), 5, nullptr, 438, 0, 0},                 // 437
    {SPR_CPOS, F('K'), 5, nullptr, 439, 0, 0},                 // 438
    {SPR_CPOS, F('J'), 5, nullptr, 440, 0, 0},                 // 439
    {SPR_CPOS, F('I'), 5, nullptr, 441, 0, 0},                 // 440
    {SPR_CPOS, F('H'), 5, nullptr, 408, 0, 0},                 // 441
    {SPR_TROO, F('A'), 10, A_Look, 443, 0, 0},                 // 442
    {SPR_TROO, F('B'), 10, A_Look, 442, 0, 0},                 // 443
    {SPR_TROO, F('A'), 3, A_Chase, 445, 0, 0},                 // 444
    {SPR_TROO, F('A'), 3, A_Chase, 446, 0, 0},                 // 445
    {SPR_TROO, F('B'), 3, A_Chase, 447, 0, 0},                 // 446
    {SPR_TROO, F('B'), 3, A_Chase, 448, 0, 0},                 // 447
    {SPR_TROO, F('C'), 3, A_Chase, 449, 0, 0},                 // 448
    {SPR_TROO, F('C'), 3, A_Chase, 450, 0, 0},                 // 449
    {SPR_TROO, F('D'), 3, A_Chase, 451, 0, 0},                 // 450
    {SPR_TROO, F('D'), 3, A_Chase, 444, 0, 0},                 // 451
    {SPR_TROO, F('E'), 8, A_FaceTarget, 453, 0, 0},            // 452
    {SPR_TROO, F('F'), 8, A_FaceTarget, 454, 0, 0},            // 453
    {SPR_TROO, F('G'), 6, A_TroopAttack, 444, 0, 0},           // 454
    {SPR_TROO, F('H'), 2, nullptr, 456, 0, 0},                 // 455
    {SPR_TROO, F('H'), 2, A_Pain, 444, 0, 0},                  // 456
    {SPR_TROO, F('I'), 8, nullptr, 458, 0, 0},                 // 457
    {SPR_TROO, F('J'), 8, A_Scream, 459, 0, 0},                // 458
    {SPR_TROO, F('K'), 6, nullptr, 460, 0, 0},                 // 459
    {SPR_TROO, F('L'), 6, A_Fall, 461, 0, 0},                  // 460
    {SPR_TROO, F('M'), -1, nullptr, 0, 0, 0},                  // 461
    {SPR_TROO, F('N'), 5, nullptr, 463, 0, 0},                 // 462
    {SPR_TROO, F('O'), 5, A_XScream, 464, 0, 0},               // 463
    {SPR_TROO, F('P'), 5, nullptr, 465, 0, 0},                 // 464
    {SPR_TROO, F('Q'), 5, A_Fall, 466, 0, 0},                  // 465
    {SPR_TROO, F('R'), 5, nullptr, 467, 0, 0},                 // 466
    {SPR_TROO, F('S'), 5, nullptr, 468, 0, 0},                 // 467
    {SPR_TROO, F('T'), 5, nullptr, 469, 0, 0},                 // 468
    {SPR_TROO, F('U'), -1, nullptr, 0, 0, 0},                  // 469
    {SPR_TROO, F('M'), 8, nullptr, 471, 0, 0},                 // 470
    {SPR_TROO, F('L'), 8, nullptr, 472, 0, 0},                 // 471
    {SPR_TROO, F('K'), 6, nullptr, 473, 0, 0},                 // 472
    {SPR_TROO, F('J'), 6, nullptr, 474, 0, 0},                 // 473
    {SPR_TROO, F('I'), 6, nullptr, 444, 0, 0},                 // 474
    {SPR_SARG, F('A'), 10, A_Look, 476, 0, 0},                 // 475
    {SPR_SARG, F('B'), 10, A_Look, 475, 0, 0},                 // 476
    {SPR_SARG, F('A'), 2, A_Chase, 478, 0, 0},                 // 477
    {SPR_SARG, F('A'), 2, A_Chase, 479, 0, 0},                 // 478
    {SPR_SARG, F('B'), 2, A_Chase, 480, 0, 0},                 // 479
    {SPR_SARG, F('B'), 2, A_Chase, 481, 0, 0},                 // 480
    {SPR_SARG, F('C'), 2, A_Chase, 482, 0, 0},                 // 481
    {SPR_SARG, F('C'), 2, A_Chase, 483, 0, 0},                 // 482
    {SPR_SARG, F('D'), 2, A_Chase, 484, 0, 0},                 // 483
    {SPR_SARG, F('D'), 2, A_Chase, 477, 0, 0},                 // 484
    {SPR_SARG, F('E'), 8, A_FaceTarget, 486, 0, 0},            // 485
    {SPR_SARG, F('F'), 8, A_FaceTarget, 487, 0, 0},            // 486
    {SPR_SARG, F('G'), 8, A_SargAttack, 477, 0, 0},            // 487
    {SPR_SARG, F('H'), 2, nullptr, 489, 0, 0},                 // 488
    {SPR_SARG, F('H'), 2, A_Pain, 477, 0, 0},                  // 489
    {SPR_SARG, F('I'), 8, nullptr, 491, 0, 0},                 // 490
    {SPR_SARG, F('J'), 8, A_Scream, 492, 0, 0},                // 491
    {SPR_SARG, F('K'), 4, nullptr, 493, 0, 0},                 // 492
    {SPR_SARG, F('L'), 4, A_Fall, 494, 0, 0},                  // 493
    {SPR_SARG, F('M'), 4, nullptr, 495, 0, 0},                 // 494
    {SPR_SARG, F('N'), -1, nullptr, 0, 0, 0},                  // 495
    {SPR_SARG, F('N'), 5, nullptr, 497, 0, 0},                 // 496
    {SPR_SARG, F('M'), 5, nullptr, 498, 0, 0},                 // 497
    {SPR_SARG, F('L'), 5, nullptr, 499, 0, 0},                 // 498
    {SPR_SARG, F('K'), 5, nullptr, 500, 0, 0},                 // 499
    {SPR_SARG, F('J'), 5, nullptr, 501, 0, 0},                 // 500
    {SPR_SARG, F('I'), 5, nullptr, 477, 0, 0},                 // 501
    {SPR_HEAD, F('A'), 10, A_Look, 502, 0, 0},                 // 502
    {SPR_HEAD, F('A'), 3, A_Chase, 503, 0, 0},                 // 503
    {SPR_HEAD, F('B'), 5, A_FaceTarget, 505, 0, 0},            // 504
    {SPR_HEAD, F('C'), 5, A_FaceTarget, 506, 0, 0},            // 505
    {SPR_HEAD, F('D') | BRIGHT, 5, A_HeadAttack, 503, 0, 0},   // 506
    {SPR_HEAD, F('G'), 8, nullptr, 508, 0, 0},                 // 507
    {SPR_HEAD, F('H'), 8, A_Scream, 509, 0, 0},                // 508
    {SPR_HEAD, F('I'), 8, nullptr, 510, 0, 0},                 // 509
    {SPR_HEAD, F('J'), 8, nullptr, 511, 0, 0},                 // 510
    {SPR_HEAD, F('K'), 8, A_Fall, 512, 0, 0},                  // 511
    {SPR_HEAD, F('L'), -1, nullptr, 0, 0, 0},                  // 512
    {SPR_HEAD, F('E'), 3, nullptr, 514, 0, 0},                 // 513
    {SPR_HEAD, F('E'), 3, A_Pain, 515, 0, 0},                  // 514
    {SPR_HEAD, F('F'), 6, nullptr, 503, 0, 0},                 // 515
    {SPR_HEAD, F('L'), 8, nullptr, 517, 0, 0},                 // 516
    {SPR_HEAD, F('K'), 8, nullptr, 518, 0, 0},                 // 517
    {SPR_HEAD, F('J'), 8, nullptr, 519, 0, 0},                 // 518
    {SPR_HEAD, F('I'), 8, nullptr, 520, 0, 0},                 // 519
    {SPR_HEAD, F('H'), 8, nullptr, 521, 0, 0},                 // 520
    {SPR_HEAD, F('G'), 8, nullptr, 503, 0, 0},                 // 521
    {SPR_BAL7, F('A') | BRIGHT, 4, nullptr, 523, 0, 0},        // 522
    {SPR_BAL7, F('B') | BRIGHT, 4, nullptr, 522, 0, 0},        // 523
    {SPR_BAL7, F('C') | BRIGHT, 6, nullptr, 525, 0, 0},        // 524
    {SPR_BAL7, F('D') | BRIGHT, 6, nullptr, 526, 0, 0},        // 525
    {SPR_BAL7, F('E') | BRIGHT, 6, nullptr, 0, 0, 0},          // 526
    {SPR_BOSS, F('A'), 10, A_Look, 528, 0, 0},                 // 527
    {SPR_BOSS, F('B'), 10, A_Look, 527, 0, 0},                 // 528
    {SPR_BOSS, F('A'), 3, A_Chase, 530, 0, 0},                 // 529
    {SPR_BOSS, F('A'), 3, A_Chase, 531, 0, 0},                 // 530
    {SPR_BOSS, F('B'), 3, A_Chase, 532, 0, 0},                 // 531
    {SPR_BOSS, F('B'), 3, A_Chase, 533, 0, 0},                 // 532
    {SPR_BOSS, F('C'), 3, A_Chase, 534, 0, 0},                 // 533
    {SPR_BOSS, F('C'), 3, A_Chase, 535, 0, 0},                 // 534
    {SPR_BOSS, F('D'), 3, A_Chase, 536, 0, 0},                 // 535
    {SPR_BOSS, F('D'), 3, A_Chase, 529, 0, 0},                 // 536
    {SPR_BOSS, F('E'), 8, A_FaceTarget, 538, 0, 0},            // 537
    {SPR_BOSS, F('F'), 8, A_FaceTarget, 539, 0, 0},            // 538
    {SPR_BOSS, F('G'), 8, A_BruisAttack, 529, 0, 0},           // 539
    {SPR_BOSS, F('H'), 2, nullptr, 541, 0, 0},                 // 540
    {SPR_BOSS, F('H'), 2, A_Pain, 529, 0, 0},                  // 541
    {SPR_BOSS, F('I'), 8, nullptr, 543, 0, 0},                 // 542
    {SPR_BOSS, F('J'), 8, A_Scream, 544, 0, 0},                // 543
    {SPR_BOSS, F('K'), 8, nullptr, 545, 0, 0},                 // 544
    {SPR_BOSS, F('L'), 8, A_Fall, 546, 0, 0},                  // 545
    {SPR_BOSS, F('M'), 8, nullptr, 547, 0, 0},                 // 546
    {SPR_BOSS, F('N'), 8, nullptr, 548, 0, 0},                 // 547
    {SPR_BOSS, F('O'), -1, A_BossDeath, 0, 0, 0},              // 548
    {SPR_BOSS, F('O'), 8, nullptr, 550, 0, 0},                 // 549
    {SPR_BOSS, F('N'), 8, nullptr, 551, 0, 0},                 // 550
    {SPR_BOSS, F('M'), 8, nullptr, 552, 0, 0},                 // 551
    {SPR_BOSS, F('L'), 8, nullptr, 553, 0, 0},                 // 552
    {SPR_BOSS, F('K'), 8, nullptr, 554, 0, 0},                 // 553
    {SPR_BOSS, F('J'), 8, nullptr, 555, 0, 0},                 // 554
    {SPR_BOSS, F('I'), 8, nullptr, 529, 0, 0},                 // 555
    {SPR_BOS2, F('A'), 10, A_Look, 557, 0, 0},                 // 556
    {SPR_BOS2, F('B'), 10, A_Look, 556, 0, 0},                 // 557
    {SPR_BOS2, F('A'), 3, A_Chase, 559, 0, 0},                 // 558
    {SPR_BOS2, F('A'), 3, A_Chase, 560, 0, 0},                 // 559
    {SPR_BOS2, F('B'), 3, A_Chase, 561, 0, 0},                 // 560
    {SPR_BOS2, F('B'), 3, A_Chase, 562, 0, 0},                 // 561
    {SPR_BOS2, F('C'), 3, A_Chase, 563, 0, 0},                 // 562
    {SPR_BOS2, F('C'), 3, A_Chase, 564, 0, 0},                 // 563
    {SPR_BOS2, F('D'), 3, A_Chase, 565, 0, 0},                 // 564
    {SPR_BOS2, F('D'), 3, A_Chase, 558, 0, 0},                 // 565
    {SPR_BOS2, F('E'), 8, A_FaceTarget, 567, 0, 0},            // 566
    {SPR_BOS2, F('F'), 8, A_FaceTarget, 568, 0, 0},            // 567
    {SPR_BOS2, F('G'), 8, A_BruisAttack, 558, 0, 0},           // 568
    {SPR_BOS2, F('H'), 2, nullptr, 570, 0, 0},                 // 569
    {SPR_BOS2, F('H'), 2, A_Pain, 558, 0, 0},                  // 570
    {SPR_BOS2, F('I'), 8, nullptr, 572, 0, 0},                 // 571
    {SPR_BOS2, F('J'), 8, A_Scream, 573, 0, 0},                // 572
    {SPR_BOS2, F('K'), 8, nullptr, 574, 0, 0},                 // 573
    {SPR_BOS2, F('L'), 8, A_Fall, 575, 0, 0},                  // 574
    {SPR_BOS2, F('M'), 8, nullptr, 576, 0, 0},                 // 575
    {SPR_BOS2, F('N'), 8, nullptr, 577, 0, 0},                 // 576
    {SPR_BOS2, F('O'), -1, nullptr, 0, 0, 0},                  // 577
    {SPR_BOS2, F('O'), 8, nullptr, 579, 0, 0},                 // 578
    {SPR_BOS2, F('N'), 8, nullptr, 580, 0, 0},                 // 579
    {SPR_BOS2, F('M'), 8, nullptr, 581, 0, 0},                 // 580
    {SPR_BOS2, F('L'), 8, nullptr, 582, 0, 0},                 // 581
    {SPR_BOS2, F('K'), 8, nullptr, 583, 0, 0},                 // 582
    {SPR_BOS2, F('J'), 8, nullptr, 584, 0, 0},                 // 583
    {SPR_BOS2, F('I'), 8, nullptr, 558, 0, 0},                 // 584
    {SPR_SKUL, F('A') | BRIGHT, 10, A_Look, 586, 0, 0},        // 585
    {SPR_SKUL, F('B') | BRIGHT, 10, A_Look, 585, 0, 0},        // 586
    {SPR_SKUL, F('A') | BRIGHT, 6, A_Chase, 588, 0, 0},        // 587
    {SPR_SKUL, F('B') | BRIGHT, 6, A_Chase, 587, 0, 0},        // 588
    {SPR_SKUL, F('C') | BRIGHT, 10, A_FaceTarget, 590, 0, 0},  // 589
    {SPR_SKUL, F('D') | BRIGHT, 4, A_SkullAttack, 591, 0, 0},  // 590
    {SPR_SKUL, F('C') | BRIGHT, 4, nullptr, 592, 0, 0},        // 591
    {SPR_SKUL, F('D') | BRIGHT, 4, nullptr, 591, 0, 0},        // 592
    {SPR_SKUL, F('E') | BRIGHT, 3, nullptr, 594, 0, 0},        // 593
    {SPR_SKUL, F('E') | BRIGHT, 3, A_Pain, 587, 0, 0},         // 594
    {SPR_SKUL, F('F') | BRIGHT, 6, nullptr, 596, 0, 0},        // 595
    {SPR_SKUL, F('G') | BRIGHT, 6, A_Scream, 597, 0, 0},       // 596
    {SPR_SKUL, F('H') | BRIGHT, 6, nullptr, 598, 0, 0},        // 597
    {SPR_SKUL, F('I') | BRIGHT, 6, A_Fall, 599, 0, 0},         // 598
    {SPR_SKUL, F('J'), 6, nullptr, 600, 0, 0},                 // 599
    {SPR_SKUL, F('K'), 6, nullptr, 0, 0, 0},                   // 600
    {SPR_SPID, F('A'), 10, A_Look, 602, 0, 0},                 // 601
    {SPR_SPID, F('B'), 10, A_Look, 601, 0, 0},                 // 602
    {SPR_SPID, F('A'), 3, A_Metal, 604, 0, 0},                 // 603
    {SPR_SPID, F('A'), 3, A_Chase, 605, 0, 0},                 // 604
    {SPR_SPID, F('B'), 3, A_Chase, 606, 0, 0},                 // 605
    {SPR_SPID, F('B'), 3, A_Chase, 607, 0, 0},                 // 606
    {SPR_SPID, F('C'), 3, A_Metal, 608, 0, 0},                 // 607
    {SPR_SPID, F('C'), 3, A_Chase, 609, 0, 0},                 // 608
    {SPR_SPID, F('D'), 3, A_Chase, 610, 0, 0},                 // 609
    {SPR_SPID, F('D'), 3, A_Chase, 611, 0, 0},                 // 610
    {SPR_SPID, F('E'), 3, A_Metal, 612, 0, 0},                 // 611
    {SPR_SPID, F('E'), 3, A_Chase, 613, 0, 0},                 // 612
    {SPR_SPID, F('F'), 3, A_Chase, 614, 0, 0},                 // 613
    {SPR_SPID, F('F'), 3, A_Chase, 603, 0, 0},                 // 614
    {SPR_SPID, F('A') | BRIGHT, 20, A_FaceTarget, 616, 0, 0},  // 615
    {SPR_SPID, F('G') | BRIGHT, 4, A_SPosAttack, 617, 0, 0},   // 616
    {SPR_SPID, F('H') | BRIGHT, 4, A_SPosAttack, 618, 0, 0},   // 617
    {SPR_SPID, F('H') | BRIGHT, 1, A_SpidRefire, 616, 0, 0},   // 618
    {SPR_SPID, F('I'), 3, nullptr, 620, 0, 0},                 // 619
    {SPR_SPID, F('I'), 3, A_Pain, 603, 0, 0},                  // 620
    {SPR_SPID, F('J'), 20, A_Scream, 622, 0, 0},               // 621
    {SPR_SPID, F('K'), 10, A_Fall, 623, 0, 0},                 // 622
    {SPR_SPID, F('L'), 10, nullptr, 624, 0, 0},                // 623
    {SPR_SPID, F('M'), 10, nullptr, 625, 0, 0},                // 624
    {SPR_SPID, F('N'), 10, nullptr, 626, 0, 0},                // 625
    {SPR_SPID, F('O'), 10, nullptr, 627, 0, 0},                // 626
    {SPR_SPID, F('P'), 10, nullptr, 628, 0, 0},                // 627
    {SPR_SPID, F('Q'), 10, nullptr, 629, 0, 0},                // 628
    {SPR_SPID, F('R'), 10, nullptr, 630, 0, 0},                // 629
    {SPR_SPID, F('S'), 30, nullptr, 631, 0, 0},                // 630
    {SPR_SPID, F('S'), -1, A_BossDeath, 0, 0, 0},              // 631
    {SPR_BSPI, F('A'), 10, A_Look, 633, 0, 0},                 // 632
    {SPR_BSPI, F('B'), 10, A_Look, 632, 0, 0},                 // 633
    {SPR_BSPI, F('A'), 20, nullptr, 635, 0, 0},                // 634
    {SPR_BSPI, F('A'), 3, A_BabyMetal, 636, 0, 0},             // 635
    {SPR_BSPI, F('A'), 3, A_Chase, 637, 0, 0},                 // 636
    {SPR_BSPI, F('B'), 3, A_Chase, 638, 0, 0},                 // 637
    {SPR_BSPI, F('B'), 3, A_Chase, 639, 0, 0},                 // 638
    {SPR_BSPI, F('C'), 3, A_Chase, 640, 0, 0},                 // 639
    {SPR_BSPI, F('C'), 3, A_Chase, 641, 0, 0},                 // 640
    {SPR_BSPI, F('D'), 3, A_BabyMetal, 642, 0, 0},             // 641
    {SPR_BSPI, F('D'), 3, A_Chase, 643, 0, 0},                 // 642
    {SPR_BSPI, F('E'), 3, A_Chase, 644, 0, 0},                 // 643
    {SPR_BSPI, F('E'), 3, A_Chase, 645, 0, 0},                 // 644
    {SPR_BSPI, F('F'), 3, A_Chase, 646, 0, 0},                 // 645
    {SPR_BSPI, F('F'), 3, A_Chase, 635, 0, 0},                 // 646
    {SPR_BSPI, F('A') | BRIGHT, 20, A_FaceTarget, 648, 0, 0},  // 647
    {SPR_BSPI, F('G') | BRIGHT, 4, A_BspiAttack, 649, 0, 0},   // 648
    {SPR_BSPI, F('H') | BRIGHT, 4, nullptr, 650, 0, 0},        // 649
    {SPR_BSPI, F('H') | BRIGHT, 1, A_SpidRefire, 648, 0, 0},   // 650
    {SPR_BSPI, F('J'), 7, A_Scream, 652, 0, 0},                // 651
    {SPR_BSPI, F('K'), 7, A_Fall, 653, 0, 0},                  // 652
    {SPR_BSPI, F('L'), 7, nullptr, 654, 0, 0},                 // 653
    {SPR_BSPI, F('M'), 7, nullptr, 655, 0, 0},                 // 654
    {SPR_BSPI, F('N'), 7, nullptr, 656, 0, 0},                 // 655
    {SPR_BSPI, F('O'), 7, nullptr, 657, 0, 0},                 // 656
    {SPR_BSPI, F('P'), -1, A_BossDeath, 0, 0, 0},              // 657
    {SPR_BSPI, F('I'), 3, nullptr, 659, 0, 0},                 // 658
    {SPR_BSPI, F('I'), 3, A_Pain, 635, 0, 0},                  // 659
    {SPR_BSPI, F('P'), 5, nullptr, 661, 0, 0},                 // 660
    {SPR_BSPI, F('O'), 5, nullptr, 662, 0, 0},                 // 661
    {SPR_BSPI, F('N'), 5, nullptr, 663, 0, 0},                 // 662
    {SPR_BSPI, F('M'), 5, nullptr, 664, 0, 0},                 // 663
    {SPR_BSPI, F('L'), 5, nullptr, 665, 0, 0},                 // 664
    {SPR_BSPI, F('K'), 5, nullptr, 666, 0, 0},                 // 665
    {SPR_BSPI, F('J'), 5, nullptr, 635, 0, 0},                 // 666
    {SPR_APLS, F('A') | BRIGHT, 5, nullptr, 668, 0, 0},        // 667
    {SPR_APLS, F('B') | BRIGHT, 5, nullptr, 667, 0, 0},        // 668
    {SPR_APBX, F('A') | BRIGHT, 5, nullptr, 670, 0, 0},        // 669
    {SPR_APBX, F('B') | BRIGHT, 5, nullptr, 671, 0, 0},        // 670
    {SPR_APBX, F('C') | BRIGHT, 5, nullptr, 672, 0, 0},        // 671
    {SPR_APBX, F('D') | BRIGHT, 5, nullptr, 673, 0, 0},        // 672
    {SPR_APBX, F('E') | BRIGHT, 5, nullptr, 0, 0, 0},          // 673
    {SPR_CYBR, F('A'), 10, A_Look, 675, 0, 0},                 // 674
    {SPR_CYBR, F('B'), 10, A_Look, 674, 0, 0},                 // 675
    {SPR_CYBR, F('A'), 3, A_Hoof, 677, 0, 0},                  // 676
    {SPR_CYBR, F('A'), 3, A_Chase, 678, 0, 0},                 // 677
    {SPR_CYBR, F('B'), 3, A_Chase, 679, 0, 0},                 // 678
    {SPR_CYBR, F('B'), 3, A_Chase, 680, 0, 0},                 // 679
    {SPR_CYBR, F('C'), 3, A_Chase, 681, 0, 0},                 // 680
    {SPR_CYBR, F('C'), 3, A_Chase, 682, 0, 0},                 // 681
    {SPR_CYBR, F('D'), 3, A_Metal, 683, 0, 0},                 // 682
    {SPR_CYBR, F('D'), 3, A_Chase, 676, 0, 0},                 // 683
    {SPR_CYBR, F('E'), 6, A_FaceTarget, 685, 0, 0},            // 684
    {SPR_CYBR, F('F'), 12, A_CyberAttack, 686, 0, 0},          // 685
    {SPR_CYBR, F('E'), 12, A_FaceTarget, 687, 0, 0},           // 686
    {SPR_CYBR, F('F'), 12, A_CyberAttack, 688, 0, 0},          // 687
    {SPR_CYBR, F('E'), 12, A_FaceTarget, 689, 0, 0},           // 688
    {SPR_CYBR, F('F'), 12, A_CyberAttack, 676, 0, 0},          // 689
    {SPR_CYBR, F('H'), 10, nullptr, 691, 0, 0},                // 690
    {SPR_CYBR, F('I'), 10, A_Scream, 692, 0, 0},               // 691
    {SPR_CYBR, F('J'), 10, nullptr, 693, 0, 0},                // 692
    {SPR_CYBR, F('K'), 10, nullptr, 694, 0, 0},                // 693
    {SPR_CYBR, F('L'), 10, nullptr, 695, 0, 0},                // 694
    {SPR_CYBR, F('M'), 10, A_Fall, 696, 0, 0},                 // 695
    {SPR_CYBR, F('N'), 10, nullptr, 697, 0, 0},                // 696
    {SPR_CYBR, F('O'), 10, nullptr, 698, 0, 0},                // 697
    {SPR_CYBR, F('P'), 30, nullptr, 699, 0, 0},                // 698
    {SPR_CYBR, F('P'), -1, A_BossDeath, 0, 0, 0},              // 699
    {SPR_CYBR, F('G'), 10, A_Pain, 676, 0, 0},                 // 700
    {SPR_PAIN, F('A'), 10, A_Look, 701, 0, 0},                 // 701
    {SPR_PAIN, F('A'), 3, A_Chase, 703, 0, 0},                 // 702
    {SPR_PAIN, F('A'), 3, A_Chase, 704, 0, 0},                 // 703
    {SPR_PAIN, F('B'), 3, A_Chase, 705, 0, 0},                 // 704
    {SPR_PAIN, F('B'), 3, A_Chase, 706, 0, 0},                 // 705
    {SPR_PAIN, F('C'), 3, A_Chase, 707, 0, 0},                 // 706
    {SPR_PAIN, F('C'), 3, A_Chase, 702, 0, 0},                 // 707
    {SPR_PAIN, F('D'), 5, A_FaceTarget, 709, 0, 0},            // 708
    {SPR_PAIN, F('E'), 5, A_FaceTarget, 710, 0, 0},            // 709
    {SPR_PAIN, F('F') | BRIGHT, 5, A_FaceTarget, 711, 0, 0},   // 710
    {SPR_PAIN, F('F') | BRIGHT, 0, A_PainAttack, 702, 0, 0},   // 711
    {SPR_PAIN, F('G'), 6, nullptr, 713, 0, 0},                 // 712
    {SPR_PAIN, F('G'), 6, A_Pain, 702, 0, 0},                  // 713
    {SPR_PAIN, F('H') | BRIGHT, 8, nullptr, 715, 0, 0},        // 714
    {SPR_PAIN, F('I') | BRIGHT, 8, A_Scream, 716, 0, 0},       // 715
    {SPR_PAIN, F('J') | BRIGHT, 8, nullptr, 717, 0, 0},        // 716
    {SPR_PAIN, F('K') | BRIGHT, 8, nullptr, 718, 0, 0},        // 717
    {SPR_PAIN, F('L') | BRIGHT, 8, A_PainDie, 719, 0, 0},      // 718
    {SPR_PAIN, F('M') | BRIGHT, 8, nullptr, 0, 0, 0},          // 719
    {SPR_PAIN, F('M'), 8, nullptr, 721, 0, 0},                 // 720
    {SPR_PAIN, F('L'), 8, nullptr, 722, 0, 0},                 // 721
    {SPR_PAIN, F('K'), 8, nullptr, 723, 0, 0},                 // 722
    {SPR_PAIN, F('J'), 8, nullptr, 724, 0, 0},                 // 723
    {SPR_PAIN, F('I'), 8, nullptr, 725, 0, 0},                 // 724
    {SPR_PAIN, F('H'), 8, nullptr, 702, 0, 0},                 // 725
    {SPR_SSWV, F('A'), 10, A_Look, 727, 0, 0},                 // 726
    {SPR_SSWV, F('B'), 10, A_Look, 726, 0, 0},                 // 727
    {SPR_SSWV, F('A'), 3, A_Chase, 729, 0, 0},                 // 728
    {SPR_SSWV, F('A'), 3, A_Chase, 730, 0, 0},                 // 729
    {SPR_SSWV, F('B'), 3, A_Chase, 731, 0, 0},                 // 730
    {SPR_SSWV, F('B'), 3, A_Chase, 732, 0, 0},                 // 731
    {SPR_SSWV, F('C'), 3, A_Chase, 733, 0, 0},                 // 732
    {SPR_SSWV, F('C'), 3, A_Chase, 734, 0, 0},                 // 733
    {SPR_SSWV, F('D'), 3, A_Chase, 735, 0, 0},                 // 734
    {SPR_SSWV, F('D'), 3, A_Chase, 728, 0, 0},                 // 735
    {SPR_SSWV, F('E'), 10, A_FaceTarget, 737, 0, 0},           // 736
    {SPR_SSWV, F('F'), 10, A_FaceTarget, 738, 0, 0},           // 737
    {SPR_SSWV, F('G') | BRIGHT, 4, A_CPosAttack, 739, 0, 0},   // 738
    {SPR_SSWV, F('F'), 6, A_FaceTarget, 740, 0, 0},            // 739
    {SPR_SSWV, F('G') | BRIGHT, 4, A_CPosAttack, 741, 0, 0},   // 740
    {SPR_SSWV, F('F'), 1, A_CPosRefire, 737, 0, 0},            // 741
    {SPR_SSWV, F('H'), 3, nullptr, 743, 0, 0},                 // 742
    {SPR_SSWV, F('H'), 3, A_Pain, 728, 0, 0},                  // 743
    {SPR_SSWV, F('I'), 5, nullptr, 745, 0, 0},                 // 744
    {SPR_SSWV, F('J'), 5, A_Scream, 746, 0, 0},                // 745
    {SPR_SSWV, F('K'), 5, A_Fall, 747, 0, 0},                  // 746
    {SPR_SSWV, F('L'), 5, nullptr, 748, 0, 0},                 // 747
    {SPR_SSWV, F('M'), -1, nullptr, 0, 0, 0},                  // 748
    {SPR_SSWV, F('N'), 5, nullptr, 750, 0, 0},                 // 749
    {SPR_SSWV, F('O'), 5, A_XScream, 751, 0, 0},               // 750
    {SPR_SSWV, F('P'), 5, A_Fall, 752, 0, 0},                  // 751
    {SPR_SSWV, F('Q'), 5, nullptr, 753, 0, 0},                 // 752
    {SPR_SSWV, F('R'), 5, nullptr, 754, 0, 0},                 // 753
    {SPR_SSWV, F('S'), 5, nullptr, 755, 0, 0},                 // 754
    {SPR_SSWV, F('T'), 5, nullptr, 756, 0, 0},                 // 755
    {SPR_SSWV, F('U'), 5, nullptr, 757, 0, 0},                 // 756
    {SPR_SSWV, F('V'), -1, nullptr, 0, 0, 0},                  // 757
    {SPR_SSWV, F('M'), 5, nullptr, 759, 0, 0},                 // 758
    {SPR_SSWV, F('L'), 5, nullptr, 760, 0, 0},                 // 759
    {SPR_SSWV, F('K'), 5, nullptr, 761, 0, 0},                 // 760
    {SPR_SSWV, F('J'), 5, nullptr, 762, 0, 0},                 // 761
    {SPR_SSWV, F('I'), 5, nullptr, 728, 0, 0},                 // 762
    {SPR_KOBL, F('A'), 10, A_Look, 764, 0, 0},                 // 763
    {SPR_KOBL, F('B'), 10, A_Look, 763, 0, 0},                 // 764
    {SPR_KOBL, F('A'), 4, A_Chase, 766, 0, 0},                 // 765
    {SPR_KOBL, F('A'), 4, A_Chase, 767, 0, 0},                 // 766
    {SPR_KOBL, F('B'), 4, A_Chase, 768, 0, 0},                 // 767
    {SPR_KOBL, F('B'), 4, A_Chase, 769, 0, 0},                 // 768
    {SPR_KOBL, F('C'), 4, A_Chase, 770, 0, 0},                 // 769
    {SPR_KOBL, F('C'), 4, A_Chase, 765, 0, 0},                 // 770
    {SPR_KOBL, F('D'), 4, nullptr, 772, 0, 0},                 // 771
    {SPR_KOBL, F('D'), 4, A_Pain, 765, 0, 0},                  // 772
    {SPR_KOBL, F('E'), 6, nullptr, 774, 0, 0},                 // 773
    {SPR_KOBL, F('F'), 6, A_Scream, 775, 0, 0},                // 774
    {SPR_KOBL, F('G'), 6, nullptr, 776, 0, 0},                 // 775
    {SPR_KOBL, F('H'), 6, A_KoblDie, 777, 0, 0},               // 776
    {SPR_KOBL, F('I'), -1, nullptr, 0, 0, 0},                  // 777
    {SPR_BBRN, F('A'), -1, nullptr, 778, 0, 0},                // 778
    {SPR_BBRN, F('B'), 36, A_BrainPain, 778, 0, 0},            // 779
    {SPR_BBRN, F('A'), 100, A_BrainScream, 781, 0, 0},         // 780
    {SPR_BBRN, F('A'), 10, nullptr, 782, 0, 0},                // 781
    {SPR_BBRN, F('A'), 10, nullptr, 783, 0, 0},                // 782
    {SPR_BBRN, F('A'), -1, A_BrainDie, 0, 0, 0},               // 783
    {SPR_SSWV, F('A'), 10, A_Look, 784, 0, 0},                 // 784
    {SPR_SSWV, F('A'), 181, A_BrainAwake, 786, 0, 0},          // 785
    {SPR_SSWV, F('A'), 150, A_BrainSpit, 786, 0, 0},           // 786
    {SPR_BOSF, F('A') | BRIGHT, 3, A_SpawnSound, 788, 0, 0},   // 787
    {SPR_BOSF, F('B') | BRIGHT, 3, A_SpawnFly, 789, 0, 0},     // 788
    {SPR_BOSF, F('C') | BRIGHT, 3, A_SpawnFly, 790, 0, 0},     // 789
    {SPR_BOSF, F('D') | BRIGHT, 3, A_SpawnFly, 788, 0, 0},     // 790
    {SPR_FIRE, F('A') | BRIGHT, 4, nullptr, 792, 0, 0},        // 791
    {SPR_FIRE, F('B') | BRIGHT, 4, nullptr, 793, 0, 0},        // 792
    {SPR_FIRE, F('C') | BRIGHT, 4, nullptr, 794, 0, 0},        // 793
    {SPR_FIRE, F('D') | BRIGHT, 4, nullptr, 795, 0, 0},        // 794
    {SPR_FIRE, F('E') | BRIGHT, 4, nullptr, 796, 0, 0},        // 795
    {SPR_FIRE, F('F') | BRIGHT, 4, nullptr, 797, 0, 0},        // 796
    {SPR_FIRE, F('G') | BRIGHT, 4, nullptr, 798, 0, 0},        // 797
    {SPR_FIRE, F('H') | BRIGHT, 4, nullptr, 0, 0, 0},          // 798
    {SPR_MISL, F('B') | BRIGHT, 10, nullptr, 800, 0, 0},       // 799
    {SPR_MISL, F('C') | BRIGHT, 10, nullptr, 801, 0, 0},       // 800
    {SPR_MISL, F('D') | BRIGHT, 10, A_BrainExplode, 0, 0, 0},  // 801
    {SPR_ARM1, F('A'), 6, nullptr, 803, 0, 0},                 // 802
    {SPR_ARM1, F('B') | BRIGHT, 7, nullptr, 802, 0, 0},        // 803
    {SPR_ARM2, F('A'), 6, nullptr, 805, 0, 0},                 // 804
    {SPR_ARM2, F('B') | BRIGHT, 7, nullptr, 804, 0, 0},        // 805
    {SPR_BAR1, F('A'), 6, nullptr, 807, 0, 0},                 // 806
    {SPR_BAR1, F('B'), 6, nullptr, 806, 0, 0},                 // 807
    {SPR_BEXP, F('A') | BRIGHT, 5, nullptr, 809, 0, 0},        // 808
    {SPR_BEXP, F('B') | BRIGHT, 5, A_Scream, 810, 0, 0},       // 809
    {SPR_BEXP, F('C') | BRIGHT, 5, nullptr, 811, 0, 0},        // 810
    {SPR_BEXP, F('D') | BRIGHT, 10, A_Explode, 812, 0, 0},     // 811
    {SPR_BEXP, F('E') | BRIGHT, 10, nullptr, 0, 0, 0},         // 812
    {SPR_FCAN, F('A') | BRIGHT, 4, nullptr, 814, 0, 0},        // 813
    {SPR_FCAN, F('B') | BRIGHT, 4, nullptr, 815, 0, 0},        // 814
    {SPR_FCAN, F('C') | BRIGHT, 4, nullptr, 813, 0, 0},        // 815
    {SPR_BON1, F('A'), 6, nullptr, 817, 0, 0},                 // 816
    {SPR_BON1, F('B'), 6, nullptr, 818, 0, 0},                 // 817
    {SPR_BON1, F('C'), 6, nullptr, 819, 0, 0},                 // 818
    {SPR_BON1, F('D'), 6, nullptr, 820, 0, 0},                 // 819
    {SPR_BON1, F('C'), 6, nullptr, 821, 0, 0},                 // 820
    {SPR_BON1, F('B'), 6, nullptr, 816, 0, 0},                 // 821
    {SPR_BON2, F('A'), 6, nullptr, 823, 0, 0},                 // 822
    {SPR_BON2, F('B'), 6, nullptr, 824, 0, 0},                 // 823
    {SPR_BON2, F('C'), 6, nullptr, 825, 0, 0},                 // 824
    {SPR_BON2, F('D'), 6, nullptr, 826, 0, 0},                 // 825
    {SPR_BON2, F('C'), 6, nullptr, 827, 0, 0},                 // 826
    {SPR_BON2, F('B'), 6, nullptr, 822, 0, 0},                 // 827
    {SPR_BKEY, F('A'), 10, nullptr, 829, 0, 0},                // 828
    {SPR_BKEY, F('B') | BRIGHT, 10, nullptr, 828, 0, 0},       // 829
    {SPR_RKEY, F('A'), 10, nullptr, 831, 0, 0},                // 830
    {SPR_RKEY, F('B') | BRIGHT, 10, nullptr, 830, 0, 0},       // 831
    {SPR_YKEY, F('A'), 10, nullptr, 833, 0, 0},                // 832
    {SPR_YKEY, F('B') | BRIGHT, 10, nullptr, 832, 0, 0},       // 833
    {SPR_BSKU, F('A'), 10, nullptr, 835, 0, 0},                // 834
    {SPR_BSKU, F('B') | BRIGHT, 10, nullptr, 834, 0, 0},       // 835
    {SPR_RSKU, F('A'), 10, nullptr, 837, 0, 0},                // 836
    {SPR_RSKU, F('B') | BRIGHT, 10, nullptr, 836, 0, 0},       // 837
    {SPR_YSKU, F('A'), 10, nullptr, 839, 0, 0},                // 838
    {SPR_YSKU, F('B') | BRIGHT, 10, nullptr, 838, 0, 0},       // 839
    {SPR_STIM, F('A'), -1, nullptr, 0, 0, 0},                  // 840
    {SPR_MEDI, F('A'), -1, nullptr, 0, 0, 0},                  // 841
    {SPR_SOUL, F('A') | BRIGHT, 6, nullptr, 843, 0, 0},        // 842
    {SPR_SOUL, F('B') | BRIGHT, 6, nullptr, 844, 0, 0},        // 843
    {SPR_SOUL, F('C') | BRIGHT, 6, nullptr, 845, 0, 0},        // 844
    {SPR_SOUL, F('D') | BRIGHT, 6, nullptr, 846, 0, 0},        // 845
    {SPR_SOUL, F('C') | BRIGHT, 6, nullptr, 847, 0, 0},        // 846
    {SPR_SOUL, F('B') | BRIGHT, 6, nullptr, 842, 0, 0},        // 847
    {SPR_PINV, F('A') | BRIGHT, 6, nullptr, 849, 0, 0},        // 848
    {SPR_PINV, F('B') | BRIGHT, 6, nullptr, 850, 0, 0},        // 849
    {SPR_PINV, F('C') | BRIGHT, 6, nullptr, 851, 0, 0},        // 850
    {SPR_PINV, F('D') | BRIGHT, 6, nullptr, 848, 0, 0},        // 851
    {SPR_PSTR, F('A') | BRIGHT, -1, nullptr, 0, 0, 0},         // 852
    {SPR_PINS, F('A') | BRIGHT, 6, nullptr, 854, 0, 0},        // 853
    {SPR_PINS, F('B') | BRIGHT, 6, nullptr, 855, 0, 0},        // 854
    {SPR_PINS, F('C') | BRIGHT, 6, nullptr, 856, 0, 0},        // 855
    {SPR_PINS, F('D') | BRIGHT, 6, nullptr, 853, 0, 0},        // 856
    {SPR_MEGA, F('A') | BRIGHT, 6, nullptr, 858, 0, 0},        // 857
    {SPR_MEGA, F('B') | BRIGHT, 6, nullptr, 859, 0, 0},        // 858
    {SPR_MEGA, F('C') | BRIGHT, 6, nullptr, 860, 0, 0},        // 859
    {SPR_MEGA, F('D') | BRIGHT, 6, nullptr, 857, 0, 0},        // 860
    {SPR_SUIT, F('A') | BRIGHT, -1, nullptr, 0, 0, 0},         // 861
    {SPR_PMAP, F('A') | BRIGHT, 6, nullptr, 863, 0, 0},        // 862
    {SPR_PMAP, F('B') | BRIGHT, 6, nullptr, 864, 0, 0},        // 863
    {SPR_PMAP, F('C') | BRIGHT, 6, nullptr, 865, 0, 0},        // 864
    {SPR_PMAP, F('D') | BRIGHT, 6, nullptr, 866, 0, 0},        // 865
    {SPR_PMAP, F('C') | BRIGHT, 6, nullptr, 867, 0, 0},        // 866
    {SPR_PMAP, F('B') | BRIGHT, 6, nullptr, 862, 0, 0},        // 867
    {SPR_PVIS, F('A') | BRIGHT, 6, nullptr, 869, 0, 0},        // 868
    {SPR_PVIS, F('B'), 6, nullptr, 868, 0, 0},                 // 869
    {SPR_CLIP, F('A'), -1, nullptr, 0, 0, 0},                  // 870
    {SPR_AMMO, F('A'), -1, nullptr, 0, 0, 0},                  // 871
    {SPR_ROCK, F('A'), -1, nullptr, 0, 0, 0},                  // 872
    {SPR_BROK, F('A'), -1, nullptr, 0, 0, 0},                  // 873
    {SPR_CELL, F('A'), -1, nullptr, 0, 0, 0},                  // 874
    {SPR_CELP, F('A'), -1, nullptr, 0, 0, 0},                  // 875
    {SPR_SHEL, F('A'), -1, nullptr, 0, 0, 0},                  // 876
    {SPR_SBOX, F('A'), -1, nullptr, 0, 0, 0},                  // 877
    {SPR_BPAK, F('A'), -1, nullptr, 0, 0, 0},                  // 878
    {SPR_QVUG, F('A'), -1, nullptr, 0, 0, 0},                  // 879
    {SPR_MGUN, F('A'), -1, nullptr, 0, 0, 0},                  // 880
    {SPR_CSAW, F('A'), -1, nullptr, 0, 0, 0},                  // 881
    {SPR_LAUN, F('A'), -1, nullptr, 0, 0, 0},                  // 882
    {SPR_PLAS, F('A'), -1, nullptr, 0, 0, 0},                  // 883
    {SPR_SHOT, F('A'), -1, nullptr, 0, 0, 0},                  // 884
    {SPR_SGN2, F('A'), -1, nullptr, 0, 0, 0},                  // 885
    {SPR_COLU, F('A') | BRIGHT, -1, nullptr, 0, 0, 0},         // 886
    {SPR_PLAY, F('N'), -1, nullptr, 0, 0, 0},                  // 887
    {SPR_PLAY, F('W'), -1, nullptr, 0, 0, 0},                  // 888
    {SPR_GOR1, F('A'), 10, nullptr, 890, 0, 0},                // 889
    {SPR_GOR1, F('B'), 15, nullptr, 891, 0, 0},                // 890
    {SPR_GOR1, F('C'), 8, nullptr, 892, 0, 0},                 // 891
    {SPR_GOR1, F('B'), 6, nullptr, 889, 0, 0},                 // 892
    {SPR_POL2, F('A'), -1, nullptr, 0, 0, 0},                  // 893
    {SPR_POL5, F('A'), -1, nullptr, 0, 0, 0},                  // 894
    {SPR_POL4, F('A'), -1, nullptr, 0, 0, 0},                  // 895
    {SPR_POL3, F('A') | BRIGHT, 6, nullptr, 897, 0, 0},        // 896
    {SPR_POL3, F('B') | BRIGHT, 6, nullptr, 896, 0, 0},        // 897
    {SPR_POL1, F('A'), -1, nullptr, 0, 0, 0},                  // 898
    {SPR_POL6, F('A'), 8, nullptr, 900, 0, 0},                 // 899
    {SPR_POL6, F('B'), 8, nullptr, 899, 0, 0},                 // 900
    {SPR_GOR2, F('A'), -1, nullptr, 0, 0, 0},                  // 901
    {SPR_GOR3, F('A'), -1, nullptr, 0, 0, 0},                  // 902
    {SPR_GOR4, F('A'), -1, nullptr, 0, 0, 0},                  // 903
    {SPR_GOR5, F('A'), -1, nullptr, 0, 0, 0},                  // 904
    {SPR_SMIT, F('A'), -1, nullptr, 0, 0, 0},                  // 905
    {SPR_COL1, F('A'), -1, nullptr, 0, 0, 0},                  // 906
    {SPR_COL2, F('A'), -1, nullptr, 0, 0, 0},                  // 907
    {SPR_COL3, F('A'), -1, nullptr, 0, 0, 0},                  // 908
    {SPR_COL4, F('A'), 14, nullptr, 910, 0, 0},                // 909
    {SPR_COL4, F('B'), 14, nullptr, 909, 0, 0},                // 910
    {SPR_CAND, F('A') | BRIGHT, -1, nullptr, 0, 0, 0},         // 911
    {SPR_CBRA, F('A') | BRIGHT, -1, nullptr, 0, 0, 0},         // 912
    {SPR_COL6, F('A'), -1, nullptr, 0, 0, 0},                  // 913
    {SPR_TRE1, F('A'), -1, nullptr, 0, 0, 0},                  // 914
    {SPR_TRE2, F('A'), -1, nullptr, 0, 0, 0},                  // 915
    {SPR_ELEC, F('A'), -1, nullptr, 0, 0, 0},                  // 916
    {SPR_CEYE, F('A') | BRIGHT, 6, nullptr, 918, 0, 0},        // 917
    {SPR_CEYE, F('B') | BRIGHT, 6, nullptr, 919, 0, 0},        // 918
    {SPR_CEYE, F('C') | BRIGHT, 6, nullptr, 920, 0, 0},        // 919
    {SPR_CEYE, F('B') | BRIGHT, 6, nullptr, 917, 0, 0},        // 920
    {SPR_FSKU, F('A') | BRIGHT, 6, nullptr, 922, 0, 0},        // 921
    {SPR_FSKU, F('B') | BRIGHT, 6, nullptr, 923, 0, 0},        // 922
    {SPR_FSKU, F('C') | BRIGHT, 6, nullptr, 921, 0, 0},        // 923
    {SPR_COL5, F('A'), 14, nullptr, 925, 0, 0},                // 924
    {SPR_COL5, F('B'), 14, nullptr, 924, 0, 0},                // 925
    {SPR_TBLU, F('A') | BRIGHT, 4, nullptr, 927, 0, 0},        // 926
    {SPR_TBLU, F('B') | BRIGHT, 4, nullptr, 928, 0, 0},        // 927
    {SPR_TBLU, F('C') | BRIGHT, 4, nullptr, 929, 0, 0},        // 928
    {SPR_TBLU, F('D') | BRIGHT, 4, nullptr, 926, 0, 0},        // 929
    {SPR_TGRN, F('A') | BRIGHT, 4, nullptr, 931, 0, 0},        // 930
    {SPR_TGRN, F('B') | BRIGHT, 4, nullptr, 932, 0, 0},        // 931
    {SPR_TGRN, F('C') | BRIGHT, 4, nullptr, 933, 0, 0},        // 932
    {SPR_TGRN, F('D') | BRIGHT, 4, nullptr, 930, 0, 0},        // 933
    {SPR_TRED, F('A') | BRIGHT, 4, nullptr, 935, 0, 0},        // 934
    {SPR_TRED, F('B') | BRIGHT, 4, nullptr, 936, 0, 0},        // 935
    {SPR_TRED, F('C') | BRIGHT, 4, nullptr, 937, 0, 0},        // 936
    {SPR_TRED, F('D') | BRIGHT, 4, nullptr, 934, 0, 0},        // 937
    {SPR_SMBT, F('A') | BRIGHT, 4, nullptr, 939, 0, 0},        // 938
    {SPR_SMBT, F('B') | BRIGHT, 4, nullptr, 940, 0, 0},        // 939
    {SPR_SMBT, F('C') | BRIGHT, 4, nullptr, 941, 0, 0},        // 940
    {SPR_SMBT, F('D') | BRIGHT, 4, nullptr, 938, 0, 0},        // 941
    {SPR_SMGT, F('A') | BRIGHT, 4, nullptr, 943, 0, 0},        // 942
    {SPR_SMGT, F('B') | BRIGHT, 4, nullptr, 944, 0, 0},        // 943
    {SPR_SMGT, F('C') | BRIGHT, 4, nullptr, 945, 0, 0},        // 944
    {SPR_SMGT, F('D') | BRIGHT, 4, nullptr, 942, 0, 0},        // 945
    {SPR_SMRT, F('A') | BRIGHT, 4, nullptr, 947, 0, 0},        // 946
    {SPR_SMRT, F('B') | BRIGHT, 4, nullptr, 948, 0, 0},        // 947
    {SPR_SMRT, F('C') | BRIGHT, 4, nullptr, 949, 0, 0},        // 948
    {SPR_SMRT, F('D') | BRIGHT, 4, nullptr, 946, 0, 0},        // 949
    {SPR_HDB1, F('A'), -1, nullptr, 0, 0, 0},                  // 950
    {SPR_HDB2, F('A'), -1, nullptr, 0, 0, 0},                  // 951
    {SPR_HDB3, F('A'), -1, nullptr, 0, 0, 0},                  // 952
    {SPR_HDB4, F('A'), -1, nullptr, 0, 0, 0},                  // 953
    {SPR_HDB5, F('A'), -1, nullptr, 0, 0, 0},                  // 954
    {SPR_HDB6, F('A'), -1, nullptr, 0, 0, 0},                  // 955
    {SPR_POB1, F('A'), -1, nullptr, 0, 0, 0},                  // 956
    {SPR_POB2, F('A'), -1, nullptr, 0, 0, 0},                  // 957
    {SPR_BRS1, F('A'), -1, nullptr, 0, 0, 0},                  // 958
    {SPR_TLMP, F('A') | BRIGHT, 4, nullptr, 960, 0, 0},        // 959
    {SPR_TLMP, F('B') | BRIGHT, 4, nullptr, 961, 0, 0},        // 960
    {SPR_TLMP, F('C') | BRIGHT, 4, nullptr, 962, 0, 0},        // 961
    {SPR_TLMP, F('D') | BRIGHT, 4, nullptr, 959, 0, 0},        // 962
    {SPR_TLP2, F('A') | BRIGHT, 4, nullptr, 964, 0, 0},        // 963
    {SPR_TLP2, F('B') | BRIGHT, 4, nullptr, 965, 0, 0},        // 964
    {SPR_TLP2, F('C') | BRIGHT, 4, nullptr, 966, 0, 0},        // 965
    {SPR_TLP2, F('D') | BRIGHT, 4, nullptr, 963, 0, 0},        // 966
};

// editor number, spawn, health, see, see sound, reaction, attack sound, pain, pain chance, pain sound,
// melee, missile, death, extreme death, death sound, speed, radius, height, mass, damage, active sound,
// flags, raise
const mobjkind_t mobjinfo[NUMMOBJTYPES] = {
    // 0 PLAYER: plpain pldeth
    {-1, 149, 100,           150,           0,   0, 0, 156,       255, 25, 0, 154, 158, 165,
     57, 0,   16 * FRACUNIT, 56 * FRACUNIT, 100, 0, 0, 0x2000C06, 0},
    // 1 ZOMBIEMAN: posit1 pistol popain podth1 posact
    {3004,          174,           20,  176, 36, 8,        1,  187, 200, 27, 0, 184, 189, 194, 59, 8,
     20 * FRACUNIT, 56 * FRACUNIT, 100, 0,   75, 0x400006, 203},
    // 2 SHOTGUNTROOPER: posit2 popain podth2 posact
    {9,   207, 30, 209,      37, 8, 0, 220, 170, 27, 0, 217, 222, 227, 60, 8, 20 * FRACUNIT, 56 * FRACUNIT,
     100, 0,   75, 0x400006, 236},
    // 3 RAISER: vilsit vipain vildth vilact
    {64, 241, 700,           243,           48,  8, 0,  269,      10, 28, 0, 255, 271, 0,
     71, 15,  20 * FRACUNIT, 56 * FRACUNIT, 500, 0, 80, 0x400006, 0},
    // 4 RAISERFIRE
    {-1, 281, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x210, 0},
    // 5 BONEWALKER: skesit popain skedth skeact
    {66, 321, 300, 323,           106,           8,   0, 343, 100,      27, 335, 339, 345,
     0,  74,  10,  20 * FRACUNIT, 56 * FRACUNIT, 500, 0, 105, 0x400006, 351},
    // 6 BONEMISSILE: skeatk barexp
    {-1,           316, 1000, 0, 107,     8, 0, 0, 0, 0, 0, 0, 318, 0, 82, 10 * FRACUNIT, 11 * FRACUNIT,
     8 * FRACUNIT, 100, 10,   0, 0x10610, 0},
    // 7 BONESMOKE
    {-1, 311, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x210, 0},
    // 8 BLOATER: mansit mnpain mandth posact
    {67,  362, 600,           364,           49,   8, 0,  386,      80, 29, 0, 376, 388, 0,
     100, 8,   48 * FRACUNIT, 64 * FRACUNIT, 1000, 0, 75, 0x400006, 398},
    // 9 BLOATERSHOT: firsht firxpl
    {-1,           357,          1000, 0, 16, 8,       0, 0, 0, 0, 0, 0, 359, 0, 17, 20 * FRACUNIT,
     6 * FRACUNIT, 8 * FRACUNIT, 100,  8, 0,  0x10610, 0},
    // 10 HEAVYGUNNER: posit2 popain podth2 posact
    {65,  406, 70, 408,      37, 8, 0, 420, 170, 27, 0, 416, 422, 429, 60, 8, 20 * FRACUNIT, 56 * FRACUNIT,
     100, 0,   75, 0x400006, 435},
    // 11 IMP: bgsit1 popain bgdth1 bgact
    {3001,          442,           60,  444, 39, 8,        0,  455, 200, 27, 452, 452, 457, 462, 62, 8,
     20 * FRACUNIT, 56 * FRACUNIT, 100, 0,   76, 0x400006, 470},
    // 12 DEMON: sgtsit sgtatk dmpain sgtdth dmact
    {3002, 475, 150,           477,           41,  8, 52, 488,      180, 26, 485, 0, 490, 0,
     64,   10,  30 * FRACUNIT, 56 * FRACUNIT, 400, 0, 77, 0x400006, 496},
    // 13 SPECTRE: sgtsit sgtatk dmpain sgtdth dmact
    {58, 475, 150,           477,           41,  8, 52, 488,      180, 26, 485, 0, 490, 0,
     64, 10,  30 * FRACUNIT, 56 * FRACUNIT, 400, 0, 77, 0x440006, 496},
    // 14 FLOATER: cacsit dmpain cacdth dmact
    {3005, 502, 400,           503,           42,  8, 0,  513,      128, 26, 0, 504, 507, 0,
     65,   8,   31 * FRACUNIT, 56 * FRACUNIT, 400, 0, 77, 0x404206, 516},
    // 15 BARON: brssit dmpain brsdth dmact
    {3003, 527, 1000,          529,           43,   8, 0,  540,      50, 26, 537, 537, 542, 0,
     67,   8,   24 * FRACUNIT, 64 * FRACUNIT, 1000, 0, 77, 0x400006, 549},
    // 16 BARONMISSILE: firsht firxpl
    {-1,           522,          1000, 0, 16, 8,       0, 0, 0, 0, 0, 0, 524, 0, 17, 15 * FRACUNIT,
     6 * FRACUNIT, 8 * FRACUNIT, 100,  8, 0,  0x10610, 0},
    // 17 KNIGHT: kntsit dmpain kntdth dmact
    {69, 556, 500,           558,           47,   8, 0,  569,      50, 26, 566, 566, 571, 0,
     72, 8,   24 * FRACUNIT, 64 * FRACUNIT, 1000, 0, 77, 0x400006, 578},
    // 18 SKULL: sklatk dmpain firxpl dmact
    {3006, 585, 100,           587,           0,  8, 51, 593,    256, 26, 0, 589, 595, 0,
     17,   8,   16 * FRACUNIT, 56 * FRACUNIT, 50, 3, 77, 0x4206, 0},
    // 19 SPIDERBOSS: spisit shotgn dmpain spidth dmact
    {7,    601, 3000, 603,      45, 8, 2, 619, 40, 26, 0, 615, 621, 0, 69, 12, 128 * FRACUNIT, 100 * FRACUNIT,
     1000, 0,   77,   0x400006, 0},
    // 20 ARACHNID: bspsit dmpain bspdth bspact
    {68, 632, 500,           634,           46,  8, 0,  658,      128, 26, 0, 647, 651, 0,
     70, 12,  64 * FRACUNIT, 64 * FRACUNIT, 600, 0, 78, 0x400006, 660},
    // 21 COLOSSUS: cybsit dmpain cybdth dmact
    {16, 674,           4000,           676,  44, 8,  0,        700, 20, 26, 0, 684, 690, 0, 68,
     16, 40 * FRACUNIT, 110 * FRACUNIT, 1000, 0,  77, 0x400006, 0},
    // 22 SPAWNERORB: pesit pepain pedth dmact
    {71, 701, 400,           702,           50,  8, 0,  712,      128, 30, 0, 708, 714, 0,
     73, 8,   31 * FRACUNIT, 56 * FRACUNIT, 400, 0, 77, 0x404206, 720},
    // 23 SOLDIER: sssit popain ssdth posact
    {84,  726, 50, 728,           101,           8,   0, 742, 170,      27, 0, 736, 744,
     749, 102, 8,  20 * FRACUNIT, 56 * FRACUNIT, 100, 0, 75,  0x400006, 758},
    // 24 KOBL: koblpn kobldt
    {72,  763, 100,           765,           0,        8, 0, 771,      256, 103, 0, 0, 773, 0,
     104, 0,   16 * FRACUNIT, 72 * FRACUNIT, 10000000, 0, 0, 0x400006, 0},
    // 25 BRAIN
    {88, 778, 250, 0, 0, 8, 0, 779, 255, 0, 0, 0, 780, 0, 0, 0, 16 * FRACUNIT, 16 * FRACUNIT, 10000000, 0, 0, 0x6, 0},
    // 26 BRAINSPITTER
    {89, 784, 1000, 785, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 32 * FRACUNIT, 100, 0, 0, 0x18, 0},
    // 27 BRAINSPOT
    {87, 461, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 32 * FRACUNIT, 100, 0, 0, 0x218, 0},
    // 28 SPAWNCUBE: bospit
    {-1,           787,           1000, 0, 94, 8,       0, 0, 0, 0, 0, 0, 0, 0, 0, 10 * FRACUNIT,
     6 * FRACUNIT, 32 * FRACUNIT, 100,  0, 0,  0x11210, 0},
    // 29 SPAWNFIRE
    {-1, 791, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x210, 0},
    // 30 BARREL: barexp
    {2035, 806, 20, 0, 0, 8, 0, 0, 0, 0, 0, 0, 808, 0, 82, 0, 10 * FRACUNIT, 42 * FRACUNIT, 100, 0, 0, 0x80006, 0},
    // 31 IMPBALL: firsht firxpl
    {-1,           97,           1000, 0, 16, 8,       0, 0, 0, 0, 0, 0, 99, 0, 17, 10 * FRACUNIT,
     6 * FRACUNIT, 8 * FRACUNIT, 100,  3, 0,  0x10610, 0},
    // 32 FLOATERBALL: firsht firxpl
    {-1,           102,          1000, 0, 16, 8,       0, 0, 0, 0, 0, 0, 104, 0, 17, 10 * FRACUNIT,
     6 * FRACUNIT, 8 * FRACUNIT, 100,  5, 0,  0x10610, 0},
    // 33 ROCKET: rlaunc barexp
    {-1,           114, 1000, 0, 14,      8, 0, 0, 0, 0, 0, 0, 115, 0, 82, 20 * FRACUNIT, 11 * FRACUNIT,
     8 * FRACUNIT, 100, 20,   0, 0x10610, 0},
    // 34 PLASMA: plasma firxpl
    {-1,           107, 1000, 0, 8,       8, 0, 0, 0, 0, 0, 0, 109, 0, 17, 25 * FRACUNIT, 13 * FRACUNIT,
     8 * FRACUNIT, 100, 5,    0, 0x10610, 0},
    // 35 QVZSHOT: rxplod
    {-1,           118, 1000, 0, 0,       8, 0, 0, 0, 0, 0, 0, 120, 0, 15, 25 * FRACUNIT, 13 * FRACUNIT,
     8 * FRACUNIT, 100, 100,  0, 0x10610, 0},
    // 36 ARACHNIDPLASMA: plasma firxpl
    {-1,           667, 1000, 0, 8,       8, 0, 0, 0, 0, 0, 0, 669, 0, 17, 25 * FRACUNIT, 13 * FRACUNIT,
     8 * FRACUNIT, 100, 5,    0, 0x10610, 0},
    // 37 PUFF
    {-1, 93, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x210, 0},
    // 38 BLOOD
    {-1, 90, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x10, 0},
    // 39 TELEFOG
    {-1, 130, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x210, 0},
    // 40 ITEMFOG
    {-1, 142, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x210, 0},
    // 41 TELEPORTSPOT
    {14, 461, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x218, 0},
    // 42 QVZFLASH
    {-1, 126, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x210, 0},
    // 43 ARMOR
    {2018, 802, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x1, 0},
    // 44 MEGAARMOR
    {2019, 804, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x1, 0},
    // 45 HEALTHBONUS
    {2014, 816, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x800001, 0},
    // 46 ARMORBONUS
    {2015, 822, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x800001, 0},
    // 47 BLUECARD
    {5, 828, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2000001, 0},
    // 48 REDCARD
    {13, 830, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2000001, 0},
    // 49 YELLOWCARD
    {6, 832, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2000001, 0},
    // 50 YELLOWSKULL
    {39, 838, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2000001, 0},
    // 51 REDSKULL
    {38, 836, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2000001, 0},
    // 52 BLUESKULL
    {40, 834, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2000001, 0},
    // 53 STIMPACK
    {2011, 840, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x1, 0},
    // 54 MEDIKIT
    {2012, 841, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x1, 0},
    // 55 SUPERCHARGE
    {2013, 842, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x800001, 0},
    // 56 INVULNERABILITY
    {2022, 848, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x800001, 0},
    // 57 BERSERK
    {2023, 852, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x800001, 0},
    // 58 INVISIBILITY
    {2024, 853, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x800001, 0},
    // 59 RADSUIT
    {2025, 861, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x1, 0},
    // 60 COMPUTERMAP
    {2026, 862, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x800001, 0},
    // 61 LIGHTVISOR
    {2045, 868, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x800001, 0},
    // 62 MEGASPHERE
    {83, 857, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x800001, 0},
    // 63 CLIP
    {2007, 870, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x1, 0},
    // 64 BULLETBOX
    {2048, 871, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x1, 0},
    // 65 ROCKETAMMO
    {2010, 872, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x1, 0},
    // 66 ROCKETBOX
    {2046, 873, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x1, 0},
    // 67 CELL
    {2047, 874, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x1, 0},
    // 68 CELLPACK
    {17, 875, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x1, 0},
    // 69 SHELLS
    {2008, 876, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x1, 0},
    // 70 SHELLBOX
    {2049, 877, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x1, 0},
    // 71 BACKPACK
    {8, 878, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x1, 0},
    // 72 QVZGUN
    {2006, 879, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x1, 0},
    // 73 CHAINGUN
    {2002, 880, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x1, 0},
    // 74 CHAINSAW
    {2005, 881, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x1, 0},
    // 75 LAUNCHER
    {2003, 882, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x1, 0},
    // 76 PLASMAGUN
    {2004, 883, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x1, 0},
    // 77 SHOTGUN
    {2001, 884, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x1, 0},
    // 78 SUPERSHOTGUN
    {82, 885, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x1, 0},
    // 79 DECO_TLMP_85
    {85, 959, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2, 0},
    // 80 DECO_TLP2_86
    {86, 963, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2, 0},
    // 81 DECO_COLU_2028
    {2028, 886, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2, 0},
    // 82 DECO_COL1_30
    {30, 906, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2, 0},
    // 83 DECO_COL2_31
    {31, 907, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2, 0},
    // 84 DECO_COL3_32
    {32, 908, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2, 0},
    // 85 DECO_COL4_33
    {33, 909, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2, 0},
    // 86 DECO_COL6_37
    {37, 913, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2, 0},
    // 87 DECO_COL5_36
    {36, 924, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2, 0},
    // 88 DECO_CEYE_41
    {41, 917, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2, 0},
    // 89 DECO_FSKU_42
    {42, 921, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2, 0},
    // 90 DECO_TRE1_43
    {43, 914, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2, 0},
    // 91 DECO_TBLU_44
    {44, 926, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2, 0},
    // 92 DECO_TGRN_45
    {45, 930, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2, 0},
    // 93 DECO_TRED_46
    {46, 934, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2, 0},
    // 94 DECO_SMBT_55
    {55, 938, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2, 0},
    // 95 DECO_SMGT_56
    {56, 942, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2, 0},
    // 96 DECO_SMRT_57
    {57, 946, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2, 0},
    // 97 DECO_SMIT_47
    {47, 905, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2, 0},
    // 98 DECO_ELEC_48
    {48, 916, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2, 0},
    // 99 DECO_CAND_34
    {34, 911, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x0, 0},
    // 100 DECO_CBRA_35
    {35, 912, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2, 0},
    // 101 DECO_GOR1_49
    {49, 889, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 68 * FRACUNIT, 100, 0, 0, 0x302, 0},
    // 102 DECO_GOR2_50
    {50, 901, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 84 * FRACUNIT, 100, 0, 0, 0x302, 0},
    // 103 DECO_GOR3_51
    {51, 902, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 84 * FRACUNIT, 100, 0, 0, 0x302, 0},
    // 104 DECO_GOR4_52
    {52, 903, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 68 * FRACUNIT, 100, 0, 0, 0x302, 0},
    // 105 DECO_GOR5_53
    {53, 904, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 52 * FRACUNIT, 100, 0, 0, 0x302, 0},
    // 106 DECO_GOR2_59
    {59, 901, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 84 * FRACUNIT, 100, 0, 0, 0x300, 0},
    // 107 DECO_GOR4_60
    {60, 903, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 68 * FRACUNIT, 100, 0, 0, 0x300, 0},
    // 108 DECO_GOR3_61
    {61, 902, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 52 * FRACUNIT, 100, 0, 0, 0x300, 0},
    // 109 DECO_GOR5_62
    {62, 904, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 52 * FRACUNIT, 100, 0, 0, 0x300, 0},
    // 110 DECO_GOR1_63
    {63, 889, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 68 * FRACUNIT, 100, 0, 0, 0x300, 0},
    // 111 DECO_HEAD_22
    {22, 512, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x0, 0},
    // 112 DECO_PLAY_15
    {15, 887, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x0, 0},
    // 113 DECO_POSS_18
    {18, 193, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x0, 0},
    // 114 DECO_SARG_21
    {21, 495, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x0, 0},
    // 115 DECO_SKUL_23
    {23, 600, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x0, 0},
    // 116 DECO_TROO_20
    {20, 461, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x0, 0},
    // 117 DECO_SPOS_19
    {19, 226, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x0, 0},
    // 118 DECO_PLAY_10
    {10, 888, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x0, 0},
    // 119 DECO_PLAY_12
    {12, 888, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x0, 0},
    // 120 DECO_POL2_28
    {28, 893, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2, 0},
    // 121 DECO_POL5_24
    {24, 894, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x0, 0},
    // 122 DECO_POL4_27
    {27, 895, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2, 0},
    // 123 DECO_POL3_29
    {29, 896, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2, 0},
    // 124 DECO_POL1_25
    {25, 898, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2, 0},
    // 125 DECO_POL6_26
    {26, 899, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2, 0},
    // 126 DECO_TRE2_54
    {54, 915, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2, 0},
    // 127 DECO_FCAN_70
    {70, 813, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x2, 0},
    // 128 DECO_HDB1_73
    {73, 950, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 88 * FRACUNIT, 100, 0, 0, 0x302, 0},
    // 129 DECO_HDB2_74
    {74, 951, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 88 * FRACUNIT, 100, 0, 0, 0x302, 0},
    // 130 DECO_HDB3_75
    {75, 952, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 64 * FRACUNIT, 100, 0, 0, 0x302, 0},
    // 131 DECO_HDB4_76
    {76, 953, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 64 * FRACUNIT, 100, 0, 0, 0x302, 0},
    // 132 DECO_HDB5_77
    {77, 954, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 64 * FRACUNIT, 100, 0, 0, 0x302, 0},
    // 133 DECO_HDB6_78
    {78, 955, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 * FRACUNIT, 64 * FRACUNIT, 100, 0, 0, 0x302, 0},
    // 134 DECO_POB1_79
    {79, 956, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x0, 0},
    // 135 DECO_POB2_80
    {80, 957, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x0, 0},
    // 136 DECO_BRS1_81
    {81, 958, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * FRACUNIT, 16 * FRACUNIT, 100, 0, 0, 0x0, 0},
};
