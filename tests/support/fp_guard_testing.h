// Runs calls under a hostile floating-point environment in a child process: exceptions unmasked in the SSE control
// register (and in the x87 control word), sticky flags set. A trap kills the child, not the test program; the
// child reports the first register left different from what the rule of the call says, or the case it was
// running when a signal ended it.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/control_registers.h"

namespace quillon::test::fpguard {

inline constexpr uint32_t kQuietCsr = 0x1F80;   // every exception masked, no flag, to nearest
inline constexpr uint16_t kQuietX87 = 0x037F;   // every x87 exception masked, 64-bit significand, to nearest

// Caller states with some SSE exception unmasked and flags set: everything unmasked with all six flags; only
// invalid unmasked with all flags; precision unmasked, upward rounding and flush-to-zero with two flags; only
// denormal unmasked, toward zero and denormals-are-zero with all flags.
inline constexpr uint32_t kUnmaskedStates[] = {0x003F, 0x1F3F, 0xCFA1, 0x7EFF};
// The x87 word given with them where the library's rule covers it: every x87 exception unmasked, 53-bit
// significand, rounding toward zero.
inline constexpr uint16_t kUnmaskedX87 = 0x0E40;

// One call of the table under test; `note` names the case for a report.
struct Call {
  std::string note;
  std::function<void()> run;
};

// What a call must leave: the SSE register bits in `csrKept` as they were (the others are the call's, e.g. flags
// a Part lets through) and, when `x87Kept`, the x87 control word exactly. `csrFlagsClear`: bits that must be clear.
struct Rule {
  uint32_t csrKept = 0xFFFFFFFFu;
  uint32_t csrFlagsClear = 0;
  bool x87Kept = false;
};

// Shared page between parent and child: the case being run, and the first mismatch found.
struct Report {
  char running[256];
  char failure[512];
};

// Runs every call in `calls` under every state in `states` (with the x87 word `x87` loaded too) in one child
// process; returns an empty string when the child ended normally with every register as the rule says, else what
// went wrong.
inline std::string RunInChild(const std::vector<Call>& calls, const std::vector<uint32_t>& states, uint16_t x87,
                              const Rule& rule) {
  void* page = mmap(nullptr, sizeof(Report), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return "mmap failed";
  auto* report = static_cast<Report*>(page);
  std::memset(report, 0, sizeof *report);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    munmap(page, sizeof(Report));
    return "fork failed";
  }
  if (pid == 0) {
    for (uint32_t csr : states) {
      for (const Call& c : calls) {
        std::snprintf(report->running, sizeof report->running, "%s, MXCSR 0x%04X, x87 0x%04X", c.note.c_str(),
                      csr, x87);
        ClearX87Flags();
        WriteX87Word(x87);
        WriteMxcsr(csr);
        c.run();
        const uint32_t after = ReadMxcsr();
        const uint16_t afterX87 = ReadX87Word();
        WriteMxcsr(kQuietCsr);
        ClearX87Flags();
        WriteX87Word(kQuietX87);
        const bool csrOk = ((after ^ csr) & rule.csrKept) == 0 && (after & rule.csrFlagsClear) == 0;
        const bool x87Ok = !rule.x87Kept || afterX87 == x87;
        if (!csrOk || !x87Ok) {
          std::snprintf(report->failure, sizeof report->failure, "%s: MXCSR 0x%04X after the call, x87 0x%04X after",
                        report->running, after, afterX87);
          _exit(1);
        }
      }
    }
    _exit(0);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  std::string result;
  if (WIFSIGNALED(status)) {
    result = std::string("signal ") + strsignal(WTERMSIG(status)) + " in " + report->running;
  } else if (WEXITSTATUS(status) != 0) {
    result = report->failure[0] ? std::string(report->failure) : "child exit " + std::to_string(WEXITSTATUS(status));
  }
  munmap(page, sizeof(Report));
  return result;
}

}  // namespace quillon::test::fpguard
