// The rectangle's text form.

#include "ui/Rectangle.h"

#include <cstdio>

const char* kuRectangle::String() const {
	// each "%.2f" of the largest float takes 43 characters: four, the blanks and the end fit
	static char buffers[8][4 * 48];
	static int index = 0;
	char* s = buffers[index];
	index = (index + 1) & 7;
	snprintf(s, sizeof(buffers[0]), "%.2f %.2f %.2f %.2f", x, y, w, h);
	return s;
}
