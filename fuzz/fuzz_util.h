// Helpers of the fuzz targets: the input as a file, and a trap that names
// what failed.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A folder of this process, made once and removed at exit (in memory where
// the system has it: the writers flush every file they save).
inline const std::filesystem::path& scratch() {
    struct Folder {
        std::filesystem::path path;
        Folder() {
            std::error_code ec;
            const auto base = std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                                            : std::filesystem::temp_directory_path();
            path = base / ("lmx_fuzz_" + std::to_string(::getpid()));
            std::filesystem::create_directories(path);
        }
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Folder folder;
    return folder.path;
}

// Writes the bytes to `name` in the scratch folder and gives its path.
inline std::filesystem::path as_file(std::string_view bytes, const std::string& name) {
    const auto path = scratch() / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    __builtin_trap();
}

inline void check(bool ok, const char* what) {
    if (!ok) fail(what);
}

// Whether the settings files' quoted form can hold the text: it has no way
// to write a double quote inside a text.
inline bool storable(std::string_view text) { return text.find('"') == std::string_view::npos; }

}  // namespace fuzz
