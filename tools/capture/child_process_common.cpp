// The waits and the PATH search of child processes, alike on both systems.
#include "child_process_common.h"

namespace capture {

// Holds the waiting logic and the PATH search that do not depend on the system. read_output() and
// finish() repeat the system's read_some() and ended() until the child is done or the rules end
// the wait, in which case they call stop(). run_and_wait() reads the output to its end before
// finish(), because finish() closes the pipes.
std::string search_path(const std::string& name, const char* path_list, const path_rules& rules,
                        const std::function<bool(const std::string&)>& usable) {
    if (!path_list) return "";
    const std::string list = path_list;
    size_t start = 0;
    // The bound includes the list's size so that an empty last entry counts: "/bin:" gives "/bin"
    // and then, at start 5, an empty entry.
    while (start <= list.size()) {
        size_t end = list.find(rules.separator, start);
        if (end == std::string::npos) end = list.size();
        std::string dir = list.substr(start, end - start);
        if (rules.quoted_entries && dir.size() >= 2 && dir.front() == '"' && dir.back() == '"')
            dir = dir.substr(1, dir.size() - 2);
        if (dir.empty()) dir = rules.empty_entry;
        if (!dir.empty()) {
            const std::string candidate = dir + rules.slash + name;
            if (usable(candidate)) return candidate;
        }
        start = end + 1;
    }
    return "";
}

// An object that goes away while its child still runs ends that child.
child_process::~child_process() { stop(); }

void child_process::close_pipes() {
    close_end(pipe_fd_);
    close_end(output_fd_);
}

std::string child_process::read_output(const wait_rules& rules) {
    std::string text;
    if (output_fd_ < 0) return text;
    const deadline until(rules);
    char buffer[4096];
    for (;;) {
        if (wait_ends(until, rules, timed_out_, given_up_)) {
            stop();
            break;
        }
        const long n = read_some(buffer, sizeof buffer);
        if (n < 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close_end(output_fd_);
    return text;
}

int child_process::finish(const wait_rules& rules) {
    // Closing the input pipe tells the child that no more data comes; a child reading to the end
    // of its input would otherwise never exit.
    close_pipes();
    if (pid_ < 0) return -1;
    // The time bound starts anew here, apart from the one read_output() used.
    const deadline until(rules);
    for (int status = -1;;) {
        if (ended(status)) return status;
        if (wait_ends(until, rules, timed_out_, given_up_)) {
            stop();
            return -1;
        }
    }
}

int run_and_wait(const std::string& program, const std::vector<std::string>& args,
                 std::string& error, std::string* output, const wait_rules& rules, const std::string& log) {
    child_process p;
    if (!p.start(program, args, false, error, output != nullptr, log)) return -1;
    if (output) *output = p.read_output(rules);
    // When the rules ended the reading, read_output() has already stopped the child.
    const int status = p.timed_out() || p.given_up() ? -1 : p.finish(rules);
    // Milliseconds are rounded up to whole seconds: 1500 gives 2499 / 1000 = 2.
    if (p.timed_out())
        error = program + " did not answer within " + std::to_string((rules.timeout_ms + 999) / 1000) + " s and was stopped";
    else if (p.given_up())
        error = program + " was stopped";
    return status;
}

int run_and_wait(const std::string& program, const std::vector<std::string>& args,
                 std::string& error) {
    return run_and_wait(program, args, error, nullptr);
}

}  // namespace capture
