/*
 * Pulls the parameter characters out of a cheat's byte sequence; the caller's buffer needs room
 * for them and the terminator.
 */
#include "classic/m_cheat.h"

const unsigned char CHEAT_END = 255;
const unsigned char CHEAT_PARAMS = 1;

int cht_CheckCheat(cheatseq_t* cht, char key) {
	return 0;
}

void cht_GetParam(cheatseq_t* cht, char* buffer) {
	const unsigned char* p = cht->sequence;
	while (*p != CHEAT_END && *p != CHEAT_PARAMS) {
		p++;
	}
	if (*p == CHEAT_PARAMS) {
		p++;
		while (*p != CHEAT_END) {
			*buffer++ = (char)*p++;
		}
	}
	*buffer = '\0';
}
