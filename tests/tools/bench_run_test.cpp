// bench as a program: the JSON file it is asked for lands where a relative name says,
// seen from the folder bench was started in, with the figures it measured.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "program_run.h"
#include "temp_folder.h"

namespace {

TEST(bench_run, a_relative_json_name_is_taken_from_the_starting_folder) {
    temp_folder folder("bench-run");
    std::filesystem::create_directories(folder.at("out"));
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(folder.dir().c_str()), 0);
    const program_run::result r = program_run::run(
        folder.dir(), BENCH_PROGRAM,
        {"--data", PROJECT_DATA, "--only", "capture/pool", "--min-time", "0.01", "--json", "out/figures.json"});
    ASSERT_EQ(chdir(here), 0);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string json = program_run::read_text(folder.at("out/figures.json"));
    EXPECT_NE(json.find("\"name\": \"capture/pool hand-off\""), std::string::npos) << json;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(PROJECT_DATA) / "out" / "figures.json"));
}

}  // namespace
