// A HOME of its own for the whole process (every XDG location points into a
// temporary tree, made before Qt reads any of it), and English as the system
// language.

#include "app_spine/test_home.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    kestrum::test::TestHome home;
    qputenv("LC_ALL", "en_US.UTF-8");
    qunsetenv("LANGUAGE");

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kestrum"));
    QApplication::setApplicationName(QStringLiteral("Kestrum"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
