// Records of link programs' runs planted as the main program writes them,
// for tests of the doors that meet a recorded copy.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "main_program/cad_exchange/link_runs.h"
#include "platform/proc.h"

namespace lmx::test_support {

// The record of the process `pid` (named by its start time) as a link
// program of the lock `lock` this process started at `since` in the session
// `session`; false, with the reason in `why`, when the process has ended or
// the record could not be written.
inline bool plant_link_run(const std::string& lock, long pid, long session, std::int64_t since,
                           std::string* why = nullptr) {
  const std::optional<unsigned long long> start = proc::process_start_time(static_cast<pid_t>(pid));
  if (!start) {
    if (why) *why = "process " + std::to_string(pid) + " has ended";
    return false;
  }
  return record_run(lock, pid, *start, session, since, why);
}

}  // namespace lmx::test_support
