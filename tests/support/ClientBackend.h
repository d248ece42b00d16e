#pragma once

// Which way the program under test reaches the demo database: the embedded engine opened
// from the file beside the program, or the FreeTDS ODBC driver talking to qor28-server.
//
// A fixture with a `backend` member (sheettest::SignedIn, the sign-in suite's) runs its
// tests on both when they are written as TEST_P on OnEachBackend<Fixture>:
//
//   using SavingOnEach = testsupport::OnEachBackend<Saving>;
//   TEST_P(SavingOnEach, ...) { ... }
//   INSTANTIATE_TEST_SUITE_P(Backends, SavingOnEach,
//                            testing::ValuesIn(testsupport::clientBackends()),
//                            testsupport::backendParamName);

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testsupport {

enum class Backend { Embedded, FreeTds };

// Both backends, the embedded one first.
std::vector<Backend> clientBackends();

// "Embedded" or "FreeTds", for test names.
std::string backendParamName(const testing::TestParamInfo<Backend>& info);
std::string backendName(Backend backend);

template <class Fixture>
class OnEachBackend : public Fixture, public testing::WithParamInterface<Backend> {
  public:
    OnEachBackend() { this->backend = GetParam(); }
};

}  // namespace testsupport
