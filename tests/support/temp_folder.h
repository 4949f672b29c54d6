// A fresh folder under /tmp for one test, removed with everything in it when the object
// goes.
#pragma once

#include <string>

class temp_folder {
public:
    // The folder's name starts with `prefix`; a folder that cannot be made throws.
    explicit temp_folder(const std::string& prefix = "test");
    ~temp_folder();
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    const std::string& dir() const { return dir_; }
    // The path of `name` in the folder.
    std::string at(const std::string& name) const { return dir_ + "/" + name; }
    // Writes `bytes` as they are under `name`; returns the path.
    std::string write(const std::string& name, const std::string& bytes) const;

private:
    std::string dir_;
};
