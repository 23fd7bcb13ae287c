#pragma once

#include "platform/ScreenCaptureService.h"

#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace quorvel::test {

// Answers with images filled with one colour per display; can be told to fail.
class FakeCaptureService : public ScreenCaptureService {
public:
    bool allowed = true;
    int accessRequests = 0;
    ShareableContent content;
    std::optional<Error> contentError;
    std::map<std::uint32_t, Error> displayErrors;
    std::vector<std::pair<ContentFilter, CaptureConfiguration>> requests;

    bool preflightAccess() override { return allowed; }
    void requestAccess() override { ++accessRequests; }
    std::vector<ContentScope> contentRequests;
    Result<ShareableContent> shareableContent(ContentScope scope) override
    {
        contentRequests.push_back(scope);
        if (contentError)
            return *contentError;
        ShareableContent c = content;
        if (scope == ContentScope::displaysOnly)
            c.windows.clear();
        return c;
    }
    Result<Image> captureImage(const ContentFilter& filter, const CaptureConfiguration& config) override
    {
        requests.emplace_back(filter, config);
        if (filter.kind == ContentFilter::Kind::display) {
            auto it = displayErrors.find(filter.display.displayID);
            if (it != displayErrors.end())
                return it->second;
        }
        Image image = Image::create(config.width, config.height);
        if (image.isNull())
            return Error{"empty"};
        const std::uint32_t colour = 0xFF000000u | (filter.display.displayID * 0x102030u);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                std::memcpy(image.mutableRow(y) + x * 4, &colour, 4);
        return image;
    }
};

} // namespace quorvel::test
