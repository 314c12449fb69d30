#include <cstddef>
#include <cstdint>

#include "FatalReportException.h"
#include "ImageLoader.h"

// Any input must decode or end in a fatal report, never crash or touch memory
// outside its buffers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        ImageLoader::decodeJpeg(data, size, "fuzz");
    } catch (const FatalReportException&) {
    }
    return 0;
}
