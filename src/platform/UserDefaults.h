#pragma once

#include "core/Preferences.h"

#include <QByteArray>

#include <optional>
#include <string>
#include <variant>

namespace quorvel {

// A stored preference keeps its type: Boolean, number, string or data.
using DefaultsValue = std::variant<bool, double, std::string, QByteArray>;

class UserDefaults {
public:
    virtual ~UserDefaults() = default;
    virtual std::optional<DefaultsValue> object(const std::string& key) const = 0;
    virtual void set(const std::string& key, const DefaultsValue& value) = 0;

    // The plain Boolean read: false when absent; numbers are true when non-zero,
    // strings when they read "true"/"yes" (any case) or a non-zero number.
    bool boolValue(const std::string& key) const;
    std::optional<QByteArray> data(const std::string& key) const;
    void setBool(const std::string& key, bool value) { set(key, DefaultsValue(value)); }

    static bool toBool(const DefaultsValue& value);

    // The typed reads and writes of the program's own preferences.
    bool get(const BoolPreference& preference) const;
    void set(const BoolPreference& preference, bool value) { setBool(preference.key, value); }
    std::optional<QByteArray> get(const DataPreference& preference) const { return data(preference.key); }
    void set(const DataPreference& preference, const QByteArray& value) { set(preference.key, DefaultsValue(value)); }
};

} // namespace quorvel
