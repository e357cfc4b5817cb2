#ifndef RENDERER_PRELOADSORT_H
#define RENDERER_PRELOADSORT_H

// One entry of the model manager's preload order, sorted by sortKey (kuSort_Preload).
struct preloadSort_t {
	int manifestIndex;  // entry of the preload manifest
	int sortKey;        // from the file's resource-cache entry
};

#endif
