#include "PreviewPresenter.h"

namespace quorvel {

void PreviewPresenter::show(const Image& image, double scale, std::function<void()> onEdit)
{
    (void)image;
    (void)scale;
    dismiss(false);
    onEdit_ = std::move(onEdit);
}

void PreviewPresenter::dismiss(bool animated)
{
    (void)animated;
    ++dismissCount_;
}

} // namespace quorvel
