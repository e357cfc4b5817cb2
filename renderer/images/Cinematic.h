#ifndef RENDERER_CINEMATIC_H
#define RENDERER_CINEMATIC_H

// Videos as texture sources. A material stage owns a kuCinematic and asks it
// for the picture of a time; Alloc makes the RoQ player, kuSndWindow stands in
// for the sound's waveform picture. All players share one chunk buffer and the
// code books: decode on one thread only (the back end's).

class kuImage;

enum cinematicStatus_t { CIN_IDLE = 0, CIN_PLAYING = 1, CIN_ENDED = 2, CIN_LOOPED = 5 };

// The picture for one time. A caller binds the three planes when lumaImage is set, image otherwise;
// the players here only fill image.
struct cinematicFrame_t {
	int width, height;
	kuImage* lumaImage;
	kuImage* chromaRedImage;
	kuImage* chromaBlueImage;
	kuImage* image;
	int status;  // cinematicStatus_t after the call
};

class kuCinematic {
public:
	// The colour tables; the buffers are the program's for its whole life. Called by the render system.
	static void InitCinematic();
	static void ShutdownCinematic();
	// A new RoQ player (status CIN_ENDED, no file), released with delete.
	static kuCinematic* Alloc();

	virtual ~kuCinematic() = default;
	// Opens a video; false when it cannot be played.
	virtual bool InitFromFile(const char* name, bool looping);
	// Length in milliseconds.
	virtual int AnimationLength();
	virtual bool IsPlaying() const;
	// The picture at a time in milliseconds (0: now).
	virtual cinematicFrame_t ImageForTime(int milliseconds);
	virtual void Close();
	// Plays from this time on.
	virtual void ResetTime(int milliseconds);
	virtual int GetStartTime();
	virtual void ExportToTGA(bool skipExisting);
	virtual float GetFrameRate() const;
};

// The "soundmap" stage's picture: the sound's waveform, or its plain picture.
class kuSndWindow : public kuCinematic {
public:
	bool InitFromFile(const char* name, bool looping) override;
	int AnimationLength() override { return -1; }
	cinematicFrame_t ImageForTime(int milliseconds) override;
	bool ShowsWaveform() const { return showWaveform; }

private:
	bool showWaveform = false;
};

#endif
