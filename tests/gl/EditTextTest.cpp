/*
 * Tests for the single-line text field, fed key codes directly and drawn over the fixture's
 * default font. Each test builds a fresh field at (100, 100), types a sequence of codes into it,
 * then checks its public text and cursor or the pixels it leaves in the back buffer. The drawing
 * checks all go through drawnBlock, which clears to black, draws in white and reads back a fixed
 * block around the field. Comparisons are made between two draws rather than against fixed
 * pictures, so they hold for any font size. Blink tests freeze time with a stopped clock.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <memory>
#include <string>
#include <vector>

#include "DeviceManager.h"
#include "EditText.h"
#include "Font.h"
#include "GLManager.h"
#include "GlHarness.h"
#include "KeyboardManager.h"
#include "Scene2D.h"
#include "TestClock.h"
#include "TestFiles.h"
#include "Utils.h"

namespace {

const int BACKSPACE = 8;
const int HOME = 11;
const int ENTER = KeyboardManager::KEYASCII_ENTER;
const int RIGHT = KeyboardManager::KEYASCII_RIGHT;
const int LEFT = KeyboardManager::KEYASCII_LEFT;
const int DEL = KeyboardManager::KEYASCII_DEL;
const int PAGE_UP = KeyboardManager::KEYASCII_PAGEUP;
const int F1 = KeyboardManager::KEYASCII_F1;
const int F9 = KeyboardManager::KEYASCII_F9;
const int F12 = KeyboardManager::KEYASCII_F12;

// Maps each character to its byte value as a key code, so "ab" becomes {97, 98}; a char above 127
// would give a negative code where char is signed.
std::vector<int> keysOf(const std::string& characters) {
    return std::vector<int>(characters.begin(), characters.end());
}

// Takes the left list by value and appends to that copy, so table rows can chain typed text and
// special keys without changing the operands.
std::vector<int> operator+(std::vector<int> keys, const std::vector<int>& more) {
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

// The colour bytes of a block of the back buffer, rows from the bottom.
std::vector<unsigned char> readBlock(int x, int y, int width, int height) {
    // Three bytes per pixel; the size_t cast keeps the product from overflowing int for large
    // blocks.
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    // Packs rows tightly, so row r starts at byte r * width * 3 even when that is not a multiple
    // of four.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    // OpenGL counts rows from the bottom, so a block whose top is y in window coordinates starts
    // at row WINDOW_HEIGHT - y - height; with y = 90 and height = 60 that is WINDOW_HEIGHT - 150.
    glReadPixels(x, GlTest::WINDOW_HEIGHT - y - height, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

// Counts the pixels bright enough to be ink: white (765) counts, black (0) does not, and grey
// (100, 100, 100) sums to exactly 300 and is not counted because the test is strict.
int litPixels(const std::vector<unsigned char>& rgb) {
    int lit = 0;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        lit += rgb[i] + rgb[i + 1] + rgb[i + 2] > 300 ? 1 : 0;
    }
    return lit;
}

} // namespace

class EditTextTest : public GlTestWithDefaultFont {
protected:
    // An empty allowed list puts no filter on the characters, as the first filter case shows.
    std::unique_ptr<EditText> field(int maxLength = EditText::NO_MAX_LENGTH, const std::string& allowed = "") {
        return std::make_unique<EditText>(maxLength, Int2(100, 100), font.get(), allowed);
    }

    // Only the key codes go to the field; no press or release state is set in the keyboard
    // manager.
    static void type(EditText& edit, const std::vector<int>& keys) {
        for (const int key : keys) {
            edit.injectKeyEvent(key);
        }
    }

    // Clears the screen, draws the field in white and returns the block it covers.
    std::vector<unsigned char> drawnBlock(EditText& edit) {
        GLManager::clearBackground(GLManager::Color(0, 0, 0, 255));
        GLManager::getScene2D()->set2DMode();
        GLManager::setColor(GLManager::Color(255, 255, 255, 255));
        edit.draw(1.0f);
        // The block spans x 80 to 379 and y 90 to 149, so it holds the field drawn at (100, 100)
        // or (100, 120) with margin on each side.
        return readBlock(80, 90, 300, 60);
    }
};

TEST_F(EditTextTest, KeysTypeAtTheCursorAndMoveOrEraseAroundIt) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        std::string text;
        int cursor;
    };
    // Each case starts from an empty field. It checks that the cursor stays within 0 to the text
    // length, that Home goes to 0, and that Backspace removes the character before the cursor
    // while Del removes the one at it. Codes the field does not take (Enter, 200, 0, 128) and the
    // function keys change nothing; Page Up is pinned as inserting '!'.
    const Case cases[] = {
        {"typing", keysOf("abc"), "abc", 3},
        {"insert in the middle", keysOf("abc") + std::vector<int>{LEFT, LEFT} + keysOf("X"), "aXbc", 2},
        {"home then insert", keysOf("abc") + std::vector<int>{HOME} + keysOf("X"), "Xabc", 1},
        {"right moves back", keysOf("abc") + std::vector<int>{HOME, RIGHT, RIGHT}, "abc", 2},
        {"backspace before the cursor", keysOf("abc") + std::vector<int>{LEFT, BACKSPACE}, "ac", 1},
        {"delete at the cursor", keysOf("abc") + std::vector<int>{HOME, DEL}, "bc", 0},
        {"backspace at 0", keysOf("ab") + std::vector<int>{HOME, BACKSPACE}, "ab", 0},
        {"delete at the end", keysOf("ab") + std::vector<int>{DEL}, "ab", 2},
        {"right at the end, left at 0", keysOf("ab") + std::vector<int>{RIGHT, HOME, LEFT}, "ab", 0},
        {"spaces are typed", keysOf("a b"), "a b", 3},
        {"enter and unsupported codes", keysOf("ab") + std::vector<int>{ENTER, 200, 0, 127 + 1}, "ab", 2},
        {"page up arrives as '!'", keysOf("ab") + std::vector<int>{PAGE_UP}, "ab!", 3},
        {"F9 does not erase", keysOf("abc") + std::vector<int>{F9}, "abc", 3},
        {"F12 does not go home", keysOf("abc") + std::vector<int>{F12} + keysOf("X"), "abcX", 4},
        {"F1 inserts nothing", keysOf("abc") + std::vector<int>{F1, F1 + 'x'}, "abc", 3},
    };
    for (const Case& c : cases) {
        // Names the case in any failure message, because every case runs inside this one test.
        SCOPED_TRACE(c.name);
        const std::unique_ptr<EditText> edit = field();
        type(*edit, c.keys);
        EXPECT_EQ(edit->text, c.text);
        EXPECT_EQ(edit->cursor, c.cursor);
    }
}

// Typing stops at the maximum, and insertStringAtEnd takes either the whole string or nothing. It
// always appends after the last character and moves the cursor to the end, even after Home: "ab"
// with the cursor at 0 becomes "abz" with the cursor at 3.
TEST_F(EditTextTest, TextNeverGrowsPastItsMaximumLength) {
    const std::unique_ptr<EditText> edit = field(3);
    type(*edit, keysOf("abcd"));
    EXPECT_EQ(edit->text, "abc");
    edit->insertStringAtEnd("d");
    EXPECT_EQ(edit->text, "abc");
    type(*edit, {BACKSPACE, HOME});
    edit->insertStringAtEnd("z");
    EXPECT_EQ(edit->text, "abz");
    EXPECT_EQ(edit->cursor, 3);

    const std::unique_ptr<EditText> five = field(5);
    five->insertStringAtEnd("abc");
    // 3 + 3 = 6 would pass the limit of 5, so nothing is added; "de" then brings it to exactly 5.
    five->insertStringAtEnd("def");  // all or nothing
    EXPECT_EQ(five->text, "abc");
    five->insertStringAtEnd("de");
    EXPECT_EQ(five->text, "abcde");

    const std::unique_ptr<EditText> unlimited = field();
    unlimited->insertStringAtEnd(std::string(1000, 'x').c_str());
    type(*unlimited, keysOf("y"));
    // Without a limit, 1000 inserted characters plus one typed give 1001.
    EXPECT_EQ(unlimited->text.size(), 1001u);
    unlimited->eraseText();
    EXPECT_EQ(unlimited->text, "");
    EXPECT_EQ(unlimited->cursor, 0);
}

TEST_F(EditTextTest, CharacterFiltersKeepOnlyWhatTheyAllow) {
    struct Case {
        const char* allowed;
        bool digitsOnly;
        std::string typed;
        std::string text;
    };
    // digitsOnly is applied even when an allowed list is given, and the list is not added to it:
    // with "ab" allowed and digitsOnly set, the letters a and b are still dropped.
    const Case cases[] = {
        {"", false, "a1.b2 ", "a1.b2 "},
        {"0123456789.", false, "a1.b2 ", "1.2"},
        {"", true, "a1.b2 ", "12"},
        {"ab", true, "a1.b2 ", "12"},  // digits only wins over the list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.allowed) + (c.digitsOnly ? " digits" : ""));
        const std::unique_ptr<EditText> edit = field(EditText::NO_MAX_LENGTH, c.allowed);
        // digitsOnly is a public field set after construction; the constructor only takes the
        // allowed list.
        edit->digitsOnly = c.digitsOnly;
        type(*edit, keysOf(c.typed));
        EXPECT_EQ(edit->text, c.text);
    }
}

// While inactive the field ignores every key and its draw leaves the blink state untouched. The
// active draw afterwards must light more pixels, and the extra ones are the cursor.
TEST_F(EditTextTest, InactiveFieldTakesNoKeysAndShowsNoCursor) {
    const std::unique_ptr<EditText> edit = field();
    type(*edit, keysOf("ab"));
    edit->active = false;
    type(*edit, keysOf("c") + std::vector<int>{BACKSPACE, HOME});
    EXPECT_EQ(edit->text, "ab");
    EXPECT_EQ(edit->cursor, 2);

    edit->cursorShown = true;
    edit->timeLastBlink = 0;
    const std::vector<unsigned char> inactive = drawnBlock(*edit);
    EXPECT_TRUE(edit->cursorShown);  // no blinking while inactive
    EXPECT_EQ(edit->timeLastBlink, 0);

    edit->active = true;
    // With the last blink 60 s in the future the elapsed time is negative, so this draw cannot
    // toggle the cursor off.
    edit->timeLastBlink = Utils::getTime() + 60000;  // keeps the cursor shown for this draw
    EXPECT_GT(litPixels(drawnBlock(*edit)), litPixels(inactive));
}

TEST_F(EditTextTest, CursorBlinksEveryHalfSecond) {
    const std::unique_ptr<EditText> edit = field();
    edit->cursorShown = true;
    // The stopped clock fixes Utils::getTime for its lifetime, so only advanceMs moves time and
    // the toggles fall on known milliseconds.
    const testclock::StoppedClock clock;
    const int start = Utils::getTime();
    edit->timeLastBlink = start;

    // After exactly one period the cursor does not toggle; only a gap strictly greater than
    // BLINK_PERIOD_MS does.
    clock.advanceMs(EditText::BLINK_PERIOD_MS);
    drawnBlock(*edit);
    EXPECT_TRUE(edit->cursorShown);
    EXPECT_EQ(edit->timeLastBlink, start);

    clock.advanceMs(1);
    drawnBlock(*edit);
    EXPECT_FALSE(edit->cursorShown);
    // A toggle restarts the period from the current time, so the next toggle needs another period
    // plus one millisecond.
    EXPECT_EQ(edit->timeLastBlink, Utils::getTime());

    clock.advanceMs(EditText::BLINK_PERIOD_MS + 1);
    drawnBlock(*edit);
    EXPECT_TRUE(edit->cursorShown);
}

TEST_F(EditTextTest, CursorIsDrawnThreePixelsBeforeTheEndOfTheTextBeforeIt) {
    const std::unique_ptr<EditText> edit = field();
    // "WW" then Left leaves the cursor at 1, so the text before it is one "W".
    type(*edit, keysOf("WW") + std::vector<int>{LEFT});
    edit->active = false;
    // The inactive draw has no cursor, so the columns that differ in the second draw belong to it.
    const std::vector<unsigned char> withoutCursor = drawnBlock(*edit);

    edit->active = true;
    edit->cursorShown = true;
    edit->timeLastBlink = Utils::getTime() + 60000;
    const std::vector<unsigned char> withCursor = drawnBlock(*edit);

    // The cursor's columns are the ones that changed.
    int firstChanged = -1;
    // Scans the columns left to right and stops at the first one where any row's red byte differs.
    for (int x = 0; x < 300 && firstChanged < 0; x++) {
        for (int y = 0; y < 60; y++) {
            const size_t i = (static_cast<size_t>(y) * 300 + x) * 3;
            if (withCursor[i] != withoutCursor[i]) {
                firstChanged = x;
                break;
            }
        }
    }
    ASSERT_GE(firstChanged, 0);
    // Expected screen column: the field's x of 100 plus the width of the text before the cursor,
    // minus 3. The found column is block-relative, hence the 80 added below, and 4 pixels of slack
    // cover the cursor's own width and glyph spacing.
    const int cursorX = 100 + font->getWidth("W", -1, 1.0f) - 3;
    EXPECT_NEAR(80 + firstChanged, cursorX, 4);
}

// A password field must draw exactly the pixels of a plain field holding as many '*' as its text
// has characters, while keeping its real text.
TEST_F(EditTextTest, PasswordShowsOneStarPerCharacter) {
    const std::unique_ptr<EditText> secret = field();
    type(*secret, keysOf("abc"));
    secret->password = true;
    secret->active = false;
    const std::unique_ptr<EditText> stars = field();
    type(*stars, keysOf("***"));
    stars->active = false;

    const std::vector<unsigned char> secretBlock = drawnBlock(*secret);
    EXPECT_GT(litPixels(secretBlock), 0);
    EXPECT_EQ(secretBlock, drawnBlock(*stars));
    EXPECT_EQ(secret->text, "abc");
}

TEST_F(EditTextTest, WithoutFontNothingIsTypedButTheTextIsDrawn) {
    // A field with no font. Typed keys are dropped, while insertStringAtEnd and Backspace still
    // edit the text, and a draw still lights pixels.
    EditText edit(EditText::NO_MAX_LENGTH, Int2(100, 120), nullptr, "");
    type(edit, keysOf("abc"));
    EXPECT_EQ(edit.text, "");
    edit.insertStringAtEnd("hello");
    type(edit, {BACKSPACE});
    EXPECT_EQ(edit.text, "hell");

    edit.active = false;
    EXPECT_GT(litPixels(drawnBlock(edit)), 0);
}

// Deleting a field clears the keyboard manager's pressed flags, both for a character key and for a
// function key code.
TEST_F(EditTextTest, DeletingTheFieldReleasesHeldKeys) {
    KeyboardManager* const keyboard = GLManager::getKeyboardManager();
    auto edit = field();
    keyboard->pressKey('w');
    keyboard->pressKey(F9);
    ASSERT_TRUE(keyboard->keyPressed[int('w')]);
    edit.reset();
    EXPECT_FALSE(keyboard->keyPressed[int('w')]);
    EXPECT_FALSE(keyboard->keyPressed[F9]);
}

// A plain TEST, so no fixture creates the global deviceManager; its absence must end the process
// with code 1 and a fatal report that names EditText and deviceManager.
TEST(EditTextDeathTest, NeedsADeviceManager) {
    ASSERT_EQ(deviceManager, nullptr);
    EXPECT_EXIT(EditText(10, Int2(0, 0), nullptr, ""), testing::ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern("vellux_src/EditText", "deviceManager", nullptr)));
}
