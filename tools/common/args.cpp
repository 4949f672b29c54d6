/*
 * Turns a table of options into both a command-line reader and its help text. Registering an
 * option wraps the caller's variable or function in a closure that checks one text and stores it,
 * giving back an empty string, or else gives back what is wrong. Parsing looks each option up in
 * that table, calls its closure and notes its table name for later questions. A mistake is printed
 * and becomes a status to return, so ending the program stays with the caller. Options must be
 * registered before parsing, and questions about which were given come after it.
 */
#include "args.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "version.h"

namespace args {

namespace {

// "5000", "0.5": a range's ends as people write them.
std::string number_text(double v) {
    char text[32];
    // Ten significant digits without trailing zeros; std::to_string would write 5000 as
    // "5000.000000".
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

// The whole text reads as one finite number.
bool read_number(const std::string& text, double& out) {
    // strtod skips leading blanks by itself, so they are refused here first.
    if (text.empty() || text[0] == ' ' || text[0] == '\t') return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // An overflow such as "1e999" sets errno; "inf" and "nan" parse without an error and are
    // stopped by isfinite.
    return end != text.c_str() && *end == 0 && errno == 0 && std::isfinite(out);
}

// The whole text is a whole number in decimal digits, "-" before a negative one: no sign
// "+", no space, no fraction or exponent, nothing the number's type cannot hold.
bool read_whole(const std::string& text, long long& out) {
    // Index of the first digit: 1 for "-5", 0 for "5". A text that ends there ("" or "-") has no
    // digits and is refused.
    const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == digits || text.find_first_not_of("0123456789", digits) != std::string::npos) return false;
    errno = 0;
    out = std::strtoll(text.c_str(), nullptr, 10);
    return errno == 0;
}

// The program's name without its folder (and, on Windows, without ".exe").
std::string base_name(const char* path) {
    std::string p = path ? path : "";
    const size_t slash = p.find_last_of("/\\");
    if (slash != std::string::npos) p = p.substr(slash + 1);
    // The size test keeps a file called just ".exe" from ending up with an empty name.
    if (p.size() > 4 && p.compare(p.size() - 4, 4, ".exe") == 0) p.resize(p.size() - 4);
    return p;
}

}  // namespace

command::command(std::string program, std::string usage, std::string about, std::string after)
    : program_(std::move(program)), usage_(std::move(usage)), about_(std::move(about)), after_(std::move(after)) {}

void command::add(const char* name, const char* value, const char* help,
                  std::function<std::string(const std::string&)> take) {
    option o;
    o.name = name;
    o.value = value ? value : "";
    o.help = help;
    o.take = std::move(take);
    options_.push_back(std::move(o));
}

void command::flag(const char* name, const char* help, bool& into) {
    // The closure holds a reference, so the caller's variable must outlive every parse. The same
    // goes for the other options that store into a variable.
    add(name, nullptr, help, [&into](const std::string&) {
        into = true;
        return std::string();
    });
}

void command::text(const char* name, const char* value, const char* help, std::string& into) {
    // `name` is kept as a pointer, not copied, so it must stay valid until parsing is over, as a
    // string literal does.
    add(name, value, help, [name, &into](const std::string& v) {
        if (v.empty()) return std::string(name) + " needs a non-empty value";
        into = v;
        return std::string();
    });
}

void command::number(const char* name, const char* value, const char* help, double& into, double low,
                     double high) {
    add(name, value, help, [name, &into, low, high](const std::string& v) {
        double d = 0;
        if (!read_number(v, d) || !(d >= low && d <= high))
            return std::string(name) + " needs a number from " + number_text(low) + " to " + number_text(high);
        into = d;
        return std::string();
    });
}

void command::add_whole(const char* name, const char* value, const char* help, std::function<void(long long)> set,
                        long long low, long long high) {
    // The range is checked on the long long before `set` runs, so the narrowing cast in `whole`
    // cannot lose anything.
    add(name, value, help, [name, set, low, high](const std::string& v) {
        long long n = 0;
        if (!read_whole(v, n) || n < low || n > high)
            return std::string(name) + " needs a whole number from " + std::to_string(low) + " to " +
                   std::to_string(high);
        set(n);
        return std::string();
    });
}

void command::add_choice(const char* name, const char* help, std::vector<std::string> words,
                         std::function<void(size_t)> set) {
    std::string value;
    for (const std::string& w : words) {
        if (!value.empty()) value += '|';
        value += w;
    }
    // The closure passes on the position of the word, which `choice` uses as an index into its
    // values, so both lists must keep the same order.
    add(name, value.c_str(), help, [name, words, set](const std::string& v) {
        for (size_t i = 0; i < words.size(); ++i)
            if (v == words[i]) {
                set(i);
                return std::string();
            }
        return std::string(name) + " needs " + alternatives(words);
    });
}

void command::custom(const char* name, const char* value, const char* help,
                     std::function<bool(const std::string&)> read, const char* wrong) {
    add(name, value, help, [read, message = std::string(wrong)](const std::string& v) {
        return read(v) ? std::string() : message;
    });
}

void command::custom(const char* name, const char* value, const char* help,
                     std::function<std::string(const std::string&)> take) {
    add(name, value, help, std::move(take));
}

void command::pair(const char* name, const char* value, const char* help, std::string& first,
                   std::string& second) {
    // Makes one reader per destination; both give the same message, since `value` names the two
    // values together.
    auto taker = [name, value](std::string& into) {
        return [name, value, &into](const std::string& v) {
            if (v.empty()) return std::string(name) + " needs " + value + ", each a non-empty name";
            into = v;
            return std::string();
        };
    };
    add(name, value, help, taker(first));
    // Relies on add having just put this option last in the table.
    options_.back().take_second = taker(second);
}

void command::alias(const char* name, const char* same_as, bool shown) {
    const option* o = find(same_as);
    if (!o) return;
    // The copy shares the original's closures, so either spelling stores into the same variable.
    // It can only be made of an option registered earlier; an unknown name adds nothing.
    option copy = *o;
    copy.name = name;
    copy.listed = false;
    // An alias of an alias points straight at the first option, so one step is enough to find the
    // table name.
    copy.same_as = o->same_as.empty() ? o->name : o->same_as;
    copy.shown_alias.clear();
    if (shown) {
        // find gives a const pointer, so the entry is reached again by its index. This must come
        // before push_back, which may move the table and leave `o` dangling.
        std::string& beside = options_[static_cast<size_t>(o - options_.data())].shown_alias;
        beside += (beside.empty() ? "" : ", ") + std::string(name);
    }
    options_.push_back(std::move(copy));
}

// Compares with table names only, so ask by the option's own name, not by an alias.
bool command::given(const std::string& name) const {
    for (const std::string& g : given_)
        if (g == name) return true;
    return false;
}

const command::option* command::find(const std::string& name) const {
    for (const option& o : options_)
        if (o.name == name) return &o;
    return nullptr;
}

std::string command::alternatives(const std::vector<std::string>& words) {
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += i + 1 == words.size() ? " or " : ", ";
        out += words[i];
    }
    return out;
}

int command::bad(const std::string& message) const {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program_.c_str(), message.c_str(), program_.c_str());
    return usage_status_;
}

std::optional<int> command::parse(int argc, const char* const* argv) {
    std::vector<std::string> operands;
    if (auto status = parse(argc, argv, operands)) return status;
    // Reached only after all options have been read, so a mistake in an option is reported before
    // a stray operand.
    if (!operands.empty()) return bad("unknown argument '" + operands[0] + "'");
    return std::nullopt;
}

std::optional<int> command::parse(int argc, const char* const* argv, std::vector<std::string>& operands) {
    if (argc > 0 && argv[0] && *argv[0]) program_ = base_name(argv[0]);
    given_.clear();
    bool options_end = false;
    // The arguments are looked at as C strings: only what is kept becomes a std::string.
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i] ? argv[i] : "";
        // An empty argument does not start with '-' and so counts as an operand.
        if (options_end || a[0] != '-' || !std::strcmp(a, "-")) {
            operands.emplace_back(a);
            continue;
        }
        if (!std::strcmp(a, "--")) {
            options_end = true;
            continue;
        }
        // Acts at once: earlier arguments have already been stored or refused, later ones are not
        // looked at.
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(help().c_str(), stdout);
            return 0;
        }
        if (!std::strcmp(a, "--version")) {
            std::printf("%s\n", version_line());
            return 0;
        }
        // Only "--" names are split, at the first '=': "--out=a=b" gives the value "a=b", while
        // "-o=a" is looked up whole.
        const char* eq = a[1] == '-' ? std::strchr(a, '=') : nullptr;
        const std::string name = eq ? std::string(a, static_cast<size_t>(eq - a)) : std::string(a);
        const option* o = find(name);
        if (!o) return bad("unknown option '" + name + "'");
        given_.push_back(o->same_as.empty() ? o->name : o->same_as);
        std::string value;
        if (o->take_second) {
            if (eq) return bad(name + " takes its two values after it, not after '='");
            // Both values must exist: with argc 4, a pair at index 1 uses 2 and 3, but one at
            // index 2 is refused.
            if (i + 2 >= argc) return bad(name + " needs " + o->value);
            std::string wrong = o->take(argv[i + 1]);
            if (wrong.empty()) wrong = o->take_second(argv[i + 2]);
            if (!wrong.empty()) return bad(wrong);
            i += 2;
            continue;
        }
        if (eq) {
            if (o->value.empty()) return bad(name + " takes no value");
            value = eq + 1;
        } else if (!o->value.empty()) {
            if (i + 1 >= argc) return bad(name + " needs a value (" + o->value + ")");
            // Taken as it stands even when it starts with '-', so "--low -5" can give a negative
            // number.
            value = argv[++i];
        }
        const std::string wrong = o->take(value);
        if (!wrong.empty()) return bad(wrong);
    }
    return std::nullopt;
}

std::string command::help() const {
    std::string out;
    size_t start = 0;
    bool first = true;
    // With <=, an empty usage still gets its line with the program's name.
    while (start <= usage_.size()) {
        size_t end = usage_.find('\n', start);
        if (end == std::string::npos) end = usage_.size();
        out += (first ? "usage: " : "       ") + program_ + " " + usage_.substr(start, end - start) + "\n";
        first = false;
        start = end + 1;
    }
    if (!about_.empty()) out += about_ + (about_.back() == '\n' ? "" : "\n");

    struct row {
        std::string left, help;
    };
    std::vector<row> rows;
    for (const option& o : options_)
        if (o.listed)
            rows.push_back({o.name + (o.value.empty() ? "" : " " + o.value) +
                                (o.shown_alias.empty() ? "" : ", " + o.shown_alias),
                            o.help});
    rows.push_back({"--help", "this text"});
    rows.push_back({"--version", "the version of the program"});
    // The help of every option starts in one column, after the longest name that fits;
    // a longer name has its help on the line below.
    constexpr size_t widest = 18;
    size_t column = 0;
    for (const row& r : rows)
        if (r.left.size() <= widest && r.left.size() > column) column = r.left.size();
    // Two spaces of indent and at least two before the help: a longest fitting name of 10 gives
    // column 14.
    column += 4;
    out += "\nOptions:\n";
    for (const row& r : rows) {
        std::string line = "  " + r.left;
        size_t start_help = 0;
        if (line.size() + 2 > column) {
            out += line + "\n";
            line.clear();
        }
        while (start_help <= r.help.size()) {
            size_t end = r.help.find('\n', start_help);
            if (end == std::string::npos) end = r.help.size();
            // Pads the first line after its name, and the cleared line of each continuation from
            // the margin.
            line.resize(column, ' ');
            out += line + r.help.substr(start_help, end - start_help) + "\n";
            line.clear();
            start_help = end + 1;
        }
    }
    if (!after_.empty()) out += "\n" + after_ + (after_.back() == '\n' ? "" : "\n");
    return out;
}

}  // namespace args
