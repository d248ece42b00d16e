// The local-address watcher: the history of addresses it keeps and writes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "tests/support/QStringPrinter.h"
#include "tests/support/TempFolder.h"
#include "ui/AddressWatcher.h"

namespace {

using ui::AddressWatcher;

// The workstation's address as the test says, and the current folder a temporary one.
class Watcher : public testing::Test {
  protected:
    void SetUp() override {
        previous = QDir::currentPath();
        QDir::setCurrent(folder.path());
        AddressWatcher::setAddressSource([this] { return address; });
    }
    void TearDown() override {
        AddressWatcher::setAddressSource({});
        QDir::setCurrent(previous);
    }
    void goTo(const QString& a, AddressWatcher& w) {
        address = a;
        w.check();
    }
    QStringList written() const {
        QFile f(folder.file(AddressWatcher::historyFileName()));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {QStringLiteral("<none>")};
        return QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    testsupport::TempFolder folder;
    QString previous;
    QString address = QStringLiteral("10.0.0.5");
};

TEST_F(Watcher, RemembersTheAddressInUseEachTimeTheWorkstationGoesOffLine) {
    {
        AddressWatcher w(true);
        EXPECT_EQ(w.localAddress(), "10.0.0.5");
        goTo("127.0.0.1", w);  // off line: 10.0.0.5 was in use
        EXPECT_EQ(w.localAddress(), "127.0.0.1");
        goTo("127.0.0.1", w);  // still off line: nothing new
        goTo("10.0.0.5", w);
        goTo("127.0.0.1", w);  // the same address again right after: kept once
        goTo("192.168.1.7", w);
        goTo("192.168.1.8", w);  // a new address while on line is not history
        EXPECT_EQ(w.history(), QStringList{"10.0.0.5"});
        goTo("127.0.0.1", w);
        EXPECT_EQ(w.history(), (QStringList{"10.0.0.5", "192.168.1.8"}));
        goTo("10.0.0.9", w);
    }
    // destroyed: the current address joins and the history is written
    EXPECT_EQ(written(), (QStringList{"10.0.0.5", "192.168.1.8", "10.0.0.9"}));
}

TEST_F(Watcher, KeepsTheLast25AndNeverTheLoopback) {
    {
        AddressWatcher w(true);
        for (int i = 1; i <= 30; ++i) {
            goTo(QStringLiteral("10.0.1.%1").arg(i), w);
            goTo("127.0.0.1", w);
        }
        ASSERT_EQ(w.history().size(), 25);
        EXPECT_EQ(w.history().first(), "10.0.1.6");
        EXPECT_EQ(w.history().last(), "10.0.1.30");
    }
    // off line at the end: the loopback is not added
    const QStringList lines = written();
    EXPECT_EQ(lines.size(), 25);
    EXPECT_FALSE(lines.contains("127.0.0.1"));
}

// Everyone reads the address kept in memory: it is looked up the first time and then only
// by a watcher's check, so a history row and a sign-in row name the same address.
TEST_F(Watcher, TheAddressIsLookedUpOnceAndRefreshedByTheWatcher) {
    int lookUps = 0;
    AddressWatcher::setAddressSource([this, &lookUps] {
        ++lookUps;
        return address;
    });
    EXPECT_EQ(AddressWatcher::currentAddress(), "10.0.0.5");
    address = QStringLiteral("10.0.0.6");
    EXPECT_EQ(AddressWatcher::currentAddress(), "10.0.0.5");  // from memory
    EXPECT_EQ(lookUps, 1);
    {
        AddressWatcher w(false);
        EXPECT_EQ(w.localAddress(), "10.0.0.5");
        w.check();
        EXPECT_EQ(w.localAddress(), "10.0.0.6");
    }
    EXPECT_EQ(AddressWatcher::currentAddress(), "10.0.0.6");
    EXPECT_EQ(lookUps, 2);
    AddressWatcher::setAddressSource({});  // the workstation's own: a dotted IPv4 address
    const QString own = AddressWatcher::lookUpAddress();
    EXPECT_EQ(own.count(QLatin1Char('.')), 3) << own.toStdString();
    EXPECT_EQ(AddressWatcher::currentAddress(), own);
}

TEST_F(Watcher, WithoutAHistoryNothingIsWritten) {
    {
        AddressWatcher w(false);
        goTo("127.0.0.1", w);
        EXPECT_TRUE(w.history().isEmpty());
    }
    EXPECT_FALSE(QFile::exists(folder.file(AddressWatcher::historyFileName())));
}

}  // namespace
