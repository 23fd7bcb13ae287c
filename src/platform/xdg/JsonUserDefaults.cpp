#include "JsonUserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace quorvel {

JsonUserDefaults::JsonUserDefaults(QString filePath) : path_(std::move(filePath))
{
    load();
}

void JsonUserDefaults::load()
{
    QFile file(path_);
    if (!file.exists())
        return;
    bool corrupt = !file.open(QIODevice::ReadOnly);
    QJsonObject root;
    if (!corrupt) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        file.close();
        corrupt = error.error != QJsonParseError::NoError || !doc.isObject();
        root = doc.object();
    }
    if (corrupt) {
        // Kept beside the new file for the user, never deleted.
        const QString aside = path_ + QStringLiteral(".corrupt-") +
                              QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QFile::rename(path_, aside);
        return;
    }
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QJsonValue v = it.value();
        const std::string key = it.key().toStdString();
        if (v.isBool())
            values_[key] = v.toBool();
        else if (v.isDouble())
            values_[key] = v.toDouble();
        else if (v.isString())
            values_[key] = v.toString().toStdString();
        else if (v.isObject() && v.toObject().value(QLatin1String("data")).isString())
            values_[key] = QByteArray::fromBase64(v.toObject().value(QLatin1String("data")).toString().toLatin1());
    }
}

void JsonUserDefaults::save() const
{
    QJsonObject root;
    for (const auto& [key, value] : values_) {
        const QString k = QString::fromStdString(key);
        if (const bool* b = std::get_if<bool>(&value))
            root.insert(k, *b);
        else if (const double* d = std::get_if<double>(&value))
            root.insert(k, *d);
        else if (const std::string* s = std::get_if<std::string>(&value))
            root.insert(k, QString::fromStdString(*s));
        else if (const QByteArray* data = std::get_if<QByteArray>(&value))
            root.insert(k, QJsonObject{{QStringLiteral("data"), QString::fromLatin1(data->toBase64())}});
    }
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(root).toJson());
    file.commit();
}

std::optional<DefaultsValue> JsonUserDefaults::object(const std::string& key) const
{
    auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

void JsonUserDefaults::set(const std::string& key, const DefaultsValue& value)
{
    values_[key] = value;
    save();
}

} // namespace quorvel
