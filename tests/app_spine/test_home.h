#pragma once

#include <QString>
#include <QTemporaryDir>

namespace kestrum::test {

// A private home for the whole test process. When the environment already
// names one (KESTRUM_TEST_HOME, set for a child run), that home is reused so a
// second process sees what the first one stored.
class TestHome {
public:
    TestHome();

    static QString path();
    // Empties the preferences and the user folders, and restores the standard
    // user-dirs.dirs.
    static void reset();
    // Writes user-dirs.dirs with the given folders relative to HOME.
    static void writeUserDirs(const QString& download, const QString& documents, const QString& pictures,
                              const QString& videos);

private:
    QTemporaryDir dir_;
};

}  // namespace kestrum::test
