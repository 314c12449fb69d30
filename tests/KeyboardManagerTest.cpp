/*
 * Checks how KeyboardManager tracks keys from the GLUT callbacks it is fed. pressKey and
 * pressSpecialKey append codes to keyEvents and hold them, the release calls let go of them, and
 * startEventPump clears the event list and ends taps. A key pressed and released inside one pump
 * stays held until the next pump, so the frame between the two pumps still sees it. The tests also
 * pin how GLUT special keys map into codes below KEY_COUNT, the keyConsumed flag behind no-repeat
 * queries, the reset done by initKeysAsNotPressed and the press hook.
 */
#include <gtest/gtest.h>

#include <GL/freeglut.h>

#include <utility>
#include <vector>

#include "KeyboardManager.h"

namespace {

// These are the modifier masks passed as the second argument of releaseCharacter, naming the
// modifiers still down when the key comes up.
const int NO_MODIFIER = 0;
const int SHIFT = KeyboardManager::GETMODIFIER_ACTIVE_SHIFT;
const int CTRL = KeyboardManager::GETMODIFIER_ACTIVE_CTRL;

// recordHook fills this list, since it has the plain int signature that setKeyPressedEventFunction
// takes. The hook test clears the list first, so calls left over from other tests never count.
std::vector<int> hookCalls;
void recordHook(int code) {
    hookCalls.push_back(code);
}

// Every code a test expects to be held; all others must read as released.
void expectHeldExactly(const KeyboardManager& keys, const std::vector<int>& held) {
    // Walks every code below KEY_COUNT through operator[], so a stray held flag anywhere in the
    // table fails with its code in the message.
    for (int code = 0; code < KeyboardManager::KEY_COUNT; code++) {
        bool expected = false;
        for (const int h : held) {
            expected = expected || h == code;
        }
        EXPECT_EQ(keys[code], expected) << "code " << code;
    }
}

} // namespace

TEST(KeyboardManagerTest, StartsWithNothingHeldAndTheTableFirst) {
    const KeyboardManager keys;
    expectHeldExactly(keys, {});
    EXPECT_TRUE(keys.keyEvents.empty());
    // Compares addresses: the held table must sit at offset zero of the manager, so a pointer to
    // the object and keyPressed coincide.
    EXPECT_EQ(static_cast<const void*>(&keys), static_cast<const void*>(keys.keyPressed));
}

TEST(KeyboardManagerTest, SpecialKeysMapIntoTheCodeSpace) {
    struct Case {
        int glutKey;
        int code;
    };
    // F keys count up from 256 (F1 is 256, F5 is 260, F12 is 267), and the arrows and page keys
    // fall below 35. Every key without a code maps to -1, including Home, End, Insert and unknown
    // values.
    const Case cases[] = {
        {GLUT_KEY_F1, 256}, {GLUT_KEY_F5, 260}, {GLUT_KEY_F12, 267},
        {GLUT_KEY_LEFT, 29}, {GLUT_KEY_UP, 30}, {GLUT_KEY_RIGHT, 28}, {GLUT_KEY_DOWN, 31},
        {GLUT_KEY_PAGE_UP, 33}, {GLUT_KEY_PAGE_DOWN, 34},
        {GLUT_KEY_HOME, -1}, {GLUT_KEY_END, -1}, {GLUT_KEY_INSERT, -1}, {0, -1}, {13, -1},
        {112 /* left Shift, as freeglut reports it */, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyboardManager::codeOfSpecialKey(c.glutKey), c.code) << "GLUT key " << c.glutKey;
    }
}

TEST(KeyboardManagerTest, PressAppendsAndHoldsReleaseOnlyLetsGo) {
    KeyboardManager keys;
    // The press is followed by a pump and only then by the release, so this is no tap: the release
    // lets go at once, and the pump has already emptied keyEvents.
    keys.pressKey('a');
    keys.startEventPump();
    keys.releaseCharacter('a', NO_MODIFIER);
    EXPECT_TRUE(keys.keyEvents.empty());
    expectHeldExactly(keys, {});

    keys.pressSpecialKey(GLUT_KEY_F5);
    keys.pressSpecialKey(GLUT_KEY_HOME);
    keys.pressKey('x');
    keys.pressKey('x');  // key repeat
    // Home maps to -1, so it adds nothing to keyEvents and holds nothing. The repeated 'x' is
    // listed twice but held once.
    EXPECT_EQ(keys.keyEvents, std::vector<int>({260, 120, 120}));
    expectHeldExactly(keys, {260, 'x'});

    // After this pump the F5 press is no longer fresh, so its release lets go at once while 'x'
    // stays held.
    keys.startEventPump();
    keys.releaseSpecialKey(GLUT_KEY_F5);
    keys.releaseSpecialKey(GLUT_KEY_HOME);
    expectHeldExactly(keys, {'x'});
    EXPECT_TRUE(keys.keyEvents.empty());
}

// Each case is what one event pump receives; the frame after it reads the
// held table, then the next pump starts.
TEST(KeyboardManagerTest, KeyTappedWithinOnePumpIsHeldForTheNextFrameOnly) {
    struct Case {
        const char* what;
        std::vector<int> pressed;
        std::vector<std::pair<unsigned char, int>> released;  // character and modifiers
        std::vector<int> heldInTheFrame;
    };
    const Case cases[] = {
        {"a letter", {'k'}, {{'k', NO_MODIFIER}}, {'k'}},
        {"a double tap", {'k', 'k'}, {{'k', NO_MODIFIER}, {'k', NO_MODIFIER}}, {'k'}},
        {"Tab", {9}, {{9, NO_MODIFIER}}, {9}},
        {"Shift+a, Shift let go first", {'A'}, {{'a', NO_MODIFIER}}, {'A'}},
        {"Ctrl+s, Ctrl let go first", {19}, {{'s', NO_MODIFIER}}, {19}},
        {"Shift+8, Shift let go first", {'*'}, {{'8', NO_MODIFIER}}, {'*'}},
        {"'/', Shift pressed before the release", {'/'}, {{'?', SHIFT}}, {'/'}},
        {"two keys", {'q', 'w'}, {{'w', NO_MODIFIER}, {'q', NO_MODIFIER}}, {'q', 'w'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyboardManager keys;
        // All presses come before all releases inside one pump, as with a quick tap. In the Shift
        // and Ctrl cases the released character differs from the pressed code, yet the release
        // must still find the tapped code.
        for (const int code : c.pressed) {
            keys.pressKey(code);
        }
        for (const auto& release : c.released) {
            keys.releaseCharacter(release.first, release.second);
        }
        EXPECT_EQ(keys.keyEvents, c.pressed) << "the frame's list is unchanged";
        expectHeldExactly(keys, c.heldInTheFrame);

        // The first pump ends every tap; the second checks that nothing comes back.
        keys.startEventPump();
        expectHeldExactly(keys, {});
        EXPECT_TRUE(keys.keyEvents.empty());
        keys.startEventPump();
        expectHeldExactly(keys, {});
    }
}

TEST(KeyboardManagerTest, SpecialKeyTappedWithinOnePumpIsHeldForTheNextFrame) {
    KeyboardManager keys;
    keys.pressSpecialKey(GLUT_KEY_F5);
    keys.releaseSpecialKey(GLUT_KEY_F5);
    keys.pressSpecialKey(GLUT_KEY_HOME);
    keys.releaseSpecialKey(GLUT_KEY_HOME);
    // Only F5 (260) is held, because the Home pair maps to -1 and leaves no trace.
    expectHeldExactly(keys, {KeyboardManager::KEYASCII_F5});
    keys.startEventPump();
    expectHeldExactly(keys, {});
}

TEST(KeyboardManagerTest, KeyHeldAcrossPumpsIsLetGoAtItsRelease) {
    KeyboardManager keys;
    keys.pressKey('e');
    keys.startEventPump();
    keys.startEventPump();
    expectHeldExactly(keys, {'e'});
    keys.releaseCharacter('e', NO_MODIFIER);
    expectHeldExactly(keys, {});

    // A key repeat in the pump of the release is no tap.
    keys.pressKey('d');
    keys.startEventPump();
    // 'd' was pressed before the pump, so this repeat and the release in the same pump let go at
    // once. keyEvents holds only the repeat, because the pump emptied the list.
    keys.pressKey('d');
    keys.releaseCharacter('d', NO_MODIFIER);
    EXPECT_EQ(keys.keyEvents, std::vector<int>({'d'}));
    expectHeldExactly(keys, {});

    // Pressed again in the pump that follows a tap: held as any press.
    keys.pressKey('s');
    keys.releaseCharacter('s', NO_MODIFIER);
    keys.startEventPump();
    // The pump ended the 's' tap, so this press is a fresh hold that outlasts the next pump until
    // it is released.
    keys.pressKey('s');
    keys.startEventPump();
    expectHeldExactly(keys, {'s'});
    keys.releaseCharacter('s', NO_MODIFIER);
    expectHeldExactly(keys, {});
}

TEST(KeyboardManagerTest, PageUpAndExclamationMarkShareOneCode) {
    KeyboardManager keys;
    keys.pressKey('!');
    // '!' is 33, the same value as KEYASCII_PAGEUP, so both keys share one slot and releasing Page
    // Up lets go of '!'.
    EXPECT_TRUE(keys[KeyboardManager::KEYASCII_PAGEUP]);
    keys.startEventPump();
    keys.releaseSpecialKey(GLUT_KEY_PAGE_UP);
    EXPECT_FALSE(keys['!']);
}

TEST(KeyboardManagerTest, ReleaseUnderOtherModifiersLetsGoOfTheWholeLetter) {
    struct Case {
        const char* what;
        int pressed;
        unsigned char released;
        int modifiersAtRelease;
    };
    const Case cases[] = {
        {"Shift+a, Shift let go first", 'A', 'a', NO_MODIFIER},
        {"a, Shift pressed before the release", 'a', 'A', SHIFT},
        {"Ctrl+a, Ctrl let go first", 1, 'a', NO_MODIFIER},
        {"a, Ctrl pressed before the release", 'a', 1, CTRL},
        {"Ctrl+w, Shift added before the release", 23, 'W', SHIFT},
        {"Ctrl+z released with Ctrl", 26, 26, CTRL},
        {"Shift+8 ('*'), Shift let go first", '*', '8', NO_MODIFIER},
        {"'/', Shift pressed before the release", '/', '?', SHIFT},
        {"Shift+' ('\"'), Shift let go first", '"', '\'', NO_MODIFIER},
    };
    for (const Case& c : cases) {
        KeyboardManager keys;
        keys.pressKey(c.pressed);
        keys.startEventPump();
        // The flag is set after the pump so the test can see the release clear keyConsumed as well
        // as the held flag.
        keys.keyConsumed[c.pressed] = true;
        keys.releaseCharacter(c.released, c.modifiersAtRelease);
        EXPECT_FALSE(keys[c.pressed]) << c.what;
        EXPECT_FALSE(keys.keyConsumed[c.pressed]) << c.what;
    }
}

TEST(KeyboardManagerTest, OtherReleasesLeaveOtherKeysHeld) {
    struct Case {
        const char* what;
        unsigned char released;
        int modifiersAtRelease;
    };
    // 'h' and Ctrl+h share nothing with Backspace (8), nor 'i' with Tab (9)
    // or 'm' with Enter (13): without Ctrl they are keys of their own.
    const Case cases[] = {
        {"Backspace", 8, NO_MODIFIER},
        {"Tab", 9, NO_MODIFIER},
        {"Enter with Shift", 13, SHIFT},
        {"digit 1", '1', SHIFT},
        {"Escape", 27, NO_MODIFIER},
    };
    // Letters near the control codes, '!' and the Left arrow code are held alongside the released
    // key, and none may be let go by it. Even '!' stays held when '1' is released with Shift.
    const std::vector<int> others = {'h', 'H', 'i', 'I', 'm', 'M', '!', KeyboardManager::KEYASCII_LEFT};
    for (const Case& c : cases) {
        KeyboardManager keys;
        for (const int other : others) {
            keys.pressKey(other);
        }
        keys.pressKey(c.released);
        keys.startEventPump();
        keys.releaseCharacter(c.released, c.modifiersAtRelease);
        EXPECT_FALSE(keys[c.released]) << c.what;
        for (const int other : others) {
            EXPECT_TRUE(keys[other]) << c.what << ", other key " << other;
        }
    }
}

TEST(KeyboardManagerTest, PressSetsOnlyItsOwnCode) {
    KeyboardManager keys;
    keys.pressKey('A');
    expectHeldExactly(keys, {'A'});
}

TEST(KeyboardManagerTest, ConsumedPressStaysConsumedUntilReleased) {
    KeyboardManager keys;
    // The no-repeat query of the keys' users: true once per press.
    const auto takePress = [&keys](int code) {
        // A press is fresh only while it is held and not yet consumed. Taking it marks it
        // consumed, so a repeat or a later query during the same hold answers false until a
        // release clears the flag.
        const bool fresh = keys.keyPressed[code] && !keys.keyConsumed[code];
        if (fresh) {
            keys.keyConsumed[code] = true;
        }
        return fresh;
    };
    keys.pressKey('e');
    EXPECT_TRUE(takePress('e'));
    keys.startEventPump();
    keys.pressKey('e');  // a repeat is not a new press
    EXPECT_FALSE(takePress('e'));
    // The release clears the consumed flag, so the press after it counts again.
    keys.releaseCharacter('e', NO_MODIFIER);
    EXPECT_FALSE(takePress('e'));
    keys.pressKey('e');
    EXPECT_TRUE(takePress('e'));

    // A tap is taken once in the frame after its pump, and again after the next tap.
    keys.startEventPump();
    // 'e' is held from before this pump, so this release lets go at once. The press and release
    // that follow form a tap, which is held for this frame and taken once.
    keys.releaseCharacter('e', NO_MODIFIER);
    keys.pressKey('e');
    keys.releaseCharacter('e', NO_MODIFIER);
    EXPECT_TRUE(takePress('e'));
    EXPECT_FALSE(takePress('e'));
    keys.startEventPump();
    // The pump ends the tap, and a new tap after it can be taken again.
    EXPECT_FALSE(takePress('e'));
    keys.pressKey('e');
    keys.releaseCharacter('e', NO_MODIFIER);
    EXPECT_TRUE(takePress('e'));
}

TEST(KeyboardManagerTest, InitKeysAsNotPressedClearsTablesAndKeepsEvents) {
    KeyboardManager keys;
    keys.pressKey('q');
    keys.pressSpecialKey(GLUT_KEY_UP);
    keys.keyConsumed[int('q')] = true;
    keys.releaseSpecialKey(GLUT_KEY_UP);  // a tap, held until the next pump
    // Clears the held and consumed flags, including the pending Up tap, but leaves keyEvents as it
    // was: 'q' and Up as code 30.
    keys.initKeysAsNotPressed();
    expectHeldExactly(keys, {});
    EXPECT_FALSE(keys.keyConsumed[int('q')]);
    EXPECT_EQ(keys.keyEvents, std::vector<int>({'q', 30}));
    // After the reset a repeat holds 'q' anew, and the pump keeps it held because it is no tap.
    keys.pressKey('q');  // a repeat holds it again
    keys.startEventPump();
    expectHeldExactly(keys, {'q'});
}

TEST(KeyboardManagerTest, HookSeesEachPressBeforeItIsListedAndNoRelease) {
    KeyboardManager keys;
    hookCalls.clear();
    keys.setKeyPressedEventFunction(recordHook);
    keys.pressKey('z');
    keys.pressSpecialKey(GLUT_KEY_F2);
    keys.pressSpecialKey(GLUT_KEY_HOME);
    keys.releaseCharacter('z', NO_MODIFIER);
    keys.setKeyPressedEventFunction(nullptr);
    keys.pressKey('y');
    // Only 'z' and F2 (257) reach the hook. Home maps to -1, releases never call the hook, and
    // once the hook is set to nullptr the press of 'y' is not reported.
    EXPECT_EQ(hookCalls, std::vector<int>({'z', 257}));
}
