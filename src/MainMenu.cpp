/*
 * A two-page menu, a main page and an options page, drawn over the game and hit-tested against
 * fixed pixel rectangles. MainManager passes it all input while isShown is true, and manage
 * returns false when the player quits. Clicks on the options page change the display mode, the
 * view distance, shadows, vertical mouse inversion and two world-loading values in the device's
 * config. The two page flags are never both set, and both clear means the menu is hidden.
 */
#include "MainMenu.h"

#include <iostream>
#include <sstream>

#include "DeviceManager.h"
#include "FileManager.h"
#include "Font.h"
#include "Image.h"
#include "KeyboardManager.h"
#include "Scene2D.h"
#include "Sprite.h"
#include "SpriteManager.h"
#include "World.h"

namespace {

const int KEY_ESCAPE = KeyboardManager::KEYASCII_ESCAPE;
const int TOP_LEFT_HOT_SPOT = 1;

// Both bounds are inclusive.
bool inside(int value, int low, int high) {
    return value >= low && value <= high;
}

struct DisplayMode {
    bool fullscreen;
    int width;
    int height;
};

// Two rows of four buttons; -1 x -1 is the screen's current size.
const DisplayMode DISPLAY_MODES[2][4] = {
    {{false, 800, 600}, {true, -1, -1}, {true, 640, 480}, {true, 800, 600}},
    {{true, 1024, 768}, {true, 1280, 1024}, {true, 1280, 800}, {true, 1920, 1200}},
};

Sprite* createPageSprite(const char* imageName) {
    return SpriteManager::createSprite(imageName, TOP_LEFT_HOT_SPOT, false);
}

void setDisplayMode(int row, int x) {
    // x is 51 to 449 here, giving columns 0 to 3. For example x=251 gives 201/100=2, the third
    // button of the row.
    const DisplayMode& mode = DISPLAY_MODES[row][(x - 50) / 100];
    deviceManager->setMode(mode.fullscreen, mode.width, mode.height);
}

void changeDistanceVision(World* world, bool farther) {
    const float distance = world->getDistanceVision();
    if (farther) {
        // Each step is a factor of 1.2. Stepping nearer stops once the distance is 10 or less, so
        // 11 drops to about 9.17 and then holds.
        world->setDistanceVision(distance * 1.2f);
    } else if (distance > 10) {
        world->setDistanceVision(distance / 1.2f);
    }
}

void setOption(int row, bool on, World* world) {
    XMLSimple& config = deviceManager->getConfig();
    switch (row) {
    case 0:
        changeDistanceVision(world, on);
        break;
    case 1:
        world->enableShadows(on);
        break;
    case 2:
        world->setReverseMouseYCamera(on);
        break;
    case 3:
        // Rows 3 and 4 write into the device config and print the new value to the console.
        config.bools["optimization_world_load_progressive"] = on;
        std::cout << "optimization_world_load_progressive: " << on << std::endl;
        break;
    case 4:
        config.doubles["max_view_distance_detailed_in_region_units"] = on ? 1.0 : 0.0;
        std::cout << "max_view_distance_detailed_in_region_units: " << on << std::endl;
        break;
    default:
        break;
    }
}

} // namespace

// The menu starts hidden. All three sprites live until the destructor removes them.
MainMenu::MainMenu()
    : mainPageShown(false), optionsPageShown(false), mainMenuSprite(createPageSprite("images_engine/main_menu.png")),
      optionsMenuSprite(createPageSprite("images_engine/options_menu.png")),
      menuMouseSprite(createPageSprite("images_engine/menu_mouse.png")) {
}

MainMenu::~MainMenu() {
    SpriteManager::removeSprite(mainMenuSprite);
    SpriteManager::removeSprite(optionsMenuSprite);
    SpriteManager::removeSprite(menuMouseSprite);
}

void MainMenu::showMainPage() {
    mainPageShown = true;
    optionsPageShown = false;
}

void MainMenu::closeMenu() {
    mainPageShown = false;
    optionsPageShown = false;
}

bool MainMenu::manage(const std::vector<MouseEvent>& mouseEvents, const std::vector<int>& keys, bool dialogOpen,
                      World* world) {
    // Keys are handled before clicks, and a quit from either returns at once, leaving the
    // remaining events unhandled.
    for (const int key : keys) {
        if (!manageKey(key, dialogOpen)) {
            return false;
        }
    }
    for (const MouseEvent& event : mouseEvents) {
        if (event.type != MouseEvent::PRESSED) {
            continue;
        }
        // The page is re-tested for each event, so a click that opens the options page sends the
        // next click in the list to that page.
        if (mainPageShown) {
            if (!manageMainPageClick(event.x, event.y)) {
                return false;
            }
        } else if (optionsPageShown) {
            manageOptionsPageClick(event.x, event.y, world);
        }
    }
    return true;
}

bool MainMenu::manageKey(int key, bool dialogOpen) {
    KeyboardManager* const keyboard = GLManager::getKeyboardManager();
    // Escape is marked consumed so that code reading keyConsumed later in the frame ignores it.
    if (key == KEY_ESCAPE && keyboard->keyPressed[KEY_ESCAPE] && !keyboard->keyConsumed[KEY_ESCAPE]) {
        keyboard->keyConsumed[KEY_ESCAPE] = true;
    }
    if (mainPageShown) {
        if (key == 'q' || key == 'Q') {
            return false;
        }
        if (key == KEY_ESCAPE && !dialogOpen) {
            closeMenu();
        }
    } else if (optionsPageShown) {
        // On the options page, any key returns to the main page.
        showMainPage();
    }
    return true;
}

bool MainMenu::manageMainPageClick(int x, int y) {
    // This rectangle is hit-tested but does nothing, and the click is swallowed.
    if (inside(x, 201, 269) && inside(y, 16, 54)) {
        return true;
    }
    if (!inside(x, 51, 149)) {
        return true;
    }
    // The buttons are stacked in the column x 51 to 149: resume, options, then quit at y 351 to
    // 414.
    if (inside(y, 151, 214)) {
        closeMenu();
    } else if (inside(y, 251, 314)) {
        mainPageShown = false;
        optionsPageShown = true;
    } else if (inside(y, 351, 414)) {
        return false;
    }
    return true;
}

void MainMenu::manageOptionsPageClick(int x, int y, World* world) {
    if (inside(x, 201, 269) && inside(y, 11, 49)) {
        showMainPage();
    } else if (inside(x, 51, 449) && inside(y, 101, 149)) {
        setDisplayMode(0, x);
    } else if (inside(x, 51, 449) && inside(y, 151, 199)) {
        setDisplayMode(1, x);
    } else if (inside(x, 251, 449) && inside(y, 251, 499)) {
        // y 251 to 499 gives rows 0 to 4. The left column, x 251 to 349, gives 0 and means off,
        // while x 350 to 449 gives 1 and means on. For example (400, 320) turns on row 1, the
        // shadows.
        setOption((y - 250) / 50, (x - 250) / 100 == 1, world);
    }
}

void MainMenu::draw(const Font* font, bool editingMode, const std::string& credits) const {
    if (isShown()) {
        Scene2D* const scene2D = GLManager::getScene2D();
        // The whole 2D area is covered with a filled rectangle under the page sprite, then the
        // color is set back to white.
        GLManager::setColor(128, 0, 0, 0);
        scene2D->drawRectangle(Int2(0, 0), scene2D->ortho2DSize, true);
        GLManager::setColor(colorWhite);
    }
    if (mainPageShown) {
        mainMenuSprite->draw();
        drawMainPageTexts(font, credits);
    } else if (optionsPageShown) {
        optionsMenuSprite->draw();
    }
    // The pointer is drawn last and also in editing mode, where no page shows.
    if (isShown() || editingMode) {
        drawPointer();
    }
}

void MainMenu::drawMainPageTexts(const Font* font, const std::string& credits) const {
    const GLManager::Color kept = GLManager::getColor();
    GLManager::setColor(colorWhite);
    const Float2 scale(1.f, 1.f);
    font->drawText(Int2(155, 100), credits.c_str(), scale, -1, false);
    std::ostringstream fps;
    // The last frame period is in microseconds, so a period of 16667 shows about 60.
    fps << "FPS: " << 1000000.f / deviceManager->getLastFramePeriod() << "\n";
    // The second line sits one font-image height below the credits.
    font->drawText(Int2(155, 100 + font->getImage().getHeight()), fps.str().c_str(), scale, -1, false);
    GLManager::setColor(kept);
}

void MainMenu::drawPointer() const {
    menuMouseSprite->position = GLManager::getMousePosition();
    // The box is flagged because the position was just changed.
    menuMouseSprite->boxNeedsUpdate = true;
    menuMouseSprite->draw();
}
