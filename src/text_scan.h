// Decimal integers and words read from text the way the C library's scan formats "%d" and
// "%Ns" find them: white space skipped, an optional sign, then decimal digits. The formats
// differ only in what a number too large for 32 bits becomes, so that is a policy of the
// scanner. Once a read fails (the end of the text, or a character that cannot start a
// number) every later read fails too, as a scan stopped at that character does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace text_scan {

// What a number with more digits than 32 bits hold becomes.
enum class too_large {
    keep_low_32_bits,   // the value modulo 2^32, as digits accumulated in 32 bits give it
    cap_like_percent_d, // "%d" here: capped to the 64-bit range, then its low 32 bits
};

// The white space of the C locale: blank, tab, line feed, vertical tab, form feed, return.
constexpr bool is_space(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

class scanner {
public:
    scanner(std::span<const uint8_t> text, too_large policy)
        : at_(text.data()), end_(text.data() + text.size()), policy_(policy) {}

    // One optionally signed decimal integer after any white space; false when none is there.
    bool number(int32_t& out) {
        if (failed_ || !skip_space()) return fail();
        const uint8_t* p = at_;
        bool negative = false;
        if (*p == '+' || *p == '-') negative = *p++ == '-';
        if (p == end_ || !is_digit(*p)) return fail();
        // Capped at 2^63 - 1, or 2^63 for a negative number. Uncapped, the digits accumulate
        // modulo 2^64, whose low 32 bits are those of the whole number.
        const uint64_t cap = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
        const bool capped = policy_ == too_large::cap_like_percent_d;
        uint64_t magnitude = 0;
        for (; p != end_ && is_digit(*p); ++p) {
            const uint64_t digit = *p - uint64_t{'0'};
            if (capped && magnitude > (cap - digit) / 10) magnitude = cap;
            else magnitude = magnitude * 10 + digit;
        }
        at_ = p;
        const uint64_t value = negative ? 0 - magnitude : magnitude;
        out = static_cast<int32_t>(static_cast<uint32_t>(value));
        return true;
    }

    // One word after any white space, of at most `longest` characters (a longer word is
    // read as several); false when only white space is left.
    bool skip_word(size_t longest) {
        if (failed_ || !skip_space()) return fail();
        for (size_t n = 0; n < longest && at_ != end_ && !is_space(*at_); ++n) ++at_;
        return true;
    }

    // Where the next read starts: after a failed read, at the text it stopped on (or the end).
    const uint8_t* where() const { return at_; }

private:
    // Skips white space; false at the end of the text.
    bool skip_space() {
        while (at_ != end_ && is_space(*at_)) ++at_;
        return at_ != end_;
    }
    bool fail() {
        failed_ = true;
        return false;
    }

    const uint8_t* at_;
    const uint8_t* end_;
    too_large policy_;
    bool failed_ = false;
};

}  // namespace text_scan
