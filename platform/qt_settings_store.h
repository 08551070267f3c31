// The settings store as the program keeps it on disk: an INI file through
// QSettings, organisation "Quarnel", application "Ferrolink". The file holds
// passwords, so it is created readable and writable by its owner only.
#pragma once

#include <QString>
#include <memory>

#include "platform/settings_store.h"

namespace ferrolink {

// The store in the user's configuration folder (~/.config/Quarnel/Ferrolink.conf),
// or in `file_path` when one is given (tests, and the program when
// FERROLINK_SETTINGS_FILE is set).
std::unique_ptr<SettingsStore> NewQtSettingsStore(const QString& file_path = QString());

}  // namespace ferrolink
