#ifndef UI_LISTGUI_H
#define UI_LISTGUI_H

// A list kept in a GUI's state dictionary; its operations come with the list windows.

class kuListGUI {
public:
	virtual ~kuListGUI() {}
};

#endif
