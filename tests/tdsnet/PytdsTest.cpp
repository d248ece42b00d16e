// pytds, a TDS client that shares no code with FreeTDS, against qor28-server: each case of
// pytds_client.py checks one behaviour and prints what differed.

#include <gtest/gtest.h>

#include "TdsNetSupport.h"

namespace tdsnettest {
namespace {

CommandResult runCase(const testsupport::TdsServerProcess& server, const std::string& name,
                      const std::string& caFile = {}) {
    // Python is given by its full path because runCommand starts the child with execv, which does
    // no PATH search; the server's port and the case name follow the script as plain arguments.
    std::vector<std::string> argv = {"/usr/bin/python3", TDSNET_PYTDS_CLIENT,
                                     std::to_string(server.port()), name};
    // Only the TLS case passes a CA file; with the empty default no extra argument is added.
    if (!caFile.empty()) argv.push_back(caFile);
    return runCommand(argv);
}

class PytdsTest : public testing::TestWithParam<const char*> {};

TEST_P(PytdsTest, Case) {
    Scratch scratch;
    // Each case gets its own scratch folder, database and server process, so one case's leftovers
    // never reach the next.
    testsupport::TdsServerProcess server(makeDatabase(scratch.path()), {"--sample-procedures"});
    CommandResult r = runCase(server, GetParam());
    EXPECT_EQ(r.status, 0) << r.output << "\n" << server.log();
    // The script must print exactly this line; any difference it reports fails the case, with the
    // server log attached.
    EXPECT_EQ(r.output, "ok\n") << server.log();
    // A client case, even a failing one, must not leave the server stopped.
    EXPECT_TRUE(server.running());
}

INSTANTIATE_TEST_SUITE_P(Cases, PytdsTest,
                         testing::Values("login", "batch", "parameters", "procedure",
                                         "transactions", "error_in_batch", "cancel"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             // The case name becomes the test's name, so each name must be usable
                             // as a gtest identifier.
                             return std::string(param.param);
                         });

TEST(PytdsTlsTest, WholeSessionEncryptedAndClearTextRefused) {
    Scratch scratch;
    auto [certificate, key] = makeCertificate(scratch.path());
    testsupport::TdsServerProcess server(makeDatabase(scratch.path()),
                                         {"--tls-cert", certificate, "--tls-key", key});
    CommandResult r = runCase(server, "tls", certificate);
    EXPECT_EQ(r.output, "ok\n") << server.log();
    // The same server, which requires TLS, now gets a clear-text client; the script prints ok only
    // if it sees the refusal it expects.
    r = runCase(server, "clear_text_refused");
    EXPECT_EQ(r.output, "ok\n") << server.log();
    EXPECT_TRUE(server.running());
}

}  // namespace
}  // namespace tdsnettest
