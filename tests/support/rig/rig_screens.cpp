/*
 * Looks monitors up by name for tests, reporting an unknown name as a test failure.
 */
#include "support/rig/rig_screens.h"

#include "platform/platform_factory.h"

#include <gtest/gtest.h>

namespace kestrum::test::rig {

const platform::Screen& screenNamed(const platform::ScreenList& screens, const QString& name)
{
    for (const platform::Screen& s : screens) {
        if (s.name == name)
            return s;
    }
    // ADD_FAILURE() does not end the test, so the returned reference needs an object that outlives
    // the call.
    static const platform::Screen none;
    ADD_FAILURE() << "no screen " << name.toStdString();
    return none;
}

platform::Screen screen(const QString& name)
{
    return screenNamed(platform::sharedPlatform()->screens().screens(), name);
}

}  // namespace kestrum::test::rig
