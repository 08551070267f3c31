// The per-user settings store: (application, section, key) -> text.
// Values are kept exactly, the empty string and blanks included. The Qt
// implementation uses QSettings (organisation "Quarnel", application
// "Ferrolink") with a file readable by its owner only.
#pragma once

#include <QString>

namespace ferrolink {

class SettingsStore {
 public:
  SettingsStore() = default;
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;
  virtual ~SettingsStore() = default;

  // The stored text, or `fallback` when the key is absent. Never writes.
  virtual QString read(const QString& application, const QString& section, const QString& key,
                       const QString& fallback) = 0;
  // Creates or overwrites the value; it is on disk when this returns.
  virtual void save(const QString& application, const QString& section, const QString& key,
                    const QString& value) = 0;
};

}  // namespace ferrolink
