// The inputs the protocol fuzz target found troublesome, replayed: each must be answered
// or refused with ProtocolError, never crash (the sanitizer build checks the rest).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/tds/FuzzInput.h"

namespace {

TEST(TdsFuzzRegressions, EveryKeptInputIsHandled) {
    std::size_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QOR28_TDS_FUZZ_REGRESSIONS)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".bin") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_NO_THROW(tdsfuzz::runInput(bytes));
        ++replayed;
    }
    EXPECT_GT(replayed, 0u) << "no inputs in " << QOR28_TDS_FUZZ_REGRESSIONS;
}

}  // namespace
