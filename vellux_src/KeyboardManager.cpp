/*
 * Maps GLUT keyboard callbacks onto the manager's tables through the static this_ pointer, so the
 * manager whose constructor or init ran last gets every event. A press runs the optional callback,
 * appends the code to keyEvents and marks it held, and tapped when it was not held. Releasing a
 * tapped code is deferred, and startEventPump, called before each pump, carries out deferred
 * releases and clears the tap marks.
 */
#include "KeyboardManager.h"

#include <GL/freeglut.h>


KeyboardManager* KeyboardManager::this_ = nullptr;
KeyboardManager::KeyPressedFunction KeyboardManager::keyEventFunction = nullptr;

KeyboardManager::KeyboardManager() {
    initKeysAsNotPressed();
    this_ = this;
}

void KeyboardManager::init() {
    // Set again so that an earlier manager can take the events back from one built after it.
    this_ = this;
    glutKeyboardFunc(keyboardFunc);
    glutKeyboardUpFunc(keyboardUpFunc);
    glutSpecialFunc(specialFunc);
    glutSpecialUpFunc(specialUpFunc);
}

void KeyboardManager::initKeysAsNotPressed() {
    for (int code = 0; code < KEY_COUNT; code++) {
        keyPressed[code] = false;
        keyConsumed[code] = false;
        keyTapped[code] = false;
        keyReleaseDelayed[code] = false;
    }
}

void KeyboardManager::startEventPump() {
    keyEvents.clear();
    for (int code = 0; code < KEY_COUNT; code++) {
        // A code pressed and released during pump N stays held through the frame after N and is
        // let go here, at the start of pump N+1.
        if (keyReleaseDelayed[code]) {
            letGoOfCode(code);
        }
        // Clearing every tap means a key held across pumps is let go as soon as it is released.
        keyTapped[code] = false;
        keyReleaseDelayed[code] = false;
    }
}

void KeyboardManager::setKeyPressedEventFunction(KeyPressedFunction function) {
    keyEventFunction = function;
}

int KeyboardManager::getModifier() const {
    return glutGetModifiers();
}

int KeyboardManager::codeOfSpecialKey(int glutKey) {
    // GLUT numbers F1 to F12 consecutively, so GLUT_KEY_F5 gives 256 + 4 = 260, KEYASCII_F5.
    if (glutKey >= GLUT_KEY_F1 && glutKey <= GLUT_KEY_F12) {
        return KEYASCII_F1 + glutKey - GLUT_KEY_F1;
    }
    switch (glutKey) {
    case GLUT_KEY_LEFT: return KEYASCII_LEFT;
    case GLUT_KEY_UP: return KEYASCII_UP;
    case GLUT_KEY_RIGHT: return KEYASCII_RIGHT;
    case GLUT_KEY_DOWN: return KEYASCII_DOWN;
    case GLUT_KEY_PAGE_UP: return KEYASCII_PAGEUP;
    case GLUT_KEY_PAGE_DOWN: return KEYASCII_PAGEDOWN;
    // Keys such as Home or Insert get -1 and are ignored by both press and release.
    default: return -1;
    }
}

void KeyboardManager::pressKey(int code) {
    if (keyEventFunction != nullptr) {
        keyEventFunction(code);
    }
    keyEvents.push_back(code);
    // Auto-repeat adds an event on each press, but only the press from not held marks a tap.
    if (!keyPressed[code]) {
        keyTapped[code] = true;
    }
    keyPressed[code] = true;
}

// GLUT reports a release with the modifiers of the moment, so a letter pressed
// with Shift or Ctrl may come back as another code (Shift+a: 65 then 97,
// Ctrl+a: 1 then 97). A letter's release therefore lets go of its whole
// family: lower case, upper case and control code.
void KeyboardManager::releaseCharacter(unsigned char character, int modifiers) {
    // Read before releasing: the partner is let go only when the reported code was not held, so
    // '8' pressed, then Shift, released as '*' also lets go of '8'.
    const bool pressedAsReleased = keyPressed[character];
    releaseCode(character);
    int letter = 0;
    if (character >= 'a' && character <= 'z') {
        letter = character;
    } else if (character >= 'A' && character <= 'Z') {
        letter = character - 'A' + 'a';
    } else if (character >= 1 && character <= 26 && (modifiers & GETMODIFIER_ACTIVE_CTRL) != 0) {
        letter = 'a' + character - 1;
    }
    if (letter != 0) {
        releaseCode(letter);
        releaseCode(letter - 'a' + 'A');
        // The control code: 'a' is 97, and 97 & 0x1F = 1.
        releaseCode(letter & 0x1F);
    }
    const int partner = shiftPartnerOf(character);
    if (!pressedAsReleased && partner != 0) {
        releaseCode(partner);
    }
}

// The other character of a digit or symbol key on a US keyboard ('8' and '*'),
// which the window reports on release when Shift changed while it was held.
int KeyboardManager::shiftPartnerOf(unsigned char character) {
    static const char* const PLAIN = "1234567890-=[]\\;',./`";
    static const char* const SHIFTED = "!@#$%^&*()_+{}|:\"<>?~";
    for (int i = 0; PLAIN[i] != '\0'; i++) {
        if (character == static_cast<unsigned char>(PLAIN[i])) {
            return static_cast<unsigned char>(SHIFTED[i]);
        }
        if (character == static_cast<unsigned char>(SHIFTED[i])) {
            return static_cast<unsigned char>(PLAIN[i]);
        }
    }
    return 0;
}

void KeyboardManager::pressSpecialKey(int glutKey) {
    const int code = codeOfSpecialKey(glutKey);
    if (code >= 0) {
        pressKey(code);
    }
}

void KeyboardManager::releaseSpecialKey(int glutKey) {
    const int code = codeOfSpecialKey(glutKey);
    if (code >= 0) {
        releaseCode(code);
    }
}

// A code tapped in this pump stays held until startEventPump; any other is let go now.
void KeyboardManager::releaseCode(int code) {
    if (keyTapped[code]) {
        keyReleaseDelayed[code] = true;
    } else {
        letGoOfCode(code);
    }
}

void KeyboardManager::letGoOfCode(int code) {
    keyPressed[code] = false;
    // Clearing consumed lets the next press be taken again by a no-repeat query.
    keyConsumed[code] = false;
}

void KeyboardManager::keyboardFunc(unsigned char key, int, int) {
    this_->pressKey(key);
}

void KeyboardManager::keyboardUpFunc(unsigned char key, int, int) {
    // Modifiers are read at release time, which releaseCharacter's letter rules allow for.
    this_->releaseCharacter(key, glutGetModifiers());
}

void KeyboardManager::specialFunc(int key, int, int) {
    this_->pressSpecialKey(key);
}

void KeyboardManager::specialUpFunc(int key, int, int) {
    this_->releaseSpecialKey(key);
}
