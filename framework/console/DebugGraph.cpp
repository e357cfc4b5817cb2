// Bars of a rolling series, oldest at the left.

#include "framework/console/DebugGraph.h"

#include "kulib/Lib.h"
#include "renderer/RenderSystem.h"

// Keeps a row of coloured values and draws them as bars, one filled rectangle per value, over a
// background box. SetValue either overwrites one entry or shifts the series left by one, and
// Render turns the entries into screen rectangles without changing them, so the two meet in
// graphValues. Both return at once while enable is false.
kuDebugGraph::kuDebugGraph(int numItems)
    : bgColor(0.0f, 0.0f, 0.0f, 0.5f),
      fontColor(1.0f, 1.0f, 1.0f, 1.0f),
      style(1),
      sideways(false),
      border(0.0f),
      x(100.0f),
      y(100.0f),
      w(100.0f),
      h(100.0f),
      enable(true) {
	graphValues.SetGranularity(16);
	gridLines.SetGranularity(16);
	labels.SetGranularity(16);
	if (kuNever(numItems < 0)) {
		numItems = 0;
	}
	graphValues.SetNum(numItems);
	for (int i = 0; i < numItems; i++) {
		graphValues[i].value = 0.0f;
		graphValues[i].color = kuVec4(0.0f, 0.0f, 0.0f, 0.0f);
	}
}

void kuDebugGraph::SetValue(int index, float value, const kuVec4& color) {
	if (!enable) {
		return;
	}
	if (index >= 0) {
		if (kuNever(index >= graphValues.Num())) {
			return;
		}
		graphValues[index].value = value;
		graphValues[index].color = color;
		return;
	}
	if (graphValues.Num() == 0) {
		graphValues.Append(graphValue_t{value, color});
		return;
	}
	// Moving the entries down one slot keeps the count fixed: {1, 2, 3} with a new 4 becomes {2,
	// 3, 4}.
	for (int i = 1; i < graphValues.Num(); i++) {
		graphValues[i - 1] = graphValues[i];
	}
	graphValues[graphValues.Num() - 1] = graphValue_t{value, color};
}

void kuDebugGraph::Render(kuRenderSystem* gui) {
	if (!enable) {
		return;
	}
	gui->DrawFilled(bgColor, x, y, w, h);
	const int n = graphValues.Num();
	if (n == 0) {
		return;
	}
	const float b = border;
	const float innerH = h - 2.0f * b;
	// A column is one bar plus a gap of b, with one more gap at the left: w = 100, b = 2 and n = 7
	// give colW = 14, bars 12 wide and a last bar that ends at x + 98.
	const float colW = (w - b) / n;
	const float bottom = y + h - b;
	for (int i = 0; i < gridLines.Num(); i++) {
		gui->DrawFilled(gridLines[i].color, x, bottom - gridLines[i].value * innerH, w, 1.0f);
	}
	for (int i = 0; i < n; i++) {
		const float barH = graphValues[i].value * innerH;
		gui->DrawFilled(graphValues[i].color, x + b + i * colW, bottom - barH, colW - b, barH);
	}
	if (labels.Num() > 0) {
		gui->DrawFilled(bgColor, x, y + h - 2.0f * b, w, 16.0f);
		for (int i = 0; i < labels.Num(); i++) {
			gui->DrawSmallStringExt((int)(x + b + i * colW), (int)(y + h), labels[i].c_str(), fontColor, true);
		}
	}
}
