#ifndef VELLUX_SAVEANDLOADMENU_H
#define VELLUX_SAVEANDLOADMENU_H

#include <string>
#include <vector>

#include "BasicVector.h"

class DeviceManager;
class EditText;
class Font;

// A mouse-driven chooser of one file in one folder: the folder's entries one
// per line, the line under the pointer enlarged, the entry clicked returned
// as a path. An optional last line opens a text field for a new file name,
// to which the extension is appended. After a choice a confirmation message
// shows for a while. The owner sets the public fields, opens it with shown,
// feeds it keys, and calls manageAndGetFileOrNull and draw once per frame.
class SaveAndLoadMenu {
public:
    static const int NEW_NAME_MAX_LENGTH = 255;

    DeviceManager* deviceManager;
    const Font* font;
    Int2 listPosition;
    std::vector<std::string> files;
    bool clickLatch;
    const char* newFileLabel;
    EditText* editText;
    bool typingNewName;
    std::string typedName;
    std::string extension;
    std::string message;
    Int2 messagePosition;
    int messageDuration;
    int messageEndTime;
    std::string result;
    std::string folder;
    bool shown;

    SaveAndLoadMenu(DeviceManager* deviceManager, const Font& font);
    ~SaveAndLoadMenu();

    SaveAndLoadMenu(const SaveAndLoadMenu&) = delete;
    SaveAndLoadMenu& operator=(const SaveAndLoadMenu&) = delete;

    // Lists folder (NULL: no folder, no entries); a folder that cannot be read has no entries.
    void setOrUpdateFileListFromFolder(const char* folder);

    // The line under the pointer, counted from the list's top; negative above
    // it, and possibly past the last line.
    int getSelectedFileWithMouse() const;

    // A key code of the frame: Escape closes the chooser; while a new name is
    // typed, the key goes to the text field and Enter takes the name.
    void injectKeyEvent(int code);

    // The path chosen during this frame, or NULL.
    const char* manageAndGetFileOrNull();

    void draw() const;

private:
    int lineHeight() const;
    void close();
    const char* choose(const std::string& name);
    const char* takeTypedName();
    const char* manageClick();
    std::string withExtension(const std::string& name) const;
    void drawLine(int line, const char* text, int hoveredLine) const;
};

#endif
