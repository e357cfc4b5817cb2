#include "renderer/world/Interaction.h"

#include "framework/Common.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

kuInteraction** TableEntry(const kuInteraction* inter) {
	kuRenderWorldLocal* world = inter->lightDef->world;
	if (world->interactionTable == nullptr) {
		return nullptr;
	}
	return &world->interactionTable[inter->lightDef->index * world->interactionTableWidth + inter->entityDef->index];
}

void LinkAtTails(kuInteraction* inter) {
	kuRenderEntityLocal* edef = inter->entityDef;
	kuRenderLightLocal* ldef = inter->lightDef;
	inter->entityNext = nullptr;
	inter->entityPrev = edef->lastInteraction;
	if (edef->lastInteraction != nullptr) {
		edef->lastInteraction->entityNext = inter;
	} else {
		edef->firstInteraction = inter;
	}
	edef->lastInteraction = inter;
	inter->lightNext = nullptr;
	inter->lightPrev = ldef->lastInteraction;
	if (ldef->lastInteraction != nullptr) {
		ldef->lastInteraction->lightNext = inter;
	} else {
		ldef->firstInteraction = inter;
	}
	ldef->lastInteraction = inter;
}

}  // namespace

kuInteraction* kuInteraction::AllocAndLink(kuRenderEntityLocal* edef, kuRenderLightLocal* ldef) {
	if (edef == nullptr || ldef == nullptr) {
		common->Error("kuInteraction::AllocAndLink: NULL parm");
	}
	kuInteraction* inter = edef->world->interactionPool.Alloc();
	inter->numSurfaces = -1;
	inter->surfaces = nullptr;
	inter->staticInteraction = false;
	inter->entityDef = edef;
	inter->lightDef = ldef;

	inter->lightPrev = nullptr;
	inter->lightNext = ldef->firstInteraction;
	if (ldef->firstInteraction != nullptr) {
		ldef->firstInteraction->lightPrev = inter;
	} else {
		ldef->lastInteraction = inter;
	}
	ldef->firstInteraction = inter;

	inter->entityPrev = nullptr;
	inter->entityNext = edef->firstInteraction;
	if (edef->firstInteraction != nullptr) {
		edef->firstInteraction->entityPrev = inter;
	} else {
		edef->lastInteraction = inter;
	}
	edef->firstInteraction = inter;

	if (kuInteraction** entry = TableEntry(inter)) {
		if (*entry != nullptr) {
			common->Error("kuInteraction::AllocAndLink: non NULL table entry");
		}
		*entry = inter;
	}
	return inter;
}

void kuInteraction::Unlink() {
	if (entityPrev != nullptr) {
		entityPrev->entityNext = entityNext;
	} else {
		entityDef->firstInteraction = entityNext;
	}
	if (entityNext != nullptr) {
		entityNext->entityPrev = entityPrev;
	} else {
		entityDef->lastInteraction = entityPrev;
	}
	if (lightPrev != nullptr) {
		lightPrev->lightNext = lightNext;
	} else {
		lightDef->firstInteraction = lightNext;
	}
	if (lightNext != nullptr) {
		lightNext->lightPrev = lightPrev;
	} else {
		lightDef->lastInteraction = lightPrev;
	}
	entityNext = entityPrev = lightNext = lightPrev = nullptr;
}

void kuInteraction::UnlinkAndFree() {
	if (kuInteraction** entry = TableEntry(this)) {
		if (*entry != this && *entry != EMPTY_INTERACTION) {
			common->Error("kuInteraction::UnlinkAndFree: interactionTable wasn't set");
		}
		*entry = nullptr;
	}
	Unlink();
	staticInteraction = false;
	lightDef->world->interactionPool.Free(this);
}

void kuInteraction::MakeEmpty() {
	numSurfaces = 0;
	Unlink();
	LinkAtTails(this);
	if (kuInteraction** entry = TableEntry(this)) {
		*entry = EMPTY_INTERACTION;
	}
}
