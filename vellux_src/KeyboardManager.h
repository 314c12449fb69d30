#ifndef VELLUX_KEYBOARDMANAGER_H
#define VELLUX_KEYBOARDMANAGER_H

#include <vector>

// Turns GLUT's keyboard callbacks into one key-code space of 268 codes:
// 0 to 255 are characters as GLUT delivers them, the arrows and Page Up/Down
// share codes 28 to 34, F1 to F12 are 256 to 267. Keeps which codes are held,
// which presses a no-repeat query already took, and the codes pressed during
// the last event pump. A key pressed and released within one pump stays held
// until the next pump starts, so the frame between them sees the tap.
class KeyboardManager {
public:
    static constexpr int KEY_COUNT = 268;

    static constexpr int KEYASCII_TABULATION = 9;
    static constexpr int KEYASCII_ENTER = 13;
    static constexpr int KEYASCII_ESCAPE = 27;
    static constexpr int KEYASCII_RIGHT = 28;
    static constexpr int KEYASCII_LEFT = 29;
    static constexpr int KEYASCII_UP = 30;
    static constexpr int KEYASCII_DOWN = 31;
    static constexpr int KEYASCII_PAGEUP = 33;
    static constexpr int KEYASCII_PAGEDOWN = 34;
    static constexpr int KEYASCII_DEL = 127;
    static constexpr int KEYASCII_F1 = 256;
    static constexpr int KEYASCII_F2 = 257;
    static constexpr int KEYASCII_F3 = 258;
    static constexpr int KEYASCII_F4 = 259;
    static constexpr int KEYASCII_F5 = 260;
    static constexpr int KEYASCII_F6 = 261;
    static constexpr int KEYASCII_F7 = 262;
    static constexpr int KEYASCII_F8 = 263;
    static constexpr int KEYASCII_F9 = 264;
    static constexpr int KEYASCII_F10 = 265;
    static constexpr int KEYASCII_F11 = 266;
    static constexpr int KEYASCII_F12 = 267;

    static constexpr int GETMODIFIER_ACTIVE_SHIFT = 1;
    static constexpr int GETMODIFIER_ACTIVE_CTRL = 2;
    static constexpr int GETMODIFIER_ACTIVE_ALT = 4;

    typedef void (*KeyPressedFunction)(int code);

    // Held table first: callers read the object itself as this table.
    bool keyPressed[KEY_COUNT];
    bool keyConsumed[KEY_COUNT];
    std::vector<int> keyEvents;

    KeyboardManager();

    void init();
    void initKeysAsNotPressed();
    void setKeyPressedEventFunction(KeyPressedFunction function);
    int getModifier() const;

    bool operator[](int code) const { return keyPressed[code]; }

    // Called by the frame pump before it reads new events: empties the frame's
    // key list and lets go of the keys tapped during the last pump.
    void startEventPump();

    // What the GLUT callbacks do, reachable without a window.
    void pressKey(int code);
    void releaseCharacter(unsigned char character, int modifiers);
    static int shiftPartnerOf(unsigned char character);
    void pressSpecialKey(int glutKey);
    void releaseSpecialKey(int glutKey);

    // The code of a GLUT special key, or -1 for a key without one.
    static int codeOfSpecialKey(int glutKey);

private:
    void releaseCode(int code);
    void letGoOfCode(int code);

    // Pressed from not held during the current pump: a release in the same
    // pump is kept back until the next pump starts.
    bool keyTapped[KEY_COUNT];
    bool keyReleaseDelayed[KEY_COUNT];

    static void keyboardFunc(unsigned char key, int x, int y);
    static void keyboardUpFunc(unsigned char key, int x, int y);
    static void specialFunc(int key, int x, int y);
    static void specialUpFunc(int key, int x, int y);

    static KeyboardManager* this_;
    static KeyPressedFunction keyEventFunction;
};

#endif
