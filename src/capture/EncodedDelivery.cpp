#include "EncodedDelivery.h"

#include "CaptureEngine.h"

#include "platform/MainQueue.h"

#include <memory>

namespace quorvel {

void deliverEncoded(MainQueue& queue, ScaledImage image, FlowTicketPtr ticket, DeliverImages deliver)
{
    auto shot = std::make_shared<ScaledImage>(std::move(image));
    queue.runInBackground(
        [shot] {
            if (auto png = CaptureEngine::pngData(shot->image, shot->scale))
                shot->png = std::make_shared<const QByteArray>(std::move(*png));
        },
        [shot, ticket = std::move(ticket), deliver = std::move(deliver)]() mutable {
            deliver({*shot}, [ticket = std::move(ticket)] {});
        });
}

} // namespace quorvel
