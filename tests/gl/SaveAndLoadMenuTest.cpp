/*
 * Tests a file chooser that lists the files with one extension in a folder, lets the pointer pick
 * an entry, and can take a new name typed into a text field. The fixture writes three files into a
 * fresh folder, places the list at a known spot and opens the chooser. Each test then feeds
 * pointer events through GLManager's mouse callbacks, or keys through injectKeyEvent, and polls
 * manageAndGetFileOrNull, which hands back a full path once per choice. Line positions come from
 * the font image height, so the pointer lands mid-line whatever the font size.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DeviceManager.h"
#include "EditText.h"
#include "SaveAndLoadMenu.h"
#include "Font.h"
#include "GLManager.h"
#include "GlHarness.h"
#include "Image.h"
#include "KeyboardManager.h"
#include "Scene2D.h"
#include "TestFiles.h"
#include "Utils.h"

namespace {

// Where the list is drawn; every pointer event uses LIST_X + 5 so that x falls inside the entries.
const int LIST_X = 40;
const int LIST_TOP = 100;
// The left-button, down and up values GLUT uses for its mouse callback, passed straight to
// GLManager::mouseFunc.
const int GLUT_LEFT = 0;
const int GLUT_DOWN = 0;
const int GLUT_UP = 1;

} // namespace

class SaveAndLoadMenuTest : public GlTestWithDefaultFont {
protected:
    void SetUp() override {
        GlTestWithDefaultFont::SetUp();
        if (IsSkipped()) {
            return;
        }
        // One list line is as tall as the font image, so line n starts at LIST_TOP + n *
        // lineHeight.
        lineHeight = font->getImage().getHeight();
        folder = workDir().file("saves");
        std::filesystem::create_directory(folder);
        testfiles::writeFile(folder + "/a.sav", "a");
        testfiles::writeFile(folder + "/b.sav", "b");
        testfiles::writeFile(folder + "/c.sav", "c");
        chooser = std::make_unique<SaveAndLoadMenu>(deviceManager, *font);
        chooser->listPosition = Int2(LIST_X, LIST_TOP);
        chooser->extension = ".sav";
        // The extension is set before reading the folder, so the list holds exactly the three .sav
        // files.
        chooser->setOrUpdateFileListFromFolder(folder.c_str());
        ASSERT_EQ(chooser->files.size(), 3u);
        // Opening is only this flag; nothing else has to be called before manage() acts on input.
        chooser->shown = true;
    }

    void TearDown() override {
        // A button left down by a test would carry into the next one, so it is released before the
        // chooser is dropped.
        release();
        chooser.reset();
        GlTestWithDefaultFont::TearDown();
    }

    int lineY(int line) const { return LIST_TOP + line * lineHeight + lineHeight / 2; }

    static void pointAt(int y) { GLManager::passiveMotionFunc(LIST_X + 5, y); }
    // The pointer is moved first so the chooser's hovered line matches where the press happens.
    static void press(int y) {
        pointAt(y);
        GLManager::mouseFunc(GLUT_LEFT, GLUT_DOWN, LIST_X + 5, y);
    }
    // Where the button comes up does not matter to these tests, so y 0 is used.
    static void release() { GLManager::mouseFunc(GLUT_LEFT, GLUT_UP, LIST_X + 5, 0); }

    // Turns the null of "nothing chosen" into a printable string that EXPECT_EQ can compare.
    std::string manage() {
        const char* const path = chooser->manageAndGetFileOrNull();
        return path != nullptr ? path : "(none)";
    }

    void typeName(const std::string& name) {
        for (const char c : name) {
            chooser->injectKeyEvent(c);
        }
        chooser->injectKeyEvent(KeyboardManager::KEYASCII_ENTER);
    }

    // Opens the text field by clicking the line after the last entry.
    void startTypingANewName() {
        chooser->newFileLabel = "New save";
        // A release followed by one manage call clears any earlier press, since a press is acted
        // on only once.
        release();
        manage();
        press(lineY(3));
        // Clicking the new-file line opens the text field instead of returning a path.
        ASSERT_EQ(manage(), "(none)");
        ASSERT_TRUE(chooser->typingNewName);
        release();
    }

    int lineHeight = 0;
    std::string folder;
    std::unique_ptr<SaveAndLoadMenu> chooser;
};

TEST_F(SaveAndLoadMenuTest, ListsTheFolderEntriesOrNothing) {
    EXPECT_EQ(std::set<std::string>(chooser->files.begin(), chooser->files.end()),
              (std::set<std::string>{"a.sav", "b.sav", "c.sav"}));
    EXPECT_EQ(chooser->folder, folder);

    chooser->setOrUpdateFileListFromFolder((folder + "/missing").c_str());
    EXPECT_TRUE(chooser->files.empty());
    chooser->setOrUpdateFileListFromFolder(nullptr);
    EXPECT_TRUE(chooser->files.empty());
    EXPECT_EQ(chooser->folder, "");
    press(lineY(0));
    EXPECT_EQ(manage(), "(none)");  // no folder: nothing to choose
}

// The line is the offset from LIST_TOP divided by lineHeight, rounded toward minus infinity:
// LIST_TOP - 1 gives -1 rather than 0, and LIST_TOP - lineHeight - 1 gives -2.
TEST_F(SaveAndLoadMenuTest, LineUnderThePointerRoundsDownAboveTheList) {
    struct Case {
        int y;
        int line;
    };
    const Case cases[] = {
        {LIST_TOP, 0},
        {LIST_TOP + lineHeight - 1, 0},
        {LIST_TOP + lineHeight, 1},
        {LIST_TOP + 5 * lineHeight, 5},
        {LIST_TOP - 1, -1},
        {LIST_TOP - lineHeight, -1},
        {LIST_TOP - lineHeight - 1, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        pointAt(c.y);
        EXPECT_EQ(chooser->getSelectedFileWithMouse(), c.line);
    }
}

TEST_F(SaveAndLoadMenuTest, PressOverAnEntryChoosesItOncePerPress) {
    const std::string entry = chooser->files[1];
    chooser->messageDuration = 2000;
    press(lineY(1));
    // Taken before manage() runs, so the end time set during that call is at least before + 2000.
    const int before = Utils::getTime();
    EXPECT_EQ(manage(), folder + "/" + entry);
    EXPECT_EQ(chooser->result, folder + "/" + entry);
    EXPECT_FALSE(chooser->shown);
    EXPECT_GE(chooser->messageEndTime, before + 2000);
    EXPECT_EQ(manage(), "(none)");  // closed

    // Reopened while the same press is still held, to show it is not acted on twice.
    chooser->shown = true;
    EXPECT_EQ(manage(), "(none)");  // the same press does not choose again
    release();
    EXPECT_EQ(manage(), "(none)");
    press(lineY(0));
    EXPECT_EQ(manage(), folder + "/" + chooser->files[0]);
}

TEST_F(SaveAndLoadMenuTest, PressesOffTheEntriesChooseNothing) {
    struct Case {
        const char* name;
        const char* newFileLabel;
        int y;
    };
    const Case cases[] = {
        {"just above the list", nullptr, LIST_TOP - 1},
        {"a line above the list", "New save", LIST_TOP - lineHeight},
        {"after the last entry without a new-file line", nullptr, lineY(3)},
        {"below the new-file line", "New save", lineY(4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chooser->newFileLabel = c.newFileLabel;
        press(c.y);
        EXPECT_EQ(manage(), "(none)");
        EXPECT_TRUE(chooser->shown);
        EXPECT_FALSE(chooser->typingNewName);
        release();
        // Releases and polls once so the next case starts with a fresh press.
        manage();
    }
}

// The extension is added unless the typed name already carries it after some other text; a name
// that is only ".sav" still gets it added.
TEST_F(SaveAndLoadMenuTest, TypedNameGetsTheExtensionOnce) {
    struct Case {
        const char* typed;
        const char* file;
    };
    const Case cases[] = {
        {"game", "game.sav"},
        {"game.sav", "game.sav"},
        {".sav", ".sav.sav"},
        {"sav", "sav.sav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each choice closes the chooser, so it is reopened for every case.
        chooser->shown = true;
        startTypingANewName();
        EXPECT_EQ(chooser->editText->text, "");
        EXPECT_TRUE(chooser->editText->active);
        typeName(c.typed);
        EXPECT_EQ(manage(), folder + "/" + c.file);
        EXPECT_FALSE(chooser->shown);
        EXPECT_FALSE(chooser->typingNewName);
        EXPECT_EQ(chooser->typedName, "");
    }
}

// F9 is dropped from the field, and nothing is returned until Enter.
TEST_F(SaveAndLoadMenuTest, TypingWaitsForEnterAndIgnoresFunctionKeys) {
    startTypingANewName();
    for (const int key : std::vector<int>{'a', 'b', KeyboardManager::KEYASCII_F9, 'c'}) {
        chooser->injectKeyEvent(key);
    }
    EXPECT_EQ(chooser->editText->text, "abc");
    EXPECT_EQ(manage(), "(none)");
    chooser->injectKeyEvent(KeyboardManager::KEYASCII_ENTER);
    EXPECT_EQ(manage(), folder + "/abc.sav");
}

// Escape closes the chooser both while typing and while only the list is shown.
TEST_F(SaveAndLoadMenuTest, EscapeClosesAndReturnsNothing) {
    startTypingANewName();
    chooser->injectKeyEvent('x');
    chooser->injectKeyEvent(KeyboardManager::KEYASCII_ESCAPE);
    EXPECT_FALSE(chooser->shown);
    EXPECT_FALSE(chooser->typingNewName);
    EXPECT_EQ(manage(), "(none)");

    chooser->shown = true;
    chooser->injectKeyEvent(KeyboardManager::KEYASCII_ESCAPE);
    EXPECT_FALSE(chooser->shown);
}

// While closed, keys reach neither the text field nor typedName.
TEST_F(SaveAndLoadMenuTest, KeysAreIgnoredWhileClosed) {
    startTypingANewName();
    chooser->shown = false;
    chooser->injectKeyEvent('x');
    chooser->injectKeyEvent(KeyboardManager::KEYASCII_ENTER);
    EXPECT_EQ(chooser->editText->text, "");
    EXPECT_EQ(chooser->typedName, "");
}

TEST_F(SaveAndLoadMenuTest, TextFieldIsDrawnAtTheListWhileTyping) {
    // The field is parked off-screen at (-300, -300) until draw() places it over the list.
    EXPECT_EQ(chooser->editText->position, Int2(-300, -300));
    startTypingANewName();
    GLManager::getScene2D()->set2DMode();
    chooser->draw();
    EXPECT_EQ(chooser->editText->position, Int2(LIST_X, LIST_TOP));
}

// The hovered line is drawn about one and a half times wider, and the message stays on screen
// until messageEndTime.
TEST_F(SaveAndLoadMenuTest, DrawEnlargesTheLineUnderThePointerAndShowsTheMessageForItsTime) {
    chooser->message = "Saved";
    chooser->messagePosition = Int2(500, 400);
    const auto drawScreen = [this] {
        GLManager::clearBackground(GLManager::Color(0, 0, 0, 255));
        GLManager::getScene2D()->set2DMode();
        GLManager::setColor(GLManager::Color(255, 255, 255, 255));
        chooser->draw();
    };
    // The rightmost lit column of a band of rows, scanning from the right.
    const auto rightEdge = [this](int x0, int x1, int y0, int y1) {
        // Scanning from the right means the first lit column found is the line's right edge.
        for (int x = x1; x >= x0; x--) {
            for (int y = y0; y <= y1; y++) {
                if (readPixel(x, y).red > 100) {
                    return x;
                }
            }
        }
        return -1;
    };

    pointAt(lineY(1));
    chooser->messageEndTime = Utils::getTime() + 60000;
    drawScreen();
    const int normalWidth = rightEdge(LIST_X, 400, LIST_TOP, LIST_TOP + lineHeight - 1) - LIST_X;
    const int hoveredWidth = rightEdge(LIST_X, 400, LIST_TOP + lineHeight, LIST_TOP + 2 * lineHeight - 1) - LIST_X;
    ASSERT_GT(normalWidth, 20);
    // Six pixels of slack allow for glyph rounding at the larger scale.
    EXPECT_NEAR(hoveredWidth, normalWidth * 1.5, 6);
    EXPECT_GT(rightEdge(500, 700, 400, 400 + lineHeight), 500);

    // An end time already past means the message is no longer drawn.
    chooser->messageEndTime = Utils::getTime() - 1;
    drawScreen();
    EXPECT_EQ(rightEdge(500, 700, 400, 400 + lineHeight), -1);
}
