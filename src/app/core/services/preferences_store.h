#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace kestrum::app {

// Changes to the preferences file that either land completely or not at all.
//
// QSettings alone can replace a good file with an empty or cut-off one when
// the disk is full (its buffered write fails after the fact and the file is
// renamed into place anyway), losing every preference at once. Here each
// change is made on a copy beside the file, read back from disk and compared,
// and only a verified copy takes the file's place. A change that cannot be
// made this way is logged and leaves the stored preferences as they were.
//
// Every write to the preferences store goes through these; reads use
// QSettings as usual.
class PreferencesStore {
public:
    static bool setValue(const QString& key, const QVariant& value);
    static bool setValues(const QList<QPair<QString, QVariant>>& values);
    static bool remove(const QStringList& keys);
    // Removes some keys and sets others in one change.
    static bool update(const QStringList& removed, const QList<QPair<QString, QVariant>>& values);
    static bool clear();
};

}  // namespace kestrum::app
