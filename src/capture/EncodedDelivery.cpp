/*
 * Has one image encoded, then passes it to the delivery together with the ticket.
 */
#include "EncodedDelivery.h"

#include "codec/BackgroundEncoder.h"
#include "platform/MainQueue.h"

namespace quorvel {

void deliverEncoded(MainQueue& queue, ScaledImage image, FlowTicketPtr ticket, DeliverImages deliver)
{
    BackgroundEncoder(queue).encode({std::move(image)},
                                    [ticket = std::move(ticket), deliver = std::move(deliver)](
                                        std::vector<ScaledImage> images) mutable {
                                        // The empty callback is there to own the ticket: the flow
                                        // lasts until the delivery lets go of it.
                                        deliver(images, [ticket = std::move(ticket)] {});
                                    });
}

} // namespace quorvel
