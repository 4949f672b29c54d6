// Every program of the build on its command line: --version gives the one version line,
// --help the usage, and an unknown option is named with the way to the help.
#include <gtest/gtest.h>

#include <string>

#include "program_run.h"
#include "temp_folder.h"
#include "version.h"

namespace {

TEST(Programs, VersionHelpAndUnknownOption) {
    const struct {
        const char* name;
        const char* path;
        int bad_status;  // the exit status of a mistake in the arguments
    } programs[] = {
        {"demo", DEMO_PROGRAM, 2},
        {"capture", CAPTURE_PROGRAM, 1},
        {"check-data", CHECK_DATA_PROGRAM, 1},  // 2 says the show never ends
        {"import-mesh", IMPORT_MESH_PROGRAM, 2},
        {"import-picture", IMPORT_PICTURE_PROGRAM, 2},
        {"mkdata", MKDATA_PROGRAM, 2},
        {"bench", BENCH_PROGRAM, 2},
    };
    const std::string line = version_line();
    EXPECT_EQ(line.compare(0, 14, "kuvakalastamo "), 0) << line;
    EXPECT_NE(line.find(version_number()), std::string::npos) << line;
    temp_folder dir("programs");
    for (const auto& p : programs) {
        SCOPED_TRACE(p.name);
        const program_run::result version = program_run::run(dir.dir(), p.path, {"--version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, line + "\n");

        const program_run::result help = program_run::run(dir.dir(), p.path, {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind(std::string("usage: ") + p.name, 0), 0u) << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;

        const program_run::result bad = program_run::run(dir.dir(), p.path, {"--no-such-option"});
        EXPECT_EQ(bad.status, p.bad_status) << bad.err;
        EXPECT_NE(bad.err.find("--no-such-option"), std::string::npos) << bad.err;
        EXPECT_NE(bad.err.find(std::string("Try '") + p.name + " --help'."), std::string::npos) << bad.err;
        EXPECT_EQ(bad.out, "");
    }
}

}  // namespace
