// Wrap-around integer arithmetic and fixed-point helpers shared by every subsystem.
//
// The engine computes in signed 32-bit two's complement that wraps on overflow, with
// division truncating toward zero and every floating-point to integer conversion
// truncating toward zero. C++ leaves signed overflow undefined, so every operation that
// can overflow goes through these helpers, which do the work on unsigned values.
#pragma once

#include <cmath>
#include <cstdint>

namespace wrap {

inline int32_t add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t mul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
inline int32_t neg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }

// Left shift: the bits shifted out are lost, as on the machine.
inline int32_t shl(int32_t a, int n) { return static_cast<int32_t>(static_cast<uint32_t>(a) << n); }

// Arithmetic right shift: rounds toward minus infinity (16.16 value to whole pixels).
inline int32_t sar(int32_t a, int n) { return a >> n; }

// Division truncating toward zero. The two cases the machine traps on are given the
// results that keep drawing safe: the most negative value divided by -1 wraps to itself,
// and a zero divisor (reachable only through wrapped coordinates) gives 0.
inline int32_t div(int32_t a, int32_t b) {
    if (b == 0) return 0;
    if (b == -1) return neg(a);
    return a / b;
}

// Floating point to integer, truncating toward zero. A value outside the 32-bit range,
// or not a number, gives the most negative value, as the processor's conversion does.
inline int32_t trunc(double d) {
    if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(d);
}

}  // namespace wrap

// 16.16 fixed point: integer part in bits 16..31, fraction in bits 0..15.
namespace fixed {

constexpr int shift = 16;
constexpr int32_t one = 1 << shift;

inline int32_t from_int(int32_t i) { return wrap::shl(i, shift); }
inline int32_t to_int(int32_t f) { return wrap::sar(f, shift); }
// The byte of the integer part, as used to pick a texel, a table level or a picture row.
inline uint32_t byte(int32_t f) { return (static_cast<uint32_t>(f) >> shift) & 0xFFu; }

}  // namespace fixed
