/*
 * Defines the fixed-size vector template with component-wise arithmetic and comparisons, a stream
 * printer, the Int2, Float2, Int3 and Float3 aliases and RGBA colour constants. Every operation
 * loops over the N components in index order and stores its results as T, so integer vectors
 * truncate where float vectors keep fractions; indices and divisors are the caller's to keep
 * valid.
 */
#ifndef VELLUX_BASICVECTOR_H
#define VELLUX_BASICVECTOR_H

#include <ostream>
#include <type_traits>

// N components of type T, stored in order and nothing else: the value type of
// every position, size, index, direction and colour of the engine.
//
// The relations <, <=, > and >= hold only when they hold for every component.
// They are not an order: never use a BasicVector as the key of an ordered
// container without a comparison of its own.
template <unsigned N, class T>
class BasicVector {
    static_assert(N > 0, "a vector has at least one component");

public:
    // values{} zero-fills every component, so Float3() is (0, 0, 0).
    constexpr BasicVector() : values{} {}

    // Takes part in overload resolution only for exactly N arithmetic arguments, so Int3(1, 2)
    // does not compile; each argument is static_cast to T, which lets Int2(1.7, 2) build (1, 2)
    // without a narrowing error.
    template <class... Components,
              class = std::enable_if_t<sizeof...(Components) == N && (std::is_arithmetic_v<Components> && ...)>>
    constexpr BasicVector(Components... components) : values{static_cast<T>(components)...} {}

    // Unchecked: index must be below N.
    constexpr const T& operator[](unsigned index) const { return values[index]; }
    constexpr T& operator[](unsigned index) { return values[index]; }

    constexpr const T& x() const { return values[0]; }
    constexpr T& x() { return values[0]; }
    constexpr const T& y() const { static_assert(N >= 2, "no y component"); return values[1]; }
    constexpr T& y() { static_assert(N >= 2, "no y component"); return values[1]; }
    // The static_assert fires only when the member is used, so Int2 stays a valid type while
    // calling z() on it fails to compile.
    constexpr const T& z() const { static_assert(N >= 3, "no z component"); return values[2]; }
    constexpr T& z() { static_assert(N >= 3, "no z component"); return values[2]; }

    constexpr const T& width() const { static_assert(N == 2, "width of a 2D size"); return values[0]; }
    constexpr T& width() { static_assert(N == 2, "width of a 2D size"); return values[0]; }
    constexpr const T& height() const { static_assert(N == 2, "height of a 2D size"); return values[1]; }
    constexpr T& height() { static_assert(N == 2, "height of a 2D size"); return values[1]; }

    constexpr BasicVector& operator+=(const BasicVector& other) {
        for (unsigned i = 0; i < N; i++) {
            values[i] += other.values[i];
        }
        return *this;
    }

    constexpr BasicVector& operator-=(const BasicVector& other) {
        for (unsigned i = 0; i < N; i++) {
            values[i] -= other.values[i];
        }
        return *this;
    }

    // Copies, then applies the compound operator to the copy, leaving both operands unchanged.
    constexpr BasicVector operator+(const BasicVector& other) const { return BasicVector(*this) += other; }
    constexpr BasicVector operator-(const BasicVector& other) const { return BasicVector(*this) -= other; }

    // The scalar has type T, so a float passed to an Int2 is converted first: Int2(3, 5) * 0.5f
    // multiplies by 0 and yields (0, 0), while * 2 yields (6, 10).
    constexpr BasicVector operator*(T scalar) const {
        BasicVector result(*this);
        for (unsigned i = 0; i < N; i++) {
            result.values[i] = static_cast<T>(result.values[i] * scalar);
        }
        return result;
    }

    // For integer T the quotient truncates toward zero, Int2(7, -7) / 2 giving (3, -3), and the
    // scalar must not be zero.
    constexpr BasicVector operator/(T scalar) const {
        BasicVector result(*this);
        for (unsigned i = 0; i < N; i++) {
            result.values[i] = static_cast<T>(result.values[i] / scalar);
        }
        return result;
    }

    constexpr bool operator==(const BasicVector& other) const {
        return allComponents(other, [](const T& a, const T& b) { return a == b; });
    }
    constexpr bool operator!=(const BasicVector& other) const { return !(*this == other); }

    // Component-wise: (1, 5) < (2, 6) holds but neither (1, 5) < (2, 4) nor (2, 4) < (1, 5) does,
    // and !(a < b) does not imply a >= b.
    constexpr bool operator<(const BasicVector& other) const {
        return allComponents(other, [](const T& a, const T& b) { return a < b; });
    }
    constexpr bool operator<=(const BasicVector& other) const {
        return allComponents(other, [](const T& a, const T& b) { return a <= b; });
    }
    constexpr bool operator>(const BasicVector& other) const {
        return allComponents(other, [](const T& a, const T& b) { return a > b; });
    }
    constexpr bool operator>=(const BasicVector& other) const {
        return allComponents(other, [](const T& a, const T& b) { return a >= b; });
    }

private:
    template <class Relation>
    constexpr bool allComponents(const BasicVector& other, Relation holds) const {
        for (unsigned i = 0; i < N; i++) {
            if (!holds(values[i], other.values[i])) {
                return false;
            }
        }
        return true;
    }

    T values[N];
};

// "BasicVector<3,?(sizeof=4)> (1;2.5;-3;)". Byte components print as numbers.
template <unsigned N, class T>
std::ostream& operator<<(std::ostream& out, const BasicVector<N, T>& vector) {
    out << "BasicVector<" << N << ",?(sizeof=" << sizeof(T) << ")> (";
    for (unsigned i = 0; i < N; i++) {
        // Unary plus promotes char components to int, which is how byte vectors print as numbers
        // rather than characters.
        out << +vector[i] << ";";
    }
    return out << ")";
}

typedef BasicVector<2u, int> Int2;
typedef BasicVector<2u, float> Float2;
typedef BasicVector<3u, int> Int3;
typedef BasicVector<3u, float> Float3;

// RGBA colours, 0 to 255 per channel.
inline constexpr BasicVector<4u, unsigned char> colorBlack(0, 0, 0, 255);
inline constexpr BasicVector<4u, unsigned char> colorWhite(255, 255, 255, 255);
inline constexpr BasicVector<4u, unsigned char> colorSemiTransparent(255, 255, 255, 128);
inline constexpr BasicVector<4u, unsigned char> colorTransparent(255, 255, 255, 0);
inline constexpr BasicVector<4u, unsigned char> colorBlue(0, 0, 255, 255);
inline constexpr BasicVector<4u, unsigned char> colorYellow(255, 255, 0, 255);
inline constexpr BasicVector<4u, unsigned char> colorRed(255, 0, 0, 255);
inline constexpr BasicVector<4u, unsigned char> colorGrey(128, 128, 128, 255);

#endif
