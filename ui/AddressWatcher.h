#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QTimer;

namespace ui {

// The workstation's local IPv4 address, and its watcher.
//
// The address follows one rule (lookUpAddress) and is kept in memory: looked up the first
// time it is read, and again by every watcher's check, about once a second on the
// user-interface thread. The sign-in row and every history row name the address kept
// (currentAddress), so both name the same one and neither waits for the network layer.
//
// With a history a watcher remembers the address in use each time the workstation goes
// off line (at most 25, never 127.0.0.1, never the same address twice in a row) and,
// when it is destroyed, adds the current address and writes the history to "iphist.dat"
// in the current folder, one address per line.
class AddressWatcher : public QObject {
    Q_OBJECT
  public:
    static constexpr int kMaxHistory = 25;

    AddressWatcher(bool keepHistory, QObject* parent = nullptr);
    ~AddressWatcher() override;

    // The address found by this watcher's last check ("127.0.0.1" when off line).
    QString localAddress() const { return current_; }
    QStringList history() const { return history_; }
    // Checks the address now, as the timer does, and keeps it for everyone.
    void check();

    // The workstation's address as kept; looked up when nothing is kept yet.
    static QString currentAddress();
    // Looks the address up now and keeps it.
    static QString refreshAddress();
    // The rule: the first IPv4 address of an interface that is up, running and not the
    // loopback; "127.0.0.1" when there is none.
    static QString lookUpAddress();
    // A test may replace where the address comes from (an empty function restores the
    // workstation's); the address kept is forgotten either way.
    static void setAddressSource(std::function<QString()> source);

    static QString historyFileName() { return QStringLiteral("iphist.dat"); }

  private:
    void remember(const QString& address);

    QTimer* timer_;
    bool keepHistory_;
    QString current_;
    QStringList history_;
};

}  // namespace ui
