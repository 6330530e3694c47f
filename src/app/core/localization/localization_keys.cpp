/*
 * Builds the run-time list of keys once, on the first call, from the header's key macro.
 */
#include "core/localization/localization_keys.h"

namespace kestrum::app::l10n {

const QStringList& allKeys()
{
#define KESTRUM_LIST_KEY(name) QString::fromLatin1(name),
    static const QStringList keys{KESTRUM_LOCALIZATION_KEYS(KESTRUM_LIST_KEY)};
#undef KESTRUM_LIST_KEY
    return keys;
}

}  // namespace kestrum::app::l10n
