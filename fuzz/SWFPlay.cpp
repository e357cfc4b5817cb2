// A UI movie played from memory: the first byte counts the control bytes that
// follow it, the rest is the container. The movie plays for 300 frames; each
// control byte chooses a step, a goto, a visibility change or a removal on a
// clip of the tree, and frame actions whose first byte asks for it send their
// clip or its parent to another frame or remove an entry, as scripts do. Bad
// timelines warn; nothing may end the program, and after every frame the
// display lists must be sorted, their clips bound to their entries and every
// pooled clip in the tree.

#include <cstdlib>
#include <vector>

#include "framework/tests/RecordingRenderSystem.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/MovieClock.h"
#include "swf/SWF.h"
#include "swf/SWFScriptFunction.h"

namespace {

const int FRAMES = 300;

int CheckTree(const kuSWFSpriteInstance* s) {
	int count = 1;
	for (int i = 0; i < s->displayList.Num(); i++) {
		const swfDisplayEntry_t& e = s->displayList[i];
		if (i > 0 && s->displayList[i - 1].depth >= e.depth) {
			abort();
		}
		if (e.spriteInstance != nullptr) {
			if (e.spriteInstance->parent != s || e.spriteInstance->depth != e.depth) {
				abort();
			}
			count += CheckTree(e.spriteInstance);
		}
	}
	return count;
}

// The clip at a byte-chosen place in the tree.
kuSWFSpriteInstance* Pick(kuSWFSpriteInstance* root, uint8_t choice) {
	kuSWFSpriteInstance* at = root;
	for (int hops = choice & 3; hops > 0; hops--) {
		if (at->displayList.Num() == 0) {
			break;
		}
		kuSWFSpriteInstance* next = at->displayList[(choice >> 2) % at->displayList.Num()].spriteInstance;
		if (next == nullptr) {
			break;
		}
		at = next;
	}
	return at;
}

void Act(kuSWFScriptFunction_Script* f, kuSWFScriptObject* thisObject, const kuSWFParmList& parms, void* context) {
	kuSWFSpriteInstance* sprite = f->defaultSprite;
	if (sprite == nullptr || f->length < 2) {
		return;
	}
	const uint8_t op = f->data[0];
	const int frame = f->data[1] % 8;
	switch (op) {
		case 0xF0:
			sprite->PlayFrame(frame);
			break;
		case 0xF1:
			sprite->StopFrame(frame);
			break;
		case 0xF2:
			if (sprite->parent != nullptr) {
				sprite->parent->PlayFrame(frame);
			}
			break;
		case 0xF3:
			if (sprite->parent != nullptr) {
				sprite->parent->RemoveDisplayEntry(sprite->depth);
			}
			break;
		default:
			break;
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzMovieClock::Start();
	const KuFuzzInput input;
	if (size < 1 || size > (64 << 10)) {
		return 0;
	}
	const size_t numControls = data[0];
	if (1 + numControls > size) {
		return 0;
	}
	const std::vector<uint8_t> controls(data + 1, data + 1 + numControls);
	std::vector<uint8_t> file(data + 1 + numControls, data + size);

	kuRecordingRenderSystem renderer;
	kuSWFScriptFunction_Script::blockObserver = &Act;
	{
		kuSWF swf("fuzzplay");
		if (!swf.LoadSWFFromMemory(file.data(), static_cast<int>(file.size()), swf.GetFileName())) {
			kuSWFScriptFunction_Script::blockObserver = nullptr;
			return 0;
		}
		// the movie was made before its timeline was read: bind the main timeline again
		kuSWFSpriteInstance* root = swf.GetMainSpriteInstance();
		root->Init(swf.mainsprite, nullptr, 0);
		swf.Activate(true);
		for (int frame = 0; frame < FRAMES; frame++) {
			const uint8_t control = controls.empty() ? 0 : controls[frame % controls.size()];
			kuSWFSpriteInstance* target = Pick(root, control >> 3);
			switch (control & 7) {
				case 0:
				case 1:
				case 2:
					break;
				case 3:
					target->RunTo(control >> 4);
					break;
				case 4:
					target->PlayFrame(control >> 5);
					break;
				case 5:
					target->StopFrame(control >> 5);
					break;
				case 6:
					target->SetVisible(!target->IsVisible());
					break;
				case 7:
					if (target->parent != nullptr) {
						target->parent->RemoveDisplayEntry(target->depth);
					}
					break;
			}
			root->Run();
			root->RunActions();
			if (CheckTree(root) != swf.SpriteInstancesInUse()) {
				abort();
			}
		}
	}
	kuSWFScriptFunction_Script::blockObserver = nullptr;
	return 0;
}
