// `file`: opening read-only, counts returned by consecutive reads, raw bytes, and the
// failed open.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "io/file.h"
#include "temp_folder.h"

namespace {

// Each test puts known bytes into a temporary folder of its own where it needs a file, opens the
// path through `file`, and compares counts and bytes with what was written. A handle of -1 marks a
// failed open. Consecutive reads on one object continue where the last stopped, so their order
// matters.
class FileWrapper : public testing::Test {
protected:
    std::string write(const std::string& name, const std::string& content) { return folder_.write(name, content); }

    temp_folder folder_{"file-test"};
    // Declared after `folder_`, because members are initialised in declaration order and this one
    // reads from it.
    const std::string dir_ = folder_.dir();
};

}  // namespace

TEST_F(FileWrapper, MissingFileReadsMinusOneAndLeavesTheBuffer) {
    file f((dir_ + "/absent.raw").c_str());
    EXPECT_EQ(f.handle, -1);
    char buffer[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(f.read(buffer, 4), -1);
    EXPECT_EQ(std::memcmp(buffer, "abcd", 4), 0);
}

TEST_F(FileWrapper, ReadsReturnWhatIsLeftThenZero) {
    std::string content(16384, '\0');
    // 7 is odd, so every 256 bytes hold each byte value once, zero and line ends included.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
    file f(write("image.raw", content).c_str());
    std::vector<char> buffer(65536);
    EXPECT_EQ(f.read(buffer.data(), 65536), 16384);
    EXPECT_EQ(std::memcmp(buffer.data(), content.data(), content.size()), 0);
    EXPECT_EQ(f.read(buffer.data(), 65536), 0);
}

TEST_F(FileWrapper, BytesArriveUntranslated) {
    // The explicit length keeps the bytes after the embedded zero, which would otherwise end the
    // string.
    const std::string content("\r\n\n\r\x1a\0end", 9);
    file f(write("lines.raw", content).c_str());
    char buffer[16] = {};
    ASSERT_EQ(f.read(buffer, 16), 9);
    EXPECT_EQ(std::string(buffer, 9), content);
}

TEST_F(FileWrapper, ReadOnlyFileOpens) {
    const std::string path = write("locked.raw", "xyz");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    file f(path.c_str());
    ASSERT_NE(f.handle, -1);
    char buffer[3];
    EXPECT_EQ(f.read(buffer, 3), 3);
    // Opened for reading only: the handle refuses writes even where permissions would not.
    EXPECT_EQ(::write(f.handle, "q", 1), -1);
}

TEST_F(FileWrapper, NameIsCopiedAndTruncatedTo127Characters) {
    // The whole path must fit in 127 characters for the comparison to hold.
    const std::string short_name = write("a.raw", "1");
    file a(short_name.c_str());
    EXPECT_STREQ(a.name, short_name.c_str());
    const std::string long_name(300, 'n');
    file b(long_name.c_str());
    EXPECT_EQ(std::strlen(b.name), 127u);
    EXPECT_EQ(b.handle, -1);
}
