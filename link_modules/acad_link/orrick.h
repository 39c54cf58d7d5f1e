// Orrick, the AutoCAD link: one request from LMX_PARA.DAT in its own folder,
// carried out in the running AutoCAD, answered in the same file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "link_modules/acad_driver/acad_driver.h"
#include "main_program/cad_exchange/link_params.h"
#include "platform/forms/prompter.h"
#include "platform/winbus.h"

namespace lmx::orrick {

inline constexpr const char* kNoAcadMessage = "起動しているAutoCADが見つかりません.";
inline constexpr const char* kNoAcadTitle = "ORRICK";
// Said, with where it runs, when a copy runs where this start cannot see it.
inline constexpr const char* kRunningMsg = "ORRICKは既に起動しています。";

// Makes the link folder, finds AutoCAD and brings it to the front: 0, -2
// (no AutoCAD) or -9 (a run-time failure).
std::int16_t acad_connect(acad::AcadDriver& drv, const std::filesystem::path& program_dir, std::string& link_dir);

// What the program works with.
struct Environment {
  winbus::WindowSystem& windows;
  forms::Prompter& prompter;
  std::filesystem::path program_dir;
};

// The whole run after the single-instance check: connect, read the request,
// carry it out and write the error answer when the result is negative.
// Returns the final link_result.
std::int16_t run(const Environment& env);

}  // namespace lmx::orrick
