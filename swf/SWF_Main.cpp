#include "kulib/Heap.h"
#include "swf/SWF.h"
#include "swf/SWFDecompressJPEG.h"

kuSWF::kuSWF(const char* name_, kuSoundWorld* soundWorld) : name(name_) {
	filename = "swf/";
	filename += name;
	filename += ".swf";
}

kuSWF::~kuSWF() {
	if (mainsprite != nullptr) {
		Mem_Delete(mainsprite);
	}
	for (swfPackImage_t& image : packImages) {
		Mem_Free16(image.pixels);
		image.pixels = nullptr;
	}
	if (jpeg != nullptr) {
		Mem_Delete(jpeg);
	}
}

void kuSWF::WarnUnsupported(swfTag_t tag) {
	int kind;
	const char* what;
	switch (tag) {
		case Tag_DefineButton:
		case Tag_DefineButton2:
		case Tag_DefineButtonCxform:
		case Tag_DefineButtonSound:
			kind = 1;
			what = "buttons";
			break;
		case Tag_DefineSound:
		case Tag_StartSound:
		case Tag_StartSound2:
		case Tag_SoundStreamHead:
		case Tag_SoundStreamHead2:
		case Tag_SoundStreamBlock:
			kind = 2;
			what = "sounds";
			break;
		case Tag_DefineVideoStream:
		case Tag_VideoFrame:
			kind = 4;
			what = "video";
			break;
		case Tag_PlaceObject:
			kind = 8;
			what = "PlaceObject tags";
			break;
		case Tag_DefineMorphShape2:
			kind = 16;
			what = "second-form morph shapes";
			break;
		default:
			return;
	}
	if ((warnedKinds & kind) == 0) {
		warnedKinds |= kind;
		kuLib::Warning("%s: %s are not supported and are left out (first: %s)", filename.c_str(), what,
		               GetTagName(tag));
	}
}
