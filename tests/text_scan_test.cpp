// The text-number scanner: white space, signs, what stops a scan, and the two policies for
// numbers past 32 bits.
#include "text_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using text_scan::too_large;

// The numbers read from `text` until the first read that fails.
std::vector<int32_t> numbers(const std::string& text, too_large policy) {
    text_scan::scanner scan({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, policy);
    std::vector<int32_t> got;
    for (int32_t v = 0; scan.number(v);) got.push_back(v);
    // A failed read stays failed.
    int32_t after = 77;
    EXPECT_FALSE(scan.number(after));
    EXPECT_EQ(after, 77);
    return got;
}

TEST(TextScan, NumbersAsPercentDFindsThem) {
    struct scan_case {
        std::string text;
        std::vector<int32_t> low_32_bits, capped;
    } cases[] = {
        {"", {}, {}},
        {" \t\n\v\f\r 12\n-3 +4 -0", {12, -3, 4, 0}, {12, -3, 4, 0}},
        {"1 2x 3", {1, 2}, {1, 2}},   // "x" cannot start a number
        {"5 - 6", {5}, {5}},          // a sign alone is no number
        {"7+8", {7, 8}, {7, 8}},
        {std::string("9\0 10", 5), {9}, {9}},
        {"2147483647 2147483648 -2147483648 -2147483649", {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX},
         {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX}},
        {"4294967297 -4294967297", {1, -1}, {1, -1}},
        // Past 64 bits the two part: the low 32 bits of the whole number, or of the cap.
        {"99999999999999999999", {1661992959}, {-1}},
        {"-99999999999999999999", {-1661992959}, {0}},
        {"18446744073709551617", {1}, {-1}},
    };
    for (const scan_case& c : cases) {
        EXPECT_EQ(numbers(c.text, too_large::keep_low_32_bits), c.low_32_bits) << c.text;
        EXPECT_EQ(numbers(c.text, too_large::cap_like_percent_d), c.capped) << c.text;
    }
}

TEST(TextScan, WordsOfAtMostTheGivenLength) {
    const std::string text = "  abcdef\tg 12";
    text_scan::scanner scan({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, too_large::keep_low_32_bits);
    EXPECT_TRUE(scan.skip_word(4));   // "abcd"
    EXPECT_TRUE(scan.skip_word(4));   // "ef"
    EXPECT_TRUE(scan.skip_word(4));   // "g"
    int32_t v = 0;
    EXPECT_TRUE(scan.number(v));
    EXPECT_EQ(v, 12);
    EXPECT_FALSE(scan.skip_word(4));  // only the end is left
    EXPECT_FALSE(scan.number(v));
}

}  // namespace
