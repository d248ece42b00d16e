#pragma once

// A database of its own per test (one login, a table of every column type, two
// procedures) and a session logged in to it through PRELOGIN and LOGIN7.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tds/Session.h"
#include "tests/tds/TdsTestClient.h"

namespace tdstest {

class SessionTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A new session through PRELOGIN and LOGIN7; its login reply in `reply`.
    std::unique_ptr<tds::Session> connect(const LoginFields& fields,
                                          std::vector<Token>* reply = nullptr);
    // Sends one message to the test's session and reads the reply.
    std::vector<Token> send(tds::PacketType type, const Bytes& payload);
    std::vector<Token> batch(const std::string& text, std::uint64_t descriptor = 0) {
        return send(tds::PacketType::SqlBatch, sqlBatch(text, descriptor));
    }
    // The rows of the batch's first result set, each row's values joined by '|'.
    std::vector<std::string> rowsOf(const std::string& text);

    std::filesystem::path dir_;
    tds::ServerOptions options_;
    std::unique_ptr<tds::Session> session_;
};

// The DONE-family tokens' row counts, -1 where the token carries none.
std::vector<long long> counts(const std::vector<Token>& tokens);
// The last token is a DONE family token without MORE and every other one has MORE.
::testing::AssertionResult moreFlagsAreRight(const std::vector<Token>& tokens);
const Token* firstOf(const std::vector<Token>& tokens, std::uint8_t type);

}  // namespace tdstest
