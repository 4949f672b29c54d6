// The version every program prints for --version, made at build time (cmake/version.cmake).
#pragma once

// "kuvakalastamo 1.0.0", with " (git COMMIT)" where the build knew its commit.
const char* version_line();
// "1.0.0".
const char* version_number();
