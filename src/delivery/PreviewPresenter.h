#pragma once

#include "platform/Image.h"

#include <functional>

namespace quorvel {

// The floating thumbnail after each capture. Its panel arrives with the
// thumbnail work; until then it keeps the edit callback of the last show.
class PreviewPresenter {
public:
    void show(const Image& image, double scale, std::function<void()> onEdit);
    void dismiss(bool animated);

    const std::function<void()>& onEdit() const { return onEdit_; }
    int dismissCount() const { return dismissCount_; }

private:
    std::function<void()> onEdit_;
    int dismissCount_ = 0;
};

} // namespace quorvel
