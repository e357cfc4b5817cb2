#include "classic/st_stuff.h"

void ST_Init() {}

void ST_loadData() {}

void ST_Drawer(bool fullScreen, bool refresh) {}

void ST_Start() {}
