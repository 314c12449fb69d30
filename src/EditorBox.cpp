/*
 * Lays out, hit-tests and draws the editor's draggable boxes. Each draw first recomputes the width
 * and the title bar's height from the texts as they will be shown and from the picture, then moves
 * the box back inside the 2D layer, then draws panels, close cross, texts, icons and picture in
 * that order. manageAndGetButton tests the mouse against the width and title bar height left by
 * the last draw, so hit areas follow what was last drawn. Icons are keyed by the index of their
 * button, and the box owns its icon and picture sprites until its destructor hands them back to
 * the sprite manager.
 */
#include "EditorBox.h"

#include <algorithm>

#include "Font.h"
#include "GLManager.h"
#include "Image.h"
#include "Scene2D.h"
#include "Sprite.h"
#include "SpriteManager.h"

namespace {

const Float2 TEXT_SCALE(1.f, 1.f);

// A box's width beside its title: 5 pixels before it, and the close corner
// kept clear after it; beside a label: 5 pixels into its plate, which stands
// 10 pixels in from each side, and 5 pixels before the plate's end.
const int TITLE_SPACE = 40;
const int LABEL_SPACE = 30;

// Measured at scale 1, the same scale drawTexts writes with, so measured and drawn widths agree.
int textWidth(const Font& font, const std::string& text) { return font.getWidth(text.c_str(), -1, 1.f); }

// The text on two lines when, on one, it would make the box wider than the
// room between the layer's margins; space is the box's width beside it.
std::string shownText(const Font& font, const std::string& text, int space, int screenWidth) {
    // For example, with a screen 800 wide the room is 780: a title 760 wide plus TITLE_SPACE (40)
    // gives 800, more than 780, so the title is split.
    const int room = screenWidth - 2 * EditorBox::WINDOW_MARGIN;
    return textWidth(font, text) + space > room ? font.splitIntoTwoLines(text) : text;
}

// The sprite's box is flagged for update because its position changed since its last draw.
void placeAndDraw(Sprite& sprite, const Int2& position) {
    sprite.position = position;
    sprite.boxNeedsUpdate = true;
    sprite.draw();
}

} // namespace

// The width of 50 only holds until the first draw sets it, so hit tests made before any draw use
// it.
EditorBox::EditorBox(const std::string& title, EditorBox* parent)
    : position(parent != NULL ? parent->position + Int2(50, 50) : Int2(100, 50)),
      width(50),
      titleBarHeight(TITLE_HEIGHT),
      title(title),
      highlightedRow(-1),
      dragOffset(0, 0),
      dragging(false),
      picture(NULL) {}

EditorBox::~EditorBox() {
    if (picture != NULL) {
        SpriteManager::removeSprite(picture);
    }
    for (const auto& icon : icons) {
        SpriteManager::removeSprite(icon.second);
    }
}

void EditorBox::addButton(const std::string& label) { buttons.push_back(label); }

bool EditorBox::addButton(const std::string& label, const std::string& pictureFile) {
    std::string problem;
    Sprite* const icon = SpriteManager::createSpriteIfReadable(pictureFile, 1, false, problem);
    if (icon == NULL) {
        return false;
    }
    const Image& image = *icon->images[0];
    // Fits the larger side to ICON_SIZE with the aspect kept: a 60 x 30 image gives min(0.5, 1) =
    // 0.5, drawn 30 x 15.
    const float scale = std::min(float(ICON_SIZE) / float(image.getWidth()), float(ICON_SIZE) / float(image.getHeight()));
    icon->scale = Float2(scale, scale);
    icon->boxNeedsUpdate = true;
    // The key is the index the button gets from the push_back that follows, which is why the icon
    // is stored first.
    icons[int(buttons.size())] = icon;
    buttons.push_back(label);
    return true;
}

void EditorBox::setBoxPicture(const std::string& pictureFile) {
    // A replaced picture is given back before the new one is made, so the box never holds two.
    if (picture != NULL) {
        SpriteManager::removeSprite(picture);
    }
    picture = SpriteManager::createSprite(pictureFile.c_str(), 1, false);
}

// Strict comparisons: a point on the box's edge is outside.
bool EditorBox::isInTitleBar(const Int2& point) const {
    return position.x() < point.x() && point.x() < position.x() + width && position.y() < point.y() &&
           point.y() < position.y() + titleBarHeight;
}

bool EditorBox::isInCloseCorner(const Int2& point) const {
    return position.x() + width - CLOSE_SIZE < point.x() && point.x() < position.x() + width &&
           position.y() < point.y() && point.y() < position.y() + CLOSE_SIZE;
}

bool EditorBox::isInRows(const Int2& point) const {
    return position.x() < point.x() && point.x() < position.x() + width &&
           position.y() + titleBarHeight < point.y() && point.y() < position.y() + getHeight();
}

int EditorBox::manageAndGetButton(const MouseEvent& event) {
    const Int2 point(event.x, event.y);
    // A release ends both a drag and the row highlight, wherever the mouse is.
    if (event.type == MouseEvent::RELEASED) {
        highlightedRow = -1;
        dragging = false;
        return NOTHING;
    }
    // Motion only moves the box while a drag started in the title bar is on; the stored offset
    // keeps the grabbed point under the mouse.
    if (event.type == MouseEvent::MOTION_WITH_BUTTON) {
        if (!dragging) {
            return NOTHING;
        }
        position = point - dragOffset;
        return DRAGGING;
    }
    const bool leftOrRight =
        event.button == GLManager::MOUSE_LEFT_BUTTON || event.button == GLManager::MOUSE_RIGHT_BUTTON;
    if (event.type != MouseEvent::PRESSED || !leftOrRight) {
        return NOTHING;
    }
    // The close corner lies inside the title bar (20 pixels high against 30), so a press there
    // also starts a drag before CLOSE_PRESSED is answered.
    if (isInTitleBar(point)) {
        dragOffset = point - position;
        dragging = true;
    }
    if (isInCloseCorner(point)) {
        return CLOSE_PRESSED;
    }
    if (isInRows(point)) {
        // Rows are counted from the bottom of the title bar in steps of ROW_HEIGHT: 120 pixels
        // below it gives row 2. The 10-pixel gap under a plate still counts as that plate's row.
        highlightedRow = (point.y() - position.y() - titleBarHeight) / ROW_HEIGHT;
        return highlightedRow;
    }
    return NOTHING;
}

std::string EditorBox::getShownTitle(const Font& font, int screenWidth) const {
    return shownText(font, title, TITLE_SPACE, screenWidth);
}

std::string EditorBox::getShownLabel(const Font& font, int row, int screenWidth) const {
    return shownText(font, buttons[row], LABEL_SPACE, screenWidth);
}

int EditorBox::computeWidth(const Font& font, int screenWidth) const {
    // The widest of title + 40, each label + 30 and the picture, so the picture may widen the box.
    int widest = textWidth(font, getShownTitle(font, screenWidth)) + TITLE_SPACE;
    for (int row = 0; row < int(buttons.size()); row++) {
        widest = std::max(widest, textWidth(font, getShownLabel(font, row, screenWidth)) + LABEL_SPACE);
    }
    return std::max(widest, getPictureSize().x());
}

int EditorBox::computeTitleBarHeight(const Font& font, int screenWidth) const {
    const bool twoLines = getShownTitle(font, screenWidth).find('\n') != std::string::npos;
    // A split title adds the height of one line of the font's image.
    return TITLE_HEIGHT + (twoLines ? font.getImage().getHeight() : 0);
}

Int2 EditorBox::getPictureSize() const {
    if (picture == NULL) {
        return Int2(0, 0);
    }
    const Image& image = *picture->images[0];
    // The picture's size as drawn, with its scale applied to its image.
    return Int2(int(float(image.getWidth()) * picture->scale.x()), int(float(image.getHeight()) * picture->scale.y()));
}

int EditorBox::getFullHeight() const {
    return getHeight() + getPictureSize().y();
}

// The title bar wins over the bottom when the box is taller than the screen.
void EditorBox::keepInside(const Int2& screen) {
    const int m = WINDOW_MARGIN;
    // The lower bound is applied last, so when the box is wider than the room it ends at the
    // margin: a 900-wide box on an 800 screen gives min 800 - 10 - 900 = -110, then max 10.
    position.x() = std::max(m, std::min(position.x(), screen.x() - m - width));
    position.y() = std::max(m, std::min(position.y(), screen.y() - m - getFullHeight()));
}

// A box with a picture is opaque, so that nothing under it shows through its picture.
void EditorBox::drawPanels() const {
    Scene2D& scene = *GLManager::getScene2D();
    GLManager::setColor(picture != NULL ? 255 : 128, 0, 0, 0);
    scene.drawRectangle(position, position + Int2(width, getFullHeight()), true);
    GLManager::setColor(128, 0, 0, 0);
    for (int row = 0; row < int(buttons.size()); row++) {
        // The highlighted row's plate is drawn 5 pixels to the right.
        const int shift = row == highlightedRow ? 5 : 0;
        const int top = position.y() + titleBarHeight + ROW_HEIGHT * row;
        scene.drawRectangle(Int2(position.x() + 10 + shift, top),
                            Int2(position.x() + width - 10 + shift, top + PLATE_HEIGHT), true);
    }
}

void EditorBox::drawCloseCross() const {
    Scene2D& scene = *GLManager::getScene2D();
    GLManager::setColor(colorWhite);
    const int right = position.x() + width;
    const int left = right - CLOSE_SIZE;
    const int top = position.y();
    const int bottom = top + CLOSE_SIZE;
    scene.drawLine(Int2(left, top), Int2(right, bottom));
    scene.drawLine(Int2(right, top), Int2(left, bottom));
}

Int2 EditorBox::labelPosition(int row) const {
    // 15 is the plate's 10-pixel inset plus 5 pixels into it; 5 drops the text below the row's
    // top.
    return position + Int2(15, titleBarHeight + 5 + ROW_HEIGHT * row);
}

std::vector<PlacedText> EditorBox::getTexts(const Font& font, int screenWidth) const {
    // The title comes first, 5 pixels in from the box's corner, followed by the labels in row
    // order.
    std::vector<PlacedText> texts = {{position + Int2(5, 5), getShownTitle(font, screenWidth)}};
    for (int row = 0; row < int(buttons.size()); row++) {
        texts.push_back({labelPosition(row), getShownLabel(font, row, screenWidth)});
    }
    return texts;
}

void EditorBox::drawTexts(const Font& font, int screenWidth) const {
    for (const PlacedText& text : getTexts(font, screenWidth)) {
        font.drawText(text.position, text.text.c_str(), TEXT_SCALE, -1, false);
    }
}

void EditorBox::drawIcons(const Font& font, int screenWidth) {
    for (const auto& icon : icons) {
        const int row = icon.first;
        const int labelWidth = textWidth(font, getShownLabel(font, row, screenWidth));
        // The icon starts where its label's shown text ends, on the label's top line.
        placeAndDraw(*icon.second, labelPosition(row) + Int2(labelWidth, 0));
    }
}

void EditorBox::drawPicture() {
    if (picture != NULL) {
        // Right under the last row, so getFullHeight covers it.
        placeAndDraw(*picture, position + Int2(0, getHeight()));
    }
}

void EditorBox::draw(const Font& font) {
    const Int2 screen = GLManager::getScene2D()->ortho2DSize;
    // Width and title bar height are set before keepInside, which uses both, and before anything
    // is drawn at them.
    width = computeWidth(font, screen.x());
    titleBarHeight = computeTitleBarHeight(font, screen.x());
    keepInside(screen);
    drawPanels();
    drawCloseCross();
    drawTexts(font, screen.x());
    drawIcons(font, screen.x());
    drawPicture();
}
