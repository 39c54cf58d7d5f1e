// What the launcher asks of the system around it: starting programs, opening
// documents and web or mail links, the beep, today's date, the system's
// version and the folders for the per-user work folder. Tests put a
// recording double in its place.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace lmx::launcher {

class LauncherSystem {
public:
    virtual ~LauncherSystem() = default;

    // Starts a program without waiting, in `working_dir`; false when it
    // cannot be started.
    virtual bool start_program(const std::filesystem::path& exe, const std::filesystem::path& working_dir) = 0;
    // Opens a file, a web address or a mail link with the desktop's handler.
    virtual bool open_document(const std::string& target) = 0;
    virtual void beep() = 0;
    virtual std::chrono::sys_days today() = 0;

    // Major version of the operating system; 6 marks the Windows versions
    // that keep program folders on drive C: read-only. Never 6 here.
    virtual int major_version() = 0;
    // The per-user work folder of this system, when it has one of its own
    // (the one the drawing program also uses). nullopt makes the launcher
    // build it from temp_path() by the Windows rule.
    virtual std::optional<std::string> user_work_dir() = 0;
    // The system's temporary-files folder, for the Windows rule.
    virtual std::string temp_path() = 0;
};

// The real system: programs started through lmx::proc, documents opened by
// xdg-open, no beep, the local date, version 0, the per-user folder given.
class HostSystem : public LauncherSystem {
public:
    explicit HostSystem(std::string user_dir) : user_dir_(std::move(user_dir)) {}

    bool start_program(const std::filesystem::path& exe, const std::filesystem::path& working_dir) override;
    bool open_document(const std::string& target) override;
    void beep() override {}
    std::chrono::sys_days today() override;
    int major_version() override { return 0; }
    std::optional<std::string> user_work_dir() override { return user_dir_; }
    std::string temp_path() override;

private:
    std::string user_dir_;
};

}  // namespace lmx::launcher
