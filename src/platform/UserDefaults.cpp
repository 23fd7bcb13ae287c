/*
 * Typed reads of stored preferences, all built on the virtual object() lookup, which alone reaches
 * the store. A missing value reads as false, as nothing, or as the preference's own default.
 */
#include "UserDefaults.h"

#include <QString>

namespace quorvel {

bool UserDefaults::toBool(const DefaultsValue& value)
{
    if (const bool* b = std::get_if<bool>(&value))
        return *b;
    if (const double* d = std::get_if<double>(&value))
        return *d != 0.0;
    if (const std::string* s = std::get_if<std::string>(&value)) {
        // " Yes " reads true and "2" reads true; "0.0" and "on" read false.
        const QString t = QString::fromStdString(*s).trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("yes"))
            return true;
        bool isNumber = false;
        const double n = t.toDouble(&isNumber);
        return isNumber && n != 0.0;
    }
    return false;
}

bool UserDefaults::boolValue(const std::string& key) const
{
    const auto v = object(key);
    return v && toBool(*v);
}

std::optional<QByteArray> UserDefaults::data(const std::string& key) const
{
    const auto v = object(key);
    if (!v)
        return std::nullopt;
    if (const QByteArray* d = std::get_if<QByteArray>(&*v))
        return *d;
    return std::nullopt;
}

bool UserDefaults::get(const BoolPreference& preference) const
{
    // Absence is tested first, because boolValue() would answer false and hide a default of true.
    if (!preference.trueUnlessFalse) {
        if (!object(preference.key))
            return preference.defaultValue;
        return boolValue(preference.key);
    }
    const auto value = object(preference.key);
    if (!value)
        return preference.defaultValue;
    if (const bool* b = std::get_if<bool>(&*value))
        return *b;
    // Only a stored Boolean false turns such a preference off; the number 0 or the string "false"
    // still reads true.
    return true;
}

} // namespace quorvel
