/*
 * Makes a uniquely named folder, writes files into it and deletes the whole tree at the end.
 */
#include "temp_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

temp_folder::temp_folder(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp() replaces the X's in place, so it needs a writable, null-terminated copy; `pattern`
    // stays intact for the error.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) throw std::system_error(errno, std::generic_category(), pattern);
    dir_ = name.data();
}

temp_folder::~temp_folder() {
    // With an error code remove_all() reports a failure there instead of throwing from the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string temp_folder::write(const std::string& name, const std::string& bytes) const {
    const std::string path = at(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}
