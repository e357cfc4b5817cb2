#ifndef RENDERER_CINEMATIC_H
#define RENDERER_CINEMATIC_H

// A video decoder: frames of a video file as images, by time. Least form: no
// video format is decoded yet, so opening fails and there is never a frame.

class kuImage;

// One decoded frame: a single image, or three planes for planar video; any may be null.
struct cinData_t {
	int imageWidth, imageHeight;
	kuImage* image;
	kuImage* imageY;
	kuImage* imageCr;
	kuImage* imageCb;
};

class kuCinematic {
public:
	// The decoder's shared tables; nothing to build yet.
	static void InitCinematic() {}
	static void ShutdownCinematic() {}
	// A new decoder, released with delete.
	static kuCinematic* Alloc();

	virtual ~kuCinematic() = default;
	// Opens a video; false when it cannot be played.
	virtual bool InitFromFile(const char* name, bool looping);
	// The frame to show at a time in milliseconds from the first frame.
	virtual cinData_t ImageForTime(int milliseconds);
	// Length of the video in milliseconds.
	virtual int AnimationLength() { return 0; }
};

#endif
