// qor28-server: the embedded database served over TDS 7.4, so any TDS client (the FreeTDS
// ODBC driver among them) reaches it as it would SQL Server.
//
//   qor28-server DATABASE_FILE [--listen ADDRESS:PORT] [--tls-cert FILE --tls-key FILE]
//                [--max-connections N] [options below]
//
// Standard output gets one line once the server listens: "qor28-server: listening on
// ADDRESS:PORT" (port 0 asks the system for a free port; the line names the one bound).
// Standard error gets the log: one line per connection opened and closed (address, login,
// requests served, outcome). SIGTERM or SIGINT ends it cleanly: every connection closed,
// every open transaction rolled back. Exit status 0 after a clean end, 2 when it cannot start.

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>

#include "Contract.h"
#include "SampleProcedures.h"
#include "tds/net/Server.h"

namespace {

const char* const kUsage =
    "usage: qor28-server DATABASE_FILE [--listen ADDRESS:PORT] [--tls-cert FILE --tls-key FILE]\n"
    "                    [--max-connections N]\n"
    "  --listen ADDRESS:PORT   where to listen (default 127.0.0.1:1433; port 0: any free "
    "port);\n"
    "                          an address beyond this computer needs --tls-cert and "
    "--tls-key\n"
    "  --tls-cert FILE         the server's certificate chain (PEM); with it every client\n"
    "  --tls-key FILE          must encrypt the whole session; the private key (PEM)\n"
    "  --tls-optional          with a certificate, a client that asks for no encryption\n"
    "                          protects only its login\n"
    "  --max-connections N     connections over N are refused (default 100)\n"
    "  --login-timeout S       a connection not logged in after S seconds is closed (10)\n"
    "  --read-timeout S        a message must arrive whole within S seconds (30)\n"
    "  --max-packet-size N     the largest packet a client may agree on (512-32767)\n"
    "  --workers N             threads that run requests (16)\n"
    "  --nocount-default       every session starts with SET NOCOUNT ON\n"
    "  --xact-abort-default    every session starts with SET XACT_ABORT ON\n"
    "  --compatibility-level N the SQL Server compatibility level to behave as (130)\n"
    "  --sample-procedures     serve the sample procedures instead of the QOR contract\n";

int usage(const std::string& why) {
    std::cerr << "qor28-server: " << why << "\n" << kUsage;
    return 2;
}

std::mutex logMutex;

void logLine(const std::string& text) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::lock_guard lock(logMutex);
    std::cerr << stamp << " qor28-server: " << text << std::endl;
}

// A whole number within [low, high], or nothing.
bool number(const std::string& text, long low, long high, long& out) {
    try {
        std::size_t used = 0;
        out = std::stol(text, &used);
        return used == text.size() && out >= low && out <= high;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    tds::ServerOptions protocol;
    tds::net::NetOptions net;
    bool samples = false;
    std::string database;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        auto whole = [&](long low, long high, long& out) {
            std::string text;
            return value(text) && number(text, low, high, out);
        };
        long n = 0;
        std::string text;
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--listen") {
            if (!value(text)) return usage("--listen needs ADDRESS:PORT");
            try {
                net.listen = tds::net::ListenAddress::parse(text);
            } catch (const std::invalid_argument& e) {
                return usage(e.what());
            }
        } else if (arg == "--tls-cert") {
            if (!value(net.tlsCertificateFile)) return usage("--tls-cert needs a file");
        } else if (arg == "--tls-key") {
            if (!value(net.tlsKeyFile)) return usage("--tls-key needs a file");
        } else if (arg == "--tls-optional") {
            net.tlsOptional = true;
        } else if (arg == "--max-connections") {
            if (!whole(1, 100000, n)) return usage("--max-connections needs a number 1-100000");
            net.maxConnections = static_cast<std::size_t>(n);
        } else if (arg == "--login-timeout") {
            if (!whole(1, 3600, n)) return usage("--login-timeout needs seconds 1-3600");
            net.loginTimeout = std::chrono::seconds(n);
        } else if (arg == "--read-timeout") {
            if (!whole(1, 3600, n)) return usage("--read-timeout needs seconds 1-3600");
            net.readTimeout = std::chrono::seconds(n);
        } else if (arg == "--max-packet-size") {
            if (!whole(512, 32767, n)) return usage("--max-packet-size needs a number 512-32767");
            protocol.maxPacketSize = static_cast<std::uint32_t>(n);
        } else if (arg == "--workers") {
            if (!whole(1, 256, n)) return usage("--workers needs a number 1-256");
            net.workerThreads = static_cast<unsigned>(n);
        } else if (arg == "--nocount-default") {
            protocol.defaultNoCount = true;
        } else if (arg == "--xact-abort-default") {
            protocol.xactAbortDefault = true;
        } else if (arg == "--compatibility-level") {
            if (!whole(80, 160, n)) return usage("--compatibility-level needs a number 80-160");
            protocol.compatibilityLevel = static_cast<int>(n);
        } else if (arg == "--sample-procedures") {
            samples = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage("unknown option " + arg);
        } else if (database.empty()) {
            database = arg;
        } else {
            return usage("one database file only ('" + database + "' and '" + arg + "')");
        }
    }
    if (database.empty()) return usage("no database file given");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(database, ec))
        return usage("the database file '" + database + "' does not exist");
    protocol.databasePath = database;
    // A peer that goes away while its answer is written is an error of that connection,
    // never a signal that ends the server.
    std::signal(SIGPIPE, SIG_IGN);
    // Each connection is a descriptor: allow as many as the system lets this process have.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    if (samples)
        qor28tools::registerSampleProcedures();
    else
        server::qor::install();

    try {
        tds::net::Server server(protocol, net, logLine);
        std::string where = server.boundAddress().text();
        std::cout << "qor28-server: listening on " << where << std::endl;
        logLine("serving " + database + " on " + where +
                (net.tlsCertificateFile.empty() ? ", without TLS"
                 : net.tlsOptional              ? ", TLS offered"
                                                : ", TLS required"));
        server.run();
        logLine("stopped");
    } catch (const tds::net::StartError& e) {
        std::cerr << "qor28-server: " << e.what() << "\n";
        return 2;
    }
    return 0;
}
