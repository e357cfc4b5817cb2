#ifndef FRAMEWORK_DEBUGGRAPH_H
#define FRAMEWORK_DEBUGGRAPH_H

// A small on-screen bar graph of a rolling series of values, owned and drawn
// by the console, fed by its user once per frame. Main thread only.

#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "kulib/math/Vector.h"

class kuRenderSystem;

struct graphValue_t {
	float value;  // fraction of the inner height, normally 0 .. 1
	kuVec4 color;
};

class kuDebugGraph {
public:
	explicit kuDebugGraph(int numItems);

	// index >= 0 sets that entry; a negative index drops the oldest and appends. Ignored while disabled.
	void SetValue(int index, float value, const kuVec4& color);
	void Render(kuRenderSystem* gui);

	kuVec4 bgColor;
	kuVec4 fontColor;
	int style;  // 1: bars rising from the bottom
	bool sideways;
	float border;
	float x, y, w, h;
	bool enable;

	kuList<graphValue_t> graphValues;
	kuList<graphValue_t> gridLines;
	kuList<kuStr> labels;
};

#endif
