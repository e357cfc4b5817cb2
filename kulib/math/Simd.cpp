/*
 * Selects the processor behind SIMDProcessor and manages its lifetime. Init builds the generic
 * processor on the heap, InitProcessor picks the active one and sets the floating-point modes, and
 * Shutdown returns to the static fallback.
 */
#include "kulib/math/Simd.h"

#include <new>

#include "kulib/CmdArgs.h"
#include "kulib/Heap.h"
#include "kulib/Lib.h"
#include "kulib/math/Simd_Generic.h"
#include "sys/Sys.h"

namespace {

// Active before Init and after Shutdown, so SIMDProcessor is never null: heap clears go through it,
// also those of other files' static initialisation, hence constant initialisation.
constinit kuSIMD_Generic fallbackProcessor;

kuCommandLink testSIMDLink("testSIMD", kuSIMD::Test_f, "test SIMD code");

}  // namespace

constinit kuSIMDProcessor* SIMDProcessor = &fallbackProcessor;
kuSIMDProcessor* kuSIMD::generic = nullptr;
kuSIMDProcessor* kuSIMD::processor = nullptr;

void kuSIMD::Init() {
	void* block = Mem_Alloc16(sizeof(kuSIMD_Generic), TAG_MATH);
	// If the allocation fails, generic points at the static fallback, which must never be freed;
	// Shutdown compares against it for that reason.
	kuSIMD_Generic* g = block ? new (block) kuSIMD_Generic : &fallbackProcessor;
	g->cpuFeatures = CPUID_GENERIC;
	generic = g;
	processor = nullptr;
	SIMDProcessor = generic;
}

void kuSIMD::InitProcessor(const char* module, bool forceGeneric) {
	if (generic == nullptr) {
		Init();
	}
	const int cpuid = kuLib::sys ? kuLib::sys->GetProcessorId() : CPUID_GENERIC;

	kuSIMDProcessor* choice;
	if (forceGeneric) {
		choice = generic;
	} else {
		if (processor == nullptr) {
			processor = generic;
			processor->cpuFeatures = cpuid;
		}
		choice = processor;
	}
	if (choice != SIMDProcessor) {
		SIMDProcessor = choice;
		kuLib::Printf("%s using %s for SIMD processing\n", module ? module : "", choice->GetName());
	}
	// The modes follow the machine's feature bits even when forceGeneric is set, and each call
	// applies them again.
	if (kuLib::sys && (cpuid & CPUID_FTZ)) {
		kuLib::sys->FPU_SetFTZ(true);
		kuLib::Printf("enabled Flush-To-Zero mode\n");
	}
	if (kuLib::sys && (cpuid & CPUID_DAZ)) {
		kuLib::sys->FPU_SetDAZ(true);
		kuLib::Printf("enabled Denormals-Are-Zero mode\n");
	}
}

void kuSIMD::Shutdown() {
	// After InitProcessor both pointers can name the same object, so the comparison with generic
	// prevents freeing it twice.
	if (processor != nullptr && processor != generic && processor != &fallbackProcessor) {
		Mem_Free16(processor);
	}
	if (generic != nullptr && generic != &fallbackProcessor) {
		Mem_Free16(generic);
	}
	processor = nullptr;
	generic = nullptr;
	SIMDProcessor = &fallbackProcessor;
}
