#ifndef GAME_PHYSICS_PHYSICS_STATICMULTI_H
#define GAME_PHYSICS_PHYSICS_STATICMULTI_H

// Static physics of several parts: part i holds one optional clip model placed
// at the part's own origin and axis, linked for the owner with identifier i.
// Parts own their clip models. There is always at least one part; removing the
// last one leaves one empty part at the origin.
//
// So far only what a multi-part static entity needs to place, look up and drop
// its parts; the traces of the clip world reach the parts through their links.

#include "game/physics/Physics.h"

class kuPhysics_StaticMulti : public kuPhysics_Static {
public:
	CLASS_PROTOTYPE(kuPhysics_StaticMulti);

	kuPhysics_StaticMulti();
	~kuPhysics_StaticMulti() override;
	kuPhysics_StaticMulti(const kuPhysics_StaticMulti&) = delete;
	kuPhysics_StaticMulti& operator=(const kuPhysics_StaticMulti&) = delete;

	// Links every part again for the new owner.
	void SetSelf(kuEntity* e) override;
	// Grows the part list up to id; new parts start at the origin and axis of part 0.
	void SetClipModel(kuClipModel* model, float density, int id = 0, bool freeOld = true) override;
	// Null for a part without one or out of range.
	kuClipModel* GetClipModel(int id = 0) const override;
	int GetNumClipModels() const override { return parts.Num(); }
	void SetContents(int contents, int id = -1) override;
	int GetContents(int id = -1) const override;
	const kuBounds& GetBounds(int id = -1) const override;
	const kuBounds& GetAbsBounds(int id = -1) const override;

	void SetOrigin(const kuVec3& newOrigin, int id = -1) override;
	void SetAxis(const kuMat3& newAxis, int id = -1) override;
	void Translate(const kuVec3& translation, int id = -1) override;
	const kuVec3& GetOrigin(int id = 0) const override;
	const kuMat3& GetAxis(int id = 0) const override;

	void DisableClip() override;
	void EnableClip() override;
	void UnlinkClip() override;
	void LinkClip() override;

	// Drops part id, deleting its clip model when it still holds one; later parts move down one place and
	// their clip models take their new numbers as identifiers.
	void RemoveIndex(int id, bool freeClipModel = true);

private:
	struct part_s {
		kuVec3 origin;
		kuMat3 axis;
		kuClipModel* clipModel;  // owned; null for none
	};
	kuList<part_s> parts;
	mutable kuBounds partBounds;

	bool ValidPart(int id) const { return id >= 0 && id < parts.Num(); }
	void LinkPart(int id);
};

#endif
