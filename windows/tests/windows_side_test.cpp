// The Windows sides of the seams: file names in UTF-8 through the wide API (open, fopen,
// rename over an existing file, temporary folders and files), capture's encoder processes
// (arguments arriving as they were given, the frames pipe, the exit status, finding a
// program), the output writer's paths, the console keyboard's reading of a pipe, and the
// wait on an atomic word between two threads.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ffmpeg.h"
#include "io/file.h"
#include "out_file.h"
#include "path_parts.h"
#include "platform/terminal.h"
#include "word_wait.h"

namespace {

std::wstring wide(const std::string& s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, w.data(), n);
    w.resize(static_cast<size_t>(n - 1));
    return w;
}

bool exists_wide(const std::string& utf8) { return GetFileAttributesW(wide(utf8).c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string temporary_folder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base ? base : ".") + "\\kuva-\xc3\xa4\xc3\xb6-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return "";
    return name.data();
}

TEST(WindowsNames, Utf8NamesReachTheFileSystemAndReadBackByteForByte) {
    // The temporary folder is the system's, found before main, with a name in UTF-8.
    ASSERT_NE(std::getenv("TMPDIR"), nullptr);
    const std::string dir = temporary_folder();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(exists_wide(dir));
    const std::string names[] = {"p\xc3\xa4iv\xc3\xa4.raw", "\xe3\x81\x8b\xe3\x81\xaa.pal", "plain.raw"};
    for (const std::string& leaf : names) {
        const std::string path = dir + "\\" + leaf;
        // Line ends and a ^Z stay as they are: every file is binary.
        const std::string bytes = "a\nb\r\nc\x1a" "d";
        std::FILE* f = std::fopen(path.c_str(), "we");
        ASSERT_NE(f, nullptr) << leaf;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        EXPECT_TRUE(exists_wide(path)) << leaf;
        const file_bytes read = read_file(path.c_str(), 1 << 20);
        EXPECT_EQ(read.failure.reason, 0) << leaf;
        EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), bytes) << leaf;
    }
    // A rename replaces its target, as on Linux; then both names are removed.
    const std::string a = dir + "\\" + names[0], b = dir + "\\" + names[1];
    EXPECT_EQ(std::rename(a.c_str(), b.c_str()), 0);
    EXPECT_FALSE(exists_wide(a));
    EXPECT_EQ(read_file(b.c_str(), 100).bytes.size(), 8u);
    // A folder is refused when opened, with the reason Linux gives when it is read.
    EXPECT_EQ(read_file(dir.c_str(), 100).failure.reason, EISDIR);
    EXPECT_EQ(read_file((dir + "\\missing").c_str(), 100).failure.reason, ENOENT);
    for (const std::string& leaf : {names[1], names[2]}) EXPECT_EQ(std::remove((dir + "\\" + leaf).c_str()), 0);
    EXPECT_EQ(std::remove(dir.c_str()), 0);
    EXPECT_FALSE(exists_wide(dir));
}

TEST(WindowsNames, TemporaryFilesAreNewAndPrivateToTheirName) {
    const std::string dir = temporary_folder();
    ASSERT_FALSE(dir.empty());
    std::string first = dir + "\\part-XXXXXX", second = first;
    const int a = mkstemp(first.data()), b = mkstemp(second.data());
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(first, second);
    close(a);
    close(b);
    std::string bad = dir + "\\no-pattern";
    EXPECT_EQ(mkstemp(bad.data()), -1);
    EXPECT_EQ(errno, EINVAL);
    std::remove(first.c_str());
    std::remove(second.c_str());
    std::remove(dir.c_str());
}

TEST(WindowsPaths, FolderAndNameSplitAtEitherSeparatorAfterTheDrive) {
    struct {
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {
        {"Z:\\work\\out\\polls", "Z:\\work\\out", "polls"},
        {"Z:\\polls", "Z:\\", "polls"},            // the drive's root, not its current folder
        {"C:polls", "C:.", "polls"},                // the drive's current folder
        {"\\polls", "\\", "polls"},
        {"polls", ".", "polls"},
        {"out/frames\\polls", "out/frames", "polls"},
        {"out\\frames/polls", "out\\frames", "polls"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_parts::folder_of(c.path), c.folder) << c.path;
        EXPECT_EQ(path_parts::base_of(c.path), c.name) << c.path;
    }
}

TEST(WindowsPaths, OutputsAreWrittenWholeUnderBackslashedNames) {
    const std::string dir = temporary_folder();
    ASSERT_FALSE(dir.empty());
    const std::string target = dir + "\\polls";
    std::string error;
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{1, 2, 3}, std::vector<uint8_t>{4, 5}}) {
        ASSERT_TRUE(out_file::write(target, bytes, error)) << error;
        FILE* f = std::fopen(target.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::vector<uint8_t> back(16);
        back.resize(std::fread(back.data(), 1, back.size(), f));
        std::fclose(f);
        EXPECT_EQ(back, bytes);
    }
    // Nothing left beside it but the file.
    WIN32_FIND_DATAW found;
    int names = 0;
    HANDLE h = FindFirstFileW(wide(dir + "\\*").c_str(), &found);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    do {
        if (wcscmp(found.cFileName, L".") != 0 && wcscmp(found.cFileName, L"..") != 0) ++names;
    } while (FindNextFileW(h, &found));
    FindClose(h);
    EXPECT_EQ(names, 1);
    std::remove(target.c_str());
    std::remove(dir.c_str());
}

// Two threads handing a turn back and forth, each asleep on its own word while the other
// has it: a wake-up missed leaves both asleep.
TEST(WindowsWordWait, ATurnPassedBackAndForthIsNeverLost) {
    struct alignas(64) word {
        std::atomic<uint32_t> value{0};
    };
    static word mine, theirs;   // 64 bytes apart, as the player's ring counters are
    constexpr uint32_t turns = 60000;
    auto other = std::async(std::launch::async, [] {
        for (uint32_t t = 1; t <= turns; ++t) {
            while (mine.value.load() != t) word_wait::wait(mine.value, t - 1);
            theirs.value.store(t);
            word_wait::wake_one(theirs.value);
        }
    });
    auto self = std::async(std::launch::async, [] {
        for (uint32_t t = 1; t <= turns; ++t) {
            mine.value.store(t);
            word_wait::wake_one(mine.value);
            while (theirs.value.load() != t) word_wait::wait(theirs.value, t - 1);
        }
    });
    if (self.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        std::fprintf(stderr, "the turn was lost: both threads asleep after 60 s\n");
        std::_Exit(1);
    }
    other.wait();
    EXPECT_EQ(theirs.value.load(), turns);
}

TEST(WindowsProcesses, ArgumentsArriveAsTheyWereGiven) {
    const std::vector<std::string> args = {"plain", "two words", "", "quote\"inside", "trailing\\", "back\\\\\"slash",
                                           "C:\\path with\\space\\", "\xc3\xa4\xc3\xa4ni", "tab\there", "file:x.mp4"};
    std::string error, output;
    ASSERT_EQ(capture::run_and_wait(ECHO_ARGS, args, error, &output), 0) << error;
    std::string expected;
    for (const std::string& a : args) expected += "[" + a + "]\r\n";
    EXPECT_EQ(output, expected);
}

TEST(WindowsProcesses, FramesPipeCarriesEveryByteAndTheExitStatusComesBack) {
    const std::vector<uint8_t> frame(320 * 200 * 3, 0x5A);
    for (const int frames : {0, 1, 40}) {
        capture::child_process p;
        std::string error;
        ASSERT_TRUE(p.start(ECHO_ARGS, {"--count-input", std::to_string(frames * frame.size())}, true, error)) << error;
        for (int i = 0; i < frames; ++i) ASSERT_TRUE(p.write(frame.data(), frame.size()));
        // finish() closes the pipe, the end of the child's input, then waits for its status.
        EXPECT_EQ(p.finish(), 0) << frames << " frames";
    }
    // Writing with no child fails as a closed pipe does.
    capture::child_process none;
    EXPECT_FALSE(none.write(frame.data(), 1));
    EXPECT_EQ(errno, EPIPE);
    EXPECT_EQ(none.finish(), -1);
}

TEST(WindowsProcesses, ProgramsAreFoundWithTheirEndingInASemicolonList) {
    char self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
    std::string dir = self;
    dir = dir.substr(0, dir.find_last_of("\\/"));
    const std::string list = "C:\\nowhere;\"" + dir + "\";C:\\also-nowhere";
    EXPECT_EQ(capture::find_in_path("echo_args", list.c_str()), dir + "\\echo_args.exe");
    EXPECT_EQ(capture::find_in_path("echo_args.exe", list.c_str()), dir + "\\echo_args.exe");
    EXPECT_EQ(capture::find_in_path("no_such_program", list.c_str()), "");
    EXPECT_EQ(capture::find_in_path(dir + "\\echo_args", nullptr), dir + "\\echo_args.exe");
    std::string error;
    EXPECT_EQ(capture::run_and_wait("C:\\nowhere\\program.exe", {}, error), -1);
    EXPECT_NE(error.find("cannot start"), std::string::npos);
}

TEST(WindowsConsole, APipeIsReadByteByByteAndItsEndIsEnter) {
    HANDLE read_end, write_end;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    DWORD done = 0;
    WriteFile(write_end, "ab\x1b\r", 4, &done, nullptr);
    CloseHandle(write_end);
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(read_end), 0);
    ASSERT_GE(fd, 0);
    platform::terminal::use_descriptor(fd);
    EXPECT_FALSE(platform::terminal::is_terminal());
    EXPECT_TRUE(platform::terminal::key_waiting());
    const int expected[] = {'a', 'b', 27, '\r', platform::terminal::end_of_input_key, platform::terminal::end_of_input_key};
    for (int code : expected) EXPECT_EQ(platform::terminal::read_key(), code);
    EXPECT_TRUE(platform::terminal::key_waiting());
    platform::terminal::use_descriptor(0);
    close(fd);
}

}  // namespace
