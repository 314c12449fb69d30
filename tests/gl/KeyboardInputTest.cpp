/*
 * Sends real X input with the xdotool command to this process's own window, then reads it back
 * through the frame pump. The test checks the per-frame key list, the held-key table and the mouse
 * event list. SetUp gives the window a title unique to the process, pumps frames until xdotool
 * finds it, and clears whatever was collected meanwhile. Each test then sends events and calls
 * pumpFrames, which appends every frame's key and mouse events to the fixture's vectors, so
 * nothing is lost between frames.
 */
#include <gtest/gtest.h>

#include <GL/freeglut.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DeviceManager.h"
#include "GlHarness.h"
#include "KeyboardManager.h"

namespace {

// Runs a shell command and returns everything it writes to standard output. It returns an empty
// string if the pipe cannot be opened; standard error is not read.
std::string runCommand(const std::string& command) {
    std::string output;
    FILE* const pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) {
        output += buffer;
    }
    pclose(pipe);
    return output;
}

} // namespace

// Real X events sent by xdotool to this process's window, read back through
// the frame pump as the game reads them.
class KeyboardInputTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // The tests need the xdotool command, so they are skipped where it is not installed.
        if (std::system("command -v xdotool > /dev/null 2>&1") != 0) {
            GTEST_SKIP() << "xdotool is not installed";
        }
        keys = GLManager::getKeyboardManager();
        // The process id makes the title unique, and the anchored search pattern matches only this
        // exact title.
        const std::string title = "korvel input " + std::to_string(getpid());
        glutSetWindowTitle(title.c_str());
        // The window may not be found until frames have been pumped. The search is retried for up
        // to 50 frames, and only the first window id in the output is kept.
        for (int attempt = 0; attempt < 50 && windowId.empty(); attempt++) {
            pumpFrames(1);
            const std::string found = runCommand("xdotool search --name '^" + title + "$' 2>/dev/null");
            windowId = found.substr(0, found.find('\n'));
        }
        ASSERT_FALSE(windowId.empty()) << "no window named " << title;
        // Events produced while searching are discarded, so each test starts with empty lists.
        keyEvents.clear();
        mouseEvents.clear();
    }

    // Sends events straight to this window (not through the focus), so other
    // test windows on the same display do not get them.
    void xdotool(const std::string& arguments) {
        // Standard error is discarded; a non-zero exit status fails the test and shows the
        // command.
        const std::string command = "xdotool " + arguments + " 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    void pumpFrames(int count) {
        for (int frame = 0; frame < count; frame++) {
            pumpFrame();
            // The manager's list holds only the latest frame's keys, so it is copied after every
            // pump.
            keyEvents.insert(keyEvents.end(), keys->keyEvents.begin(), keys->keyEvents.end());
            const std::vector<MouseEvent>& mouse = GLManager::getMouseEvents();
            mouseEvents.insert(mouseEvents.end(), mouse.begin(), mouse.end());
        }
    }

    std::string windowId;
    KeyboardManager* keys = nullptr;
    std::vector<int> keyEvents;
    std::vector<MouseEvent> mouseEvents;
};

TEST_F(KeyboardInputTest, KeysReachTheFrameListAndTheHeldTable) {
    xdotool("key --window " + windowId + " a F5 Home Page_Up exclam");
    pumpFrames(5);
    // Home has no code; Page Up and "!" share one.
    EXPECT_EQ(keyEvents, (std::vector<int>{'a', KeyboardManager::KEYASCII_F5, 33, 33}));
    // Each key was pressed and released by the key command, so none of them is still held.
    for (const int code : {int('a'), KeyboardManager::KEYASCII_F5, 33}) {
        EXPECT_FALSE((*keys)[code]) << code;
    }

    // keydown without keyup keeps F5 held across frames until the release arrives.
    xdotool("keydown --window " + windowId + " F5");
    pumpFrames(3);
    EXPECT_TRUE((*keys)[KeyboardManager::KEYASCII_F5]);
    xdotool("keyup --window " + windowId + " F5");
    pumpFrames(3);
    EXPECT_FALSE((*keys)[KeyboardManager::KEYASCII_F5]);
}

// A quick tap: press and release reach the window before the next pump. The
// frame after the pump that brought the press sees the key held, once.
TEST_F(KeyboardInputTest, QuickTapIsHeldForTheFrameAfterItsPump) {
    for (const char* key : {"k", "Tab", "F5"}) {
        SCOPED_TRACE(key);
        keyEvents.clear();
        xdotool(std::string("key --window ") + windowId + " " + key);
        // Waits for up to 50 frames until the press shows up in the collected list.
        for (int frame = 0; frame < 50 && keyEvents.empty(); frame++) {
            pumpFrames(1);
        }
        ASSERT_EQ(keyEvents.size(), 1u);
        const int code = keyEvents[0];
        EXPECT_TRUE((*keys)[code]) << "the tap is lost to the frame";
        pumpFrames(3);
        EXPECT_FALSE((*keys)[code]);
        // The release adds nothing to the key list; only the press is listed.
        EXPECT_EQ(keyEvents.size(), 1u);
    }
}

TEST_F(KeyboardInputTest, LetterReleasedAfterItsModifierIsNotLeftHeld) {
    struct Case {
        const char* modifier;
        const char* letter;
        int pressedCode;
    };
    // With the modifier down, the letter is reported under a different code: 'A' for shift with a,
    // and 5 for ctrl with e.
    const Case cases[] = {{"shift", "a", 'A'}, {"ctrl", "e", 5}};
    for (const Case& c : cases) {
        keyEvents.clear();
        xdotool("keydown --window " + windowId + " " + c.modifier + "+" + c.letter);
        pumpFrames(3);
        EXPECT_EQ(keyEvents, std::vector<int>{c.pressedCode}) << c.modifier;
        EXPECT_TRUE((*keys)[c.pressedCode]) << c.modifier;

        // The modifier goes up first, so GLUT reports the plain letter's release.
        xdotool("keyup --window " + windowId + " " + c.modifier);
        xdotool("keyup --window " + windowId + " " + c.letter);
        pumpFrames(3);
        // Every code is checked, because the release arrives under a different code than the press
        // and could leave the pressed code set.
        for (int code = 0; code < KeyboardManager::KEY_COUNT; code++) {
            EXPECT_FALSE((*keys)[code]) << c.modifier << ": code " << code << " still held";
        }
    }
}

TEST_F(KeyboardInputTest, MouseEventsReachTheFrameList) {
    // Away from the other test windows, which open at the top-left corner.
    xdotool("windowmove --sync " + windowId + " 200 150");
    xdotool("windowraise " + windowId);
    pumpFrames(3);
    mouseEvents.clear();

    xdotool("mousemove --window " + windowId + " 700 550");
    // Click 1 is a press then a release of the left button at the pointer's position.
    xdotool("click --window " + windowId + " 1");
    xdotool("click --window " + windowId + " 5");  // one wheel step down
    pumpFrames(5);
    // Moving the pointer from the program also produces a motion event without a button.
    GLManager::setMousePosition(Int2(750, 580));
    pumpFrames(5);

    // xdotool's button 5 arrives as button 4, as a press followed by a release.
    const std::vector<MouseEvent> expected = {
        {700, 550, -1, MouseEvent::MOTION_WITHOUT_BUTTON},
        {700, 550, GLUT_LEFT_BUTTON, MouseEvent::PRESSED},
        {700, 550, GLUT_LEFT_BUTTON, MouseEvent::RELEASED},
        {700, 550, 4, MouseEvent::PRESSED},
        {700, 550, 4, MouseEvent::RELEASED},
        {750, 580, -1, MouseEvent::MOTION_WITHOUT_BUTTON},
    };
    ASSERT_EQ(mouseEvents.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(mouseEvents[i].x, expected[i].x) << "event " << i;
        EXPECT_EQ(mouseEvents[i].y, expected[i].y) << "event " << i;
        EXPECT_EQ(mouseEvents[i].button, expected[i].button) << "event " << i;
        EXPECT_EQ(mouseEvents[i].type, expected[i].type) << "event " << i;
    }
    EXPECT_EQ(GLManager::getMousePosition(), Int2(750, 580));
    // Both clicks were released, so neither the left button nor the wheel step is held.
    EXPECT_FALSE(GLManager::getMouseButton(GLManager::MOUSE_LEFT_BUTTON));
    EXPECT_FALSE(GLManager::getMouseButton(GLManager::MOUSE_WHEEL_DOWN));
}
