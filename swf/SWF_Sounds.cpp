#include "swf/SWF.h"

// Movie sounds are not played: their tags are left out, with a warning once a movie.
void kuSWF::DefineSound(kuSWFBitStream& bitstream) {
	WarnUnsupported(Tag_DefineSound);
}
