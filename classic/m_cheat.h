#ifndef CLASSIC_M_CHEAT_H
#define CLASSIC_M_CHEAT_H

// Typed cheat sequences of the status bar.

// A sequence of bytes ending in 255; parameter characters follow a byte 1.
struct cheatseq_t {
	const unsigned char* sequence;
	const unsigned char* p;
};

// No typed sequence ever matches: always 0.
int cht_CheckCheat(cheatseq_t* cht, char key);
// Copies the parameter characters of the sequence into buffer, terminated.
void cht_GetParam(cheatseq_t* cht, char* buffer);

#endif
