/*
 * Checks that BasicVector behaves as a fixed-size value type. The static_asserts pin its layout to
 * exactly its components, with no padding or extra state, and require it to be trivially copyable.
 * The tests then cover zero default construction, named and indexed accessors, component-wise
 * arithmetic, relations that must hold on every component, exact float comparison, stream printing
 * and the named colour constants. Most checks compare whole vectors with EXPECT_EQ, so they also
 * rely on the vector's operator==.
 */
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <type_traits>

#include "BasicVector.h"

// Four one-byte components, the type the named colour constants are stored in by the last test.
typedef BasicVector<4u, unsigned char> Color;

// These checks run at compile time, so a vector that gained a member, padding or a user-defined
// copy stops the build instead of failing a test.
static_assert(sizeof(Color) == 4, "a colour is four bytes");
static_assert(sizeof(Float3) == 3 * sizeof(float), "a vector holds its components and nothing else");
static_assert(sizeof(BasicVector<4u, int>) == 4 * sizeof(int), "a vector holds its components and nothing else");
static_assert(std::is_trivially_copyable<Float3>::value, "vectors are copied as plain values");
static_assert(std::is_trivially_copyable<Color>::value, "vectors are copied as plain values");

namespace {

template <unsigned N, class T>
std::string printed(const BasicVector<N, T>& vector) {
    std::ostringstream out;
    out << vector;
    return out.str();
}

} // namespace

// Integer, float and byte components all start at zero.
TEST(BasicVectorTest, DefaultConstructionGivesZeros) {
    const Int3 index;
    EXPECT_EQ(index, Int3(0, 0, 0));
    const Float2 scale;
    EXPECT_EQ(scale, Float2(0.f, 0.f));
    const Color color;
    EXPECT_EQ(color, Color(0, 0, 0, 0));
}

TEST(BasicVectorTest, AccessorsReadAndWriteTheComponentsInOrder) {
    Float3 position(1.f, 2.5f, -3.f);
    EXPECT_EQ(position.x(), 1.f);
    EXPECT_EQ(position.y(), 2.5f);
    EXPECT_EQ(position.z(), -3.f);
    // operator[] and the named accessors return writable references into the same storage; index 1
    // is y, so the two writes give (1, 7, 9).
    position[1] = 7.f;
    position.z() = 9.f;
    EXPECT_EQ(position, Float3(1.f, 7.f, 9.f));

    // width() and height() alias components 0 and 1, which is why the write through height() shows
    // up in size[1].
    Int2 size(640, 480);
    EXPECT_EQ(size.width(), 640);
    EXPECT_EQ(size.height(), 480);
    size.height() = 200;
    EXPECT_EQ(size[1], 200);
}

TEST(BasicVectorTest, ArithmeticWorksComponentByComponent) {
    const Int3 maxCube(10, 20, 30);
    EXPECT_EQ(maxCube - Int3(1, 1, 1), Int3(9, 19, 29));
    EXPECT_EQ(maxCube + Int3(-10, 5, 0), Int3(0, 25, 30));

    Int3 moved(1, 2, 3);
    moved += Int3(1, 1, 1);
    EXPECT_EQ(moved, Int3(2, 3, 4));
    moved -= Int3(2, 3, 4);
    EXPECT_EQ(moved, Int3(0, 0, 0));

    // A scalar multiplies or divides each component on its own: 3 / 2 gives 1.5 and -1 / 2 gives
    // -0.5.
    EXPECT_EQ(Float3(1.f, -2.f, 0.5f) * 2.f, Float3(2.f, -4.f, 1.f));
    EXPECT_EQ(Float2(3.f, -1.f) / 2.f, Float2(1.5f, -0.5f));
    // Integer instances keep integer components (division truncates toward zero).
    EXPECT_EQ(Int3(7, -7, 6) / 2, Int3(3, -3, 3));
    EXPECT_EQ(Int2(7, -3) * 3, Int2(21, -9));
}

// Each relation holds only if it holds for every component. For (1, 3, 3) against (2, 3, 4), 3 < 3
// fails, so < is false, yet every component is <=, so <= is true. In the last row, (0, 0, 0) >=
// (0, 0, -1) on every component, but 0 > 0 fails, so > is false.
TEST(BasicVectorTest, RelationsHoldOnlyWhenTheyHoldForEveryComponent) {
    struct Case {
        Int3 a;
        Int3 b;
        bool equal, less, lessOrEqual, greater, greaterOrEqual;
    };
    const Case cases[] = {
        {Int3(1, 2, 3), Int3(2, 3, 4), false, true, true, false, false},
        {Int3(1, 5, 3), Int3(2, 3, 4), false, false, false, false, false},
        {Int3(1, 3, 3), Int3(2, 3, 4), false, false, true, false, false},
        {Int3(2, 3, 4), Int3(2, 3, 4), true, false, true, false, true},
        {Int3(3, 4, 5), Int3(2, 3, 4), false, false, false, true, true},
        {Int3(0, 0, 0), Int3(0, 0, -1), false, false, false, false, true},
    };
    for (const Case& c : cases) {
        // The label shows both vectors in printed form, so a failure names the row it came from.
        SCOPED_TRACE(printed(c.a) + " against " + printed(c.b));
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
        EXPECT_EQ(c.a < c.b, c.less);
        EXPECT_EQ(c.a <= c.b, c.lessOrEqual);
        EXPECT_EQ(c.a > c.b, c.greater);
        EXPECT_EQ(c.a >= c.b, c.greaterOrEqual);
    }
    // Not an order: two vectors can be neither less, greater nor equal.
    EXPECT_FALSE(Int2(0, 1) < Int2(1, 0));
    EXPECT_FALSE(Int2(1, 0) < Int2(0, 1));
    EXPECT_FALSE(Int2(0, 1) == Int2(1, 0));
}

// Components compare with plain float ==, so -0 equals 0 and NaN never equals itself. There is no
// tolerance, so a sum that rounds differently from the literal counts as unequal.
TEST(BasicVectorTest, FloatComponentsCompareAsFloats) {
    EXPECT_EQ(Float3(-0.f, 0.f, 1.f), Float3(0.f, -0.f, 1.f));
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(Float3(notANumber, 0.f, 0.f), Float3(notANumber, 0.f, 0.f));
    EXPECT_NE(Float3(0.1f + 0.6f, 0.f, 0.f), Float3(0.7f, 0.f, 0.f));
}

TEST(BasicVectorTest, PrintsSizeTypeWidthAndComponents) {
    // The format is "BasicVector<N,?(sizeof=S)> (", each component followed by ';', then ')'. The
    // component type appears only as its byte size, so float and int vectors print the same
    // header. Components use the default stream precision of six significant digits, so 100000
    // prints in full while 1000000 switches to 1e+06.
    EXPECT_EQ(printed(Float3(1.f, 2.5f, -3.f)), "BasicVector<3,?(sizeof=4)> (1;2.5;-3;)");
    EXPECT_EQ(printed(Int3(0, -1, 7)), "BasicVector<3,?(sizeof=4)> (0;-1;7;)");
    EXPECT_EQ(printed(Float3(0.5f, 0.f, 100000.f)), "BasicVector<3,?(sizeof=4)> (0.5;0;100000;)");
    EXPECT_EQ(printed(Float3(1000000.f, 0.f, 0.f)), "BasicVector<3,?(sizeof=4)> (1e+06;0;0;)");
    EXPECT_EQ(printed(Int2(-640, 480)), "BasicVector<2,?(sizeof=4)> (-640;480;)");
    EXPECT_EQ(printed(BasicVector<3u, double>(1.0, 2.0, 3.0)), "BasicVector<3,?(sizeof=8)> (1;2;3;)");
    // Colour bytes print as numbers, not as raw characters.
    EXPECT_EQ(printed(colorSemiTransparent), "BasicVector<4,?(sizeof=1)> (255;255;255;128;)");
    EXPECT_EQ(printed(colorBlack), "BasicVector<4,?(sizeof=1)> (0;0;0;255;)");
}

TEST(BasicVectorTest, PrintingFollowsTheStreamFormattingAndAddsNoLineEnd) {
    std::ostringstream out;
    // A precision of 3 on the stream shortens 3.14159 to 3.14. The "|" follows ')' directly, which
    // shows that no line end is written.
    out.precision(3);
    out << Float2(3.14159f, 2.f) << "|";
    EXPECT_EQ(out.str(), "BasicVector<2,?(sizeof=4)> (3.14;2;)|");
}

// The components are red, green, blue and alpha in that order; grey uses 128 and semi-transparent
// uses alpha 128.
TEST(BasicVectorTest, NamedColoursAreRedGreenBlueAlpha) {
    struct Case {
        const char* name;
        Color color;
        Color expected;
    };
    const Case cases[] = {
        {"black", colorBlack, Color(0, 0, 0, 255)},
        {"white", colorWhite, Color(255, 255, 255, 255)},
        {"semi-transparent", colorSemiTransparent, Color(255, 255, 255, 128)},
        {"transparent", colorTransparent, Color(255, 255, 255, 0)},
        {"blue", colorBlue, Color(0, 0, 255, 255)},
        {"yellow", colorYellow, Color(255, 255, 0, 255)},
        {"red", colorRed, Color(255, 0, 0, 255)},
        {"grey", colorGrey, Color(128, 128, 128, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.color, c.expected);
    }
}
