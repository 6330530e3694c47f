#include "platform/log_text.h"

#include <gtest/gtest.h>

using kestrum::platform::logSafe;
using kestrum::platform::logSafeUrl;

TEST(LogText, OutsideTextCannotStartALineOfItsOwn)
{
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"plain title", "plain title"},
        {"Notes\nScreenshotService: forged", "Notes\\nScreenshotService: forged"},
        {"a\r\tb", "a\\r\\tb"},
        {QString("esc") + QChar(0x1b) + "[31m", "esc\\x1b[31m"},
        {QString("nel") + QChar(0x85), "nel\\x85"},
        {QString("ls") + QChar(0x2028) + "x", "ls\\u2028x"},
        {"back\\nslash", "back\\\\nslash"},
        {QString::fromUtf8("截图 ü"), QString::fromUtf8("截图 ü")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(logSafe(c.in), c.out) << c.in.toStdString();
        EXPECT_FALSE(logSafe(c.in).contains(QLatin1Char('\n')));
    }
}

TEST(LogText, UrlsAreLoggedWithoutUserInformation)
{
    EXPECT_EQ(logSafeUrl(QUrl("https://user:secret@updates.example/appcast.xml")),
              "https://updates.example/appcast.xml");
    EXPECT_EQ(logSafeUrl(QUrl("https://token@updates.example/a")), "https://updates.example/a");
    EXPECT_EQ(logSafeUrl(QUrl("https://updates.example/a%0Ab")), "https://updates.example/a%0Ab");
}
