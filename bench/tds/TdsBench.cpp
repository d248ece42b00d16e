// Queries per second over loopback through FreeTDS to qor28-server, beside the same
// queries through the embedded backend in-process, and the bare loopback round trip they
// are measured against: a one-row SELECT, and the 300-row sheet read (SORT_MARK_MAG of
// the benchmarks' large sheet on the demo database).

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "Contract.h"
#include "Demo.h"
#include "bench/sheet/LargeSheet.h"
#include "db/Connection.h"
#include "tests/support/TdsServerProcess.h"

namespace {

namespace fs = std::filesystem;
using server::qor::demo::serverLogins;

// The demo database with the large sheet, made once, and qor28-server serving it.
struct Fixture {
    Fixture() {
        dir = fs::temp_directory_path() / ("qor28-bench-tds-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "odbcinst.ini")
            << "[FreeTDS]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so\n";
        ::setenv("ODBCSYSINI", dir.c_str(), 1);
        ::setenv("ODBCINSTINI", "odbcinst.ini", 1);
        database = (dir / "QOR.db").string();
        server::qor::install();
        server::qor::createDemo(database);
        benchsheet::addLargeSheet(database);
        server = std::make_unique<testsupport::TdsServerProcess>(database);
    }
    ~Fixture() {
        server.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string connectionString(bool overTds) const {
        const auto& login = serverLogins[0];
        return overTds ? server->connectionString(login.serverLogin, login.serverPassword)
                       : "Provider=SQLOLEDB.1;Password=" + std::string(login.serverPassword) +
                             ";User ID=" + login.serverLogin +
                             ";Initial Catalog=QOR;Data Source=" + database;
    }

    fs::path dir;
    std::string database;
    std::unique_ptr<testsupport::TdsServerProcess> server;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The sheet read as the main window asks for it: the group БЕНЧ-300, exam, autumn.
db::BatchResult readSheet(db::Connection& conn) {
    using values::Type;
    std::vector<db::Argument> args = {
        {"@group", std::int64_t{900}, Type::Integer, false},
        {"@semester", std::int64_t{1}, Type::Integer, false},
        {"@discipline", std::int64_t{900}, Type::Integer, false},
        {"@examination", std::int64_t{1}, Type::Integer, false},
        {"@id_teacher", std::int64_t{1}, Type::Integer, false},
        {"@DoNotShowEst", std::string("0"), Type::Text, false},
        {"@subGroup", std::int64_t{0}, Type::Integer, false},
        {"@isGetFromSubGroup", std::int64_t{0}, Type::Integer, false},
        {"@id_a_year", std::string("0"), Type::Text, false},
        {"@id_ebe_var", std::int64_t{-1}, Type::Integer, false},
        {"@id_kafedra", std::int64_t{0}, Type::Integer, false},
        {"@id_f_est", std::int64_t{0}, Type::Integer, false},
        {"@kredits", std::int64_t{-1}, Type::Integer, false},
    };
    return conn.callProcedure("SORT_MARK_MAG;1", args);
}

// Runs a benchmark's body; a failure skips that benchmark with its message instead of
// ending the program (and leaving its server behind).
template <class Body>
void guarded(benchmark::State& state, Body body) {
    try {
        body();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void oneRowSelect(benchmark::State& state, bool overTds) {
    db::Connection conn;
    conn.open(fixture().connectionString(overTds));
    const std::string sql = "SELECT s_fio FROM s_fio WHERE id_student = 10150";
    if (conn.execute(sql).resultSets.at(0).rows.size() != 1) {
        state.SkipWithError("the student of the large sheet is missing");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(conn.execute(sql));
    state.SetItemsProcessed(state.iterations());
}

void sheetRead300(benchmark::State& state, bool overTds) {
    db::Connection conn;
    conn.open(fixture().connectionString(overTds));
    db::BatchResult first = readSheet(conn);
    if (first.resultSets.empty() || first.resultSets[0].rows.size() != 300) {
        state.SkipWithError("the sheet read did not return the 300 students");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(readSheet(conn));
    state.SetItemsProcessed(state.iterations());
}

void OneRowSelect(benchmark::State& state, bool overTds) {
    guarded(state, [&] { oneRowSelect(state, overTds); });
}

void SheetRead300(benchmark::State& state, bool overTds) {
    guarded(state, [&] { sheetRead300(state, overTds); });
}

BENCHMARK_CAPTURE(OneRowSelect, Tds, true)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(OneRowSelect, Embedded, false)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(SheetRead300, Tds, true)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(SheetRead300, Embedded, false)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One byte there and back over a loopback TCP connection to a thread that echoes it:
// the floor any request over the network pays.
void LoopbackRoundTrip(benchmark::State& state) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        state.SkipWithError("no loopback socket");
        ::close(listener);
        return;
    }
    std::thread echo([listener] {
        int peer = ::accept(listener, nullptr, nullptr);
        char byte;
        while (::recv(peer, &byte, 1, 0) == 1) ::send(peer, &byte, 1, 0);
        ::close(peer);
    });
    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        char byte = 'x';
        for (auto _ : state) {
            ::send(client, &byte, 1, 0);
            ::recv(client, &byte, 1, 0);
        }
        state.SetItemsProcessed(state.iterations());
    } else {
        state.SkipWithError("cannot connect over loopback");
    }
    ::close(client);
    echo.join();
    ::close(listener);
}
BENCHMARK(LoopbackRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
