/*
 * Tests the box geometry: PositionBox printing, getRotatedPoint, AdvancedBox::calculate and the
 * two intersection tests. calculate fills four corners from a position, size, hot spot, angle and
 * separate horizontal shifts for the top and bottom corners. Every box here is built through
 * calculate, so each expectation about corners also checks their order: bottom-right, bottom-left,
 * top-left, top-right. getRotatedPoint is given radians through MathManager::PI, while calculate
 * is given degrees such as 90.f.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "Boxes.h"
#include "MathManager.h"

namespace {

// Default-constructs a box and fills it with calculate; both shifts default to zero, giving an
// unslanted box.
AdvancedBox boxOf(const Int2& position, const Int2& size, const Int2& hotSpot, float angle, int shiftTop = 0,
                  int shiftBottom = 0) {
    AdvancedBox box;
    box.calculate(position, size, hotSpot, angle, shiftTop, shiftBottom);
    return box;
}

// The unturned box from (left, top) to (right, bottom).
AdvancedBox rectangle(int left, int top, int right, int bottom) {
    return boxOf(Int2(left, top), Int2(right - left, bottom - top), Int2(0, 0), 0.f);
}

// Each message names the corner the index stands for, so a failure shows which corner is
// misplaced.
void expectCorners(const AdvancedBox& box, const Int2& c0, const Int2& c1, const Int2& c2, const Int2& c3) {
    EXPECT_EQ(box.corners[0], c0) << "bottom-right";
    EXPECT_EQ(box.corners[1], c1) << "bottom-left";
    EXPECT_EQ(box.corners[2], c2) << "top-left";
    EXPECT_EQ(box.corners[3], c3) << "top-right";
}

} // namespace

TEST(BoxesTest, PositionBoxPrintsItsFourInts) {
    std::ostringstream out;
    // The two boxes print back to back, since neither output ends with a separator.
    out << PositionBox(1, 2, 3, 4) << PositionBox(-10, 0, 800, 600);
    EXPECT_EQ(out.str(), "PositionBox (x0=1;y0=2;x1=3;y1=4)PositionBox (x0=-10;y0=0;x1=800;y1=600)");
}

// Turns (x, y) about the centre (10, 20) by the angle in radians, then adds shift to x only. With
// y pointing down, a positive angle turns clockwise on screen. For example, (20, 20) is offset
// (10, 0) from the centre; a quarter turn gives (0, 10), which lands on (10, 30), and a shift of
// -7 makes that (3, 30).
TEST(BoxesTest, RotatedPointTurnsClockwiseOnScreenAndRoundsHalfAwayFromZero) {
    const float quarter = MathManager::PI / 2;
    struct Case {
        const char* name;
        int x, y;
        float angle;
        int shift;
        Int2 expected;
    };
    const Case cases[] = {
        {"no turn", 30, 40, 0.f, 0, Int2(30, 40)},
        {"the centre stays", 10, 20, 1.f, 0, Int2(10, 20)},
        {"right turns down", 20, 20, quarter, 0, Int2(10, 30)},
        {"down turns left", 10, 30, quarter, 0, Int2(0, 20)},
        {"back a quarter", 20, 20, -quarter, 0, Int2(10, 10)},
        {"shift moves x only", 20, 20, quarter, -7, Int2(3, 30)},
        // 45 degrees of (13, 0): 9.19 on each axis.
        {"diagonal", 23, 20, quarter / 2, 0, Int2(19, 29)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(getRotatedPoint(c.x, c.y, c.angle, 10, 20, c.shift), c.expected);
    }
    // A 60 degree turn of (5, 0) gives (2.5, 4.33): the half rounds away from zero.
    EXPECT_EQ(getRotatedPoint(5, 0, MathManager::PI / 3, 0, 0, 0), Int2(3, 4));
    EXPECT_EQ(getRotatedPoint(-5, 0, MathManager::PI / 3, 0, 0, 0), Int2(-3, -4));
}

// Every case uses a 20 x 10 box at (100, 100). A quarter turn takes the bottom-right offset (20,
// 10) to (-10, 20), giving (90, 120). A hot spot of (10, 5) puts the top-left corner at (90, 95).
// The last row shows that shiftTop is added to the x of corners 2 and 3 after turning, even though
// the half turn has moved them to y = 105.
TEST(BoxesTest, CalculatePlacesTheFourCornersInOrder) {
    struct Case {
        const char* name;
        Int2 hotSpot;
        float angle;
        int shiftTop, shiftBottom;
        Int2 c0, c1, c2, c3;
    };
    const Case cases[] = {
        {"unturned", Int2(0, 0), 0.f, 0, 0, Int2(120, 110), Int2(100, 110), Int2(100, 100), Int2(120, 100)},
        {"quarter turn", Int2(0, 0), 90.f, 0, 0, Int2(90, 120), Int2(90, 100), Int2(100, 100), Int2(100, 120)},
        {"slanted", Int2(0, 0), 0.f, 5, -5, Int2(115, 110), Int2(95, 110), Int2(105, 100), Int2(125, 100)},
        {"hot spot", Int2(10, 5), 0.f, 0, 0, Int2(110, 105), Int2(90, 105), Int2(90, 95), Int2(110, 95)},
        {"half turn about the hot spot", Int2(10, 5), 180.f, 0, 0, Int2(90, 95), Int2(110, 95), Int2(110, 105),
         Int2(90, 105)},
        {"shifts after turning", Int2(10, 5), 180.f, 3, 0, Int2(90, 95), Int2(110, 95), Int2(113, 105),
         Int2(93, 105)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectCorners(boxOf(Int2(100, 100), Int2(20, 10), c.hotSpot, c.angle, c.shiftTop, c.shiftBottom), c.c0, c.c1,
                      c.c2, c.c3);
    }
}

TEST(BoxesTest, LargeBoxesStayWithinTheFastSquareRootError) {
    // The distance to the turning point comes from the fast inverse square
    // root: at most 0.2 % long, so a full-window box may grow by a pixel or two.
    const AdvancedBox box = boxOf(Int2(0, 0), Int2(800, 600), Int2(0, 0), 0.f);
    // The far corners may be off by up to two pixels. Coordinates at zero distance from the
    // turning point, corner 2 and the y of corner 3, come out exact.
    EXPECT_NEAR(box.corners[0].x(), 800, 2);
    EXPECT_NEAR(box.corners[0].y(), 600, 2);
    EXPECT_EQ(box.corners[2], Int2(0, 0));
    EXPECT_NEAR(box.corners[3].x(), 800, 2);
    EXPECT_EQ(box.corners[3].y(), 0);
}

TEST(BoxesTest, PointInsideIsStrict) {
    // Points on an edge or corner count as outside; only points strictly inside are true.
    const AdvancedBox unturned = rectangle(100, 100, 120, 110);
    // A 20 x 20 square centred on (100, 100), turned into a diamond with its
    // corners 14 pixels from the centre along the axes.
    const AdvancedBox diamond = boxOf(Int2(100, 100), Int2(20, 20), Int2(10, 10), 45.f);
    struct Case {
        const char* name;
        const AdvancedBox& box;
        Int2 point;
        bool inside;
    };
    const Case cases[] = {
        {"centre", unturned, Int2(110, 105), true},
        {"near a corner", unturned, Int2(119, 109), true},
        {"on the left edge", unturned, Int2(100, 105), false},
        {"on the bottom edge", unturned, Int2(110, 110), false},
        {"on a corner", unturned, Int2(120, 100), false},
        {"far away", unturned, Int2(300, -20), false},
        {"diamond centre", diamond, Int2(100, 100), true},
        {"diamond, towards a tip", diamond, Int2(112, 100), true},
        {"diamond, towards the other tip", diamond, Int2(100, 87), true},
        {"diamond, corner of the unturned square", diamond, Int2(108, 108), false},
        {"diamond, beyond a tip", diamond, Int2(100, 116), false},
        {"diamond, on a tip", diamond, diamond.corners[1], false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.box.isThereIntersectionSlow(c.point), c.inside);
    }
}

// As the table records, the slow test finds a box wholly inside another and corners that overlap,
// but misses a plus-sign crossing. The fast test finds the crossing but misses the wholly-inside
// box. Each pair is checked in both argument orders, so both tests must also be symmetric.
TEST(BoxesTest, BoxTestsEachMissWhatTheOtherFinds) {
    const AdvancedBox wide = rectangle(0, 40, 100, 60);
    const AdvancedBox tall = rectangle(40, 0, 60, 100);
    const AdvancedBox small = rectangle(10, 45, 20, 55);
    const AdvancedBox overlapping = rectangle(90, 50, 150, 80);
    const AdvancedBox apart = rectangle(200, 200, 220, 220);
    const AdvancedBox turned = boxOf(Int2(50, 50), Int2(40, 40), Int2(20, 20), 45.f);
    struct Case {
        const char* name;
        const AdvancedBox& a;
        const AdvancedBox& b;
        bool slow, fast;
    };
    const Case cases[] = {
        {"crossed like a plus sign", wide, tall, false, true},
        {"one wholly inside the other", wide, small, true, false},
        {"corners overlapping", wide, overlapping, true, true},
        {"apart", wide, apart, false, false},
        {"turned over a plus sign", turned, wide, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.isThereIntersectionSlow(c.b), c.slow);
        EXPECT_EQ(c.b.isThereIntersectionSlow(c.a), c.slow);
        EXPECT_EQ(c.a.isThereIntersectionFast(c.b), c.fast);
        EXPECT_EQ(c.b.isThereIntersectionFast(c.a), c.fast);
    }
}

TEST(BoxesTest, CornerAccessorsNameTheCornersInOrder) {
    // The named accessors return corners 0 to 3 in the order that expectCorners labels them.
    const AdvancedBox box = rectangle(1, 2, 30, 40);
    EXPECT_EQ(box.bottomRight(), Int2(30, 40));
    EXPECT_EQ(box.bottomLeft(), Int2(1, 40));
    EXPECT_EQ(box.topLeft(), Int2(1, 2));
    EXPECT_EQ(box.topRight(), Int2(30, 2));
}
