#pragma once

#include "core/Result.h"

#include <QString>

#include <optional>

namespace quorvel {

// The screen-cast portal's restore token, which lets the next session start
// without the desktop asking again. It is a secret: kept in a file of its own
// in the user's state folder, readable by the user alone, and never logged.
class RestoreTokenStore {
public:
    // $XDG_STATE_HOME/quorvel/screencast-restore-token, else under ~/.local/state.
    static QString defaultPath();

    explicit RestoreTokenStore(QString path) : path_(std::move(path)) {}

    // The kept token; none when there is no file, or one we would not trust
    // (not a plain file of ours, open to others, or not a token's text),
    // which is then removed so that the desktop asks afresh.
    std::optional<QString> load() const;
    // Replaces the kept token; the file is never readable by anyone else, not
    // even for a moment, and a failure leaves the old one or none, never half.
    Status save(const QString& token) const;
    void clear() const;

    // What a portal's token may look like: a short run of letters, digits and dashes.
    static bool plausible(const QString& token);

private:
    QString path_;
};

} // namespace quorvel
