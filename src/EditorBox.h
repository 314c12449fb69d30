#ifndef VELLUX_EDITORBOX_H
#define VELLUX_EDITORBOX_H

#include <map>
#include <string>
#include <vector>

#include "BasicVector.h"
#include "Font.h"

class Sprite;
struct MouseEvent;

// The editor's draggable box: a translucent panel with a title bar, a close
// corner at the top right, a column of text buttons (each optionally with a
// small icon) and an optional picture under the buttons, inside the box,
// which makes the box opaque. Positions are 2D layer pixels, x right and y
// down.
class EditorBox {
public:
    // What manageAndGetButton answers besides a row index.
    static constexpr int CLOSE_PRESSED = -100;
    static constexpr int DRAGGING = -2;
    static constexpr int NOTHING = -1;

    // Of a title on one line; a title on two lines adds a line of the font.
    static constexpr int TITLE_HEIGHT = 30;
    static constexpr int CLOSE_SIZE = 20;
    static constexpr int ROW_HEIGHT = 50;
    static constexpr int PLATE_HEIGHT = 40;
    static constexpr int ICON_SIZE = 30;
    // Kept between a box and each edge of the window, so that the whole frame shows.
    static constexpr int WINDOW_MARGIN = 10;

    // Stands at (100, 50), or at the parent's position + (50, 50); the parent
    // is not kept.
    EditorBox(const std::string& title, EditorBox* parent);
    // Gives the picture and the icons back to the sprite manager.
    ~EditorBox();
    EditorBox(const EditorBox&) = delete;
    EditorBox& operator=(const EditorBox&) = delete;

    void addButton(const std::string& label);
    // The button gets an icon of that image, scaled to fit a 30 x 30 square;
    // false, and no button, when the image file cannot be read as a picture.
    bool addButton(const std::string& label, const std::string& pictureFile);
    // The picture drawn under the buttons; the box widens to hold it.
    void setBoxPicture(const std::string& pictureFile);

    // CLOSE_PRESSED, DRAGGING, NOTHING, or the index of the row pressed.
    int manageAndGetButton(const MouseEvent& event);
    // Also sets the width from the texts' and the picture's widths, and the
    // title bar's height, and moves the box back inside the 2D layer, a margin
    // from its edges, when it stands out of it.
    void draw(const Font& font);

    // The title and the labels as drawn in a layer screenWidth wide: on two
    // lines when the box would not fit between the layer's margins with the
    // text on one.
    std::string getShownTitle(const Font& font, int screenWidth) const;
    std::string getShownLabel(const Font& font, int row, int screenWidth) const;
    // The title and the shown labels where draw writes them.
    std::vector<PlacedText> getTexts(const Font& font, int screenWidth) const;
    // Height of the box with its picture.
    int getFullHeight() const;
    // The picture's size as drawn; (0, 0) without a picture.
    Int2 getPictureSize() const;

    const Int2& getPosition() const { return position; }
    int getWidth() const { return width; }
    int getTitleBarHeight() const { return titleBarHeight; }
    int getHeight() const { return titleBarHeight + ROW_HEIGHT * int(buttons.size()); }
    const std::string& getTitle() const { return title; }
    const std::vector<std::string>& getButtons() const { return buttons; }
    int getHighlightedRow() const { return highlightedRow; }
    bool isDragging() const { return dragging; }
    const Sprite* getPicture() const { return picture; }
    const std::map<int, Sprite*>& getIcons() const { return icons; }

private:
    bool isInTitleBar(const Int2& point) const;
    bool isInCloseCorner(const Int2& point) const;
    bool isInRows(const Int2& point) const;
    int computeWidth(const Font& font, int screenWidth) const;
    int computeTitleBarHeight(const Font& font, int screenWidth) const;
    void keepInside(const Int2& screen);
    void drawPanels() const;
    Int2 labelPosition(int row) const;
    void drawCloseCross() const;
    void drawTexts(const Font& font, int screenWidth) const;
    void drawIcons(const Font& font, int screenWidth);
    void drawPicture();

    Int2 position;
    int width;
    int titleBarHeight;
    std::string title;
    std::vector<std::string> buttons;
    int highlightedRow;
    Int2 dragOffset;
    bool dragging;
    Sprite* picture;
    std::map<int, Sprite*> icons;
};

#endif
