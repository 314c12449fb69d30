/*
 * Edits the field's text from key codes and draws it. injectKeyEvent treats backspace, Ctrl+K, the
 * arrow keys and delete as cursor edits, and sends every other code through accepts and
 * insertChar. draw renders the text, shown as stars for a password, then the cursor. The cursor's
 * x comes from the width of the text before it. The cursor toggles at most once per
 * BLINK_PERIOD_MS, checked on each draw.
 */
#include "EditText.h"

#include <cstring>

#include "DeviceManager.h"
#include "Errors.h"
#include "Font.h"
#include "GLManager.h"
#include "KeyboardManager.h"
#include "Scene2D.h"
#include "Utils.h"

namespace {

const int KEY_BACKSPACE = 8;
const int KEY_CURSOR_HOME = 11; // Ctrl+K

} // namespace

EditText::EditText(int maxLength, const Int2& position, const Font* font, std::string allowedCharacters)
    : cursor(0),
      position(position),
      maxLength(maxLength),
      timeLastBlink(0),
      cursorShown(false),
      active(true),
      font(font),
      password(false),
      digitsOnly(false),
      allowedCharacters(std::move(allowedCharacters)) {
    // Building a field before DeviceManager::newInstance is fatal.
    FATAL_CHECK(deviceManager);
}

EditText::~EditText() {
    GLManager::getKeyboardManager()->initKeysAsNotPressed();
}

void EditText::injectKeyEvent(int code) {
    // Drops negative codes and codes from KEYASCII_F1 up, and drops every key while the field is
    // inactive.
    if (!active || code < 0 || code >= KeyboardManager::KEYASCII_F1) {
        return;
    }
    const int length = static_cast<int>(text.size());
    switch (code) {
    case KEY_BACKSPACE:
        if (cursor > 0) {
            cursor--;
            // Erasing at the decremented cursor removes the character just left of the cursor.
            text.erase(cursor, 1);
        }
        break;
    case KEY_CURSOR_HOME:
        cursor = 0;
        break;
    case KeyboardManager::KEYASCII_RIGHT:
        if (cursor < length) {
            cursor++;
        }
        break;
    case KeyboardManager::KEYASCII_LEFT:
        if (cursor > 0) {
            cursor--;
        }
        break;
    case KeyboardManager::KEYASCII_DEL:
        if (cursor < length) {
            text.erase(cursor, 1);
        }
        break;
    default:
        if (accepts(code)) {
            insertChar(static_cast<char>(code));
        }
        break;
    }
}

bool EditText::accepts(int code) const {
    const char c = static_cast<char>(code);
    if (font == nullptr || !font->isSupported(c)) {
        return false;
    }
    if (digitsOnly) {
        // digitsOnly takes precedence over allowedCharacters.
        return c >= '0' && c <= '9';
    }
    // An empty allowedCharacters allows any character the font supports.
    return allowedCharacters.empty() || allowedCharacters.find(c) != std::string::npos;
}

bool EditText::isFull(size_t extraCharacters) const {
    // Example: with maxLength 5 and a 4-character text, one extra character gives 5, which fits,
    // while two give 6, which is refused. NO_MAX_LENGTH never fills.
    return maxLength != NO_MAX_LENGTH && text.size() + extraCharacters > static_cast<size_t>(maxLength);
}

void EditText::insertChar(char c) {
    if (isFull(1)) {
        return;
    }
    text.insert(text.begin() + cursor, c);
    cursor++;
}

void EditText::insertStringAtEnd(const char* s) {
    // A string that would overflow is refused whole, not cut.
    if (isFull(std::strlen(s))) {
        return;
    }
    text += s;
    cursor = static_cast<int>(text.size());
}

void EditText::eraseText() {
    text.clear();
    cursor = 0;
}

void EditText::draw(float scale) {
    const Float2 scales(scale, scale);
    drawText(scales);
    if (!active) {
        return;
    }
    blink();
    if (cursorShown) {
        drawCursor(scales);
    }
}

void EditText::blink() {
    const int now = Utils::getTime();
    // Example: if the last toggle was at 1000 ms, the cursor toggles at the first draw after 1500
    // ms, such as 1501.
    if (now > timeLastBlink + BLINK_PERIOD_MS) {
        timeLastBlink = now;
        cursorShown = !cursorShown;
    }
}

void EditText::drawText(const Float2& scale) const {
    if (font == nullptr) {
        // Without a font the fixed 8 by 13 GLUT font is used, and scale is ignored.
        GLManager::getScene2D()->drawString(position.x(), position.y(), Scene2D::TEXT_8_BY_13_PIXELS, text.c_str());
    } else if (password) {
        Int2 end = position;
        for (size_t i = 0; i < text.size(); i++) {
            // Each star starts where the previous one ended, so n characters show as n stars.
            end = font->drawText(end, "*", scale, -1, false);
        }
    } else {
        font->drawText(position, text.c_str(), scale, -1, false);
    }
}

int EditText::cursorOffset(const Float2& scale) const {
    if (font == nullptr) {
        // With the fixed font each character is GLUT_CHARACTER_WIDTH pixels wide, unscaled.
        return cursor * GLUT_CHARACTER_WIDTH;
    }
    if (password) {
        return cursor * font->getWidth("*", -1, scale.x());
    }
    // The width of the first cursor characters of text.
    return font->getWidth(text.c_str(), cursor, scale.x());
}

void EditText::drawCursor(const Float2& scale) const {
    // CURSOR_SHIFT moves the bar 3 pixels left of the insertion point.
    const int x = position.x() + cursorOffset(scale) - CURSOR_SHIFT;
    if (font == nullptr) {
        GLManager::getScene2D()->drawString(x, position.y(), Scene2D::TEXT_8_BY_13_PIXELS, "|");
    } else {
        font->drawText(Int2(x, position.y()), "|", scale, -1, false);
    }
}
