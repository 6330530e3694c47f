// The spine tests run against real preference files and real user folders, so
// they get a HOME of their own instead of QStandardPaths' test mode: every XDG
// location (and the user-dirs.dirs that names Downloads, Documents, Pictures
// and Videos) points into a temporary tree made before Qt reads any of it.
//
// The system locale is fixed to Hong Kong Chinese, so that "follow the system"
// is told apart from the English fallback.

#include "test_home.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    kestrum::test::TestHome home;
    qputenv("LC_ALL", "zh_HK.UTF-8");
    qunsetenv("LANGUAGE");

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kestrum"));
    QApplication::setApplicationName(QStringLiteral("Kestrum"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
