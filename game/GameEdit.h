#ifndef GAME_GAMEEDIT_H
#define GAME_GAMEEDIT_H

// The editing interface the engine's tools and the legacy GUI reach through
// `gameEdit`. Its slots come with the editing tools; for now the object exists.

class kuGameEdit {
public:
	virtual ~kuGameEdit() {}
};

class kuGameEditLocal : public kuGameEdit {};

// The entity editor's selection, one per map. For now it holds nothing and shows nothing; selecting comes
// with the editing tools.
class kuEditEntities {
public:
	void DisplayEntities() {}
};

extern kuGameEditLocal gameEditLocal;
extern kuGameEdit* gameEdit;

#endif
