#include "state/picture_decoding.h"

#include <utility>

#include "base/bytes.h"
#include "state/worker.h"

namespace zelvio {

QCoro::Task<VisualEnrollResult> PictureDecoding::tryDecodeImage(QObject* context, Bytes picture) const {
    // Named first: g++ 12 destroys a lambda temporary of a co_await expression twice.
    auto job = [picture = std::move(picture)]() mutable {
        VisualCodeDecodeResult decoded = VisualCodeEnrollment::decodeDetailedInWorker(picture);
        // The worker's copy is the packet in another form, and an enrollment packet carries a key.
        secureWipe(picture.data(), picture.size());
        return decoded;
    };
    const VisualCodeDecodeResult decoded = co_await onWorker(context, std::move(job));
    co_return enrollment_.mapDecode(decoded);
}

QCoro::Task<VisualEnrollResult> PictureDecoding::tryDecodePath(QObject* context, std::filesystem::path capture) const {
    auto job = [capture = std::move(capture)] { return VisualCodeEnrollment::decodeDetailedFromPath(capture); };
    const VisualCodeDecodeResult decoded = co_await onWorker(context, std::move(job));
    co_return enrollment_.mapDecode(decoded);
}

QCoro::Task<AuthAccount> PictureDecoding::decodeImage(QObject* context, Bytes picture) const {
    co_return VisualCodeEnrollment::accountOf(co_await tryDecodeImage(context, std::move(picture)));
}

}  // namespace zelvio
