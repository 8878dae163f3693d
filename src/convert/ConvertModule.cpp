// Exported entry points of the conversion module; see download/ConvertModuleApi.h.
#include "convert/ConvertJob.h"

extern "C" {
#include <libavutil/log.h>
}

#include <new>

#define VC_EXPORT extern "C" __attribute__((visibility("default")))

struct VcJob {
    ConvertJob job;
    explicit VcJob(const VcOptions &options) : job(options) {}
};

VC_EXPORT int vc_api_version(void)
{
    return VC_API_VERSION;
}

VC_EXPORT VcJob *vc_open(const VcOptions *options)
{
    // FFmpeg's own chatter (stream guesses, decoder warnings) would end up on the user's
    // terminal; failures come back through vc_error instead.
    av_log_set_level(AV_LOG_ERROR);
    if (!options || options->api_version != VC_API_VERSION)
        return nullptr;
    return new (std::nothrow) VcJob(*options);
}

VC_EXPORT int vc_run(VcJob *job, VcProgressFn progress, void *user, const int *cancel)
{
    return job ? job->job.Run(progress, user, cancel) : VC_FAILED;
}

VC_EXPORT const char *vc_error(const VcJob *job)
{
    return job ? job->job.Error().c_str() : "";
}

VC_EXPORT void vc_loudness(const VcJob *job, VcLoudness *out)
{
    if (out)
        *out = job ? job->job.Loudness() : VcLoudness{};
}

VC_EXPORT void vc_close(VcJob *job)
{
    delete job;
}
