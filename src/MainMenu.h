#ifndef VELLUX_MAINMENU_H
#define VELLUX_MAINMENU_H

#include <string>
#include <vector>

class Font;
class Sprite;
class World;
struct MouseEvent;

// The in-game menu: a main page (resume, options, quit, with the credits and
// the frame rate) and an options page (display modes, distance of vision,
// shadows, reverse mouse Y, progressive loading, detailed view distance).
// Each page is one picture with fixed hit rectangles in window pixels. The
// menu also draws the one visible mouse pointer of the program.
class MainMenu {
public:
    MainMenu();
    ~MainMenu();
    MainMenu(const MainMenu&) = delete;
    MainMenu& operator=(const MainMenu&) = delete;

    // The frame's keys first, then its mouse presses. False when the user chose to quit.
    bool manage(const std::vector<MouseEvent>& mouseEvents, const std::vector<int>& keys, bool dialogOpen,
                World* world);
    void draw(const Font* font, bool editingMode, const std::string& credits) const;

    bool isShown() const { return mainPageShown || optionsPageShown; }
    void showMainPage();

    bool mainPageShown;
    bool optionsPageShown;
    Sprite* mainMenuSprite;
    Sprite* optionsMenuSprite;
    Sprite* menuMouseSprite;

private:
    bool manageKey(int key, bool dialogOpen);
    bool manageMainPageClick(int x, int y);
    void manageOptionsPageClick(int x, int y, World* world);
    void closeMenu();
    void drawMainPageTexts(const Font* font, const std::string& credits) const;
    void drawPointer() const;
};

#endif
