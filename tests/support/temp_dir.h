// A fresh temporary folder, removed with everything in it when the object goes (files made
// unwritable with make_unwritable are made removable first).
#pragma once
#include <string>

struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string at(const std::string& name) const { return path + "/" + name; }
};
