// Arbitrary state and string files restored as the trigger and target records
// in turn: a multiple, entity-name, timer, counter, hurt and touch trigger's,
// then an entity fade's, a field of view's and a tip's (the first 4 bytes,
// little-endian, give the length of the string file that follows; the rest is
// the state file). Every input either reads through or fails with the reader's
// error; a field of view read back keeps its times in range, and either way
// nothing is left behind.

#include "fuzz/support/Fuzz.h"
#include "fuzz/support/OneRoomRestore.h"
#include "game/SaveGame.h"
#include "game/movers/Target.h"
#include "game/movers/Trigger.h"

namespace {

struct Records {
	kuTrigger_Multi multi;
	kuTrigger_EntityName named;
	kuTrigger_Timer timer;
	kuTrigger_Count counter;
	kuTrigger_Hurt hurt;
	kuTrigger_Touch touch;
	kuTarget_FadeEntity fade;
	kuTarget_SetFov fov;
	kuTarget_Tip tip;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	return KuFuzzRunRestore<Records>(data, size, true, [](Records& r, kuRestoreGame& restore, const KuFuzzSaveParts&) {
		r.multi.kuTrigger::Restore(&restore);
		r.multi.kuTrigger_Multi::Restore(&restore);
		r.named.kuTrigger::Restore(&restore);
		r.named.kuTrigger_EntityName::Restore(&restore);
		r.timer.kuTrigger::Restore(&restore);
		r.timer.kuTrigger_Timer::Restore(&restore);
		r.counter.kuTrigger::Restore(&restore);
		r.counter.kuTrigger_Count::Restore(&restore);
		r.hurt.kuTrigger::Restore(&restore);
		r.hurt.kuTrigger_Hurt::Restore(&restore);
		r.touch.kuTrigger::Restore(&restore);
		r.touch.kuTrigger_Touch::Restore(&restore);
		r.fade.kuTarget_FadeEntity::Restore(&restore);
		r.fov.kuTarget_SetFov::Restore(&restore);
		r.tip.kuTarget_Tip::Restore(&restore);
	});
}
