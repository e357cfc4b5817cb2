#include "game/anim/Anim.h"

#include "framework/Common.h"
#include "framework/files/File_Manifest.h"

kuAnimManager animationLib;

void kuAnimManager::Shutdown() {
	for (int i = 0; i < animations.Num(); i++) {
		delete animations[i];
	}
	animations.Clear();
}

kuMD5Anim* kuAnimManager::GetAnim(const char* name) {
	if (name == nullptr || name[0] == '\0') {
		return nullptr;
	}
	for (int i = 0; i < animations.Num(); i++) {
		if (kuStr::Icmp(animations[i]->Name(), name) == 0) {
			return animations[i];
		}
	}
	kuMD5Anim* anim = new kuMD5Anim(name);
	animations.Append(anim);
	return anim;
}

void kuAnimManager::Preload(const kuPreloadManifest& manifest) {
	for (int i = 0; i < manifest.NumResources(); i++) {
		const preloadEntry_s& entry = manifest.GetPreloadEntry(i);
		if (entry.resType == PRELOAD_ANIM) {
			GetAnim(entry.resourceName.c_str());
		}
	}
}

void kuAnimManager::ListAnims() const {
	for (int i = 0; i < animations.Num(); i++) {
		common->Printf("%s\n", animations[i]->Name());
	}
	common->Printf("%d anims\n", animations.Num());
}

void kuAnimManager::FlushUnusedAnims() {
	// no model definition holds an animation yet: every one is unused
	Shutdown();
}
