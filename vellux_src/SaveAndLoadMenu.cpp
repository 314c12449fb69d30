/*
 * Runs the file chooser frame by frame from public fields. setOrUpdateFileListFromFolder fills
 * files, setting shown opens the chooser, injectKeyEvent feeds the new-name field,
 * manageAndGetFileOrNull turns a fresh left click or an entered name into a path, and draw paints
 * the lines or the field plus any pending message. Clicks and typed names both end in choose,
 * which builds the path in result, closes the menu and starts the message timer. Hit testing and
 * hover share getSelectedFileWithMouse, so the enlarged line is the one a click picks.
 */
#include "SaveAndLoadMenu.h"

#include "EditText.h"
#include "FileManager.h"
#include "Font.h"
#include "GLManager.h"
#include "Image.h"
#include "KeyboardManager.h"
#include "Utils.h"

namespace {

// The text field waits off screen until draw moves it to the list position while a name is typed.
const Int2 EDIT_TEXT_PARKED(-300, -300);
const Float2 NORMAL_SCALE(1.0f, 1.0f);
const Float2 HOVERED_SCALE(1.5f, 1.5f);

} // namespace

// messageEndTime starts at -1; draw shows the message only while the time is below it, and choose
// is what moves it forward.
SaveAndLoadMenu::SaveAndLoadMenu(DeviceManager* deviceManager, const Font& font)
    : deviceManager(deviceManager),
      font(&font),
      listPosition(0, 0),
      clickLatch(false),
      newFileLabel(nullptr),
      editText(new EditText(NEW_NAME_MAX_LENGTH, EDIT_TEXT_PARKED, &font, "")),
      typingNewName(false),
      messagePosition(0, 0),
      messageDuration(0),
      messageEndTime(-1),
      shown(false) {
}

SaveAndLoadMenu::~SaveAndLoadMenu() {
    delete editText;
}

void SaveAndLoadMenu::setOrUpdateFileListFromFolder(const char* newFolder) {
    // A null folder leaves folder empty, which manageAndGetFileOrNull and draw both treat as
    // nothing to show.
    folder = newFolder != nullptr ? newFolder : "";
    files.clear();
    if (newFolder == nullptr) {
        return;
    }
    std::vector<std::string>* const entries = FileManager::getDirectoryFiles(folder);
    if (entries != nullptr) {
        // swap takes the entries without copying before the returned vector is deleted. A null
        // answer leaves the list empty.
        files.swap(*entries);
        delete entries;
    }
}

int SaveAndLoadMenu::lineHeight() const {
    return font->getImage().getHeight();
}

int SaveAndLoadMenu::getSelectedFileWithMouse() const {
    // Rounds down, so that the band just above the list is line -1, not line 0.
    const int offset = GLManager::getMousePosition().y() - listPosition.y();
    const int height = lineHeight();
    return offset >= 0 ? offset / height : -((height - 1 - offset) / height);
}

void SaveAndLoadMenu::injectKeyEvent(int code) {
    // A hidden chooser ignores keys, as do negative codes and codes from F1 upward.
    if (!shown || code < 0 || code >= KeyboardManager::KEYASCII_F1) {
        return;
    }
    if (code == KeyboardManager::KEYASCII_ESCAPE) {
        close();
        return;
    }
    if (typingNewName) {
        editText->injectKeyEvent(code);
        // The field sees Enter first, so its finished text is copied. The name is taken on the
        // next manageAndGetFileOrNull call.
        if (code == KeyboardManager::KEYASCII_ENTER) {
            typedName = editText->text;
        }
    }
}

const char* SaveAndLoadMenu::manageAndGetFileOrNull() {
    if (!shown || folder.empty()) {
        return nullptr;
    }
    return typingNewName ? takeTypedName() : manageClick();
}

const char* SaveAndLoadMenu::takeTypedName() {
    if (typedName.empty()) {
        return nullptr;
    }
    std::string name;
    // swap empties typedName, so a name is chosen once. An empty name, as from Enter on an empty
    // field, keeps the menu in typing mode.
    name.swap(typedName);
    return choose(withExtension(name));
}

std::string SaveAndLoadMenu::withExtension(const std::string& name) const {
    // With extension ".sav": "game" becomes "game.sav", "game.sav" is kept, and ".sav" alone (not
    // longer than the extension) becomes ".sav.sav".
    const bool hasExtension = name.size() > extension.size() &&
                              name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
    return hasExtension ? name : name + extension;
}

const char* SaveAndLoadMenu::manageClick() {
    if (!GLManager::getMouseButton(GLManager::MOUSE_LEFT_BUTTON)) {
        clickLatch = false;
        return nullptr;
    }
    // The latch makes a held button act once. It is set even when the click misses every line and
    // is cleared only on release.
    if (clickLatch) {
        return nullptr;
    }
    clickLatch = true;
    const int line = getSelectedFileWithMouse();
    const int entryCount = static_cast<int>(files.size());
    if (line >= 0 && line < entryCount) {
        return choose(files[line]);
    }
    // The line just below the last entry opens the name field, but only when a label is set. The
    // field is cleared and activated.
    if (line == entryCount && newFileLabel != nullptr) {
        editText->eraseText();
        editText->active = true;
        typingNewName = true;
    }
    return nullptr;
}

const char* SaveAndLoadMenu::choose(const std::string& name) {
    // The path lives in result, so the returned pointer stays valid until the next choice changes
    // it.
    result = folder + "/" + name;
    close();
    messageEndTime = Utils::getTime() + messageDuration;
    return result.c_str();
}

void SaveAndLoadMenu::close() {
    shown = false;
    typingNewName = false;
}

void SaveAndLoadMenu::draw() const {
    // The message is drawn before the shown test, so it stays visible after choose has closed the
    // menu.
    if (Utils::getTime() < messageEndTime) {
        font->drawText(messagePosition, message.c_str(), NORMAL_SCALE, -1, false);
    }
    if (!shown || folder.empty()) {
        return;
    }
    if (typingNewName) {
        editText->position = listPosition;
        editText->draw(1.0f);
        return;
    }
    const int hoveredLine = getSelectedFileWithMouse();
    const int entryCount = static_cast<int>(files.size());
    for (int line = 0; line < entryCount; line++) {
        drawLine(line, files[line].c_str(), hoveredLine);
    }
    if (newFileLabel != nullptr) {
        // The label goes on the line after the last entry, the same line manageClick tests for a
        // new name.
        drawLine(entryCount, newFileLabel, hoveredLine);
    }
}

void SaveAndLoadMenu::drawLine(int line, const char* text, int hoveredLine) const {
    const Int2 start(listPosition.x(), listPosition.y() + line * lineHeight());
    font->drawText(start, text, line == hoveredLine ? HOVERED_SCALE : NORMAL_SCALE, -1, false);
}
