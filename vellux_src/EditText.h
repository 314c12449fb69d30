#ifndef VELLUX_EDITTEXT_H
#define VELLUX_EDITTEXT_H

#include <string>

#include "BasicVector.h"

class Font;

// A one-line text field of the 2D layer: a text and an insertion cursor that
// its owner feeds with key codes, drawn with a bitmap font (or GLUT's 8 by 13
// font without one) and followed by a blinking "|". The owner reads and
// places it through its fields.
class EditText {
public:
    static const int NO_MAX_LENGTH = -1;
    static const int BLINK_PERIOD_MS = 500;

    std::string text;
    int cursor;
    Int2 position;
    int maxLength;
    int timeLastBlink;
    bool cursorShown;
    bool active;
    const Font* font;
    bool password;
    bool digitsOnly;
    std::string allowedCharacters;

    EditText(int maxLength, const Int2& position, const Font* font, std::string allowedCharacters);
    // Releases every key, so that keys typed into the field do not stay held for the game.
    ~EditText();

    EditText(const EditText&) = delete;
    EditText& operator=(const EditText&) = delete;

    // One key code of the frame (0 to 267); codes of 256 and above (function
    // keys) are not characters and change nothing.
    void injectKeyEvent(int code);
    void insertChar(char c);
    // Appends s and moves the cursor to the end, unless the text would grow too long.
    void insertStringAtEnd(const char* s);
    void eraseText();

    void draw(float scale);

private:
    static const int CURSOR_SHIFT = 3;
    static const int GLUT_CHARACTER_WIDTH = 8;

    bool isFull(size_t extraCharacters) const;
    bool accepts(int code) const;
    void blink();
    void drawText(const Float2& scale) const;
    void drawCursor(const Float2& scale) const;
    int cursorOffset(const Float2& scale) const;
};

#endif
