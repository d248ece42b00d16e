/*
 * Keeps one IPv4 address for the whole workstation in a function-local static shared by every
 * watcher, and lets each watcher look it up again once a second from its own timer. lookUpAddress
 * asks the installed source when there is one, and otherwise scans the network interfaces.
 * refreshAddress stores what it finds, while currentAddress looks up only when nothing is stored.
 * A watcher that keeps a history records its address each time a check turns to the loopback
 * string, and its destructor writes the list out. setAddressSource empties the stored address, so
 * the next read goes to the new source.
 */
#include "ui/AddressWatcher.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QTextStream>
#include <QTimer>

namespace ui {

namespace {

const QString kLoopback = QStringLiteral("127.0.0.1");

// Holds the replacement source. An empty std::function means that the interfaces are scanned.
std::function<QString()>& addressSource() {
    static std::function<QString()> source;
    return source;
}

// The address kept for the whole program: read and written on the user-interface thread.
QString& keptAddress() {
    static QString kept;
    return kept;
}

}  // namespace

QString AddressWatcher::lookUpAddress() {
    // The installed source answers alone. If it returns an empty string, nothing is kept, and
    // currentAddress asks it again on the next read.
    if (addressSource()) return addressSource()();
    const auto flags = QNetworkInterface::IsUp | QNetworkInterface::IsRunning;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        // Masking with both flags and comparing against both rejects an interface that is up but
        // not running, or running but not up.
        if ((i.flags() & flags) != flags || (i.flags() & QNetworkInterface::IsLoopBack)) continue;
        for (const QNetworkAddressEntry& e : i.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol && !e.ip().isLoopback())
                return e.ip().toString();
    }
    // The loopback string stands for "off line". check and remember test for exactly this value.
    return kLoopback;
}

QString AddressWatcher::refreshAddress() {
    keptAddress() = lookUpAddress();
    return keptAddress();
}

QString AddressWatcher::currentAddress() {
    // An empty string means the address was never looked up, or was forgotten by setAddressSource.
    if (keptAddress().isEmpty()) return refreshAddress();
    return keptAddress();
}

void AddressWatcher::setAddressSource(std::function<QString()> source) {
    addressSource() = std::move(source);
    keptAddress().clear();
}

AddressWatcher::AddressWatcher(bool keepHistory, QObject* parent)
    : QObject(parent), timer_(new QTimer(this)), keepHistory_(keepHistory) {
    // Starts from the shared address, so a watcher created after another one reuses the last
    // lookup instead of scanning again.
    current_ = currentAddress();
    connect(timer_, &QTimer::timeout, this, &AddressWatcher::check);
    timer_->start(1000);
}

AddressWatcher::~AddressWatcher() {
    if (!keepHistory_) return;
    // Adds the address in use at closing time. remember skips it when it is the loopback or the
    // same as the last entry.
    remember(current_);
    QFile file(historyFileName());
    // The history is a convenience for the administrator: a folder that cannot be
    // written must not stop the program from closing.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return;
    QTextStream out(&file);
    for (const QString& a : history_) out << a << '\n';
}

void AddressWatcher::check() {
    const QString now = refreshAddress();
    if (keepHistory_ && now == kLoopback && current_ != kLoopback) remember(current_);
    current_ = now;
}

void AddressWatcher::remember(const QString& address) {
    if (address.isEmpty() || address == kLoopback) return;
    // Only a repeat of the last entry is refused. An address can still appear again later in the
    // list, after a different one.
    if (!history_.isEmpty() && history_.last() == address) return;
    history_.append(address);
    while (history_.size() > kMaxHistory) history_.removeFirst();
}

}  // namespace ui
