#pragma once

#include "platform/UserDefaults.h"

#include <QString>

#include <map>

namespace quorvel {

// Preferences in one JSON file, rewritten atomically at every change. Types
// survive: Booleans and numbers as JSON, data as {"data": base64}.
class JsonUserDefaults : public UserDefaults {
public:
    explicit JsonUserDefaults(QString filePath);

    std::optional<DefaultsValue> object(const std::string& key) const override;
    void set(const std::string& key, const DefaultsValue& value) override;

private:
    void load();
    void save() const;

    QString path_;
    std::map<std::string, DefaultsValue> values_;
};

} // namespace quorvel
