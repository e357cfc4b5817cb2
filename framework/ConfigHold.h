#ifndef FRAMEWORK_CONFIGHOLD_H
#define FRAMEWORK_CONFIGHOLD_H

// Settings that apply at once while a screen is open keep the configuration
// file from being written at every step, without dropping a write that
// something else asked for meanwhile, and without losing the applied values
// when the program ends with the screen still open.

class kuConfigHolder {
public:
	virtual ~kuConfigHolder() {}
	// Whether values were applied that no configuration write has taken yet.
	virtual bool HoldsAppliedChanges() const = 0;
};

namespace kuConfigHold {

// Around one applied step: whether a write was asked for before it, and the
// archive bit put back as it was then.
bool BeginStep();
void EndStep(bool archiveWasSet);

// A holder is asked at shut-down while it is registered; registering twice
// counts once. At most a few screens register.
void Hold(const kuConfigHolder* holder);
void Release(const kuConfigHolder* holder);

// At shut-down, before the last write: asks for the write when a registered
// holder holds applied changes.
void MarkHeldChanges();

}  // namespace kuConfigHold

#endif
