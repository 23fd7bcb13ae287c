#pragma once

#include "FlowGuard.h"

#include "core/ScaledImage.h"

namespace quorvel {

class MainQueue;

// The last step of a flow with one image: the PNG is encoded on the queue's
// workers (clipboard, file and history share it), then the image is handed
// on, and the flow (its ticket) lasts until the delivery's last step.
void deliverEncoded(MainQueue& queue, ScaledImage image, FlowTicketPtr ticket, DeliverImages deliver);

} // namespace quorvel
