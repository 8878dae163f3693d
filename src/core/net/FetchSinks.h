#pragma once

#include "core/net/DownloaderDef.h"
#include "core/net/FetchWorker.h"

#include <QString>

#include <memory>

// Where a fetch's answer goes (IFetchSink, FetchWorker.h).
namespace velmaro {

// A resumable file is written in pieces of about this size, or after this long at the latest.
inline constexpr qint64 KResumableWriteSize = qint64(256) << 10;
inline constexpr qint64 KResumableWriteMs = 250;

// The answer as text, decoded with the charset once it is whole; a fetch that received no
// byte fails.
std::unique_ptr<IFetchSink> MakeTextSink(THttpCharset charset);

// The answer into a new temporary file, put in place of strTarget only when it is whole: its
// length announced and every byte of it received. Nothing of a failed fetch stays on disk.
std::unique_ptr<IFetchSink> MakeReplacingFileSink(const QString &strTarget);

// The answer straight into strFile, which it continues with a range request when the note
// beside it (FetchResume.h) says which file it is and the server still sends that file (same
// length, same validators); otherwise the file starts over. The note goes once the file is
// whole. A fetch that does not end whole keeps its file only when a later run can continue it
// (CanResume within iMaxBytes); otherwise nothing of it stays on disk.
std::unique_ptr<IFetchSink> MakeResumableFileSink(const QString &strFile, qint64 iMaxBytes,
                                                  TOnLog onLog);

// Puts the finished temporary file in place of strTarget: a rename where the folders share a
// file system, else a copy into a temporary beside the target and a rename. The old target
// stays untouched unless the new content is complete. Creates the target's folders.
bool ReplaceFileWith(const QString &strTemp, const QString &strTarget);

} // namespace velmaro
