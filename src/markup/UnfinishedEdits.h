#pragma once

#include "core/ScaledImage.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace quorvel {

class CaptureHistoryStore;
struct Platform;

// At start-up: the captures whose marks document still says "unfinished",
// left by a Quorvel that was killed or ended with their editor open. One
// alert offers to reopen them all; declined, their marks stay kept and
// are no longer offered.
class UnfinishedEdits {
public:
    using Open = std::function<void(const ScaledImage& capture, const QString& historyEntry)>;
    // At most this many editors open at once from one offer.
    static constexpr int kMaxOffered = 8;

    // The history entries with an unfinished marks document, newest first; safe on any thread.
    static std::vector<QString> find(const CaptureHistoryStore& history);
    // Clears the marker, keeping the marks; safe on any thread.
    static void markFinished(const QString& historyEntry);
    // Looks on the workers, asks on the main thread, and opens what the user wants reopened.
    static void offer(Platform& platform, std::shared_ptr<CaptureHistoryStore> history, Open open);
};

} // namespace quorvel
