// SPDX-License-Identifier: GPL-3.0-or-later
// The download of the configuration block, TDeviceLink's part of the
// configuration transfer.

#include "link/devicelink.h"

#include "core/errors.h"
#include "core/exchange.h"
#include "link/logging.h"

#include <algorithm>

namespace {
constexpr int kMaxChunks = 256;
} // namespace

void TDeviceLink::CloseTransports()
{
    fLegs.clear(); // a move is never resumed on a link that comes back
    fPositionKnown = false;
    fConfigurationRead = false;
    if (tn.Connected()) {
        tn.Disconnect();
        qCInfo(lcLink, "disconnected");
    }
    if (cp.isOpen()) {
        cp.close();
        qCInfo(lcLink, "serial port closed");
    }
}

bool TDeviceLink::ROTn_GetVars(bool raiseException)
{
    // A download that does not complete leaves the block as it was, not
    // part old and part new.
    const kt90::TktFRAMParams before = fCurrent;
    const auto failed = [&] {
        fCurrent = before;
        CloseTransports();
        if (raiseException)
            throw;
        return false;
    };
    try {
        kt90::Frame command = kt90::blockReadCommand(0);
        constexpr int size = static_cast<int>(kt90::kBlockSize);
        constexpr int chunkSize = static_cast<int>(kt90::kChunkSize);
        for (int k = 0; k < kMaxChunks && k * chunkSize < size; ++k) {
            command[1] = static_cast<std::uint8_t>(k);
            const int length = std::min(chunkSize, size - k * chunkSize);
            // A serial exchange that failed is a send error here, whatever
            // its state; over TCP the state tells.
            if (!SendCommand(command, length + 2))
                kt90::ThrowSendError();
            ProcessReceived();
            if (fStateValue != kt90::ExchangeReplied)
                kt90::ThrowExchangeError(fStateValue);
            // An outputs reply also ends the exchange well, but brings no
            // block: written out, the file would be all zeros.
            if (fReplyKind != kt90::ReceiveResult::Kind::BlockChunk)
                throw kt90::EInvalidDataReceivedException();
        }
        fConfigurationKnown = true;
        fConfigurationRead = true;
        return true;
    } catch (const std::exception& e) {
        qCInfo(lcLink, "configuration download failed: %s", e.what());
        return failed();
    } catch (...) {
        return failed();
    }
}
