/*
 * Tests the main menu on its own, with a font and the engine pictures copied into the working
 * folder. The menu is closed or shows its main page or its options page, set through two flags.
 * manage takes one frame's mouse events and keys and returns false when the game should quit. The
 * tests check the hit rectangles, the order in which keys are handled, the settings the option
 * rows write, and the pixels drawn.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DeviceManager.h"
#include "GameAssets.h"
#include "GlHarness.h"
#include "KeyboardManager.h"
#include "MainMenu.h"
#include "OutputCapture.h"
#include "Scene2D.h"
#include "Sprite.h"
#include "SpriteManager.h"

using glharness::Rgb;

namespace {

enum class Page { CLOSED, MAIN, OPTIONS };

// Button defaults to 0, the left button in these events.
MouseEvent press(int x, int y, int button = 0) {
    return MouseEvent{x, y, button, MouseEvent::PRESSED};
}

Page pageOf(const MainMenu& menu) {
    // The main page wins if both flags are set.
    if (menu.mainPageShown) {
        return Page::MAIN;
    }
    return menu.optionsPageShown ? Page::OPTIONS : Page::CLOSED;
}

const char* nameOf(Page page) {
    switch (page) {
    case Page::MAIN:
        return "main";
    case Page::OPTIONS:
        return "options";
    default:
        return "closed";
    }
}

} // namespace

// The menu's pictures are read from images_engine/ of the working folder.
class MainMenuTest : public GlTestWithDefaultFont {
protected:
    void SetUp() override {
        GlTestWithDefaultFont::SetUp();
        if (IsSkipped()) {
            return;
        }
        // The menu loads its pictures when it is built, so they are copied first.
        gameassets::copyEngineImages();
        menu = std::make_unique<MainMenu>();
    }
    void TearDown() override {
        // The menu's sprites are freed while the base fixture and its sprite manager still exist.
        menu.reset();
        GlTestWithDefaultFont::TearDown();
    }

    void open(Page page) {
        menu->mainPageShown = page == Page::MAIN;
        // Sets both flags so that exactly one page, or none, is shown.
        menu->optionsPageShown = page == Page::OPTIONS;
    }

    // The options rows that change the world are covered with a whole game.
    bool manage(const std::vector<MouseEvent>& events, const std::vector<int>& keys, bool dialogOpen = false) {
        return menu->manage(events, keys, dialogOpen, nullptr);
    }

    void fillScreen(const GLManager::Color& colour) {
        // Clears to a known colour, then switches to 2D so the menu draws in window pixels.
        GLManager::clearBackground(colour);
        GLManager::getScene2D()->set2DMode();
    }

    std::unique_ptr<MainMenu> menu;
};

TEST_F(MainMenuTest, BuiltClosedWithItsThreeSpritesAndRemovesThem) {
    EXPECT_EQ(pageOf(*menu), Page::CLOSED);
    EXPECT_EQ(SpriteManager::getSprites().size(), 3u);
    // The menu's pictures are drawn from the window's top-left corner, with no hot spot offset.
    EXPECT_EQ(menu->mainMenuSprite->hotSpot, Int2(0, 0));
    EXPECT_EQ(menu->mainMenuSprite->position, Int2(0, 0));
    EXPECT_EQ(menu->optionsMenuSprite->position, Int2(0, 0));
    menu.reset();
    EXPECT_TRUE(SpriteManager::getSprites().empty());
}

TEST_F(MainMenuTest, ClicksFollowTheHitRectangles) {
    struct Case {
        Page before;
        MouseEvent event;
        bool keepsRunning;
        Page after;
    };
    // From these edges, the main page's resume rectangle is x 51..149 by y 151..214, and (100,
    // 251) opens the options. Quit reaches (149, 414) but not x 150 or y 415. Any pressed button
    // counts, while releases and motion do nothing. On the options page only the back button, x
    // 201..269 by y 11..49, acts, and a closed menu ignores clicks.
    const Case cases[] = {
        {Page::MAIN, press(100, 180), true, Page::CLOSED},
        {Page::MAIN, press(51, 151), true, Page::CLOSED},
        {Page::MAIN, press(149, 214), true, Page::CLOSED},
        {Page::MAIN, press(100, 215), true, Page::MAIN},
        {Page::MAIN, press(50, 180), true, Page::MAIN},
        {Page::MAIN, press(100, 251), true, Page::OPTIONS},
        {Page::MAIN, press(149, 414), false, Page::MAIN},
        {Page::MAIN, press(150, 414), true, Page::MAIN},
        {Page::MAIN, press(100, 415), true, Page::MAIN},
        {Page::MAIN, press(100, 380, 3), false, Page::MAIN},  // a wheel turn quits like a click
        {Page::MAIN, press(100, 380, 2), false, Page::MAIN},
        {Page::MAIN, press(230, 30), true, Page::MAIN},  // where the options page has its back button
        {Page::MAIN, MouseEvent{100, 380, 0, MouseEvent::RELEASED}, true, Page::MAIN},
        {Page::MAIN, MouseEvent{100, 380, -1, MouseEvent::MOTION_WITH_BUTTON}, true, Page::MAIN},
        {Page::MAIN, MouseEvent{100, 380, -1, MouseEvent::MOTION_WITHOUT_BUTTON}, true, Page::MAIN},
        {Page::OPTIONS, press(201, 11), true, Page::MAIN},
        {Page::OPTIONS, press(269, 49), true, Page::MAIN},
        {Page::OPTIONS, press(230, 10), true, Page::OPTIONS},
        {Page::OPTIONS, press(230, 50), true, Page::OPTIONS},
        {Page::OPTIONS, press(100, 380), true, Page::OPTIONS},  // the main page's quit button
        {Page::OPTIONS, press(100, 180), true, Page::OPTIONS},
        {Page::CLOSED, press(100, 380), true, Page::CLOSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << nameOf(c.before) << " page, button " << c.event.button << " type "
                                        << c.event.type << " at (" << c.event.x << ", " << c.event.y << ")");
        open(c.before);
        EXPECT_EQ(manage({c.event}, {}), c.keepsRunning);
        EXPECT_EQ(pageOf(*menu), c.after) << nameOf(pageOf(*menu));
    }
}

TEST_F(MainMenuTest, KeysComeFirstInTheirOrder) {
    struct Case {
        const char* what;
        Page before;
        std::vector<int> keys;
        bool dialogOpen;
        std::vector<MouseEvent> events;
        bool keepsRunning;
        Page after;
    };
    // Keys are handled before clicks, in order. Escape closes the main page unless the dialog is
    // open, while q quits even then. On the options page any key returns to the main page, and a
    // second key then acts there. A click after Escape lands on a closed menu and does nothing.
    const Case cases[] = {
        {"q quits", Page::MAIN, {'q'}, false, {}, false, Page::MAIN},
        {"Q quits", Page::MAIN, {'Q'}, false, {}, false, Page::MAIN},
        {"Escape closes", Page::MAIN, {27}, false, {}, true, Page::CLOSED},
        {"Escape with the dialog open", Page::MAIN, {27}, true, {}, true, Page::MAIN},
        {"q with the dialog open", Page::MAIN, {'q'}, true, {}, false, Page::MAIN},
        {"another key on the main page", Page::MAIN, {'x', 13}, false, {}, true, Page::MAIN},
        {"any key leaves the options page", Page::OPTIONS, {'x'}, false, {}, true, Page::MAIN},
        {"q on the options page goes back", Page::OPTIONS, {'q'}, false, {}, true, Page::MAIN},
        {"a second key then acts on the main page", Page::OPTIONS, {'x', 'q'}, false, {}, false, Page::MAIN},
        {"F9 leaves the options page", Page::OPTIONS, {KeyboardManager::KEYASCII_F9}, false, {}, true, Page::MAIN},
        {"the click after Escape is not handled", Page::MAIN, {27}, false, {press(100, 300)}, true, Page::CLOSED},
        {"the click after leaving options acts on the main page", Page::OPTIONS, {'x'}, false, {press(100, 380)},
         false, Page::MAIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.before);
        EXPECT_EQ(manage(c.events, c.keys, c.dialogOpen), c.keepsRunning);
        EXPECT_EQ(pageOf(*menu), c.after) << nameOf(pageOf(*menu));
    }
}

TEST_F(MainMenuTest, EscapeHeldIsMarkedTakenSoTheScriptDoesNotSeeIt) {
    KeyboardManager* const keyboard = GLManager::getKeyboardManager();
    open(Page::MAIN);
    // The key is still held when the menu runs, which is what makes it mark Escape as taken.
    keyboard->pressKey(27);
    EXPECT_TRUE(manage({}, {27}));
    EXPECT_TRUE(keyboard->keyConsumed[27]);

    // A press already released by the time the menu runs is not marked.
    keyboard->initKeysAsNotPressed();
    open(Page::MAIN);
    EXPECT_TRUE(manage({}, {27}));
    EXPECT_FALSE(keyboard->keyConsumed[27]);
    EXPECT_EQ(pageOf(*menu), Page::CLOSED);
}

TEST_F(MainMenuTest, SettingRowsWriteTheStoreAndPrintTheirLines) {
    struct Case {
        MouseEvent event;
        const char* line;
    };
    // The lower row, y 450..499, sets the detailed view distance: its left half writes 0 and its
    // right half writes 1. The row above, from y 400, does the same for progressive loading.
    const Case cases[] = {
        {press(300, 480), "max_view_distance_detailed_in_region_units: 0\n"},
        {press(400, 499), "max_view_distance_detailed_in_region_units: 1\n"},
        {press(251, 451), "max_view_distance_detailed_in_region_units: 0\n"},
        {press(350, 450), "max_view_distance_detailed_in_region_units: 1\n"},
        {press(300, 430), "optimization_world_load_progressive: 0\n"},
        {press(449, 400), "optimization_world_load_progressive: 1\n"},
    };
    XMLSimple& config = deviceManager->getConfig();
    // Neither setting exists until a row is clicked; the last click of each row decides the stored
    // value.
    EXPECT_EQ(config.doubles.count("max_view_distance_detailed_in_region_units"), 0u);
    EXPECT_EQ(config.bools.count("optimization_world_load_progressive"), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        open(Page::OPTIONS);
        StdoutCapture stdoutCapture;
        EXPECT_TRUE(manage({c.event}, {}));
        EXPECT_EQ(stdoutCapture.take(), c.line);
        EXPECT_EQ(pageOf(*menu), Page::OPTIONS);
    }
    EXPECT_EQ(config.doubles.at("max_view_distance_detailed_in_region_units"), 1.0);
    EXPECT_TRUE(config.bools.at("optimization_world_load_progressive"));

    // Below the rows, beside them and between the grid and the rows: nothing.
    for (const MouseEvent& outside : {press(300, 500), press(250, 480), press(450, 480), press(300, 220)}) {
        StdoutCapture stdoutCapture;
        EXPECT_TRUE(manage({outside}, {}));
        EXPECT_EQ(stdoutCapture.take(), "");
    }
}

TEST_F(MainMenuTest, OnlyTheFullScreenButtonChangesTheWindowHere) {
    open(Page::OPTIONS);
    // The test calls these rectangles sized modes; clicking them leaves the window as it is and
    // the options page open.
    const MouseEvent sizedModes[] = {press(100, 125), press(300, 101), press(449, 149), press(51, 151),
                                     press(200, 175), press(300, 199), press(400, 160)};
    for (const MouseEvent& event : sizedModes) {
        EXPECT_TRUE(manage({event}, {}));
    }
    EXPECT_FALSE(deviceManager->isFullscreen());
    EXPECT_EQ(pageOf(*menu), Page::OPTIONS);

    // (151, 101) is the full screen button, the only click here that changes the window.
    EXPECT_TRUE(manage({press(151, 101)}, {}));
    EXPECT_TRUE(deviceManager->isFullscreen());
}

TEST_F(MainMenuTest, ClosedMenuDrawsNothingButThePointerInEditingMode) {
    const Rgb blue{0, 0, 255};
    // Puts the pointer at (400, 300); its arrow tip is drawn a few pixels below and to the right
    // of that point.
    GLManager::passiveMotionFunc(400, 300);
    fillScreen(GLManager::Color(0, 0, 255, 255));
    menu->draw(font.get(), false, "credits");
    // Outside editing mode, a closed menu draws nothing, not even the pointer.
    expectPixelNear(403, 310, blue, 0);
    expectPixelNear(100, 180, blue, 0);

    fillScreen(GLManager::Color(0, 0, 255, 255));
    menu->draw(font.get(), true, "credits");
    saveScreenshot("MainMenuTest_pointer");
    expectPixelNear(403, 310, Rgb{255, 255, 255}, 8);  // inside the arrow, near its tip
    expectPixelNear(100, 180, blue, 0);
    expectPixelNear(700, 500, blue, 0);
}

TEST_F(MainMenuTest, ShownPageDimsTheScreenUnderItsPicture) {
    GLManager::passiveMotionFunc(600, 550);
    fillScreen(GLManager::Color(0, 0, 255, 255));
    open(Page::MAIN);
    menu->draw(font.get(), false, "credits");
    saveScreenshot("MainMenuTest_main_page");
    // The dimming halves the blue channel, from 255 to about 127.
    expectPixelNear(700, 400, Rgb{0, 0, 127}, 3);  // dimmed, beside the picture
    expectPixelNear(603, 560, Rgb{255, 255, 255}, 8);  // the pointer
    // The page's picture covers this point, so it is not merely dimmed blue.
    EXPECT_FALSE(pixelNear(100, 180, Rgb{0, 0, 127}, 3));  // the resume button of the picture

    fillScreen(GLManager::Color(0, 0, 255, 255));
    open(Page::OPTIONS);
    menu->draw(font.get(), false, "credits");
    saveScreenshot("MainMenuTest_options_page");
    expectPixelNear(700, 400, Rgb{0, 0, 127}, 3);
    // A point on the options picture is likewise covered rather than dimmed.
    EXPECT_FALSE(pixelNear(300, 275, Rgb{0, 0, 127}, 3));
}
