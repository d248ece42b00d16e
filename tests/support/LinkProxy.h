#pragma once

// A TCP proxy on loopback that behaves like a slow, unreliable network between a client
// and a server, for tests and benchmarks of the network path:
//
//   testsupport::TdsServerProcess server(dbFile);
//   testsupport::LinkProxy link(server.port(), {.oneWayDelay = 10ms});
//   conn.open(link.connectionString("tester", "secret"));   // 20 ms per round trip
//   link.dropAll();                                         // the network goes away
//
// Every chunk of bytes is held for the one-way delay before it is passed on, and with a
// bandwidth cap it also waits its turn on the line, so a round trip costs twice the
// delay plus the time the bytes take at that rate. On command it drops every connection
// (the peers see a reset), refuses new ones (the port answers "connection refused"), or
// holds everything it receives (a server that stops answering).
//
// It counts the TDS messages the clients send (a message ends with a packet whose status
// has the end-of-message bit), which is the number of requests a client needed: login,
// batches, procedure calls, attention. Valid while the session is not encrypted.
//
// It runs on a thread of its own and stops with the object, or by itself after
// `lifetime` so that nothing outlives a test that forgot it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace testsupport {

struct LinkSettings {
    // Added to every chunk in each direction.
    std::chrono::microseconds oneWayDelay{0};
    // Bytes per second in each direction; 0: no cap.
    std::uint64_t bytesPerSecond = 0;
};

class LinkProxy {
  public:
    // Listens on 127.0.0.1 (a free port) and forwards to 127.0.0.1:targetPort.
    explicit LinkProxy(std::uint16_t targetPort, LinkSettings settings = {},
                       std::chrono::seconds lifetime = std::chrono::seconds(600));
    ~LinkProxy();
    LinkProxy(const LinkProxy&) = delete;
    LinkProxy& operator=(const LinkProxy&) = delete;

    std::uint16_t port() const { return port_; }
    // "127.0.0.1,PORT": the Data Source of an OLE DB connection string.
    std::string dataSource() const;
    // An OLE DB connection string that db::Connection opens through FreeTDS via this link.
    std::string connectionString(const std::string& login, const std::string& password) const;

    // Takes effect for the bytes that arrive from now on.
    void setSettings(LinkSettings settings);
    LinkSettings settings() const;

    // Closes every connection at once, with a reset, dropping what was in flight.
    void dropAll();
    // While refusing, the port is closed: connecting fails at once as with a server that
    // is not running. Connections already open are kept (drop them with dropAll()).
    void setRefusing(bool refusing);
    // While stalled, nothing is passed on in either direction; it is held and passed on
    // (after the delay) once the stall ends, unless the connection is dropped first.
    void setStalled(bool stalled);

    // TDS messages the clients sent so far, over every connection.
    std::uint64_t requests() const;
    // Connections accepted so far (refused ones not counted), and those still open.
    std::uint64_t connectionsAccepted() const;
    std::uint64_t connectionsOpen() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

}  // namespace testsupport
