// The tools' command lines, read from one table of options: the --help text is made from the
// same table, and every mistake is reported the same way ("TOOL: what is wrong" and
// "Try 'TOOL --help'." on standard error, exit status 2 unless the tool says otherwise).
// --help (-h) and --version are every tool's.
//
//   args::command cmd{"import-mesh", "[options] IN OUT.s3d", "Makes ...", "Exit status: ..."};
//   cmd.number("--radius", "R", "farthest corner ...", radius, 1, 5000);
//   cmd.flag("--no-simplify", "refuse ...", no_simplify);
//   std::vector<std::string> files;
//   if (auto status = cmd.parse(argc, argv, files)) return *status;
//
// An option's value follows it ("--radius 20") or is joined to it by "=" ("--radius=20"),
// a pair's two values follow it; an option given again takes the later value;
// "--" ends the options; "-" alone is an operand (standard input or output, by custom).
// Checks across options (one needs another, two that do not go together) come after parse,
// with `given` and `bad`.
#pragma once

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace args {

class command {
public:
    // `usage` follows the program's name on the usage line (one line of usage per '\n');
    // `about` and `after` are the paragraphs before and after the list of options.
    command(std::string program, std::string usage, std::string about, std::string after = "");

    // The name in messages and in the --help text: that of the program as it was started
    // (an installed copy's own name), else the one given.
    const std::string& program() const { return program_; }

    // An option without a value that sets `into`.
    void flag(const char* name, const char* help, bool& into);
    // An option whose value is any non-empty text.
    void text(const char* name, const char* value, const char* help, std::string& into);
    // A number in [low, high].
    void number(const char* name, const char* value, const char* help, double& into, double low, double high);
    // A whole number in [low, high], written in decimal digits ("-" before a negative one).
    template <class Int>
    void whole(const char* name, const char* value, const char* help, Int& into, std::type_identity_t<Int> low,
               std::type_identity_t<Int> high) {
        static_assert(std::is_integral_v<Int> && std::is_signed_v<Int> && sizeof(Int) <= sizeof(long long));
        add_whole(name, value, help, [&into](long long v) { into = static_cast<Int>(v); }, low, high);
    }
    // One of a few words, each standing for a value of `into`.
    template <class T>
    void choice(const char* name, const char* help, T& into, std::initializer_list<std::pair<const char*, T>> words) {
        std::vector<std::string> names;
        std::vector<T> values;
        for (const auto& w : words) {
            names.push_back(w.first);
            values.push_back(w.second);
        }
        add_choice(name, help, std::move(names), [&into, values](size_t i) { into = values[i]; });
    }
    // A value read by the tool's own `read` (false: not a value it takes; `wrong` says
    // what the option needs, as in "--up needs x, y or z").
    void custom(const char* name, const char* value, const char* help, std::function<bool(const std::string&)> read,
                const char* wrong);
    // A value read by the tool's own `take`, which gives "" when it took the value, else
    // what is wrong ("--size needs WxH").
    void custom(const char* name, const char* value, const char* help,
                std::function<std::string(const std::string&)> take);
    // An option followed by two values (`value` names both, "OUT.raw OUT.pal"), each any
    // non-empty text.
    void pair(const char* name, const char* value, const char* help, std::string& first, std::string& second);
    // Another spelling of an option already in the table: not listed in --help, or, where
    // `shown`, written beside it ("--no-clobber, -n").
    void alias(const char* name, const char* same_as, bool shown = false);

    // Reads the arguments: the operands (what is not an option) go to `operands`. Gives the
    // status to end the program with when it should end now (0 after --help or --version,
    // the usage status after a mistake, reported), nothing when it should run.
    std::optional<int> parse(int argc, const char* const* argv, std::vector<std::string>& operands);
    std::optional<int> parse(int argc, char** argv, std::vector<std::string>& operands) {
        return parse(argc, const_cast<const char* const*>(argv), operands);
    }
    // The same for a tool that takes options only: an operand is a mistake.
    std::optional<int> parse(int argc, const char* const* argv);
    std::optional<int> parse(int argc, char** argv) { return parse(argc, const_cast<const char* const*>(argv)); }

    // Whether the last parse met the option (under any of its spellings).
    bool given(const std::string& name) const;

    // A mistake found after parse (a missing operand, options that do not go together):
    // reported like the reader's own; gives the usage status.
    int bad(const std::string& message) const;

    // The exit status of a mistake in the arguments: 2 unless set.
    void set_usage_status(int status) { usage_status_ = status; }

    // The --help text.
    std::string help() const;

    // "a", "a or b", "a, b or c".
    static std::string alternatives(const std::vector<std::string>& words);

private:
    struct option {
        std::string name;
        std::string value;  // the value's name in --help; empty for a flag
        std::string help;
        std::function<std::string(const std::string&)> take;  // "" taken, else what is wrong
        bool listed = true;
        std::string same_as;  // an alias: the name of the option it spells
        std::string shown_alias;  // written beside the name in --help
        // A pair's second value: taken by `take_second`, the first by `take`.
        std::function<std::string(const std::string&)> take_second;
    };
    void add(const char* name, const char* value, const char* help,
             std::function<std::string(const std::string&)> take);
    void add_choice(const char* name, const char* help, std::vector<std::string> words,
                    std::function<void(size_t)> set);
    void add_whole(const char* name, const char* value, const char* help, std::function<void(long long)> set,
                   long long low, long long high);
    const option* find(const std::string& name) const;

    std::string program_, usage_, about_, after_;
    std::vector<option> options_;
    std::vector<std::string> given_;  // the options met by parse, by their table names
    int usage_status_ = 2;
};

}  // namespace args
