// COMInitializer with the system's CoInitializeEx, each case on a thread of its own so that it
// starts without COM. What the guard leaves behind is read by asking COM for a multithreaded
// apartment afterwards: S_OK means nothing was left, S_FALSE that a multithreaded apartment is
// still there, RPC_E_CHANGED_MODE that a single-threaded one is.
//
// The failure that is logged ("CoInitializeEx failed: ") cannot be brought about with these
// flags on a working system, so it is not among the cases.

#include "system/com_initializer.h"

#include <objbase.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"
#include "tests/support/record_summary.h"

namespace {

constexpr DWORD kNone = ~DWORD{0};
constexpr DWORD kSingleThreaded = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE;

struct ApartmentCase {
  const char* label;
  // What the thread holds before the guard: kNone, or the flags of its own CoInitializeEx.
  DWORD outer;
  bool run_init;
  HRESULT init_result;
  // The answer to a multithreaded CoInitializeEx once the guard is gone.
  HRESULT after_guard;
};

void PrintTo(const ApartmentCase& c, std::ostream* out) {
  *out << c.label;
}

class COMInitializerTest : public ::testing::TestWithParam<ApartmentCase> {};

HRESULT ProbeMultithreaded() {
  const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (SUCCEEDED(result))
    CoUninitialize();
  return result;
}

TEST_P(COMInitializerTest, UndoesExactlyWhatItsInitDid) {
  const ApartmentCase& c = GetParam();
  LogCapture log;
  std::thread([&c] {
    if (c.outer != kNone) {
      ASSERT_EQ(CoInitializeEx(nullptr, c.outer), S_OK);
    }
    {
      COMInitializer com;
      if (c.run_init) {
        EXPECT_EQ(com.init(), c.init_result);
        EXPECT_EQ(com.result(), c.init_result);
      }
    }
    EXPECT_EQ(ProbeMultithreaded(), c.after_guard);
    if (c.outer != kNone)
      CoUninitialize();
    // Whatever the guard did is undone once the thread's own initialisation is.
    EXPECT_EQ(ProbeMultithreaded(), S_OK);
  }).join();
  // The only failure that can happen here, RPC_E_CHANGED_MODE, is not logged.
  EXPECT_EQ(SummarizeRecords(log.take()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         COMInitializerTest,
                         ::testing::ValuesIn(std::vector<ApartmentCase>{
                             {.label = "FreshThread",
                              .outer = kNone,
                              .run_init = true,
                              .init_result = S_OK,
                              .after_guard = S_OK},
                             {.label = "InsideAMultithreadedApartment",
                              .outer = COINIT_MULTITHREADED,
                              .run_init = true,
                              .init_result = RPC_E_CHANGED_MODE,
                              .after_guard = S_FALSE},
                             // S_FALSE is a success: it needs its own CoUninitialize.
                             {.label = "InsideASingleThreadedApartment",
                              .outer = kSingleThreaded,
                              .run_init = true,
                              .init_result = S_FALSE,
                              .after_guard = RPC_E_CHANGED_MODE},
                             {.label = "InitNeverRun",
                              .outer = kSingleThreaded,
                              .run_init = false,
                              .init_result = S_OK,
                              .after_guard = RPC_E_CHANGED_MODE},
                         }),
                         [](const ::testing::TestParamInfo<ApartmentCase>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
