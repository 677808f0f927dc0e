#pragma once

#include <qcorotask.h>
#include <QObject>

#include <filesystem>

#include "base/bytes.h"
#include "core/auth_account.h"
#include "enrollment/visual_code_enrollment.h"

namespace zelvio {

// The picture decodes of VisualCodeEnrollment for the UI thread: each decode runs in its own worker with its own
// copy of the input, and the sorting into a packet kind happens back on the caller's thread. Awaiting resumes on
// the thread of `context`, and never once `context` is gone.
class PictureDecoding {
public:
    explicit PictureDecoding(VisualCodeEnrollment enrollment) : enrollment_(std::move(enrollment)) {}

    // The caller's bytes are copied; they stay as they are.
    QCoro::Task<VisualEnrollResult> tryDecodeImage(QObject* context, Bytes picture) const;
    // For the camera's own captures: the worker reads the file and deletes it. An unreadable file raises.
    QCoro::Task<VisualEnrollResult> tryDecodePath(QObject* context, std::filesystem::path capture) const;
    // The account of an enrollment circle, or FormatError as VisualCodeEnrollment::decodeImage raises it.
    QCoro::Task<AuthAccount> decodeImage(QObject* context, Bytes picture) const;

private:
    VisualCodeEnrollment enrollment_;
};

}  // namespace zelvio
