#pragma once

#include "platform/UserDefaults.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>

namespace quorvel {

// Preferences in one JSON file, rewritten atomically at every change. Types
// survive: Booleans and numbers as JSON, data as {"data": base64}.
class JsonUserDefaults : public UserDefaults {
public:
    using Values = std::map<std::string, DefaultsValue>;

    // Larger than any set of preferences: a file beyond it is not ours.
    static constexpr qint64 kMaxFileBytes = 1 << 20;

    explicit JsonUserDefaults(QString filePath);

    std::optional<DefaultsValue> object(const std::string& key) const override;
    void set(const std::string& key, const DefaultsValue& value) override;

    // The values of a file's bytes; absent when they are not a preferences file.
    static std::optional<Values> parse(const QByteArray& bytes);
    static QByteArray serialize(const Values& values);

    // False when an unreadable file stands at the path and could not be moved
    // aside: it is then never saved over.
    bool canSave() const { return canSave_; }

private:
    void load();
    void moveAside();
    void save() const;

    QString path_;
    Values values_;
    bool canSave_ = true;
};

} // namespace quorvel
