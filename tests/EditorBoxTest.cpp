/*
 * Drives EditorBox with synthetic mouse events and checks hit testing, highlighting and title-bar
 * dragging. Each event goes through manageAndGetButton, which returns a row index, -1 for a miss,
 * or the CLOSE_PRESSED and DRAGGING codes. State carries between calls: a press starts a drag,
 * later motion events move the box, and a release ends the drag. The numbers follow from a root
 * box at (100, 50), 50 wide, with a 30-high title bar and rows 50 high.
 */
#include <gtest/gtest.h>

#include "EditorBox.h"
#include "GLManager.h"

namespace {

MouseEvent press(int x, int y, int button = GLManager::MOUSE_LEFT_BUTTON) {
    return MouseEvent{x, y, button, MouseEvent::PRESSED};
}
MouseEvent release(int x, int y) { return MouseEvent{x, y, GLManager::MOUSE_LEFT_BUTTON, MouseEvent::RELEASED}; }
MouseEvent dragTo(int x, int y) { return MouseEvent{x, y, -1, MouseEvent::MOTION_WITH_BUTTON}; }

// A box at (100, 50), 50 wide until drawn, with two rows from y = 80 to 180.
struct TwoRowBox {
    TwoRowBox() : box("Menu", NULL) {
        box.addButton("first");
        box.addButton("second");
    }
    EditorBox box;
};

} // namespace

TEST(EditorBoxTest, NewBoxStandsAtItsPlace) {
    EditorBox root("Menu", NULL);
    EXPECT_EQ(root.getPosition(), Int2(100, 50));
    EXPECT_EQ(root.getWidth(), 50);
    EXPECT_EQ(root.getHighlightedRow(), -1);
    EXPECT_FALSE(root.isDragging());
    EditorBox child("Sub", &root);
    EditorBox grandChild("Sub sub", &child);
    // Each child is placed 50 right of and 50 below its parent, so the grandchild lands at (200,
    // 150).
    EXPECT_EQ(child.getPosition(), Int2(150, 100));
    EXPECT_EQ(grandChild.getPosition(), Int2(200, 150));
}

// Presses on an undrawn box of two rows: strict borders everywhere.
TEST(EditorBoxTest, PressesHitRowsInsideStrictBorders) {
    const struct {
        int x;
        int y;
        int button;
        int expected;
    } cases[] = {
        {120, 155, GLManager::MOUSE_LEFT_BUTTON, 1},
        {120, 81, GLManager::MOUSE_RIGHT_BUTTON, 0},
        {149, 179, GLManager::MOUSE_LEFT_BUTTON, 1},
        {120, 130, GLManager::MOUSE_LEFT_BUTTON, 1},  // (130 - 50 - 30) / 50
        {120, 129, GLManager::MOUSE_LEFT_BUTTON, 0},
        {160, 90, GLManager::MOUSE_LEFT_BUTTON, -1},  // beyond the first width
        {100, 120, GLManager::MOUSE_LEFT_BUTTON, -1}, // on the left border
        {150, 120, GLManager::MOUSE_LEFT_BUTTON, -1}, // on the right border
        {120, 80, GLManager::MOUSE_LEFT_BUTTON, -1},  // on the title bar's lower border
        {120, 180, GLManager::MOUSE_LEFT_BUTTON, -1}, // on the bottom border
        {120, 60, GLManager::MOUSE_LEFT_BUTTON, -1},  // in the title bar
        {120, 120, GLManager::MOUSE_MIDDLE_BUTTON, -1},
        {120, 120, GLManager::MOUSE_WHEEL_UP, -1},
    };
    // Each case gets a new fixture, because a press that hits a row leaves it highlighted.
    for (const auto& c : cases) {
        TwoRowBox fixture;
        EXPECT_EQ(fixture.box.manageAndGetButton(press(c.x, c.y, c.button)), c.expected)
            << "press at " << c.x << "," << c.y << " button " << c.button;
        EXPECT_EQ(fixture.box.getHighlightedRow(), c.expected >= 0 ? c.expected : -1);
    }
}

TEST(EditorBoxTest, CloseCornerAnswersAndStartsDrag) {
    TwoRowBox fixture;
    EditorBox& box = fixture.box;
    // The close corner is at the title bar's right end. Pressing it reports CLOSE_PRESSED and also
    // starts a drag, so moving by (30, 30) takes the box from (100, 50) to (130, 80).
    EXPECT_EQ(box.manageAndGetButton(press(140, 60)), EditorBox::CLOSE_PRESSED);
    EXPECT_TRUE(box.isDragging());
    EXPECT_EQ(box.manageAndGetButton(dragTo(170, 90)), EditorBox::DRAGGING);
    EXPECT_EQ(box.getPosition(), Int2(130, 80));
    // The corner's borders are strict too.
    TwoRowBox other;
    // Presses at x = 130 or y = 70 fall on the corner's edges, so they answer -1 like a plain
    // title-bar press, not CLOSE_PRESSED.
    EXPECT_EQ(other.box.manageAndGetButton(press(130, 60)), -1);
    EXPECT_EQ(other.box.manageAndGetButton(press(140, 70)), -1);
}

TEST(EditorBoxTest, TitleBarPressDragsUntilRelease) {
    TwoRowBox fixture;
    EditorBox& box = fixture.box;
    // A title-bar press away from the corner answers -1 yet starts a drag. Each motion adds its
    // offset from the previous event: (110, 60) to (300, 200) to (310, 190) moves by (190, 140),
    // then (10, -10), ending at (300, 180).
    EXPECT_EQ(box.manageAndGetButton(press(110, 60)), -1);
    EXPECT_TRUE(box.isDragging());
    EXPECT_EQ(box.manageAndGetButton(dragTo(300, 200)), EditorBox::DRAGGING);
    EXPECT_EQ(box.manageAndGetButton(dragTo(310, 190)), EditorBox::DRAGGING);
    EXPECT_EQ(box.getPosition(), Int2(300, 180));
    EXPECT_EQ(box.manageAndGetButton(release(310, 190)), -1);
    EXPECT_FALSE(box.isDragging());
    EXPECT_EQ(box.manageAndGetButton(dragTo(0, 0)), -1);
    // Once released, motion no longer moves the box. A later press at (320, 215) sits 215 - 180 -
    // 30 = 5 below the title bar, which is row 0.
    EXPECT_EQ(box.getPosition(), Int2(300, 180));
    // Rows follow the box.
    EXPECT_EQ(box.manageAndGetButton(press(320, 215)), 0);
}

TEST(EditorBoxTest, ReleaseClearsHighlightAndMotionWithoutButtonDoesNothing) {
    TwoRowBox fixture;
    EditorBox& box = fixture.box;
    ASSERT_EQ(box.manageAndGetButton(press(120, 155)), 1);
    EXPECT_EQ(box.getHighlightedRow(), 1);
    // Motion without a button keeps the highlight; only a release clears it, even one far outside
    // the box.
    EXPECT_EQ(box.manageAndGetButton(MouseEvent{120, 155, -1, MouseEvent::MOTION_WITHOUT_BUTTON}), -1);
    EXPECT_EQ(box.getHighlightedRow(), 1);
    EXPECT_EQ(box.manageAndGetButton(release(500, 500)), -1);
    EXPECT_EQ(box.getHighlightedRow(), -1);
}
