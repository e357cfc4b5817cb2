#ifndef GAME_MENUS_MENUSCREEN_HUD_H
#define GAME_MENUS_MENUSCREEN_HUD_H

// The heads-up display's one screen. Its sprites and texts are bound by name
// when it is shown and kept until the movie is made again; those under a panel
// that makes its children again, going back to an earlier frame, are held so
// that they are found again then. From then on only the game's calls change
// them, and each call does nothing when the movie lacks what it needs.

#include "game/menus/MenuScreen.h"
#include "kulib/Str.h"

class kuDeclPDA;
class kuMaterial;
class kuPlayer;
class kuSWFScriptObject;
class kuSWFScriptVar;
class kuSWFSpriteInstance;
class kuSWFTextInstance;

// The crosshair shown, and the states the player requests: none, combat, talk, grabber, item.
enum cursorState_t : int { CURSOR_NONE = 0, CURSOR_IN_COMBAT, CURSOR_TALK, CURSOR_GRABBER, CURSOR_ITEM };

class kuMenuScreen_HUD : public kuMenuScreen {
public:
	kuMenuScreen_HUD() = default;
	~kuMenuScreen_HUD() override = default;

	void Initialize(kuMenuHandler* handler) override;
	void Update() override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;

	// ---- tips
	virtual void ShowTip(const char* title, const char* tip);
	virtual void HideTip();

	// ---- vitals
	virtual void UpdateHealthArmor(kuPlayer* player);
	virtual void UpdateStamina(kuPlayer* player);
	// percent: the air left, 0 to 100.
	virtual void UpdateOxygen(bool show, int percent);
	virtual void UpdateFlashlight(kuPlayer* player);

	// ---- weapons, pickups and new items
	virtual void UpdateWeaponInfo(kuPlayer* player);
	// changed: the selection has just changed, so the icon or the carousel plays.
	virtual void UpdateWeaponStates(kuPlayer* player, bool changed);
	virtual void GiveWeapon(kuPlayer* player, int slot);
	virtual void UpdatePickupInfo(int row, const kuStr& text);
	virtual bool IsPickupListReady();
	virtual void ShowPickups();
	virtual void ShowNewItem(const char* name, const char* icon);
	virtual void UpdateZevuRiro(bool ready);

	// ---- crosshair and hit target
	// A requested value for a state; state 0 drops every request unless the talk cursor is up and wanted.
	// The player is not used.
	virtual void SetCursorState(kuPlayer* player, cursorState_t state, int value);
	// The talk cursor's action and focus texts, shown the next time it comes up.
	virtual void SetCursorText(const kuStr& action, const kuStr& focus);
	// Draws the crosshair the requests ask for.
	virtual void UpdateCursorState();
	// The combat crosshair flashes on a hit while it is up.
	virtual void CombatCursorFlash();
	// The name of the player just hit; colour is the team + 1, used only in a team match.
	virtual void TriggerHitTarget(bool show, const kuStr& name, int color);
	cursorState_t GetShownCursor() const { return shownCursor; }

	// ---- notices
	virtual void DownloadVideo();
	virtual void UpdatedSecurity();
	// securityUpdate: the PDA carries a security text, so the security notice comes up too.
	virtual void DownloadPDA(const kuDeclPDA* pda, bool securityUpdate);
	// The markers and download notices go away; the player calls it when the PDA opens.
	virtual void ClearNewPDAInfo();
	// The new-PDA or new-video marker comes up; the movie asks for it.
	void ToggleNewNotification(bool pda);
	// The bars beside an audio log or a radio message, once per frame from the handler.
	virtual void UpdateAudioLog(bool playing);
	virtual void UpdateCommunication(bool show, kuPlayer* player);
	virtual void SetupObjective(const kuStr& title, const kuStr& text, const kuMaterial* screenshot);
	virtual void SetupObjectiveComplete(const kuStr& title);
	virtual void ShowObjective(bool complete);
	virtual void HideObjective(bool complete);
	// The name of the location the player's eye is in, or of the player followed while spectating.
	virtual void UpdateLocation(kuPlayer* player);
	virtual void ShowRespawnMessage(bool show);

	// ---- the multiplayer strip, the lag notice and the chat line
	// The time and the message share the strip: showing one clears the other.
	virtual void UpdateMessage(bool show, const kuStr& text);
	virtual void UpdateGameTime(const char* time);
	virtual void ToggleMPInfo(bool show, bool showTeams, bool isCTF);
	// team: 0 red, 1 blue; others show nothing.
	virtual void SetTeamScore(int team, int score);
	// status: 0 at its base, 1 taken, 2 dropped, 3 none.
	virtual void SetFlagState(int team, int status);
	// A negative team is none.
	virtual void SetTeam(int team);
	virtual void ToggleLagged(bool lagged);
	// Opens the chat line at the first call after the player's chat mode became 1 (everyone) or 2 (team), and
	// closes it at the first call after it went back to 0.
	virtual void UpdateChattingHud(kuPlayer* player);

	// Name lookups of bound paths so far: every show resolves them, a bar panel's nodes are resolved at its first
	// use after a show, and these and the security notice's and the strip's texts again whenever the movie has made
	// them again; nothing else looks them up.
	int BindingLookups() const { return bindingLookups; }
	// Name lookups of the oxygen meter's parts so far: found at its first use after a show and again whenever the
	// movie has made them again.
	int PartLookups() const { return partLookups; }

	// The rune cube comes up at the next show; the player sets it on spawn.
	bool zevuRiroPending = false;

protected:
	// A bound path under an object of the movie, counted.
	kuSWFScriptVar Bind(kuSWFScriptObject& under, const char* a, const char* b = nullptr, const char* c = nullptr,
	                    const char* d = nullptr);

	// ---- bindings, valid until the movie is made again
	kuSWFScriptObject* playerInfo = nullptr;
	kuSWFScriptObject* stamina = nullptr;
	kuSWFScriptObject* weaponInfo = nullptr;
	kuSWFScriptObject* tipInfo = nullptr;
	kuSWFScriptObject* mpWeapons = nullptr;
	kuSWFSpriteInstance* healthBorder = nullptr;
	kuSWFSpriteInstance* healthPulse = nullptr;
	kuSWFSpriteInstance* armorFrame = nullptr;
	kuSWFSpriteInstance* security = nullptr;
	kuSWFSpriteInstance* newPDADownload = nullptr;
	kuSWFSpriteInstance* newVideoDownload = nullptr;
	kuSWFSpriteInstance* newPDA = nullptr;
	kuSWFSpriteInstance* newVideo = nullptr;
	kuSWFSpriteInstance* audioLog = nullptr;
	kuSWFSpriteInstance* communication = nullptr;
	kuSWFSpriteInstance* oxygen = nullptr;
	kuSWFSpriteInstance* objective = nullptr;
	kuSWFSpriteInstance* objectiveComplete = nullptr;
	kuSWFSpriteInstance* ammoInfo = nullptr;
	kuSWFSpriteInstance* weaponImg = nullptr;
	kuSWFSpriteInstance* newWeapon = nullptr;
	kuSWFSpriteInstance* pickupInfo = nullptr;
	kuSWFSpriteInstance* crosshairTalk = nullptr;
	kuSWFSpriteInstance* crosshairCombat = nullptr;
	kuSWFSpriteInstance* crosshairGrabber = nullptr;
	kuSWFSpriteInstance* bsInfo = nullptr;
	kuSWFSpriteInstance* zevuRiro = nullptr;
	kuSWFSpriteInstance* newItem = nullptr;
	kuSWFSpriteInstance* respawnMessage = nullptr;
	kuSWFSpriteInstance* flashlight = nullptr;
	kuSWFSpriteInstance* mpChat = nullptr;
	kuSWFSpriteInstance* mpConnection = nullptr;
	kuSWFSpriteInstance* mpInfo = nullptr;
	kuSWFSpriteInstance* mpHitInfo = nullptr;
	kuSWFTextInstance* locationName = nullptr;
	kuSWFTextInstance* newPDAName = nullptr;
	kuSWFTextInstance* newPDAHeading = nullptr;
	kuSWFTextInstance* newVideoHeading = nullptr;

	// ---- state
	int audioLogTime = 0;
	int radioTime = 0;
	bool oxygenShownBefore = false;
	bool oxygenShown = false;
	kuStr objectiveTitle;
	kuStr objectiveText;
	const kuMaterial* objectiveScreenshot = nullptr;
	kuStr completedObjectiveTitle;
	cursorState_t shownCursor = CURSOR_NONE;
	int combatCursor = 0;
	int talkCursor = 0;
	int itemCursor = 0;
	int grabberCursor = 0;
	kuStr cursorAction;
	kuStr cursorFocus;

private:
	// Parts of a panel kept between calls (texts, or sprites such as a bar panel's nodes), found by name under it
	// and held through their script objects: the runtime makes a panel's children again when it goes back to an
	// earlier frame, and an instance it frees leaves its object without one. A part gone, or the panel on another
	// frame, and they are found again. A held text lives in the movie's pool, which the runtime keeps it out of
	// until it is let go of, and goes with the movie: the movie's root object, unbound only when the movie goes,
	// says whether it may still be let go of.
	class panelParts_t {
	public:
		static const int MAX_PARTS = 16;
		panelParts_t() = default;
		~panelParts_t() { Drop(); }
		panelParts_t(const panelParts_t&) = delete;
		panelParts_t& operator=(const panelParts_t&) = delete;
		// Lets go of every part; the next use finds them again.
		void Drop();
		// False once a part found has been freed, the panel has left the frame they were found at, or the movie
		// has gone.
		bool Current(const kuSWFSpriteInstance* panel) const;
		// Part i, or null when the movie lacks it or it is of the other kind.
		kuSWFSpriteInstance* Sprite(int i) const;
		kuSWFTextInstance* Text(int i) const;
		// After a Drop: parts of panel at its frame now follow; false when it has no movie.
		bool Start(kuSWFSpriteInstance* panel);
		// Holds object as part i when it is a text or a sprite not being freed.
		void Hold(int i, kuSWFScriptObject* object);

		kuSWFScriptObject* root = nullptr;
		const kuSWFSpriteInstance* panel = nullptr;
		int frame = -1;
		kuSWFScriptObject* parts[MAX_PARTS] = {};
		bool isText[MAX_PARTS] = {};
	};
	// A part's name path under its panel.
	struct partPath_t {
		const char* a;
		const char* b;
		const char* c;
	};

	// The panel's parts by their paths, found again, each lookup counted in lookups, only when the ones held are no
	// longer current; without a panel none.
	static void BindParts(panelParts_t& held, kuSWFSpriteInstance* panel, const partPath_t* paths, int count,
	                      int& lookups);
	// The security notice's text, and the strip's message (0) or time (1) text: bindings of the show, found again
	// once their panel has made them again.
	kuSWFTextInstance* SecurityText();
	kuSWFTextInstance* StripText(int i);
	// The talk cursor's texts, written as it comes up.
	void FillTalkTexts();
	// The handler's game clock.
	int GameTime() const;
	// The panel's nodes, "bar", "node<i>" under it, or under its "info" with underInfo; found again only when
	// the ones held are no longer current.
	void BindBars(panelParts_t& bars, kuSWFSpriteInstance* panel, bool underInfo, int count);
	// First use of a bar panel: each node at full width and a drawn height, with a drawn target.
	void SetupBars(panelParts_t& bars, kuSWFSpriteInstance* panel, bool underInfo, int count);
	// One step of each node toward its target since lastTime; a node at its target draws a new one.
	void StepBars(panelParts_t& bars, kuSWFSpriteInstance* panel, bool underInfo, int count, int& lastTime);

	int bindingLookups = 0;
	int partLookups = 0;
	panelParts_t audioLogBars;
	panelParts_t radioBars;
	// kept across the panels' returns to an earlier frame, which make them again
	panelParts_t securityTexts;
	panelParts_t mpTexts;
	panelParts_t oxygenParts;
	panelParts_t oxygenTexts;
};

#endif
